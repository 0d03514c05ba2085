#pragma once

#include "src/oversampling/HalfBandFilter.h"
#include "src/utils/SourceAssert.h"

// The revision of the per-sample half-band oversampler that changes its own factor
// (setOversamplingFactor) and checks its construction arguments. It runs an engine T at
// 2, 4 or 8 times the host rate, one host sample at a time: each stage doubles the rate
// through a half-band interpolator and halves it again through a half-band decimator.
// Stage 0 works between the base rate and twice it, stage 1 between 2x and 4x, stage 2
// between 4x and 8x.
//
// T provides double process(double) at the top rate (keeping its own state) and
// setSampleRate(double), which a change of factor calls with the new top rate. The block form
// (processOversampledBlock) also needs processBlock(const double* in, double* out, int n), the
// same as process on each sample in turn.
//
// This class and the oversampler of src/oversampling/HBOversampler.h share their name:
// a program carries one of the two, never both.
template <class T>
class HBOversampler
{
public:
    // The largest factor the stage arrays can serve.
    static constexpr unsigned largestFactor = 8;

    // Builds the stages for maxRate (one interpolator and one decimator each, of the given
    // half-band order and steepness) at the host rate sampleRate_ in Hz; the current factor
    // starts at the maximum. The engine is not touched. The arguments are checked; a
    // maximum that is not a power of two from 2 to 8 is then brought to the nearest one
    // below it within that range, so the stage arrays always serve the stored factor.
    HBOversampler(T* processor_, unsigned maxRate, unsigned order, bool steep, double sampleRate_)
        : up(nullptr), down(nullptr), processor(processor_), stages(0), factor(0), maxFactor(2),
          sampleRate(sampleRate_), topBuffer(new double[blockFrames * largestFactor]),
          middleBuffer(new double[blockFrames * largestFactor / 2])
    {
        SOURCE_ASSERT(maxRate>0, "src/oversampling/HBOversamplerTemplate");
        SOURCE_ASSERT(maxRate%2==0, "src/oversampling/HBOversamplerTemplate");
        SOURCE_ASSERT(order>0, "src/oversampling/HBOversamplerTemplate");
        SOURCE_ASSERT(order%2==0, "src/oversampling/HBOversamplerTemplate");
        SOURCE_ASSERT(order<=12, "src/oversampling/HBOversamplerTemplate");
        while (maxFactor * 2 <= maxRate && maxFactor * 2 <= largestFactor)
            maxFactor *= 2;
        for (unsigned f = maxFactor; f > 1; f /= 2)
            ++stages;
        factor = maxFactor;
        up = new CHalfBandFilter*[stages];
        down = new CHalfBandFilter*[stages];
        for (unsigned s = 0; s < stages; ++s)
        {
            up[s] = new CHalfBandFilter(static_cast<int>(order), steep);
            down[s] = new CHalfBandFilter(static_cast<int>(order), steep);
        }
    }

    // Deletes the filters, not the engine.
    virtual ~HBOversampler()
    {
        for (unsigned s = 0; s < stages; ++s)
        {
            delete up[s];
            delete down[s];
        }
        delete[] up;
        delete[] down;
        delete[] topBuffer;
        delete[] middleBuffer;
        up = nullptr;
        down = nullptr;
        processor = nullptr;
    }

    HBOversampler(const HBOversampler&) = delete;
    HBOversampler& operator=(const HBOversampler&) = delete;

    // Makes f the current factor (user-interface thread). f must be a power of two from 2 to
    // the maximum: the checks below catch other values in a debug build, and a release build
    // refuses them and keeps the factor it has, since a factor the stages cannot halve down
    // to 2 would run the recursion past the last stage. When f differs from the current
    // factor the engine is retuned to f times the base rate and every half-band filter is
    // cleared; an unchanged factor does nothing.
    void setOversamplingFactor(unsigned f)
    {
        SOURCE_ASSERT(f<=maxFactor, "src/oversampling/HBOversamplerTemplate");
        SOURCE_ASSERT(f%2==0, "src/oversampling/HBOversamplerTemplate");
        if (!isServedFactor(f) || f == factor)
            return;
        factor = f;
        processor->setSampleRate(f * sampleRate);
        reset();
    }

    // Clears every up- and down-sampling half-band filter.
    void reset()
    {
        for (unsigned s = 0; s < stages; ++s)
        {
            up[s]->reset();
            down[s]->reset();
        }
    }

    // True when f is a power of two from 2 to the maximum factor.
    bool isServedFactor(unsigned f) const { return f >= 2 && f <= maxFactor && (f & (f - 1)) == 0; }

    // One host-rate sample in, one out; the engine runs f times, in time order at the top
    // rate. Called with the current factor and stage 0 (audio thread). A factor beyond what
    // the stages serve runs the engine at the last stage, and a factor below 2 counts as 2.
    double processOversampled(double x, unsigned f, unsigned stage)
    {
        double u0, u1;
        up[stage]->upsample(x, u0, u1);
        double y0, y1;
        if (f <= 2 || stage + 1 >= stages)
        {
            y0 = processor->process(u0);
            y1 = processor->process(u1);
        }
        else
        {
            y0 = processOversampled(u0, f / 2, stage + 1);
            y1 = processOversampled(u1, f / 2, stage + 1);
        }
        double out;
        down[stage]->downsample(y0, y1, out);
        return out;
    }

