// Kestrin's channel engine on its own: its signal path against its parts, its switches and
// its resets.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "pedals/kestrin/KSTN.h"
#include "pedals/kestrin/KSTNToneLevelCircuit.h"
#include "src/utils/MathUtils.h"
#include "tests/support/AllocationCounter.h"
#include "tests/pedals_support/ChannelForms.h"
#include "tests/pedals_support/TestSignals.h"

namespace
{
// Twice the 44100 Hz the channel is built with, so setSampleRate must really retune every part.
constexpr double fs = 88200.0;

// A channel as the effect leaves it: built, then tuned to its rate.
struct TunedChannel
{
    TunedChannel() { channel.setSampleRate(fs); }
    KSTN channel{44100.0};
};

// The whole signal goes through processBlock as one block.
std::vector<double> run(KSTN& channel, const std::vector<double>& x)
{
    std::vector<double> y(x.size());
    channel.processBlock(x.data(), y.data(), static_cast<int>(x.size()));
    return y;
}

// The same signal in every test, so outputs of separate channels can be compared exactly.
std::vector<double> loudNotes()
{
    return PedalTestSignals::guitarNotes(1.5, fs, 4000);
}

// The per-sample path, used as the reference for the block and pair forms.
std::vector<double> runBySample(KSTN& channel, const std::vector<double>& x)
{
    std::vector<double> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        y[i] = channel.process(x[i]);
    return y;
}

// The controls of one channel.
struct Settings
{
    // Fields in the order configure applies them; the case tables below use the same order.
    float drive, tone, level, asym, fat, inBuffer, outBuffer;
};

// Tone and level share one setter, so they are always set together.
void configure(KSTN& channel, const Settings& s)
{
    channel.setParameterDrive(s.drive);
    channel.setParameterToneLevel(s.tone, s.level);
    channel.setParameterClippingType(s.asym);
    channel.setParameterFatMode(s.fat);
    channel.setParameterInputBuffer(s.inBuffer);
    channel.setParameterOutputBuffer(s.outBuffer);
}

} // namespace

TEST(KestrinChannel, WithoutBuffersItIsTheGainStageFollowedByTheToneNetwork)
{
    TunedChannel tuned;
    tuned.channel.setParameterInputBuffer(0.0f);
    // An output buffer at 0.2 must count as off, since the result is compared with the bare stage
    // and tone network.
    tuned.channel.setParameterOutputBuffer(0.2f);
    tuned.channel.setParameterDrive(0.7f);

    // Drive 0.7 is turned into a gain resistance as gainResistorMin plus 1e6 times scaleToLog(0.7,
    // 5.5); the stage is built directly at fs.
    DiodeClippingOpAmpStage stage(KSTN::gainResistorMin + 1e6 * MathUtils::Curves::scaleToLog(0.7f, 5.5),
                                  KSTN::groundLegResistor, KSTN::groundLegCapacitor, KSTN::feedbackCapacitor, fs,
                                  DiodeClippingOpAmpStage::railLimitedEstimate);
    KSTNToneLevelCircuit tone(fs);
    // Built and then set to fs, the same order TunedChannel uses, so both start from the same
    // state.
    tone.setSampleRate(fs);
    const std::vector<double> x = loudNotes();
    const std::vector<double> y = run(tuned.channel, x);
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(y[i], tone.process(stage.process(x[i]))) << i;
}

TEST(KestrinChannel, SilenceWithTheInputBufferOnStaysNearZeroFromTheFirstSample)
{
    TunedChannel tuned;
    // With default settings and no input, no start-up transient may exceed 1e-4, even in the first
    // samples.
    for (double y : run(tuned.channel, std::vector<double>(2000, 0.0)))
        ASSERT_LT(std::abs(y), 1e-4);
}

// Switching a buffer off and on again keeps every state: with no sample in between, the
// channel goes on exactly as one that was never switched.
TEST(KestrinChannel, SwitchingTheBuffersKeepsTheirState)
{
    TunedChannel switched, steady;
    const std::vector<double> x = loudNotes();
    // Both channels first hear the same signal, so they carry equal, non-zero state into the
    // switching.
    run(switched.channel, x);
    run(steady.channel, x);
    // Both buffers go off and on again with no sample processed in between; 0.5 for the output
    // buffer counts as on.
    switched.channel.setParameterInputBuffer(0.0f);
    switched.channel.setParameterOutputBuffer(0.0f);
    switched.channel.setParameterInputBuffer(1.0f);
    switched.channel.setParameterOutputBuffer(0.5f);
    EXPECT_EQ(run(switched.channel, x), run(steady.channel, x));
}

