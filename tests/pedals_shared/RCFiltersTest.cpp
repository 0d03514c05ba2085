/*
 * Checks the RC high-pass and low-pass filters against the analogue circuit and against their own
 * rules. Each filter is driven through measureGain by its trapezoidal or backward Euler step, and
 * the measured complex gain is compared with the analogue transfer function evaluated at the s
 * each discretisation stands for. The other tests pin exact per-sample results: state set by
 * setState, the stored resistor current, setters taking effect on the next sample without
 * resetting state, and processing that allocates nothing.
 */
#include <complex>
#include <vector>

#include <gtest/gtest.h>

#include "pedals/shared/AnalogHPF.h"
#include "pedals/shared/AnalogLPF.h"
#include "tests/support/AllocationCounter.h"
#include "tests/pedals_support/TestSignals.h"

using namespace PedalTestSignals;
using cd = std::complex<double>;

namespace
{
// RC is 10 ms, so the corner 1/(2π RC) is about 15.9 Hz, and RC·fs = 882.
const double R = 1000.0;
const double C = 1e-5;
const double fs = 88200.0;

// The analogue responses, evaluated directly: high-pass sRC / (1 + sRC), low-pass 1 / (1 + sRC).
cd analogHighPass(cd s, double r, double c)
{
    return s * r * c / (1.0 + s * r * c);
}
cd analogLowPass(cd s, double r, double c)
{
    return 1.0 / (1.0 + s * r * c);
}

// s at which a discretisation evaluates the analogue response on the unit circle at f.
cd trapezoidalS(double f, double rate)
{
    // The trapezoidal rule sees the analogue response at this purely imaginary s, so the
    // comparison checks the frequency warping as well as the gain.
    return cd(0.0, warpedOmega(f, rate));
}
cd backwardEulerS(double f, double rate)
{
    // With z = e^(j2πf/fs), fs(1 - z^-1) is complex and off the imaginary axis, so backward Euler
    // departs from the analogue response even well below the corner.
    return rate * (1.0 - std::exp(cd(0.0, -2.0 * pi * f / rate)));
}
} // namespace

// Both discretisations against the analogue response: the trapezoidal rule is the bilinear
// transform (frequency warped), backward Euler maps s to fs (1 - z^-1).
TEST(AnalogRCFilters, ResponsesMatchTheAnalogueFilterUnderEachDiscretisation)
{
    struct Case
    {
        double r, c, f;
    };
    const Case cases[] = {{1000.0, 1e-5, 5.0}, {1000.0, 1e-5, 16.0}, {1000.0, 1e-5, 200.0},
                          {10000.0, 2.2e-8, 723.0}, {47000.0, 1e-9, 3386.0}, {100.0, 1e-7, 15000.0}};
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.f);
        // Ten time constants in samples plus 4000: for RC = 10 ms, 88200 · 10 · 0.01 + 4000 =
        // 12820 samples pass before the gain is read.
        const std::size_t settle = std::size_t(fs * 10.0 * k.r * k.c) + 4000;
        // One filter per method, because each keeps its own history and sharing one would mix the
        // two recursions.
        AnalogHPF hpTrap(k.r, k.c, fs), hpEuler(k.r, k.c, fs);
        AnalogLPF lpTrap(k.r, k.c, fs), lpEuler(k.r, k.c, fs);
        const cd hT = measureGain([&](double x) { return hpTrap.processTrapezoidal(x); }, 1.0, k.f, fs, settle, 8000);
        const cd hE = measureGain([&](double x) { return hpEuler.processBackwardEuler(x); }, 1.0, k.f, fs, settle, 8000);
        const cd lT = measureGain([&](double x) { return lpTrap.processTrapezoidal(x); }, 1.0, k.f, fs, settle, 8000);
        const cd lE = measureGain([&](double x) { return lpEuler.processBackwardEuler(x); }, 1.0, k.f, fs, settle, 8000);
        EXPECT_LT(std::abs(hT - analogHighPass(trapezoidalS(k.f, fs), k.r, k.c)), 1e-6);
        EXPECT_LT(std::abs(hE - analogHighPass(backwardEulerS(k.f, fs), k.r, k.c)), 1e-6);
        EXPECT_LT(std::abs(lT - analogLowPass(trapezoidalS(k.f, fs), k.r, k.c)), 1e-6);
        EXPECT_LT(std::abs(lE - analogLowPass(backwardEulerS(k.f, fs), k.r, k.c)), 1e-6);
    }
}

