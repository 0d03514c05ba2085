#include "poweramp/oversampling/PolyphaseFilter.h"
#include "src/oversampling/HalfBandFilter.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
// The published order-12 half-band coefficients with a gentle transition, path A and path B.
const double publishedA[6] = {0.01677466677723562, 0.13902148819717805, 0.33250111173947311,
                              0.53766105314488,    0.72141840242158051, 0.88218584020781554};
const double publishedB[6] = {0.065013192744459616, 0.23094129990840923, 0.43649423484203548,
                              0.63296095513993478,  0.80378086794111225, 0.95996874048006942};

PolyphaseFilter* makeFilter()
{
    return new PolyphaseFilter(PolyphaseFilter::defaultA, PolyphaseFilter::defaultB, PolyphaseFilter::defaultCount);
}

bool aligned16(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p) % 16 == 0;
}

// Block sizes that split a stream unevenly, odd and even, 1 included.
const std::vector<int> blockSizes = {1, 7, 64, 2, 33, 128, 5, 256, 3};

// Random samples at widely spread magnitudes.
std::vector<double> testSignal(std::size_t n, unsigned seed)
{
    std::vector<double> x = testsupport::noise(n, seed);
    for (std::size_t i = 0; i < n; ++i)
        x[i] *= std::pow(10.0, static_cast<double>(i % 13) - 6.0);
    return x;
}
} // namespace

TEST(PolyphaseFilter, CarriesThePublishedCoefficientsInPairs)
{
    std::unique_ptr<PolyphaseFilter> f(makeFilter());
    ASSERT_EQ(f->count, 6);
    const CHalfBandFilter earlier(12, false);
    for (int j = 0; j < 6; ++j)
    {
        EXPECT_EQ(f->coefficients[2 * j], publishedA[j]);
        EXPECT_EQ(f->coefficients[2 * j + 1], publishedB[j]);
        EXPECT_EQ(f->coefficients[2 * j], earlier.filterA->sections[j]->a);
        EXPECT_EQ(f->coefficients[2 * j + 1], earlier.filterB->sections[j]->a);
        EXPECT_EQ(f->inputMemory[2 * j], 0.0);
        EXPECT_EQ(f->outputMemory[2 * j + 1], 0.0);
    }
    EXPECT_TRUE(aligned16(f->coefficients));
    EXPECT_TRUE(aligned16(f->inputMemory));
    EXPECT_TRUE(aligned16(f->outputMemory));
    f->resetCoeffs();
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(f->coefficients[k], 0.0);
}

// Upsampling and downsampling a stream block by block give exactly the samples of the earlier
// generation's half-band filter run sample by sample, in the vector form and in the portable form.
TEST(PolyphaseFilter, EqualsTheHalfBandFilterItRevisesSampleForSample)
{
    const std::vector<double> x = testSignal(3000, 11);
    for (bool vector : {true, false})
    {
        SCOPED_TRACE(vector ? "vector" : "portable");
        std::unique_ptr<PolyphaseFilter> up(makeFilter()), down(makeFilter());
        CHalfBandFilter upReference(12, false), downReference(12, false);
        std::vector<double> out(2 * 256), work(2 * 256), decimated(256);
        std::size_t at = 0;
        for (std::size_t k = 0; at + 256 < x.size(); ++k)
        {
            const int n = blockSizes[k % blockSizes.size()];
            if (vector)
                up->upsample(&x[at], out.data(), n);
            else
                up->upsampleScalar(&x[at], out.data(), n);
            for (int i = 0; i < n; ++i)
            {
                double a, b;
                upReference.upsample(x[at + i], a, b);
                ASSERT_EQ(out[2 * i], a) << at + i;
                ASSERT_EQ(out[2 * i + 1], b) << at + i;
            }
            // Decimate 2n samples of the stream into n.
            for (int i = 0; i < 2 * n; ++i)
                work[i] = x[(at + i) % x.size()];
            if (vector)
                down->downsample(work.data(), decimated.data(), 2 * n);
            else
                down->downsampleScalar(work.data(), decimated.data(), 2 * n);
            for (int i = 0; i < n; ++i)
            {
                double y;
                downReference.downsample(x[(at + 2 * i) % x.size()], x[(at + 2 * i + 1) % x.size()], y);
                ASSERT_EQ(decimated[i], y) << at + i;
            }
            at += n;
        }
    }
}

TEST(PolyphaseFilter, DecimatesInPlace)
{
    const std::vector<double> x = testSignal(512, 5);
    std::unique_ptr<PolyphaseFilter> apart(makeFilter()), inPlace(makeFilter());
    std::vector<double> work = x, out(256), same = x;
    apart->downsample(work.data(), out.data(), 512);
    inPlace->downsample(same.data(), same.data(), 512);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(same[i], out[i]) << i;
}

