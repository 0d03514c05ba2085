/*
 * Implements the split-complex spectrum buffer and the partitioned convolver. preparePartitions
 * splits the taps into blocks of B, zero-pads each to 2B and keeps its spectrum. process keeps a
 * ring of recent input-block spectra. Once per block it sums what the older partitions contribute.
 * On every call it transforms the partly filled block, adds partition 0's product to that sum,
 * inverse-transforms, and emits the new samples plus the tail carried over from the previous
 * block. setTaps and setBlockSize both end in preparePartitions, so either one wipes the input
 * history.
 */
#include "dsp/FFTConvolver.h"

#include "dsp/FFTMemory.h"

#include <algorithm>
#include <cstring>
#include <utility>

SplitComplexBuffer::~SplitComplexBuffer()
{
    // A moved-from buffer holds null pointers, and release skips null, so destroying it frees
    // nothing twice.
    fftmemory::release(re);
    fftmemory::release(im);
}

SplitComplexBuffer::SplitComplexBuffer(SplitComplexBuffer&& other) noexcept
    : re(std::exchange(other.re, nullptr)), im(std::exchange(other.im, nullptr)), size(std::exchange(other.size, 0))
{
}

SplitComplexBuffer& SplitComplexBuffer::operator=(SplitComplexBuffer&& other) noexcept
{
    // Without this check a self-move would release the arrays it then keeps.
    if (this != &other)
    {
        fftmemory::release(re);
        fftmemory::release(im);
        re = std::exchange(other.re, nullptr);
        im = std::exchange(other.im, nullptr);
        size = std::exchange(other.size, 0);
    }
    return *this;
}

void SplitComplexBuffer::resize(int m)
{
    if (m < 0)
        m = 0;
    if (m == size)
        return;
    // Both new arrays arrive zeroed, so bins past the kept count read 0 after growing.
    double* newRe = fftmemory::allocateZeroed<double>(size_t(m));
    double* newIm = fftmemory::allocateZeroed<double>(size_t(m));
    const int kept = std::min(size, m);
    if (kept > 0)
    {
        std::memcpy(newRe, re, size_t(kept) * sizeof(double));
        std::memcpy(newIm, im, size_t(kept) * sizeof(double));
    }
    fftmemory::release(re);
    fftmemory::release(im);
    re = newRe;
    im = newIm;
    size = m;
}

void SplitComplexBuffer::clear()
{
    if (size > 0)
    {
        std::memset(re, 0, size_t(size) * sizeof(double));
        std::memset(im, 0, size_t(size) * sizeof(double));
    }
}

namespace
{

// acc += a * b, bin by bin.
void multiplyAccumulate(double* __restrict accRe, double* __restrict accIm, const double* __restrict aRe,
                        const double* __restrict aIm, const double* __restrict bRe, const double* __restrict bIm,
                        int count)
{
    for (int k = 0; k < count; ++k)
    {
        accRe[k] += aRe[k] * bRe[k] - aIm[k] * bIm[k];
        accIm[k] += aRe[k] * bIm[k] + aIm[k] * bRe[k];
    }
}

// out = base + a * b, bin by bin.
void multiplyAdd(double* __restrict outRe, double* __restrict outIm, const double* __restrict baseRe,
                 const double* __restrict baseIm, const double* __restrict aRe, const double* __restrict aIm,
                 const double* __restrict bRe, const double* __restrict bIm, int count)
{
    for (int k = 0; k < count; ++k)
    {
        outRe[k] = baseRe[k] + aRe[k] * bRe[k] - aIm[k] * bIm[k];
        outIm[k] = baseIm[k] + aRe[k] * bIm[k] + aIm[k] * bRe[k];
    }
}

int powerOfTwoAtLeast(int n)
{
    int p = 1;
    // Doubling stops at 2^29 so p never overflows int. For example 100 gives 128, and any n of 1
    // or less gives 1.
    while (p < n && p < (1 << 29))
        p *= 2;
    return p;
}

}  // namespace

template <typename T> FFTConvolver<T>::FFTConvolver() : taps(1, T(1)), irLength(1), blockSize(64)
{
    overlap.assign(size_t(blockSize), T(0));
    inputBuffer.assign(size_t(blockSize), T(0));
    preparePartitions();
}

template <typename T> void FFTConvolver<T>::setTaps(const T* newTaps, int n)
{
    // A null pointer or a count below 1 both give a single zero tap.
    if (newTaps == nullptr || n < 1)
        taps.assign(1, T(0));
    else
        taps.assign(newTaps, newTaps + n);
    irLength = int(taps.size());
    preparePartitions();
}

template <typename T> void FFTConvolver<T>::setBlockSize(int B)
{
    blockSize = powerOfTwoAtLeast(B);
    overlap.assign(size_t(blockSize), T(0));
    inputBuffer.assign(size_t(blockSize), T(0));
    preparePartitions();
}

