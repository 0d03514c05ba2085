#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pedals/shared/AnalogHPF.h"
#include "pedals/shared/DiodeClippingOpAmpStage.h"
#include "pedals/shared/TransistorBuffers.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ConcurrentRun.h"
#include "tests/pedals_support/NewtonStats.h"
#include "tests/pedals_support/TestSignals.h"

using namespace PedalTestSignals;
using cd = std::complex<double>;
using Stage = DiodeClippingOpAmpStage;

namespace
{
const double fs = 88200.0;
const double Rh = 4700.0;
const double Ch = 4.7e-8;
const double Cf = 5.1e-11;
const double RgMin = 51000.0;
const double RgMax = 1051000.0; // Drive at maximum

// The stage linearised around 0 V and evaluated directly as an analogue circuit: gain
// 1 + Zf / Zh with Zf = Rg || Cf || (the diodes' small-signal conductance), Zh = Rh + 1/(s Ch).
cd smallSignalGain(cd s, double Rg, Stage::ClippingTypes type)
{
    // d/dv of Is (e^kv - e^-kv) at 0, and of Is (e^kv - e^-kv/2) at 0
    const double diodeConductance = type == Stage::symmetric ? 2.0 * Stage::Is * Stage::k
                                                             : Stage::Is * (Stage::k + Stage::kSeries);
    const cd Yf = 1.0 / Rg + s * Cf + diodeConductance;
    const cd Zh = Rh + 1.0 / (s * Ch);
    return 1.0 + 1.0 / (Yf * Zh);
}

// Clipping level for a peak ground-leg current I: the voltage across the diodes that carries I.
double forwardLevel(double I, Stage::ClippingTypes type)
{
    return type == Stage::symmetric ? std::asinh(I / (2.0 * Stage::Is)) / Stage::k
                                    : std::log(I / Stage::Is + 1.0) / Stage::k;
}
double reverseLevel(double I, Stage::ClippingTypes type)
{
    return type == Stage::symmetric ? -forwardLevel(I, type) : -std::log(I / Stage::Is + 1.0) / Stage::kSeries;
}

struct Extremes
{
    double low = 1e9, high = -1e9;
};

Extremes differenceExtremes(Stage& stage, const std::vector<double>& x, std::size_t first)
{
    Extremes e;
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        const double d = stage.process(x[n]) - x[n];
        if (n >= first)
        {
            e.low = std::min(e.low, d);
            e.high = std::max(e.high, d);
        }
    }
    return e;
}

// A naive reference of the same circuit, written from Kirchhoff's current law at the inverting
// input and solved by bisection to 1e-13 V: feedback current (diodes, Rg, Cf) = ground-leg current.
class ReferenceClipper
{
public:
    ReferenceClipper(double Rg_, Stage::ClippingTypes type_, double rate) : Rg(Rg_), type(type_), fs(rate) {}

    // With a rail of +/-railVolts, an output whose solution lies beyond the rail is what a solver
    // gives that starts every step from the rail: one Newton step from the rail voltage, taken
    // on the same balance (its slope written out here).
    void limitToRails(double railVolts) { rail = railVolts; }
    // Whether the last sample's solution lay beyond the rail.
    bool lastBeyondTheRail() const { return beyond; }

    double process(double x)
    {
        const double gH = 2.0 * fs * Ch, gF = 2.0 * fs * Cf;
        const double vCnew = (x / Rh + gH * vC + iH) / (gH + 1.0 / Rh);
        const double legCurrent = (x - vCnew) / Rh;
        auto balance = [&](double v) {
            const double diode = type == Stage::symmetric
                                     ? Stage::Is * (std::exp(Stage::k * v) - std::exp(-Stage::k * v))
                                     : Stage::Is * (std::exp(Stage::k * v) - std::exp(-Stage::kSeries * v));
            const double capacitor = gF * (v - (y1 - x1)) - iF;
            return diode + v / Rg + capacitor - legCurrent;
        };
        auto slope = [&](double v) {
            const double diode = type == Stage::symmetric
                                     ? Stage::Is * Stage::k * (std::exp(Stage::k * v) + std::exp(-Stage::k * v))
                                     : Stage::Is * (Stage::k * std::exp(Stage::k * v) +
                                                    Stage::kSeries * std::exp(-Stage::kSeries * v));
            return diode + 1.0 / Rg + gF;
        };
        double lo = -3.0, hi = 3.0;
        while (hi - lo > 1e-13)
        {
            const double mid = 0.5 * (lo + hi);
            (balance(mid) > 0.0 ? hi : lo) = mid;
        }
        double v = 0.5 * (lo + hi);
        beyond = std::abs(x + v) > rail;
        if (beyond)
        {
            const double atRail = std::copysign(rail, x + v) - x;
            v = atRail - balance(atRail) / slope(atRail);
        }
        const double y = x + v;
        iF = gF * (v - (y1 - x1)) - iF;
        iH = gH * (vCnew - vC) - iH;
        vC = vCnew;
        x1 = x;
        y1 = y;
        return y;
    }

private:
    double Rg;
    Stage::ClippingTypes type;
    double fs;
    double rail = std::numeric_limits<double>::infinity();
    bool beyond = false;
    double vC = 0.0, x1 = 0.0, y1 = 0.0, iF = 0.0, iH = 0.0;
};

} // namespace

