// Ferrick's channel engine on its own: its signal path against its parts, its controls and its
// resets.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "pedals/ferrick/Booster.h"
#include "pedals/ferrick/FRCK.h"
#include "pedals/ferrick/FRCKBuffers.h"
#include "pedals/ferrick/FRCKToneLevelCircuit.h"
#include "pedals/shared/AnalogHPF.h"
#include "pedals/shared/DiodeClippingOpAmpStage.h"
#include "tests/support/AllocationCounter.h"
#include "tests/pedals_support/ChannelForms.h"
#include "tests/pedals_support/TestSignals.h"

namespace
{
constexpr double fs = 88200.0;

// A channel as the effect leaves it: built, then tuned to its rate.
struct TunedChannel
{
    TunedChannel() { channel.setSampleRate(fs); }
    FRCK channel{44100.0};
};

// The channel's parts in their order, built at the rate: what the channel must equal with the
// boost off.
struct Parts
{
    explicit Parts(double gainResistor, double groundLegResistor = FRCK::groundLegResistor)
        : stage(gainResistor, groundLegResistor, FRCK::groundLegCapacitor, FRCK::feedbackCapacitor, fs)
    {
        coupling.setState(FRCK::bias, 0.0);
    }
    double process(double x)
    {
        const double clipped = stage.process(coupling.processTrapezoidal(input.process(x)));
        return output.process(tone.process(clipped) + FRCK::bias);
    }
    FRCKInputBuffer input{fs};
    AnalogHPF coupling{FRCK::couplingResistor, FRCK::couplingCapacitor, fs};
    DiodeClippingOpAmpStage stage;
    FRCKToneLevelCircuit tone{fs};
    FRCKOutputBuffer output{fs};
};

std::vector<double> run(FRCK& channel, const std::vector<double>& x)
{
    std::vector<double> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        y[i] = channel.process(x[i]);
    return y;
}

std::vector<double> loudNotes()
{
    return PedalTestSignals::guitarNotes(1.5, fs, 4000);
}

// The controls of one channel.
struct Settings
{
    float drive, sweep, tone, level, boost, boostLevel;
};

void configure(FRCK& channel, const Settings& s)
{
    channel.setParameterDrive(s.drive);
    channel.setParameterToneLevelSweep(s.sweep, s.tone, s.level);
    channel.setParameterBoost(s.boost);
    channel.setParameterBoostLevel(s.boostLevel);
}

} // namespace

// Drive sets the gain resistor through the 1 MOhm log-taper potentiometer: 51 kOhm at 0,
// about 204846 Ohm at 0.5, 1051 kOhm at 1. With the boost off the channel is its parts in order.
TEST(FerrickChannel, WithTheBoostOffItIsItsPartsInOrder)
{
    const struct
    {
        float drive;
        double gainResistor;
    } cases[] = {{0.0f, 51000.0}, {0.5f, 51000.0 + 1e6 / 6.5}, {1.0f, 1051000.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.drive);
        TunedChannel tuned;
        tuned.channel.setParameterDrive(c.drive);
        Parts parts(c.gainResistor);
        const std::vector<double> x = loudNotes();
        const std::vector<double> y = run(tuned.channel, x);
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(y[i], parts.process(x[i]), 1e-12) << i;
    }
}

// Sweep moves the gain stage's ground-leg resistor (7 kOhm at 0, 2 kOhm at 1; 4500 Ohm, as built,
// at 0.5) and, as 1 - Sweep, the tone network's first setting.
TEST(FerrickChannel, SweepMovesTheGroundLegAndTheToneNetwork)
{
    for (float sweep : {0.0f, 0.5f, 1.0f})
    {
        SCOPED_TRACE(sweep);
        TunedChannel tuned;
        tuned.channel.setParameterToneLevelSweep(sweep, 0.3f, 0.8f);
        Parts parts(51000.0 + 1e6 / 6.5, 2000.0 + 5000.0 * (1.0 - sweep));
        tuned.channel.setParameterDrive(0.5f);
        parts.tone.setSettings(1.0 - sweep, 0.3f, 0.8f);
        const std::vector<double> x = loudNotes();
        const std::vector<double> y = run(tuned.channel, x);
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(y[i], parts.process(x[i]), 1e-12) << i;
    }
}

