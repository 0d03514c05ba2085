#pragma once

// Linear recursive filter of order N in direct form II. It holds only its
// order and its internal signal history; coefficients come with every call,
// denominator a first, numerator b second, N + 1 values each; a[0] is never read.
class DFII
{
public:
    // Allocates the history (N + 1 values), all zero.
    explicit DFII(int order);
    virtual ~DFII();

    DFII(const DFII&) = delete;
    DFII& operator=(const DFII&) = delete;

    // One sample through the filter (audio thread).
    double process(double x, const double* a, const double* b)
    {
        const int n = order;
        for (int k = 1; k <= n; ++k)
            w[k - 1] = w[k];
        w[n] = x;
        for (int k = 1; k <= n; ++k)
            w[n] = w[n] - a[k] * w[n - k];
        double y = 0.0;
        for (int k = 0; k <= n; ++k)
            y = y + b[k] * w[n - k];
        return y;
    }

    // out[i] = process(in[i]) for i = 0 .. count - 1, in order (audio thread).
    void process(const double* in, double* out, int count, const double* a, const double* b);

    // Zeroes the history.
    void resetMemory();
    // Zeroes the history (the same as resetMemory).
    void clearHistory();

    int order;
    // Internal signal history, newest at index order.
    double* w;
};