TEST(DiodeClippingOpAmpStage, SilenceFromRestStaysExactlyZero)
{
    for (auto estimate : {Stage::unlimitedEstimate, Stage::railLimitedEstimate})
        for (auto type : {Stage::symmetric, Stage::asymmetric})
        {
            Stage stage(RgMax, Rh, Ch, Cf, fs, estimate);
            stage.setClippingType(type);
            for (int n = 0; n < 1000; ++n)
                ASSERT_EQ(stage.process(0.0), 0.0);
        }
}

// 1 mV at 5 kHz: about 11.2 mV, a little under 1 + Rg/Rh because the diodes already conduct.
TEST(DiodeClippingOpAmpStage, SmallSignalGainMatchesTheLinearisedCircuit)
{
    Stage stage(RgMin, Rh, Ch, Cf, fs);
    const std::vector<double> x = sine(0.001, 5000.0, fs, 20000);
    double peak = 0.0;
    std::vector<double> y(x.size());
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        y[n] = stage.process(x[n]);
        if (n > 10000)
            peak = std::max(peak, std::abs(y[n]));
    }
    EXPECT_NEAR(peak, 0.0112, 0.0001);
    EXPECT_LT(peak, 0.001 * (1.0 + RgMin / Rh));

    const cd expected = smallSignalGain(cd(0.0, warpedOmega(5000.0, fs)), RgMin, Stage::symmetric);
    const cd measured = fitSine(y, 5000.0, fs, 10000) / 0.001;
    EXPECT_NEAR(std::abs(measured), std::abs(expected), 0.002 * std::abs(expected));
    EXPECT_NEAR(std::arg(measured), std::arg(expected), 0.002);
}

TEST(DiodeClippingOpAmpStage, SmallSignalResponseAcrossDriveAndFrequency)
{
    struct Case
    {
        double Rg, f;
        Stage::ClippingTypes type;
    };
    const Case cases[] = {{RgMin, 100.0, Stage::symmetric},   {RgMin, 723.0, Stage::symmetric},
                          {RgMin, 12000.0, Stage::symmetric}, {204846.0, 1000.0, Stage::symmetric},
                          {RgMax, 1000.0, Stage::symmetric},  {RgMax, 1000.0, Stage::asymmetric},
                          {RgMin, 3000.0, Stage::asymmetric}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.Rg << " " << c.f << " " << c.type);
        Stage stage(c.Rg, Rh, Ch, Cf, fs);
        stage.setClippingType(c.type);
        // small enough to keep the diodes near their small-signal conductance
        const double amplitude = 1e-6;
        const cd measured = measureGain([&](double x) { return stage.process(x); }, amplitude, c.f, fs, 40000, 20000);
        const cd expected = smallSignalGain(cd(0.0, warpedOmega(c.f, fs)), c.Rg, c.type);
        EXPECT_LT(std::abs(measured - expected), 2e-3 * std::abs(expected));
    }
}

