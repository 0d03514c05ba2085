/*
 * Checks the TDFII filter against a naive direct-form-I evaluation of the same unnormalised
 * coefficients. It also checks the pass-through a new filter starts with, normalisation by a[0],
 * the frequency response, state kept across coefficient changes, the clearing calls and
 * allocation-free processing. stableCoefficients builds random stable filters from seeded draws.
 * directFormI gives the reference output for them.
 */
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "pedals/shared/tdfii/TDFII.h"
#include "tests/eg1/support/AllocationCounter.h"
#include "tests/pedals_support/TestSignals.h"
#include "tests/support/Noise.h"

using cd = std::complex<double>;

namespace
{
using testsupport::noise;

// Naive reference: direct form I evaluated straight from the difference equation
// a0 y(n) = sum b_i x(n - i) - sum_{i >= 1} a_i y(n - i), with the coefficients as given.
std::vector<double> directFormI(const std::vector<double>& a, const std::vector<double>& b, const std::vector<double>& x)
{
    std::vector<double> y(x.size());
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        double acc = 0.0;
        // The i <= n bounds treat samples before the start as zero, the same empty history a fresh
        // filter starts from.
        for (std::size_t i = 0; i < b.size() && i <= n; ++i)
            acc += b[i] * x[n - i];
        for (std::size_t i = 1; i < a.size() && i <= n; ++i)
            acc -= a[i] * y[n - i];
        // Dividing by a[0] at every sample keeps the reference independent of how the filter
        // normalises its stored coefficients.
        y[n] = acc / a[0];
    }
    return y;
}

// A stable filter of the given order with a[0] != 1: poles inside radius 0.9, scaled by g.
void stableCoefficients(int order, double g, unsigned seed, std::vector<double>& a, std::vector<double>& b)
{
    // A fixed seed makes each call reproducible, so the tests' expected values never change
    // between runs.
    std::mt19937 rng(seed);
    // Angles span roughly 0 to pi, giving poles in the upper half plane; each is paired with its
    // conjugate below.
    std::uniform_real_distribution<double> radius(0.2, 0.9), angle(0.0, 3.14159), u(-1.0, 1.0);
    std::vector<cd> poly{1.0};
    // Multiplies the polynomial in z^-1 by (1 - root z^-1): starting from {1}, root 0.5 gives {1,
    // -0.5}.
    auto multiply = [&](cd root) {
        std::vector<cd> next(poly.size() + 1, 0.0);
        for (std::size_t i = 0; i < poly.size(); ++i)
        {
            next[i] += poly[i];
            next[i + 1] -= poly[i] * root;
        }
        poly = next;
    };
    int placed = 0;
    while (placed < order)
    {
        // Poles go in conjugate pairs while two or more remain, so the product's coefficients are
        // real. Order 3 gives one pair and one real pole.
        if (order - placed >= 2)
        {
            const cd p = std::polar(radius(rng), angle(rng));
            multiply(p);
            multiply(std::conj(p));
            placed += 2;
        }
        else
        {
            multiply(radius(rng));
            ++placed;
        }
    }
    a.resize(order + 1);
    b.resize(order + 1);
    for (int i = 0; i <= order; ++i)
    {
        // The imaginary parts cancel across each conjugate pair, so only the real part is kept.
        // Scaling a by g makes a[0] = g, which is not 1 and is negative for g = -0.25.
        a[i] = g * poly[i].real();
        b[i] = g * u(rng);
    }
}
} // namespace

TEST(StoredTDFII, NewFilterOfAnyOrderPassesItsInputThrough)
{
    const std::vector<double> x = noise(500, 1);
    for (int order = 1; order <= 8; ++order)
    {
        TDFII filter(order);
        EXPECT_EQ(filter.getOrder(), order);
        for (double v : x)
            ASSERT_EQ(filter.process(v), v) << order;
    }
}

TEST(StoredTDFII, StoredCoefficientsAreNormalised)
{
    // a = (2, 1), b = (2, 0): y(n) = x(n) - 0.5 y(n-1)
    TDFII filter(1);
    const double a[] = {2.0, 1.0}, b[] = {2.0, 0.0};
    filter.setCoefficients(a, b);
    double previous = 0.0;
    for (double v : noise(200, 2))
    {
        const double y = filter.process(v);
        // DOUBLE_EQ rather than EQ allows the rounding from dividing by a[0] = 2.
        EXPECT_DOUBLE_EQ(y, v - 0.5 * previous);
        previous = y;
    }
}

