/*
 * Exercises the polynomial root finder and the code around it with Google Test:
 * findPolynomialRoots with its status and interleaved real/imaginary output, the array-returning
 * findRootsAsComplexNumbers and Polynomial::findRoots, the expansion of roots back into
 * coefficients, and the modulus sort of complex arrays. Coefficients are in ascending powers
 * throughout. ToyModels supplies the reference expansion and Horner evaluation. The helpers in the
 * anonymous namespace turn a coefficient vector into complex roots and match root sets by
 * distance, so most tests compare sets; only the first few pin the order in which roots are
 * emitted.
 */
#include "ToyModels.h"

#include "dsp/Polynomial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

namespace {

using Cx = std::complex<double>;

// Calls the finder with degree = size - 1 and reads degree pairs back as complex values. When
// status is given, it receives the finder's return, which the tests compare with the root count or
// with -1.
std::vector<Cx> rootsOf(const std::vector<double>& coeffs, int* status = nullptr)
{
    const int degree = static_cast<int>(coeffs.size()) - 1;
    // Two doubles per root, with at least one pair so that degree 0 still gets a buffer. The -7.0
    // fill makes a slot the finder leaves unwritten read back as -7 rather than as a plausible 0.
    std::vector<double> pairs(2 * std::max(degree, 1), -7.0);
    const int result = findPolynomialRoots(coeffs.data(), pairs.data(), degree);
    if (status != nullptr)
        *status = result;
    std::vector<Cx> roots;
    // Reads degree entries even when trimming leaves fewer roots, so callers check only the first
    // status roots.
    for (int i = 0; i < degree; ++i)
        roots.emplace_back(pairs[2 * i], pairs[2 * i + 1]);
    return roots;
}

Cx evaluate(const std::vector<double>& coeffs, Cx z)
{
    return toy::evaluate(coeffs.data(), static_cast<int>(coeffs.size()) - 1, z);
}

// Each expected root is matched to a distinct found root within a relative tolerance.
void expectSameRootSet(const std::vector<Cx>& expected, const std::vector<Cx>& found, double relTol)
{
    ASSERT_EQ(expected.size(), found.size());
    std::vector<bool> used(found.size(), false);
    for (const Cx& e : expected)
    {
        // The match is greedy: each expected root takes the closest found root not yet used, so
        // the four copies of a fourfold -1 claim four different found roots. If every unused found
        // root is NaN, no distance compares below infinity and best stays -1.
        int best = -1;
        double bestDistance = std::numeric_limits<double>::infinity();
        for (size_t i = 0; i < found.size(); ++i)
        {
            if (!used[i] && std::abs(found[i] - e) < bestDistance)
            {
                bestDistance = std::abs(found[i] - e);
                best = static_cast<int>(i);
            }
        }
        ASSERT_GE(best, 0);
        used[best] = true;
        // The allowance is relative above magnitude 1 and absolute below it. With relTol 1e-8, a
        // root at -10 w ≈ -62832 may be off by about 6.3e-4, and a root at -0.1 by 1e-8.
        EXPECT_LE(bestDistance, relTol * std::max(1.0, std::abs(e))) << "root " << e.real() << "+" << e.imag() << "i";
    }
}

// Conjugate pairs are emitted together, the positive imaginary part first when found by iteration.
void expectConjugatesAdjacent(const std::vector<Cx>& roots)
{
    // Requires each non-real root to be followed at once by its exact conjugate, bit for bit in
    // both parts; which sign comes first is not checked. ++i steps over the partner, and a
    // non-real root in the last slot fails the ASSERT_LT.
    for (size_t i = 0; i < roots.size(); ++i)
    {
        if (roots[i].imag() == 0.0)
            continue;
        ASSERT_LT(i + 1, roots.size());
        EXPECT_EQ(roots[i + 1].real(), roots[i].real());
        EXPECT_EQ(roots[i + 1].imag(), -roots[i].imag());
        ++i;
    }
}

} // namespace

TEST(RootFinder, ClosedFormComplexPairComesNegativeImaginaryFirst)
{
    int status = 0;
    // 1 + s^2 has roots -i then +i, with exact zero real parts.
    const auto roots = rootsOf({1.0, 0.0, 1.0}, &status);
    EXPECT_EQ(status, 2);
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0].real(), 0.0);
    EXPECT_EQ(roots[0].imag(), -1.0);
    EXPECT_EQ(roots[1].real(), 0.0);
    EXPECT_EQ(roots[1].imag(), 1.0);
}

