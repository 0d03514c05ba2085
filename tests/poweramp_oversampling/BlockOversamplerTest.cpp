#include "poweramp/oversampling/HBOversampler.h"
#include "src/oversampling/HalfBandFilter.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
// A memoryless nonlinearity as the processor: its output depends on nothing but the sample, so
// the order in which the stages hand it samples cannot matter.
struct Shaper
{
    static double shape(double x) { return std::tanh(3.0 * x) + 0.1 * x * x; }
    void process(const double* in, double* out, int n)
    {
        for (int i = 0; i < n; ++i)
            out[i] = shape(in[i]);
        ++blocks;
    }
    void setSampleRate(double fs)
    {
        rate = fs;
        ++rateCalls;
    }
    void resetFilters() { ++resets; }
    double rate = 0.0;
    int rateCalls = 0;
    int resets = 0;
    int blocks = 0;
};

// Records the block lengths it is handed; passes the samples through.
struct Recorder
{
    void process(const double* in, double* out, int n)
    {
        lengths.push_back(n);
        for (int i = 0; i < n; ++i)
            out[i] = in[i];
    }
    void setSampleRate(double fs) { rate = fs; }
    void resetFilters() {}
    std::vector<int> lengths;
    double rate = 0.0;
};

typedef HBOversampler<Shaper> Oversampler;

// The earlier generation's per-sample recursion written out over its half-band filters: the
// reference that the block oversampler must equal sample for sample.
struct PerSampleReference
{
    CHalfBandFilter up[3] = {CHalfBandFilter(12, false), CHalfBandFilter(12, false), CHalfBandFilter(12, false)};
    CHalfBandFilter down[3] = {CHalfBandFilter(12, false), CHalfBandFilter(12, false), CHalfBandFilter(12, false)};

    double process(double x, unsigned f, unsigned stage)
    {
        double u0, u1, y0, y1;
        up[stage].upsample(x, u0, u1);
        if (f == 2 || stage == 2)
        {
            y0 = Shaper::shape(u0);
            y1 = Shaper::shape(u1);
        }
        else
        {
            y0 = process(u0, f / 2, stage + 1);
            y1 = process(u1, f / 2, stage + 1);
        }
        double out;
        down[stage].downsample(y0, y1, out);
        return out;
    }

    void reset()
    {
        for (int s = 0; s < 3; ++s)
        {
            up[s].reset();
            down[s].reset();
        }
    }
};

bool aligned16(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p) % 16 == 0;
}
} // namespace

TEST(BlockOversampler, BuildsOneUpsamplerAndDownsamplerPerStage)
{
    Shaper shaper;
    const struct
    {
        unsigned maximum;
        unsigned stages;
    } cases[] = {{8, 3}, {4, 2}, {2, 1}, {0, 1}, {1, 1}, {6, 2}, {16, 3}};
    for (const auto& c : cases)
    {
        Oversampler o(&shaper, c.maximum, 12, false, 44100.0);
        EXPECT_EQ(o.stages, c.stages) << c.maximum;
        EXPECT_EQ(o.factor, o.maxFactor);
        EXPECT_EQ(o.maxFactor, 1u << c.stages);
        for (unsigned s = 0; s < o.stages; ++s)
        {
            ASSERT_NE(o.upsamplers[s], nullptr);
            ASSERT_NE(o.downsamplers[s], nullptr);
            EXPECT_EQ(o.upsamplers[s]->count, 6);
            EXPECT_EQ(o.upBuffers[s], nullptr);
            EXPECT_EQ(o.downBuffers[s], nullptr);
        }
    }
    // Order and steepness select nothing, and the processor is not touched.
    Oversampler steep(&shaper, 8, 4, true, 48000.0);
    EXPECT_EQ(steep.upsamplers[0]->coefficients[0], PolyphaseFilter::defaultA[0]);
    EXPECT_EQ(steep.sampleRate, 48000.0);
    EXPECT_EQ(shaper.rateCalls, 0);
}

// The block oversampler against the per-sample recursion over the earlier half-band filters, for
// every factor, over blocks of uneven sizes and across a change of factor, which clears both.
TEST(BlockOversampler, EqualsThePerSampleRecursionSampleForSample)
{
    const std::vector<double> x = testsupport::noise(6000, 23);
    Shaper shaper;
    Oversampler o(&shaper, 8, 12, false, 44100.0);
    o.allocateBuffers(512);
    PerSampleReference reference;
    const int sizes[] = {512, 1, 77, 256, 3, 500, 64};
    std::size_t at = 0;
    int block = 0;
    for (unsigned f : {8u, 2u, 4u, 8u})
    {
        o.setOversamplingFactor(f);
        reference.reset();
        for (int b = 0; b < 6; ++b, ++block)
        {
            const int n = sizes[block % 7];
            std::vector<double> chunk(x.begin() + at, x.begin() + at + n);
            o.processOversampled(chunk.data(), chunk.data(), n, o.factor, 0);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(chunk[i], reference.process(x[at + i], f, 0)) << "factor " << f << " sample " << at + i;
            at += n;
        }
    }
}

