#pragma once

#include <cmath>
#include <initializer_list>
#include <atomic>

#include "platform/vst/ProcessingGate.h"
#include "platform/vst/ScopedFlushToZero.h"
#include "shell/PluginMode.h"
#include "src/oversampling/factor/HBOversampler.h"
#include "src/utils/MathUtils.h"

// The two channel engines of an effect (left and right), each inside its own half-band
// oversampler (maximum factor 8, half-band order 12, not steep), and the effect's audio block.
// Engine provides process(double), processBlock(const double*, double*, int), the static
// processPair(Engine&, Engine&, double*, double*, int) (both channels' blocks at once, in place),
// setSampleRate(double) and resetFilters(). Rate, factor and engine settings change on the host's
// user-interface thread (the factor and the engine settings also on its audio thread between
// blocks, when it applies automation, and from two threads at once), process runs on its audio
// thread.
//
// A rate or factor change retunes the engines (Engine::setSampleRate) and clears the filters on
// the thread that asks for it, never while process runs them: it waits until the audio thread
// has left its block (at most one block), and a block that starts meanwhile is not run
// (silence). Retunes wait for each other; process never waits.
template <class Engine>
class OversampledChannelPair
{
public:
    // Builds the left and the right engine at 44100 Hz, then their oversamplers, whose factor
    // starts at the maximum; the engines keep their rate until the first factor or rate change.
    OversampledChannelPair()
        : leftEngine(new Engine(baseRate)), rightEngine(new Engine(baseRate)),
          leftOversampler(new HBOversampler<Engine>(leftEngine, maxFactor, halfBandOrder, false, baseRate)),
          rightOversampler(new HBOversampler<Engine>(rightEngine, maxFactor, halfBandOrder, false, baseRate))
    {
    }

    // Takes over two engines the caller built at 44100 Hz (a right engine cloned from the left,
    // say) and builds their oversamplers as above.
    OversampledChannelPair(Engine* left, Engine* right)
        : leftEngine(left), rightEngine(right),
          leftOversampler(new HBOversampler<Engine>(leftEngine, maxFactor, halfBandOrder, false, baseRate)),
          rightOversampler(new HBOversampler<Engine>(rightEngine, maxFactor, halfBandOrder, false, baseRate))
    {
    }

    ~OversampledChannelPair()
    {
        delete leftEngine;
        delete rightEngine;
        delete leftOversampler;
        delete rightOversampler;
    }

    OversampledChannelPair(const OversampledChannelPair&) = delete;
    OversampledChannelPair& operator=(const OversampledChannelPair&) = delete;

    // The host rate in Hz becomes each oversampler's base rate; each engine is retuned to its
    // oversampler's factor times it. User-interface thread (the host calls it while suspended;
    // should a block run meanwhile, the change waits for its end).
    void setSampleRate(double fs)
    {
        ProcessingGate::Hold retune(gate);
        for (HBOversampler<Engine>* oversampler : {leftOversampler, rightOversampler})
        {
            oversampler->sampleRate = fs;
            oversampler->processor->setSampleRate(oversampler->factor * fs);
        }
    }

    // The oversampling factor of both oversamplers, left first (see
    // HBOversampler::setOversamplingFactor), once no block is running. Any thread but the one
    // inside a block, several at once (a host may set parameters from two threads). A factor the
    // oversamplers do not serve, or the one in use, changes nothing (nothing is touched) and
    // waits for nothing. Whether the factor changes is decided again once the retune holds the
    // engines: another thread may have changed it meanwhile, and the oversamplers are never
    // touched outside the hold.
    void setOversamplingFactor(unsigned f)
    {
        if (!leftOversampler->isServedFactor(f) || f == factorInUse.load(std::memory_order_acquire))
            return;
        ProcessingGate::Hold retune(gate);
        if (f == leftOversampler->factor && f == rightOversampler->factor)
            return;
        leftOversampler->setOversamplingFactor(f);
        rightOversampler->setOversamplingFactor(f);
        factorInUse.store(f, std::memory_order_release);
    }

    // The factor in use: the last one set (any thread).
    unsigned oversamplingFactor() const { return factorInUse.load(std::memory_order_acquire); }

    // The factor a normalised value v selects, with n = log2 of the largest factor: k = int(n v)
    // taken in single precision and truncated, at most n - 1; the factor is 2 for k <= 0, else
    // 2^(k + 1). So with 8 the thirds of 0..1 give 2, 4 and 8. NaN counts as 0.
    unsigned factorOfValue(float v) const
    {
        const float scaled = static_cast<float>(leftOversampler->stages) * v;
        if (!(scaled >= 1.0f))
            return 2;
        const unsigned k = scaled >= static_cast<float>(leftOversampler->stages)
                               ? leftOversampler->stages - 1
                               : static_cast<unsigned>(scaled);
        return 2u << k;
    }