// The boost follows the output buffer; switching it on while audio runs continues from the
// booster's own state, which nothing resets.
TEST(FerrickChannel, TheBoostFollowsTheOutputBufferAndKeepsItsState)
{
    TunedChannel tuned, plain;
    Booster booster(fs);
    booster.setLevel(0.6f);
    tuned.channel.setParameterBoostLevel(0.6f);
    const std::vector<double> x = loudNotes();
    run(tuned.channel, x);
    run(plain.channel, x);
    tuned.channel.setParameterBoost(1.0f);
    const std::vector<double> boosted = run(tuned.channel, x);
    const std::vector<double> unboosted = run(plain.channel, x);
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(boosted[i], booster.process(unboosted[i])) << i;
    tuned.channel.setParameterBoost(0.0f);
    tuned.channel.setParameterBoost(0.7f);
    std::vector<double> expected(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        expected[i] = booster.process(plain.channel.process(x[i]));
    EXPECT_EQ(run(tuned.channel, x), expected);
}

// After a reset or a rate change every part starts from rest: the channel sounds exactly like a
// new one, even after NaN went through it (the coupling high-pass's stored current included).
TEST(FerrickChannel, ResetAndRateChangeReturnEveryPartToRest)
{
    const std::vector<double> x = loudNotes();
    std::vector<double> poisoned = x;
    poisoned[100] = std::numeric_limits<double>::quiet_NaN();
    for (int way = 0; way < 2; ++way)
    {
        SCOPED_TRACE(way == 0 ? "resetFilters" : "setSampleRate");
        TunedChannel used, fresh;
        used.channel.setParameterBoost(1.0f);
        fresh.channel.setParameterBoost(1.0f);
        run(used.channel, poisoned);
        if (way == 0)
            used.channel.resetFilters();
        else
            used.channel.setSampleRate(fs);
        EXPECT_EQ(run(used.channel, x), run(fresh.channel, x));
    }
}

TEST(FerrickChannel, ProcessingAndSettersDoNotAllocate)
{
    TunedChannel tuned, right;
    std::vector<double> x = loudNotes(), xr = x;
    testsupport::AllocationScope scope;
    tuned.channel.processBlock(x.data(), x.data(), static_cast<int>(x.size()));
    FRCK::processPair(tuned.channel, right.channel, x.data(), xr.data(), static_cast<int>(x.size()));
    tuned.channel.setParameterDrive(1.0f);
    tuned.channel.setParameterToneLevelSweep(0.1f, 0.3f, 0.9f);
    tuned.channel.setParameterBoost(1.0f);
    tuned.channel.setParameterBoostLevel(0.2f);
    for (double v : x)
        tuned.channel.process(v);
    tuned.channel.resetFilters();
    tuned.channel.setSampleRate(2.0 * fs);
    EXPECT_EQ(scope.allocations(), 0u);
}

// The block and the two-channel forms equal process() exactly (see
// PedalChannelTesting::expectBlocksAndPairsEqualTheSampleBySamplePath), over a table of settings.
TEST(FerrickChannel, BlocksAndPairsEqualTheSampleBySamplePath)
{
    const std::vector<Settings> cases = {{0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 1.0f},
                                         {1.0f, 0.9f, 0.2f, 0.8f, 0.0f, 1.0f},
                                         {0.0f, 0.1f, 0.9f, 0.3f, 1.0f, 0.6f},
                                         {1.0f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f}};
    PedalChannelTesting::expectBlocksAndPairsEqualTheSampleBySamplePathAtEveryForm<FRCK, FRCKToneLevelCircuit>(
        cases, configure, [](const Settings& settings) {
            Settings other = settings;
            other.drive = 1.0f - settings.drive;
            other.tone = 0.7f;
            return other;
        });
}

// A pair whose channels take different paths in a block (one boost switch reached before the
// other) runs each channel on its own, with the same results.
TEST(FerrickChannel, APairOnDifferentPathsRunsEachChannelAlone)
{
    TunedChannel reference, referenceRight, left, right;
    for (FRCK* channel : {&reference.channel, &left.channel})
        channel->setParameterBoost(1.0f);
    const std::vector<double> x = loudNotes();
    std::vector<double> l = x, r = x;
    FRCK::processPair(left.channel, right.channel, l.data(), r.data(), static_cast<int>(x.size()));
    EXPECT_EQ(l, run(reference.channel, x));
    EXPECT_EQ(r, run(referenceRight.channel, x));
}