TEST(AnalogHPF, BiasedStateFedWithTheBiasGivesZero)
{
    AnalogHPF trap(R, C, fs), euler(R, C, fs);
    // Previous input 4.5 and output 0 leave the capacitor already charged to the bias, so a
    // constant 4.5 must give exactly 0 with either method.
    trap.setState(4.5, 0.0);
    euler.setState(4.5, 0.0);
    for (int n = 0; n < 1000; ++n)
    {
        EXPECT_EQ(trap.processTrapezoidal(4.5), 0.0);
        EXPECT_EQ(euler.processBackwardEuler(4.5), 0.0);
    }
}

TEST(AnalogHPF, FirstSampleOfAStep)
{
    // rcfs = 882, so backward Euler's first output is 882/883 ≈ 0.99887 and the trapezoidal rule's
    // is 1764/1765 ≈ 0.99943.
    const double rcfs = R * C * fs;
    AnalogHPF trap(R, C, fs), euler(R, C, fs);
    EXPECT_DOUBLE_EQ(euler.processBackwardEuler(1.0), rcfs / (rcfs + 1.0));
    EXPECT_DOUBLE_EQ(trap.processTrapezoidal(1.0), 2.0 * rcfs / (2.0 * rcfs + 1.0));
}

TEST(AnalogHPF, CurrentIsTheOutputOverR)
{
    AnalogHPF hp(R, C, fs);
    const double y = hp.processTrapezoidal(0.3);
    EXPECT_DOUBLE_EQ(hp.getCurrent(), y / R);
    hp.setState(1.0, 2.0);
    // The current follows the output given to setState: 2.0 / 1000 = 2 mA.
    EXPECT_DOUBLE_EQ(hp.getCurrent(), 2.0 / R);
}

TEST(AnalogHPF, SetStateKeepsTheStoredCurrent)
{
    // A filter with history and a fresh one (current 0), both given the same previous input and
    // output: their next trapezoidal outputs differ by exactly the kept current times h.
    AnalogHPF used(R, C, fs), fresh(R, C, fs);
    double y = 0.0;
    for (double x : {0.1, 0.4, -0.2, 0.7})
        y = used.processTrapezoidal(x);
    const double keptCurrent = y / R;
    used.setState(4.5, 0.0);
    fresh.setState(4.5, 0.0);
    // h = 1000 / 1765 ≈ 0.567 Ω, the factor by which the stored current enters the next
    // trapezoidal output.
    const double h = R / (2.0 * R * C * fs + 1.0);
    EXPECT_NEAR(fresh.processTrapezoidal(4.5) - used.processTrapezoidal(4.5), keptCurrent * h, 1e-15);
}

TEST(AnalogLPF, ConvergesToAConstantByEitherMethod)
{
    AnalogLPF trap(R, C, fs), euler(R, C, fs);
    double yT = 0.0, yE = 0.0;
    // 20000 samples are about 22.7 time constants at either pole, leaving roughly 1.4e-10 of the
    // step, below the 1e-9 tolerance.
    for (int n = 0; n < 20000; ++n)
    {
        yT = trap.processTrapezoidal(2.5);
        yE = euler.processBackwardEuler(2.5);
    }
    EXPECT_NEAR(yT, 2.5, 1e-9);
    EXPECT_NEAR(yE, 2.5, 1e-9);
}

