// Zorvat's effect class called directly: its signal path against engines and oversamplers set up
// here as the Init program and the parameters say, the oversampling thresholds, what the host
// boundary hides (blocks of 0 frames, sample rates it would not verify), allocation on the audio
// path, and parameters set from several threads while blocks run.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "guitaramp/VST_ZRVT.h"
#include "tests/pedal_plugin_support/EffectBlock.h"
#include "tests/pedals_support/TestSignals.h"
#include "tests/support/AllocationCounter.h"

using namespace PedalPluginTesting;
using Z = VST_ZRVT;

namespace
{
// One effect for the tests that only set and read values (building one costs tens of ms).
Z& sharedEffect()
{
    static Z* effect = new Z(silentHost);
    return *effect;
}

// The Init program's values by parameter index.
std::vector<float> initValues()
{
    std::vector<float> v(Z::kNumParams, 0.5f);
    for (VstInt32 index : {Z::kChannel, Z::kCleanBright, Z::kRhythmBright, Z::kRhythmBoost, Z::kMode, Z::kBypass})
        v[static_cast<std::size_t>(index)] = 0.0f;
    v[Z::kLeadBright] = 1.0f;
    v[Z::kLeadShape] = 1.0f;
    return v;
}

// An engine given the normalised values v (by parameter index) as the parameter table routes them,
// inside an oversampler at `factor` times the host rate hostRate.
struct ReferenceChannel
{
    ReferenceChannel(const std::vector<float>& v, unsigned factor, double hostRate)
        : engine(44100.0), oversampler(&engine, 8, 12, false, 44100.0)
    {
        engine.setParameterChannel(v[Z::kChannel]);
        engine.updateInterstage12Clean(v[Z::kCleanGain], v[Z::kCleanBright]);
        engine.updateTonestackClean(v[Z::kCleanBass], v[Z::kCleanMids], v[Z::kCleanTreble], v[Z::kCleanVolume]);
        engine.updateInterstage12Rhythm(v[Z::kRhythmGain], v[Z::kRhythmBright]);
        engine.setParameterBoostRhythm(v[Z::kRhythmBoost]);
        engine.updateTonestackRhythm(v[Z::kRhythmBass], v[Z::kRhythmMids], v[Z::kRhythmTreble], v[Z::kRhythmVolume]);
        engine.updateInterstage12Lead(v[Z::kLeadGain], v[Z::kLeadBright]);
        engine.updateTonestackLead(v[Z::kLeadShape], v[Z::kLeadBass], v[Z::kLeadMids], v[Z::kLeadTreble],
                                   v[Z::kLeadPresence], v[Z::kLeadVolume]);
        oversampler.setOversamplingFactor(factor);
        oversampler.sampleRate = hostRate;
        engine.setSampleRate(factor * hostRate);
    }

    double process(double x) { return oversampler.processOversampled(x, oversampler.factor, 0); }

    ZRVT engine;
    HBOversampler<ZRVT> oversampler;
};
} // namespace

