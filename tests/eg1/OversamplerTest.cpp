#include "src/oversampling/HBOversampler.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Noise.h"
#include "tests/eg1/support/ReferenceFilter.h"
#include "tests/eg1/support/FrequencyAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace eg1test;

namespace
{
// Stand-in engines with the interface an oversampled engine offers.
struct IdentityEngine
{
    // Passes input through unchanged, so the output shows only the up and down filters' own
    // response.
    double process(double x) { return x; }
    // rate stays 0.0 until setSampleRate is called; tests read 0.0 as "the engine was never
    // retuned".
    void setSampleRate(double fs) { rate = fs; }
    double rate = 0.0;
};

struct RecordingEngine
{
    // Room for 65536 samples up front; the runs here record at most a few hundred per test, so
    // push_back never reallocates mid-run.
    RecordingEngine() { seen.reserve(1 << 16); }
    double process(double x)
    {
        // Records each top-rate sample in the order the oversampler hands it over, for call counts
        // and sample-order checks.
        seen.push_back(x);
        return x;
    }
    void setSampleRate(double fs) { rate = fs; }
    std::vector<double> seen;
    double rate = 0.0;
};

struct CubeEngine
{
    // Memoryless cubing: sin^3 = 0.75 sin x - 0.25 sin 3x, which gives the 0.75 fundamental and
    // 0.25 third harmonic the aliasing test expects.
    double process(double x) { return x * x * x; }
    // Rate is ignored because the cube has no state that depends on it.
    void setSampleRate(double) {}
};

// The factor change its owner carries out.
template <class T>
void changeFactor(HBOversampler<T>& o, unsigned f)
{
    // An unchanged factor returns before touching anything, so the engine keeps its rate and the
    // filters keep their state; factor 8 straight after construction therefore leaves rate at 0.0.
    if (f == o.factor)
        return;
    o.factor = f;
    // The engine runs at the top rate, e.g. factor 2 at 48000 gives 96000.
    o.processor->setSampleRate(f * o.sampleRate);
    // Every built stage is reset, not only those the new factor uses, so any later factor starts
    // from cleared filters.
    for (unsigned s = 0; s < o.stages; ++s)
    {
        o.up[s]->reset();
        o.down[s]->reset();
    }
}

// True only when every section of both cascades has all six histories at zero and oldOut is zero,
// i.e. the filter holds no state.
bool isFresh(const CHalfBandFilter& f)
{
    for (const CAllPassFilterCascade* c : {f.filterA, f.filterB})
        for (int i = 0; i < c->count; ++i)
        {
            const CAllPassFilter& s = *c->sections[i];
            if (s.x0 != 0.0 || s.x1 != 0.0 || s.x2 != 0.0 || s.y0 != 0.0 || s.y1 != 0.0 || s.y2 != 0.0)
                return false;
        }
    // oldOut is state too, so it must be zero for the filter to count as fresh.
    return f.oldOut == 0.0;
}
} // namespace

TEST(EarlierOversampler, ConstructionSizesTheStagesForTheMaximumFactor)
{
    struct Case
    {
        // requested is the constructor's factor; maxFactor and stages are what it must become,
        // with stages being log2 of maxFactor.
        unsigned requested, maxFactor, stages;
    };
    // Powers of two from 2 to 8 as asked; anything else is brought to the
    // nearest one below within 2..8, never to a count the arrays cannot serve.
    const Case cases[] = {{8, 8, 3}, {4, 4, 2}, {2, 2, 1},  {0, 2, 1},  {1, 2, 1},
                          {3, 2, 1}, {6, 4, 2}, {7, 4, 2},  {12, 8, 3}, {16, 8, 3},
                          {1024, 8, 3}, {0xFFFFFFFFu, 8, 3}};
    for (const Case& c : cases)
    {
        IdentityEngine engine;
        // Arguments: engine, requested factor, filter order 12, not steep, host rate 48000.
        HBOversampler<IdentityEngine> o(&engine, c.requested, 12, false, 48000.0);
        EXPECT_EQ(o.maxFactor, c.maxFactor) << c.requested;
        EXPECT_EQ(o.stages, c.stages) << c.requested;
        // The working factor starts at the maximum.
        EXPECT_EQ(o.factor, c.maxFactor) << c.requested;
        EXPECT_EQ(o.processor, &engine);
        EXPECT_EQ(o.sampleRate, 48000.0);
        EXPECT_EQ(engine.rate, 0.0) << "the engine is not touched";
        for (unsigned s = 0; s < o.stages; ++s)
        {
            ASSERT_NE(o.up[s], nullptr);
            ASSERT_NE(o.down[s], nullptr);
            EXPECT_NE(o.up[s], o.down[s]);
            // Order 12 gives six all-pass sections per cascade; the check reads the up filter's
            // first cascade and the down filter's second.
            EXPECT_EQ(o.up[s]->filterA->count, 6);
            EXPECT_EQ(o.down[s]->filterB->count, 6);
        }
    }
}

