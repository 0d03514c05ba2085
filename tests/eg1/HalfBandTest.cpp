/*
 * Tests the half-band filter used for oversampling, which feeds its input through two cascades of
 * allpass sections (branches A and B) chosen by order and steepness. It checks the coefficients
 * against a table, the fallback for other orders, and each section's difference equation. It
 * measures the full-rate response against the closed form and the image and alias rejection
 * against least-rejection floors. It also covers unit gain at DC, block forms against per-sample
 * calls, and how reset and phase behave. Most tests build fresh filters because each call changes
 * section state and the oldOut value carried between calls.
 */
#include "src/oversampling/HalfBandFilter.h"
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
// One coefficient set: a holds branch A's section coefficients and b branch B's, first section
// first.
struct Set
{
    int order;
    bool steep;
    std::vector<double> a;
    std::vector<double> b;
};

// The published coefficient sets, branch A and branch B, first section first.
const std::vector<Set>& publishedSets()
{
    // Built once on first use. The six steep sets come first, then the six others; the two order-2
    // sets are identical.
    static const std::vector<Set> sets = {
        {12, true,
         {0.036681502163648017, 0.27463175937945411, 0.56109896978791951, 0.76974183386226602, 0.89226081800387891,
          0.96209454837808395},
         {0.13654762463195771, 0.42313861743656667, 0.67754004997416162, 0.83988962484963803, 0.9315419599631839,
          0.98781637073289708}},
        {10, true,
         {0.051457617441190984, 0.35978656070567017, 0.67254759310346934, 0.85908849282499389, 0.95402098678607872},
         {0.18621906251989334, 0.52995137284796401, 0.78102575274895136, 0.9141815687605308, 0.98547502301490697}},
        {8, true, {0.077115079832416222, 0.4820706250610472, 0.79682047133157974, 0.94125142777404713},
         {0.26596852652109459, 0.6651041532634957, 0.88410150855061587, 0.98200541418860754}},
        {6, true, {0.12714141362648529, 0.65282458863691173, 0.91769428343281145},
         {0.40056789819445626, 0.82041638919233428, 0.97631145158367727}},
        {4, true, {0.12073211751675449, 0.66320202241939952}, {0.39036218723450061, 0.89078683265349701}},
        {2, true, {0.23647102099689224}, {0.71454214971260011}},
        {12, false,
         {0.01677466677723562, 0.13902148819717805, 0.33250111173947311, 0.53766105314488, 0.72141840242158051,
          0.88218584020781554},
         {0.065013192744459616, 0.23094129990840923, 0.43649423484203548, 0.63296095513993478, 0.80378086794111225,
          0.95996874048006942}},
        {10, false,
         {0.02366831419883467, 0.18989476227180174, 0.43157318062118555, 0.66320202241939952, 0.86001554249958201},
         {0.090565559049933866, 0.3078575723749043, 0.55167824025079337, 0.76521468637798085, 0.9524772837866754}},
        {8, false, {0.035832788431062107, 0.2720401433964576, 0.57205719723570025, 0.82712476199732399},
         {0.1340901419430669, 0.42432487127186852, 0.70629214213863944, 0.94150309417375511}},
        {6, false, {0.060297390957124372, 0.41259072036105632, 0.77271565374292339},
         {0.21597144456092948, 0.60435862646583627, 0.92388613865329061}},
        {4, false, {0.079866426236357507, 0.54535365107113221}, {0.28382934487410993, 0.83441189148073791}},
        {2, false, {0.23647102099689224}, {0.71454214971260011}},
    };
    return sets;
}

// Reads each section's coefficient in cascade order so whole branches can be compared exactly.
std::vector<double> sectionCoefficients(const CAllPassFilterCascade& c)
{
    std::vector<double> v;
    for (int i = 0; i < c.count; ++i)
        v.push_back(c.sections[i]->a);
    return v;
}

const Set& setFor(int order, bool steep)
{
    for (const Set& s : publishedSets())
        if (s.order == order && s.steep == steep)
            return s;
    return publishedSets().back();
}
} // namespace