    // Calls set(engine) for the left and then the right engine.
    template <class Set>
    void forEachEngine(Set&& set)
    {
        set(*leftEngine);
        set(*rightEngine);
    }

    // One host block of n frames by mode (any other mode writes nothing), with flush-to-zero
    // and denormals-are-zero set for the block and the host's mode restored afterwards. Each
    // input sample is converted to double and multiplied by the input gain, then limited to
    // +/-inputLimit volts; there is no output gain unless one is given: the oversampled result
    // is multiplied by outputGain before it is converted to Sample. In mono and stereo every
    // output sample that is not finite (NaN or infinite) or beyond +/-outputLimit volts is
    // replaced by 0 and, when there was one, both engines and every half-band filter of both
    // oversamplers return to rest, so the next block starts clean; the answer is then true. A
    // non-finite input sample counts as such an output: its channel gives 0 from there to the
    // end of the block (where the engine would give NaN) without being run.
    // Bypass copies exactly, NaN included, and resets nothing. A mono or stereo block that comes
    // while a rate or factor change retunes the engines writes 0 to both outputs without running
    // them (the answer is false). Allocates nothing and never waits.
    template <typename Sample>
    bool process(unsigned mode, double inputGain, Sample** inputs, Sample** outputs, int n, double outputGain = 1.0)
    {
        if (n <= 0)
            return false;
        if (mode != PluginModeMono && mode != PluginModeStereo)
            return processEngines(mode, inputGain, outputGain, inputs, outputs, n);
        if (!gate.enter())
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < n; ++i)
                    outputs[channel][i] = Sample(0);
            return false;
        }
        const bool reset = processEngines(mode, inputGain, outputGain, inputs, outputs, n);
        gate.leave();
        return reset;
    }

    static constexpr double baseRate = 44100.0;  // Hz, until the host sets its own
    static constexpr unsigned maxFactor = 8;
    static constexpr unsigned halfBandOrder = 12;
    // Volts: the most that reaches the engine, Engine::largestInput (each engine gives the swing
    // its circuit takes at its input). An input sample beyond it is no signal the circuit
    // meets, only a number that would charge its capacitors far outside their physical range,
    // from where they take long to discharge, or beyond where double precision can discharge
    // them at all (one sample of 1e26 left a lasting level drop). Signals within it pass bit for
    // bit.
    static constexpr double inputLimit = Engine::largestInput;
    // Volts. From inputs within inputLimit the circuits give at most a few hundred volts; an
    // output beyond outputLimit means a state has left its physical range, and is handled as a
    // NaN is (the engines return to rest).
    static constexpr double outputLimit = 1000.0;