// Each output is its input times the input gain, through the oversampled engine, times the output
// gain: after a host rate of 48 kHz, Input level 0.75 (gain 1.5) and Output level 1 (0.24), on
// the Init program's Clean channel at 4x and on Lead at Gain 0.8 and 8x, the effect's outputs
// equal engines and oversamplers set up here the same way, to the last bit. In mono both outputs
// carry the left result and the right input does nothing; in stereo the right one has its own.
TEST(ZorvatEffect, SignalPathIsTheGainsAroundTheOversampledEngines)
{
    const std::vector<double> left = PedalTestSignals::guitarNotes(0.5, 48000.0, 3000);
    const std::vector<double> right = PedalTestSignals::sine(0.3, 330.0, 48000.0, 3000);
    const struct
    {
        float channel;
        float oversampling;
        unsigned factor;
    } cases[] = {{0.0f, 0.5f, 4}, {1.0f, 1.0f, 8}};
    for (const auto& c : cases)
        for (float mode : {0.0f, 1.0f})
        {
            SCOPED_TRACE(std::to_string(c.channel) + " " + std::to_string(mode));
            Z effect(silentHost);
            effect.setSampleRate(48000.0f);
            effect.setParameter(Z::kInputLevel, 0.75f);
            effect.setParameter(Z::kOutputLevel, 1.0f);
            if (c.channel != 0.0f)
                effect.setParameter(Z::kChannel, c.channel);
            effect.setParameter(Z::kLeadGain, 0.8f);
            if (c.oversampling != 0.5f)
                effect.setParameter(Z::kOversampling, c.oversampling);
            effect.setParameter(Z::kMode, mode);
            EXPECT_EQ(effect.inputGain.load(), 1.5);
            EXPECT_EQ(effect.outputGain.load(), 0.24);
            EXPECT_EQ(effect.getOversamplingFactor(), c.factor);

            std::vector<float> values = initValues();
            values[Z::kChannel] = c.channel;
            values[Z::kLeadGain] = 0.8f;
            ReferenceChannel referenceLeft(values, c.factor, 48000.0), referenceRight(values, c.factor, 48000.0);
            Block block(static_cast<int>(left.size()));
            block.left = left;
            block.right = right;
            block.process(effect, static_cast<int>(left.size()));
            for (std::size_t i = 0; i < left.size(); ++i)
            {
                const double expectedLeft = referenceLeft.process(left[i] * 1.5) * 0.24;
                ASSERT_EQ(block.outLeft[i], expectedLeft) << i;
                if (mode == 0.0f)
                    ASSERT_EQ(block.outRight[i], expectedLeft) << i;
                else
                    ASSERT_EQ(block.outRight[i], referenceRight.process(right[i] * 1.5) * 0.24) << i;
            }
        }
}

// Every parameter reaches the engine setting it drives, with the other members of its group:
// given values that all differ, the effect sounds on each channel (in turn, from the state the
// one before left) as an engine given those values by the parameter table does.
TEST(ZorvatEffect, EveryParameterReachesItsEngineSetting)
{
    std::vector<float> values = initValues();
    const VstInt32 knobs[] = {Z::kCleanGain,  Z::kCleanBass,   Z::kCleanMids,     Z::kCleanTreble, Z::kCleanVolume,
                              Z::kRhythmGain, Z::kRhythmBass,  Z::kRhythmMids,    Z::kRhythmTreble,
                              Z::kRhythmVolume, Z::kLeadGain,  Z::kLeadBass,      Z::kLeadMids,    Z::kLeadTreble,
                              Z::kLeadPresence, Z::kLeadVolume};
    float knob = 0.05f;
    for (VstInt32 index : knobs)
    {
        values[static_cast<std::size_t>(index)] = knob;
        knob += 0.06f;
    }
    values[Z::kCleanBright] = 1.0f;
    values[Z::kRhythmBright] = 0.0f;
    values[Z::kRhythmBoost] = 1.0f;
    values[Z::kLeadBright] = 0.0f;
    values[Z::kLeadShape] = 0.0f;
    values[Z::kOversampling] = 0.0f;

    Z effect(silentHost);
    for (VstInt32 index = 0; index < Z::kNumParams; ++index)
        effect.setParameter(index, values[static_cast<std::size_t>(index)]);
    ReferenceChannel reference(values, 2, 44100.0);
    const std::vector<double> x = PedalTestSignals::guitarNotes(0.4, 44100.0, 2000);
    for (float channel : {0.0f, 0.5f, 1.0f})
    {
        SCOPED_TRACE(channel);
        effect.setParameter(Z::kChannel, channel);
        reference.engine.setParameterChannel(channel);
        Block block(static_cast<int>(x.size()));
        block.left = x;
        block.process(effect, static_cast<int>(x.size()));
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ(block.outLeft[i], reference.process(x[i]) * 0.12) << i;
    }
}

