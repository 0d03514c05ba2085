// Dovrel's interstage networks and tonestack against their schematics solved directly by the
// nodal solver: the digital filters' responses at the frequencies the bilinear transform maps,
// the glides, and the network's edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pedals/dovrel/DVRLInterstage12.h"
#include "pedals/dovrel/DVRLInterstage23.h"
#include "pedals/dovrel/DVRLTonestack.h"
#include "tests/dovrel/DovrelNetworks.h"

using namespace DovrelNetworks;

namespace
{
// Stage 1's output impedance (220k parallel 62.5k) and stage 2's (120k parallel
// (62.5k + 95.08 x 2.2k)), the engine's values of the networks' sources.
const double Zo1 = 220000.0 * 62500.0 / 282500.0;
const double Zo2 = 120000.0 * 271676.0 / 391676.0;
// Input capacitances of stages 2 and 3 (Miller): cgk + (1 + A)(cgp) for their loaded gains.
const double Ci2 = 1.0e-10;
const double Ci3 = 2.2e-10;

double logTaper(double x)
{
    return x / (5.5 - 4.5 * x);
}

const std::vector<double> frequencies = {20.0, 41.0, 100.0, 320.0, 1000.0, 3000.0, 7000.0, 12000.0, 19000.0};

// |digital - analogue| relative to the largest analogue magnitude over the frequencies.
void expectMatches(const std::vector<Complex>& digital, const Circuit& circuit, double fs, double tolerance)
{
    double largest = 0.0;
    std::vector<Complex> analogue;
    for (double f : frequencies)
    {
        analogue.push_back(circuit.voltage("out", Complex(0.0, warpedOmega(f, fs))));
        largest = std::max(largest, std::abs(analogue.back()));
    }
    for (std::size_t k = 0; k < frequencies.size(); ++k)
        EXPECT_LT(std::abs(digital[k] - analogue[k]), tolerance * largest)
            << frequencies[k] << " Hz: " << std::abs(digital[k]) << " vs " << std::abs(analogue[k]);
}
} // namespace

TEST(DovrelInterstage12, ResponseMatchesTheNetworkAtEveryGainAndBright)
{
    const struct
    {
        double gain, bright, fs;
    } cases[] = {{0.5, 0.0, 44100.0}, {1.0, 0.0, 176400.0}, {0.1, 1.0, 176400.0}, {0.5, 1.0, 88200.0},
                 {0.9, 1.0, 352800.0}, {0.02, 0.3, 192000.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.gain) + " " + std::to_string(c.bright) + " " + std::to_string(c.fs));
        DVRLInterstage12 network(Zo1, 100000.0, 4.7e-8, Ci2, c.fs);
        network.setGain(c.gain);
        network.setBright(c.bright);
        const std::vector<Complex> digital =
            digitalResponse([&](double x) { return network.process(x); }, c.fs, 8192, frequencies);
        expectMatches(digital, interstage12(Zo1, 100000.0, Ci2, logTaper(c.gain), c.bright), c.fs, 1e-9);
    }
}

TEST(DovrelInterstage12, DcGainEdgesAndPassThrough)
{
    DVRLInterstage12 fresh(Zo1, 100000.0, 4.7e-8, Ci2, 44100.0);
    for (double x : {0.3, -2.0, 7.5, 0.0})
        EXPECT_EQ(fresh.process(x), x); // no coefficients before the first init

    // Gain at 1, Bright off: g P / (Zo + R1 + R2 + P) at DC.
    DVRLInterstage12 full(Zo1, 100000.0, 4.7e-8, Ci2, 44100.0);
    full.setGain(1.0);
    double y = 0.0;
    for (int i = 0; i < 20000; ++i)
        y = full.process(1.0);
    EXPECT_NEAR(y, 0.1391454, 1e-7);
    EXPECT_NEAR(y, 100000.0 / (Zo1 + 670000.0), 1e-12);

    // Gain at 0: the wiper is grounded.
    DVRLInterstage12 off(Zo1, 100000.0, 4.7e-8, Ci2, 44100.0);
    off.setGain(0.0);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(off.process(std::sin(0.01 * i)), 0.0);
}