TEST(EarlierHalfBand, BranchesCarryThePublishedCoefficientsExactly)
{
    for (const Set& s : publishedSets())
    {
        // Uses exact equality, so the constructor must store each coefficient bit for bit. A new
        // filter also starts with oldOut at 0 and phase false.
        CHalfBandFilter f(s.order, s.steep);
        EXPECT_EQ(sectionCoefficients(*f.filterA), s.a) << "order " << s.order << " steep " << s.steep;
        EXPECT_EQ(sectionCoefficients(*f.filterB), s.b) << "order " << s.order << " steep " << s.steep;
        EXPECT_EQ(f.oldOut, 0.0);
        EXPECT_FALSE(f.phase);
    }
}

TEST(EarlierHalfBand, OtherOrdersGetTheOrderTwoSet)
{
    const Set& two = setFor(2, false);
    // Covers odd, zero, negative and too-large orders; order 2 is included as a check that the set
    // itself matches.
    for (int order : {7, 2, 0, 1, 3, 5, 11, 13, 14, 24, -4})
        for (bool steep : {false, true})
        {
            CHalfBandFilter f(order, steep);
            EXPECT_EQ(sectionCoefficients(*f.filterA), two.a) << order << " " << steep;
            EXPECT_EQ(sectionCoefficients(*f.filterB), two.b) << order << " " << steep;
        }
}

TEST(EarlierHalfBand, SectionsAreTheStatedAllPasses)
{
    // process: (a + z^-2) / (1 + a z^-2); processOpt: the same with one delay
    // standing for two, (a + z^-1) / (1 + a z^-1).
    const std::vector<double> x = testsupport::noise(300, 2);
    for (double a : {0.01677466677723562, 0.5, 0.98781637073289708, -0.3})
    {
        // The first list is the denominator and the second the numerator, as in the transfer
        // functions above; -0.3 checks a coefficient outside every set.
        const std::vector<double> full = differenceEquation(x, {1.0, 0.0, a}, {a, 0.0, 1.0});
        const std::vector<double> half = differenceEquation(x, {1.0, a}, {a, 1.0});
        CAllPassFilter p(a), q(a);
        for (std::size_t n = 0; n < x.size(); ++n)
        {
            ASSERT_NEAR(p.process(x[n]), full[n], 1e-12) << a << " sample " << n;
            ASSERT_NEAR(q.processOpt(x[n]), half[n], 1e-12) << a << " sample " << n;
        }
    }
}

TEST(EarlierHalfBand, CascadeChainsItsSectionsInOrder)
{
    const double c[] = {0.2, -0.4, 0.7};
    // process and processOpt are tested on separate cascades, each with its own chain of reference
    // sections, so neither path disturbs the other's state.
    CAllPassFilterCascade cascade(c, 3);
    CAllPassFilter s0(0.2), s1(-0.4), s2(0.7);
    CAllPassFilter t0(0.2), t1(-0.4), t2(0.7);
    CAllPassFilterCascade twin(c, 3);
    for (double x : testsupport::noise(200, 8))
    {
        ASSERT_EQ(cascade.processOpt(x), s2.processOpt(s1.processOpt(s0.processOpt(x))));
        ASSERT_EQ(twin.process(x), t2.process(t1.process(t0.process(x))));
    }
    cascade.reset();
    // reset must zero every state value of every section but keep its coefficient.
    for (int i = 0; i < cascade.count; ++i)
    {
        const CAllPassFilter& s = *cascade.sections[i];
        EXPECT_EQ(s.x0 + s.x1 + s.x2 + s.y0 + s.y1 + s.y2, 0.0);
        EXPECT_EQ(s.a, c[i]);
    }
}

