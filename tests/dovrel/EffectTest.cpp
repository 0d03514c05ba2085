// Dovrel's effect class called directly: its Init state and texts, the program slot order, the
// oversampling thresholds, what the host boundary hides (texts into buffers it did not clear,
// blocks of 0 frames, values outside 0..1, sample rates it would not verify), allocation on the
// audio path, and parameters set from several threads while blocks run.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "pedals/dovrel/VST_DVRL.h"
#include "tests/pedal_plugin_support/EffectBlock.h"
#include "tests/support/AllocationCounter.h"

using namespace PedalPluginTesting;
using D = VST_DVRL;

namespace
{
// One effect for the tests that only read or set texts and values (building one costs tens of
// milliseconds).
D& sharedEffect()
{
    static D* effect = new D(silentHost);
    return *effect;
}
} // namespace

TEST(DovrelEffect, InitStateGainsAndTexts)
{
    D effect(silentHost);
    EXPECT_EQ(effect.getParameter(D::kGain), 0.5f);
    EXPECT_EQ(effect.getParameter(D::kShape), 0.0f);
    EXPECT_EQ(effect.getParameter(D::kOversampling), 0.5f);
    EXPECT_EQ(display(effect, D::kGain), "5.00");
    EXPECT_EQ(display(effect, D::kShape), "Off");
    EXPECT_EQ(display(effect, D::kOversampling), "4");
    EXPECT_EQ(effect.getInputGain(), 1.5);
    EXPECT_EQ(effect.getOutputGain(), 0.005);
    EXPECT_EQ(effect.getMode(), static_cast<unsigned>(PluginModeMono));
    EXPECT_EQ(effect.getOversamplingFactor(), 4u);
    EXPECT_EQ(effect.getParameter(20), 0.0f);
}

// Program slots hold the parameters in the order 0, 1, 2, 5, 7, 8, 9, 10, 6, 3, 4, 11, 12, 13.
TEST(DovrelEffect, ProgramSlotOrder)
{
    const int expected[14] = {0, 1, 2, 5, 7, 8, 9, 10, 6, 3, 4, 11, 12, 13};
    for (int slot = 0; slot < 14; ++slot)
    {
        EXPECT_EQ(VST_DVRLProgram::parameterOf(slot), expected[slot]);
        EXPECT_EQ(VST_DVRLProgram::slotOf(expected[slot]), slot);
    }
    const VST_DVRLProgram init;
    const float initBySlot[14] = {0, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0.5f, 0, 0, 0.5f, 0.5f, 0.5f};
    for (int slot = 0; slot < 14; ++slot)
        EXPECT_EQ(init.values[slot].load(), initBySlot[slot]) << slot;
    EXPECT_STREQ(init.name, "Init");
}

TEST(DovrelEffect, GainsAndOversamplingThresholds)
{
    D& effect = sharedEffect();
    effect.setParameter(D::kInputLevel, 1.0f);
    EXPECT_EQ(effect.getInputGain(), 3.0);
    effect.setParameter(D::kOutputLevel, 1.0f);
    EXPECT_EQ(effect.getOutputGain(), 0.01);
    effect.setParameter(D::kOutputLevel, 0.3f);
    EXPECT_EQ(effect.getOutputGain(), static_cast<double>(0.3f + 0.3f) * 0.005);
    EXPECT_EQ(display(effect, D::kOutputLevel), "0.60");
    EXPECT_EQ(display(effect, D::kInputLevel), "3.00");
    // The thresholds are compared in double precision: the float nearest 0.3333 lies below it.
    const struct
    {
        float value;
        unsigned factor;
        const char* shown;
    } cases[] = {{static_cast<float>(0.3333), 2, "2"}, {0.34f, 4, "4"}, {0.67f, 8, "8"},
                 {floatsAround(0.6666).first, 4, "4"}, {floatsAround(0.6666).second, 8, "8"}, {0.0f, 2, "2"}};
    ASSERT_LT(static_cast<double>(static_cast<float>(0.3333)), 0.3333);
    for (const auto& c : cases)
    {
        effect.setParameter(D::kOversampling, c.value);
        EXPECT_EQ(effect.getOversamplingFactor(), c.factor) << c.value;
        EXPECT_EQ(display(effect, D::kOversampling), c.shown) << c.value;
    }
    effect.setParameter(D::kOversampling, 0.5f);
    effect.setParameter(D::kInputLevel, 0.5f);
    effect.setParameter(D::kOutputLevel, 0.5f);
}

