#pragma once

// The equaliser's application: its 25 parameters and, per channel, the chain
//
//   input level -> RAD-5 -> VOR-1E -> SRPP tube stage (inside the oversampler) -> DIV-3U -> output level
//
// in stereo, in mono (channel 0 through the left instances, copied to both outputs) or as a plain copy.
// SolvaneApplication is the product's; the template takes the three equaliser sections' types, so that
// tests and benchmarks can put stand-ins in their place. A section provides a constructor from the
// sample rate, setSampleRate(float), applyParameter(int local index, float normalised value), reset()
// and process(const double* in, double* out, int n) with in possibly equal to out.
//
// Threads. The host's user-interface thread calls setSampleRate, setBlockSize, setParameter and the
// destructor; its audio thread processes blocks (through the base, which holds the processing mutex
// for each block it runs, and answers a block with silence instead of waiting when a change holds the
// mutex or waits for it).
// - The equaliser sections take their settings without the mutex: each circuit model publishes new
//   coefficients under its own lock, and the audio thread takes them up at its next block.
// - Everything that touches the tube stages or the oversampler from the user-interface thread (tube
//   settings, the oversampling factor with its work buffers and filters, rates, block size) runs under
//   the processing mutex, so never while a block runs them. The latency that such a change gives is
//   posted once the mutex is released.
// - A value the base applies without waiting (a host's audio thread) takes those locks with tries
//   beforehand (holdForApplying), and waits for a later turn when one is busy.
// - Gains and routing are single atomic values, read once per block.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <limits>
#include <mutex>
#include <type_traits>
#include <utility>

#include "application/ApplicationInfo.h"
#include "application/AudioApplication.h"
#include "application/ParameterIndexMap.h"
#include "application/ProgramBank.h"
#include "application/SolvaneParameters.h"
#include "dsp/FFTConvolutionFIROversampler.h"
#include "dsp/FilterFactorizer.h"
#include "editor/SolvaneEditor.h"
#include "equaliser/EqualiserSections.h"
#include "equaliser/SRPPStage.h"
#include "platform/vst/ScopedFlushToZero.h"

template <class VOR1ESection, class RAD5Section, class DIV3USection>
class TSolvaneApplication : public SpecializedAudioApplication<double>
{
public:
    // The host's parameter indices, the slots of `parameters` and the positions in every program.
    enum ParameterIndex
    {
        kInputLevel = 0,
        kVORPower,
        kVORHiBoost,
        kVORHiCut,
        kVORHiBoostFreq,
        kVORHiCutFreq,
        kVORHiQ,
        kVORLoBoost,
        kVORLoCut,
        kVORLoFreq,
        kRADPower,
        kRADLoBoost,
        kRADMidCut,
        kRADHiBoost,
        kRADLoBoostFreq,
        kRADMidCutFreq,
        kRADHiBoostFreq,
        kDIVPower,
        kDIVHiPassFreq,
        kDIVLoPassFreq,
        kTubeStage,
        kTriodeType,
        kOutputLevel,
        kOversampling,
        kRouting
    };

    // Rate (Hz) of everything until the host sets its own.
    static constexpr float initialSampleRate = 44100.0f;
    // The oversampler runs the tube stages at 1 or 2 times the host rate.
    static constexpr int maxOversamplingFactor = 2;

    // Builds the sections and the oversampler at 44100 Hz, the parameters and the editor (its first
    // observer, with the sections' panels), and selects program 0, which applies the default program to
    // everything.
    TSolvaneApplication()
        : SpecializedAudioApplication<double>(solvaneApplicationInfo(), Program(PlugInProgram(String("Default"))),
                                              initialSampleRate),
          vor1eLeft(initialSampleRate),
          vor1eRight(initialSampleRate),
          rad5Left(initialSampleRate),
          rad5Right(initialSampleRate),
          div3uLeft(initialSampleRate),
          div3uRight(initialSampleRate),
          tubeStageLeft(initialSampleRate),
          tubeStageRight(initialSampleRate),
          oversampler(maxOversamplingFactor, oversamplingFilterSpec, initialSampleRate),
          inputGain(1.0),
          outputGain(1.0)
    {
        std::fill(std::begin(appliedValues), std::end(appliedValues), std::numeric_limits<float>::quiet_NaN());
        for (int i = 0; i < solvaneParameterCount; ++i)
            setParameterObject(i, createSolvaneParameter(i));
        editor = createSolvaneEditor(this, {{componentOf(&rad5Left), componentOf(&rad5Right)},
                                            {componentOf(&vor1eLeft), componentOf(&vor1eRight)},
                                            {componentOf(&div3uLeft), componentOf(&div3uRight)},
                                            {&tubeStageLeft, &tubeStageRight}});
        addObserver(editor);
        setCurrentProgram(0);
    }