// The Init program's state: Clean, 4x, mono, unity input gain and 0.12 output gain.
TEST(ZorvatEffect, InitState)
{
    Z effect(silentHost);
    EXPECT_EQ(effect.getOversamplingFactor(), 4u);
    EXPECT_EQ(effect.inputGain.load(), 1.0);
    EXPECT_EQ(effect.outputGain.load(), 0.12);
    EXPECT_EQ(effect.mode.load(), static_cast<std::uint16_t>(PluginModeMono));
    EXPECT_EQ(effect.savedMode.load(), static_cast<std::uint16_t>(PluginModeMono));
    EXPECT_EQ(effect.getParameter(Z::kLeadBright), 1.0f);
    EXPECT_EQ(effect.getParameter(Z::kLeadShape), 1.0f);
    EXPECT_EQ(effect.getParameter(Z::kChannel), 0.0f);
    EXPECT_EQ(effect.getParameter(-1), 0.0f);
    EXPECT_EQ(effect.getParameter(Z::kNumParams), 0.0f);
}

// Oversampling: int(3 v) in single precision, so below a third 2x, below two thirds 4x, else 8x;
// the display follows. Values outside 0..1 and NaN count as the nearer end (NaN as 0).
TEST(ZorvatEffect, OversamplingThresholds)
{
    Z& effect = sharedEffect();
    const std::pair<float, float> third = floatsAround(1.0 / 3.0);
    const std::pair<float, float> twoThirds = floatsAround(2.0 / 3.0);
    const struct
    {
        float value;
        unsigned factor;
        const char* shown;
    } cases[] = {{0.0f, 2, "2x"},          {0.3f, 2, "2x"},          {third.first, 2, "2x"},
                 {third.second, 4, "4x"},  {0.5f, 4, "4x"},          {twoThirds.first, 4, "4x"},
                 {twoThirds.second, 8, "8x"}, {0.7f, 8, "8x"},       {1.0f, 8, "8x"},
                 {-3.0f, 2, "2x"},         {std::nanf(""), 2, "2x"}, {7.0f, 8, "8x"}};
    for (const auto& c : cases)
    {
        effect.setParameter(Z::kOversampling, c.value);
        EXPECT_EQ(effect.getOversamplingFactor(), c.factor) << c.value;
        EXPECT_EQ(display(effect, Z::kOversampling), c.shown) << c.value;
    }
}

// Every discrete parameter on both sides of each of its edges, heard in the sound against the
// positions the edge separates, each switch on the channel it belongs to: the channel and the
// factor are int(3 v) in single precision (Clean or 2x below a third, Lead or 8x from two
// thirds); Bright, Boost and Shape turn on at 0.5 (the mode and bypass are the shell's, heard in
// the module's tests).
TEST(ZorvatEffect, DiscreteParametersOnBothSidesOfEveryEdge)
{
    const std::pair<float, float> third = floatsAround(1.0 / 3.0), twoThirds = floatsAround(2.0 / 3.0);
    const float belowHalf = std::nextafter(0.5f, 0.0f);
    const std::vector<std::pair<float, std::vector<EdgeCase>>> byChannel = {
        {0.0f,
         {{Z::kChannel, third.first, 0.0f, 0.5f},
          {Z::kChannel, third.second, 0.5f, 0.0f},
          {Z::kChannel, twoThirds.first, 0.5f, 1.0f},
          {Z::kChannel, twoThirds.second, 1.0f, 0.5f},
          {Z::kOversampling, third.first, 0.0f, 0.5f},
          {Z::kOversampling, third.second, 0.5f, 0.0f},
          {Z::kOversampling, twoThirds.first, 0.5f, 1.0f},
          {Z::kOversampling, twoThirds.second, 1.0f, 0.5f},
          {Z::kCleanBright, belowHalf, 0.0f, 1.0f},
          {Z::kCleanBright, 0.5f, 1.0f, 0.0f}}},
        {0.5f,
         {{Z::kRhythmBright, belowHalf, 0.0f, 1.0f},
          {Z::kRhythmBright, 0.5f, 1.0f, 0.0f},
          {Z::kRhythmBoost, belowHalf, 0.0f, 1.0f},
          {Z::kRhythmBoost, 0.5f, 1.0f, 0.0f}}},
        {1.0f,
         {{Z::kLeadBright, belowHalf, 0.0f, 1.0f},
          {Z::kLeadBright, 0.5f, 1.0f, 0.0f},
          {Z::kLeadShape, belowHalf, 0.0f, 1.0f},
          {Z::kLeadShape, 0.5f, 1.0f, 0.0f}}},
    };
    for (const auto& channel : byChannel)
    {
        SCOPED_TRACE(testing::Message() << "channel " << channel.first);
        expectEdgesHeard<Z>(channel.second, Z::kCleanGain, Z::kInputLevel, Z::kMode, Z::kBypass,
                            {{Z::kChannel, channel.first}});
    }
}

