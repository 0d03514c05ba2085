#pragma once

#include "src/oversampling/HalfBandFilter.h"

// Runs an engine T at 2, 4 or 8 times the host rate, one host sample at a
// time: each stage doubles the rate through a half-band interpolator and
// halves it again through a half-band decimator. Stage 0 works between the
// base rate and twice it, stage 1 between 2x and 4x, stage 2 between 4x and 8x.
//
// T provides double process(double) at the top rate (keeping its own state)
// and, for a change of factor done by its owner, setSampleRate(double).
//
// The owner changes the factor itself: with f a power of two from 2 to
// maxFactor and different from factor, it stores f, calls
// processor->setSampleRate(f * sampleRate) and resets every up and down filter.
template <class T>
class HBOversampler
{
public:
    // The largest factor the stage arrays can serve: 2 to 8, a power of two.
    static constexpr unsigned largestFactor = 8;

    // Builds the stages for maxFactor (one interpolator and one decimator each,
    // of the given half-band order and steepness) at the host rate in Hz.
    // A maxFactor that is not a power of two from 2 to 8 is brought to the
    // nearest one below it within that range (0 and 1 give 2, 16 gives 8), so
    // the stage arrays always serve the factor that is stored. The engine is
    // not touched.
    HBOversampler(T* processor_, unsigned maxFactor_, unsigned order, bool steep, double sampleRate_)
        : up(nullptr), down(nullptr), processor(processor_), stages(0), factor(0), maxFactor(0),
          sampleRate(sampleRate_)
    {
        maxFactor = 2;
        while (maxFactor * 2 <= maxFactor_ && maxFactor * 2 <= largestFactor)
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

    virtual ~HBOversampler()
    {
        for (unsigned s = 0; s < stages; ++s)
        {
            delete up[s];
            up[s] = nullptr;
            delete down[s];
            down[s] = nullptr;
        }
        delete[] up;
        delete[] down;
        up = nullptr;
        down = nullptr;
        processor = nullptr;
    }

    HBOversampler(const HBOversampler&) = delete;
    HBOversampler& operator=(const HBOversampler&) = delete;

    // One host-rate sample in, one out; the engine runs f times, in time order
    // at the top rate. Called with the current factor and stage 0 (audio thread).
    // A factor beyond what the stages serve runs the engine at the last stage,
    // and a factor below 2 counts as 2, so no stage array is read past its end.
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