    ~TSolvaneApplication() override {}

    // The host rate (Hz; user-interface thread): the equaliser sections run at it, the tube stages at
    // it times the oversampling factor. Keeps the factor and resets nothing.
    void setSampleRate(float fs) override
    {
        AudioComponent::setSampleRate(fs);
        vor1eLeft.setSampleRate(fs);
        vor1eRight.setSampleRate(fs);
        rad5Left.setSampleRate(fs);
        rad5Right.setSampleRate(fs);
        div3uLeft.setSampleRate(fs);
        div3uRight.setSampleRate(fs);
        std::unique_lock<std::mutex> lock = lockForChange();
        oversampler.sampleRate = fs;
        const float tubeRate = fs * static_cast<float>(oversampler.factor);
        tubeStageLeft.setSampleRate(tubeRate);
        tubeStageRight.setSampleRate(tubeRate);
    }

    // The host block size (frames; user-interface thread): work buffers and oversampler, whose work
    // buffers are sized for its largest factor, so that a change of the factor (which a host may make
    // from its processing thread) allocates nothing.
    void setBlockSize(int n) override
    {
        SpecializedAudioApplication<double>::setBlockSize(n);
        std::unique_lock<std::mutex> lock = lockForChange();
        oversampler.setBlockSize(n);
        oversampler.reserveWorkBuffers(oversampler.blockSize * oversampler.maxFactor);
    }

    // Applies the value that parameter index holds (the thread that has the control side: the
    // user-interface thread, or one applying a posted value without waiting, a host's audio thread
    // among them): levels, oversampling and routing here, every other index through the index maps to
    // the left and then the right instance of its section. An index of no map is ignored. A value the
    // chain has taken already changes nothing (hosts re-send automation before every block, unchanged
    // values included), and neither does a new value of the tube stage's switch, its tube type or the
    // oversampling in the step they stand at.
    void setParameter(int index, float value) override
    {
        float previous = std::numeric_limits<float>::quiet_NaN();
        if (index >= 0 && index < solvaneParameterCount)
        {
            previous = appliedValues[index];
            if (previous == value)
                return;
            appliedValues[index] = value;
        }
        switch (index)
        {
        case kInputLevel:
            inputGain.store(levelGainOf(parameterAt(kInputLevel)), std::memory_order_relaxed);
            return;
        case kOutputLevel:
            outputGain.store(levelGainOf(parameterAt(kOutputLevel)), std::memory_order_relaxed);
            return;
        case kOversampling:
            changeOversampling(value);
            return;
        case kRouting:
            setProcessingMode(twoStepOf(value) == 0 ? kProcessingMono : kProcessingDefault);
            return;
        default:
            break;
        }
        int local = 0;
        if (localIndex(vor1eParameterMap(), index, local))
        {
            vor1eLeft.applyParameter(local, value);
            vor1eRight.applyParameter(local, value);
        }
        else if (localIndex(rad5ParameterMap(), index, local))
        {
            rad5Left.applyParameter(local, value);
            rad5Right.applyParameter(local, value);
        }
        else if (localIndex(div3uParameterMap(), index, local))
        {
            div3uLeft.applyParameter(local, value);
            div3uRight.applyParameter(local, value);
        }
        else if (localIndex(tubeStageParameterMap(), index, local))
            changeTubeStage(index, local, value, previous);
    }

    // The oversampler's current factor (1 or 2).
    int oversamplingFactor() const { return oversampler.factor; }

