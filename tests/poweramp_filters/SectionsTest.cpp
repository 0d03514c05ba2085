// The power amplifier's revision of the filter sections and of the section transform: history
// lengths, the plain first-order section, the block form, and the transform of any order against
// the bilinear substitution expanded term by term, the earlier closed forms and the analogue
// response.

#include "poweramp/filters/Dewarpers.h"
#include "poweramp/filters/FilterSections.h"
#include "src/filters/BilinearTransform.h"
#include "tests/eg2/support/Expansion.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace
{
// Copies entries 0 to order of a and b into the section's digital coefficients, so both vectors
// need at least order + 1 entries and any extra are ignored.
void setDigital(BaseFilter& f, std::vector<double> a, std::vector<double> b)
{
    for (int k = 0; k <= f.order; ++k)
    {
        f.a[k] = a[k];
        f.b[k] = b[k];
    }
}

// den[k] and num[k] are the coefficients of s^k; for example {2, 3, 1} is 2 + 3s + s^2. Only
// entries 0 to order are copied.
void setAnalogue(BaseFilter& f, std::vector<double> den, std::vector<double> num)
{
    for (int k = 0; k <= f.order; ++k)
    {
        f.analogDen[k] = den[k];
        f.analogNum[k] = num[k];
    }
}

// Copies count doubles from a raw array, so EXPECT_EQ can compare a whole history or coefficient
// array and print it on failure.
std::vector<double> history(const double* h, int count)
{
    return std::vector<double>(h, h + count);
}

// A section of any order (the base class is abstract), run by nothing: for the transform.
class AnyOrderSection : public BaseFilter
{
public:
    explicit AnyOrderSection(int order) : BaseFilter(order, 2) {}
    // Passes the input through, which lets the class be instantiated; the transform tests use only
    // its coefficient arrays.
    double process(double in) override { return in; }
};
} // namespace

TEST(Sections, APlainFirstOrderSectionKeepsOnlyItsLastSample)
{
    BilinearFilter plain;
    BilinearFilterExtended extended;
    for (BaseFilter* f : {static_cast<BaseFilter*>(&plain), static_cast<BaseFilter*>(&extended)})
    {
        EXPECT_EQ(f->order, 1);
        EXPECT_EQ(f->memoryOrder, 2);
        setDigital(*f, {1, 0}, {0.5, 0.5});
        for (double v : {1.0, 2.0, 3.0})
            f->process(v);
    }
    // With b = {0.5, 0.5} the inputs 1, 2, 3 give outputs 0.5, 1.5 and 2.5. The plain section
    // stores only the newest input and output, in slot 1, and slot 0 stays 0.
    EXPECT_EQ(history(plain.x, 3), (std::vector<double>{0, 3, 0}));
    EXPECT_EQ(history(plain.y, 3), (std::vector<double>{0, 2.5, 0}));
    // The extended section also shifts the previous pair into slot 2, so x[2] holds input 2 and
    // y[2] holds output 1.5.
    EXPECT_EQ(history(extended.x, 3), (std::vector<double>{0, 3, 2}));
    EXPECT_EQ(history(extended.y, 3), (std::vector<double>{0, 2.5, 1.5}));
}

TEST(Sections, ResetClearsTheWholeHistoryWhateverTheOrder)
{
    BiquadraticFilter biquad;
    BilinearFilterExtended first;
    BiquadraticFilter longer(4);
    for (BaseFilter* f : {static_cast<BaseFilter*>(&biquad), static_cast<BaseFilter*>(&first),
                          static_cast<BaseFilter*>(&longer)})
    {
        // Every slot up to and including memoryOrder is made nonzero, so a reset that skipped any
        // slot would fail the comparisons below.
        for (int k = 0; k <= f->memoryOrder; ++k)
            f->x[k] = f->y[k] = 1.0 + k;
        f->resetMemory();
        EXPECT_EQ(history(f->x, f->memoryOrder + 1), std::vector<double>(f->memoryOrder + 1, 0.0));
        EXPECT_EQ(history(f->y, f->memoryOrder + 1), std::vector<double>(f->memoryOrder + 1, 0.0));
    }
    // The constructor argument 4 gives this biquad a five-slot history, and the loop above shows
    // that reset covers all five.
    EXPECT_EQ(longer.memoryOrder, 4);
}

