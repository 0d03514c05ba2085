#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pedals/ferrick/Booster.h"
#include "pedals/shared/BJTModel.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ConcurrentRun.h"
#include "tests/pedals_support/NewtonStats.h"
#include "tests/pedals_support/TestSignals.h"

using namespace PedalTestSignals;
using cd = std::complex<double>;

namespace
{
const double fs = 88200.0;
const double R1 = 10000.0, R2 = 220000.0, R3 = 10000.0, R4 = 100000.0, R5 = 2000.0, R6 = 10000.0;
const double C1 = 1e-6, C2 = 1e-7;

struct OperatingPoint
{
    double base, emitter, collector, emitterCurrent;
};

// The DC operating point solved independently: the base on the R3/R4 divider, the emitter by
// bisection on Is (exp((vB - vE)/Vt) - 1) = vE / R5, the collector R6 below the supply.
OperatingPoint operatingPoint()
{
    OperatingPoint p;
    p.base = 9.0 * R3 / (R3 + R4);
    double lo = 0.0, hi = p.base;
    for (int i = 0; i < 200; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        const double f = BJTModel::Is * (std::exp((p.base - mid) * BJTModel::invVt) - 1.0) - mid / R5;
        (f > 0.0 ? lo : hi) = mid;
    }
    p.emitter = 0.5 * (lo + hi);
    p.emitterCurrent = p.emitter / R5;
    p.collector = 9.0 - R6 * p.emitterCurrent;
    return p;
}

cd parallel(cd a, cd b)
{
    return a * b / (a + b);
}

// The stage linearised at its operating point and evaluated directly: input divider R1 into
// R2 || (C1 + R3 || R4), emitter follower onto R5 (emitter resistance Vt / Ie), collector current
// into R6 || (C2 + pot), output at the wiper.
cd smallSignalGain(cd s, double level)
{
    const OperatingPoint p = operatingPoint();
    const double re = 1.0 / ((p.emitterCurrent + BJTModel::Is) * BJTModel::invVt);
    const double R7 = 1000000.0 * (1.0 - level) + 1.0, R8 = 1000000.0 * level + 1.0;
    const double Rbias = R3 * R4 / (R3 + R4);
    const cd zC1 = 1.0 / (s * C1), zC2 = 1.0 / (s * C2);
    const cd nodeP = parallel(R2, zC1 + Rbias);
    const cd base = nodeP / (R1 + nodeP) * (Rbias / (zC1 + Rbias));
    const cd collectorCurrent = base / (re + R5);
    const cd potBranch = zC2 + R7 + R8;
    const cd collector = -collectorCurrent * parallel(R6, potBranch);
    return collector * (R8 / potBranch);
}

// A naive reference written from Kirchhoff's current law at each node, the emitter solved by
// bisection to 1e-13 V and the linear nodes by elimination.
class ReferenceBooster
{
public:
    explicit ReferenceBooster(double rate) : fs(rate) {}

    double process(double x)
    {
        const double g1 = 2.0 * fs * C1, g2 = 2.0 * fs * C2;
        const double G1 = 1.0 / R1, G2 = 1.0 / R2, G3 = 1.0 / R3, G4 = 1.0 / R4, G5 = 1.0 / R5, G6 = 1.0 / R6;
        const double G7 = 1.0, G8 = 1.0 / 1000001.0; // full level
        // P: G1 (x - vP) = G2 vP + iC1;  B: iC1 = G3 vB + G4 (vB - 9);
        // iC1 = g1 (vP - vB - (vP1 - vB1)) - i1
        const double h = g1 * (vP1 - vB1) + i1;
        // P: (G1 + G2 + g1) vP - g1 vB = G1 x + h;  B: -g1 vP + (g1 + G3 + G4) vB = 9 G4 - h
        const double a11 = G1 + G2 + g1, a12 = -g1, r1 = G1 * x + h;
        const double a21 = -g1, a22 = g1 + G3 + G4, r2 = 9.0 * G4 - h;
        const double det = a11 * a22 - a12 * a21;
        const double vP = (r1 * a22 - a12 * r2) / det;
        const double vB = (a11 * r2 - a21 * r1) / det;
        double lo = -50.0, hi = 50.0;
        while (hi - lo > 1e-13)
        {
            const double mid = 0.5 * (lo + hi);
            const double Ie = BJTModel::Is * (std::exp((vB - mid) * BJTModel::invVt) - 1.0);
            (mid * G5 - Ie > 0.0 ? hi : lo) = mid;
        }
        const double vE = 0.5 * (lo + hi);
        // C: G6 (9 - vC) = G5 vE + iC2;  W: iC2 = G7 (vW - out);  wiper: G7 (vW - out) = G8 out;
        // iC2 = g2 (vC - vW - (vC1 - vW1)) - i2. Unknowns vC, vW, out by elimination:
        // vW = out (1 + G8 / G7), iC2 = G8 out, vC = vW + (vC1 - vW1) + (G8 out + i2) / g2.
        const double kW = 1.0 + G8 / G7;
        const double vCconst = (vC1 - vW1) + i2 / g2, vCslope = kW + G8 / g2;
        // G6 (9 - vCconst - vCslope out) = G5 vE + G8 out
        const double out = (G6 * (9.0 - vCconst) - G5 * vE) / (G6 * vCslope + G8);
        const double vW = kW * out;
        const double vC = vCconst + vCslope * out;
        i1 = g1 * ((vP - vB) - (vP1 - vB1)) - i1;
        i2 = g2 * ((vC - vW) - (vC1 - vW1)) - i2;
        vP1 = vP;
        vB1 = vB;
        vC1 = vC;
        vW1 = vW;
        return out;
    }

private:
    double fs;
    double vP1 = 0.0, vB1 = Booster::restBase, vC1 = Booster::restCollector, vW1 = 0.0, i1 = 0.0, i2 = 0.0;
};
} // namespace