// After a reset or a rate change every part starts from rest: the channel sounds exactly like
// a new one, even after NaN went through it.
TEST(KestrinChannel, ResetAndRateChangeReturnEveryPartToRest)
{
    const std::vector<double> x = loudNotes();
    std::vector<double> poisoned = x;
    // One NaN at sample 100 is enough to spoil any filter state it passes through.
    poisoned[100] = std::numeric_limits<double>::quiet_NaN();
    for (int way = 0; way < 2; ++way)
    {
        SCOPED_TRACE(way == 0 ? "resetFilters" : "setSampleRate");
        TunedChannel used, fresh;
        run(used.channel, poisoned);
        if (way == 0)
            used.channel.resetFilters();
        else
            used.channel.setSampleRate(fs);
        // The used channel must match a fresh one bit for bit.
        EXPECT_EQ(run(used.channel, x), run(fresh.channel, x));
    }
}

TEST(KestrinChannel, ProcessingAndSettersDoNotAllocate)
{
    TunedChannel tuned, right;
    const std::vector<double> x = loudNotes();
    std::vector<double> y(x.size()), yr = x;
    // The scope starts after the channels and vectors exist, so only the setters, processing and
    // resets below are counted.
    testsupport::AllocationScope scope;
    tuned.channel.setParameterDrive(1.0f);
    tuned.channel.setParameterToneLevel(0.3f, 0.9f);
    tuned.channel.setParameterClippingType(1.0f);
    tuned.channel.setParameterFatMode(1.0f);
    tuned.channel.processBlock(x.data(), y.data(), static_cast<int>(x.size()));
    // processPair works in place on y and yr.
    KSTN::processPair(tuned.channel, right.channel, y.data(), yr.data(), static_cast<int>(x.size()));
    tuned.channel.resetFilters();
    tuned.channel.setSampleRate(2.0 * fs);
    EXPECT_EQ(scope.allocations(), 0u);
}

// The block and the two-channel forms equal process() exactly (see
// PedalChannelTesting::expectBlocksAndPairsEqualTheSampleBySamplePath), over a table of settings.
TEST(KestrinChannel, BlocksAndPairsEqualTheSampleBySamplePath)
{
    const std::vector<Settings> cases = {{0.0f, 0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f},
                                         {1.0f, 0.2f, 0.8f, 1.0f, 0.0f, 1.0f, 1.0f},
                                         {0.6f, 0.9f, 0.4f, 0.0f, 1.0f, 0.0f, 1.0f},
                                         {0.8f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f},
                                         {0.3f, 0.4f, 0.6f, 1.0f, 0.0f, 0.0f, 0.0f}};
    // The lambda gives the right channel other settings: drive mirrored, tone fixed at 0.7, fat
    // flipped, so the two channels of a pair never match.
    PedalChannelTesting::expectBlocksAndPairsEqualTheSampleBySamplePathAtEveryForm<KSTN, KSTNToneLevelCircuit>(
        cases, configure, [](const Settings& settings) {
            Settings other = settings;
            other.drive = 1.0f - settings.drive;
            other.tone = 0.7f;
            other.fat = 1.0f - settings.fat;
            return other;
        });
}

TEST(KestrinChannel, APairOnDifferentPathsRunsEachChannelAlone)
{
    const std::vector<double> x = loudNotes();
    // In each pass the left channel differs from the right in one switch: clipping type, input
    // buffer or output buffer.
    for (int which = 0; which < 3; ++which)
    {
        SCOPED_TRACE(which);
        TunedChannel reference, referenceRight, left, right;
        // The reference gets the same change as the left channel; referenceRight and right keep
        // the defaults.
        for (KSTN* channel : {&reference.channel, &left.channel})
        {
            if (which == 0)
                channel->setParameterClippingType(1.0f);
            else if (which == 1)
                channel->setParameterInputBuffer(0.0f);
            else
                channel->setParameterOutputBuffer(0.0f);
        }
        std::vector<double> l = x, r = x;
        KSTN::processPair(left.channel, right.channel, l.data(), r.data(), static_cast<int>(x.size()));
        // Each side of the pair must equal its own channel run alone, sample by sample.
        EXPECT_EQ(l, runBySample(reference.channel, x));
        EXPECT_EQ(r, runBySample(referenceRight.channel, x));
    }
}
