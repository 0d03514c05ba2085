#include <atomic>
#include <cmath>
#include <complex>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pedals/kestrin/KSTNToneLevelCircuit.h"
#include "src/utils/MathUtils.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ConcurrentRun.h"
#include "tests/pedals_support/TestSignals.h"
#include "tests/pedals_support/ToneLevelNetworks.h"

using namespace PedalTestSignals;
using cd = std::complex<double>;

namespace
{
const double fs = 88200.0;

// The code's analogue transfer function evaluated directly at s.
cd analogue(double t, double L, cd s)
{
    double den[5], num[5];
    KSTNToneLevelCircuit::analogCoefficients(t, L, den, num);
    return polynomialAt(num, 4, s) / polynomialAt(den, 4, s);
}

// The network solved from its schematic at s.
cd network(double t, double L, cd s)
{
    return PedalNetworks::response(PedalNetworks::kestrinToneLevel(t, L), s);
}

// A circuit settled on tone position / level (no glide left): setSettings, glide to the end,
// then a rate change so that the filter starts from rest.
void settle(KSTNToneLevelCircuit& circuit, double tonePosition, double level)
{
    circuit.setSettings(tonePosition, level);
    while (circuit.isSmoothing())
        circuit.smoothParameters();
    circuit.setSampleRate(fs);
}
} // namespace

TEST(KSTNToneLevelCircuit, AnalogueCoefficientsAtTheMidpoint)
{
    double den[5], num[5];
    KSTNToneLevelCircuit::analogCoefficients(0.5, 0.5, den, num);
    const double expectedDen[5] = {220000000.0, 34858648.0, 1239398.2656, 1730.5442352, 0.2731630176};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(den[i], expectedDen[i], 1e-10 * expectedDen[i]) << i;
    EXPECT_EQ(num[0], 0.0);
    EXPECT_EQ(num[1], 0.0);
    EXPECT_NEAR(num[2], 510000.0, 1e-9);
    EXPECT_NEAR(num[3], 641.784, 1e-9);
    EXPECT_EQ(num[4], 0.0);
}

TEST(KSTNToneLevelCircuit, AnalogueCoefficientsAtFullToneAndLevel)
{
    double den[5], num[5];
    KSTNToneLevelCircuit::analogCoefficients(1.0, 1.0, den, num);
    EXPECT_NEAR(den[1], 35694648.0, 1e-6);
    EXPECT_NEAR(den[4], 0.0109908656, 1e-15);
    EXPECT_NEAR(num[3], 273.768, 1e-9);
}

// The closed-form polynomials are the schematic's network: over a grid of tone and level settings
// (both pot ends included) and the audio band, the code's transfer function equals the one the
// nodal solver finds from the component values.
TEST(KSTNToneLevelCircuit, AnalogueCoefficientsAreTheSchematicsNetwork)
{
    const std::vector<double> frequencies = testsupport::logFrequencies(2.0, 40000.0, 30);
    for (double t : {0.0, 0.005, 0.1, 0.25, 0.5, 0.6, 0.9, 0.995, 1.0})
        for (double L : {0.0, 0.002, 0.1, 0.3, 0.5, 0.77, 1.0})
        {
            const testsupport::Circuit schematic = PedalNetworks::kestrinToneLevel(t, L);
            for (double f : frequencies)
            {
                const cd s(0.0, 2.0 * pi * f);
                const cd expected = PedalNetworks::response(schematic, s);
                ASSERT_LT(std::abs(analogue(t, L, s) - expected), 1e-14 + 1e-8 * std::abs(expected))
                    << "tone " << t << " level " << L << " at " << f << " Hz";
            }
        }
}

// The digital filter the circuit runs, measured with sines, against the analogue response
// evaluated directly at the frequency the bilinear transform maps there.
TEST(KSTNToneLevelCircuit, ResponseMatchesTheAnalogueNetwork)
{
    struct Case
    {
        double tonePosition, level;
    };
    const Case cases[] = {{0.5, 0.5}, {1.0, 1.0}, {0.0, 1.0}, {0.25, 0.1}, {0.9, 0.7}};
    for (const Case& c : cases)
    {
        KSTNToneLevelCircuit circuit(fs);
        settle(circuit, c.tonePosition, c.level);
        for (double f : {30.0, 200.0, 1000.0, 4000.0, 15000.0})
        {
            SCOPED_TRACE(testing::Message() << c.tonePosition << " " << c.level << " " << f);
            // the network's lowest pole lies near 1 Hz: let its transient die out first
            const cd measured = measureGain([&](double x) { return circuit.process(x); }, 1.0, f, fs, 300000, 20000);
            const cd expected = network(circuit.getTone(), circuit.getLevel(), cd(0.0, warpedOmega(f, fs)));
            EXPECT_LT(std::abs(measured - expected), 1e-6 + 1e-6 * std::abs(expected));
        }
    }
}