TEST(DovrelInterstage12, SettingsGlideAndStopNearTheirTargets)
{
    DVRLInterstage12 network(Zo1, 100000.0, 4.7e-8, Ci2, 44100.0);
    EXPECT_EQ(network.getSmoothingPeriod(), 1u);
    network.setSettings(0.5, 1.0);
    int steps = 0;
    while (network.isSmoothing() && steps < 100000)
    {
        network.process(0.0);
        ++steps;
    }
    // Bright moves 0.1 % of the remaining distance per step: 0.999^n < 0.001 first at n = 6905.
    EXPECT_EQ(steps, 6905);
    EXPECT_LT(1.0 - network.getBright(), 0.001);
    EXPECT_NE(network.getBright(), 1.0); // not snapped
    EXPECT_EQ(network.getGainTarget(), logTaper(0.5));

    // Gain to 0: stops within 0.001 of 0, so a little signal remains.
    network.setSettings(0.0, 1.0);
    for (int i = 0; i < 20000; ++i)
        network.process(0.0);
    EXPECT_FALSE(network.isSmoothing());
    EXPECT_GT(network.getGain(), 0.0);
    EXPECT_LT(network.getGain(), 0.001);

    // A construction rate of 4 x 44100 steps every 4th sample.
    DVRLInterstage12 fast(Zo1, 100000.0, 4.7e-8, Ci2, 176400.0);
    EXPECT_EQ(fast.getSmoothingPeriod(), 4u);
    fast.setSettings(1.0, 0.0);
    const double before = fast.getGain();
    for (int i = 0; i < 4; ++i)
        fast.process(0.0);
    EXPECT_EQ(fast.getGain(), 0.001 * 1.0 + 0.999 * before);
}

TEST(DovrelInterstage12, HostValuesOutsideTheRangeAreLimited)
{
    DVRLInterstage12 network(Zo1, 100000.0, 4.7e-8, Ci2, 44100.0);
    network.setSettings(7.0, -3.0);
    EXPECT_EQ(network.getGainTarget(), 1.0);
    EXPECT_EQ(network.getBrightTarget(), 0.0);
    network.setSettings(std::nan(""), std::nan(""));
    EXPECT_EQ(network.getGainTarget(), 0.0);
    EXPECT_EQ(network.getBrightTarget(), 0.0);
}

TEST(DovrelInterstage23, ResponseMatchesTheNetworkAndBlocksDc)
{
    for (double fs : {44100.0, 176400.0, 384000.0})
    {
        SCOPED_TRACE(fs);
        DVRLInterstage23 network(Zo2, 2200000.0, 330000.0, 220000.0, 2.2e-8, 1.2e-10, Ci3, fs);
        const std::vector<Complex> digital =
            digitalResponse([&](double x) { return network.process(x); }, fs, static_cast<int>(fs * 1.5), frequencies);
        expectMatches(digital, interstage23(Zo2, 2.2e-8, Ci3), fs, 1e-8);
    }
    DVRLInterstage23 network(Zo2, 2200000.0, 330000.0, 220000.0, 2.2e-8, 1.2e-10, Ci3, 44100.0);
    double y = 1.0;
    for (int i = 0; i < 441000; ++i)
        y = network.process(100.0);
    EXPECT_LT(std::abs(y), 1e-9);
}

TEST(DovrelTonestack, ResponseMatchesTheNetworkAcrossSettingsAndEnds)
{
    const struct
    {
        double balance, shape, lows, mids, treble, volume;
    } cases[] = {
        {0.3, 0.0, 0.2, 0.6, 0.7, 0.4}, {0.0, 0.0, logTaper(0.5), 0.5, 0.5, logTaper(0.5)},
        {1.0, 1.0, 1.0, 1.0, 1.0, 1.0}, {0.0, 1.0, 0.0, 0.0, 0.0, 0.3},
        {0.5, 0.0, 0.0, 1.0, 1.0, 1.0}, {0.7, 0.5, 0.9, 0.0, 0.2, 0.8},
    };
    for (double fs : {88200.0, 176400.0})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::to_string(fs) + ": " + std::to_string(c.balance) + " " + std::to_string(c.shape) + " " +
                         std::to_string(c.lows) + " " + std::to_string(c.mids) + " " + std::to_string(c.treble) +
                         " " + std::to_string(c.volume));
            double den[5], num[5];
            DVRLTonestack::analogCoefficients(c.balance, c.shape, c.lows, c.mids, c.treble, c.volume, den, num);
            const Circuit circuit = tonestack(c.balance, c.shape, c.lows, c.mids, c.treble, c.volume);
            for (double f : frequencies)
            {
                const Complex expected = circuit.voltageAtHz("out", f);
                EXPECT_LT(std::abs(testsupport::rationalAtHz(num, den, 4, f) - expected), 1e-9 * std::abs(expected))
                    << f;
            }
            // The filter, its settings set at once (Lows and Volume through the taper: give the
            // positions whose taper is the case's value).
            DVRLTonestack stack(fs);
            auto untaper = [](double y) { return 5.5 * y / (1.0 + 4.5 * y); };
            stack.setShape(c.shape);
            stack.setMids(c.mids);
            stack.setTreble(c.treble);
            stack.setLows(untaper(c.lows));
            stack.setVolume(untaper(c.volume));
            // Balance has no direct setter: set it as a target and let the glide arrive.
            stack.setSettings(c.balance, c.shape, untaper(c.lows), c.mids, c.treble, untaper(c.volume));
            for (int i = 0; i < 40000; ++i)
                stack.process(0.0);
            for (int i = 0; i < 6; ++i)
                ASSERT_NEAR(stack.getSetting(i), stack.getTarget(i), 0.001);
            const Circuit glided = tonestack(stack.getSetting(0), stack.getSetting(1), stack.getSetting(2),
                                             stack.getSetting(3), stack.getSetting(4), stack.getSetting(5));
            const std::vector<Complex> digital =
                digitalResponse([&](double x) { return stack.process(x); }, fs, static_cast<int>(fs), frequencies);
            expectMatches(digital, glided, fs, 1e-7);
        }
}