// 1 V at 1 kHz with Drive at maximum: the output stays within about +/-0.2116 V of the input
// (symmetric) or +0.2116 / -0.4232 V (asymmetric). The oracle: the diodes carry the peak current
// that the ground leg Rh + Ch draws at the input's peak, V = (diode law)^-1 (I).
TEST(DiodeClippingOpAmpStage, ClippingLevelsMatchTheDiodeLawAtThePeakLegCurrent)
{
    const double f = 1000.0;
    const double legCurrent = 1.0 / std::abs(Rh + 1.0 / cd(0.0, warpedOmega(f, fs) * Ch));
    const std::vector<double> x = sine(1.0, f, fs, 44100);
    struct Case
    {
        Stage::ClippingTypes type;
        double high, low; // the levels as the circuit's description quotes them
    };
    const Case cases[] = {{Stage::symmetric, 0.2116, -0.2116}, {Stage::asymmetric, 0.2116, -0.4232}};
    for (const Case& c : cases)
        for (auto estimate : {Stage::unlimitedEstimate, Stage::railLimitedEstimate})
        {
            SCOPED_TRACE(testing::Message() << c.type << " " << estimate);
            Stage stage(RgMax, Rh, Ch, Cf, fs, estimate);
            stage.setClippingType(c.type);
            const Extremes e = differenceExtremes(stage, x, 22050);
            EXPECT_NEAR(e.high, forwardLevel(legCurrent, c.type), 0.5e-3);
            EXPECT_NEAR(e.low, reverseLevel(legCurrent, c.type), 1.0e-3);
            EXPECT_NEAR(e.high, c.high, 1e-3);
            EXPECT_NEAR(e.low, c.low, 2e-3);
        }
}

TEST(DiodeClippingOpAmpStage, RailLimitedEstimateMatchesTheUnlimitedOneWithinTheRails)
{
    const std::vector<double> x = guitarNotes(1.0, fs, 44100);
    for (double Rg : {RgMin, 204846.0, RgMax})
        for (auto type : {Stage::symmetric, Stage::asymmetric})
        {
            Stage a(Rg, Rh, Ch, Cf, fs, Stage::unlimitedEstimate);
            Stage b(Rg, Rh, Ch, Cf, fs, Stage::railLimitedEstimate);
            a.setClippingType(type);
            b.setClippingType(type);
            double worst = 0.0;
            for (double v : x)
                worst = std::max(worst, std::abs(a.process(v) - b.process(v)));
            EXPECT_LT(worst, 1e-9) << Rg << " " << type;
        }
}

TEST(DiodeClippingOpAmpStage, NonConvergingRunStopsAfterExactlyOneHundredSteps)
{
    for (auto estimate : {Stage::unlimitedEstimate, Stage::railLimitedEstimate})
    {
        Stage stage(RgMin, Rh, Ch, Cf, fs, estimate);
        stage.process(std::numeric_limits<double>::quiet_NaN());
        EXPECT_EQ(stage.lastNewtonSteps(), 100);
        stage.resetFilters();
        stage.process(0.001);
        EXPECT_LT(stage.lastNewtonSteps(), 100);
        EXPECT_GE(stage.lastNewtonSteps(), 1);
    }
}

TEST(DiodeClippingOpAmpStage, ClippingTypeTakesEffectOnTheNextSample)
{
    // Switch at the negative peak of the 50th-and-three-quarters period: that very sample already
    // clips through the two diodes in series.
    const std::vector<double> x = sine(1.0, 1000.0, fs, 8820);
    const std::size_t switchAt = 4476;
    Stage switched(RgMax, Rh, Ch, Cf, fs), mirror(RgMax, Rh, Ch, Cf, fs);
    for (std::size_t n = 0; n < switchAt; ++n)
        ASSERT_EQ(switched.process(x[n]), mirror.process(x[n]));
    switched.setClippingType(Stage::asymmetric);
    const double y = switched.process(x[switchAt]);
    EXPECT_LT(y - x[switchAt], -0.3);
    EXPECT_GT(mirror.process(x[switchAt]) - x[switchAt], -0.25);
}

TEST(DiodeClippingOpAmpStage, SettersKeepTheStateSoTheOutputContinues)
{
    const std::vector<double> x = sine(0.05, 200.0, fs, 20000);
    Stage stage(RgMin, Rh, Ch, Cf, fs);
    double last = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        if (n == 5000)
            stage.setGainResistor(61000.0);
        if (n == 10000)
            stage.setHPFRes(5000.0);
        if (n == 15000)
            stage.setHPFCap(9.4e-8);
        const double y = stage.process(x[n]);
        if (n > 0)
        {
            EXPECT_LT(std::abs(y - last), 0.02) << n;
        }
        last = y;
    }
}

TEST(DiodeClippingOpAmpStage, SetSampleRateAndOptimizeRecomputeTheDerivedValues)
{
    // A stage built at one rate and moved to another behaves as one built at the second rate.
    const std::vector<double> x = guitarNotes(0.3, 2.0 * fs, 5000);
    Stage moved(RgMin, Rh, Ch, Cf, fs), built(RgMin, Rh, Ch, Cf, 2.0 * fs);
    moved.setSampleRate(2.0 * fs);
    built.optimize();
    for (double v : x)
        ASSERT_EQ(moved.process(v), built.process(v));
}

