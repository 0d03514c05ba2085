#pragma once

#include "dsp/BaseFFTProcessor.h"

#include <cstddef>

// Real FFT of power-of-two length. The n real samples are transformed as an n/2-point complex
// sequence (even samples as real parts, odd samples as imaginary parts) by a radix-4/2 transform,
// and the real signal's spectrum is split out of it. The transform has a 256-bit vector form
// (AVX2) that is chosen at run time where the processor has it. One object is used by one thread
// at a time.
class RealFFTProcessor : public BaseFFTProcessor
{
public:
    RealFFTProcessor() = default;
    explicit RealFFTProcessor(size_t n);
    ~RealFFTProcessor() override;

    RealFFTProcessor(const RealFFTProcessor&) = delete;
    RealFFTProcessor& operator=(const RealFFTProcessor&) = delete;

    // Sets the length and builds the tables; the same length again keeps everything. A length that
    // is not a power of two of at least 2 leaves the processor empty. Allocates; not for the audio thread.
    void setFFTSize(size_t n) override;
    // The current length, 0 while empty.
    size_t getFFTSize() const { return n; }

    // The transforms allocate nothing. On an empty processor they do nothing.
    void forwardTransform(const float* in, float* re, float* im) override;
    void inverseTransform(float* out, const float* re, const float* im) override;
    void forwardTransform(const double* in, double* re, double* im) override;
    void inverseTransform(double* out, const double* re, const double* im) override;

private:
    template <typename Sample> void forward(const Sample* in, Sample* re, Sample* im);
    template <typename Sample> void inverse(Sample* out, const Sample* re, const Sample* im);
    void release();

protected:
    // Tests clear this after setFFTSize to run the plain form on a processor that has the wide one.
    bool wide = false;  // the 256-bit form of the complex transform runs on this processor

private:
    size_t n = 0;
    int* ip = nullptr;       // bit-reversal permutation of the n/2-point complex transform
    double* w = nullptr;     // twiddle factors of the complex stages, then the real-split cosines and sines
    double* work = nullptr;  // n doubles: the n/2 complex values, real parts first, imaginary parts after
    float scale = 0.0f;      // 2/n, the inverse transform's factor
};