TEST(Booster, SilenceFromRestStaysAtZero)
{
    Booster booster(fs);
    double worst = 0.0;
    for (int n = 0; n < 88200; ++n)
        worst = std::max(worst, std::abs(booster.process(0.0)));
    EXPECT_LT(worst, 1e-7);
}

TEST(Booster, OperatingPointMatchesTheDCSolution)
{
    const OperatingPoint p = operatingPoint();
    EXPECT_NEAR(p.collector, Booster::restCollector, 1e-9);
    EXPECT_NEAR(p.emitter, 0.21225, 1e-5);
    Booster booster(fs);
    for (int n = 0; n < 1000; ++n)
        booster.process(0.0);
    EXPECT_NEAR(booster.getEmitterVoltage(), p.emitter, 1e-7);
    EXPECT_NEAR(booster.getCollectorVoltage(), Booster::restCollector, 1e-7);
}

// A 10 mV sine at 1 kHz: about 20.6 mV peak at full level and 10.3 mV at half, inverted.
TEST(Booster, GainAtOneKilohertz)
{
    for (double level : {1.0, 0.5})
    {
        Booster booster(fs);
        booster.setLevel(level);
        const std::vector<double> x = sine(0.01, 1000.0, fs, 44100);
        std::vector<double> y(x.size());
        double peak = 0.0;
        for (std::size_t n = 0; n < x.size(); ++n)
        {
            y[n] = booster.process(x[n]);
            if (n > 22050)
                peak = std::max(peak, std::abs(y[n]));
        }
        EXPECT_NEAR(peak, 0.0206 * level, 0.0003 * level) << level;
        const cd measured = fitSine(y, 1000.0, fs, 22050) / 0.01;
        const cd expected = smallSignalGain(cd(0.0, warpedOmega(1000.0, fs)), level);
        EXPECT_LT(std::abs(measured - expected), 0.01 * std::abs(expected)) << level;
        EXPECT_LT(measured.real(), 0.0); // inverted
    }
}

TEST(Booster, SmallSignalResponseMatchesTheLinearisedStage)
{
    struct Case
    {
        double f, level;
    };
    const Case cases[] = {{30.0, 1.0}, {200.0, 1.0}, {1000.0, 0.25}, {5000.0, 0.75}, {15000.0, 1.0}};
    for (const Case& c : cases)
    {
        Booster booster(fs);
        booster.setLevel(c.level);
        const cd measured =
            measureGain([&](double x) { return booster.process(x); }, 1e-4, c.f, fs, 88200, 20000);
        const cd expected = smallSignalGain(cd(0.0, warpedOmega(c.f, fs)), c.level);
        EXPECT_LT(std::abs(measured - expected), 2e-3 * std::abs(expected)) << c.f << " " << c.level;
    }
}

TEST(Booster, LevelZeroIsNearlySilent)
{
    Booster booster(fs);
    booster.setLevel(0.0);
    const cd g = measureGain([&](double x) { return booster.process(x); }, 0.01, 1000.0, fs, 44100, 8820);
    EXPECT_LT(std::abs(g), 1e-5);
}