TEST(KSTNToneLevelCircuit, BlocksDCAndPassesTheMidBand)
{
    KSTNToneLevelCircuit circuit(fs);
    settle(circuit, 0.5, 1.0);
    double y = 0.0;
    for (int n = 0; n < 600000; ++n)
        y = circuit.process(1.0);
    // Two zeros at s = 0; rounding in the fourth-order coefficients leaves a DC leak near -130 dB.
    EXPECT_NEAR(y, 0.0, 1e-6);
    // Mid-band gain at full level: around unity in the few hundred hertz region.
    const double mid = std::abs(network(circuit.getTone(), 1.0, cd(0.0, 2.0 * pi * 500.0)));
    EXPECT_GT(mid, 0.3);
    EXPECT_LT(mid, 1.5);
}

TEST(KSTNToneLevelCircuit, LevelZeroIsSilent)
{
    double den[5], num[5];
    KSTNToneLevelCircuit::analogCoefficients(0.3, 0.0, den, num);
    for (double v : num)
        EXPECT_EQ(v, 0.0);
    KSTNToneLevelCircuit circuit(fs);
    settle(circuit, 0.5, 0.0);
    EXPECT_LT(circuit.getLevel(), 0.001);
    // The glide ends within 0.001 of the target, so the output is at least 60 dB down.
    const std::vector<double> x = guitarNotes(1.0, fs, 2000);
    double largest = 0.0;
    for (double v : x)
        largest = std::max(largest, std::abs(circuit.process(v)));
    EXPECT_LT(largest, 0.001);
}

TEST(KSTNToneLevelCircuit, PassesItsInputThroughUntilTheFirstRateIsSet)
{
    KSTNToneLevelCircuit circuit(fs);
    for (double v : guitarNotes(1.0, fs, 500))
        ASSERT_EQ(circuit.process(v), v);
    circuit.setSampleRate(fs);
    EXPECT_NE(circuit.process(0.5), 0.5);
}

TEST(KSTNToneLevelCircuit, SmoothingPeriodIsTheNearestWholeRatioAndAtLeastOne)
{
    struct Case
    {
        double rate;
        std::uint32_t period;
    };
    // Below 22050 Hz the nearest whole ratio is 0; the glide then steps on every sample.
    const Case cases[] = {{88200.0, 2}, {352800.0, 8}, {44100.0, 1}, {66150.0, 2}, {110250.0, 3},
                          {22050.0, 1}, {16000.0, 1}, {8000.0, 1}, {1.0, 1}, {0.0, 1}, {-44100.0, 1}};
    for (const Case& c : cases)
    {
        KSTNToneLevelCircuit built(c.rate);
        EXPECT_EQ(built.getSmoothingPeriod(), c.period) << c.rate;
        KSTNToneLevelCircuit moved(fs);
        moved.setSampleRate(c.rate);
        EXPECT_EQ(moved.getSmoothingPeriod(), c.period) << c.rate;
    }
}

TEST(KSTNToneLevelCircuit, GlideAtLowRatesStepsEverySample)
{
    KSTNToneLevelCircuit circuit(8000.0);
    circuit.setSampleRate(8000.0);
    circuit.setSettings(0.5, 1.0);
    circuit.process(0.0);
    EXPECT_DOUBLE_EQ(circuit.getLevel(), 0.5005);
    circuit.process(0.0);
    EXPECT_DOUBLE_EQ(circuit.getLevel(), 0.001 + 0.999 * 0.5005);
}

