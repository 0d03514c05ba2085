#pragma once

// One step of the fifth-order Adams-Bashforth rule for a state y whose derivative is f now and was
// h[0] .. h[3] at the samples before (newest first), over the period T:
//   y + T (1901 f - 2774 h1 + 2616 h2 - 1274 h3 + 251 h4) / 720,
// after which the history moves on (f becomes h[0]). For a double or lanes of doubles.
template <class V>
inline V adamsBashforth5(V y, V f, V* h, V T)
{
    const V next = y + T * (2.640277777777778 * f - 3.852777777777778 * h[0] + 3.6333333333333333 * h[1] -
                            1.7694444444444444 * h[2] + 0.3486111111111111 * h[3]);
    h[3] = h[2];
    h[2] = h[1];
    h[1] = h[0];
    h[0] = f;
    return next;
}