TEST(EarlierHalfBand, FullRateFilterHasTheHalfBandResponse)
{
    // The impulse response of process() is the filter at the doubled rate;
    // its spectrum must match 0.5 (A(z^2) + z^-1 B(z^2)) from the coefficients.
    const int n = 8192;
    for (const Set& s : publishedSets())
    {
        CHalfBandFilter f(s.order, s.steep), g(s.order, s.steep);
        std::vector<double> h(n), h2(n);
        for (int i = 0; i < n; ++i)
        {
            h[i] = f.process(i == 0 ? 1.0 : 0.0);
            h2[i] = g.processUpsample(i == 0 ? 1.0 : 0.0);
            // processUpsample's impulse response must be exactly twice process's.
            ASSERT_NEAR(h2[i], 2.0 * h[i], 1e-15);
        }
        for (int k : {0, 400, 1500, 2048, 2600, 3300, 4000})
        {
            // Bin k of n is w = 2 pi k / n at the doubled rate; e.g. bin 2048 is w = pi / 2, the
            // half-band point, and bin 4000 lies near Nyquist.
            const double w = 2.0 * pi * k / n;
            const double measured = std::abs(dftBin(h.data(), n, k));
            EXPECT_NEAR(measured, halfBandMagnitude(s.a, s.b, w), 1e-9) << s.order << " " << s.steep << " bin " << k;
        }
    }
}

namespace
{
struct Rejection
{
    int order;
    bool steep;
    double floorDb; // least image and alias rejection from 0.6 pi of the doubled rate up
};

// There is no order-2 steep row, since that set equals the non-steep one.
const Rejection rejectionTable[] = {
    {12, false, 158.5}, {10, false, 102.0}, {8, false, 105.5}, {6, false, 79.0}, {4, false, 68.0}, {2, false, 35.5},
    {12, true, 103.0},  {10, true, 86.0},   {8, true, 68.0},   {6, true, 50.5},  {4, true, 52.5},
};

// Settles a filter on a cosine, then returns a window of its steady output.
template <class Step>
std::vector<double> steady(int warmUp, int window, Step step)
{
    std::vector<double> out;
    for (int i = 0; i < warmUp + window; ++i)
        step(i, out);
    return std::vector<double>(out.end() - window, out.end());
}
} // namespace

TEST(EarlierHalfBand, InterpolatorRejectsImagesAsDesigned)
{
    // A base-rate cosine at bin k of N gives, at the doubled rate, the wanted
    // tone at bin k of 2N and its image at bin N - k. The ratio is the
    // filter's rejection at the image frequency.
    const int n = 1024;
    for (const Rejection& r : rejectionTable)
    {
        const Set& s = setFor(r.order, r.steep);
        // Each image lies at pi (n - k) / n, which is above 0.6 pi for every k here. For example,
        // k = 400 puts the image at about 0.609 pi, so the floor applies.
        for (int k : {60, 130, 210, 300, 400})
        {
            CHalfBandFilter f(r.order, r.steep);
            const std::vector<double> y = steady(8 * n, 2 * n, [&](int i, std::vector<double>& out) {
                double u0, u1;
                f.upsample(std::cos(2.0 * pi * k * i / n), u0, u1);
                out.push_back(u0);
                out.push_back(u1);
            });
            // The wanted tone keeps the passband magnitude with no extra factor, as upsample keeps
            // unit gain.
            const double wanted = binAmplitude(y.data(), 2 * n, k);
            const double image = binAmplitude(y.data(), 2 * n, n - k);
            const double expected = halfBandMagnitude(s.a, s.b, pi * (n - k) / n) / halfBandMagnitude(s.a, s.b, pi * k / n);
            EXPECT_NEAR(wanted, halfBandMagnitude(s.a, s.b, pi * k / n), 1e-9) << r.order << " " << r.steep << " bin " << k;
            // The measured ratio must be within 6% of the ratio the closed form gives and also
            // below the table's floor.
            EXPECT_NEAR(image / wanted, expected, 0.06 * expected + 1e-12) << r.order << " " << r.steep << " bin " << k;
            EXPECT_LT(decibels(image / wanted), -r.floorDb) << r.order << " " << r.steep << " bin " << k;
        }
    }
}

