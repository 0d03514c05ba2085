/*
 * Runs the shared direct-form checks on DFI and DFII, then tests the DC-blocking filter alone. It
 * checks the filter's default and derived coefficient, its step and sine responses against an
 * analogue RC high-pass, preset and reset memory, and whether block processing, split or in place,
 * gives the same samples as one call per sample.
 */
#include "src/filters/DCFilter.h"
#include "src/filters/DFI.h"
#include "src/filters/DFII.h"
#include "tests/support/Noise.h"
#include "tests/eg1/support/DirectFormChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace eg1test
{
using Forms = ::testing::Types<DFI, DFII>;
// Instantiates the typed DirectFormTest pattern once for DFI and once for DFII, under the prefix
// Earlier.
INSTANTIATE_TYPED_TEST_SUITE_P(Earlier, DirectFormTest, Forms);
} // namespace eg1test

TEST(EarlierDFII, ClearHistoryMatchesResetMemory)
{
    const double a[] = {1.0, -0.9};
    const double b[] = {1.0, 0.0};
    DFII f(1);
    for (int n = 0; n < 10; ++n)
        f.process(1.0, a, b);
    // Ten unit inputs leave nonzero history, so zeros after clearHistory show that it clears the
    // same state resetMemory would.
    f.clearHistory();
    EXPECT_EQ(f.w[0], 0.0);
    EXPECT_EQ(f.w[1], 0.0);
    EXPECT_EQ(f.process(0.0, a, b), 0.0);
}

TEST(EarlierDFI, HistoriesAreOldestFirst)
{
    const double a[] = {1.0, 0.0, 0.0};
    const double b[] = {1.0, 0.0, 0.0};
    DFI f(2);
    f.process(1.0, a, b);
    f.process(2.0, a, b);
    f.process(3.0, a, b);
    // After inputs 1, 2, 3, index 0 holds the oldest input and index 2 the newest.
    EXPECT_EQ(f.inputHistory[0], 1.0);
    EXPECT_EQ(f.inputHistory[2], 3.0);
    EXPECT_EQ(f.outputHistory[1], 2.0);
}

namespace
{
constexpr double twoPi = 6.283185307179586;

double alphaFor(double cutoff, double rate)
{
    const double k = rate / (twoPi * cutoff);
    return k / (1.0 + k);
}
} // namespace

TEST(EarlierDCFilter, DefaultIsOneHertzAt44100)
{
    DCFilter f;
    EXPECT_EQ(f.cutoff, 1.0);
    EXPECT_EQ(f.sampleRate, 44100.0);
    EXPECT_EQ(f.alpha, 0.9998575444391725);
    EXPECT_EQ(f.x1, 0.0);
    EXPECT_EQ(f.y1, 0.0);
}

TEST(EarlierDCFilter, StepGivesAlphaThenDecaysTowardZero)
{
    DCFilter f;
    // The first output of a unit step is alpha. Under constant input each later output is expected
    // to shrink by alpha, which over 3 s at 1 Hz leaves about exp(-6 pi).
    EXPECT_EQ(f.process(1.0), f.alpha);
    double previous = f.alpha;
    for (int n = 1; n < 44100 * 3; ++n)
    {
        const double y = f.process(1.0);
        ASSERT_LT(y, previous);
        ASSERT_GT(y, 0.0);
        previous = y;
    }
    // Three seconds at a 1 Hz corner: exp(-2 pi 3) of the step is left.
    EXPECT_NEAR(previous, std::exp(-twoPi * 3.0), 1e-6);
}

TEST(EarlierDCFilter, AlphaFollowsCutoffAndRate)
{
    const std::tuple<double, double> cases[] = {{20.0, 48000.0}, {5.0, 44100.0}, {1.0, 352800.0}, {200.0, 96000.0}};
    for (const auto& [cutoff, rate] : cases)
    {
        DCFilter direct(cutoff, rate);
        EXPECT_NEAR(direct.alpha, alphaFor(cutoff, rate), 1e-15) << cutoff << " Hz at " << rate;
        DCFilter set;
        set.setFrequency(cutoff);
        set.setSampleRate(rate);
        EXPECT_EQ(set.alpha, direct.alpha);
        // Writing the fields directly and calling updateCoefficient must give the default
        // coefficient bit for bit.
        set.cutoff = 1.0;
        set.sampleRate = 44100.0;
        set.updateCoefficient();
        EXPECT_EQ(set.alpha, DCFilter().alpha);
    }
}

TEST(EarlierDCFilter, MatchesTheAnalogueHighPassWellBelowTheSampleRate)
{
    // |H(jw)| = w RC / sqrt(1 + (w RC)^2) for an RC high-pass.
    const double rate = 48000.0, cutoff = 20.0;
    const double RC = 1.0 / (twoPi * cutoff);
    for (double hz : {5.0, 20.0, 80.0, 400.0})
    {
        DCFilter f(cutoff, rate);
        double peak = 0.0;
        const int n = static_cast<int>(rate * 3.0);
        for (int i = 0; i < n; ++i)
        {
            const double y = f.process(std::sin(twoPi * hz * i / rate));
            // Only the last two periods are measured, e.g. 19200 samples at 5 Hz, so the start-up
            // transient has died out. At 20 Hz, wRC is 1 and the expected peak is about 0.707.
            if (i > n - static_cast<int>(rate / hz) * 2)
                peak = std::max(peak, std::fabs(y));
        }
        const double wRC = twoPi * hz * RC;
        const double analogue = wRC / std::sqrt(1.0 + wRC * wRC);
        EXPECT_NEAR(peak, analogue, 0.01 * analogue) << hz << " Hz";
    }
}

TEST(EarlierDCFilter, PresetMemoryStartsSettled)
{
    for (double v : {1.0, -0.3, 250.0})
    {
        DCFilter f(20.0, 48000.0);
        // With the previous input preset to v and the previous output to 0, a constant input v is
        // expected to give exactly zero from the first sample.
        f.setMemory(v, 0.0);
        for (int n = 0; n < 100; ++n)
            ASSERT_EQ(f.process(v), 0.0);
    }
}

TEST(EarlierDCFilter, RateAndCutoffChangesKeepTheMemory)
{
    DCFilter f(20.0, 48000.0);
    f.process(0.7);
    const double x1 = f.x1, y1 = f.y1;
    f.setSampleRate(96000.0);
    f.setFrequency(10.0);
    EXPECT_EQ(f.x1, x1);
    EXPECT_EQ(f.y1, y1);
    f.resetMemory();
    EXPECT_EQ(f.x1, 0.0);
    EXPECT_EQ(f.y1, 0.0);
    EXPECT_EQ(f.process(0.0), 0.0);
}

TEST(EarlierDCFilter, BlockProcessingMatchesSampleBySampleAndWorksInPlace)
{
    const std::vector<double> x = testsupport::noise(300, 4);
    DCFilter single(30.0, 44100.0), blocked(30.0, 44100.0), inPlace(30.0, 44100.0);
    std::vector<double> ref;
    for (double v : x)
        ref.push_back(single.process(v));
    std::vector<double> out(x.size());
    blocked.process(x.data(), out.data(), 101);
    // A count of -1 must write nothing and leave the state alone, so the next call continues from
    // sample 101.
    blocked.process(x.data() + 101, out.data() + 101, -1);
    blocked.process(x.data() + 101, out.data() + 101, 199);
    EXPECT_EQ(out, ref);
    std::vector<double> buffer = x;
    inPlace.process(buffer.data(), buffer.data(), static_cast<int>(buffer.size()));
    EXPECT_EQ(buffer, ref);
}
