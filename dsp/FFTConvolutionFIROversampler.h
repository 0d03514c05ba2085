#pragma once

#include "dsp/FFTConvolver.h"

#include <algorithm>
#include <type_traits>

// Runs a block processor at `factor` times the host rate: the block is zero-stuffed, filtered by
// a windowed-sinc interpolation low-pass, handed to the processor, filtered by an anti-alias
// low-pass and decimated. Both filters run in FFT convolvers that add no delay of their own, so
// the delay is that of the two filters, reported in `latency` (host-rate samples). A left (or
// mono) and a right channel each have their own pair of filters.
//
// Not thread-safe: processing, a change of `factor` and its follow-up steps must be serialised by
// the owner. To change the factor (1 .. maxFactor) the owner sets `factor`, calls
// reserveWorkBuffers(blockSize * factor), gives its processors the new rate and calls reset().
template <typename T> class FFTConvolutionFIROversampler
{
public:
    // Designs the filters for maxFactor: firSpec = {upLength, downLength, upWindowType,
    // downWindowType}, cutoff at the host Nyquist frequency. `factor` starts at maxFactor.
    // sampleRate is the host rate, kept for the owner. Allocates.
    FFTConvolutionFIROversampler(int maxFactor, const int firSpec[4], float sampleRate);
    virtual ~FFTConvolutionFIROversampler();

    FFTConvolutionFIROversampler(const FFTConvolutionFIROversampler&) = delete;
    FFTConvolutionFIROversampler& operator=(const FFTConvolutionFIROversampler&) = delete;

    // Installs the filters (the up filter scaled by `factor`) in both channels and derives
    // `latency` from the positions of their largest taps. Allocates.
    void setFilters(const T* upFIR, int upLength, const T* downFIR, int downLength);
    // Sizes everything for host blocks of n frames (at most maxBlockSize). Allocates; call it
    // before the first block and whenever the host block length changes.
    void setBlockSize(int n);
    // Makes the work buffers hold at least n high-rate samples; never shrinks. Allocates only
    // when it grows.
    void reserveWorkBuffers(int n);
    // Clears the history of all four filters, as after a change of factor. Allocates nothing.
    void reset();
    // Length of the work buffers in high-rate samples.
    int getCapacity() const { return capacity; }

    // Mono: runs (processor->*function)(highRateIn, highRateOut, factor * frames) on the audio
    // thread. in may equal out. With factor 1 the processor runs on the caller's buffers. A host
    // block longer than the announced block size is processed in pieces; before setBlockSize the
    // output is silence. The processor's output buffer holds its input when it is called, so a
    // processor that writes nothing passes its input on. Allocates nothing.
    template <class Processor, class Function>
    void processOversampled(Processor* processor, Function function, T* in, T* out, int n)
    {
        if (n <= 0)
            return;
        if (factor <= 1)
        {
            (processor->*function)(in, out, n);
            return;
        }
        processChannel(processor, function, in, out, n, upL, downL, upsampledL, processedL);
    }

    // Stereo: the left channel with the left processor and filters, then the right one likewise.
    template <class Processor, class Function>
    void processOversampled(Processor* left, Function leftFunction, Processor* right, Function rightFunction,
                            T* inL, T* inR, T* outL, T* outR, int n)
    {
        if (n <= 0)
            return;
        if (factor <= 1)
        {
            (left->*leftFunction)(inL, outL, n);
            (right->*rightFunction)(inR, outR, n);
            return;
        }
        processChannel(left, leftFunction, inL, outL, n, upL, downL, upsampledL, processedL);
        processChannel(right, rightFunction, inR, outR, n, upR, downR, upsampledR, processedR);
    }

    // Stereo through one processor of both channels: runs process(highRateInL, highRateInR, highRateOutL,
    // highRateOutR, factor * frames) on the audio thread, each channel with its own filters. The output is that
    // of the stereo operation above with left and right processors that do what process does to each channel
    // (the channels' filters never meet), so a processor may work on both channels at once. in may equal out
    // per channel. Allocates nothing.
    template <class StereoProcess>
    void processOversampledTogether(StereoProcess&& process, T* inL, T* inR, T* outL, T* outR, int n)
    {
        if (n <= 0)
            return;
        if (factor <= 1)
        {
            process(inL, inR, outL, outR, n);
            return;
        }
        const int f = factor;
        const int chunk = std::min(blockSize, capacity / f);
        if (chunk <= 0)
        {
            std::fill(outL, outL + n, T(0));
            std::fill(outR, outR + n, T(0));
            return;
        }
        for (int done = 0; done < n;)
        {
            const int frames = std::min(chunk, n - done);
            const int high = frames * f;
            upsampleChunk(inL + done, frames, upL, upsampledL, processedL);
            upsampleChunk(inR + done, frames, upR, upsampledR, processedR);
            process(upsampledL, upsampledR, processedL, processedR, high);
            downsampleChunk(processedL, frames, downL, outL + done);
            downsampleChunk(processedR, frames, downR, outR + done);
            done += frames;
        }
    }

    // Longest host block that setBlockSize sizes for; longer blocks are processed in pieces.
    static constexpr int maxBlockSize = 1 << 16;

    int maxFactor;     // the factor the filters are designed for
    int factor;        // current factor, 1 .. maxFactor; written by the owner
    float sampleRate;  // the host rate; kept by the owner
    int latency = 0;   // delay of the two filters in host-rate samples
    int blockSize = 0; // host block length given to setBlockSize

protected:
    template <class Processor, class Function>
    void processChannel(Processor* processor, Function function, const T* in, T* out, int n, FFTConvolver<T>& up,
                        FFTConvolver<T>& down, T* upsampled, T* processed)
    {
        const int f = factor;
        const int chunk = std::min(blockSize, capacity / f);
        if (chunk <= 0)
        {
            std::fill(out, out + n, T(0));
            return;
        }
        for (int done = 0; done < n;)
        {
            const int frames = std::min(chunk, n - done);
            const int high = frames * f;
            upsampleChunk(in + done, frames, up, upsampled, processed);
#pragma GCC diagnostic push
// GCC reads the virtual-call branch of a member-function pointer call as a vtable access even
// when the processor type has no vtable, and warns about it.
#pragma GCC diagnostic ignored "-Warray-bounds"
            (processor->*function)(upsampled, processed, high);
#pragma GCC diagnostic pop
            downsampleChunk(processed, frames, down, out + done);
            done += frames;
        }
    }

    // frames host samples zero-stuffed and filtered by up into upsampled, and copied to processed (the
    // processor's output buffer holds its input).
    void upsampleChunk(const T* in, int frames, FFTConvolver<T>& up, T* upsampled, T* processed)
    {
        const int f = factor;
        const int high = frames * f;
        std::fill(stuffBuffer, stuffBuffer + high, T(0));
        for (int i = 0; i < frames; ++i)
            stuffBuffer[i * f] = in[i];
        up.process(stuffBuffer, upsampled, high);
        std::copy(upsampled, upsampled + high, processed);
    }

    // frames * factor processed samples filtered by down and decimated into out.
    void downsampleChunk(const T* processed, int frames, FFTConvolver<T>& down, T* out)
    {
        const int f = factor;
        down.process(processed, stuffBuffer, frames * f);
        for (int i = 0; i < frames; ++i)
            out[i] = stuffBuffer[i * f];
    }

    int capacity = 0;  // length of each work buffer
    T* stuffBuffer = nullptr;
    T* upsampledL = nullptr;
    T* upsampledR = nullptr;
    T* processedL = nullptr;
    T* processedR = nullptr;
    FFTConvolver<T> upL;
    FFTConvolver<T> downL;
    FFTConvolver<T> upR;
    FFTConvolver<T> downR;
};

extern template class FFTConvolutionFIROversampler<double>;