TEST(RootFinder, ZeroRootFirstThenIterationThenClosedForm)
{
    int status = 0;
    // s(s + 1)(s + 2)(s + 3), expanded; the emission order 0, -1, -2, -3 is fixed, with exact zero
    // imaginary parts.
    const auto roots = rootsOf({0.0, 6.0, 11.0, 6.0, 1.0}, &status);
    EXPECT_EQ(status, 4);
    ASSERT_EQ(roots.size(), 4u);
    const double expected[] = {0.0, -1.0, -2.0, -3.0};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(roots[i].real(), expected[i], 1e-12) << i;
        EXPECT_EQ(roots[i].imag(), 0.0) << i;
    }
}

TEST(RootFinder, TrimmingAndZeroRoots)
{
    struct Case
    {
        std::vector<double> coeffs;
        int status;
        std::vector<double> roots; // real roots in emission order
    };
    // Zero top coefficients are trimmed, so {2, 3, 1, 0} is s^2 + 3s + 2 with status 2. A zero
    // constant gives exact zero roots. A constant or all-zero input reports 0, and 1.5s + 3 gives
    // -2.
    const Case cases[] = {
        {{0.0, 0.0, 0.0, 1.0}, 3, {0.0, 0.0, 0.0}},
        {{2.0, 3.0, 1.0, 0.0}, 2, {-1.0, -2.0}},
        {{5.0}, 0, {}},
        {{0.0, 0.0, 0.0}, 0, {}},
        {{3.0, 1.5}, 1, {-2.0}},
    };
    for (const Case& c : cases)
    {
        // Starting at -5 means an unwritten status fails against every expected value.
        int status = -5;
        const auto roots = rootsOf(c.coeffs, &status);
        EXPECT_EQ(status, c.status);
        for (size_t i = 0; i < c.roots.size(); ++i)
        {
            EXPECT_NEAR(roots[i].real(), c.roots[i], 1e-12);
            EXPECT_EQ(roots[i].imag(), 0.0);
        }
    }
}

TEST(RootFinder, FullArrayKeepsUnfilledPositionsAtZero)
{
    const double coeffs[] = {2.0, 3.0, 1.0, 0.0};
    int status = 0;
    // Asked for degree 3, the trimmed polynomial has two roots; the third array entry must stay 0
    // + 0i. The array is released with delete[].
    ComplexNumber* roots = findRootsAsComplexNumbers(coeffs, 3, &status);
    EXPECT_EQ(status, 2);
    EXPECT_NEAR(roots[0].re, -1.0, 1e-12);
    EXPECT_NEAR(roots[1].re, -2.0, 1e-12);
    EXPECT_EQ(roots[2].re, 0.0);
    EXPECT_EQ(roots[2].im, 0.0);
    delete[] roots;
}

TEST(RootFinder, LeavesItsInputUnchanged)
{
    // (s - 1)(s - 2)(s - 3) plus 0.5 s^4. The copy is compared afterwards, so any write through
    // the const pointer would show.
    const std::vector<double> coeffs{-6.0, 11.0, -6.0, 1.0, 0.5};
    std::vector<double> copy = coeffs;
    rootsOf(copy);
    EXPECT_EQ(copy, coeffs);
}

TEST(RootFinder, FindsRootSetsOfFilterLikePolynomials)
{
    // Pole and zero sets as analogue circuit models produce them: real and complex, spread over decades.
    const double w = 2.0 * M_PI * 1000.0;
    const std::vector<std::vector<Cx>> sets = {
        {-1.0, -2.0, -3.0},
        {Cx(-0.5, 3.0), Cx(-0.5, -3.0), -10.0},
        {Cx(-1, 1), Cx(-1, -1), Cx(-2, 5), Cx(-2, -5), -7.0, -0.1},
        {-w, -10.0 * w, -100.0 * w, Cx(-0.1 * w, 0.99 * w), Cx(-0.1 * w, -0.99 * w)},
        // Sixth-order Butterworth at 1 kHz.
        {std::polar(w, M_PI * 7 / 12), std::polar(w, -M_PI * 7 / 12), std::polar(w, M_PI * 9 / 12),
         std::polar(w, -M_PI * 9 / 12), std::polar(w, M_PI * 11 / 12), std::polar(w, -M_PI * 11 / 12)},
        // Repeated roots.
        {-1.0, -1.0, -1.0, -1.0},
        {Cx(-3, 2), Cx(-3, -2), Cx(-3, 2), Cx(-3, -2)},
        // A right-half-plane zero pair and a zero at the origin.
        {Cx(2, 7), Cx(2, -7), 0.0, -4.0},
    };
    for (size_t s = 0; s < sets.size(); ++s)
    {
        SCOPED_TRACE(s);
        const std::vector<double> poly = toy::fromRoots(sets[s]);
        int status = 0;
        const auto roots = rootsOf(poly, &status);
        EXPECT_EQ(status, static_cast<int>(sets[s].size()));
        // Repeated roots are only found to about the square or fourth root of the precision.
        const bool repeated = s == 5 || s == 6;
        expectSameRootSet(sets[s], roots, repeated ? 1e-3 : 1e-8);
        expectConjugatesAdjacent(roots);
        double scale = 0.0;
        for (double c : poly)
            scale = std::max(scale, std::fabs(c));
        for (const Cx& r : roots)
        {
            // The sum of |a_k||r|^k bounds how far rounding in the terms can move P(r). The
            // residual is therefore judged against the size of the terms, since near a large root
            // even an accurate root leaves a large raw value.
            double magnitudeSum = 0.0;
            for (size_t k = 0; k < poly.size(); ++k)
                magnitudeSum += std::fabs(poly[k]) * std::pow(std::abs(r), static_cast<double>(k));
            EXPECT_LE(std::abs(evaluate(poly, r)), 1e-9 * magnitudeSum);
        }
    }
}