TEST(EarlierOversampler, ConstantPassesWithGainOneAtEveryFactor)
{
    struct Case
    {
        unsigned order;
        bool steep;
    };
    // Several orders and both steepness settings, each tried at every factor.
    const Case cases[] = {{12, false}, {12, true}, {8, false}, {4, true}, {2, false}};
    for (const Case& c : cases)
        for (unsigned f : {2u, 4u, 8u})
        {
            IdentityEngine engine;
            HBOversampler<IdentityEngine> o(&engine, 8, c.order, c.steep, 44100.0);
            changeFactor(o, f);
            double y = 0.0;
            // 3000 samples let the filters settle, so a constant input comes out within 1e-12 of
            // itself.
            for (int i = 0; i < 3000; ++i)
                y = o.processOversampled(-0.6, o.factor, 0);
            EXPECT_NEAR(y, -0.6, 1e-12) << "order " << c.order << " steep " << c.steep << " factor " << f;
        }
}

TEST(EarlierOversampler, EngineRunsFactorTimesPerHostSample)
{
    for (unsigned f : {2u, 4u, 8u})
    {
        RecordingEngine engine;
        HBOversampler<RecordingEngine> o(&engine, 8, 12, false, 44100.0);
        changeFactor(o, f);
        for (double x : testsupport::noise(100, f))
        {
            // Each host sample must add exactly f engine calls, one per top-rate sample.
            const std::size_t before = engine.seen.size();
            o.processOversampled(x, o.factor, 0);
            ASSERT_EQ(engine.seen.size() - before, f);
        }
        // An unchanged factor (8 is where it starts) leaves the engine's rate alone.
        EXPECT_EQ(engine.rate, f == 8u ? 0.0 : f * 44100.0);
    }
}

TEST(EarlierOversampler, EngineSeesTheTopRateStreamInTimeOrder)
{
    // At factor 4: stage 1 interpolates stage 0's A output first (its A then
    // B output), then stage 0's B output. Rebuilt here from separate filters.
    RecordingEngine engine;
    HBOversampler<RecordingEngine> o(&engine, 8, 12, false, 44100.0);
    changeFactor(o, 4u);
    // Separate filters with the oversampler's order and steepness: stage0 runs at twice the host
    // rate, stage1 at four times.
    CHalfBandFilter stage0(12, false), stage1(12, false);
    std::vector<double> expected;
    for (double x : testsupport::noise(200, 77))
    {
        o.processOversampled(x, o.factor, 0);
        double u0, u1, v0, v1, v2, v3;
        stage0.upsample(x, u0, u1);
        // stage1 carries state from u0 into u1, so these two calls must run in this order to match
        // the oversampler.
        stage1.upsample(u0, v0, v1);
        stage1.upsample(u1, v2, v3);
        expected.insert(expected.end(), {v0, v1, v2, v3});
    }
    // Exact equality: the oversampler must do the same arithmetic in the same order as this
    // rebuild.
    EXPECT_EQ(engine.seen, expected);
}

TEST(EarlierOversampler, OnlyTheStagesOfTheCurrentFactorTakePart)
{
    for (unsigned f : {2u, 4u, 8u})
    {
        IdentityEngine engine;
        HBOversampler<IdentityEngine> o(&engine, 8, 12, false, 44100.0);
        changeFactor(o, f);
        for (double x : testsupport::noise(50, 5))
            o.processOversampled(x, o.factor, 0);
        for (unsigned s = 0; s < o.stages; ++s)
        {
            // Stage s serves factor 2 << s (stage 0 at 2, 1 at 4, 2 at 8), so at factor 4 stages 0
            // and 1 run and stage 2 stays fresh.
            const bool used = (2u << s) <= f;
            EXPECT_EQ(!isFresh(*o.up[s]), used) << "factor " << f << " stage " << s;
            EXPECT_EQ(!isFresh(*o.down[s]), used) << "factor " << f << " stage " << s;
        }
    }
}