TEST(Sections, HistoriesMoveBetweenTheKinds)
{
    BilinearFilterExtended first;
    BiquadraticFilter second;
    setDigital(first, {1, -0.5}, {0.3, 0.2});
    for (double v : {1.0, -2.0, 0.5})
        first.process(v);
    // The biquad takes its history from a first-order section: all three slots of x and y must
    // match.
    second.copyMemory(first);
    EXPECT_EQ(history(second.x, 3), history(first.x, 3));
    EXPECT_EQ(history(second.y, 3), history(first.y, 3));
    // A history shorter than the taker's leaves the rest cleared.
    BilinearFilter shortHistory(1);
    shortHistory.x[1] = 7.0;
    shortHistory.y[1] = 8.0;
    second.copyMemory(shortHistory);
    // Slot 2 held -2 from the first copy, because first's inputs ended ..., -2, 0.5. It comes back
    // as 0, not as that stale value.
    EXPECT_EQ(history(second.x, 3), (std::vector<double>{0, 7, 0}));
    EXPECT_EQ(history(second.y, 3), (std::vector<double>{0, 8, 0}));
}

TEST(Sections, ProcessAsTheirEquations)
{
    BiquadraticFilter fresh;
    BilinearFilterExtended freshFirst;
    // Sections whose coefficients were never set output 0 for any input.
    EXPECT_EQ(fresh.process(3.0), 0.0);
    EXPECT_EQ(freshFirst.process(3.0), 0.0);
    BiquadraticFilter identity, delay;
    setDigital(identity, {1, 0, 0}, {1, 0, 0});
    // b = {0, 1, 0} gives y[n] = x[n - 1]: the first output is 0 and the second is the 0.25 fed
    // before it.
    setDigital(delay, {1, 0, 0}, {0, 1, 0});
    EXPECT_EQ(identity.process(0.25), 0.25);
    EXPECT_EQ(delay.process(0.25), 0.0);
    EXPECT_EQ(delay.process(0.5), 0.25);
    BilinearFilter average;
    setDigital(average, {1, 0}, {0.5, 0.5});
    // 0.5 * 2 + 0.5 * 0 = 1, then 0.5 * 4 + 0.5 * 2 = 3.
    EXPECT_EQ(average.process(2.0), 1.0);
    EXPECT_EQ(average.process(4.0), 3.0);
}

// The block form is the per-sample equation sample after sample, bit for bit, also in place.
TEST(Sections, TheBlockFormIsTheSampleFormInOrder)
{
    // A fixed seed makes the 257 noise samples the same on every run.
    std::mt19937 rng(2);
    std::normal_distribution<double> noise;
    std::vector<double> in(257);
    for (double& v : in)
        v = noise(rng);
    auto build = [](int kind) -> std::unique_ptr<BaseFilter> {
        if (kind == 0)
            return std::make_unique<BiquadraticFilter>();
        if (kind == 1)
            return std::make_unique<BilinearFilter>();
        return std::make_unique<BilinearFilterExtended>();
    };
    for (int kind = 0; kind < 3; ++kind)
    {
        auto perSample = build(kind), block = build(kind), inPlace = build(kind);
        // The biquad's poles have magnitude sqrt(0.5) and the first-order pole is 0.7, so the
        // output stays bounded over 257 samples.
        for (BaseFilter* f : {perSample.get(), block.get(), inPlace.get()})
            if (kind == 0)
                setDigital(*f, {1, -1.2, 0.5}, {0.2, 0.1, -0.05});
            else
                setDigital(*f, {1, -0.7}, {0.4, -0.1});
        std::vector<double> expected, out(in.size()), buffer = in;
        for (double v : in)
            expected.push_back(perSample->process(v));
        // The block is split as 100 + 157, so the history must carry across the boundary for the
        // result to match the per-sample run.
        block->process(in.data(), out.data(), 100);
        block->process(in.data() + 100, out.data() + 100, 157);
        // The same pointer is passed as input and output, so each output overwrites the input it
        // came from.
        inPlace->process(buffer.data(), buffer.data(), 257);
        EXPECT_EQ(out, expected) << kind;
        EXPECT_EQ(buffer, expected) << kind;
        EXPECT_EQ(history(block->x, 3), history(perSample->x, 3)) << kind;
        EXPECT_EQ(history(block->y, 3), history(perSample->y, 3)) << kind;
        std::vector<double> untouched{9.0};
        // A zero-length block must write nothing to the output.
        block->process(in.data(), untouched.data(), 0);
        EXPECT_EQ(untouched[0], 9.0);
    }
}