private:
    // The block of process for every mode, the engines free to run.
    template <typename Sample>
    bool processEngines(unsigned mode, double inputGain, double outputGain, Sample** inputs, Sample** outputs, int n)
    {
        ScopedFlushToZero flushToZero;
        // Whether every sample written is finite and within +/-outputLimit.
        bool inRange = true;
        // A channel whose input held a non-finite sample: from that sample on its engine and
        // filters would give nothing but NaN (each Newton solution running its 100 steps on it),
        // so it is not run, and its outputs are the 0 that replaces a NaN.
        bool silenced = false;
        switch (mode)
        {
        case PluginModeBypass:
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < n; ++i)
                    outputs[channel][i] = inputs[channel][i];
            return false;
        case PluginModeMono:
        {
            const unsigned factor = leftOversampler->factor;
            double left[chunkFrames];
            for (int done = 0; done < n; done += chunkFrames)
            {
                const int frames = n - done < chunkFrames ? n - done : chunkFrames;
                for (int i = 0; i < frames; ++i)
                    left[i] = limitInput(static_cast<double>(inputs[0][done + i]) * inputGain);
                const int clean = silenced ? 0 : finitePrefix(left, frames);
                silenced = clean < frames;
                if (clean > 0)
                    leftOversampler->processOversampledBlock(left, left, clean, factor);
                for (int i = 0; i < frames; ++i)
                {
                    const Sample y = i < clean ? static_cast<Sample>(left[i] * outputGain) : Sample(0);
                    outputs[0][done + i] = y;
                    outputs[1][done + i] = y;
                    inRange = inRange & withinRange(y);
                }
            }
            break;
        }
        case PluginModeStereo:
        {
            const unsigned leftFactor = leftOversampler->factor;
            const unsigned rightFactor = rightOversampler->factor;
            double left[chunkFrames];
            double right[chunkFrames];
            bool rightSilenced = false;
            for (int done = 0; done < n; done += chunkFrames)
            {
                const int frames = n - done < chunkFrames ? n - done : chunkFrames;
                for (int i = 0; i < frames; ++i)
                {
                    left[i] = limitInput(static_cast<double>(inputs[0][done + i]) * inputGain);
                    right[i] = limitInput(static_cast<double>(inputs[1][done + i]) * inputGain);
                }
                const int cleanLeft = silenced ? 0 : finitePrefix(left, frames);
                const int cleanRight = rightSilenced ? 0 : finitePrefix(right, frames);
                silenced = cleanLeft < frames;
                rightSilenced = cleanRight < frames;
                if (!silenced && !rightSilenced)
                    processStereo(left, right, frames, leftFactor, rightFactor);
                else
                {
                    // Each channel alone up to its first non-finite sample: the same results.
                    if (cleanLeft > 0)
                        leftOversampler->processOversampledBlock(left, left, cleanLeft, leftFactor);
                    if (cleanRight > 0)
                        rightOversampler->processOversampledBlock(right, right, cleanRight, rightFactor);
                }
                for (int i = 0; i < frames; ++i)
                {
                    const Sample yLeft = i < cleanLeft ? static_cast<Sample>(left[i] * outputGain) : Sample(0);
                    const Sample yRight = i < cleanRight ? static_cast<Sample>(right[i] * outputGain) : Sample(0);
                    outputs[0][done + i] = yLeft;
                    outputs[1][done + i] = yRight;
                    inRange = inRange & withinRange(yLeft) & withinRange(yRight);
                }
            }
            silenced = silenced || rightSilenced;
            break;
        }
        default:
            return false;
        }
        if (!silenced && inRange)
            return false;
        for (HBOversampler<Engine>* oversampler : {leftOversampler, rightOversampler})
        {
            oversampler->processor->resetFilters();
            oversampler->reset();
        }
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < n; ++i)
                if (!withinRange(outputs[channel][i]))
                    outputs[channel][i] = 0;
        return true;
    }

    // x within +/-inputLimit; NaN and infinities stay what they are.
    static double limitInput(double x) { return MathUtils::Clipping::limitMagnitude(x, inputLimit); }

    // True for an output the circuit can give: finite and within +/-outputLimit.
    template <typename Sample>
    static bool withinRange(Sample y)
    {
        return std::fabs(static_cast<double>(y)) <= outputLimit;
    }

    // Number of leading samples of x[0..n) that are finite.
    static int finitePrefix(const double* x, int n)
    {
        for (int i = 0; i < n; ++i)
            if (!std::isfinite(x[i]))
                return i;
        return n;
    }

    // Host frames taken at a time: one oversampler block.
    static constexpr int chunkFrames = HBOversampler<Engine>::blockFrames;

    // Both channels of a chunk in place, each through its oversampler; with equal factors the
    // two oversamplers' filters and the two engines run side by side (HBOversampler's
    // upsampleBlocks and downsampleBlocks, Engine::processPair).
    void processStereo(double* left, double* right, int frames, unsigned leftFactor, unsigned rightFactor)
    {
        if (leftFactor != rightFactor)
        {
            leftOversampler->processOversampledBlock(left, left, frames, leftFactor);
            rightOversampler->processOversampledBlock(right, right, frames, rightFactor);
            return;
        }
        double* leftTop;
        double* rightTop;
        HBOversampler<Engine>::upsampleBlocks(*leftOversampler, *rightOversampler, left, right, frames, leftFactor,
                                              leftTop, rightTop);
        Engine::processPair(*leftEngine, *rightEngine, leftTop, rightTop,
                            frames * static_cast<int>(leftOversampler->topRatio(leftFactor)));
        HBOversampler<Engine>::downsampleBlocks(*leftOversampler, *rightOversampler, left, right, frames, leftFactor);
    }

    Engine* leftEngine;
    Engine* rightEngine;
    HBOversampler<Engine>* leftOversampler;
    HBOversampler<Engine>* rightOversampler;
    // The factor of both oversamplers, written inside a retune, read by the setters' first check;
    // the oversamplers start at their maximum.
    std::atomic<unsigned> factorInUse{maxFactor};
    ProcessingGate gate; // blocks against rate and factor changes
};