// The vector form computes both paths of a section together; the portable form one after the
// other. Same arithmetic per path, so the same bits, for other coefficient sets as well.
TEST(PolyphaseFilter, VectorFormEqualsPortableForm)
{
    const double a[3] = {0.2, -0.45, 0.91}, b[3] = {0.05, 0.6, -0.3};
    for (int set = 0; set < 2; ++set)
    {
        std::unique_ptr<PolyphaseFilter> v(set == 0 ? makeFilter() : new PolyphaseFilter(a, b, 3));
        std::unique_ptr<PolyphaseFilter> s(set == 0 ? makeFilter() : new PolyphaseFilter(a, b, 3));
        const std::vector<double> x = testSignal(4096, 17 + set);
        std::vector<double> outV(2 * 300), outS(2 * 300), workV(600), workS(600), decV(300), decS(300);
        std::size_t at = 0;
        for (std::size_t k = 0; at + 2 * 300 < x.size(); ++k)
        {
            const int n = blockSizes[k % blockSizes.size()];
            v->upsample(&x[at], outV.data(), n);
            s->upsampleScalar(&x[at], outS.data(), n);
            for (int i = 0; i < 2 * n; ++i)
                ASSERT_EQ(outV[i], outS[i]);
            for (int i = 0; i < 2 * n; ++i)
                workV[i] = workS[i] = x[at + i];
            v->downsample(workV.data(), decV.data(), 2 * n);
            s->downsampleScalar(workS.data(), decS.data(), 2 * n);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(decV[i], decS[i]);
            at += n;
        }
        for (int k = 0; k < 2 * v->count; ++k)
        {
            EXPECT_EQ(v->inputMemory[k], s->inputMemory[k]);
            EXPECT_EQ(v->outputMemory[k], s->outputMemory[k]);
        }
    }
}

// From clear memories a single 1 comes out of the interpolator as the product of each path's
// coefficients: every section passes its first input times its coefficient.
TEST(PolyphaseFilter, ImpulseGivesTheProductOfEachPathsCoefficients)
{
    std::unique_ptr<PolyphaseFilter> f(makeFilter());
    const double in[4] = {1.0, 0.0, 0.0, 0.0};
    double out[8];
    f->upsample(in, out, 4);
    double productA = 1.0, productB = 1.0;
    for (int j = 0; j < 6; ++j)
    {
        productA *= publishedA[j];
        productB *= publishedB[j];
    }
    EXPECT_DOUBLE_EQ(out[0], productA);
    EXPECT_DOUBLE_EQ(out[1], productB);
}

// Each path has gain 1 at DC and the decimator averages them: a constant comes back.
TEST(PolyphaseFilter, ConstantSettlesThroughUpAndDown)
{
    std::unique_ptr<PolyphaseFilter> up(makeFilter()), down(makeFilter());
    std::vector<double> in(256, 0.7), doubled(512), out(256);
    for (int block = 0; block < 8; ++block)
    {
        up->upsample(in.data(), doubled.data(), 256);
        down->downsample(doubled.data(), out.data(), 512);
    }
    for (double y : out)
        EXPECT_NEAR(y, 0.7, 1e-12);
}

// The first output of a block carries half the last path-B output of the block before.
TEST(PolyphaseFilter, FirstOutputDependsOnThePreviousBlock)
{
    std::unique_ptr<PolyphaseFilter> warm(makeFilter()), fresh(makeFilter());
    std::vector<double> first = testSignal(64, 3), second(64, 0.0), out(32), dummy(32);
    warm->downsample(first.data(), dummy.data(), 64);
    const double carried = 0.5 * warm->outputMemory[2 * 5 + 1];
    ASSERT_NE(carried, 0.0);
    std::vector<double> zeros(64, 0.0);
    warm->downsample(second.data(), out.data(), 64);
    std::vector<double> freshOut(32);
    fresh->downsample(zeros.data(), freshOut.data(), 64);
    EXPECT_EQ(freshOut[0], 0.0);
    EXPECT_NE(out[0], 0.0);
    // Cleared memories forget it.
    warm->resetMemory();
    for (int k = 0; k < 12; ++k)
    {
        EXPECT_EQ(warm->inputMemory[k], 0.0);
        EXPECT_EQ(warm->outputMemory[k], 0.0);
    }
    std::vector<double> again(64, 0.0);
    warm->downsample(again.data(), out.data(), 64);
    EXPECT_EQ(out[0], 0.0);
}

TEST(PolyphaseFilter, AlignedStorage)
{
    for (long n : {0L, 1L, 2L, 3L, 17L, 4096L})
    {
        double* p = PolyphaseFilter::allocateAligned(n);
        EXPECT_TRUE(aligned16(p)) << n;
        for (long i = 0; i < n; ++i)
            p[i] = static_cast<double>(i);
        PolyphaseFilter::freeAligned(p);
    }
    PolyphaseFilter::freeAligned(nullptr);
}

TEST(PolyphaseFilter, FilteringAllocatesNothing)
{
    std::unique_ptr<PolyphaseFilter> f(makeFilter());
    std::vector<double> in(256, 0.1), out(512), dec(256);
    testsupport::AllocationScope scope;
    f->upsample(in.data(), out.data(), 256);
    f->downsample(out.data(), dec.data(), 512);
    f->upsampleScalar(in.data(), out.data(), 256);
    f->downsampleScalar(out.data(), dec.data(), 512);
    f->resetMemory();
    EXPECT_EQ(scope.allocations(), 0u);
}