TEST(EarlierHalfBand, DecimatorRejectsAliasesAsDesigned)
{
    // A doubled-rate cosine at bin j of 2N above the base band (N / 2 < j < N)
    // folds to bin N - j of the N decimated samples; its level there is the
    // filter's rejection at that frequency.
    const int n = 1024;
    for (const Rejection& r : rejectionTable)
    {
        const Set& s = setFor(r.order, r.steep);
        // j = 620 of 2n is about 0.605 pi, so every tone lies where the floor applies. It folds to
        // bin 1024 - 620 = 404 of the decimated output.
        for (int j : {620, 700, 850, 980})
        {
            CHalfBandFilter f(r.order, r.steep);
            const std::vector<double> y = steady(8 * n, n, [&](int i, std::vector<double>& out) {
                double o;
                // Samples 2i and 2i + 1 of one doubled-rate cosine form each input pair.
                f.downsample(std::cos(2.0 * pi * j * (2 * i) / (2 * n)), std::cos(2.0 * pi * j * (2 * i + 1) / (2 * n)), o);
                out.push_back(o);
            });
            const double alias = binAmplitude(y.data(), n, n - j);
            const double expected = halfBandMagnitude(s.a, s.b, pi * j / n);
            EXPECT_NEAR(alias, expected, 0.06 * expected + 1e-12) << r.order << " " << r.steep << " bin " << j;
            EXPECT_LT(decibels(alias), -r.floorDb) << r.order << " " << r.steep << " bin " << j;
        }
    }
}

TEST(EarlierHalfBand, ConstantPassesWithGainOneBothWays)
{
    for (const Set& s : publishedSets())
    {
        CHalfBandFilter up(s.order, s.steep), down(s.order, s.steep);
        double u0 = 0, u1 = 0, d = 0;
        // 4000 samples are enough for the branches to settle, after which a constant must come out
        // unchanged from both directions.
        for (int i = 0; i < 4000; ++i)
        {
            up.upsample(0.75, u0, u1);
            down.downsample(0.75, 0.75, d);
        }
        EXPECT_NEAR(u0, 0.75, 1e-12);
        EXPECT_NEAR(u1, 0.75, 1e-12);
        EXPECT_NEAR(d, 0.75, 1e-12);
    }
}

TEST(EarlierHalfBand, FreshDecimatorHalvesBranchA)
{
    const Set& s = setFor(12, false);
    CHalfBandFilter f(12, false);
    CAllPassFilterCascade a(s.a.data(), static_cast<int>(s.a.size()));
    double out = 0.0;
    // Only half of branch A's response to the first input is expected in a new filter's first
    // output, so -0.3 does not reach it.
    f.downsample(0.8, -0.3, out);
    EXPECT_EQ(out, 0.5 * a.processOpt(0.8));
}