TEST(KSTNToneLevelCircuit, GlideMovesAThousandthPerPeriod)
{
    KSTNToneLevelCircuit circuit(fs);
    circuit.setSampleRate(fs);
    circuit.setSettings(1.0, 1.0); // tone target scaleToSCurve(1, 6) = 1
    EXPECT_DOUBLE_EQ(circuit.getToneTarget(), 1.0);
    EXPECT_DOUBLE_EQ(circuit.getLevelTarget(), 1.0);
    circuit.process(0.0); // counter 0: a step
    EXPECT_DOUBLE_EQ(circuit.getTone(), 0.5005);
    EXPECT_DOUBLE_EQ(circuit.getLevel(), 0.5005);
    circuit.process(0.0); // counter 1: none
    EXPECT_DOUBLE_EQ(circuit.getTone(), 0.5005);
    circuit.process(0.0); // counter 2: a step
    EXPECT_DOUBLE_EQ(circuit.getTone(), 0.001 + 0.999 * 0.5005);
    int samples = 3;
    while (circuit.isSmoothing())
    {
        circuit.process(0.0);
        ++samples;
        ASSERT_LT(samples, 100000);
    }
    EXPECT_LT(std::abs(circuit.getTone() - 1.0), 0.001);
    EXPECT_LT(std::abs(circuit.getLevel() - 1.0), 0.001);
    EXPECT_GE(std::abs(circuit.getTone() - 1.0), 0.000998); // stopped at the first step inside
}

// Hosts send every value again with each block: the targets a circuit has, sent again, start no
// glide (they used to start one step, and a glide that had stopped short of its targets moved on
// with every block), while a new target still glides.
TEST(KSTNToneLevelCircuit, SettingTheCurrentTargetsAgainChangesNothing)
{
    KSTNToneLevelCircuit circuit(fs);
    circuit.setSampleRate(fs);
    circuit.setSettings(0.5, 0.5); // scaleToSCurve(0.5, 6) = 0.5: the targets it starts with
    EXPECT_FALSE(circuit.isSmoothing());
    circuit.process(0.0);
    EXPECT_EQ(circuit.getTone(), 0.5);

    circuit.setSettings(1.0, 1.0);
    while (circuit.isSmoothing())
        circuit.process(0.0);
    const double tone = circuit.getTone();
    const double level = circuit.getLevel();
    ASSERT_NE(tone, 1.0); // stopped short
    circuit.setSettings(1.0, 1.0);
    EXPECT_FALSE(circuit.isSmoothing());
    for (int n = 0; n < 4; ++n)
        circuit.process(0.0);
    EXPECT_EQ(circuit.getTone(), tone);
    EXPECT_EQ(circuit.getLevel(), level);
    circuit.setSettings(1.0, 0.9);
    EXPECT_TRUE(circuit.isSmoothing());
}

// The glide arrives at its old targets in this step; a setter that writes new targets and
// raises the flag just after the step has read the old ones (standing in for the user-interface
// thread, which setSettings runs on) must still be served: the flag stays raised and the next
// steps move toward the new targets. Were the flag lowered after the targets are read, the
// request would be lost and the glide would stop short.
TEST(KSTNToneLevelCircuit, ARequestRaisedDuringAStepIsNotLost)
{
    std::atomic<bool> smoothing{true};
    double level = 0.5;
    double tone = 0.5;
    double levelTarget = 0.5;
    double toneTarget = 0.5;
    int recomputed = 0;
    auto read = [&](double& l, double& t) {
        l = levelTarget;
        t = toneTarget;
    };
    bool requested = false;
    KSTNToneLevelCircuit::glideStep(
        smoothing, level, tone,
        [&](double& l, double& t) {
            read(l, t);
            levelTarget = 0.9; // the setter, between the read and the end of the step
            smoothing.store(true);
            requested = true;
        },
        [&] { ++recomputed; });
    EXPECT_TRUE(requested);
    EXPECT_EQ(recomputed, 1);
    ASSERT_TRUE(smoothing.load());
    for (int step = 0; step < 10 && smoothing.load(); ++step)
        KSTNToneLevelCircuit::glideStep(smoothing, level, tone, read, [&] { ++recomputed; });
    EXPECT_GT(level, 0.5 + 9 * 0.0003);
    EXPECT_TRUE(smoothing.load());
    EXPECT_EQ(recomputed, 11);

    // Without a request in between, the step that arrives lowers the flag.
    std::atomic<bool> settled{true};
    double l = 0.3, t = 0.7;
    KSTNToneLevelCircuit::glideStep(
        settled, l, t,
        [](double& lt, double& tt) {
            lt = 0.3;
            tt = 0.7;
        },
        [] {});
    EXPECT_FALSE(settled.load());
}