TEST(Sections, GainEstimates)
{
    BilinearFilterExtended shelf, flat;
    setAnalogue(shelf, {1, 1}, {2, 1});
    setAnalogue(flat, {1, 1}, {1, 1});
    // The shelf is (2 + s) / (1 + s), with gain 2 at DC falling to 1 at high frequency, so its
    // maximum is 2.
    EXPECT_EQ(shelf.getMaxGain(), 2.0);
    EXPECT_EQ(flat.getMaxGain(), 1.0);
    BiquadraticFilter biquad, noTop;
    setAnalogue(biquad, {2, 3, 1}, {6, 5, 1}); // zeros -2, -3 with poles -1, -2
    setAnalogue(noTop, {2, 3, 1}, {6, 5, 0});
    // (s + 2)(s + 3) / ((s + 1)(s + 2)) has gain 6 / 2 = 3 at DC and tends to 1 at high frequency,
    // so its maximum is 3.
    EXPECT_NEAR(biquad.getMaxGain(), 3.0, 1e-6);
    // With the s^2 numerator coefficient zero the estimate comes back as exactly 0, even though
    // this section's DC gain is still 3.
    EXPECT_EQ(noTop.getMaxGain(), 0.0);
}

TEST(Transform, OfAnyOrderIsTheBilinearSubstitution)
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> coefficient(0.2, 2.0);
    for (int order = 0; order <= 7; ++order)
        for (double fs : {0.5, 3.0, 44100.0})
        {
            AnyOrderSection section(order);
            std::vector<double> den(order + 1), num(order + 1);
            // Coefficients scaled like a circuit's: c_k of the size of (1 / (2 fs))^k.
            for (int k = 0; k <= order; ++k)
            {
                // With K = 2 fs, each term K^k c_k stays between 0.2 and 2. At fs = 44100, den[1]
                // is about 1 / 88200, so K den[1] lies in [0.2, 2].
                den[k] = coefficient(rng) * std::pow(1.0 / (2.0 * fs), k);
                // The numerator's odd powers are negative, so expansions with mixed signs are
                // covered too.
                num[k] = (k % 2 == 0 ? 1.0 : -1.0) * coefficient(rng) * std::pow(1.0 / (2.0 * fs), k);
            }
            setAnalogue(section, den, num);
            transformSectionToDigital(section, false, false, fs);
            const std::vector<double> expectedDen = eg2test::bilinearExpansion(den, fs);
            const std::vector<double> expectedNum = eg2test::bilinearExpansion(num, fs);
            for (int j = 0; j <= order; ++j)
            {
                // The tolerance grows with the order: 1e-12 at order 0 and about 1.6e-8 at order
                // 7.
                EXPECT_NEAR(section.a[j], expectedDen[j], 1e-12 * std::pow(4.0, order)) << order << " " << j;
                EXPECT_NEAR(section.b[j], expectedNum[j], 1e-12 * std::pow(4.0, order)) << order << " " << j;
            }
        }
}

TEST(Transform, OrdersOneToFiveEqualTheEarlierClosedForms)
{
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> coefficient(-1.0, 2.0);
    const double fs = 96000.0;
    for (int order = 1; order <= 5; ++order)
        for (int trial = 0; trial < 20; ++trial)
        {
            AnyOrderSection section(order);
            std::vector<double> den(order + 1), num(order + 1), a(order + 1), b(order + 1);
            for (int k = 0; k <= order; ++k)
            {
                // den[0] is kept at 1 or more so the constant term stays away from zero. The other
                // coefficients, taken from [-1, 2), may be negative and are scaled by 1e-4 per
                // power.
                den[k] = (k == 0 ? 1.0 + std::fabs(coefficient(rng)) : coefficient(rng)) * std::pow(1e-4, k);
                num[k] = coefficient(rng) * std::pow(1e-4, k);
            }
            setAnalogue(section, den, num);
            transformSectionToDigital(section, true, false, fs);
            // The same analogue arrays go through the library's bilinearTransform, with the same
            // flag and the same rate, to give the reference a and b.
            bilinearTransform(den.data(), num.data(), a.data(), b.data(), order, true, fs);
            for (int j = 0; j <= order; ++j)
            {
                // A relative tolerance with a floor of 1e-12, so coefficients near zero are not
                // held to an impossible relative bound.
                EXPECT_NEAR(section.a[j], a[j], 1e-12 * (1.0 + std::fabs(a[j]))) << order << " " << j;
                EXPECT_NEAR(section.b[j], b[j], 1e-12 * (1.0 + std::fabs(b[j]))) << order << " " << j;
            }
        }
}