// Drive moved back and forth on another thread (the host's user-interface thread) while the
// audio thread processes: the derived values in use are always those of one setting or the
// other, never a mixture of the two.
TEST(DiodeClippingOpAmpStage, DerivedValuesFromAnotherThreadArriveWhole)
{
    const Stage low(RgMin, Rh, Ch, Cf, fs), high(RgMax, Rh, Ch, Cf, fs);
    auto is = [](const Stage::Coefficients<double>& a, const Stage::Coefficients<double>& b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    };
    Stage stage(RgMin, Rh, Ch, Cf, fs);
    int mixed = 0, notFinite = 0;
    const int overlapping = testsupport::runAlongside(
        [&](int) {
            stage.setGainResistor(RgMax);
            stage.setGainResistor(RgMin);
        },
        50000,
        [&](int n) {
            for (int i = 0; i < 16; ++i)
            {
                const double y = stage.process(std::sin(0.01 * (16 * n + i)));
                mixed += !(is(stage.coefficients, low.coefficients) || is(stage.coefficients, high.coefficients));
                notFinite += !std::isfinite(y);
            }
        },
        1000);
    EXPECT_GE(overlapping, 1000);
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(notFinite, 0);
    stage.refreshCoefficients();
    EXPECT_TRUE(is(stage.coefficients, low.coefficients)); // the last setting: RgMin
}

TEST(DiodeClippingOpAmpStage, ResetFiltersReturnsToTheZeroState)
{
    const std::vector<double> x = guitarNotes(1.0, fs, 5000);
    Stage stage(RgMax, Rh, Ch, Cf, fs), fresh(RgMax, Rh, Ch, Cf, fs);
    for (double v : x)
        stage.process(v);
    stage.resetFilters();
    for (double v : x)
        ASSERT_EQ(stage.process(v), fresh.process(v));
}

TEST(DiodeClippingOpAmpStage, ProcessingAndSettersAllocateNothing)
{
    Stage stage(RgMin, Rh, Ch, Cf, fs, Stage::railLimitedEstimate);
    testsupport::AllocationScope scope;
    double sum = 0.0;
    for (int n = 0; n < 2000; ++n)
        sum += stage.process(std::sin(n * 0.05));
    stage.setGainResistor(RgMax);
    stage.setClippingType(Stage::asymmetric);
    stage.setSampleRate(2.0 * fs);
    stage.resetFilters();
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_TRUE(std::isfinite(sum));
}

// The hot case: Drive at maximum and the input at twice full scale, at the 2x and the 8x rate.
// Records the Newton step counts (average and worst per sample) of the clipping stage fed
// directly and behind the input buffer and coupling high-pass, as in the pedals.
TEST(DiodeClippingOpAmpStage, NewtonStepsOnAHotSignal)
{
    for (double rate : {88200.0, 352800.0})
    {
        const std::size_t count = std::size_t(rate * 0.25);
        const std::vector<std::pair<const char*, std::vector<double>>> signals = {
            {"sine1k", sine(2.0, 1000.0, rate, count)},
            {"guitar", guitarNotes(2.0, rate, count)},
            {"sine7k", sine(2.0, 7000.0, rate, count)}};
        for (const auto& signal : signals)
            for (auto estimate : {Stage::unlimitedEstimate, Stage::railLimitedEstimate})
                for (auto type : {Stage::symmetric, Stage::asymmetric})
                {
                    Stage direct(RgMax, Rh, Ch, Cf, rate, estimate);
                    direct.setClippingType(type);
                    const NewtonStats d = newtonStats(direct, signal.second);

                    EmitterFollowerInputBuffer buffer(rate);
                    AnalogHPF coupling(1000.0, 1e-5, rate);
                    coupling.setState(4.5, 0.0);
                    std::vector<double> buffered(signal.second.size());
                    for (std::size_t n = 0; n < buffered.size(); ++n)
                        buffered[n] = coupling.process(buffer.process(signal.second[n]));
                    Stage chained(RgMax, Rh, Ch, Cf, rate, estimate);
                    chained.setClippingType(type);
                    const NewtonStats c = newtonStats(chained, buffered);

                    const std::string key = std::string("clipper_") + signal.first + "_" +
                                            std::to_string(int(rate)) + (estimate ? "_limited" : "_unlimited") +
                                            (type ? "_asym" : "_sym");
                    recordNewtonStats(key, d);
                    recordNewtonStats(key + "_buffered", c);
                    EXPECT_LE(d.worst, 12) << key;
                    EXPECT_LE(c.worst, 12) << key;
                    EXPECT_LT(d.average, 4.0) << key;
                    EXPECT_LT(c.average, 4.0) << key;
                }
    }
}

