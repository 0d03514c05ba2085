// Kestrin's effect class called directly, for what the host boundary hides: the texts it writes
// into a buffer it did not clear, blocks of 0 frames, values that bypass the boundary's limits,
// the processor's floating-point mode, and allocation on the audio path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "pedals/kestrin/VST_KSTN.h"
#include "platform/vst/ScopedFlushToZero.h"
#include "tests/support/AllocationCounter.h"
#include "tests/pedal_plugin_support/EffectBlock.h"

using namespace PedalPluginTesting;

TEST(KestrinEffect, TextQueriesWriteEvenWhenThereIsNothingToShow)
{
    VST_KSTN effect(silentHost);
    for (VstInt32 index = -1; index <= 11; ++index)
    {
        SCOPED_TRACE(index);
        char text[64];
        std::memset(text, 'Z', sizeof(text));
        effect.getParameterLabel(index, text);
        EXPECT_STREQ(text, index == 0 || index == 10 ? "x" : "");
        if (index >= 0 && index <= 10)
            continue;
        std::memset(text, 'Z', sizeof(text));
        effect.getParameterName(index, text);
        EXPECT_STREQ(text, "");
        std::memset(text, 'Z', sizeof(text));
        effect.getParameterDisplay(index, text);
        EXPECT_STREQ(text, "");
    }
}

TEST(KestrinEffect, EmptyBlocksWriteNothing)
{
    VST_KSTN effect(silentHost);
    Block block(16);
    for (int frames : {0, -5})
    {
        block.process(effect, frames);
        for (double y : block.outLeft)
            EXPECT_EQ(y, 7.0);
    }
    float in[4] = {1, 2, 3, 4}, out[4] = {7, 7, 7, 7};
    float* ins[2] = {in, in};
    float* outs[2] = {out, out};
    effect.processReplacing(ins, outs, 0);
    EXPECT_EQ(out[0], 7.0f);
}

// A value that reaches setParameter without the host boundary (an editor, a program) is
// limited too: Drive's taper never sees a value outside 0..1, even in a debug build.
TEST(KestrinEffect, ValuesOutsideTheRangeAreLimitedBeforeTheTapers)
{
    VST_KSTN effect(silentHost);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float v : {2.0f, -3.0f, nan})
        for (VstInt32 index = 0; index <= 10; ++index)
        {
            effect.setParameter(index, v);
            const float stored = effect.getParameter(index);
            EXPECT_TRUE(stored == 0.0f || stored == 1.0f) << index;
        }
    effect.setParameter(9, 0.0f);
    Block block(256);
    block.process(effect, 256);
    for (double y : block.outLeft)
        ASSERT_TRUE(std::isfinite(y));
}

// Inside a block denormals are flushed and read as zero: a denormal input through the
// unbuffered gain stage and tone network gives exact zeros. The host's own mode is restored
// afterwards, whatever it was.
TEST(KestrinEffect, BlocksRunWithFlushToZeroAndRestoreTheHostsMode)
{
#if SUITE_HAS_MXCSR
    VST_KSTN effect(silentHost);
    effect.setParameter(6, 0.0f); // In Buffer off
    effect.setParameter(7, 0.0f); // Out Buffer off
    Block block(512, 1e-310);
    const unsigned int hostMode = _mm_getcsr();
    for (unsigned int mode : {hostMode & ~ScopedFlushToZero::kFlushToZeroBits,
                              hostMode | ScopedFlushToZero::kFlushToZeroBits})
    {
        _mm_setcsr(mode);
        block.process(effect, 512);
        EXPECT_EQ(_mm_getcsr(), mode);
        _mm_setcsr(hostMode);
        for (double y : block.outLeft)
            ASSERT_EQ(y, 0.0);
    }
#else
    GTEST_SKIP() << "no MXCSR on this processor";
#endif
}

