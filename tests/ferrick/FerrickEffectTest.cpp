// Ferrick's effect class called directly, for what the host boundary hides: the texts it writes
// into a buffer it did not clear, blocks of 0 frames, values that bypass the boundary's limits,
// the oversampling factor's changes, the processor's floating-point mode, and allocation on the
// audio path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "pedals/ferrick/VST_FRCK.h"
#include "platform/vst/ScopedFlushToZero.h"
#include "tests/support/AllocationCounter.h"
#include "tests/pedal_plugin_support/EffectBlock.h"

using namespace PedalPluginTesting;

TEST(FerrickEffect, LabelQueriesWriteEvenWhenThereIsNoLabel)
{
    VST_FRCK effect(silentHost);
    for (VstInt32 index = -1; index <= 10; ++index)
    {
        char text[64];
        std::memset(text, 'Z', sizeof(text));
        effect.getParameterLabel(index, text);
        EXPECT_STREQ(text, index == VST_FRCK::kInputLevel ? "x" : "") << index;
    }
}

TEST(FerrickEffect, EmptyBlocksWriteNothing)
{
    VST_FRCK effect(silentHost);
    Block block(16);
    for (int frames : {0, -5})
    {
        block.process(effect, frames);
        for (double y : block.outLeft)
            EXPECT_EQ(y, 7.0);
    }
}

// A value that reaches setParameter without the host boundary (an editor, a program) is
// limited too, so the inlined tapers never see one outside 0..1 and no NaN reaches the sound.
TEST(FerrickEffect, ValuesOutsideTheRangeAreLimited)
{
    VST_FRCK effect(silentHost);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float v : {2.0f, -3.0f, nan})
        for (VstInt32 index = 0; index < VST_FRCK::kNumParams; ++index)
        {
            effect.setParameter(index, v);
            const float stored = effect.getParameter(index);
            EXPECT_TRUE(stored == 0.0f || stored == 1.0f) << index;
        }
    effect.setParameter(VST_FRCK::kBypass, 0.0f);
    Block block(256);
    block.process(effect, 256);
    for (double y : block.outLeft)
        ASSERT_TRUE(std::isfinite(y));
}

// Oversampling: thirds of the range give 2x, 4x and 8x. Choosing the factor in use again clears
// nothing: the sound goes on exactly as without the call.
TEST(FerrickEffect, OversamplingFactorAndItsRepetition)
{
    const struct
    {
        float value;
        const char* shown;
    } cases[] = {{0.0f, "2x"}, {0.33f, "2x"}, {0.34f, "4x"}, {0.5f, "4x"}, {0.67f, "8x"}, {1.0f, "8x"}};
    VST_FRCK effect(silentHost);
    for (const auto& c : cases)
    {
        effect.setParameter(VST_FRCK::kOversampling, c.value);
        EXPECT_EQ(display(effect, VST_FRCK::kOversampling), c.shown) << c.value;
    }

    VST_FRCK repeated(silentHost), steady(silentHost);
    Block a(300), b(300);
    for (VST_FRCK* e : {&repeated, &steady})
    {
        e->setParameter(VST_FRCK::kOversampling, 0.34f);
        e->setParameter(VST_FRCK::kDrive, 0.9f);
    }
    a.process(repeated, 300);
    b.process(steady, 300);
    repeated.setParameter(VST_FRCK::kOversampling, 0.6f);
    a.process(repeated, 300);
    b.process(steady, 300);
    EXPECT_EQ(a.outLeft, b.outLeft);
}

// A block leaves the host's floating-point mode as it found it, flush-to-zero on or off.
TEST(FerrickEffect, BlocksRestoreTheHostsFloatingPointMode)
{
#if SUITE_HAS_MXCSR
    VST_FRCK effect(silentHost);
    Block block(512);
    const unsigned int hostMode = _mm_getcsr();
    for (unsigned int mode : {hostMode & ~ScopedFlushToZero::kFlushToZeroBits,
                              hostMode | ScopedFlushToZero::kFlushToZeroBits})
    {
        _mm_setcsr(mode);
        block.process(effect, 512);
        const unsigned int after = _mm_getcsr();
        _mm_setcsr(hostMode);
        EXPECT_EQ(after, mode);
    }
#else
    GTEST_SKIP() << "no MXCSR on this processor";
#endif
}