// Lossless notches put zeros exactly on the imaginary axis; an even polynomial keeps every
// iterate from the first start (0) on that axis, where the convergence test must still work.
TEST(RootFinder, FindsRootsOnTheImaginaryAxis)
{
    // Roots ±ja and ±jb expand to an even polynomial; set 0 is (s^2 + 0.36)(s^2 + 1.21) = s^4 +
    // 1.57 s^2 + 0.4356.
    const std::vector<std::vector<Cx>> sets = {
        {Cx(0, 0.6), Cx(0, -0.6), Cx(0, 1.1), Cx(0, -1.1)},
        {Cx(0, 1.0), Cx(0, -1.0), Cx(0, 3.0), Cx(0, -3.0), Cx(0, 7.0), Cx(0, -7.0)},
        {Cx(0, 2.0 * M_PI * 50.0), Cx(0, -2.0 * M_PI * 50.0), Cx(0, 2.0 * M_PI * 60.0), Cx(0, -2.0 * M_PI * 60.0)},
    };
    for (size_t s = 0; s < sets.size(); ++s)
    {
        SCOPED_TRACE(s);
        int status = 0;
        const auto roots = rootsOf(toy::fromRoots(sets[s]), &status);
        EXPECT_EQ(status, static_cast<int>(sets[s].size()));
        expectSameRootSet(sets[s], roots, 1e-8);
        expectConjugatesAdjacent(roots);
    }
}

TEST(RootFinder, RandomPolynomialsHaveSmallResiduals)
{
    // The fixed seed gives the same 200 polynomials on every run. The degree cycles from 3 to 8
    // with trial % 6, and coefficients are uniform in [-3, 3).
    std::mt19937 generator(12345);
    std::uniform_real_distribution<double> uniform(-3.0, 3.0);
    for (int trial = 0; trial < 200; ++trial)
    {
        const int degree = 3 + trial % 6;
        std::vector<double> poly(degree + 1);
        for (double& c : poly)
            c = uniform(generator);
        int status = 0;
        const auto roots = rootsOf(poly, &status);
        ASSERT_EQ(status, degree) << trial;
        expectConjugatesAdjacent(roots);
        for (const Cx& r : roots)
        {
            double magnitudeSum = 0.0;
            for (size_t k = 0; k < poly.size(); ++k)
                magnitudeSum += std::fabs(poly[k]) * std::pow(std::abs(r), static_cast<double>(k));
            EXPECT_LE(std::abs(evaluate(poly, r)), 1e-8 * magnitudeSum) << trial;
        }
        // The product of (s - root) times the leading coefficient gives back the polynomial.
        const auto back = toy::fromRoots(roots);
        for (int k = 0; k <= degree; ++k)
            EXPECT_NEAR(back[k] * poly[degree], poly[k], 1e-6 * (1.0 + std::fabs(poly[k]))) << trial;
    }
}

