// The envelope followers against their closed-form step responses, and the compressors' static
// curves (the gain once the detector has settled on a steady level) against the knee and ratio
// laws, with their attack and release, silence, and settings kept consistent.
#include "poweramp/dynamics/Compressors.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{
double dB(double ratio)
{
    return 20.0 * std::log10(ratio);
}

// The gain (dB) the compressor gives a constant level (dB) once its detector has settled on it.
double settledGain(BaseDynamicProcessor& c, double levelDb)
{
    const double x = std::pow(10.0, levelDb / 20.0);
    double y = 0.0;
    for (int i = 0; i < 200000; ++i)
        y = c.process(x);
    return dB(y / x);
}
} // namespace

TEST(EnvelopeDetector, StepResponseIsTheOnePoleExponential)
{
    EnvelopeDetector d(5.0, 44100.0);
    EXPECT_NEAR(d.coefficient, 1.0 - std::exp(-1000.0 / 220500.0), 1e-15);
    EXPECT_NEAR(d.coefficient, 0.004525, 1e-6);
    for (int n = 1; n <= 2000; ++n)
    {
        const double e = d.process(1.0);
        ASSERT_NEAR(e, 1.0 - std::exp(-n / 220.5), 1e-12) << n;
    }
    // The block forms follow the same rule; rectified, the sign does not matter.
    EnvelopeDetector a(5.0, 44100.0), b(5.0, 44100.0), r(5.0, 44100.0);
    std::vector<double> in(300), out(300), rectifiedOut(300);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = (i % 2 ? -1.0 : 1.0) * std::sin(0.03 * static_cast<double>(i));
    a.process(in.data(), out.data(), 300);
    r.rectifyAndProcess(in.data(), rectifiedOut.data(), 300);
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        ASSERT_EQ(out[i], b.process(in[i])) << i;
    }
    EnvelopeDetector c(5.0, 44100.0);
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(rectifiedOut[i], c.process(std::fabs(in[i])));
    EnvelopeDetector quiet(5.0, 44100.0);
    quiet.rectifyAndProcess(in.data(), 300);
    EXPECT_EQ(quiet.getEnvelope(), rectifiedOut.back());
}

TEST(EnvelopeDetector, RateAndTimeConstantSetTheCoefficient)
{
    EnvelopeDetector d(5.0, 44100.0);
    d.setSampleRate(96000.0);
    EXPECT_DOUBLE_EQ(d.coefficient, 1.0 - std::exp(-1000.0 / (5.0 * 96000.0)));
    d.setTimeConstant(50.0);
    EXPECT_DOUBLE_EQ(d.coefficient, 1.0 - std::exp(-1000.0 / (50.0 * 96000.0)));
    d.process(3.0);
    d.resetMemory();
    EXPECT_EQ(d.getEnvelope(), 0.0);
    d.setEnvelope(0.7);
    EXPECT_EQ(d.getEnvelope(), 0.7);
}

TEST(PeakDetector, TakesPeaksAtOnceAndFallsWithItsCoefficient)
{
    PeakDetector p(5.0, 44100.0);
    EXPECT_EQ(p.process(0.8), 0.8);
    double expected = 0.8;
    for (int n = 1; n <= 500; ++n)
    {
        expected += p.coefficient * (0.2 - expected);
        ASSERT_DOUBLE_EQ(p.process(0.2), expected) << n;
    }
    EXPECT_NEAR(p.getEnvelope(), 0.2 + 0.6 * std::exp(-500.0 / 220.5), 1e-9);
    EXPECT_EQ(p.process(0.5), 0.5);
    // Rectified block: a negative peak counts by its size.
    PeakDetector q(5.0, 44100.0);
    const double block[4] = {0.1, -0.9, 0.3, 0.2};
    q.rectifyAndProcess(block, 4);
    double e = 0.9;
    e += q.coefficient * (0.3 - e);
    e += q.coefficient * (0.2 - e);
    EXPECT_DOUBLE_EQ(q.getEnvelope(), e);
}