TEST(DovrelTonestack, PublishedMagnitudes)
{
    double den[5], num[5];
    DVRLTonestack::analogCoefficients(0.3, 0.0, 0.2, 0.6, 0.7, 0.4, den, num);
    EXPECT_EQ(num[0], 0.0);
    EXPECT_EQ(num[4], 0.0);
    const struct
    {
        double f, magnitude;
    } points[] = {{100.0, 0.07938}, {1000.0, 0.06741}, {3000.0, 0.12936}, {10000.0, 0.13864}};
    for (const auto& p : points)
        EXPECT_NEAR(std::abs(testsupport::rationalAtHz(num, den, 4, p.f)), p.magnitude, 0.000005) << p.f;
}

TEST(DovrelTonestack, EdgeCases)
{
    // Volume at 0: silence.
    DVRLTonestack silent(176400.0);
    silent.setVolume(0.0);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(silent.process(std::sin(0.03 * i)), 0.0);

    // A constant input gives 0 once settled (the network blocks DC).
    DVRLTonestack stack(176400.0);
    stack.setSettings(0.5, 0.0, 0.5, 0.5, 0.5, 0.5);
    double y = 1.0;
    for (int i = 0; i < 176400 * 3; ++i)
        y = stack.process(50.0);
    EXPECT_LT(std::abs(y), 1e-8);

    // Shape lifts 3 kHz (470 pF -> 590 pF).
    auto at3k = [](double shape) {
        double den[5], num[5];
        DVRLTonestack::analogCoefficients(0.0, shape, logTaper(0.5), 0.5, 0.5, logTaper(0.5), den, num);
        return std::abs(testsupport::rationalAtHz(num, den, 4, 3000.0));
    };
    EXPECT_GT(at3k(1.0), at3k(0.0) * 1.01);

    // A glide ends near its targets without snapping; Shape fades between the capacitors.
    DVRLTonestack glide(44100.0);
    glide.setSettings(0.0, 1.0, 0.5, 0.5, 0.5, 0.5);
    int steps = 0;
    while (glide.isSmoothing() && steps < 100000)
    {
        glide.process(0.0);
        ++steps;
    }
    EXPECT_EQ(steps, 6905);
    EXPECT_GT(glide.getSetting(DVRLTonestack::shape), 0.999);
    EXPECT_LT(glide.getSetting(DVRLTonestack::shape), 1.0);

    // Host values outside the range are limited.
    glide.setSettings(-1.0, 4.0, std::nan(""), 2.0, -0.5, 9.0);
    const double expected[6] = {0.0, 1.0, 0.0, 1.0, 0.0, 1.0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(glide.getTarget(i), expected[i]) << i;
}

// A glide stops within 0.001 of its targets without snapping. Hosts send every value again with
// each block: the same targets again must leave a stopped glide where it is (they used to start
// it for one more step of 0.1 %, and the sound moved on every block), while a new target still
// glides.
TEST(DovrelGlides, TheSameTargetsAgainLeaveAStoppedGlideWhereItIs)
{
    DVRLInterstage12 network(Zo1, 100000.0, 4.7e-8, Ci2, 44100.0);
    network.setSettings(0.5, 1.0);
    while (network.isSmoothing())
        network.process(0.0);
    const double bright = network.getBright();
    ASSERT_NE(bright, 1.0);
    network.setSettings(0.5, 1.0);
    EXPECT_FALSE(network.isSmoothing());
    network.process(0.0);
    EXPECT_EQ(network.getBright(), bright);
    network.setSettings(0.5, 0.0);
    EXPECT_TRUE(network.isSmoothing());

    DVRLTonestack stack(44100.0);
    const double settings[6] = {0.3, 1.0, 0.8, 0.1, 0.9, 0.4};
    auto send = [&] { stack.setSettings(settings[0], settings[1], settings[2], settings[3], settings[4], settings[5]); };
    send();
    while (stack.isSmoothing())
        stack.process(0.0);
    double stopped[6];
    for (int i = 0; i < 6; ++i)
        stopped[i] = stack.getSetting(i);
    ASSERT_NE(stopped[DVRLTonestack::shape], 1.0);
    send();
    EXPECT_FALSE(stack.isSmoothing());
    stack.process(0.0);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(stack.getSetting(i), stopped[i]) << i;
    stack.setSettings(settings[0], settings[1], settings[2], settings[3], settings[4], 0.5);
    EXPECT_TRUE(stack.isSmoothing());
}