// The processor gets f times as many samples per host block, at f times the host rate.
TEST(BlockOversampler, ProcessorRunsAtTheFactorTimesTheRate)
{
    Recorder recorder;
    HBOversampler<Recorder> o(&recorder, 8, 12, false, 44100.0);
    o.allocateBuffers(128);
    std::vector<double> block(100, 0.25);
    for (unsigned f : {2u, 4u, 8u})
    {
        o.setOversamplingFactor(f);
        EXPECT_EQ(recorder.rate, f * 44100.0);
        recorder.lengths.clear();
        o.processOversampled(block.data(), block.data(), 100, o.factor, 0);
        ASSERT_EQ(recorder.lengths.size(), 1u);
        EXPECT_EQ(recorder.lengths[0], static_cast<int>(100 * f));
    }
    o.setSampleRate(48000.0);
    EXPECT_EQ(o.sampleRate, 48000.0);
    EXPECT_EQ(recorder.rate, 8 * 48000.0);
}

// Only a different factor retunes the processor and clears the filters; factors that are not a
// power of two within 2..maximum are refused.
TEST(BlockOversampler, FactorChangeRetunesAndClears)
{
    Shaper shaper;
    Oversampler o(&shaper, 8, 12, false, 44100.0);
    o.allocateBuffers(64);
    std::vector<double> x = testsupport::noise(64, 2);
    o.processOversampled(x.data(), x.data(), 64, o.factor, 0);
    const double memory = o.upsamplers[0]->outputMemory[0];
    ASSERT_NE(memory, 0.0);
    o.setOversamplingFactor(8);
    EXPECT_EQ(shaper.rateCalls, 0);
    EXPECT_EQ(o.upsamplers[0]->outputMemory[0], memory);
    for (unsigned bad : {0u, 1u, 3u, 6u, 16u})
    {
        o.setOversamplingFactor(bad);
        EXPECT_EQ(o.factor, 8u);
    }
    EXPECT_EQ(shaper.rateCalls, 0);
    o.setOversamplingFactor(4);
    EXPECT_EQ(o.factor, 4u);
    EXPECT_EQ(shaper.rateCalls, 1);
    EXPECT_EQ(shaper.rate, 4 * 44100.0);
    for (unsigned s = 0; s < o.stages; ++s)
        for (int k = 0; k < 12; ++k)
        {
            ASSERT_EQ(o.upsamplers[s]->inputMemory[k], 0.0);
            ASSERT_EQ(o.downsamplers[s]->outputMemory[k], 0.0);
        }
}

// At factor 2 only the first stage's filters run.
TEST(BlockOversampler, FactorTwoUsesOnlyTheFirstStage)
{
    Shaper shaper;
    Oversampler o(&shaper, 8, 12, false, 44100.0);
    o.allocateBuffers(64);
    o.setOversamplingFactor(2);
    std::vector<double> x = testsupport::noise(64, 4);
    o.processOversampled(x.data(), x.data(), 64, o.factor, 0);
    EXPECT_NE(o.upsamplers[0]->outputMemory[0], 0.0);
    EXPECT_NE(o.downsamplers[0]->outputMemory[0], 0.0);
    for (unsigned s = 1; s < 3; ++s)
    {
        EXPECT_EQ(o.upsamplers[s]->outputMemory[0], 0.0);
        EXPECT_EQ(o.downsamplers[s]->outputMemory[0], 0.0);
    }
}

TEST(BlockOversampler, ConstantInputComesBackAtEveryFactor)
{
    for (unsigned f : {2u, 4u, 8u})
    {
        Recorder recorder;
        HBOversampler<Recorder> o(&recorder, 8, 12, false, 44100.0);
        o.allocateBuffers(256);
        o.setOversamplingFactor(f);
        std::vector<double> x(256);
        for (int block = 0; block < 4; ++block)
        {
            std::fill(x.begin(), x.end(), -0.3);
            o.processOversampled(x.data(), x.data(), 256, o.factor, 0);
        }
        for (double y : x)
            ASSERT_NEAR(y, -0.3, 1e-12) << f;
    }
}