TEST(PeakDetector, AMeterSeesTheEnvelopeOncePerBlock)
{
    // The audio thread runs rising blocks, each from an envelope of 0; a meter reading at the same
    // time sees the start or the end of a block, never a sample within it.
    PeakDetector p(5.0, 44100.0);
    std::vector<double> block(256);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<double>(i + 1) / 256.0;
    std::atomic<bool> done{false};
    std::atomic<int> readings{0}, within{0};
    std::thread meter([&] {
        while (!done.load())
        {
            const double e = p.getEnvelope();
            readings.fetch_add(1);
            if (!(e == 0.0 || e == 1.0))
                within.fetch_add(1);
        }
    });
    while (readings.load() < 1000)
        std::this_thread::yield();
    for (int round = 0; round < 20000; ++round)
    {
        p.setEnvelope(0.0);
        p.rectifyAndProcess(block.data(), 256);
    }
    done.store(true);
    meter.join();
    EXPECT_EQ(within.load(), 0);
}

TEST(BaseDynamicProcessor, TheLevelDetectorAttacksAboveAndReleasesBelow)
{
    // Attack 2 ms and release 40 ms at 48 kHz, fed steady levels in turn. Over a stretch of n
    // samples at a level L reached from the state s, the state is L + (s - L) exp(-1000 n / (T fs)),
    // T the attack time while L lies above the state and the release time otherwise; the state
    // starts at 0. Every value returned is the state, and the block form writes the same.
    const double fs = 48000.0, attack = 2.0, release = 40.0;
    const struct
    {
        double level;
        int samples;
        bool rising;
    } stretches[] = {{6.0, 200, true}, {-30.0, 500, false}, {3.0, 150, true}, {-80.0, 1000, false}, {-20.0, 300, true}};
    BaseDynamicProcessor sampleBySample(-20.0, attack, release, fs), blockwise(-20.0, attack, release, fs);
    double start = 0.0;
    for (const auto& stretch : stretches)
    {
        SCOPED_TRACE(stretch.level);
        const double time = stretch.rising ? attack : release;
        std::vector<double> block(static_cast<std::size_t>(stretch.samples), stretch.level);
        blockwise.process(block.data(), block.data(), stretch.samples);
        for (int n = 1; n <= stretch.samples; ++n)
        {
            const double expected = stretch.level + (start - stretch.level) * std::exp(-1000.0 * n / (time * fs));
            const double e = sampleBySample.process(stretch.level);
            ASSERT_NEAR(e, expected, 1e-9) << n;
            ASSERT_EQ(e, sampleBySample.envelope);
            ASSERT_EQ(block[static_cast<std::size_t>(n - 1)], e) << n;
        }
        start = stretch.level + (start - stretch.level) * std::exp(-1000.0 * stretch.samples / (time * fs));
    }
    // A level equal to the state leaves it where it is.
    const double settled = sampleBySample.envelope;
    EXPECT_EQ(sampleBySample.process(settled), settled);
}

TEST(Compressor, RatioOneLeavesTheSignalAlone)
{
    Compressor c(1.0, -30.0, 5.0, 50.0, 44100.0);
    for (int i = 0; i < 5000; ++i)
    {
        const double x = 0.9 * std::sin(0.01 * i);
        ASSERT_EQ(c.process(x), x) << i;
    }
}

TEST(Compressor, StaticCurveAboveAndBelowTheThreshold)
{
    // Threshold -20 dB, ratio 0.5: every decibel above the threshold becomes half a decibel.
    const struct
    {
        double level, gain;
    } cases[] = {{-40.0, 0.0}, {-20.0, 0.0}, {-10.0, -5.0}, {0.0, -10.0}, {6.0, -13.0}};
    for (const auto& c : cases)
    {
        Compressor comp(0.5, -20.0, 2.0, 20.0, 44100.0);
        EXPECT_NEAR(settledGain(comp, c.level), c.gain, 1e-6) << c.level;
    }
}

