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
// setSampleRate(double), which a change of factor calls with the new top rate.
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
          sampleRate(sampleRate_)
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

    CHalfBandFilter** up;
    CHalfBandFilter** down;
    T* processor;
    unsigned stages;
    unsigned factor;
    unsigned maxFactor;
    double sampleRate; // Hz, the host (base) rate
};
