/*
 * Tests findPolynomialRoots. It takes coefficients in ascending powers and a degree, and writes
 * each root as an interleaved float pair (real, imaginary) into a caller buffer of 2 * degree
 * slots. It returns the number of roots found, or -1 when its budget runs out. The find helper
 * reseeds rand() before each call and fills the buffer with a marker, so results repeat and
 * unwritten slots show. The cases cover exact small results in the finder's order, random root
 * sets checked by residual and as a set, roots on the imaginary axis, roots far outside a small
 * disc, and failure on NaN input.
 */
#include "src/filters/RootFinder.h"
#include "tests/eg2/support/RootChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

using eg2test::Complex;

namespace
{
struct FoundRoots
{
    // The finder's return value: the count of roots found, or -1 on failure.
    int result;
    std::vector<Complex> roots;
    // The buffer as written: the real part at 2n and the imaginary part at 2n + 1.
    std::vector<float> raw;
};

FoundRoots find(const std::vector<double>& coeffs, int degree, unsigned seed = 1)
{
    FoundRoots found;
    // Slots must not keep whatever was there before.
    found.raw.assign(2 * static_cast<size_t>(degree > 0 ? degree : 0), 123.0f);
    std::srand(seed);
    found.result = findPolynomialRoots(coeffs.data(), found.raw.data(), degree);
    // Every one of degree slots is read, even when fewer roots are found, so the empty slots are
    // checked too.
    for (int n = 0; n < degree; ++n)
        found.roots.emplace_back(found.raw[2 * n], found.raw[2 * n + 1]);
    return found;
}

struct ExactCase
{
    const char* name;
    std::vector<double> coeffs;
    int degree;
    int result;
    std::vector<Complex> roots;
};
} // namespace

TEST(RootFinder, SmallPolynomialsGiveTheirRootsInTheFinderOrder)
{
    // x^3 - 6x^2 + 11x - 6 comes back as 1, 3, 2. x^2 + x^3 = x^2(1 + x) gives the zero root twice
    // before -1. x^2 + 1 gives -i before i, and 3 - 2x gives 1.5.
    const std::vector<ExactCase> cases = {
        {"cubic: iteration from 0, then the closed form", {-6, 11, -6, 1}, 3, 3, {{1, 0}, {3, 0}, {2, 0}}},
        {"double root at 0 first", {0, 0, 1, 1}, 3, 3, {{0, 0}, {0, 0}, {-1, 0}}},
        {"conjugate pair, negative imaginary part first", {1, 0, 1}, 2, 2, {{0, -1}, {0, 1}}},
        {"zero top coefficient lowers the degree", {2, 1, 0}, 2, 1, {{-2, 0}, {0, 0}}},
        {"constant", {5}, 0, 0, {}},
        {"all coefficients 0", {0, 0, 0}, 2, 0, {{0, 0}, {0, 0}}},
        {"linear", {3, -2}, 1, 1, {{1.5, 0}}},
    };
    for (const ExactCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<double> before = c.coeffs;
        const FoundRoots found = find(c.coeffs, c.degree);
        EXPECT_EQ(found.result, c.result);
        ASSERT_EQ(found.roots.size(), c.roots.size());
        for (size_t n = 0; n < c.roots.size(); ++n)
        {
            EXPECT_NEAR(found.roots[n].real(), c.roots[n].real(), 1e-6) << "root " << n;
            EXPECT_NEAR(found.roots[n].imag(), c.roots[n].imag(), 1e-6) << "root " << n;
        }
        // The caller's coefficients must come back unchanged.
        EXPECT_EQ(c.coeffs, before);
    }
}

TEST(RootFinder, RandomPolynomialsAreSolvedByResidualAndAsASet)
{
    std::mt19937 rng(20240611);
    for (int trial = 0; trial < 300; ++trial)
    {
        // Degrees run from 3 to 8, and pairs runs from 0 up to degree / 2, so every mix of real
        // roots and conjugate pairs occurs.
        const int degree = 3 + trial % 6;
        const int pairs = (trial / 6) % (degree / 2 + 1);
        const std::vector<Complex> expected = eg2test::randomRoots(rng, degree - 2 * pairs, pairs, 1e-2, 1e4);
        // Odd trials use a tiny negative leading coefficient, so the scale and sign of the
        // polynomial must not matter.
        const double lead = trial % 2 == 0 ? 1.0 : -3.5e-7;
        const std::vector<double> c = eg2test::expandRoots(expected, lead);
        SCOPED_TRACE("trial " + std::to_string(trial));

        const FoundRoots found = find(c, degree, 1 + trial);
        ASSERT_EQ(found.result, degree);
        EXPECT_EQ(eg2test::compareRootSets(expected, found.roots, 1e-4), "");
        for (const Complex& z : found.roots)
            EXPECT_LT(eg2test::relativeResidual(c, z), 1e-5);
        // Complex roots come as adjacent, exact conjugates.
        for (size_t n = 0; n < found.roots.size(); ++n)
            if (found.roots[n].imag() != 0.0)
            {
                ASSERT_LT(n + 1, found.roots.size());
                // Exact equality is required here, not a tolerance.
                EXPECT_EQ(found.roots[n + 1].real(), found.roots[n].real());
                EXPECT_EQ(found.roots[n + 1].imag(), -found.roots[n].imag());
                ++n;
            }
    }
}

