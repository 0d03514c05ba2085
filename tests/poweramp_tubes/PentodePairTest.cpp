#include "poweramp/oversampling/HBOversampler.h"
#include "poweramp/tubes/PentodePair.h"
#include "tests/poweramp_tubes/support/PentodeOracle.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ConcurrentRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tubeoracle;

namespace
{
constexpr double bias = -45.0;
constexpr double gainOffset = -1.020117;
constexpr double pi = 3.14159265358979323846;

// The DC filter's coefficient at the rate: alpha = k / (1 + k), k = fs / (2 pi 10 Hz).
double alphaAt(double fs)
{
    const double k = fs / (2.0 * pi * 10.0);
    return k / (1.0 + k);
}

// The pair's grid inputs for its type: 12 V further negative for the KT88.
double gridBias(int type)
{
    return type == KT88 ? bias - 12.0 : bias;
}
} // namespace

// The pair is settled at construction: the type that ended the charge loop answers silence with
// less than 1e-9, the other two with small values that keep decaying, although the two sides idle
// 15 to 26 V apart.
TEST(PentodePair, SettlesAtConstruction)
{
    QLLNPentodePair pair(GC6L6, bias, gainOffset, 44100.0);
    EXPECT_EQ(pair.sampleRate, 44100.0);
    int settled = 0;
    for (int type : {EL34, GC6L6, KT88})
    {
        SCOPED_TRACE(type);
        const double idleDifference = pair.pairs[type]->stageA->processDC(gridBias(type)) -
                                      pair.pairs[type]->stageB->processDC(gridBias(type));
        EXPECT_GT(std::fabs(idleDifference), 10.0);
        pair.setPentodeType(static_cast<PentodeType>(type));
        const double first = pair.process(0.0);
        const double second = pair.process(0.0);
        EXPECT_LT(std::fabs(first), 1e-8);
        EXPECT_LT(std::fabs(second), std::fabs(first));
        if (std::fabs(first) <= 1e-9)
            ++settled;
        // Back at the rate it was built with.
        EXPECT_EQ(pair.pairs[type]->sampleRate, 44100.0);
        EXPECT_DOUBLE_EQ(pair.pairs[type]->filter.alpha, alphaAt(44100.0));
    }
    EXPECT_GE(settled, 1);
}

// After a signal, clearing the filters and putting the charge back makes the pair sound exactly as
// a newly built one (retuned to the same rate) does; clearing alone starts from the idle plate
// difference instead.
TEST(PentodePair, RestoredChargeSoundsAsANewPair)
{
    for (int type : {EL34, GC6L6, KT88})
    {
        SCOPED_TRACE(type);
        QLLNPentodePair used(static_cast<PentodeType>(type), bias, gainOffset, 44100.0);
        QLLNPentodePair fresh(static_cast<PentodeType>(type), bias, gainOffset, 44100.0);
        used.setSampleRate(176400.0);
        fresh.setSampleRate(176400.0);
        std::vector<double> x(4000), y(4000), expected(4000);
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = 30.0 * std::sin(0.01 * static_cast<double>(i));
        used.process(x.data(), y.data(), 4000);
        used.resetFilters();
        used.restoreCharge();
        used.process(x.data(), y.data(), 4000);
        fresh.process(x.data(), expected.data(), 4000);
        EXPECT_EQ(y, expected);
        used.resetFilters();
        EXPECT_GT(std::fabs(used.process(0.0)), 1.0);
    }
}

// From cleared filters the first output is alpha (stage A's plate - stage B's plate), each plate
// solved by the oracle at the input that side receives: bias + x and bias + gainOffset x, both 12 V
// lower for the KT88.
TEST(PentodePair, RoutesEachSideItsInput)
{
    QLLNPentodePair pair(GC6L6, bias, gainOffset, 44100.0);
    const double alpha = alphaAt(44100.0);
    for (int type : {EL34, GC6L6, KT88})
        for (double x : {0.0, 3.0, -7.5})
        {
            SCOPED_TRACE(::testing::Message() << "type " << type << " x " << x);
            pair.setPentodeType(static_cast<PentodeType>(type));
            pair.resetFilters();
            const double out = pair.process(x);
            const Stage a = pushPullStage(type, false), b = pushPullStage(type, true);
            const real vpA = a.solveFromIdle(gridBias(type) + x)[3];
            const real vpB = b.solveFromIdle(gridBias(type) + gainOffset * x)[3];
            EXPECT_NEAR(out, alpha * static_cast<double>(vpA - vpB), 2e-5);
        }
}