// The circuit's own glide, with a second thread setting new targets all the time: whatever the
// interleaving, the last request is served and the glide ends on it.
TEST(KSTNToneLevelCircuit, RequestsFromAnotherThreadAreAllServed)
{
    KSTNToneLevelCircuit circuit(44100.0);
    circuit.setSampleRate(44100.0);
    const int overlapping = testsupport::runAlongside(
        [&](int i) { circuit.setSettings(i % 2 ? 0.5 : 0.5001, i % 3 ? 0.25 : 0.2501); }, 2000,
        [&](int) {
            for (int i = 0; i < 16; ++i)
                circuit.process(0.0);
        },
        100);
    circuit.setSettings(0.5, 0.25);
    EXPECT_GE(overlapping, 100);
    for (int i = 0; i < 100000 && circuit.isSmoothing(); ++i)
        circuit.process(0.0);
    EXPECT_FALSE(circuit.isSmoothing());
    EXPECT_LT(std::abs(circuit.getLevel() - 0.25), 0.001);
    EXPECT_LT(std::abs(circuit.getTone() - 0.5), 0.001);
}

TEST(KSTNToneLevelCircuit, ToneTargetGoesThroughTheSCurveTaper)
{
    KSTNToneLevelCircuit circuit(fs);
    for (double tone : {0.0, 0.25, 0.5, 0.75, 1.0, 0.1})
    {
        circuit.setSettings(tone, 0.3);
        EXPECT_DOUBLE_EQ(circuit.getToneTarget(), MathUtils::Curves::scaleToSCurve(tone, 6.0));
        EXPECT_DOUBLE_EQ(circuit.getLevelTarget(), 0.3);
    }
}

// A host may hand over any float: values outside 0..1 and NaN are limited before the taper,
// whose checks are for programming errors, so they never end the host's process.
TEST(KSTNToneLevelCircuit, HostValuesOutsideTheRangeAreLimited)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double tone, level, toneTarget, levelTarget;
    };
    const Case cases[] = {{-1.0, 2.0, 0.0, 1.0}, {3.0, -0.5, 1.0, 0.0}, {nan, nan, 0.0, 0.0}, {1e30, 0.2, 1.0, 0.2}};
    for (const Case& c : cases)
    {
        KSTNToneLevelCircuit circuit(fs);
        circuit.setSampleRate(fs);
        circuit.setSettings(c.tone, c.level);
        EXPECT_EQ(circuit.getToneTarget(), c.toneTarget);
        EXPECT_EQ(circuit.getLevelTarget(), c.levelTarget);
        for (int n = 0; n < 1000; ++n)
            ASSERT_TRUE(std::isfinite(circuit.process(std::sin(n * 0.1))));
    }
}

TEST(KSTNToneLevelCircuit, SettingChangesKeepTheFilterState)
{
    // A glide under way changes the response smoothly: consecutive outputs of a slow sine stay close.
    KSTNToneLevelCircuit circuit(fs);
    circuit.setSampleRate(fs);
    const std::vector<double> x = sine(1.0, 300.0, fs, 30000);
    double last = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        if (n == 10000)
            circuit.setSettings(0.9, 0.9);
        const double y = circuit.process(x[n]);
        if (n > 10000)
        {
            EXPECT_LT(std::abs(y - last), 0.05) << n;
        }
        last = y;
    }
}

TEST(KSTNToneLevelCircuit, ResetAndRateChangeClearTheState)
{
    KSTNToneLevelCircuit a(fs), b(fs);
    a.setSampleRate(fs);
    b.setSampleRate(fs);
    for (double v : guitarNotes(1.0, fs, 3000))
        a.process(v);
    a.resetFilters();
    for (double v : guitarNotes(1.0, fs, 3000))
        ASSERT_EQ(a.process(v), b.process(v));
    a.setSampleRate(fs);
    EXPECT_EQ(a.process(0.0), 0.0);
}

TEST(KSTNToneLevelCircuit, ProcessingAndGlidingAllocateNothing)
{
    KSTNToneLevelCircuit circuit(fs);
    circuit.setSampleRate(fs);
    testsupport::AllocationScope scope;
    circuit.setSettings(0.9, 0.1);
    double sum = 0.0;
    for (int n = 0; n < 5000; ++n)
        sum += circuit.process(std::sin(n * 0.05));
    circuit.resetFilters();
    circuit.setSampleRate(2.0 * fs);
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_TRUE(std::isfinite(sum));
}
