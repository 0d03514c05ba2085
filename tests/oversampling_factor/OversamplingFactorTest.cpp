#include "src/oversampling/factor/HBOversampler.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// A stand-in engine: passes its input through, counts its calls and records every rate it is
// given.
struct ProbeEngine
{
    double process(double x)
    {
        ++calls;
        return x;
    }
    void setSampleRate(double fs) { rates.push_back(fs); }
    long calls = 0;
    std::vector<double> rates;
};

// True when every half-band filter of the oversampler holds its cleared state.
template <class T>
bool allFiltersClear(const HBOversampler<T>& o)
{
    for (unsigned s = 0; s < o.stages; ++s)
        for (const CHalfBandFilter* filter : {o.up[s], o.down[s]})
        {
            if (filter->oldOut != 0.0)
                return false;
            for (const CAllPassFilterCascade* branch : {filter->filterA, filter->filterB})
                for (int i = 0; i < branch->count; ++i)
                    if (branch->sections[i]->x2 != 0.0 || branch->sections[i]->y2 != 0.0)
                        return false;
        }
    return true;
}

// Runs a few host samples of a ramp through every stage the current factor uses.
template <class T>
void dirty(HBOversampler<T>& o)
{
    for (int i = 1; i <= 16; ++i)
        o.processOversampled(0.1 * i, o.factor, 0);
}

constexpr double hostRate = 44100.0;

// A stand-in engine with memory and a curve, so that the order of its samples shows.
struct CurvedEngine
{
    double process(double x)
    {
        memory = 0.9 * memory + 0.1 * std::tanh(3.0 * x);
        return memory + x * x;
    }
    void processBlock(const double* in, double* out, int n)
    {
        for (int i = 0; i < n; ++i)
            out[i] = process(in[i]);
    }
    void setSampleRate(double) {}
    double memory = 0.0;
};
} // namespace

TEST(OversamplingFactor, BuildsThreeStagesAtTheMaximumAndLeavesTheEngineAlone)
{
    ProbeEngine engine;
    HBOversampler<ProbeEngine> o(&engine, 8, 12, false, hostRate);
    EXPECT_EQ(o.stages, 3u);
    EXPECT_EQ(o.factor, 8u);
    EXPECT_EQ(o.maxFactor, 8u);
    EXPECT_EQ(o.sampleRate, hostRate);
    EXPECT_TRUE(engine.rates.empty());
    EXPECT_EQ(engine.calls, 0);
}

TEST(OversamplingFactor, AChangeRetunesTheEngineAndClearsEveryFilter)
{
    struct Step
    {
        unsigned factor;
        bool retunes;
    };
    // From the starting factor 8: each step either retunes and clears, or changes nothing.
    const Step steps[] = {{4, true}, {4, false}, {2, true}, {8, true}, {8, false}, {2, true}};
    ProbeEngine engine;
    HBOversampler<ProbeEngine> o(&engine, 8, 12, false, hostRate);
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.factor);
        dirty(o);
        ASSERT_FALSE(allFiltersClear(o));
        const std::size_t retunesBefore = engine.rates.size();
        o.setOversamplingFactor(step.factor);
        EXPECT_EQ(o.factor, step.factor);
        if (step.retunes)
        {
            ASSERT_EQ(engine.rates.size(), retunesBefore + 1);
            EXPECT_EQ(engine.rates.back(), step.factor * hostRate);
            EXPECT_TRUE(allFiltersClear(o));
        }
        else
        {
            EXPECT_EQ(engine.rates.size(), retunesBefore);
            EXPECT_FALSE(allFiltersClear(o));
        }
    }
}

// Factors that pass the checks but that the stages cannot serve: 6 is even yet halves to 3,
// which would recurse past the last stage; 0 is even and no factor at all. Both are refused in
// every build: nothing changes.
TEST(OversamplingFactor, RefusesEvenFactorsThatAreNoPowerOfTwo)
{
    for (unsigned f : {6u, 0u})
    {
        SCOPED_TRACE(f);
        ProbeEngine engine;
        HBOversampler<ProbeEngine> o(&engine, 8, 12, false, hostRate);
        o.setOversamplingFactor(4);
        dirty(o);
        o.setOversamplingFactor(f);
        EXPECT_EQ(o.factor, 4u);
        EXPECT_EQ(engine.rates.size(), 1u);
        EXPECT_FALSE(allFiltersClear(o));
        const long before = engine.calls;
        o.processOversampled(0.5, o.factor, 0);
        EXPECT_EQ(engine.calls - before, 4);
    }
}

