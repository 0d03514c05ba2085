#include <cmath>
#include <complex>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pedals/ferrick/FRCKToneLevelCircuit.h"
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

cd analogue(double s, double m, double o, cd p)
{
    double den[5], num[5];
    FRCKToneLevelCircuit::analogCoefficients(s, m, o, den, num);
    return polynomialAt(num, 4, p) / polynomialAt(den, 4, p);
}

// The network solved from its schematic at p.
cd network(double s, double m, double o, cd p)
{
    return PedalNetworks::response(PedalNetworks::ferrickToneLevel(s, m, o), p);
}

// Glides to the targets to the end, then clears the filter state with a rate change.
void settle(FRCKToneLevelCircuit& circuit, double s, double tone, double level)
{
    circuit.setSettings(s, tone, level);
    while (circuit.smoothing)
        circuit.stepSmoothing();
    circuit.setSampleRate(fs);
}
} // namespace

TEST(FRCKToneLevelCircuit, SweepResistance)
{
    EXPECT_DOUBLE_EQ(FRCKToneLevelCircuit::sweepResistance(0.0), 3300.0);
    EXPECT_DOUBLE_EQ(FRCKToneLevelCircuit::sweepResistance(1.0), 5800.0);
    EXPECT_NEAR(FRCKToneLevelCircuit::sweepResistance(0.5), 4966.6666667, 1e-6);
}

TEST(FRCKToneLevelCircuit, AnalogueCoefficientsAtTheMidpoint)
{
    double den[5], num[5];
    FRCKToneLevelCircuit::analogCoefficients(0.5, 0.5, 0.5, den, num);
    // the values as quoted, to half a unit of their last digit
    const double expectedDen[5] = {4499333333.33, 714993341.07, 25674462.743, 46666.016, 6.3765354};
    const double halfUnit[5] = {0.005, 0.005, 0.0005, 0.0005, 0.00000005};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(den[i], expectedDen[i], halfUnit[i]) << i;
    EXPECT_EQ(num[0], 0.0);
    EXPECT_EQ(num[1], 0.0);
    EXPECT_NEAR(num[2], 11220000.0, 1e-6);
    EXPECT_NEAR(num[3], 14119.248, 1e-9);
    EXPECT_EQ(num[4], 0.0);
}

// The closed-form polynomials are the schematic's network: over a grid of sweep, tone and level
// settings (the ends they are limited to included) and the audio band, the code's transfer
// function equals the one the nodal solver finds from the component values.
TEST(FRCKToneLevelCircuit, AnalogueCoefficientsAreTheSchematicsNetwork)
{
    const std::vector<double> frequencies = testsupport::logFrequencies(2.0, 40000.0, 25);
    for (double s : {0.005, 0.3, 0.5, 0.995})
        for (double m : {0.005, 0.2, 0.5, 0.8, 0.995})
            for (double o : {0.005, 0.25, 0.5, 0.9, 0.995})
            {
                const testsupport::Circuit schematic = PedalNetworks::ferrickToneLevel(s, m, o);
                for (double f : frequencies)
                {
                    const cd p(0.0, 2.0 * pi * f);
                    const cd expected = PedalNetworks::response(schematic, p);
                    ASSERT_LT(std::abs(analogue(s, m, o, p) - expected), 1e-14 + 1e-8 * std::abs(expected))
                        << "s " << s << " tone " << m << " level " << o << " at " << f << " Hz";
                }
            }
}

// The digital coefficients it computes, run through its filter, against the analogue response
// evaluated directly at the frequency the bilinear transform maps there.
TEST(FRCKToneLevelCircuit, ResponseMatchesTheAnalogueNetwork)
{
    struct Case
    {
        double s, tone, level;
    };
    const Case cases[] = {{0.5, 0.5, 0.5}, {0.005, 0.9, 0.995}, {0.995, 0.1, 0.3}, {0.2, 0.5, 0.7}};
    for (const Case& c : cases)
    {
        FRCKToneLevelCircuit circuit(fs);
        settle(circuit, c.s, c.tone, c.level);
        for (double f : {30.0, 200.0, 1000.0, 4000.0, 15000.0})
        {
            SCOPED_TRACE(testing::Message() << c.s << " " << c.tone << " " << c.level << " " << f);
            const cd measured = measureGain([&](double x) { return circuit.process(x); }, 1.0, f, fs, 300000, 20000);
            const cd expected = network(circuit.settings[0], circuit.settings[1], circuit.settings[2],
                                        cd(0.0, warpedOmega(f, fs)));
            EXPECT_LT(std::abs(measured - expected), 1e-6 + 1e-6 * std::abs(expected));
        }
    }
}