TEST(AnalogLPF, SetResistorActsOnTheNextTrapezoidalSample)
{
    AnalogLPF lp(R, C, fs);
    const double y1 = lp.processTrapezoidal(1.0);
    const double i1 = (1.0 - y1) / R;
    const double newR = 3300.0;
    lp.setResistor(newR);
    // g = 2 · 3300 · 1e-5 · 88200 = 5821.2; the current stored under the old R is weighted by the
    // new R, with 0.5 as the new input.
    const double g = 2.0 * newR * C * fs;
    const double expected = (g * y1 + newR * i1 + 0.5) / (g + 1.0);
    const double y2 = lp.processTrapezoidal(0.5);
    EXPECT_NEAR(y2, expected, 1e-15);
    // The stored current follows the new R: the third sample again uses it as (x - y) / R.
    const double i2 = (0.5 - y2) / newR;
    EXPECT_NEAR(lp.processTrapezoidal(0.0), (g * y2 + newR * i2) / (g + 1.0), 1e-15);
}

TEST(AnalogRCFilters, ProcessIsTheTrapezoidalRule)
{
    const std::vector<double> x = guitarNotes(1.0, fs, 4000);
    AnalogHPF hp1(R, C, fs), hp2(R, C, fs);
    AnalogLPF lp1(R, C, fs), lp2(R, C, fs);
    for (double v : x)
    {
        // EXPECT_EQ: process must be the trapezoidal step bit for bit, not merely close to it.
        EXPECT_EQ(hp1.process(v), hp2.processTrapezoidal(v));
        EXPECT_EQ(lp1.process(v), lp2.processTrapezoidal(v));
    }
}

TEST(AnalogRCFilters, SettersKeepTheStateAndLeaveNoJump)
{
    // Changing the rate or a component mid-signal continues smoothly: the next output is close to
    // the last one for a slowly varying input.
    const std::vector<double> x = sine(1.0, 50.0, fs, 3000);
    AnalogHPF hp(R, C, fs);
    AnalogLPF lp(R, C, fs);
    double lastH = 0.0, lastL = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        // A 1 V sine at 50 Hz moves at most about 0.0036 per sample at 88.2 kHz, so the 0.01 bound
        // fails if a setter clears or rescales the state.
        if (n == 1000)
        {
            hp.setSampleRate(2.0 * fs);
            lp.setSampleRate(2.0 * fs);
        }
        if (n == 2000)
        {
            // The high-pass RC becomes 2200 · 4.7e-6 ≈ 10.3 ms and the low-pass RC 1000 · 2.2e-6 =
            // 2.2 ms.
            hp.setResistorAndCapacitor(2200.0, 4.7e-6);
            lp.setCapacitor(2.2e-6);
        }
        const double h = hp.process(x[n]);
        const double l = lp.process(x[n]);
        if (n > 0)
        {
            EXPECT_LT(std::abs(h - lastH), 0.01) << n;
            EXPECT_LT(std::abs(l - lastL), 0.01) << n;
        }
        lastH = h;
        lastL = l;
    }
}

TEST(AnalogRCFilters, UpdateCoefficientRecomputesFromStoredValues)
{
    AnalogHPF a(R, C, fs), b(R, C, fs);
    // Recomputing from unchanged values must give identical coefficients, so outputs match
    // exactly.
    a.updateCoefficient();
    AnalogLPF c(R, C, fs), d(R, C, fs);
    c.setResistor(R);
    c.setCapacitor(C);
    for (double v : {0.1, -0.3, 0.9})
    {
        EXPECT_EQ(a.process(v), b.process(v));
        EXPECT_EQ(c.process(v), d.process(v));
    }
}

TEST(AnalogRCFilters, ProcessingAllocatesNothing)
{
    AnalogHPF hp(R, C, fs);
    AnalogLPF lp(R, C, fs);
    // Counting starts here, so the setters after the loop are covered too.
    testsupport::AllocationScope scope;
    double sum = 0.0;
    for (int n = 0; n < 1000; ++n)
        sum += hp.process(n * 1e-3) + hp.processBackwardEuler(0.1) + lp.process(0.2) + lp.processBackwardEuler(0.3);
    hp.setResistor(2000.0);
    lp.setSampleRate(44100.0);
    EXPECT_EQ(scope.allocations(), 0u);
    // Using the sum keeps the processing calls from being dropped as unused.
    EXPECT_TRUE(std::isfinite(sum));
}