#if defined(NDEBUG)
// Without the checks a release build refuses odd and too large factors as well.
TEST(OversamplingFactor, ReleaseBuildRefusesOddAndTooLargeFactors)
{
    for (unsigned f : {1u, 3u, 5u, 16u, 32u})
    {
        SCOPED_TRACE(f);
        ProbeEngine engine;
        HBOversampler<ProbeEngine> o(&engine, 8, 12, false, hostRate);
        o.setOversamplingFactor(f);
        EXPECT_EQ(o.factor, 8u);
        EXPECT_TRUE(engine.rates.empty());
    }
}

// The construction checks are compiled out; a maximum that is no power of two is brought to
// the one below it, so the stage arrays serve every factor that can be stored.
TEST(OversamplingFactor, ReleaseBuildBringsTheMaximumToAPowerOfTwo)
{
    const struct
    {
        unsigned maxRate;
        unsigned expectedMax;
        unsigned expectedStages;
    } cases[] = {{6, 4, 2}, {4, 4, 2}, {2, 2, 1}, {0, 2, 1}, {16, 8, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.maxRate);
        ProbeEngine engine;
        HBOversampler<ProbeEngine> o(&engine, c.maxRate, 12, false, hostRate);
        EXPECT_EQ(o.maxFactor, c.expectedMax);
        EXPECT_EQ(o.factor, c.expectedMax);
        EXPECT_EQ(o.stages, c.expectedStages);
        o.processOversampled(1.0, o.factor, 0);
        EXPECT_EQ(engine.calls, static_cast<long>(c.expectedMax));
    }
}
#else
// Debug builds stop a programming error at the check, naming the logical source and the
// expression.
TEST(OversamplingFactorDeathTest, DebugBuildStopsOddAndTooLargeFactors)
{
    ProbeEngine engine;
    HBOversampler<ProbeEngine> o(&engine, 8, 12, false, hostRate);
    EXPECT_DEATH(o.setOversamplingFactor(16), "src/oversampling/HBOversamplerTemplate.*f<=maxFactor");
    EXPECT_DEATH(o.setOversamplingFactor(3), "src/oversampling/HBOversamplerTemplate.*f%2==0");
}

