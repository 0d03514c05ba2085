#pragma once

#include <cstddef>

// Interface of a real-input FFT of power-of-two length. Spectra are exchanged as separate
// real and imaginary arrays of n/2 + 1 bins: X[k] = sum_j x[j] * exp(-2*pi*i*j*k/n), unscaled;
// the inverse applies the 1/n factor, so a forward and an inverse transform reproduce the input.
class BaseFFTProcessor
{
public:
    virtual ~BaseFFTProcessor() = default;

    // Sets the transform length n (a power of two, at least 2) and builds the tables for it.
    virtual void setFFTSize(size_t n) = 0;

    // Reads n samples of in; writes n/2 + 1 bins to re and to im.
    virtual void forwardTransform(const float* in, float* re, float* im) = 0;
    // Reads n/2 + 1 bins of re and of im (im[0] and im[n/2] are ignored); writes n samples to out.
    virtual void inverseTransform(float* out, const float* re, const float* im) = 0;
    virtual void forwardTransform(const double* in, double* re, double* im) = 0;
    virtual void inverseTransform(double* out, const double* re, const double* im) = 0;
};