    // Host samples a block call takes at most.
    static constexpr int blockFrames = 64;

    // Rate ratio between the engine and the host for factor f: 2 per stage that
    // processOversampled runs through with f (f / 2 for a served factor).
    unsigned topRatio(unsigned f) const { return 2u << (stagesUsed(f) - 1); }

    // processOversampled(x[i], f, 0) for i < n, written to y[i]: the samples go through each
    // half-band filter and the engine in the same order, so the results are the same, with each
    // stage run over up to blockFrames host samples at a time (audio thread).
    void processOversampledBlock(const double* x, double* y, int n, unsigned f)
    {
        for (int done = 0; done < n; done += blockFrames)
        {
            const int frames = n - done < blockFrames ? n - done : blockFrames;
            double* top = upsampleBlock(x + done, frames, f);
            processor->processBlock(top, top, frames * static_cast<int>(topRatio(f)));
            downsampleBlock(y + done, frames, f);
        }
    }

    // The first and the last part of processOversampledBlock for n <= blockFrames host samples,
    // for a caller that runs the engine itself: the samples x up to the engine rate, n topRatio(f)
    // samples in a buffer of the oversampler's, which the engine's results replace; then those
    // down to y. A longer block is cut to blockFrames.
    double* upsampleBlock(const double* x, int n, unsigned f)
    {
        n = n < blockFrames ? n : blockFrames;
        const unsigned used = stagesUsed(f);
        const double* in = x;
        int frames = n;
        for (unsigned s = 0; s < used; ++s)
        {
            double* out = bufferAfterStage(s, used);
            up[s]->upsampleBlock(in, out, 2 * frames);
            in = out;
            frames *= 2;
        }
        return topBuffer;
    }

    void downsampleBlock(double* y, int n, unsigned f)
    {
        n = n < blockFrames ? n : blockFrames;
        const unsigned used = stagesUsed(f);
        for (unsigned s = used; s-- > 0;)
        {
            const double* in = bufferAfterStage(s, used);
            double* out = s == 0 ? y : bufferAfterStage(s - 1, used);
            down[s]->downsampleBlock(in, out, n << s);
        }
    }

    // upsampleBlock and downsampleBlock of two oversamplers with the same stages at once (left on
    // the left one, right on the right one), the same results as each alone: their half-band
    // filters run side by side (CHalfBandFilter::upsampleBlocks). upsampleBlocks gives each
    // oversampler's buffer of the engine's samples in leftTop and rightTop.
    static void upsampleBlocks(HBOversampler& left, HBOversampler& right, const double* leftIn, const double* rightIn,
                               int n, unsigned f, double*& leftTop, double*& rightTop)
    {
        n = n < blockFrames ? n : blockFrames;
        const unsigned used = left.stagesUsed(f);
        const double* in[2] = {leftIn, rightIn};
        int frames = n;
        for (unsigned s = 0; s < used; ++s)
        {
            double* out[2] = {left.bufferAfterStage(s, used), right.bufferAfterStage(s, used)};
            CHalfBandFilter::upsampleBlocks(*left.up[s], *right.up[s], in[0], in[1], out[0], out[1], 2 * frames);
            in[0] = out[0];
            in[1] = out[1];
            frames *= 2;
        }
        leftTop = left.topBuffer;
        rightTop = right.topBuffer;
    }

    static void downsampleBlocks(HBOversampler& left, HBOversampler& right, double* leftOut, double* rightOut, int n,
                                 unsigned f)
    {
        n = n < blockFrames ? n : blockFrames;
        const unsigned used = left.stagesUsed(f);
        for (unsigned s = used; s-- > 0;)
        {
            const double* in[2] = {left.bufferAfterStage(s, used), right.bufferAfterStage(s, used)};
            double* out[2] = {s == 0 ? leftOut : left.bufferAfterStage(s - 1, used),
                              s == 0 ? rightOut : right.bufferAfterStage(s - 1, used)};
            CHalfBandFilter::downsampleBlocks(*left.down[s], *right.down[s], in[0], in[1], out[0], out[1], n << s);
        }
    }

    CHalfBandFilter** up;
    CHalfBandFilter** down;
    T* processor;
    unsigned stages;
    unsigned factor;
    unsigned maxFactor;
    double sampleRate; // Hz, the host (base) rate

private:
    // Stages processOversampled runs through with factor f: one, and one more while the
    // factor left is above 2 and a stage is left.
    unsigned stagesUsed(unsigned f) const
    {
        unsigned used = 1;
        for (unsigned rest = f; rest > 2 && used < stages; rest /= 2)
            ++used;
        return used;
    }

    // The block buffers alternate between the stages so that the last up-sampling stage (of
    // `used`) writes topBuffer: blockFrames 2^(s+1) samples after stage s.
    double* bufferAfterStage(unsigned s, unsigned used) const
    {
        return (used - 1 - s) % 2 == 0 ? topBuffer : middleBuffer;
    }

    double* topBuffer;    // blockFrames * largestFactor
    double* middleBuffer; // blockFrames * largestFactor / 2
};
