#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "pedals/shared/BJTModel.h"
#include "pedals/shared/TransistorBuffers.h"
#include "tests/support/AllocationCounter.h"
#include "tests/pedals_support/NewtonStats.h"
#include "tests/pedals_support/TestSignals.h"

using namespace PedalTestSignals;
using cd = std::complex<double>;

namespace
{
const double fs = 88200.0;

// Emitter voltage at rest with the base at vB and only a resistance R from the emitter to
// ground, by bisection on Is (exp((vB - vE)/Vt) - 1) = vE / R.
double restEmitterVoltage(double vB, double R)
{
    double lo = 0.0, hi = vB;
    for (int i = 0; i < 200; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        const double f = BJTModel::Is * (std::exp((vB - mid) * BJTModel::invVt) - 1.0) - mid / R;
        (f > 0.0 ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// Small-signal emitter resistance at an emitter current Ie: Vt / (Ie + Is).
double emitterResistance(double Ie)
{
    return 1.0 / ((Ie + BJTModel::Is) * BJTModel::invVt);
}

cd parallel(cd a, cd b)
{
    return a * b / (a + b);
}

// The input buffer linearised at rest, evaluated directly: input -> Cin -> Rs -> base, Rb to the
// (AC-grounded) bias; emitter follower into Re || (Cout + Rl); output across Rl.
cd inputBufferGain(cd s)
{
    const double Cin = 2.7e-8, Cout = 1e-6, Rs = 1000.0, Rb = 510000.0, Re = 10000.0, Rl = 10000.0;
    const double vE = restEmitterVoltage(4.5, Re);
    const double re = emitterResistance(vE / Re);
    const cd base = Rb / (Rb + Rs + 1.0 / (s * Cin));
    const cd outputBranch = 1.0 / (s * Cout) + Rl;
    const cd load = parallel(Re, outputBranch);
    return base * load / (re + load) * (Rl / outputBranch);
}

// The output buffer linearised at rest: emitter follower into Re || (Rs + Co + Rl), output across Rl.
cd outputBufferGain(cd s)
{
    const double Co = 1e-5, Re = 10000.0, Rs = 100.0, Rl = 10000.0;
    const double vE = restEmitterVoltage(4.5, Re);
    const double re = emitterResistance(vE / Re);
    const cd outputBranch = Rs + 1.0 / (s * Co) + Rl;
    const cd load = parallel(Re, outputBranch);
    return load / (re + load) * (Rl / outputBranch);
}

// Naive references of both buffers, written from Kirchhoff's current law at each node, with the
// emitter solved by bisection to 1e-13 V.
double bisectEmitter(double vB, double lo, double hi, const std::function<double(double)>& load)
{
    // balance(vE) = load current - emitter current, increasing in vE
    for (int i = 0; i < 200 && hi - lo > 1e-13; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        const double Ie = BJTModel::Is * (std::exp((vB - mid) * BJTModel::invVt) - 1.0);
        (load(mid) - Ie > 0.0 ? hi : lo) = mid;
    }
    return 0.5 * (lo + hi);
}

class ReferenceInputBuffer
{
public:
    explicit ReferenceInputBuffer(double rate) : fs(rate) {}
    double process(double x)
    {
        const double gIn = 2.0 * fs * 2.7e-8, gOut = 2.0 * fs * 1e-6, Gs = 1e-3, Gb = 1.0 / 510000.0;
        const double Ge = 1e-4, Gl = 1e-4;
        // Node A and base: Cin current = Rs current = Rb current, two linear equations.
        //   gIn (x - vA - (x1 - vA1)) - iIn1 = Gs (vA - vB);  Gs (vA - vB) = Gb (vB - 4.5)
        const double a11 = gIn + Gs, a12 = -Gs, r1 = gIn * (x - x1 + vA1) - iIn1;
        const double a21 = Gs, a22 = -(Gs + Gb), r2 = -Gb * 4.5;
        const double det = a11 * a22 - a12 * a21;
        const double vA = (r1 * a22 - a12 * r2) / det;
        const double vB = (a11 * r2 - a21 * r1) / det;
        auto outputFor = [&](double vE) { return (gOut * (vE - (vE1 - vO1)) - iOut1 + 4.5 * Gl) / (gOut + Gl); };
        const double vE = bisectEmitter(vB, -200.0, 200.0, [&](double e) { return e * Ge + (outputFor(e) - 4.5) * Gl; });
        const double vO = outputFor(vE);
        iIn1 = gIn * ((x - vA) - (x1 - vA1)) - iIn1;
        iOut1 = gOut * ((vE - vO) - (vE1 - vO1)) - iOut1;
        x1 = x;
        vA1 = vA;
        vE1 = vE;
        vO1 = vO;
        return vO;
    }

private:
    double fs;
    double x1 = 0.0, vA1 = 4.5, iIn1 = 0.0, vE1 = EmitterFollowerInputBuffer::restEmitter, vO1 = 4.5, iOut1 = 0.0;
};

class ReferenceOutputBuffer
{
public:
    explicit ReferenceOutputBuffer(double rate) : fs(rate) {}
    double process(double x)
    {
        const double gCo = 2.0 * fs * 1e-5, Ge = 1e-4, Gs = 1e-2, Gl = 1e-4;
        // Rs current = Co current = Rl current: Gs (vE - vM) = gCo (vM - vO - (vM1 - vO1)) - iC1 = Gl vO
        auto nodes = [&](double vE, double& vM, double& vO) {
            // from Gs (vE - vM) = Gl vO: vM = vE - vO Gl / Gs; then the Co equation gives vO
            vO = (gCo * (vE - (vM1 - vO1)) - iC1) / (Gl + gCo * (1.0 + Gl / Gs));
            vM = vE - vO * Gl / Gs;
        };
        const double vE = bisectEmitter(x, -200.0, 200.0, [&](double e) {
            double vM, vO;
            nodes(e, vM, vO);
            return e * Ge + vO * Gl;
        });
        double vM, vO;
        nodes(vE, vM, vO);
        iC1 = gCo * ((vM - vO) - (vM1 - vO1)) - iC1;
        vM1 = vM;
        vO1 = vO;
        return vO;
    }

private:
    double fs;
    double vM1 = EmitterFollowerOutputBuffer::restEmitter, vO1 = 0.0, iC1 = 0.0;
};

double peakAfter(const std::vector<double>& y, std::size_t first, double centre)
{
    double peak = 0.0;
    for (std::size_t n = first; n < y.size(); ++n)
        peak = std::max(peak, std::abs(y[n] - centre));
    return peak;
}
} // namespace

TEST(TransistorBuffers, RestEmitterIsTheSolvedOperatingPoint)
{
    EXPECT_NEAR(EmitterFollowerInputBuffer::restEmitter, restEmitterVoltage(4.5, 10000.0), 2e-6);
}

TEST(TransistorBuffers, InputBufferAtRestHoldsTheBias)
{
    EmitterFollowerInputBuffer buffer(fs);
    double worst = 0.0;
    for (int n = 0; n < 88200; ++n)
        worst = std::max(worst, std::abs(buffer.process(0.0) - 4.5));
    EXPECT_LT(worst, 2e-6);
}

TEST(TransistorBuffers, OutputBufferAtRestGivesZero)
{
    EmitterFollowerOutputBuffer buffer(fs);
    double worst = 0.0;
    for (int n = 0; n < 88200; ++n)
        worst = std::max(worst, std::abs(buffer.process(4.5)));
    EXPECT_LT(worst, 2e-6);
}

// A 1 V sine at 1 kHz: about 0.98 V peak on the 4.5 V bias through the input buffer, about
// 0.975 V around 0 V through the output buffer.
TEST(TransistorBuffers, OneVoltPeaks)
{
    const std::vector<double> x = sine(1.0, 1000.0, fs, 44100);
    EmitterFollowerInputBuffer in(fs);
    EmitterFollowerOutputBuffer out(fs);
    std::vector<double> yIn(x.size()), yOut(x.size());
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        yIn[n] = in.process(x[n]);
        yOut[n] = out.process(x[n] + 4.5);
    }
    const double peakIn = peakAfter(yIn, 22050, 4.5);
    const double peakOut = peakAfter(yOut, 22050, 0.0);
    EXPECT_NEAR(peakIn, 0.98, 0.01);
    EXPECT_NEAR(peakOut, 0.975, 0.005);
    // Against the linearised circuits: a 1 V swing moves the emitter resistance a little.
    const cd s(0.0, warpedOmega(1000.0, fs));
    EXPECT_NEAR(peakIn, std::abs(inputBufferGain(s)), 0.01);
    EXPECT_NEAR(peakOut, std::abs(outputBufferGain(s)), 0.01);
}

TEST(TransistorBuffers, SmallSignalResponsesMatchTheLinearisedCircuits)
{
    for (double f : {20.0, 100.0, 1000.0, 10000.0})
    {
        SCOPED_TRACE(f);
        const cd s(0.0, warpedOmega(f, fs));
        const std::size_t settle = 88200;
        EmitterFollowerInputBuffer in(fs);
        const cd gIn = measureGain([&](double v) { return in.process(v); }, 1e-3, f, fs, settle, 20000);
        EXPECT_LT(std::abs(gIn - inputBufferGain(s)), 1e-3 * std::abs(inputBufferGain(s)));
        EmitterFollowerOutputBuffer out(fs);
        const cd gOut = measureGain([&](double v) { return out.process(v + 4.5); }, 1e-3, f, fs, settle, 20000);
        EXPECT_LT(std::abs(gOut - outputBufferGain(s)), 1e-3 * std::abs(outputBufferGain(s)));
    }
}

TEST(TransistorBuffers, SetSampleRateContinuesWithoutAJump)
{
    const std::vector<double> x = sine(1.0, 100.0, fs, 8000);
    EmitterFollowerInputBuffer in(fs);
    EmitterFollowerOutputBuffer out(fs);
    double lastIn = 4.5, lastOut = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        if (n == 4000)
        {
            in.setSampleRate(2.0 * fs);
            out.setSampleRate(2.0 * fs);
        }
        const double a = in.process(x[n]);
        const double b = out.process(x[n] + 4.5);
        EXPECT_LT(std::abs(a - lastIn), 0.01) << n;
        EXPECT_LT(std::abs(b - lastOut), 0.01) << n;
        lastIn = a;
        lastOut = b;
    }
}

TEST(TransistorBuffers, ResetFiltersRestoresTheRestState)
{
    const std::vector<double> x = guitarNotes(1.5, fs, 10000);
    EmitterFollowerInputBuffer in(fs), freshIn(fs);
    EmitterFollowerOutputBuffer out(fs), freshOut(fs);
    for (double v : x)
    {
        in.process(v);
        out.process(v + 4.5);
    }
    in.resetFilters();
    out.resetFilters();
    for (double v : x)
    {
        ASSERT_EQ(in.process(v), freshIn.process(v));
        ASSERT_EQ(out.process(v + 4.5), freshOut.process(v + 4.5));
    }
}

TEST(TransistorBuffers, OptimizeKeepsTheResponse)
{
    EmitterFollowerInputBuffer a(fs), b(fs);
    EmitterFollowerOutputBuffer c(fs), d(fs);
    a.optimize();
    c.optimize();
    for (double v : {0.1, -0.5, 0.9})
    {
        EXPECT_EQ(a.process(v), b.process(v));
        EXPECT_EQ(c.process(v + 4.5), d.process(v + 4.5));
    }
}

TEST(TransistorBuffers, ProcessingAllocatesNothing)
{
    EmitterFollowerInputBuffer in(fs);
    EmitterFollowerOutputBuffer out(fs);
    testsupport::AllocationScope scope;
    double sum = 0.0;
    for (int n = 0; n < 2000; ++n)
        sum += out.process(in.process(std::sin(n * 0.05)));
    in.setSampleRate(44100.0);
    out.resetFilters();
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_TRUE(std::isfinite(sum));
}

// Twice full scale, at the 2x and 8x rates: average and worst Newton steps per sample.
TEST(TransistorBuffers, NewtonStepsOnAHotSignal)
{
    for (double rate : {88200.0, 352800.0})
    {
        const std::vector<double> x = guitarNotes(2.0, rate, std::size_t(rate * 0.5));
        EmitterFollowerInputBuffer in(rate);
        EmitterFollowerOutputBuffer out(rate);
        const NewtonStats inStats = newtonStats(in, x);
        const NewtonStats outStats = newtonStats(out, x, [](double v) { return v + 4.5; });
        const std::string rateText = std::to_string(int(rate));
        recordNewtonStats("input_buffer_" + rateText, inStats);
        recordNewtonStats("output_buffer_" + rateText, outStats);
        EXPECT_LE(inStats.worst, 10);
        EXPECT_LE(outStats.worst, 10);
        EXPECT_LT(inStats.average, 4.0);
        EXPECT_LT(outStats.average, 4.0);
    }
}

// Across the signal range and far beyond it (up to 100 V, where an estimate far up the
// exponential used to crawl for 100 steps or overflow into NaN), every sample is solved: the
// outputs agree with the bisection references.
TEST(TransistorBuffers, AgreeWithTheReferencesFromQuietToFarOutOfRange)
{
    for (double amplitude : {0.01, 1.0, 2.0, 8.0, 100.0})
        for (double f : {1000.0, 7000.0})
        {
            SCOPED_TRACE(testing::Message() << amplitude << " V " << f << " Hz");
            const std::vector<double> x = sine(amplitude, f, fs, 8820);
            EmitterFollowerInputBuffer in(fs);
            EmitterFollowerOutputBuffer out(fs);
            ReferenceInputBuffer refIn(fs);
            ReferenceOutputBuffer refOut(fs);
            double worstIn = 0.0, worstOut = 0.0;
            int steps = 0;
            for (double v : x)
            {
                const double a = in.process(v);
                const double b = out.process(v + 4.5);
                ASSERT_TRUE(std::isfinite(a) && std::isfinite(b));
                worstIn = std::max(worstIn, std::abs(a - refIn.process(v)));
                worstOut = std::max(worstOut, std::abs(b - refOut.process(v + 4.5)));
                steps = std::max({steps, in.lastNewtonSteps(), out.lastNewtonSteps()});
            }
            EXPECT_LT(worstIn, 1e-7 * std::max(1.0, amplitude));
            EXPECT_LT(worstOut, 1e-7 * std::max(1.0, amplitude));
            EXPECT_LE(steps, 10);
        }
}