TEST(RootFinder, NotANumberSpendsTheBudgetAndReportsFailure)
{
    // A cubic with a NaN linear coefficient; all three entry points must report -1.
    const std::vector<double> poly{1.0, std::nan(""), 2.0, 1.0};
    int status = 0;
    rootsOf(poly, &status);
    EXPECT_EQ(status, -1);

    // The failure reaches the callers that hand out root arrays.
    int arrayStatus = 0;
    ComplexNumber* roots = findRootsAsComplexNumbers(poly.data(), 3, &arrayStatus);
    EXPECT_EQ(arrayStatus, -1);
    delete[] roots;

    Polynomial<double> p;
    // Four doubles from malloc are handed to setCoeffs with degree 3; the test does not free them
    // itself.
    double* copy = static_cast<double*>(std::malloc(sizeof(double) * 4));
    std::copy(poly.begin(), poly.end(), copy);
    p.setCoeffs(copy, 3);
    int polynomialStatus = 0;
    ComplexNumber* polynomialRoots = p.findRoots(&polynomialStatus);
    EXPECT_EQ(polynomialStatus, -1);
    delete[] polynomialRoots;
}

TEST(RootFinder, NotANumberInClosedFormGivesNotANumberRoots)
{
    int status = 0;
    // A quadratic with a NaN coefficient reports status 2, unlike the cubic above, and its roots
    // come out NaN.
    const auto roots = rootsOf({1.0, std::nan(""), 1.0}, &status);
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(std::isnan(roots[0].real()));
}

TEST(RootFinder, ResultsDoNotDependOnTheRandomSequence)
{
    // s^3 + 1 and s^6 + 1 have P' = P'' = 0 at the start point 0, so every search restarts from a random point;
    // whatever the sequence, the same root sets come out.
    for (int degree : {3, 6})
    {
        // For s^n + 1, only the constant and leading coefficients are 1. The roots lie on the unit
        // circle at odd multiples of pi/n; for n = 3 they are 0.5 ± 0.866i and -1.
        std::vector<double> poly(degree + 1, 0.0);
        poly[0] = 1.0;
        poly[degree] = 1.0;
        std::vector<Cx> expected;
        for (int k = 0; k < degree; ++k)
            expected.push_back(std::polar(1.0, M_PI * (2 * k + 1) / degree));
        for (unsigned seed : {1u, 7u, 99u, 2024u})
        {
            SCOPED_TRACE(seed);
            // Reseeds the C rand() sequence before each call; every seed must give the same root
            // set to 1e-9.
            std::srand(seed);
            int status = 0;
            const auto roots = rootsOf(poly, &status);
            ASSERT_EQ(status, degree);
            expectSameRootSet(expected, roots, 1e-9);
            expectConjugatesAdjacent(roots);
        }
    }
}

TEST(PolynomialHolder, SetCoeffsDropsZeroTopCoefficients)
{
    struct Case
    {
        std::vector<double> coeffs;
        int degree;
    };
    // Expected degrees after trimming: {1, 2, 0, 0} drops to 1, all zeros drop to 0, and leading
    // zeros below a nonzero top are kept. findRoots then reports that degree as its status.
    const Case cases[] = {{{1.0, 2.0, 0.0, 0.0}, 1}, {{0.0, 0.0, 0.0}, 0}, {{4.0}, 0}, {{0.0, 0.0, 3.0}, 2}};
    for (const Case& c : cases)
    {
        Polynomial<double> p;
        double* copy = static_cast<double*>(std::malloc(sizeof(double) * c.coeffs.size()));
        std::copy(c.coeffs.begin(), c.coeffs.end(), copy);
        p.setCoeffs(copy, static_cast<int>(c.coeffs.size()) - 1);
        EXPECT_EQ(p.degree, c.degree);
        for (int k = 0; k <= p.degree; ++k)
            EXPECT_EQ(p.coefficients[k], c.coeffs[k]);
        int status = -3;
        ComplexNumber* roots = p.findRoots(&status);
        EXPECT_EQ(status, c.degree);
        delete[] roots;
    }
}

TEST(PolynomialHolder, EmptyPolynomialHasNoRoots)
{
    Polynomial<double> p;
    // A default Polynomial has degree 0 and null coefficients, yet findRoots still writes status
    // 0.
    EXPECT_EQ(p.degree, 0);
    EXPECT_EQ(p.coefficients, nullptr);
    int status = -3;
    ComplexNumber* roots = p.findRoots(&status);
    EXPECT_EQ(status, 0);
    delete[] roots;
}

