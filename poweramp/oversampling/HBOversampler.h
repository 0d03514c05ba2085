#pragma once

#include "poweramp/oversampling/PolyphaseFilter.h"

// The power amplifier's revision of the half-band oversampler: it runs a processor T at 2, 4 or 8
// times the host rate on whole blocks. Each factor-of-2 stage upsamples the block through a
// PolyphaseFilter into its up buffer, hands the doubled block to the next stage (or to the
// processor's block process, into the stage's down buffer) and downsamples the result back
// through a second PolyphaseFilter. Stage i runs at 2^(i+1) times the host rate. Every filter is
// the order-12 half-band filter with a gentle transition, whatever order and steepness are given.
//
// T provides process(const double* in, double* out, int n) on a block at the top rate (keeping its
// own state), setSampleRate(double) and resetFilters().
//
// This class shares its name with the oversamplers of src/oversampling/: a program carries one of
// them, never two.
//
// Threads: everything runs on the audio thread, or while no block runs: allocateBuffers (with the
// host's block size, while the effect is suspended), setOversamplingFactor, setSampleRate and
// resetFilters (between blocks). processOversampled allocates nothing.
template <class T>
class HBOversampler
{
public:
    // The largest factor the stage arrays serve.
    static constexpr unsigned largestFactor = 8;

    // Builds the upsampler and downsampler of every stage for maxFactor (a power of two from 2 to
    // 8; another value is brought to the nearest one below it within that range) at the host rate
    // in Hz; the current factor starts at the maximum. The buffers exist only after
    // allocateBuffers. The processor is not touched.
    HBOversampler(T* processor_, unsigned maxFactor_, unsigned /*order*/, bool /*steep*/, double sampleRate_)
        : processor(processor_), stages(0), factor(0), maxFactor(2), sampleRate(sampleRate_)
    {
        while (maxFactor * 2 <= maxFactor_ && maxFactor * 2 <= largestFactor)
            maxFactor *= 2;
        for (unsigned f = maxFactor; f > 1; f /= 2)
            ++stages;
        factor = maxFactor;
        upsamplers = new PolyphaseFilter*[stages];
        downsamplers = new PolyphaseFilter*[stages];
        upBuffers = new double*[stages];
        downBuffers = new double*[stages];
        for (unsigned s = 0; s < stages; ++s)
        {
            upsamplers[s] =
                new PolyphaseFilter(PolyphaseFilter::defaultA, PolyphaseFilter::defaultB, PolyphaseFilter::defaultCount);
            downsamplers[s] =
                new PolyphaseFilter(PolyphaseFilter::defaultA, PolyphaseFilter::defaultB, PolyphaseFilter::defaultCount);
            upBuffers[s] = nullptr;
            downBuffers[s] = nullptr;
        }
    }

    // Deletes the filters and the buffers, not the processor.
    virtual ~HBOversampler()
    {
        freeBuffers();
        for (unsigned s = 0; s < stages; ++s)
        {
            delete upsamplers[s];
            delete downsamplers[s];
        }
        delete[] upsamplers;
        delete[] downsamplers;
        delete[] upBuffers;
        delete[] downBuffers;
        upsamplers = downsamplers = nullptr;
        upBuffers = downBuffers = nullptr;
        processor = nullptr;
    }

    HBOversampler(const HBOversampler&) = delete;
    HBOversampler& operator=(const HBOversampler&) = delete;

    // Frees the stage buffers that exist and allocates new ones for host blocks of up to n
    // samples: n 2^(i+1) doubles for stage i, 16-byte aligned.
    void allocateBuffers(int n)
    {
        freeBuffers();
        blockSize = n > 0 ? n : 0;
        for (unsigned s = 0; s < stages; ++s)
        {
            const long frames = static_cast<long>(blockSize) << (s + 1);
            upBuffers[s] = PolyphaseFilter::allocateAligned(frames);
            downBuffers[s] = PolyphaseFilter::allocateAligned(frames);
        }
    }

    // Makes f the current factor. If f differs from it, the processor is retuned to f times the
    // host rate and every filter's memory is cleared; the same factor changes nothing. f must be a
    // power of two from 2 to maxFactor; another value is refused (the factor stays).
    void setOversamplingFactor(unsigned f)
    {
        if (f == factor || f < 2 || f > maxFactor || (f & (f - 1)) != 0)
            return;
        factor = f;
        processor->setSampleRate(factor * sampleRate);
        for (unsigned s = 0; s < stages; ++s)
        {
            upsamplers[s]->resetMemory();
            downsamplers[s]->resetMemory();
        }
    }

    // Stores the host rate (Hz) and retunes the processor to the current factor times it.
    void setSampleRate(double fs)
    {
        sampleRate = fs;
        processor->setSampleRate(factor * fs);
    }

    // Clears the processor's filters and every stage filter's memory.
    void resetFilters()
    {
        processor->resetFilters();
        for (unsigned s = 0; s < stages; ++s)
        {
            upsamplers[s]->resetMemory();
            downsamplers[s]->resetMemory();
        }
    }

    // n samples from in through the processor at f times their rate into out, starting at stage
    // `stage`: the caller passes n host samples, the current factor and stage 0. in and out may be
    // the same buffer. A block longer than the buffers serve is processed in pieces; before
    // allocateBuffers the output is silence. A factor beyond what the stages serve runs the
    // processor at the last stage and a factor below 2 counts as 2, and a stage past the last
    // counts as the last, so no array is read past its end.
    void processOversampled(double* in, double* out, int n, unsigned f, unsigned stage)
    {
        if (n <= 0)
            return;
        if (blockSize == 0)
        {
            for (int i = 0; i < n; ++i)
                out[i] = 0.0;
            return;
        }
        if (stage >= stages)
            stage = stages - 1;
        // What the stage's buffers take in one piece: the host block size at the stage's input rate.
        const long piece = static_cast<long>(blockSize) << stage;
        while (n > piece)
        {
            runStage(in, out, static_cast<int>(piece), f, stage);
            in += piece;
            out += piece;
            n -= static_cast<int>(piece);
        }
        runStage(in, out, n, f, stage);
    }

    T* processor; // not owned
    unsigned stages;
    unsigned factor;
    unsigned maxFactor;
    double sampleRate; // Hz, the host rate
    PolyphaseFilter** upsamplers;
    PolyphaseFilter** downsamplers;
    double** upBuffers;   // per stage, the upsampled block
    double** downBuffers; // per stage, the processed block at the stage's rate
    int blockSize = 0;    // host samples the buffers serve

private:
    // One stage: up, the next stage or the processor, down. n host-rate samples of this stage's
    // input (at most what its buffers serve).
    void runStage(double* in, double* out, int n, unsigned f, unsigned stage)
    {
        double* up = upBuffers[stage];
        double* down = downBuffers[stage];
        upsamplers[stage]->upsample(in, up, n);
        if (f <= 2 || stage + 1 >= stages)
            processor->process(up, down, 2 * n);
        else
            runStage(up, down, 2 * n, f / 2, stage + 1);
        downsamplers[stage]->downsample(down, out, 2 * n);
    }

    void freeBuffers()
    {
        for (unsigned s = 0; s < stages; ++s)
        {
            PolyphaseFilter::freeAligned(upBuffers[s]);
            PolyphaseFilter::freeAligned(downBuffers[s]);
            upBuffers[s] = downBuffers[s] = nullptr;
        }
        blockSize = 0;
    }
};
