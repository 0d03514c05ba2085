/*
 * Defines a typed GoogleTest suite for direct-form filter classes that are built from an order and
 * offer process(x, a, b) per sample, process(in, out, n, a, b) per block and resetMemory(). Each
 * test drives a form with sets from coefficientTable and judges its output against the reference
 * difference equation, the transfer-function magnitude, an identically fed twin or the allocation
 * counter. The forms receive the coefficient arrays on every call.
 */
#pragma once

// Checks every direct form of the earlier generation must pass, written once
// as a typed test suite; each test program instantiates it for the forms it
// links.

#include "tests/support/AllocationCounter.h"
#include "tests/support/Noise.h"
#include "tests/eg1/support/ReferenceFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace eg1test
{
// One test filter. what names it in failure messages. a is the denominator and b the numerator,
// both in ascending powers of z^-1 and of equal length in every table entry, so a.size() - 1 is
// the order given to the form.
struct Coefficients
{
    const char* what;
    std::vector<double> a;
    std::vector<double> b;
};

// Filters of orders 1 to 5, stable, with zeros on and off the unit circle.
inline std::vector<Coefficients> coefficientTable()
{
    std::vector<Coefficients> table;
    table.push_back({"one pole", {1.0, -0.5}, {1.0, 0.0}});
    table.push_back({"first-order shelf", {1.0, -0.9}, {0.7, -0.3}});
    // fromPairs gives a = {1, -2 (0.97) cos 0.3, 0.97^2}, about {1, -1.853, 0.9409}: poles near
    // the unit circle, so the state decays slowly.
    table.push_back({"resonant biquad", fromPairs({0.97}, {0.3}), {0.2, 0.1, -0.05}});
    // The numerator (1 + z^-1)^4 = {1, 4, 6, 4, 1} puts four zeros at z = -1, on the unit circle.
    table.push_back({"order 4 low-pass", fromPairs({0.9, 0.8}, {0.2, 0.5}), multiply({1, 2, 1}, {1, 2, 1})});
    // The factor (1 + 0.4 z^-1) adds a real pole at z = -0.4 to the two pairs, giving order 5.
    std::vector<double> a5 = multiply(fromPairs({0.95, 0.6}, {0.1, 1.2}), {1.0, 0.4});
    table.push_back({"order 5 mixed", a5, {0.3, -0.2, 0.1, 0.05, -0.02, 0.01}});
    return table;
}

// Feeds x through f one sample at a time with fixed coefficients. f keeps its histories between
// calls, so a later run on the same object continues from this run's state.
template <class Form>
std::vector<double> run(Form& f, const std::vector<double>& x, const std::vector<double>& a,
                        const std::vector<double>& b)
{
    std::vector<double> y;
    for (double v : x)
        y.push_back(f.process(v, a.data(), b.data()));
    return y;
}

template <class Form>
class DirectFormTest : public ::testing::Test
{
};

TYPED_TEST_SUITE_P(DirectFormTest);

// a = {1, -0.5} makes y[n] = x[n] + 0.5 y[n-1], so the impulse gives 1, 0.5, 0.25, ... These are
// powers of two and exact in double, which is why EXPECT_EQ is used.
TYPED_TEST_P(DirectFormTest, OnePoleImpulseResponseHalvesEverySample)
{
    TypeParam f(1);
    const double a[] = {1.0, -0.5};
    const double b[] = {1.0, 0.0};
    double expected = 1.0;
    for (int n = 0; n < 20; ++n)
    {
        EXPECT_EQ(f.process(n == 0 ? 1.0 : 0.0, a, b), expected) << "sample " << n;
        expected *= 0.5;
    }
}

TYPED_TEST_P(DirectFormTest, AgreesWithTheDifferenceEquation)
{
    const std::vector<double> x = testsupport::noise(400, 11);
    for (const Coefficients& c : coefficientTable())
    {
        TypeParam f(static_cast<int>(c.a.size()) - 1);
        const std::vector<double> y = run(f, x, c.a, c.b);
        const std::vector<double> ref = differenceEquation(x, c.a, c.b);
        // The bound is 1e-9 relative, with an absolute floor of 1e-9, so outputs near zero are not
        // held to a vanishing tolerance.
        for (std::size_t n = 0; n < x.size(); ++n)
            ASSERT_NEAR(y[n], ref[n], 1e-9 * (1.0 + std::fabs(ref[n]))) << c.what << " sample " << n;
    }
}

TYPED_TEST_P(DirectFormTest, SineSettlesToTheTransferFunctionMagnitude)
{
    const Coefficients c = coefficientTable()[3];
    for (double w : {0.05, 0.4, 1.3, 2.5})
    {
        TypeParam f(4);
        double peak = 0.0;
        for (int n = 0; n < 6000; ++n)
        {
            const double y = f.process(std::sin(w * n), c.a.data(), c.b.data());
            // The first 4000 samples let the transient fade, and the peak is taken over the last
            // 2000.
            if (n >= 4000)
                peak = std::max(peak, std::fabs(y));
        }
        // The sampled peak of a sine misses the true amplitude by at most 1 - cos(w / 2).
        const double expected = magnitudeAt(c.a, c.b, w);
        // At w = 0.05 the allowance is 1 - cos(0.025), about 3e-4 of the expected value. At w =
        // 2.5 it is 1 - cos(1.25), about 0.685, because so few samples fall on each cycle.
        EXPECT_NEAR(peak, expected, expected * (1.0 - std::cos(w / 2.0)) + 1e-9) << "w " << w;
    }
}

TYPED_TEST_P(DirectFormTest, LeadingDenominatorCoefficientIsNeverRead)
{
    const std::vector<double> x = testsupport::noise(200, 3);
    for (const Coefficients& c : coefficientTable())
    {
        std::vector<double> odd = c.a;
        // Any read of a[0] would change the output, so bit-equal runs show that a[0] is ignored.
        odd[0] = 7.5;
        const int order = static_cast<int>(c.a.size()) - 1;
        TypeParam f(order), g(order);
        EXPECT_EQ(run(f, x, c.a, c.b), run(g, x, odd, c.b)) << c.what;
    }
}

TYPED_TEST_P(DirectFormTest, ResetMemoryGivesSilenceForSilence)
{
    const Coefficients c = coefficientTable()[4];
    TypeParam f(5);
    run(f, testsupport::noise(100, 5), c.a, c.b);
    f.resetMemory();
    // Exact zero is required, because any history left after resetMemory would ring out here.
    for (double y : run(f, std::vector<double>(50, 0.0), c.a, c.b))
        ASSERT_EQ(y, 0.0);
}

TYPED_TEST_P(DirectFormTest, BlockProcessingMatchesSampleBySampleAndWorksInPlace)
{
    const Coefficients c = coefficientTable()[3];
    const std::vector<double> x = testsupport::noise(257, 9);
    TypeParam single(4), blocked(4), inPlace(4);
    const std::vector<double> ref = run(single, x, c.a, c.b);

    // Prefilled with -1.0, so a sample that no block wrote would differ from the reference.
    std::vector<double> out(x.size(), -1.0);
    // Uneven splits, including empty and negative counts, which write nothing.
    const int splits[] = {0, 1, 100, -3, 37, 119};
    std::size_t at = 0;
    // The positive counts add up to 1 + 100 + 37 + 119 = 257, which is x.size(). The -3 block must
    // neither write nor advance.
    for (int n : splits)
    {
        blocked.process(x.data() + at, out.data() + at, n, c.a.data(), c.b.data());
        if (n > 0)
            at += static_cast<std::size_t>(n);
    }
    ASSERT_EQ(at, x.size());
    EXPECT_EQ(out, ref);

    std::vector<double> buffer = x;
    // Input and output are one buffer here, so a form must read each input before it writes the
    // matching output.
    inPlace.process(buffer.data(), buffer.data(), static_cast<int>(buffer.size()), c.a.data(), c.b.data());
    EXPECT_EQ(buffer, ref);

    std::vector<double> untouched(4, -2.0);
    blocked.process(x.data(), untouched.data(), 0, c.a.data(), c.b.data());
    EXPECT_EQ(untouched, std::vector<double>(4, -2.0));
}

TYPED_TEST_P(DirectFormTest, ACoefficientChangeTakesEffectAtOnceAndKeepsTheState)
{
    // The owner may recompute coefficients between any two samples.
    const Coefficients c = coefficientTable()[2];
    // A numerator of the same length, given to only one of the twins.
    const std::vector<double> louder = {0.4, 0.2, -0.1};
    TypeParam kept(2), twin(2);
    for (double v : testsupport::noise(100, 21))
    {
        kept.process(v, c.a.data(), c.b.data());
        twin.process(v, c.a.data(), c.b.data());
    }
    // Same state, new numerator on one of them: the outputs part at once.
    const double withOld = twin.process(1.0, c.a.data(), c.b.data());
    const double withNew = kept.process(1.0, c.a.data(), louder.data());
    EXPECT_NE(withOld, withNew);
    // The state was not cleared by the change: silence in still rings out.
    double energy = 0.0;
    for (int n = 0; n < 20; ++n)
        energy += std::fabs(kept.process(0.0, c.a.data(), louder.data()));
    EXPECT_GT(energy, 1e-6);
}

TYPED_TEST_P(DirectFormTest, ProcessingDoesNotAllocate)
{
    const Coefficients c = coefficientTable()[4];
    TypeParam f(5);
    std::vector<double> buffer(64, 0.25);
    // The table, the coefficients and the buffer are made before the scope opens, so only
    // allocations inside the calls below are counted.
    testsupport::AllocationScope scope;
    for (int i = 0; i < 64; ++i)
        f.process(0.5, c.a.data(), c.b.data());
    f.process(buffer.data(), buffer.data(), 64, c.a.data(), c.b.data());
    f.resetMemory();
    EXPECT_EQ(scope.allocations(), 0u);
}

// GoogleTest checks this list against the suite's TYPED_TEST_P definitions, so a test added above
// must also be named here.
REGISTER_TYPED_TEST_SUITE_P(DirectFormTest, OnePoleImpulseResponseHalvesEverySample,
                            AgreesWithTheDifferenceEquation, SineSettlesToTheTransferFunctionMagnitude,
                            LeadingDenominatorCoefficientIsNeverRead, ResetMemoryGivesSilenceForSilence,
                            BlockProcessingMatchesSampleBySampleAndWorksInPlace,
                            ACoefficientChangeTakesEffectAtOnceAndKeepsTheState, ProcessingDoesNotAllocate);
} // namespace eg1test
