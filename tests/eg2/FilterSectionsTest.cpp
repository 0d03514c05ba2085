/*
 * Unit tests for first-order and biquad filter sections. They cover silence and history layout
 * when fresh, agreement with a direct-form reference, block versus per-sample processing, and
 * history transfer between the two kinds. They also cover gain estimates from analog coefficients,
 * conversion to digital coefficients, and allocation-free processing. Small helpers fill the
 * coefficient arrays from literal lists, and makeSection picks the section type from the order so
 * each test can loop over both kinds.
 */
#include "src/filters/BilinearTransform.h"
#include "src/filters/DFI.h"
#include "src/filters/FilterSections.h"
#include "tests/eg1/support/AllocationCounter.h"
#include "tests/eg2/support/Expansion.h"
#include "tests/support/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using testsupport::noise;

namespace
{
// Copies b and a into the section's digital arrays from index 0 in list order; entries past each
// list's length keep whatever they held.
void setDigital(BaseFilter& f, std::initializer_list<double> b, std::initializer_list<double> a)
{
    int k = 0;
    for (double v : b)
        f.b[k++] = v;
    k = 0;
    for (double v : a)
        f.a[k++] = v;
}

// Same as setDigital but for the analog numerator and denominator, taken as vectors so test cases
// can store them.
void setAnalog(BaseFilter& f, const std::vector<double>& num, const std::vector<double>& den)
{
    int k = 0;
    for (double v : num)
        f.analogNum[k++] = v;
    k = 0;
    for (double v : den)
        f.analogDen[k++] = v;
}

// Any order other than 2 yields the first-order section, so the loops over {1, 2} get one of each
// kind.
std::unique_ptr<BaseFilter> makeSection(int order)
{
    if (order == 2)
        return std::make_unique<BiquadraticFilter>();
    return std::make_unique<BilinearFilterExtended>();
}
} // namespace

TEST(FilterSections, FreshSectionsAreSilentAndKeepTwoPastSamples)
{
    for (int order : {1, 2})
    {
        auto f = makeSection(order);
        EXPECT_EQ(f->order, order);
        for (double x : {1.0, -3.0, 0.5})
            EXPECT_EQ(f->process(x), 0.0);
        for (int k = 0; k <= order; ++k)
            EXPECT_EQ(f->analogDen[k] + f->analogNum[k] + f->a[k] + f->b[k], 0.0);
        // After inputs 1, -3, 0.5, x[1] holds the newest input and x[2] the one before, even for a
        // first-order section.
        EXPECT_EQ(f->x[2], -3.0) << "both kinds keep the input before the last one";
        EXPECT_EQ(f->x[1], 0.5);
    }
}

TEST(FilterSections, BiquadIdentityDelayAndFirstOrderAverage)
{
    BiquadraticFilter identity;
    setDigital(identity, {1, 0, 0}, {1, 0, 0});
    BiquadraticFilter delay;
    setDigital(delay, {0, 1, 0}, {1, 0, 0});
    // With the identity and delay biquads, every output must equal the input exactly, or the
    // previous input, starting from 0.
    const std::vector<double> in = noise(16, 3);
    double previous = 0.0;
    for (double x : in)
    {
        EXPECT_EQ(identity.process(x), x);
        EXPECT_EQ(delay.process(x), previous);
        previous = x;
    }

    BilinearFilterExtended average;
    setDigital(average, {0.5, 0.5}, {1, 0});
    // The first call gives 0.5*2 + 0.5*0 = 1 and the second gives 0.5*4 + 0.5*2 = 3. The history
    // then holds the last two inputs and the previous output.
    EXPECT_EQ(average.process(2.0), 1.0);
    EXPECT_EQ(average.process(4.0), 3.0);
    EXPECT_EQ(average.x[2], 2.0);
    EXPECT_EQ(average.x[1], 4.0);
    EXPECT_EQ(average.y[2], 1.0);
}

