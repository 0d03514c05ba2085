#pragma once

#include "dsp/RealFFTProcessor.h"

#include <type_traits>
#include <vector>

// A complex spectrum as separate real and imaginary arrays, both aligned for vector loads.
struct SplitComplexBuffer
{
    double* re = nullptr;
    double* im = nullptr;
    int size = 0;

    SplitComplexBuffer() = default;
    ~SplitComplexBuffer();
    SplitComplexBuffer(SplitComplexBuffer&& other) noexcept;
    SplitComplexBuffer& operator=(SplitComplexBuffer&& other) noexcept;
    SplitComplexBuffer(const SplitComplexBuffer&) = delete;
    SplitComplexBuffer& operator=(const SplitComplexBuffer&) = delete;

    // Keeps the first min(size, m) values and zero-fills the rest; the same size does nothing.
    void resize(int m);
    // Sets every value to zero.
    void clear();
};

// Uniformly partitioned overlap-add FFT convolution with no latency of its own: output sample t is
// the convolution of the taps with the inputs up to t. Input arrives in calls of any length; the
// filter runs in blocks of B samples (transforms of 2B) and the taps are split into partitions of
// B. Each call transforms the block filled so far, so short calls cost a full transform pair.
// Runs in double precision.
template <typename T> class FFTConvolver
{
    static_assert(std::is_same<T, double>::value, "the convolver runs in double precision");

public:
    // A single tap of 1 (passes its input through) with B = 64.
    FFTConvolver();
    virtual ~FFTConvolver() = default;

    FFTConvolver(const FFTConvolver&) = delete;
    FFTConvolver& operator=(const FFTConvolver&) = delete;

    // Copies n taps and prepares the partitions (allocates). No taps at all make a filter of one
    // zero tap, which gives silence.
    void setTaps(const T* taps, int n);
    // Sets the block length B (rounded up to a power of two), clears the held input and the tail,
    // and prepares the partitions (allocates).
    void setBlockSize(int B);
    // Rebuilds the tap partitions' spectra and clears the input history (allocates).
    void preparePartitions();
    // Convolves n samples of in into out; in may equal out. Allocates nothing.
    void process(const T* in, T* out, int n);
    // Forgets all past input: the held block, earlier blocks' spectra and the tail. Allocates nothing.
    void reset();

    int getTapCount() const { return irLength; }
    int getBlockSize() const { return blockSize; }
    int getFFTSize() const { return fftSize; }
    int getPartitionCount() const { return partitionCount; }

private:
    std::vector<T> taps;
    int irLength = 0;
    int blockSize = 0;
    int fftSize = 0;
    int binCount = 0;
    int partitionCount = 0;
    std::vector<SplitComplexBuffer> inputSpectra;  // ring: spectra of the latest blocks
    std::vector<SplitComplexBuffer> irSpectra;     // spectrum of each partition of the taps
    std::vector<T> fftBuffer;                      // fftSize samples of transform input and output
    RealFFTProcessor fft;
    SplitComplexBuffer preMultiplied;  // what the older partitions add to the current block
    SplitComplexBuffer conv;           // spectrum of the current output block
    std::vector<T> overlap;            // the tail carried into the next block, B samples
    std::vector<T> inputBuffer;        // the block being filled, B samples
    int current = 0;                   // ring slot of the current block
    int inputFill = 0;                 // samples already in inputBuffer
};

extern template class FFTConvolver<double>;