    VOR1ESection vor1eLeft;
    VOR1ESection vor1eRight;
    RAD5Section rad5Left;
    RAD5Section rad5Right;
    DIV3USection div3uLeft;
    DIV3USection div3uRight;
    SRPPStage tubeStageLeft;
    SRPPStage tubeStageRight;
    // Runs both tube stages at the oversampled rate.
    FFTConvolutionFIROversampler<double> oversampler;
    std::atomic<double> inputGain;
    std::atomic<double> outputGain;
    // The value each parameter last gave the chain (setParameter); NaN until its first.
    float appliedValues[solvaneParameterCount];

protected:
    // For a value applied without waiting: a section's value takes both instances' model mutexes, a value
    // that changes the tube stages or the oversampler (changesTubeStage) the processing mutex, any other
    // value nothing (a value in the step the tube stage stands at among them: hosts re-send those with
    // every block, and a block that finds the processing mutex taken is silent).
    bool holdForApplying(int index, float value) override
    {
        int local = 0;
        if (localIndex(vor1eParameterMap(), index, local))
            return holdSettings(vor1eLeft, vor1eRight);
        if (localIndex(rad5ParameterMap(), index, local))
            return holdSettings(rad5Left, rad5Right);
        if (localIndex(div3uParameterMap(), index, local))
            return holdSettings(div3uLeft, div3uRight);
        if (index >= 0 && index < solvaneParameterCount && changesTubeStage(index, value, appliedValues[index]))
            return holdChainForApplying();
        return true;
    }

    void releaseForApplying(int) override
    {
        releaseChainForApplying();
        CascadeFactorizer::releaseSettings(modelsHeld.first, modelsHeld.second);
        modelsHeld = {nullptr, nullptr};
    }

    // One block over the work buffers (audio thread, with the processing mutex held by the base):
    // flush-to-zero and denormals-are-zero set for the block, the chain by routing, and the recovery of
    // a channel whose output is not finite. Allocates nothing and waits for nothing.
    void processDouble(MultichannelAudioBuffer<double>& buffer) override
    {
        ScopedFlushToZero flushToZero;
        const int n = buffer.numFrames;
        if (n < 0 || buffer.numInputs < 2 || buffer.numOutputs < 2)
            return;
        double* in0 = buffer.inputs[0];
        double* in1 = buffer.inputs[1];
        double* out0 = buffer.outputs[0];
        double* out1 = buffer.outputs[1];
        const double inGain = inputGain.load(std::memory_order_relaxed);
        const double outGain = outputGain.load(std::memory_order_relaxed);
        switch (processingMode.load(std::memory_order_relaxed))
        {
        case kProcessingMono:
            scale(in0, n, inGain);
            rad5Left.process(in0, in0, n);
            vor1eLeft.process(in0, in0, n);
            {
                const bool leftFed = fitsTubeStage(tubeStageLeft, in0, n);
                oversampler.processOversampled(&tubeStageLeft, tubeBlock, in0, in0, n);
                div3uLeft.process(in0, out0, n);
                scale(out0, n, outGain);
                recover(out0, n, leftFed, vor1eLeft, rad5Left, div3uLeft, tubeStageLeft);
            }
            std::copy(out0, out0 + n, out1);
            return;
        case kProcessingStereo:
        case kProcessingDefault:
            scale(in0, n, inGain);
            scale(in1, n, inGain);
            rad5Left.process(in0, in0, n);
            rad5Right.process(in1, in1, n);
            vor1eLeft.process(in0, in0, n);
            vor1eRight.process(in1, in1, n);
            {
                const bool leftFed = fitsTubeStage(tubeStageLeft, in0, n);
                const bool rightFed = fitsTubeStage(tubeStageRight, in1, n);
                oversampler.processOversampledTogether(
                    [this](const double* inL, const double* inR, double* outL, double* outR, int frames) {
                        SRPPStage::processPair(tubeStageLeft, tubeStageRight, inL, inR, outL, outR, frames);
                    },
                    in0, in1, in0, in1, n);
                div3uLeft.process(in0, out0, n);
                div3uRight.process(in1, out1, n);
                scale(out0, n, outGain);
                scale(out1, n, outGain);
                recover(out0, n, leftFed, vor1eLeft, rad5Left, div3uLeft, tubeStageLeft);
                recover(out1, n, rightFed, vor1eRight, rad5Right, div3uRight, tubeStageRight);
            }
            return;
        default:
            // Copy, and any mode that names no chain: the inputs unchanged.
            std::copy(in0, in0 + n, out0);
            std::copy(in1, in1 + n, out1);
            return;
        }
    }

private:
    // A section as the editor's panels see it (its parameter records); sections without records (the
    // stand-ins of tests and benchmarks) have no panel values.
    template <class Section>
    static ParametricComponent* componentOf(Section* section)
    {
        if constexpr (std::is_base_of<ParametricComponent, Section>::value)
            return section;
        else
            return nullptr;
    }