// Every discrete parameter on both sides of each of its edges, heard in the sound against the
// positions the edge separates: the factor is 2 below 0.3333, 4 below 0.6666 and 8 above (host
// floats compared in double precision); Bright, Depth, Shape, the mode and bypass turn on at 0.5.
TEST(DovrelEffect, DiscreteParametersOnBothSidesOfEveryEdge)
{
    const std::pair<float, float> third = floatsAround(0.3333), twoThirds = floatsAround(0.6666);
    const float belowHalf = std::nextafter(0.5f, 0.0f);
    const std::vector<EdgeCase> cases = {
        {D::kOversampling, third.first, 0.0f, 0.5f},     {D::kOversampling, third.second, 0.5f, 0.0f},
        {D::kOversampling, twoThirds.first, 0.5f, 1.0f}, {D::kOversampling, twoThirds.second, 1.0f, 0.5f},
        {D::kBright, belowHalf, 0.0f, 1.0f},             {D::kBright, 0.5f, 1.0f, 0.0f},
        {D::kDepth, belowHalf, 0.0f, 1.0f},              {D::kDepth, 0.5f, 1.0f, 0.0f},
        {D::kShape, belowHalf, 0.0f, 1.0f},              {D::kShape, 0.5f, 1.0f, 0.0f},
        {D::kPluginMode, belowHalf, 0.0f, 1.0f},         {D::kPluginMode, 0.5f, 1.0f, 0.0f},
        {D::kBypass, belowHalf, 0.0f, 1.0f},             {D::kBypass, 0.5f, 1.0f, 0.0f},
    };
    expectEdgesHeard<D>(cases, D::kGain, D::kInputLevel, D::kPluginMode, D::kBypass);
}

TEST(DovrelEffect, TextQueriesWriteEvenWhenThereIsNothingToShow)
{
    D& effect = sharedEffect();
    for (VstInt32 index = -1; index <= 20; ++index)
    {
        SCOPED_TRACE(index);
        char text[64];
        std::memset(text, 'Z', sizeof(text));
        effect.getParameterLabel(index, text);
        EXPECT_STREQ(text, index >= 11 && index <= 13 ? "x" : "");
        if (index >= 0 && index <= 13)
            continue;
        std::memset(text, 'Z', sizeof(text));
        effect.getParameterName(index, text);
        EXPECT_STREQ(text, "");
        std::memset(text, 'Z', sizeof(text));
        effect.getParameterDisplay(index, text);
        EXPECT_STREQ(text, "");
    }
    // An index above 13 changes no value.
    std::vector<float> before;
    for (VstInt32 index = 0; index < 14; ++index)
        before.push_back(effect.getParameter(index));
    effect.setParameter(20, 0.3f);
    effect.setParameter(-1, 0.3f);
    for (VstInt32 index = 0; index < 14; ++index)
        EXPECT_EQ(effect.getParameter(index), before[static_cast<std::size_t>(index)]);
}

TEST(DovrelEffect, EmptyBlocksWriteNothing)
{
    D& effect = sharedEffect();
    Block block(16);
    for (int frames : {0, -5})
    {
        block.process(effect, frames);
        for (double y : block.outLeft)
            EXPECT_EQ(y, 7.0);
    }
}

// A value that reaches setParameter without the host boundary is limited too: no taper sees a
// value outside 0..1, even in a debug build (where the tapers assert).
TEST(DovrelEffect, ValuesOutsideTheRangeAreLimitedBeforeTheTapers)
{
    D effect(silentHost);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float v : {2.0f, -3.0f, nan, std::numeric_limits<float>::infinity()})
        for (VstInt32 index = 0; index < 14; ++index)
        {
            effect.setParameter(index, v);
            const float stored = effect.getParameter(index);
            EXPECT_TRUE(stored == 0.0f || stored == 1.0f) << index;
        }
    effect.setParameter(D::kBypass, 0.0f);
    Block block(256);
    block.process(effect, 256);
    for (double y : block.outLeft)
        ASSERT_TRUE(std::isfinite(y));
}

// Rates the engines are verified at are taken; others (and NaN) are ignored.
TEST(DovrelEffect, SampleRatesOutsideTheVerifiedRangeAreIgnored)
{
    D& effect = sharedEffect();
    effect.setSampleRate(48000.0f);
    EXPECT_EQ(effect.getSampleRate(), 48000.0f);
    for (float fs : {0.0f, -1.0f, 1e-30f, 7999.0f, 768001.0f, 1e9f, std::numeric_limits<float>::quiet_NaN()})
    {
        effect.setSampleRate(fs);
        EXPECT_EQ(effect.getSampleRate(), 48000.0f) << fs;
    }
    effect.setSampleRate(44100.0f);
}