TEST(FilterSections, SectionsMatchADirectFormReference)
{
    // y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2 is direct form I; compare with the library's DFI.
    const std::vector<double> in = noise(400, 11);
    BiquadraticFilter biquad;
    setDigital(biquad, {0.2, -0.1, 0.05}, {1.0, -1.2, 0.5});
    BilinearFilterExtended first;
    setDigital(first, {0.3, 0.1}, {1.0, -0.6});
    DFI reference2(2);
    DFI reference1(1);
    const double a2[] = {1.0, -1.2, 0.5};
    const double b2[] = {0.2, -0.1, 0.05};
    const double a1[] = {1.0, -0.6};
    const double b1[] = {0.3, 0.1};
    for (double x : in)
    {
        // The tolerance allows for rounding differences between the two evaluations of the same
        // difference equation.
        EXPECT_NEAR(biquad.process(x), reference2.process(x, a2, b2), 1e-14);
        EXPECT_NEAR(first.process(x), reference1.process(x, a1, b1), 1e-14);
    }
}

TEST(FilterSections, BlockFormEqualsPerSampleAndWritesNothingForNoSamples)
{
    const std::vector<double> in = noise(64, 5);
    for (int order : {1, 2})
    {
        auto block = makeSection(order);
        auto single = makeSection(order);
        for (BaseFilter* f : {block.get(), single.get()})
            if (order == 2)
                setDigital(*f, {0.2, -0.1, 0.05}, {1.0, -1.2, 0.5});
            else
                setDigital(*f, {0.3, 0.1}, {1.0, -0.6});
        // The 9.0 sentinel shows whether calls with zero or negative counts wrote anything.
        std::vector<double> out(in.size(), 9.0);
        block->process(in.data(), out.data(), 0);
        EXPECT_EQ(out[0], 9.0);
        block->process(in.data(), out.data(), -4);
        EXPECT_EQ(out[0], 9.0);
        // Splitting the run into 10 and 54 samples must match per-sample output exactly, so the
        // history has to carry across block calls.
        block->process(in.data(), out.data(), 10);
        block->process(in.data() + 10, out.data() + 10, static_cast<int>(in.size()) - 10);
        for (size_t i = 0; i < in.size(); ++i)
            EXPECT_EQ(out[i], single->process(in[i]));
    }
}

TEST(FilterSections, CopyMemoryMovesHistoriesBetweenKinds)
{
    const std::vector<double> in = noise(50, 8);
    // A biquad taking over a first-order section's history continues as if it had seen the
    // same past two inputs and outputs: compare with a biquad that did see them.
    BilinearFilterExtended first;
    setDigital(first, {0.3, 0.1}, {1.0, -0.6});
    BiquadraticFilter witness;
    // Zero-padding the second-order terms turns the biquad into the same first-order filter, which
    // the first 20 samples confirm.
    setDigital(witness, {0.3, 0.1, 0.0}, {1.0, -0.6, 0.0});
    for (int i = 0; i < 20; ++i)
        EXPECT_NEAR(first.process(in[i]), witness.process(in[i]), 1e-15);
    BiquadraticFilter taker;
    setDigital(taker, {0.3, 0.1, 0.0}, {1.0, -0.6, 0.0});
    // taker had seen no input, so from here it can match witness exactly only if every x and y
    // entry came from first.
    taker.copyMemory(first);
    for (int k = 0; k <= 2; ++k)
    {
        EXPECT_EQ(taker.x[k], first.x[k]);
        EXPECT_EQ(taker.y[k], first.y[k]);
    }
    for (int i = 20; i < 50; ++i)
        EXPECT_EQ(taker.process(in[i]), witness.process(in[i]));

    // And back: entry 2 of a biquad reaches a first-order section.
    BilinearFilterExtended back;
    // A first-order section keeps entries up to index 2, so all three are compared after copying
    // back.
    back.copyMemory(taker);
    for (int k = 0; k <= 2; ++k)
    {
        EXPECT_EQ(back.x[k], taker.x[k]);
        EXPECT_EQ(back.y[k], taker.y[k]);
    }

    first.resetMemory();
    taker.resetMemory();
    for (int k = 0; k <= 2; ++k)
        EXPECT_EQ(first.x[k] + first.y[k] + taker.x[k] + taker.y[k], 0.0);
}