TEST(BlockOversampler, InPlaceEqualsSeparateBuffers)
{
    Shaper a, b;
    Oversampler inPlace(&a, 8, 12, false, 44100.0), apart(&b, 8, 12, false, 44100.0);
    inPlace.allocateBuffers(128);
    apart.allocateBuffers(128);
    for (int block = 0; block < 5; ++block)
    {
        std::vector<double> x = testsupport::noise(128, 30 + block), y = x, out(128);
        inPlace.processOversampled(x.data(), x.data(), 128, 8, 0);
        apart.processOversampled(y.data(), out.data(), 128, 8, 0);
        ASSERT_EQ(x, out);
    }
}

// Before any buffers the output is silence; a block longer than the buffers serve is processed in
// pieces, with the same result as the host handing the pieces itself.
TEST(BlockOversampler, UnpreparedOrTooLongBlocksAreSafe)
{
    Shaper shaper;
    Oversampler o(&shaper, 8, 12, false, 44100.0);
    std::vector<double> x(100, 0.5);
    o.processOversampled(x.data(), x.data(), 100, 8, 0);
    for (double y : x)
        EXPECT_EQ(y, 0.0);
    EXPECT_EQ(shaper.blocks, 0);

    Shaper s1, s2;
    Oversampler longBlocks(&s1, 8, 12, false, 44100.0), pieces(&s2, 8, 12, false, 44100.0);
    longBlocks.allocateBuffers(64);
    pieces.allocateBuffers(64);
    std::vector<double> a = testsupport::noise(1000, 8), b = a;
    longBlocks.processOversampled(a.data(), a.data(), 1000, 8, 0);
    for (int at = 0; at < 1000; at += 64)
        pieces.processOversampled(b.data() + at, b.data() + at, std::min(64, 1000 - at), 8, 0);
    EXPECT_EQ(a, b);
    // Factors and stages out of range never reach past the arrays.
    longBlocks.processOversampled(a.data(), a.data(), 64, 64, 0);
    longBlocks.processOversampled(a.data(), a.data(), 64, 0, 0);
    longBlocks.processOversampled(a.data(), a.data(), 64, 2, 7);
    longBlocks.processOversampled(a.data(), a.data(), 0, 8, 0);
}

TEST(BlockOversampler, BuffersAreAlignedAndRenewed)
{
    Shaper shaper;
    Oversampler o(&shaper, 8, 12, false, 44100.0);
    for (int n : {512, 64, 1, 4096})
    {
        o.allocateBuffers(n);
        EXPECT_EQ(o.blockSize, n);
        for (unsigned s = 0; s < o.stages; ++s)
        {
            ASSERT_TRUE(aligned16(o.upBuffers[s]));
            ASSERT_TRUE(aligned16(o.downBuffers[s]));
            // Stage s holds n 2^(s+1) doubles in each buffer.
            o.upBuffers[s][(static_cast<long>(n) << (s + 1)) - 1] = 1.0;
            o.downBuffers[s][(static_cast<long>(n) << (s + 1)) - 1] = 1.0;
        }
        std::vector<double> x(n, 0.1);
        o.processOversampled(x.data(), x.data(), n, 8, 0);
    }
}

// resetFilters clears the processor's filters and every stage filter: afterwards the output is
// that of a fresh oversampler.
TEST(BlockOversampler, ResetFiltersStartsAfresh)
{
    Shaper used, fresh;
    Oversampler o(&used, 8, 12, false, 44100.0), f(&fresh, 8, 12, false, 44100.0);
    o.allocateBuffers(64);
    f.allocateBuffers(64);
    std::vector<double> x = testsupport::noise(64, 9);
    o.processOversampled(x.data(), x.data(), 64, 8, 0);
    o.resetFilters();
    EXPECT_EQ(used.resets, 1);
    std::vector<double> a = testsupport::noise(64, 10), b = a;
    o.processOversampled(a.data(), a.data(), 64, 8, 0);
    f.processOversampled(b.data(), b.data(), 64, 8, 0);
    EXPECT_EQ(a, b);
}

TEST(BlockOversampler, ProcessingAllocatesNothing)
{
    Shaper shaper;
    Oversampler o(&shaper, 8, 12, false, 44100.0);
    o.allocateBuffers(256);
    std::vector<double> x = testsupport::noise(1024, 1);
    testsupport::AllocationScope scope;
    for (unsigned f : {2u, 4u, 8u})
    {
        o.setOversamplingFactor(f);
        o.processOversampled(x.data(), x.data(), 1024, o.factor, 0);
    }
    o.resetFilters();
    EXPECT_EQ(scope.allocations(), 0u);
}