// Around the bias, the pair amplifies a small signal by alpha-filtered (vpA' - gainOffset vpB'),
// the two plates' slopes from the oracle: side B gets the input inverted and 2 % larger, so the two
// plates' swings add.
TEST(PentodePair, SmallSignalGainIsThatOfBothPlates)
{
    const double fs = 4 * 44100.0;
    const double f = 1000.0, amplitude = 0.01;
    for (int type : {EL34, GC6L6, KT88})
    {
        SCOPED_TRACE(type);
        QLLNPentodePair pair(static_cast<PentodeType>(type), bias, gainOffset, 44100.0);
        pair.setSampleRate(fs);
        const Stage a = pushPullStage(type, false), b = pushPullStage(type, true);
        const real h = 0.01L;
        const real slopeA = (a.solveFromIdle(gridBias(type) + h)[3] - a.solveFromIdle(gridBias(type) - h)[3]) / (2 * h);
        const real slopeB = (b.solveFromIdle(gridBias(type) + h)[3] - b.solveFromIdle(gridBias(type) - h)[3]) / (2 * h);
        const double gain = static_cast<double>(slopeA - gainOffset * slopeB);
        EXPECT_LT(slopeA, 0.0);
        EXPECT_LT(slopeB, 0.0);

        // The filter's response at f: alpha (1 - z^-1) / (1 - alpha z^-1).
        const double alpha = alphaAt(fs), w = 2.0 * pi * f / fs;
        const double num = std::hypot(1.0 - std::cos(w), std::sin(w));
        const double den = std::hypot(1.0 - alpha * std::cos(w), alpha * std::sin(w));
        const double expected = amplitude * std::fabs(gain) * alpha * num / den;

        // Settle a second, then fit a sine over a whole number of periods.
        const int period = static_cast<int>(fs / f + 0.5);
        const int n = static_cast<int>(fs) + 100 * period;
        double sx = 0, cx = 0, ss = 0, cc = 0, sc = 0;
        for (int i = 0; i < n; ++i)
        {
            const double phase = w * i;
            const double y = pair.process(amplitude * std::sin(phase));
            if (i < n - 100 * period)
                continue;
            sx += y * std::sin(phase);
            cx += y * std::cos(phase);
            ss += std::sin(phase) * std::sin(phase);
            cc += std::cos(phase) * std::cos(phase);
            sc += std::sin(phase) * std::cos(phase);
        }
        const double det = ss * cc - sc * sc;
        const double s = (sx * cc - cx * sc) / det, c = (cx * ss - sx * sc) / det;
        EXPECT_NEAR(std::hypot(s, c), expected, 1e-6 * expected);
        // The plates fall as the grids rise: the output is inverted.
        EXPECT_LT(s, 0.0);
    }
}

TEST(PentodePair, BlockFormIsTheSingleSampleForm)
{
    for (int type : {EL34, GC6L6, KT88})
    {
        SCOPED_TRACE(type);
        QLLNPentodePair block(static_cast<PentodeType>(type), bias, gainOffset, 44100.0);
        QLLNPentodePair single(static_cast<PentodeType>(type), bias, gainOffset, 44100.0);
        std::vector<double> in(500), out(500);
        for (int i = 0; i < 500; ++i)
            in[i] = 60.0 * std::sin(0.01 * i) * std::sin(0.37 * i);
        block.process(in.data(), out.data(), 500);
        for (int i = 0; i < 500; ++i)
        {
            const double expected = single.process(in[i]);
            // The KT88's shift is added to the bias first in a block and last for a sample.
            if (type == KT88)
                ASSERT_NEAR(out[i], expected, 1e-11 * (1.0 + std::fabs(expected))) << i;
            else
                ASSERT_EQ(out[i], expected) << i;
        }
        // In place gives the same.
        QLLNPentodePair inPlace(static_cast<PentodeType>(type), bias, gainOffset, 44100.0);
        std::vector<double> x = in;
        inPlace.process(x.data(), x.data(), 500);
        EXPECT_EQ(x, out);
        block.process(in.data(), out.data(), 0);
        block.process(in.data(), out.data(), -1);
    }
}