    // Whether a section runs a model with a factorizer (the stand-ins of tests and benchmarks do not).
    template <class Section, class = void>
    struct HasFactorizer : std::false_type
    {
    };
    template <class Section>
    struct HasFactorizer<Section, std::void_t<decltype(std::declval<Section&>().model)>>
        : std::is_base_of<CascadeFactorizer, decltype(std::declval<Section&>().model)>
    {
    };

    // Both instances' model mutexes for their setters, taken with tries (holdForApplying) and kept in
    // modelsHeld until releaseForApplying.
    template <class Section>
    bool holdSettings(Section& left, Section& right)
    {
        if constexpr (HasFactorizer<Section>::value)
        {
            if (!CascadeFactorizer::holdForSettings(&left.model, &right.model))
                return false;
            modelsHeld = {&left.model, &right.model};
        }
        return true;
    }
    // The models whose mutexes holdSettings took (nulls otherwise; written with controlMutex held).
    std::pair<CascadeFactorizer*, CascadeFactorizer*> modelsHeld{nullptr, nullptr};

    // The tube stage's block operation, as the oversampler calls it.
    static constexpr void (SRPPStage::*tubeBlock)(const double*, double*, int) = &SRPPStage::process;

    static void scale(double* samples, int n, double gain)
    {
        for (int i = 0; i < n; ++i)
            samples[i] *= gain;
    }

    // The section-local index of application index in map; false when the map does not hold it.
    static bool localIndex(ParameterIndexMap& map, int index, int& local)
    {
        if (!map.globalToLocal.containsKey(index))
            return false;
        local = map.globalToLocal.get(index);
        return true;
    }

    // Factor of a two-step normalised value: 1 or 2.
    static int factorOf(float value) { return 1 << twoStepOf(value); }

    // The latency the oversampler adds at factor f (host samples).
    int latencyAt(int f) const { return f == 1 ? 0 : oversampler.latency; }

    // A new oversampling factor (processing mutex held): work buffers for it, the tube stages at the
    // new rate and all four filters of the oversampler emptied. The same factor changes nothing.
    void resetupOversampling(int f)
    {
        if (f == oversampler.factor)
            return;
        oversampler.factor = f;
        oversampler.reserveWorkBuffers(oversampler.blockSize * f);
        const float tubeRate = oversampler.sampleRate * static_cast<float>(f);
        tubeStageLeft.setSampleRate(tubeRate);
        tubeStageRight.setSampleRate(tubeRate);
        oversampler.reset();
    }

    // Whether a value of the tube stage's switch (index 20) or tube type (21), after the value taken
    // before (NaN for none), or of the oversampling (23) changes the tube stages or the oversampler,
    // which only the processing mutex lets change: a switch or a tube type in another step, another
    // factor while the stage is on. The changes below take the mutex by it, and holdForApplying holds
    // it beforehand by it, so the two agree.
    bool changesTubeStage(int index, float value, float previous) const
    {
        if (index == kOversampling)
        {
            const Parameter<float>* tubeStage = parameterAt(kTubeStage);
            return tubeStage != nullptr && twoStepOf(tubeStage->getNormalizedValue()) != 0 &&
                   factorOf(value) != oversampler.factor;
        }
        int local = 0;
        return localIndex(tubeStageParameterMap(), index, local) &&
               (std::isnan(previous) || tubeStepOf(index, previous) != tubeStepOf(index, value));
    }