// Sending the factor in use again changes nothing: the engines and the half-band filters go on.
TEST(ZorvatEffect, TheSameFactorAgainResetsNothing)
{
    Z again(silentHost), untouched(silentHost);
    Block first(700), second(700);
    for (int i = 0; i < 700; ++i)
    {
        first.left[i] = 0.4 * std::sin(0.03 * i);
        second.left[i] = 0.2 * std::sin(0.05 * i);
    }
    first.process(again, 700);
    first.process(untouched, 700);
    again.setParameter(Z::kOversampling, 0.6f);
    Block other = second;
    second.process(again, 700);
    other.process(untouched, 700);
    EXPECT_EQ(second.outLeft, other.outLeft);
}

TEST(ZorvatEffect, EmptyBlocksWriteNothing)
{
    Z& effect = sharedEffect();
    for (float mode : {0.0f, 1.0f})
    {
        effect.setParameter(Z::kMode, mode);
        Block block(4);
        block.process(effect, 0);
        EXPECT_EQ(block.outLeft, std::vector<double>(4, 7.0));
        EXPECT_EQ(block.outRight, std::vector<double>(4, 7.0));
        block.process(effect, -5);
        EXPECT_EQ(block.outLeft, std::vector<double>(4, 7.0));
    }
}

// Host rates from 8 kHz to 768 kHz are taken; others (the engines' stability is verified only
// in that range) leave the effect at the rate it had.
TEST(ZorvatEffect, SampleRatesOutsideTheVerifiedRangeAreIgnored)
{
    Z& effect = sharedEffect();
    effect.setSampleRate(48000.0f);
    EXPECT_EQ(effect.getSampleRate(), 48000.0f);
    for (float fs : {0.0f, -1.0f, 1e-30f, 7999.0f, 768001.0f, 1e9f, std::numeric_limits<float>::infinity(),
                     std::numeric_limits<float>::quiet_NaN()})
    {
        effect.setSampleRate(fs);
        EXPECT_EQ(effect.getSampleRate(), 48000.0f) << fs;
    }
    effect.setSampleRate(44100.0f);
}

// Neither blocks nor setParameter (which a host may call on its audio thread) allocate, in any
// mode, whatever changes between the blocks: every parameter (a tonestack's rebuild at its next
// sample, the retune of a factor change made by the setter), and the return to rest after a
// non-finite sample.
TEST(ZorvatEffect, TheAudioPathNeverAllocates)
{
    Z effect(silentHost);
    Block block(512);
    for (int i = 0; i < 512; ++i)
    {
        block.left[i] = 0.5 * std::sin(0.02 * i);
        block.right[i] = 0.3 * std::sin(0.03 * i);
    }
    std::size_t allocations = 0, setterAllocations = 0;
    auto set = [&](VstInt32 index, float v) {
        testsupport::AllocationScope scope;
        effect.setParameter(index, v);
        setterAllocations += scope.allocations();
    };
    auto process = [&](int frames) {
        testsupport::AllocationScope scope;
        block.process(effect, frames);
        allocations += scope.allocations();
    };
    for (float mode : {0.0f, 1.0f})
    {
        set(Z::kMode, mode);
        for (float v : {0.0f, 0.5f, 1.0f, 0.7f})
            for (VstInt32 index = 0; index < Z::kNumParams; ++index)
            {
                if (index == Z::kMode || index == Z::kBypass)
                    continue;
                set(index, v);
                process(index % 2 ? 64 : 512);
            }
    }
    block.left[100] = std::numeric_limits<double>::quiet_NaN(); // the return to rest
    process(512);
    block.left[100] = 0.0;
    process(512);
    set(Z::kBypass, 1.0f);
    process(512);
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(setterAllocations, 0u);
}

