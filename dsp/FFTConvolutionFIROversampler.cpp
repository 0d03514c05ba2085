/*
 * Builds and sizes a two-channel FIR oversampler that runs on four block convolvers: an upsampling
 * and a downsampling filter for each of the left and right channels. The constructor designs both
 * lowpass filters at cutoff 1/(2·maxFactor), and setFilters loads them, scaling the upsampling
 * taps by factor and deriving latency from the peak taps. setBlockSize grows the five shared work
 * buffers to factor·n and gives every convolver the next power-of-two block. The buffers belong to
 * this object and are released in the destructor; reset clears only the convolvers.
 */
#include "dsp/FFTConvolutionFIROversampler.h"

#include "dsp/FFTMemory.h"
#include "dsp/WindowFunctions.h"

#include <cmath>
#include <vector>

namespace
{

// Index of the tap of largest magnitude: the first maximum, or the first minimum when its
// magnitude is strictly larger.
template <typename T> int peakIndex(const T* taps, int n)
{
    // A null or empty tap array gives index 0.
    if (taps == nullptr || n < 1)
        return 0;
    int lowest = 0, highest = 0;
    for (int i = 1; i < n; ++i)
    {
        if (taps[i] < taps[lowest])
            lowest = i;
        if (taps[i] > taps[highest])
            highest = i;
    }
    return std::fabs(taps[lowest]) > std::fabs(taps[highest]) ? lowest : highest;
}

}  // namespace

template <typename T>
FFTConvolutionFIROversampler<T>::FFTConvolutionFIROversampler(int maxFactorIn, const int firSpec[4], float rate)
    : maxFactor(std::max(1, maxFactorIn)), factor(maxFactor), sampleRate(rate)
{
    // Example: maxFactor 4 gives a cutoff of 0.125.
    const float cutoff = float(1.0 / (2.0 * double(maxFactor)));
    const int upLength = std::max(0, firSpec[0]);
    const int downLength = std::max(0, firSpec[1]);
    std::vector<T> up(size_t(upLength) + 1), down(size_t(downLength) + 1);
    designLowpassFIR(up.data(), upLength, firSpec[2], cutoff);
    designLowpassFIR(down.data(), downLength, firSpec[3], cutoff);
    setFilters(up.data(), upLength, down.data(), downLength);
}

template <typename T> FFTConvolutionFIROversampler<T>::~FFTConvolutionFIROversampler()
{
    fftmemory::release(stuffBuffer);
    fftmemory::release(upsampledL);
    fftmemory::release(upsampledR);
    fftmemory::release(processedL);
    fftmemory::release(processedR);
}

template <typename T>
void FFTConvolutionFIROversampler<T>::setFilters(const T* upFIR, int upLength, const T* downFIR, int downLength)
{
    std::vector<T> scaledUp(size_t(std::max(0, upLength)));
    for (size_t i = 0; i < scaledUp.size(); ++i)
        scaledUp[i] = upFIR[i] * T(factor);
    upL.setTaps(scaledUp.data(), upLength);
    downL.setTaps(downFIR, downLength);
    upR.setTaps(scaledUp.data(), upLength);
    downR.setTaps(downFIR, downLength);
    // Integer division by maxFactor truncates. Example: peaks at 31 and 31 with maxFactor 4 give a
    // latency of 15.
    latency = (peakIndex(upFIR, upLength) + peakIndex(downFIR, downLength)) / maxFactor;
}

template <typename T> void FFTConvolutionFIROversampler<T>::setBlockSize(int n)
{
    if (n < 1)
    {
        // A block size below 1 leaves the convolvers and buffers as they were.
        blockSize = 0;
        return;
    }
    n = std::min(n, maxBlockSize);
    reserveWorkBuffers(std::max(1, factor) * n);
    // B is the smallest power of two that is at least n. Example: n = 300 gives B = 512.
    int B = 1;
    while (B < n)
        B *= 2;
    upL.setBlockSize(B);
    downL.setBlockSize(B);
    upR.setBlockSize(B);
    downR.setBlockSize(B);
    blockSize = n;
}

template <typename T> void FFTConvolutionFIROversampler<T>::reserveWorkBuffers(int n)
{
    // The buffers only ever grow. When they grow, they are replaced by zeroed ones of the new
    // size, so earlier contents are lost.
    if (n <= capacity)
        return;
    T** buffers[] = {&stuffBuffer, &upsampledL, &upsampledR, &processedL, &processedR};
    for (T** buffer : buffers)
    {
        fftmemory::release(*buffer);
        *buffer = fftmemory::allocateZeroed<T>(size_t(n));
    }
    capacity = n;
}

template <typename T> void FFTConvolutionFIROversampler<T>::reset()
{
    upL.reset();
    downL.reset();
    upR.reset();
    downR.reset();
}

template class FFTConvolutionFIROversampler<double>;