TEST(EarlierHalfBand, BlockAndValueFormsMatchThePerSampleOperations)
{
    const std::vector<double> x = testsupport::noise(512, 31);
    CHalfBandFilter perSample(10, true), blocks(10, true), values(10, true), opt(10, true);
    const Set& s = setFor(10, true);
    CAllPassFilterCascade refA(s.a.data(), 5), refB(s.b.data(), 5);

    std::vector<double> up(2 * x.size()), upRef(2 * x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        perSample.upsample(x[i], upRef[2 * i], upRef[2 * i + 1]);
    // upsampleBlock's count is in output samples: 300 outputs consume 150 inputs. A count of 0
    // must write nothing before the remainder continues.
    blocks.upsampleBlock(x.data(), up.data(), 300);
    blocks.upsampleBlock(x.data() + 150, up.data() + 300, 0);
    blocks.upsampleBlock(x.data() + 150, up.data() + 300, static_cast<int>(up.size()) - 300);
    EXPECT_EQ(up, upRef);

    std::vector<double> down(x.size() / 2), downRef(x.size() / 2), downValues(x.size() / 2);
    // Both filters were used for upsampling, so they are reset to start decimation in the same
    // state as the unused one.
    perSample.reset();
    blocks.reset();
    for (std::size_t j = 0; j < down.size(); ++j)
    {
        perSample.downsample(x[2 * j], x[2 * j + 1], downRef[j]);
        downValues[j] = values.processDownsampleOpt(x[2 * j], x[2 * j + 1]);
    }
    // downsampleBlock's count is in outputs: 77 outputs take 154 inputs, and the call with -2 must
    // do nothing.
    blocks.downsampleBlock(x.data(), down.data(), 77);
    blocks.downsampleBlock(x.data() + 154, down.data() + 77, -2);
    blocks.downsampleBlock(x.data() + 154, down.data() + 77, static_cast<int>(down.size()) - 77);
    EXPECT_EQ(down, downRef);
    EXPECT_EQ(downValues, downRef);

    for (double v : x)
    {
        // processUpsampleOpt returns branch A's output and leaves branch B's in oldOut.
        ASSERT_EQ(opt.processUpsampleOpt(v), refA.processOpt(v));
        ASSERT_EQ(opt.oldOut, refB.processOpt(v));
    }
}

// The block forms run both branches side by side; for every coefficient set (order 2 to 12,
// steep and not), in blocks of several lengths, their results equal the per-sample ones exactly.
TEST(EarlierHalfBand, BlockFormsMatchPerSampleForEverySet)
{
    const std::vector<double> x = testsupport::noise(400, 47);
    for (int order : {2, 4, 6, 8, 10, 12})
        for (bool steep : {false, true})
        {
            SCOPED_TRACE(testing::Message() << order << (steep ? " steep" : ""));
            CHalfBandFilter perSample(order, steep), blocks(order, steep);
            std::vector<double> upRef(2 * x.size()), up(2 * x.size());
            for (std::size_t i = 0; i < x.size(); ++i)
                perSample.upsample(x[i], upRef[2 * i], upRef[2 * i + 1]);
            std::size_t at = 0;
            for (std::size_t length : {1u, 37u, 200u, 162u})
            {
                // Lengths 1, 37, 200 and 162 add up to the 400 inputs; each call passes twice its
                // length, the number of outputs it writes.
                blocks.upsampleBlock(x.data() + at, up.data() + 2 * at, static_cast<int>(2 * length));
                at += length;
            }
            ASSERT_EQ(up, upRef);

            std::vector<double> downRef(x.size() / 2), down(x.size() / 2);
            for (std::size_t j = 0; j < downRef.size(); ++j)
                perSample.downsample(x[2 * j], x[2 * j + 1], downRef[j]);
            at = 0;
            // Lengths 1, 63 and 136 add up to the 200 outputs.
            for (std::size_t length : {1u, 63u, 136u})
            {
                blocks.downsampleBlock(x.data() + 2 * at, down.data() + at, static_cast<int>(length));
                at += length;
            }
            ASSERT_EQ(down, downRef);
        }
}

TEST(EarlierHalfBand, UpsampleBlockNeverWritesPastAnOddCount)
{
    CHalfBandFilter f(12, false);
    const double in[3] = {1.0, 2.0, 3.0};
    double out[6] = {-1, -1, -1, -1, -1, -9};
    // With an odd count of 5, only two whole input pairs are used, so out[4] and the sentinel at
    // out[5] stay untouched.
    f.upsampleBlock(in, out, 5);
    EXPECT_EQ(out[4], -1.0);
    EXPECT_EQ(out[5], -9.0);
}

TEST(EarlierHalfBand, ResetSilencesAndKeepsPhase)
{
    CHalfBandFilter f(12, true);
    double a, b, d;
    for (double v : testsupport::noise(100, 6))
    {
        f.upsample(v, a, b);
        f.downsample(v, -v, d);
        f.process(v);
    }
    // Phase is set by hand so that the test can see reset leave it as it is.
    f.phase = true;
    f.reset();
    EXPECT_TRUE(f.phase);
    EXPECT_EQ(f.oldOut, 0.0);
    for (int i = 0; i < 50; ++i)
    {
        f.upsample(0.0, a, b);
        f.downsample(0.0, 0.0, d);
        ASSERT_EQ(a, 0.0);
        ASSERT_EQ(b, 0.0);
        ASSERT_EQ(d, 0.0);
        ASSERT_EQ(f.process(0.0), 0.0);
    }
}

TEST(EarlierHalfBand, PerSampleOperationsDoNotAllocate)
{
    CHalfBandFilter f(12, false);
    double a, b, d;
    // Counts allocations for the lifetime of the scope; a filter built before it and used only per
    // sample must make none, including in reset.
    testsupport::AllocationScope scope;
    for (int i = 0; i < 100; ++i)
    {
        f.upsample(0.1 * i, a, b);
        f.downsample(a, b, d);
    }
    f.reset();
    EXPECT_EQ(scope.allocations(), 0u);
}
