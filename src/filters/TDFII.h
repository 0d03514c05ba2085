#pragma once

// Linear recursive filter of order N (at least 1) in transposed direct form
// II. It keeps only its order and state; coefficients come with every call,
// denominator a first, numerator b second, N + 1 values each; a[0] is never
// read, so the caller normalises.
class TDFII
{
public:
    // Allocates the state (N + 1 values, s[0] .. s[N-1] used), all zero.
    explicit TDFII(int order);
    virtual ~TDFII();

    TDFII(const TDFII&) = delete;
    TDFII& operator=(const TDFII&) = delete;

    // One sample through the filter (audio thread).
    double process(double x, const double* a, const double* b)
    {
        const int n = order;
        const double y = b[0] * x + s[0];
        for (int k = 1; k < n; ++k)
            s[k - 1] = b[k] * x + s[k] - a[k] * y;
        s[n - 1] = b[n] * x - a[n] * y;
        return y;
    }

    // out[i] = process(in[i]) for i = 0 .. count - 1, in order (audio thread).
    void process(const double* in, double* out, int count, const double* a, const double* b);

    // Zeroes the state.
    void resetMemory();

    int order;
    // Transposed-form state.
    double* s;
};