TEST(StoredTDFII, MatchesADirectFormIReference)
{
    const std::vector<double> x = noise(4000, 3);
    for (int order = 1; order <= 6; ++order)
        for (double g : {1.0, 3.5, -0.25})
        {
            SCOPED_TRACE(testing::Message() << order << " " << g);
            std::vector<double> a, b;
            // The seed depends on order only, so the three g values share poles and draws. Since a
            // and b are both scaled by g, all three describe the same transfer function.
            stableCoefficients(order, g, 10u + unsigned(order), a, b);
            TDFII filter(order);
            filter.setCoefficients(a.data(), b.data());
            const std::vector<double> expected = directFormI(a, b, x);
            for (std::size_t n = 0; n < x.size(); ++n)
                ASSERT_NEAR(filter.process(x[n]), expected[n], 1e-11 * (1.0 + std::abs(expected[n])));
        }
}

TEST(StoredTDFII, FrequencyResponseIsTheRatioOfItsPolynomials)
{
    std::vector<double> a, b;
    stableCoefficients(4, 2.0, 77, a, b);
    TDFII filter(4);
    filter.setCoefficients(a.data(), b.data());
    for (double f : {100.0, 1000.0, 5000.0, 15000.0})
    {
        const cd measured = PedalTestSignals::measureGain([&](double v) { return filter.process(v); }, 1.0, f,
                                                          44100.0, 2000, 8000);
        // z1 is e^-jw, so num and den below are sum b_i z^-i and sum a_i z^-i on the unit circle.
        const cd z1 = std::exp(cd(0.0, -2.0 * PedalTestSignals::pi * f / 44100.0));
        cd num = 0.0, den = 0.0, zi = 1.0;
        for (int i = 0; i <= 4; ++i)
        {
            num += b[i] * zi;
            den += a[i] * zi;
            zi *= z1;
        }
        EXPECT_LT(std::abs(measured - num / den), 1e-9 * std::abs(num / den)) << f;
    }
}

TEST(StoredTDFII, CoefficientChangesKeepTheState)
{
    // Re-setting the same coefficients mid-stream changes nothing; new ones act from the next sample.
    std::vector<double> a, b, a2, b2;
    stableCoefficients(4, 1.0, 5, a, b);
    stableCoefficients(4, 1.0, 6, a2, b2);
    const std::vector<double> x = noise(1000, 4);
    TDFII once(4), again(4);
    once.setCoefficients(a.data(), b.data());
    again.setCoefficients(a.data(), b.data());
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        if (n == 500)
            again.setCoefficients(a.data(), b.data());
        // The outputs must match exactly: re-setting identical coefficients must not disturb the
        // stored state.
        ASSERT_EQ(once.process(x[n]), again.process(x[n]));
    }
    // With new coefficients the first output is b0' x + the state built under the old ones,
    // so it differs from a filter started fresh with the new coefficients.
    TDFII fresh(4);
    fresh.setCoefficients(a2.data(), b2.data());
    once.setCoefficients(a2.data(), b2.data());
    EXPECT_NE(once.process(0.5), fresh.process(0.5));
}

TEST(StoredTDFII, ClearHistoryAndReset)
{
    std::vector<double> a, b;
    stableCoefficients(3, 1.5, 8, a, b);
    TDFII filter(3);
    filter.setCoefficients(a.data(), b.data());
    for (double v : noise(300, 9))
        filter.process(v);
    filter.clearHistory();
    // With the history cleared, the first output is only the normalised b0 times the input.
    EXPECT_DOUBLE_EQ(filter.process(0.7), b[0] / a[0] * 0.7);
    for (double v : noise(300, 10))
        filter.process(v);
    filter.reset();
    // After reset the filter passes input through unchanged, so reset restores the coefficients as
    // well as clearing the history.
    for (double v : noise(300, 11))
        ASSERT_EQ(filter.process(v), v);
    filter.setCoefficients(a.data(), b.data());
    filter.clearCoeffs(); // the state kept, the coefficients a pass-through again
    for (double v : noise(50, 12))
        filter.process(v);
    filter.clearHistory();
    EXPECT_EQ(filter.process(0.3), 0.3);
}

TEST(StoredTDFII, ProcessingAndCoefficientChangesAllocateNothing)
{
    std::vector<double> a, b;
    stableCoefficients(4, 1.0, 13, a, b);
    TDFII filter(4);
    // The scope opens after the filter is built, so only processing, coefficient setting and
    // clearing are counted.
    eg1test::AllocationScope scope;
    double sum = 0.0;
    for (int n = 0; n < 1000; ++n)
    {
        if (n % 7 == 0)
            filter.setCoefficients(a.data(), b.data());
        sum += filter.process(std::sin(n * 0.1));
    }
    filter.clearHistory();
    filter.reset();
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_TRUE(std::isfinite(sum));
}