TEST(FRCKToneLevelCircuit, TargetsAreTaperedAndKeptOffTheEnds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double s, tone, level, ts, tm, to;
    };
    const Case cases[] = {
        {-1.0, 0.5, 2.0, 0.005, 0.5, 0.995},
        {0.3, 0.25, 0.6, 0.3, 1.0 / 14.0, 0.6}, // the S-curve taper at a quarter: 0.0714285...
        {0.995, 1.0, 0.0, 0.995, 0.995, 0.005},
        {nan, nan, nan, 0.995, 0.995, 0.995},
        {0.004, -3.0, 0.9949, 0.005, 0.005, 0.9949},
        {1e300, 7.0, -1e300, 0.995, 0.995, 0.005},
    };
    for (const Case& c : cases)
    {
        FRCKToneLevelCircuit circuit(fs);
        circuit.setSettings(c.s, c.tone, c.level);
        EXPECT_TRUE(circuit.smoothing);
        EXPECT_DOUBLE_EQ(circuit.targets[0], c.ts);
        EXPECT_DOUBLE_EQ(circuit.targets[1], c.tm);
        EXPECT_DOUBLE_EQ(circuit.targets[2], c.to);
        for (int n = 0; n < 2000; ++n)
            ASSERT_TRUE(std::isfinite(circuit.process(std::sin(n * 0.1))));
    }
}

TEST(FRCKToneLevelCircuit, GlideMovesOnePercentPerPeriod)
{
    FRCKToneLevelCircuit circuit(fs); // period 2 at 88200 Hz
    circuit.setSettings(0.5, 1.0, 0.5);
    EXPECT_DOUBLE_EQ(circuit.targets[1], 0.995);
    double before[5];
    std::copy(circuit.b, circuit.b + 5, before);
    circuit.process(0.0);
    EXPECT_DOUBLE_EQ(circuit.settings[1], 0.01 * 0.995 + 0.99 * 0.5);
    EXPECT_NE(circuit.b[3], before[3]); // coefficients recomputed at the step
    circuit.process(0.0);
    EXPECT_DOUBLE_EQ(circuit.settings[1], 0.01 * 0.995 + 0.99 * 0.5);
    circuit.process(0.0);
    EXPECT_DOUBLE_EQ(circuit.settings[1], 0.01 * 0.995 + 0.99 * (0.01 * 0.995 + 0.99 * 0.5));
    int samples = 3;
    while (circuit.smoothing)
    {
        circuit.process(0.0);
        ASSERT_LT(++samples, 10000);
    }
    for (int j = 0; j < 3; ++j)
        EXPECT_LE(std::abs(circuit.settings[j] - circuit.targets[j]), 0.001);
}

TEST(FRCKToneLevelCircuit, SmoothingPeriodIsTheWholeRatioAndAtLeastOne)
{
    struct Case
    {
        double rate;
        int period;
    };
    const Case cases[] = {{88200.0, 2}, {176400.0, 4}, {352800.0, 8}, {66150.0, 1}, {44100.0, 1},
                          {32000.0, 1}, {22050.0, 1}, {8000.0, 1}};
    for (const Case& c : cases)
    {
        FRCKToneLevelCircuit circuit(fs);
        circuit.setSampleRate(c.rate);
        circuit.setSettings(0.9, 0.9, 0.9);
        circuit.process(0.0);
        EXPECT_EQ(circuit.period, c.period) << c.rate;
        // at the lowest rates the glide steps on every sample
        const double first = circuit.settings[0];
        circuit.process(0.0);
        if (c.period == 1)
        {
            EXPECT_GT(circuit.settings[0], first) << c.rate;
        }
    }
}