TEST(FerrickEffect, TheAudioPathDoesNotAllocate)
{
    VST_FRCK effect(silentHost);
    Block block(512);
    block.left[100] = std::numeric_limits<double>::quiet_NaN(); // takes the reset path too
    testsupport::AllocationScope scope;
    effect.setParameter(VST_FRCK::kBoost, 1.0f);
    for (float mode : {0.0f, 1.0f})
    {
        effect.setParameter(VST_FRCK::kMode, mode);
        for (float factor : {0.0f, 0.5f, 1.0f})
        {
            effect.setParameter(VST_FRCK::kOversampling, factor);
            block.process(effect, 512);
        }
    }
    effect.setParameter(VST_FRCK::kBypass, 1.0f);
    block.process(effect, 512);
    effect.setSampleRate(96000.0f);
    EXPECT_EQ(scope.allocations(), 0u);
}

// The host's user-interface thread changes the oversampling factor while its audio thread runs
// blocks, in mono and in stereo: the sound stays finite, and afterwards the effect runs at the
// last factor set.
TEST(FerrickEffect, FactorChangesFromAnotherThreadWhileBlocksRun)
{
    for (float mode : {0.0f, 1.0f})
    {
        SCOPED_TRACE(mode);
        const FactorChangeOutcome outcome = oversamplingChangedFromAnotherThread<VST_FRCK>(VST_FRCK::kMode, mode);
        EXPECT_TRUE(outcome.finite);
        EXPECT_GE(outcome.overlappingBlocks, 16);
        EXPECT_EQ(outcome.shown, "8x");
        EXPECT_TRUE(outcome.soundsAsAlone);
    }
}

// Every discrete parameter on both sides of each of its edges, heard in the sound against the
// positions the edge separates: the factor is 2^(k+1) with k the integer part of 3v in single
// precision (2 below a third, 4 below two thirds, 8 above); Boost, Mode and Bypass turn on at 0.5.
TEST(FerrickEffect, DiscreteParametersOnBothSidesOfEveryEdge)
{
    using F = VST_FRCK;
    // The floats on either side of the points where 3v, in single precision, reaches 1 and 2.
    auto edgeOfThirds = [](float whole) {
        float v = whole / 3.0f;
        while (3.0f * v >= whole)
            v = std::nextafter(v, 0.0f);
        return std::make_pair(v, std::nextafter(v, 1.0f));
    };
    const std::pair<float, float> third = edgeOfThirds(1.0f), twoThirds = edgeOfThirds(2.0f);
    const float belowHalf = std::nextafter(0.5f, 0.0f);
    const std::vector<EdgeCase> cases = {
        {F::kOversampling, third.first, 0.0f, 0.5f},      {F::kOversampling, third.second, 0.5f, 0.0f},
        {F::kOversampling, 0.33331f, 0.0f, 0.5f},          {F::kOversampling, twoThirds.first, 0.5f, 1.0f},
        {F::kOversampling, twoThirds.second, 1.0f, 0.5f},
        {F::kBoost, belowHalf, 0.0f, 1.0f},                {F::kBoost, 0.5f, 1.0f, 0.0f},
        {F::kMode, belowHalf, 0.0f, 1.0f},                 {F::kMode, 0.5f, 1.0f, 0.0f},
        {F::kBypass, belowHalf, 0.0f, 1.0f},               {F::kBypass, 0.5f, 1.0f, 0.0f},
    };
    // Drive up and stereo, so that every switch changes what is heard.
    expectEdgesHeard<VST_FRCK>(cases, F::kDrive, F::kInputLevel, F::kMode, F::kBypass);
}