TEST(PolynomialFromRoots, ExpandsRealAndConjugateRoots)
{
    const ComplexNumber realRoots[] = {{-1.0, 0.0}, {-2.0, 0.0}};
    // Ascending coefficients come back in a malloc buffer, released with std::free: (s + 1)(s + 2)
    // = 2 + 3s + s^2.
    double* a = polynomialFromRoots(realRoots, 2);
    EXPECT_EQ(a[0], 2.0);
    EXPECT_EQ(a[1], 3.0);
    EXPECT_EQ(a[2], 1.0);
    std::free(a);

    const double x = -0.5;
    const double y = 3.0;
    const ComplexNumber pair[] = {{x, y}, {x, -y}};
    double* b = polynomialFromRoots(pair, 2);
    // (s - x)^2 + y^2 = s^2 - 2x s + x^2 + y^2; with x = -0.5 and y = 3 this gives 9.25 + 1.0 s +
    // s^2.
    EXPECT_DOUBLE_EQ(b[0], x * x + y * y);
    EXPECT_DOUBLE_EQ(b[1], -2.0 * x);
    EXPECT_EQ(b[2], 1.0);
    std::free(b);

    // No roots expand to the constant 1, with nullptr passed as the array.
    double* one = polynomialFromRoots(nullptr, 0);
    EXPECT_EQ(one[0], 1.0);
    std::free(one);
}

TEST(PolynomialFromRoots, DropsImaginaryPartsOfAnUnpairedRoot)
{
    const ComplexNumber single[] = {{-1.0, 2.0}};
    // An unpaired -1 + 2i expands with its real part only, giving s + 1.
    double* a = polynomialFromRoots(single, 1);
    EXPECT_EQ(a[0], 1.0);
    EXPECT_EQ(a[1], 1.0);
    std::free(a);

    double re[2];
    double im[2];
    const double flat[] = {-1.0, 2.0};
    // Takes interleaved re/im roots and writes separate real and imaginary coefficient arrays. For
    // s - (-1 + 2i), the imaginary parts are -2 and 0.
    complexPolynomialFromRoots(re, im, flat, 1);
    EXPECT_EQ(im[0], -2.0);
    EXPECT_EQ(im[1], 0.0);
}

TEST(PolynomialFromRoots, RoundTripThroughTheRootFinder)
{
    const ComplexNumber roots[] = {{-3.0, 0.0}, {-1.0, 4.0}, {-1.0, -4.0}, {-0.2, 0.0}, {-5.0, 1.0}, {-5.0, -1.0}};
    // Six roots with paired conjugates give seven coefficients, which must map back to the same
    // set within 1e-9.
    double* coeffs = polynomialFromRoots(roots, 6);
    std::vector<Cx> expected;
    for (const auto& r : roots)
        expected.emplace_back(r.re, r.im);
    const auto found = rootsOf(std::vector<double>(coeffs, coeffs + 7));
    expectSameRootSet(expected, found, 1e-9);
    std::free(coeffs);
}

TEST(ComplexSort, SortsByModulusBothWaysAndKeepsPairOrder)
{
    ComplexNumber a[] = {{3.0, 0.0}, {1.0, 0.0}, {2.0, 0.0}};
    ArrayUtils::Sorting::BubbleSort::sort(a, 3, true);
    EXPECT_EQ(a[0].re, 1.0);
    EXPECT_EQ(a[1].re, 2.0);
    EXPECT_EQ(a[2].re, 3.0);
    ArrayUtils::Sorting::BubbleSort::sort(a, 3, false);
    EXPECT_EQ(a[0].re, 3.0);
    EXPECT_EQ(a[1].re, 2.0);
    EXPECT_EQ(a[2].re, 1.0);

    for (bool ascending : {true, false})
    {
        // The moduli are 4, 2, 2, 1 and about 4.24 twice. In either direction, each conjugate pair
        // must stay adjacent with the positive imaginary part first.
        ComplexNumber b[] = {{-4.0, 0.0}, {0.0, 2.0}, {0.0, -2.0}, {-1.0, 0.0}, {-3.0, 3.0}, {-3.0, -3.0}};
        ArrayUtils::Sorting::BubbleSort::sort(b, 6, ascending);
        for (int i = 0; i + 1 < 6; ++i)
        {
            if (b[i].im != 0.0)
            {
                EXPECT_GT(b[i].im, 0.0) << "pair order kept";
                EXPECT_EQ(b[i + 1].im, -b[i].im);
                ++i;
            }
        }
        for (int i = 0; i + 1 < 6; ++i)
            EXPECT_TRUE(ascending ? modulus(b[i]) <= modulus(b[i + 1]) : modulus(b[i]) >= modulus(b[i + 1]));
    }

    // Sorting one element, or zero elements, must leave the array unchanged.
    ComplexNumber one[] = {{5.0, 1.0}};
    ArrayUtils::Sorting::BubbleSort::sort(one, 1, true);
    ArrayUtils::Sorting::BubbleSort::sort(one, 0, true);
    EXPECT_EQ(one[0].re, 5.0);
}