// The glide with a second thread (standing in for the host's user-interface thread) writing new
// targets all the time while the audio thread steps: the output stays finite, and once the
// setter stops the glide ends on its last request.
TEST(FRCKToneLevelCircuit, TargetsWrittenFromAnotherThreadEndOnTheLastRequest)
{
    FRCKToneLevelCircuit circuit(fs);
    int n = 0;
    bool finite = true;
    const int overlapping = testsupport::runAlongside(
        [&](int i) { circuit.setSettings(i % 2 ? 0.1 : 0.9, i % 3 ? 0.2 : 0.8, i % 5 ? 0.3 : 0.95); }, 3000,
        [&](int) {
            for (int i = 0; i < 16; ++i)
                finite = std::isfinite(circuit.process(std::sin(++n * 0.05))) && finite;
        },
        100);
    circuit.setSettings(0.3, 0.25, 0.7);
    EXPECT_GE(overlapping, 100);
    EXPECT_TRUE(finite);
    for (int i = 0; i < 100000 && circuit.smoothing; ++i)
        ASSERT_TRUE(std::isfinite(circuit.process(std::sin(++n * 0.05))));
    EXPECT_FALSE(circuit.smoothing);
    const double expected[] = {0.3, 1.0 / 14.0, 0.7}; // the S-curve taper at a quarter: 0.0714285...
    for (int j = 0; j < 3; ++j)
    {
        EXPECT_DOUBLE_EQ(circuit.targets[j], expected[j]) << j;
        EXPECT_LE(std::abs(circuit.settings[j] - expected[j]), 0.001) << j;
    }
}

// Hosts send every value again with each block: the targets a circuit has, sent again, start no
// glide (they used to start one step, and a glide that had stopped short of its targets moved on
// with every block), while a new target still glides.
TEST(FRCKToneLevelCircuit, SettingTheCurrentTargetsAgainChangesNothing)
{
    FRCKToneLevelCircuit circuit(fs);
    circuit.setSettings(0.5, 0.5, 0.5); // the targets it starts with
    EXPECT_FALSE(circuit.smoothing);
    circuit.process(0.0);
    EXPECT_EQ(circuit.settings[0], 0.5);

    circuit.setSettings(0.9, 0.9, 0.9);
    while (circuit.smoothing)
        circuit.process(0.0);
    double stopped[3];
    for (int j = 0; j < 3; ++j)
        stopped[j] = circuit.settings[j];
    ASSERT_NE(stopped[2], 0.9); // stopped short
    circuit.setSettings(0.9, 0.9, 0.9);
    EXPECT_FALSE(circuit.smoothing);
    for (int n = 0; n < 4; ++n)
        circuit.process(0.0);
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(circuit.settings[j], stopped[j]) << j;
    circuit.setSettings(0.9, 0.9, 0.8);
    EXPECT_TRUE(circuit.smoothing);
}

TEST(FRCKToneLevelCircuit, SetSampleRateRecomputesAndClearsTheState)
{
    FRCKToneLevelCircuit a(fs), b(2.0 * fs);
    for (double v : guitarNotes(1.0, fs, 3000))
        a.process(v);
    a.setSampleRate(2.0 * fs);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(a.a[i], b.a[i]);
        EXPECT_EQ(a.b[i], b.b[i]);
    }
    for (double v : guitarNotes(1.0, 2.0 * fs, 3000))
        ASSERT_EQ(a.process(v), b.process(v));
}

TEST(FRCKToneLevelCircuit, ProcessingAndGlidingAllocateNothing)
{
    FRCKToneLevelCircuit circuit(fs);
    testsupport::AllocationScope scope;
    circuit.setSettings(0.1, 0.9, 0.2);
    double sum = 0.0;
    for (int n = 0; n < 5000; ++n)
        sum += circuit.process(std::sin(n * 0.05));
    circuit.tdfii.resetMemory();
    circuit.setSampleRate(2.0 * fs);
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_TRUE(std::isfinite(sum));
}