// A type outside 0..2 passes the input through, in the single-sample form and in the block form
// alike: a block's output buffer never keeps what it held before.
TEST(PentodePair, UnknownTypePassesTheInputThrough)
{
    QLLNPentodePair pair(EL34, bias, gainOffset, 44100.0);
    for (int type : {-1, 3, 1000})
    {
        pair.setPentodeType(static_cast<PentodeType>(type));
        EXPECT_EQ(pair.process(0.25), 0.25);
        std::vector<double> in = {0.1, -0.2, 0.3}, out = {9.0, 9.0, 9.0};
        pair.process(in.data(), out.data(), 3);
        EXPECT_EQ(out, in);
        pair.process(in.data(), in.data(), 3);
        EXPECT_EQ(in, (std::vector<double>{0.1, -0.2, 0.3}));
    }
}

// An input far outside the tables holds both sides at their tables' ends: the output stops
// changing and the filter takes it back to 0 at its 10 Hz rate, exactly alpha per sample.
TEST(PentodePair, InputBeyondTheTablesDecaysAtTheFilterRate)
{
    for (double x : {1e6, -1e6})
    {
        QLLNPentodePair pair(KT88, bias, gainOffset, 96000.0);
        const double alpha = alphaAt(96000.0);
        double previous = pair.process(x);
        for (int i = 0; i < 1000; ++i)
        {
            const double y = pair.process(x);
            ASSERT_EQ(y, previous * alpha) << i;
            previous = y;
        }
    }
}

TEST(PentodePair, SampleRateReachesEveryFilter)
{
    QLLNPentodePair pair(EL34, bias, gainOffset, 44100.0);
    pair.setSampleRate(352800.0);
    EXPECT_EQ(pair.sampleRate, 352800.0);
    for (PushPullPentodeCoupledStages* p : pair.pairs)
    {
        EXPECT_EQ(p->sampleRate, 352800.0);
        EXPECT_DOUBLE_EQ(p->inverseSampleRate, 1.0 / 352800.0);
        EXPECT_DOUBLE_EQ(p->filter.alpha, alphaAt(352800.0));
        EXPECT_EQ(p->stageA->sampleRate, 352800.0);
        EXPECT_EQ(p->stageB->filter.sampleRate, 352800.0);
    }
}

TEST(PentodePair, SettersTakeEffectAtTheNextSample)
{
    QLLNPentodePair pair(EL34, bias, gainOffset, 44100.0);
    pair.resetFilters();
    const double atBias = pair.process(0.0);
    pair.resetFilters();
    pair.setBias(-60.0);
    const double lower = pair.process(0.0);
    pair.resetFilters();
    pair.setBias(-30.0);
    const double higher = pair.process(0.0);
    EXPECT_NE(atBias, lower);
    EXPECT_NE(atBias, higher);
    // Side B (5 % more of everything) conducts more at every bias: A - B grows as the bias falls.
    EXPECT_GT(lower, atBias);
    EXPECT_GT(atBias, higher);

    pair.setBias(bias);
    pair.resetFilters();
    pair.setGainOffset(1.0);
    const double sameSign = pair.process(5.0);
    pair.resetFilters();
    pair.setGainOffset(gainOffset);
    const double opposite = pair.process(5.0);
    // With both sides driven alike the plates move together and their difference barely changes.
    EXPECT_LT(std::fabs(sameSign - atBias), 0.2 * std::fabs(opposite - atBias));
}