TEST(FilterSections, GainEstimates)
{
    struct Case
    {
        const char* name;
        int order;
        std::vector<double> num;
        std::vector<double> den;
        double gain;
    };
    // In these cases the expected gain equals the larger magnitude of num[0]/den[0] and
    // num[order]/den[order]. For example, {6,5,1} over {2,3,1} gives ratios 3 and 1, so the gain
    // is 3. Biquads whose num[2] is zero expect 0.
    const std::vector<Case> cases = {
        {"first order, DC gain larger", 1, {2, 1}, {1, 1}, 2.0},
        {"first order, equal gains", 1, {1, 1}, {1, 1}, 1.0},
        {"first order, all ratios 0", 1, {0, 0}, {1, 1}, 0.0},
        // A negative ratio counts by its magnitude, whichever comes first.
        {"first order, negative DC ratio first", 1, {-3, 1}, {1, 1}, 3.0},
        {"first order, negative ratio smaller", 1, {-0.5, 1}, {1, 1}, 1.0},
        {"biquad, zeros -2 -3 paired with poles -1 -2", 2, {6, 5, 1}, {2, 3, 1}, 3.0},
        {"biquad, zeros inside their poles", 2, {2, 3, 1}, {6, 5, 1}, 1.0},
        {"biquad with fewer than two zeros", 2, {1, 1, 0}, {2, 3, 1}, 0.0},
        {"biquad with no zeros", 2, {1, 0, 0}, {2, 3, 1}, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto f = makeSection(c.order);
        setAnalog(*f, c.num, c.den);
        EXPECT_NEAR(f->getMaxGain(), c.gain, 1e-6);
    }
}

TEST(FilterSections, TransformSectionToDigitalReplacesTheCoefficients)
{
    const double fs = 48000.0;
    BiquadraticFilter biquad;
    setAnalog(biquad, {1.0, 2e-4, 1e-9}, {1.0, 5e-5, 2e-9});
    transformSectionToDigital(biquad, true, fs);
    std::vector<double> den(3);
    std::vector<double> num(3);
    // The same transform run directly with order 2 and normalisation on must reproduce the
    // section's coefficients bit for bit.
    bilinearTransform(biquad.analogDen, biquad.analogNum, den.data(), num.data(), 2, true, fs);
    for (int k = 0; k <= 2; ++k)
    {
        EXPECT_EQ(biquad.a[k], den[k]);
        EXPECT_EQ(biquad.b[k], num[k]);
    }

    BilinearFilterExtended first;
    // With fs = 0.5, 1/(1+s) maps to (1 + z^-1)/2, which gives a = {1, 0} and b = {0.5, 0.5}.
    setAnalog(first, {1, 0}, {1, 1});
    transformSectionToDigital(first, true, 0.5);
    EXPECT_EQ(first.a[0], 1.0);
    EXPECT_EQ(first.a[1], 0.0);
    EXPECT_EQ(first.b[0], 0.5);
    EXPECT_EQ(first.b[1], 0.5);

    // Unnormalised, then a section whose digital denominator vanishes: silent, not infinite.
    transformSectionToDigital(first, false, 0.5);
    // Without normalisation, a[0] keeps the raw denominator sum (1 + z^-1) + (1 - z^-1) = 2.
    EXPECT_EQ(first.a[0], 2.0);
    // For s - 1 the digital a[0] works out to -1 - 1 + 1 + 1 = 0. The test expects a zeroed
    // numerator and zero output in that case.
    setAnalog(first, {1, 0}, {-1, 1});
    transformSectionToDigital(first, true, 0.5);
    EXPECT_EQ(first.b[0], 0.0);
    EXPECT_EQ(first.process(1.0), 0.0);
}

TEST(FilterSections, ProcessingAllocatesNothing)
{
    BiquadraticFilter biquad;
    setDigital(biquad, {0.2, -0.1, 0.05}, {1.0, -1.2, 0.5});
    BilinearFilterExtended first;
    setDigital(first, {0.3, 0.1}, {1.0, -0.6});
    std::vector<double> buffer = noise(256, 1);
    // Allocations are counted only while scope lives, so the buffer and sections are set up before
    // it.
    eg1test::AllocationScope scope;
    BaseFilter* sections[] = {&biquad, &first};
    for (BaseFilter* f : sections)
    {
        f->process(buffer.data(), buffer.data(), static_cast<int>(buffer.size()));
        f->process(0.25);
        f->resetMemory();
    }
    EXPECT_EQ(scope.allocations(), 0u);
}