// On a hot signal (Drive at maximum, twice full scale, fast edges) every sample is solved: the
// output is finite and agrees with the bisection reference. A first guess extrapolated across the
// diodes' knee used to start Newton far out on the exponential, where it crawled for 100 steps
// or overflowed into NaN, and the spoiled output made the next guess worse.
TEST(DiodeClippingOpAmpStage, HotSignalsAreSolvedOnEverySample)
{
    const std::vector<std::pair<const char*, std::vector<double>>> signals = {
        {"sine 1 kHz", sine(2.0, 1000.0, fs, 22050)},
        {"sine 7 kHz", sine(2.0, 7000.0, fs, 22050)},
        {"guitar", guitarNotes(2.0, fs, 22050)},
        {"sine 1 kHz at 20 V", sine(20.0, 1000.0, fs, 8820)}};
    for (const auto& signal : signals)
        for (auto type : {Stage::symmetric, Stage::asymmetric})
            for (auto estimate : {Stage::unlimitedEstimate, Stage::railLimitedEstimate})
            {
                // beyond the rails the limited estimate cannot reach the solution
                if (estimate == Stage::railLimitedEstimate && signal.second[22] > 4.0)
                    continue;
                SCOPED_TRACE(testing::Message() << signal.first << " " << type << " " << estimate);
                Stage stage(RgMax, Rh, Ch, Cf, fs, estimate);
                stage.setClippingType(type);
                ReferenceClipper reference(RgMax, type, fs);
                double worst = 0.0;
                for (double x : signal.second)
                {
                    const double y = stage.process(x);
                    ASSERT_TRUE(std::isfinite(y));
                    worst = std::max(worst, std::abs(y - reference.process(x)));
                }
                EXPECT_LT(worst, 1e-7);
            }
}

// Kestrin's stage driven past its rails: where the circuit's solution lies beyond +/-4.5 V, every
// Newton step starts from the rail and the output is the one step the rail gives; inside, the
// limited start still reaches the solution. Both against the bisection reference, sample by
// sample, with samples on both sides of the rail in every run.
TEST(DiodeClippingOpAmpStage, RailLimitedStageAtAndBeyondItsRails)
{
    const std::vector<std::pair<const char*, std::vector<double>>> signals = {
        {"sine 200 Hz at 6 V", sine(6.0, 200.0, fs, 8820)},
        {"sine 3 kHz at 5 V", sine(5.0, 3000.0, fs, 4410)},
        {"guitar at 8 V", guitarNotes(8.0, fs, 8820)}};
    for (const auto& signal : signals)
        for (double Rg : {RgMin, RgMax})
            for (auto type : {Stage::symmetric, Stage::asymmetric})
            {
                SCOPED_TRACE(testing::Message() << signal.first << " Rg " << Rg << " type " << type);
                Stage stage(Rg, Rh, Ch, Cf, fs, Stage::railLimitedEstimate);
                stage.setClippingType(type);
                ReferenceClipper reference(Rg, type, fs);
                reference.limitToRails(4.5);
                int beyond = 0, inside = 0;
                double worst = 0.0;
                for (double x : signal.second)
                {
                    const double y = stage.process(x);
                    worst = std::max(worst, std::abs(y - reference.process(x)));
                    (reference.lastBeyondTheRail() ? beyond : inside) += 1;
                }
                EXPECT_LT(worst, 1e-7);
                EXPECT_GT(beyond, 100);
                EXPECT_GT(inside, 100);
            }
}

TEST(DiodeClippingOpAmpStage, ModerateSignalsAgreeWithTheReference)
{
    const std::vector<double> x = guitarNotes(0.5, fs, 22050);
    for (double Rg : {RgMin, 204846.0, RgMax})
    {
        Stage stage(Rg, Rh, Ch, Cf, fs);
        ReferenceClipper reference(Rg, Stage::symmetric, fs);
        double worst = 0.0;
        for (double v : x)
            worst = std::max(worst, std::abs(stage.process(v) - reference.process(v)));
        EXPECT_LT(worst, 1e-7) << Rg;
    }
}