template <typename T> void FFTConvolver<T>::preparePartitions()
{
    const int B = blockSize;
    // A 2B transform holds the full product of a B-sample block and a B-tap partition (up to 2B-1
    // samples) without circular wrap.
    fftSize = 2 * B;
    // Ceiling division: 200 taps with B = 64 give 4 partitions. A real transform of 128 samples
    // has 65 bins (B + 1).
    partitionCount = (irLength + B - 1) / B;
    binCount = B + 1;

    std::vector<SplitComplexBuffer> newInputSpectra(static_cast<size_t>(partitionCount));
    std::vector<SplitComplexBuffer> newIrSpectra(static_cast<size_t>(partitionCount));
    for (SplitComplexBuffer& spectrum : newInputSpectra)
        spectrum.resize(binCount);
    for (SplitComplexBuffer& spectrum : newIrSpectra)
        spectrum.resize(binCount);
    inputSpectra = std::move(newInputSpectra);
    irSpectra = std::move(newIrSpectra);

    fft.setFFTSize(size_t(fftSize));
    fftBuffer.assign(size_t(fftSize), T(0));
    for (int p = 0; p < partitionCount; ++p)
    {
        const int first = p * B;
        const int count = std::min(B, irLength - first);
        std::fill(fftBuffer.begin(), fftBuffer.end(), T(0));
        std::copy(taps.begin() + first, taps.begin() + first + count, fftBuffer.begin());
        fft.forwardTransform(fftBuffer.data(), irSpectra[size_t(p)].re, irSpectra[size_t(p)].im);
    }
    preMultiplied.resize(binCount);
    conv.resize(binCount);
    // The fresh input spectra are all zero, so the ring restarts at slot 0 with an empty block.
    current = 0;
    inputFill = 0;
}

template <typename T> void FFTConvolver<T>::reset()
{
    for (SplitComplexBuffer& spectrum : inputSpectra)
        spectrum.clear();
    std::fill(overlap.begin(), overlap.end(), T(0));
    std::fill(inputBuffer.begin(), inputBuffer.end(), T(0));
    current = 0;
    inputFill = 0;
}

template <typename T> void FFTConvolver<T>::process(const T* in, T* out, int n)
{
    const int B = blockSize;
    T* buffer = fftBuffer.data();
    while (n > 0)
    {
        // k is the number of samples that still fit in the current block.
        const int k = std::min(n, B - inputFill);
        std::copy(in, in + k, inputBuffer.begin() + inputFill);

        // The whole block is transformed, including its unfilled positions. Those are zero because
        // inputBuffer is cleared when a block completes.
        std::copy(inputBuffer.begin(), inputBuffer.end(), buffer);
        std::fill(buffer + B, buffer + fftSize, T(0));
        SplitComplexBuffer& spectrum = inputSpectra[size_t(current)];
        fft.forwardTransform(buffer, spectrum.re, spectrum.im);

        if (inputFill == 0)
        {
            // A new block: the older blocks' share of its output is fixed from now on.
            preMultiplied.clear();
            for (int i = 1; i < partitionCount; ++i)
            {
                // current moves down one slot per completed block, so slot (current + i) %
                // partitionCount holds the block from i blocks ago, which pairs with partition i.
                const SplitComplexBuffer& older = inputSpectra[size_t((current + i) % partitionCount)];
                multiplyAccumulate(preMultiplied.re, preMultiplied.im, irSpectra[size_t(i)].re,
                                   irSpectra[size_t(i)].im, older.re, older.im, binCount);
            }
        }
        multiplyAdd(conv.re, conv.im, preMultiplied.re, preMultiplied.im, irSpectra[0].re, irSpectra[0].im,
                    spectrum.re, spectrum.im, binCount);
        fft.inverseTransform(buffer, conv.re, conv.im);

        // Output position inputFill + j of this block is the convolution so far plus the previous
        // block's tail at the same position.
        for (int j = 0; j < k; ++j)
            out[j] = buffer[inputFill + j] + overlap[size_t(inputFill + j)];
        inputFill += k;
        in += k;
        out += k;
        n -= k;

        if (inputFill == B)
        {
            // Clearing the block keeps the next block's unfilled positions at zero in its
            // transforms.
            std::fill(inputBuffer.begin(), inputBuffer.end(), T(0));
            inputFill = 0;
            // The block is full, so the second half of buffer is its complete spill into the next
            // block.
            std::copy(buffer + B, buffer + fftSize, overlap.begin());
            // Steps the ring backwards: with 3 partitions, slot 0 wraps to slot 2.
            current = (current == 0) ? partitionCount - 1 : current - 1;
        }
    }
}

// Matches the header's extern template, so the double version is compiled only here.
template class FFTConvolver<double>;