TEST(Booster, LevelAndRateChangesKeepTheState)
{
    const std::vector<double> x = sine(0.1, 100.0, fs, 20000);
    Booster booster(fs);
    double last = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        if (n == 8000)
            booster.setLevel(0.98);
        if (n == 14000)
            booster.setSampleRate(2.0 * fs);
        const double y = booster.process(x[n]);
        if (n > 0)
        {
            EXPECT_LT(std::abs(y - last), 0.02) << n;
        }
        last = y;
    }
}

TEST(Booster, ResetFiltersRestoresTheRestState)
{
    const std::vector<double> x = guitarNotes(1.0, fs, 10000);
    Booster booster(fs), fresh(fs);
    for (double v : x)
        booster.process(v);
    booster.resetFilters();
    for (double v : x)
        ASSERT_EQ(booster.process(v), fresh.process(v));
}

TEST(Booster, ProcessingAndSettersAllocateNothing)
{
    Booster booster(fs);
    testsupport::AllocationScope scope;
    double sum = 0.0;
    for (int n = 0; n < 2000; ++n)
        sum += booster.process(0.1 * std::sin(n * 0.05));
    booster.setLevel(0.3);
    booster.setSampleRate(44100.0);
    booster.optimize();
    booster.resetFilters();
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_TRUE(std::isfinite(sum));
}

// Twice full scale at the 2x and 8x rates: average and worst Newton steps per sample, and a
// finite output throughout (the transistor cuts off on the negative swings).
TEST(Booster, NewtonStepsOnAHotSignal)
{
    for (double rate : {88200.0, 352800.0})
    {
        std::vector<double> x = guitarNotes(2.0, rate, std::size_t(rate * 0.25));
        const std::vector<double> s = sine(2.0, 7000.0, rate, std::size_t(rate * 0.05));
        x.insert(x.end(), s.begin(), s.end());
        Booster booster(rate);
        const NewtonStats stats = newtonStats(booster, x);
        recordNewtonStats("booster_" + std::to_string(int(rate)), stats);
        EXPECT_LE(stats.worst, 10);
        EXPECT_LT(stats.average, 4.0);
        Booster again(rate);
        for (double v : x)
            ASSERT_TRUE(std::isfinite(again.process(v)));
    }
}

// From quiet to far beyond the signal range (where an estimate extrapolated across the
// transistor's knee used to crawl for up to 84 steps), every sample agrees with the reference.
TEST(Booster, AgreesWithTheReferenceFromQuietToFarOutOfRange)
{
    for (double amplitude : {0.01, 0.5, 2.0, 4.0, 50.0})
        for (double f : {1000.0, 7000.0})
        {
            SCOPED_TRACE(testing::Message() << amplitude << " V " << f << " Hz");
            const std::vector<double> x = sine(amplitude, f, fs, 8820);
            Booster booster(fs);
            ReferenceBooster reference(fs);
            double worst = 0.0;
            int steps = 0;
            for (double v : x)
            {
                const double y = booster.process(v);
                ASSERT_TRUE(std::isfinite(y));
                worst = std::max(worst, std::abs(y - reference.process(v)));
                steps = std::max(steps, booster.lastNewtonSteps());
            }
            EXPECT_LT(worst, 1e-6 * std::max(1.0, amplitude));
            EXPECT_LE(steps, 10);
        }
}

// Boost Level moved back and forth on another thread while the audio thread processes: the
// coefficients in use are always those of one level (full at first, then 0.2 or 0.9), never a
// mixture of two.
TEST(Booster, LevelChangesFromAnotherThreadArriveWhole)
{
    Booster full(88200.0), low(88200.0), high(88200.0), booster(88200.0);
    low.setLevel(0.2);
    high.setLevel(0.9);
    low.refreshCoefficients();
    high.refreshCoefficients();
    auto is = [](const Booster::Coefficients<double>& a, const Booster::Coefficients<double>& b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    };
    int mixed = 0, notFinite = 0;
    const int overlapping = testsupport::runAlongside(
        [&](int) {
            booster.setLevel(0.9);
            booster.setLevel(0.2);
        },
        50000,
        [&](int n) {
            for (int i = 0; i < 16; ++i)
            {
                const double y = booster.process(0.01 * std::sin(0.01 * (16 * n + i)));
                const Booster::Coefficients<double>& c = booster.coefficients;
                mixed += !(is(c, full.coefficients) || is(c, low.coefficients) || is(c, high.coefficients));
                notFinite += !std::isfinite(y);
            }
        },
        1000);
    EXPECT_GE(overlapping, 1000);
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(notFinite, 0);
    booster.refreshCoefficients();
    EXPECT_TRUE(is(booster.coefficients, low.coefficients)); // the last setting: 0.2
}