// Parameters set from two threads at once while a third runs blocks and also sets parameters
// between them, as hosts do (automation on the audio thread, the user on the user-interface
// thread): the sound stays finite, no change is lost (afterwards the effect holds the last values
// each thread set and sounds exactly like an effect given those values alone), and the factor
// changes never retune an engine while a block runs it.
TEST(ZorvatEffect, ParametersFromSeveralThreadsWhileBlocksRun)
{
    for (float mode : {0.0f, 1.0f})
    {
        SCOPED_TRACE(mode);
        Z busy(silentHost), alone(silentHost);
        busy.setParameter(Z::kMode, mode);
        std::atomic<bool> stop{false};
        std::thread second([&] {
            for (int round = 0; !stop.load(); ++round)
            {
                busy.setParameter(Z::kLeadTreble, (round % 7) / 6.0f);
                busy.setParameter(Z::kRhythmBright, static_cast<float>(round % 2));
                busy.setParameter(Z::kOversampling, (round % 3) / 2.0f);
                busy.setParameter(Z::kCleanBass, (round % 5) / 4.0f);
            }
            busy.setParameter(Z::kLeadTreble, 0.25f);
            busy.setParameter(Z::kRhythmBright, 1.0f);
            busy.setParameter(Z::kOversampling, 1.0f);
            busy.setParameter(Z::kCleanBass, 0.75f);
        });
        Block block(64);
        bool finite = true;
        const int overlapping = testsupport::runAlongside(
            [&](int round) {
                busy.setParameter(Z::kLeadGain, (round % 5) / 4.0f);
                busy.setParameter(Z::kChannel, (round % 3) / 2.0f);
                busy.setParameter(Z::kLeadPresence, (round % 3) / 2.0f);
                busy.setParameter(Z::kCleanBass, (round % 4) / 3.0f);
                busy.setParameter(Z::kOversampling, (round % 3) / 2.0f);
            },
            40,
            [&](int n) {
                busy.setParameter(Z::kRhythmMids, (n % 4) / 3.0f);
                for (int i = 0; i < 64; ++i)
                {
                    block.left[i] = 0.5 * std::sin(0.01 * (64 * n + i));
                    block.right[i] = 0.4 * std::sin(0.013 * (64 * n + i));
                }
                block.process(busy, 64);
                for (int i = 0; i < 64; ++i)
                    finite = finite && std::isfinite(block.outLeft[i]) && std::isfinite(block.outRight[i]);
            });
        stop.store(true);
        second.join();
        busy.setParameter(Z::kRhythmMids, 0.75f);
        busy.setParameter(Z::kChannel, 1.0f);
        EXPECT_TRUE(finite);
        EXPECT_GE(overlapping, 16);
        EXPECT_EQ(busy.getOversamplingFactor(), 8u);
        EXPECT_EQ(display(busy, Z::kLeadTreble), "2.500000");
        EXPECT_EQ(busy.getParameter(Z::kCleanBass), 0.75f);

        // The same values given alone; then both from rest (a block with NaN) on one signal.
        for (VstInt32 index = 0; index < Z::kNumParams; ++index)
            alone.setParameter(index, busy.getParameter(index));
        Block rest(64);
        rest.left[10] = rest.right[10] = std::numeric_limits<double>::quiet_NaN();
        Block a(3000), b(3000);
        for (int i = 0; i < 3000; ++i)
        {
            a.left[i] = b.left[i] = 0.6 * std::sin(0.02 * i);
            a.right[i] = b.right[i] = 0.3 * std::sin(0.03 * i);
        }
        rest.process(busy, 64);
        rest.process(alone, 64);
        for (float channel : {1.0f, 0.5f, 0.0f})
        {
            busy.setParameter(Z::kChannel, channel);
            alone.setParameter(Z::kChannel, channel);
            a.process(busy, 3000);
            b.process(alone, 3000);
            EXPECT_EQ(a.outLeft, b.outLeft);
            EXPECT_EQ(a.outRight, b.outRight);
        }
    }
}