TEST(Transform, TheTextbookLowPassAndASilentSectionForAnUnrealisableDenominator)
{
    BilinearFilterExtended lowPass;
    setAnalogue(lowPass, {1, 1}, {1, 0});
    // With fs = 0.5, K = 1, and s = (1 - z^-1) / (1 + z^-1) turns 1 / (1 + s) into (1 + z^-1) / 2.
    // So a = {1, 0} and b = {0.5, 0.5}.
    transformSectionToDigital(lowPass, true, false, 0.5);
    EXPECT_EQ(history(lowPass.a, 2), (std::vector<double>{1, 0}));
    EXPECT_EQ(history(lowPass.b, 2), (std::vector<double>{0.5, 0.5}));
    // K = 2: the denominator -2 + s turns into a[0] = 0.
    BilinearFilterExtended unrealisable;
    setAnalogue(unrealisable, {-2, 1}, {1, 1});
    transformSectionToDigital(unrealisable, true, false, 1.0);
    // No division by a[0] = 0 takes place: the section comes back as a = {1, 0}, b = {0, 0}, which
    // outputs only zeros.
    EXPECT_EQ(history(unrealisable.a, 2), (std::vector<double>{1, 0}));
    EXPECT_EQ(history(unrealisable.b, 2), (std::vector<double>{0, 0}));
}

// The digital section of order 6 against the analogue transfer function at the warped frequency
// K tan(w / 2): the bilinear transform maps one onto the other exactly.
TEST(Transform, TheDigitalResponseIsTheAnalogueOneAtTheWarpedFrequency)
{
    const double fs = 48000.0, K = 2.0 * fs;
    // Factors of order 1, 2, 2 and 1 multiply out to a denominator of order 6.
    const std::vector<double> den = eg2test::multiply(
        eg2test::multiply({1.0, 1.0 / 3000.0}, {1.0, 0.3 / 9000.0, 1.0 / (9000.0 * 9000.0)}),
        eg2test::multiply({1.0, 0.05 / 20000.0, 1.0 / 4e8}, {1.0, 1.0 / 40000.0}));
    // The numerator s/100 * (1 + s^2 / 1e8) is of order 3; it is padded with zeros to the
    // denominator's seven entries.
    std::vector<double> num = eg2test::multiply({0.0, 1.0 / 100.0}, {1.0, 0.0, 1.0 / 1e8});
    num.resize(den.size(), 0.0);
    AnyOrderSection section(static_cast<int>(den.size()) - 1);
    ASSERT_EQ(section.order, 6);
    setAnalogue(section, den, num);
    transformSectionToDigital(section, true, false, fs);
    const std::vector<double> a(section.a, section.a + 7), b(section.b, section.b + 7);
    // Frequencies step by a factor of 1.37 from 20 Hz up to just below 0.49 fs.
    for (double f = 20.0; f < 0.49 * fs; f *= 1.37)
    {
        const double w = 2.0 * M_PI * f / fs;
        const std::complex<double> s(0.0, K * std::tan(w / 2.0));
        const std::complex<double> analogue = eg2test::polyval(num, s) / eg2test::polyval(den, s);
        const std::complex<double> digital = eg2test::digitalResponse(a, b, w);
        // An absolute floor of 1e-15 backs up the relative bound wherever the analogue magnitude
        // is tiny.
        EXPECT_LT(std::abs(digital - analogue), 1e-9 * std::abs(analogue) + 1e-15) << f;
    }
}

