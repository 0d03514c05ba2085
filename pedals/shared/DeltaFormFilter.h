#pragma once

// The bilinear transform (K = 2 fs, no prewarping) of an analogue transfer function
//   H(s) = (num[0] + num[1] s + ... + num[n] s^n) / (den[0] + den[1] s + ... + den[n] s^n)
// of order n <= maxOrder, run in delta form: the same H(z) as a transposed direct form II of its
// z^-1 coefficients, with every unit delay replaced by an accumulator of step T = 1 / fs
//   v(k+1) = v(k) + T u(k),
// that is with the operator rho = T / (z - 1) in place of z^-1.
//
// Why: a direct form keeps the poles as the coefficients of one polynomial in z. At a rate far
// above the circuit's corners the poles crowd at z = 1 (a 1.5 Hz pole at 3 MHz lies 3e-6 from
// it) and a double cannot hold that polynomial closely enough: the realised poles move by many
// times their distance from 1, some out of the unit circle. In terms of w = z - 1 the same
// poles are small numbers that floating point holds to full relative precision, and as the
// rate rises the delta coefficients approach the analogue ones instead of degenerating.
//
// Coefficients come from the analogue ones directly: with s = K w / (w + 2), the numerator and
// denominator times (w + 2)^n are polynomials in w whose coefficients are sums of positive
// terms for a passive network (no cancellation); dividing by the leading one and scaling the
// powers of w by T gives the delta coefficients. A plain value type: no allocation.
class DeltaFormFilter
{
public:
    static constexpr int maxOrder = 4;

    // A pass-through of order 0 until setAnalogue.
    DeltaFormFilter() { reset(); }

    // The coefficients of the bilinear transform of num/den (ascending powers of s, order
    // 1..maxOrder, den[order] != 0) at fs in Hz. Keeps the state, so coefficients may glide while
    // audio runs.
    void setAnalogue(const double* den, const double* num, int order, double fs);

    // One output sample. Audio thread.
    double process(double x)
    {
        const double y = beta[0] * x + v[0];
        for (int i = 0; i + 1 < n; ++i)
            v[i] += T * (beta[i + 1] * x - alpha[i + 1] * y + v[i + 1]);
        if (n > 0)
            v[n - 1] += T * (beta[n] * x - alpha[n] * y);
        return y;
    }

    // Clears the state; the coefficients stay.
    void clearHistory();
    // Clears the state and makes the filter a pass-through again.
    void reset();

    // The rate (Hz) from which the pedals' tone networks run in this form: up to it the direct
    // form realises their poles to better than 1 % (0.004 dB from 20 Hz up at 384 kHz); beyond
    // it the direct form's error grows fast (0.9 dB at 20 Hz at 1.536 MHz, unstable settings
    // from about 1 MHz).
    static constexpr double fromRate = 400000.0;

private:
    int n = 0;
    double T = 0.0;
    double alpha[maxOrder + 1];
    double beta[maxOrder + 1];
    double v[maxOrder];
};