TEST(OversamplingFactorDeathTest, DebugBuildChecksTheConstructionArguments)
{
    ProbeEngine engine;
    const struct
    {
        unsigned maxRate;
        unsigned order;
        const char* message;
    } cases[] = {{0, 12, "maxRate>0"},
                 {7, 12, "maxRate%2==0"},
                 {8, 0, "order>0"},
                 {8, 11, "order%2==0"},
                 {8, 14, "order<=12"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        EXPECT_DEATH(HBOversampler<ProbeEngine>(&engine, c.maxRate, c.order, false, hostRate),
                     std::string("src/oversampling/HBOversamplerTemplate.*") + c.message);
    }
}
#endif

TEST(OversamplingFactor, PassesDcWithUnitGainAndCallsTheEngineFactorTimes)
{
    for (unsigned f : {2u, 4u, 8u})
    {
        SCOPED_TRACE(f);
        ProbeEngine engine;
        HBOversampler<ProbeEngine> o(&engine, 8, 12, false, hostRate);
        o.setOversamplingFactor(f);
        double y = 0.0;
        const int samples = 2000;
        for (int i = 0; i < samples; ++i)
            y = o.processOversampled(0.75, o.factor, 0);
        EXPECT_NEAR(y, 0.75, 1e-9);
        EXPECT_EQ(engine.calls, static_cast<long>(f) * samples);
    }
}

TEST(OversamplingFactor, ProcessingAndAFactorChangeDoNotAllocate)
{
    ProbeEngine engine;
    engine.rates.reserve(8);
    HBOversampler<ProbeEngine> o(&engine, 8, 12, false, hostRate);
    CurvedEngine curved;
    HBOversampler<CurvedEngine> blocks(&curved, 8, 12, false, hostRate);
    std::vector<double> x(200, 0.25);
    testsupport::AllocationScope scope;
    blocks.processOversampledBlock(x.data(), x.data(), static_cast<int>(x.size()), 8);
    for (unsigned f : {2u, 4u, 8u})
    {
        o.setOversamplingFactor(f);
        dirty(o);
    }
    EXPECT_EQ(scope.allocations(), 0u);
}

// The block form runs every half-band filter and the engine over the same samples in the same
// order as processOversampled, host sample by host sample: the results are the same exactly,
// for every factor argument (those counted as 2 or cut to the stages included), every stage
// count and filter set, and blocks longer than the oversampler takes at once. Up- and
// down-sampling around an engine run by the caller give the same too, and so do two
// oversamplers run side by side on two channels' blocks (upsampleBlocks, downsampleBlocks), each
// channel as its own oversampler alone, whichever form their filters take together.
TEST(OversamplingFactor, BlocksEqualTheSampleBySampleForm)
{
    struct Case
    {
        unsigned maxRate, order;
        bool steep;
    };
    const Case cases[] = {{8, 12, false}, {4, 4, true}, {2, 2, false}};
    std::vector<double> x(300), other(300);
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        x[i] = std::sin(0.07 * double(i)) + 0.3 * std::sin(0.61 * double(i));
        other[i] = 0.8 * std::cos(0.13 * double(i)) - 0.2 * std::sin(1.9 * double(i));
    }
    for (const Case& c : cases)
        for (unsigned f : {0u, 1u, 2u, 4u, 6u, 8u, 16u})
            for (int length : {1, 63, 64, 65, 300})
            {
                SCOPED_TRACE(testing::Message() << c.maxRate << " " << c.order << " f " << f << " length " << length);
                CurvedEngine e1, e2, e3, e4, e5, e6;
                HBOversampler<CurvedEngine> bySample(&e1, c.maxRate, c.order, c.steep, hostRate);
                HBOversampler<CurvedEngine> byBlock(&e2, c.maxRate, c.order, c.steep, hostRate);
                HBOversampler<CurvedEngine> byParts(&e3, c.maxRate, c.order, c.steep, hostRate);
                HBOversampler<CurvedEngine> otherBySample(&e4, c.maxRate, c.order, c.steep, hostRate);
                HBOversampler<CurvedEngine> pairLeft(&e5, c.maxRate, c.order, c.steep, hostRate);
                HBOversampler<CurvedEngine> pairRight(&e6, c.maxRate, c.order, c.steep, hostRate);
                std::vector<double> expected(x.size()), blocks(x.size()), parts(x.size());
                std::vector<double> otherExpected(x.size()), pairedLeft(x.size()), pairedRight(x.size());
                for (std::size_t i = 0; i < x.size(); ++i)
                {
                    expected[i] = bySample.processOversampled(x[i], f, 0);
                    otherExpected[i] = otherBySample.processOversampled(other[i], f, 0);
                }
                for (int at = 0; at < static_cast<int>(x.size()); at += length)
                {
                    const int n = std::min(length, static_cast<int>(x.size()) - at);
                    byBlock.processOversampledBlock(x.data() + at, blocks.data() + at, n, f);
                    for (int done = 0; done < n; done += HBOversampler<CurvedEngine>::blockFrames)
                    {
                        const int frames = std::min(n - done, HBOversampler<CurvedEngine>::blockFrames);
                        const int topFrames = frames * static_cast<int>(byParts.topRatio(f));
                        double* top = byParts.upsampleBlock(x.data() + at + done, frames, f);
                        e3.processBlock(top, top, topFrames);
                        byParts.downsampleBlock(parts.data() + at + done, frames, f);
                        double* leftTop;
                        double* rightTop;
                        HBOversampler<CurvedEngine>::upsampleBlocks(pairLeft, pairRight, x.data() + at + done,
                                                                    other.data() + at + done, frames, f, leftTop,
                                                                    rightTop);
                        e5.processBlock(leftTop, leftTop, topFrames);
                        e6.processBlock(rightTop, rightTop, topFrames);
                        HBOversampler<CurvedEngine>::downsampleBlocks(pairLeft, pairRight, pairedLeft.data() + at + done,
                                                                      pairedRight.data() + at + done, frames, f);
                    }
                }
                ASSERT_EQ(blocks, expected);
                ASSERT_EQ(parts, expected);
                ASSERT_EQ(pairedLeft, expected);
                ASSERT_EQ(pairedRight, otherExpected);
            }
}

TEST(OversamplingFactor, TopRatioIsTwoPerStageUsed)
{
    ProbeEngine engine;
    HBOversampler<ProbeEngine> o(&engine, 8, 12, false, hostRate);
    const struct
    {
        unsigned f, ratio;
    } cases[] = {{0, 2}, {1, 2}, {2, 2}, {4, 4}, {6, 8}, {8, 8}, {16, 8}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(o.topRatio(c.f), c.ratio) << c.f;
        const long before = engine.calls;
        o.processOversampled(0.5, c.f, 0);
        EXPECT_EQ(engine.calls - before, static_cast<long>(c.ratio)) << c.f;
    }
}