TEST(DovrelEffect, TheAudioPathDoesNotAllocate)
{
    D effect(silentHost);
    Block block(512);
    block.left[100] = std::numeric_limits<double>::quiet_NaN(); // takes the reset path too
    testsupport::AllocationScope scope;
    for (float mode : {0.0f, 1.0f})
    {
        effect.setParameter(D::kPluginMode, mode);
        for (float factor : {0.0f, 0.5f, 1.0f})
        {
            effect.setParameter(D::kOversampling, factor);
            effect.setParameter(D::kGain, factor);
            effect.setParameter(D::kTreble, factor);
            effect.setParameter(D::kBright, factor);
            effect.setParameter(D::kDepth, factor);
            block.process(effect, 512);
        }
    }
    effect.setParameter(D::kBypass, 1.0f);
    block.process(effect, 512);
    effect.setSampleRate(96000.0f);
    EXPECT_EQ(scope.allocations(), 0u);
}

// Parameters set from two threads at once while a third runs blocks and also sets parameters
// between them, as hosts do (automation on the audio thread, the user on the user-interface
// thread): the sound stays finite, no change is lost (afterwards the effect holds the last values
// each thread set and sounds exactly like an effect given those values alone), and the factor
// changes never retune an engine while a block runs it.
TEST(DovrelEffect, ParametersFromSeveralThreadsWhileBlocksRun)
{
    for (float mode : {0.0f, 1.0f})
    {
        SCOPED_TRACE(mode);
        D busy(silentHost), alone(silentHost);
        busy.setParameter(D::kPluginMode, mode);
        std::atomic<bool> stop{false};
        std::thread second([&] {
            for (int round = 0; !stop.load(); ++round)
            {
                busy.setParameter(D::kTreble, (round % 7) / 6.0f);
                busy.setParameter(D::kBright, static_cast<float>(round % 2));
                busy.setParameter(D::kOversampling, (round % 3) / 2.0f);
            }
            busy.setParameter(D::kTreble, 0.25f);
            busy.setParameter(D::kBright, 1.0f);
            busy.setParameter(D::kOversampling, 1.0f);
        });
        Block block(64);
        bool finite = true;
        const int overlapping = testsupport::runAlongside(
            [&](int round) {
                busy.setParameter(D::kGain, (round % 5) / 4.0f);
                busy.setParameter(D::kDepth, static_cast<float>(round % 2));
                busy.setParameter(D::kVolume, (round % 3) / 2.0f);
                busy.setParameter(D::kOversampling, (round % 3) / 2.0f);
            },
            60,
            [&](int n) {
                busy.setParameter(D::kLows, (n % 4) / 3.0f);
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
        busy.setParameter(D::kLows, 0.75f);
        busy.setParameter(D::kGain, 0.6f);
        EXPECT_TRUE(finite);
        EXPECT_GE(overlapping, 16);
        EXPECT_EQ(busy.getOversamplingFactor(), 8u);
        EXPECT_EQ(display(busy, D::kTreble), "2.50");

        // The same values given alone; then both from rest (a block with NaN) on one signal.
        for (VstInt32 index = 0; index < 14; ++index)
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
        // The glides that were under way restart from the rest state in both.
        a.process(busy, 3000);
        b.process(alone, 3000);
        EXPECT_EQ(a.outLeft, b.outLeft);
        EXPECT_EQ(a.outRight, b.outRight);
    }
}

// The mode rules as members: the same as parameters 3 and 4.
TEST(DovrelEffect, ModeMembersFollowTheSameRules)
{
    D& effect = sharedEffect();
    effect.setPluginBypass(1.0f);
    EXPECT_EQ(effect.getMode(), static_cast<unsigned>(PluginModeBypass));
    effect.setPluginMode(1.0f);
    EXPECT_EQ(effect.getMode(), static_cast<unsigned>(PluginModeBypass));
    effect.setPluginBypass(0.0f);
    EXPECT_EQ(effect.getMode(), static_cast<unsigned>(PluginModeStereo));
    effect.setPluginMode(0.0f);
    EXPECT_EQ(effect.getMode(), static_cast<unsigned>(PluginModeMono));
}