TEST(KestrinEffect, ModeMembersFollowTheSameRules)
{
    VST_KSTN effect(silentHost);
    Block block(64);
    auto isCopy = [&] {
        block.process(effect, 64);
        return block.outLeft == block.left && block.outRight == block.right;
    };
    auto isMono = [&] {
        block.process(effect, 64);
        return block.outLeft == block.outRight;
    };
    effect.setPluginBypass(1.0f);
    EXPECT_TRUE(isCopy());
    effect.setPluginMode(1.0f);
    EXPECT_TRUE(isCopy());
    effect.setPluginBypass(0.0f);
    EXPECT_FALSE(isCopy());
    EXPECT_FALSE(isMono());
    effect.setPluginMode(0.0f);
    EXPECT_TRUE(isMono());
}

TEST(KestrinEffect, TheAudioPathDoesNotAllocate)
{
    VST_KSTN effect(silentHost);
    Block block(512);
    block.left[100] = std::numeric_limits<double>::quiet_NaN(); // takes the reset path too
    testsupport::AllocationScope scope;
    for (float mode : {0.0f, 1.0f})
    {
        effect.setParameter(8, mode);
        for (float factor : {0.0f, 0.5f, 1.0f})
        {
            effect.setParameter(10, factor);
            block.process(effect, 512);
        }
    }
    effect.setParameter(9, 1.0f);
    block.process(effect, 512);
    effect.setSampleRate(96000.0f);
    EXPECT_EQ(scope.allocations(), 0u);
}

// The host's user-interface thread changes the oversampling factor while its audio thread runs
// blocks, in mono and in stereo: the sound stays finite, and afterwards the effect runs at the
// last factor set.
TEST(KestrinEffect, FactorChangesFromAnotherThreadWhileBlocksRun)
{
    for (float mode : {0.0f, 1.0f})
    {
        SCOPED_TRACE(mode);
        const FactorChangeOutcome outcome = oversamplingChangedFromAnotherThread<VST_KSTN>(VST_KSTN::kPluginMode, mode);
        EXPECT_TRUE(outcome.finite);
        EXPECT_GE(outcome.overlappingBlocks, 16);
        EXPECT_EQ(outcome.shown, "8");
        EXPECT_TRUE(outcome.soundsAsAlone);
    }
}

// Every discrete parameter on both sides of each of its edges, heard in the sound against the
// positions the edge separates: the factor is 2 below 0.3333, 4 below 0.6666 and 8 above (host
// floats compared in double precision, so the float nearest 0.3333 still lies below it); every
// switch turns on at 0.5.
TEST(KestrinEffect, DiscreteParametersOnBothSidesOfEveryEdge)
{
    using K = VST_KSTN;
    const std::pair<float, float> third = floatsAround(0.3333), twoThirds = floatsAround(0.6666);
    const float belowHalf = std::nextafter(0.5f, 0.0f);
    const std::vector<EdgeCase> cases = {
        {K::kOversampling, third.first, 0.0f, 0.5f},      {K::kOversampling, third.second, 0.5f, 0.0f},
        {K::kOversampling, 0.33331f, 0.5f, 0.0f},          {K::kOversampling, twoThirds.first, 0.5f, 1.0f},
        {K::kOversampling, twoThirds.second, 1.0f, 0.5f},
        {K::kAsym, belowHalf, 0.0f, 1.0f},                 {K::kAsym, 0.5f, 1.0f, 0.0f},
        {K::kFat, belowHalf, 0.0f, 1.0f},                  {K::kFat, 0.5f, 1.0f, 0.0f},
        {K::kInBuffer, belowHalf, 0.0f, 1.0f},             {K::kInBuffer, 0.5f, 1.0f, 0.0f},
        {K::kOutBuffer, belowHalf, 0.0f, 1.0f},            {K::kOutBuffer, 0.5f, 1.0f, 0.0f},
        {K::kPluginMode, belowHalf, 0.0f, 1.0f},           {K::kPluginMode, 0.5f, 1.0f, 0.0f},
        {K::kBypass, belowHalf, 0.0f, 1.0f},               {K::kBypass, 0.5f, 1.0f, 0.0f},
    };
    // Drive up and stereo, so that every switch changes what is heard.
    expectEdgesHeard<VST_KSTN>(cases, K::kDrive, K::kInputLevel, K::kPluginMode, K::kBypass);
}