TEST(SoftKneeCompressor, QuadraticKneeAndSlopeAboveIt)
{
    // Knee 64 dB around -32 dB: -64 .. 0 dB. Inside it the reduction is (e + 64)^2 (1 - r) / 128
    // dB; above it (32 + (e - 0)) (1 - r) dB, continuing the knee's end with the full slope.
    const double r = 0.8;
    const struct
    {
        double level, gain;
    } cases[] = {{-80.0, 0.0}, {-64.0, 0.0}, {-48.0, -0.4}, {-32.0, -1.6}, {-16.0, -3.6}, {0.0, -6.4}, {10.0, -8.4}};
    for (const auto& c : cases)
    {
        SoftKneeCompressor comp(64.0, r, -32.0, 1.0, 1.0, 44100.0);
        EXPECT_NEAR(settledGain(comp, c.level), c.gain, 1e-6) << c.level;
    }
}

TEST(SoftKneeCompressor, StartsFromZeroDecibelsAndFollowsWithAttackAndRelease)
{
    // A fresh compressor's detector sits at 0 dB: its first sample is reduced by (1 - r) 32 dB.
    SoftKneeCompressor comp(64.0, 0.5, -32.0, 10.0, 100.0, 44100.0);
    const double x = 0.001; // -60 dB
    const double first = dB(comp.process(x) / x);
    const double e = 0.0 + comp.releaseDetector.coefficient * (-60.0 - 0.0);
    EXPECT_NEAR(first, -(e + 64.0) * (e + 64.0) * 0.5 / 128.0, 1e-9);
    EXPECT_EQ(comp.envelope, e);
    // A louder sample moves the detector with the attack coefficient.
    comp.process(1.0);
    EXPECT_NEAR(comp.envelope, e + comp.attackDetector.coefficient * (0.0 - e), 1e-12);
}

TEST(SoftKneeCompressor, SilenceStaysSilentAndDrawsTheDetectorToTheKneesLowEnd)
{
    SoftKneeCompressor comp(64.0, 0.5, -32.0, 30.0, 30.0, 44100.0);
    for (int i = 0; i < 100000; ++i)
        ASSERT_EQ(comp.process(0.0), 0.0);
    EXPECT_NEAR(comp.envelope, comp.kneeLow, 1e-9);
}

TEST(SoftKneeCompressor, SettersKeepTheKneeConsistent)
{
    SoftKneeCompressor comp(64.0, 2.0, -32.0, 30.0, 30.0, 44100.0);
    auto consistent = [&] {
        EXPECT_DOUBLE_EQ(comp.kneeLow, comp.threshold - comp.knee / 2.0);
        EXPECT_DOUBLE_EQ(comp.kneeHigh, comp.threshold + comp.knee / 2.0);
        EXPECT_DOUBLE_EQ(comp.kneeSlope, (1.0 - comp.ratio) / (2.0 * comp.knee));
    };
    consistent();
    EXPECT_EQ(comp.kneeLow, -64.0);
    EXPECT_EQ(comp.kneeHigh, 0.0);
    comp.setThreshold(-20.0);
    consistent();
    comp.setKnee(10.0);
    consistent();
    comp.setRatio(0.25);
    consistent();
    comp.setTimeConstants(44.0, 66.0);
    EXPECT_EQ(comp.getAttackTime(), 44.0);
    EXPECT_EQ(comp.getReleaseTime(), 66.0);
    comp.setSampleRate(96000.0);
    EXPECT_DOUBLE_EQ(comp.attackDetector.coefficient, 1.0 - std::exp(-1000.0 / (44.0 * 96000.0)));
    EXPECT_DOUBLE_EQ(comp.releaseDetector.coefficient, 1.0 - std::exp(-1000.0 / (66.0 * 96000.0)));
    comp.process(0.5);
    comp.resetMemory();
    EXPECT_EQ(comp.envelope, 0.0);
}

TEST(SoftKneeCompressor, BlockFormEqualsSamplesInPlaceWithoutAllocating)
{
    SoftKneeCompressor a(64.0, 0.9, -32.0, 49.5, 49.5, 44100.0), b(64.0, 0.9, -32.0, 49.5, 49.5, 44100.0);
    std::vector<double> x(1024);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = 0.5 * std::sin(0.02 * static_cast<double>(i)) * (i > 500 ? 0.1 : 1.0);
    std::vector<double> expected(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        expected[i] = b.process(x[i]);
    testsupport::AllocationScope scope;
    a.process(x.data(), x.data(), static_cast<int>(x.size()));
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(x, expected);
}
