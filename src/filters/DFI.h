#pragma once

// Linear recursive filter of order N in direct form I. It holds only its
// order and its input and output histories; the caller passes the
// coefficients on every call, denominator a first, numerator b second, each
// N + 1 values in ascending powers of z^-1. a[0] is taken as 1 and never read.
class DFI
{
public:
    // Allocates both histories (N + 1 values each), all zero.
    explicit DFI(int order);
    virtual ~DFI();

    DFI(const DFI&) = delete;
    DFI& operator=(const DFI&) = delete;

    // One sample through the filter (audio thread).
    double process(double x, const double* a, const double* b)
    {
        const int n = order;
        double* X = inputHistory;
        double* Y = outputHistory;
        for (int k = 1; k <= n; ++k)
        {
            X[k - 1] = X[k];
            Y[k - 1] = Y[k];
        }
        X[n] = x;
        double acc = b[0] * X[n];
        for (int k = 1; k <= n; ++k)
            acc = acc + (b[k] * X[n - k] - a[k] * Y[n - k]);
        Y[n] = acc;
        return acc;
    }

    // out[i] = process(in[i]) for i = 0 .. count - 1, in order (audio thread).
    void process(const double* in, double* out, int count, const double* a, const double* b);

    // Zeroes both histories.
    void resetMemory();

    // Inputs, oldest first: inputHistory[order] is the newest input.
    double* inputHistory;
    // Outputs, laid out like inputHistory.
    double* outputHistory;
    int order;
};