TEST(RootFinder, RootsOnTheImaginaryAxisConverge)
{
    // A convergence test that only moved the real part of the iterate would never see these
    // roots converge: (x^2 + 0.36)(x^2 + 1.21) and a lossless three-notch numerator.
    const std::vector<std::vector<Complex>> families = {
        {{0, 0.6}, {0, -0.6}, {0, 1.1}, {0, -1.1}},
        {{0, 0.5}, {0, -0.5}, {0, 1.37}, {0, -1.37}},
        {{0, 120.0}, {0, -120.0}, {0, 700.0}, {0, -700.0}, {0, 4100.0}, {0, -4100.0}, {-30.0, 0}},
    };
    for (const auto& expected : families)
    {
        const std::vector<double> c = eg2test::expandRoots(expected);
        const int degree = static_cast<int>(expected.size());
        // Two seeds are used, so convergence does not hinge on one set of restarts.
        for (unsigned seed : {1u, 12345u})
        {
            const FoundRoots found = find(c, degree, seed);
            ASSERT_EQ(found.result, degree);
            EXPECT_EQ(eg2test::compareRootSets(expected, found.roots, 1e-4), "");
        }
    }
}

TEST(RootFinder, RootsBeyondTheConstantCoefficientsDiscAreFound)
{
    // The product of the root magnitudes (|c0 / cm|) is tiny here, yet some roots lie far
    // out: the restart disc has to hold them, or every iterate heading there is thrown away.
    const std::vector<std::vector<Complex>> families = {
        {{2e-4, 0}, {-1e-4, 1.7e-4}, {-1e-4, -1.7e-4}, {100.0, 0}},
        {{1e-3, 0}, {-2e-3, 0}, {40.0, 0}, {-25.0, 30.0}, {-25.0, -30.0}},
        {{1e-5, 2e-5}, {1e-5, -2e-5}, {7.0, 0}, {9.0, 0}, {-60.0, 0}},
    };
    for (const auto& expected : families)
    {
        const std::vector<double> c = eg2test::expandRoots(expected);
        const int degree = static_cast<int>(expected.size());
        // By Vieta's formulas, this product equals |c0 / cm|.
        double product = 1.0;
        for (const Complex& z : expected)
            product *= std::abs(z);
        // Checks the test data itself. For the first family the product is below 1e-9, so the
        // bound is about 2 against a root at 100.
        ASSERT_GT(std::abs(expected.back()), 2.0 * (1.0 + product)) << "a root must lie outside the small disc";
        for (unsigned seed = 1; seed <= 20; ++seed)
        {
            const FoundRoots found = find(c, degree, seed);
            ASSERT_EQ(found.result, degree) << "seed " << seed;
            for (const Complex& z : found.roots)
                EXPECT_LT(eg2test::relativeResidual(c, z), 1e-5);
        }
    }
}

TEST(RootFinder, ExhaustedBudgetReportsFailureAndLeavesEmptySlotsZero)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The NaN coefficient exhausts the search budget, so the result is -1 and every marker slot
    // must be reset to 0.
    const std::vector<double> c = {1.0, nan, 2.0, 3.0, 1.0};
    const FoundRoots found = find(c, 4);
    EXPECT_EQ(found.result, -1);
    for (float v : found.raw)
        EXPECT_EQ(v, 0.0f);

    // Roots found before the budget ran out are kept: the zero root comes first.
    const std::vector<double> withZeroRoot = {0.0, 1.0, nan, 2.0, 3.0, 1.0};
    // This is x times the failing quartic: the zero root is split off first and kept at slots 0
    // and 1, and all other slots stay 0.
    const FoundRoots partial = find(withZeroRoot, 5);
    EXPECT_EQ(partial.result, -1);
    EXPECT_EQ(partial.raw[0], 0.0f);
    EXPECT_EQ(partial.raw[1], 0.0f);
    for (size_t k = 2; k < partial.raw.size(); ++k)
        EXPECT_EQ(partial.raw[k], 0.0f);
}
