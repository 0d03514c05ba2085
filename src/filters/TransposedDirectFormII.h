#pragma once

// One sample through a transposed direct form II filter of order N (at least 1),
//   H(z) = (b0 + b1 z^-1 + ... + bN z^-N) / (1 + a1 z^-1 + ... + aN z^-N),
// a[0] not read; s holds the N delayed sums. For a double, or lanes of doubles (filters side by
// side): the fixed-order forms of both generations' TDFII classes, with the very arithmetic of
// their process.
template <int N, class V>
inline V transposedDirectFormII(V x, const V* a, const V* b, V* s)
{
    const V y = b[0] * x + s[0];
    for (int k = 1; k < N; ++k)
        s[k - 1] = b[k] * x + s[k] - a[k] * y;
    s[N - 1] = b[N] * x - a[N] * y;
    return y;
}