// With dewarping a section goes to the dewarper its numerator calls for; a numerator of zeros goes
// to none.
TEST(Transform, DewarpingHandsEachNumeratorShapeToItsDewarper)
{
    const double fs = 44100.0, w0 = 2.0 * M_PI * 9000.0;
    const std::vector<double> den{w0 * w0, 0.4 * w0, 1.0};
    struct Case
    {
        std::vector<double> num;
        std::function<void(BiquadraticFilter&)> dewarper;
    };
    // The numerators take one of the nonzero-and-zero patterns of (s^0, s^1, s^2) each, and each
    // pattern names the dewarper applied by hand. The all-zero numerator gets none.
    const Case cases[] = {
        {{w0 * w0, 0.1 * w0, 2.0}, [&](BiquadraticFilter& s) { peakDewarper.dewarp(s, fs); }},
        {{0.0, 0.3 * w0, 0.5}, [&](BiquadraticFilter& s) { other2Dewarper.dewarp(s, fs); }},
        {{w0 * w0, 0.0, 1.2}, [&](BiquadraticFilter& s) { bsfDewarper.dewarp(s, fs); }},
        {{0.0, 0.0, 1.0}, [&](BiquadraticFilter& s) { hpfDewarper.dewarp(s, fs); }},
        {{2.0 * w0 * w0, 0.5 * w0, 0.0}, [&](BiquadraticFilter& s) { other1Dewarper.dewarp(s, fs); }},
        {{0.0, 0.4 * w0, 0.0}, [&](BiquadraticFilter& s) { bpfDewarper.dewarp(s, fs); }},
        {{w0 * w0, 0.0, 0.0}, [&](BiquadraticFilter& s) { lpfDewarper.dewarp(s, fs); }},
        {{0.0, 0.0, 0.0}, [&](BiquadraticFilter&) {}},
    };
    for (const Case& c : cases)
    {
        BiquadraticFilter viaTransform, byHand;
        setAnalogue(viaTransform, den, c.num);
        setAnalogue(byHand, den, c.num);
        transformSectionToDigital(viaTransform, true, true, fs);
        c.dewarper(byHand);
        // Taken after dewarping by hand, so it can be checked against the denominator that the
        // dewarping transform leaves in the section.
        const std::vector<double> dewarpedDen = history(byHand.analogDen, 3);
        transformSectionToDigital(byHand, true, false, fs);
        // Dewarping inside the transform must leave the same dewarped analogDen in the section,
        // bit for bit, as dewarping by hand does.
        EXPECT_EQ(history(viaTransform.analogDen, 3), dewarpedDen);
        EXPECT_EQ(history(viaTransform.a, 3), history(byHand.a, 3));
        EXPECT_EQ(history(viaTransform.b, 3), history(byHand.b, 3));
        if (c.num[0] == 0.0 && c.num[1] == 0.0 && c.num[2] == 0.0)
        {
            EXPECT_EQ(dewarpedDen, den);
        }
        else
        {
            // Every dewarper moves the denominator away from the original.
            EXPECT_NE(dewarpedDen, den);
        }
    }
    // A first-order section goes to bilinearDewarper; its digital numerator must match the one
    // from dewarping by hand.
    BilinearFilterExtended first, firstByHand;
    setAnalogue(first, {w0, 1.0}, {2.0 * w0, 1.0});
    setAnalogue(firstByHand, {w0, 1.0}, {2.0 * w0, 1.0});
    transformSectionToDigital(first, true, true, fs);
    bilinearDewarper.dewarp(firstByHand, fs);
    transformSectionToDigital(firstByHand, true, false, fs);
    EXPECT_EQ(history(first.b, 2), history(firstByHand.b, 2));
    EXPECT_NE(first.analogDen[0], w0);
}

TEST(Sections, ProcessingAllocatesNothing)
{
    BiquadraticFilter biquad;
    BilinearFilterExtended first;
    setDigital(biquad, {1, -1.2, 0.5}, {0.2, 0.1, -0.05});
    setDigital(first, {1, -0.7}, {0.4, -0.1});
    std::vector<double> buffer(64, 0.5);
    // Allocations are counted from here on, after all setup; both block and per-sample calls run
    // 100 times.
    const testsupport::AllocationScope scope;
    for (int i = 0; i < 100; ++i)
    {
        biquad.process(buffer.data(), buffer.data(), 64);
        first.process(buffer.data(), buffer.data(), 64);
        buffer[0] += biquad.process(0.1) + first.process(0.2);
    }
    EXPECT_EQ(scope.allocations(), 0u);
}