TEST(EarlierOversampler, FactorsTheStagesCannotServeStayInsideTheArrays)
{
    // Owners write factor themselves; a factor above the maximum runs the
    // engine at the last stage, one below 2 counts as 2, and one between two
    // powers of two takes the stage the halving reaches.
    struct Case
    {
        // calls is the expected number of engine runs per host sample for that maxFactor and
        // factor.
        unsigned maxFactor, factor, calls;
    };
    // Traced: max 2 with factor 8 or 64 caps at 2 runs; factor 0 or 1 gives 2; factor 6 with max 8
    // gives 8, factor 3 with max 4 gives 4.
    const Case cases[] = {{2, 8, 2}, {2, 64, 2}, {4, 8, 4}, {8, 16, 8}, {8, 0, 2}, {8, 1, 2}, {4, 3, 4}, {8, 6, 8}};
    for (const Case& c : cases)
    {
        RecordingEngine engine;
        HBOversampler<RecordingEngine> o(&engine, c.maxFactor, 12, false, 44100.0);
        // The factor goes straight to processOversampled, leaving o.factor and the engine rate
        // untouched.
        for (int i = 0; i < 10; ++i)
            o.processOversampled(0.25, c.factor, 0);
        EXPECT_EQ(engine.seen.size(), 10u * c.calls) << "max " << c.maxFactor << " factor " << c.factor;
    }
}

TEST(EarlierOversampler, FactorChangeRetunesTheEngineAndClearsEveryFilter)
{
    RecordingEngine engine;
    HBOversampler<RecordingEngine> o(&engine, 8, 12, false, 48000.0);
    // Runs at the starting factor 8, so every stage holds state before the change.
    for (double x : testsupport::noise(64, 1))
        o.processOversampled(x, o.factor, 0);
    changeFactor(o, 2u);
    // 2 times the 48000 host rate.
    EXPECT_EQ(engine.rate, 96000.0);
    for (unsigned s = 0; s < o.stages; ++s)
    {
        EXPECT_TRUE(isFresh(*o.up[s]));
        EXPECT_TRUE(isFresh(*o.down[s]));
    }
    // With every filter cleared, zero in must give exactly zero out: no tail from earlier input
    // may remain.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(o.processOversampled(0.0, o.factor, 0), 0.0);
}

TEST(EarlierOversampler, OversamplingKeepsTheCubesHarmonicsFromFoldingBack)
{
    // A 9 kHz sine at 44.1 kHz through x^3 makes a 27 kHz harmonic, which at
    // the host rate folds to 17.1 kHz. Run at 2x it lies in the decimator's
    // stopband and must not come back; the fundamental stays.
    const double rate = 44100.0;
    // 4410 samples at 44100 Hz span 0.1 s, so bin k is k times 10 Hz: bin 900 is 9 kHz, bin 1710
    // is 17.1 kHz.
    const int n = 4410; // 10 Hz bins
    const int fundamental = 900, folded = 1710;
    CubeEngine cube;
    HBOversampler<CubeEngine> o(&cube, 8, 12, false, rate);
    changeFactor(o, 2u);
    std::vector<double> y;
    // Three windows are run and only the last is analysed, so the filters' start-up transient is
    // excluded; 9 kHz fills whole cycles in it.
    for (int i = 0; i < 3 * n; ++i)
        y.push_back(o.processOversampled(std::sin(2.0 * pi * 9000.0 * i / rate), o.factor, 0));
    const double* window = y.data() + 2 * n;
    // 0.75 is the fundamental's share of sin^3.
    EXPECT_NEAR(binAmplitude(window, n, fundamental), 0.75, 1e-3);
    EXPECT_LT(decibels(binAmplitude(window, n, folded)), -140.0);

    std::vector<double> plain;
    // Cubing at the host rate: the 27 kHz harmonic lands at 44.1 - 27 = 17.1 kHz with its full
    // 0.25 amplitude.
    for (int i = 0; i < n; ++i)
        plain.push_back(std::pow(std::sin(2.0 * pi * 9000.0 * i / rate), 3.0));
    EXPECT_NEAR(binAmplitude(plain.data(), n, folded), 0.25, 1e-9) << "without oversampling the harmonic folds back";
}

TEST(EarlierOversampler, ProcessingDoesNotAllocate)
{
    IdentityEngine engine;
    HBOversampler<IdentityEngine> o(&engine, 8, 12, false, 44100.0);
    // The scope opens after construction, so only factor changes, filter resets and processing at
    // all three factors are counted.
    testsupport::AllocationScope scope;
    for (unsigned f : {8u, 4u, 2u})
    {
        changeFactor(o, f);
        for (int i = 0; i < 256; ++i)
            o.processOversampled(0.01 * i, o.factor, 0);
    }
    EXPECT_EQ(scope.allocations(), 0u);
}