// Settings written from another thread while blocks run: every block uses one value of each
// setting throughout (old or new), so it equals a block processed with one of the combinations.
TEST(PentodePair, ABlockUsesOneValueOfEachSettingThroughout)
{
    QLLNPentodePair pair(EL34, bias, gainOffset, 44100.0);
    const int n = 64;
    std::vector<double> in(n);
    for (int i = 0; i < n; ++i)
        in[i] = 20.0 * std::sin(0.3 * i);
    const PentodeType types[2] = {EL34, KT88};
    const double biases[2] = {-45.0, -52.0};
    std::vector<double> reference[2][2];
    for (int t = 0; t < 2; ++t)
        for (int b = 0; b < 2; ++b)
        {
            pair.setPentodeType(types[t]);
            pair.setBias(biases[b]);
            pair.resetFilters();
            reference[t][b].resize(n);
            pair.process(in.data(), reference[t][b].data(), n);
        }
    std::vector<double> out(n);
    int mixed = 0;
    testsupport::runAlongside(
        [&](int round) {
            pair.setPentodeType(types[round % 2]);
            pair.setBias(biases[(round / 2) % 2]);
        },
        2000,
        [&](int) {
            pair.resetFilters();
            pair.process(in.data(), out.data(), n);
            bool matches = false;
            for (int t = 0; t < 2; ++t)
                for (int b = 0; b < 2; ++b)
                    matches = matches || out == reference[t][b];
            mixed += matches ? 0 : 1;
        });
    EXPECT_EQ(mixed, 0);
}

TEST(PentodePair, ProcessingAllocatesNothing)
{
    QLLNPentodePair pair(GC6L6, bias, gainOffset, 44100.0);
    std::vector<double> in(512, 0.5), out(512);
    testsupport::AllocationScope scope;
    double sum = 0.0;
    for (int type : {0, 1, 2, 7})
    {
        pair.setPentodeType(static_cast<PentodeType>(type));
        pair.setBias(-50.0);
        pair.setGainOffset(-1.0);
        pair.process(in.data(), out.data(), 512);
        sum += pair.process(0.1) + out[511];
    }
    pair.setSampleRate(88200.0);
    pair.resetFilters();
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_TRUE(std::isfinite(sum));
}

// The pair as the block oversampler's processor, as the effect runs it: the result does not depend
// on how the host splits its blocks, and a loud signal comes out finite and bounded at every
// factor.
TEST(PentodePair, OversampledPairIsIndependentOfTheBlockSplit)
{
    const int total = 2048;
    std::vector<double> signal(total);
    for (int i = 0; i < total; ++i)
        signal[i] = 40.0 * std::sin(2.0 * pi * 220.0 * i / 44100.0);
    for (unsigned factor : {2u, 4u, 8u})
    {
        SCOPED_TRACE(factor);
        QLLNPentodePair wholePair(GC6L6, bias, gainOffset, 44100.0), splitPair(GC6L6, bias, gainOffset, 44100.0);
        HBOversampler<QLLNPentodePair> whole(&wholePair, 8, 12, false, 44100.0);
        HBOversampler<QLLNPentodePair> split(&splitPair, 8, 12, false, 44100.0);
        whole.allocateBuffers(total);
        split.allocateBuffers(256);
        for (HBOversampler<QLLNPentodePair>* o : {&whole, &split})
        {
            o->setOversamplingFactor(factor);
            o->setSampleRate(44100.0);
            o->resetFilters();
        }
        EXPECT_EQ(wholePair.sampleRate, factor * 44100.0);
        std::vector<double> a = signal, b = signal;
        whole.processOversampled(a.data(), a.data(), total, whole.factor, 0);
        for (int start = 0, k = 0; start < total; ++k)
        {
            const int n = std::min(total - start, k % 3 == 0 ? 256 : 77);
            split.processOversampled(b.data() + start, b.data() + start, n, split.factor, 0);
            start += n;
        }
        ASSERT_EQ(a, b);
        double peak = 0.0;
        for (double y : a)
        {
            ASSERT_TRUE(std::isfinite(y));
            peak = std::fmax(peak, std::fabs(y));
        }
        // Both plates swing between their cut-off and their bottom: hundreds of volts, never more
        // than the supply can give.
        EXPECT_GT(peak, 100.0);
        EXPECT_LT(peak, 900.0);
    }
}