    // Oversampling (index 23): takes effect only while the tube stage is on and the factor changes, and
    // then reports the latency and resets both tube stages. (The factor the oversampler runs at is
    // written only here and by the tube stage's switch, both on this side.)
    void changeOversampling(float value)
    {
        if (!changesTubeStage(kOversampling, value, std::numeric_limits<float>::quiet_NaN()))
            return;
        const int f = factorOf(value);
        {
            std::unique_lock<std::mutex> lock = lockForChange();
            resetupOversampling(f);
            tubeStageLeft.reset();
            tubeStageRight.reset();
        }
        setLatency(latencyAt(f));
    }

    // The step a value of the tube stage's switch (index 20) or tube type (21) stands at.
    static int tubeStepOf(int index, float value)
    {
        return index == kTubeStage ? twoStepOf(value) : SRPPStage::triodeTypeOf(value);
    }

    // Tube stage switch (index 20) or triode type (21), from the value taken before (NaN for none): a value
    // in the same step changes nothing. Switching off returns the oversampler to factor 1 and reports no
    // latency, leaving the stages as they are; switching on takes the factor from the stored Oversampling
    // value, reports its latency and resets both stages. Then both stages take the value.
    void changeTubeStage(int index, int local, float value, float previous)
    {
        if (!changesTubeStage(index, value, previous))
            return;
        int newLatency = -1;
        {
            std::unique_lock<std::mutex> lock = lockForChange();
            if (index == kTubeStage)
            {
                if (twoStepOf(value) == 0)
                {
                    resetupOversampling(1);
                    newLatency = 0;
                }
                else
                {
                    const Parameter<float>* oversampling = parameterAt(kOversampling);
                    const int f = factorOf(oversampling == nullptr ? 0.0f : oversampling->getNormalizedValue());
                    resetupOversampling(f);
                    newLatency = latencyAt(f);
                    tubeStageLeft.reset();
                    tubeStageRight.reset();
                }
            }
            tubeStageLeft.applyParameter(local, value);
            tubeStageRight.applyParameter(local, value);
        }
        if (newLatency >= 0)
            setLatency(newLatency);
    }

    // True when the samples add up to a finite sum: none is NaN or infinite, and they are not too large.
    static bool sumsToFinite(const double* samples, int n)
    {
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += samples[i];
        return std::isfinite(sum);
    }

    // True when the tube stage can take the samples: they add up to a finite sum, and none lies beyond
    // the stage's range.
    static bool fitsTubeStage(const SRPPStage& stage, const double* samples, int n)
    {
        double sum = 0.0;
        double largest = 0.0;
        for (int i = 0; i < n; ++i)
        {
            sum += samples[i];
            largest = std::max(largest, std::fabs(samples[i]));
        }
        return std::isfinite(sum) && largest <= stage.largestInput();
    }

    // A channel whose output sums to no finite value (NaN, infinite, or too large to add up), or whose
    // tube stage was fed a block it cannot take: its non-finite samples become 0, and its sections, all
    // four filters of the oversampler and its tube stage start again from rest. (The tube stage holds its
    // last output for a sample it cannot solve, so a NaN that reaches it leaves the output finite while
    // the filters before it keep the NaN for good; and a sample far beyond its range leaves its
    // capacitors charged to absurd voltages that take seconds to drain, with the sound lost meanwhile or
    // thrown far out of range. Hence the look at what it was fed.)
    void recover(double* out, int n, bool fedFinite, VOR1ESection& vor1e, RAD5Section& rad5, DIV3USection& div3u,
                 SRPPStage& tube)
    {
        if (fedFinite && sumsToFinite(out, n))
            return;
        for (int i = 0; i < n; ++i)
            if (!std::isfinite(out[i]))
                out[i] = 0.0;
        div3u.reset();
        rad5.reset();
        vor1e.reset();
        oversampler.reset();
        tube.reset();
    }
};

// The equaliser's application.
using SolvaneApplication = TSolvaneApplication<VOR1E, RAD5, DIV3U>;

extern template class TSolvaneApplication<VOR1E, RAD5, DIV3U>;
