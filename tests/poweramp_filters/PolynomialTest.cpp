// The power amplifier's revision of Polynomial: roots as value arrays, the bubble sort by
// magnitude, and the operations it keeps from the earlier form.

#include "poweramp/filters/ArrayUtils.h"
#include "poweramp/filters/Polynomial.h"
#include "tests/eg2/support/RootChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace
{
// Copies the list, in order, into a new[] array sized to it, for constructors that take a raw
// coefficient pointer.
double* array(std::initializer_list<double> values)
{
    double* a = new double[values.size()];
    int k = 0;
    for (double v : values)
        a[k++] = v;
    return a;
}

std::vector<double> coefficients(const Polynomial& p)
{
    // Copies degree + 1 entries, lowest power first: {1, 2, 3} is 1 + 2x + 3x², which is why
    // evaluate(2.0) below gives 1 + 4 + 12 = 17.
    return std::vector<double>(p.coeffs, p.coeffs + p.degree + 1);
}

void releaseFactors(Polynomial** factors, int count)
{
    // Each factor is deleted before the pointer array itself, since the loop reads its entries.
    for (int f = 0; f < count; ++f)
        delete factors[f];
    delete[] factors;
}

std::vector<double> realParts(const ComplexNumber* roots, int count)
{
    std::vector<double> re;
    for (int i = 0; i < count; ++i)
        re.push_back(roots[i].re);
    return re;
}
} // namespace

TEST(BubbleSort, OrdersRootsByMagnitudeKeepingEqualMagnitudesInTheirOrder)
{
    // Magnitudes are 3, 1 and 2, so ascending order gives -1, 2, 3 and descending order reverses
    // it.
    ComplexNumber roots[] = {{3, 0}, {-1, 0}, {2, 0}};
    ArrayUtils::Sorting::BubbleSort::sort<ComplexNumber>(roots, 3, true);
    EXPECT_EQ(realParts(roots, 3), (std::vector<double>{-1, 2, 3}));
    ArrayUtils::Sorting::BubbleSort::sort<ComplexNumber>(roots, 3, false);
    EXPECT_EQ(realParts(roots, 3), (std::vector<double>{3, 2, -1}));

    // Magnitudes are 4, √5, √5, 0.5, 2 and 2. The two ties stay in input order: -2 before 2, and
    // +2i before -2i.
    ComplexNumber pair[] = {{4, 0}, {-1, 2}, {-1, -2}, {0.5, 0}, {-2, 0}, {2, 0}};
    ArrayUtils::Sorting::BubbleSort::sort<ComplexNumber>(pair, 6, true);
    const double expectedRe[] = {0.5, -2, 2, -1, -1, 4};
    const double expectedIm[] = {0, 0, 0, 2, -2, 0};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(pair[i].re, expectedRe[i]) << i;
        EXPECT_EQ(pair[i].im, expectedIm[i]) << i;
    }
}

TEST(BubbleSort, AgreesWithAStableSortByMagnitude)
{
    // With components drawn from -3..3, equal magnitudes such as (3,0), (0,3) and (-3,0) are
    // common. std::stable_sort on the hypot magnitude then fixes exactly where each tie must land.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> small(-3, 3);
    for (int trial = 0; trial < 200; ++trial)
    {
        // Sizes cycle through 1 to 9, so single-element arrays are covered too.
        std::vector<ComplexNumber> roots(1 + trial % 9);
        for (ComplexNumber& z : roots)
            z = {static_cast<double>(small(rng)), static_cast<double>(small(rng))};
        for (bool ascending : {true, false})
        {
            std::vector<ComplexNumber> expected = roots;
            std::stable_sort(expected.begin(), expected.end(), [&](const ComplexNumber& a, const ComplexNumber& b) {
                const double ma = std::hypot(a.re, a.im), mb = std::hypot(b.re, b.im);
                return ascending ? ma < mb : ma > mb;
            });
            std::vector<ComplexNumber> sorted = roots;
            ArrayUtils::Sorting::BubbleSort::sort<ComplexNumber>(sorted.data(), static_cast<int>(sorted.size()),
                                                                 ascending);
            for (size_t i = 0; i < sorted.size(); ++i)
            {
                EXPECT_EQ(sorted[i].re, expected[i].re);
                EXPECT_EQ(sorted[i].im, expected[i].im);
            }
        }
    }
}

TEST(RootsAsValues, FindRootsHandsBackOneArrayInTheFindersOrder)
{
    struct Case
    {
        std::vector<double> coeffs;
        std::vector<ComplexNumber> roots;
    };
    // The expected orders are the finder's own, not sorted. The first case is (x-1)(x-2)(x-3),
    // found as 1, 3, 2. The second is x²(x+1), with a double root at zero. The third is x² + 1,
    // with -i first. The last has a zero leading coefficient and is built with degree 2.
    const Case cases[] = {
        {{-6, 11, -6, 1}, {{1, 0}, {3, 0}, {2, 0}}},
        {{0, 0, 1, 1}, {{0, 0}, {0, 0}, {-1, 0}}},
        {{1, 0, 1}, {{0, -1}, {0, 1}}},
        {{2, 1, 0}, {{-2, 0}}},
    };
    for (const Case& c : cases)
    {
        double* a = new double[c.coeffs.size()];
        std::copy(c.coeffs.begin(), c.coeffs.end(), a);
        Polynomial p(a, static_cast<int>(c.coeffs.size()) - 1, false);
        int found = 0;
        ComplexNumber* roots = p.findRoots(&found);
        ASSERT_EQ(found, static_cast<int>(c.roots.size()));
        // For the last case this shows findRoots lowers p.degree from 2 to 1, matching the single
        // root -2 of 2 + x.
        ASSERT_EQ(p.degree, found);
        for (size_t i = 0; i < c.roots.size(); ++i)
        {
            EXPECT_NEAR(roots[i].re, c.roots[i].re, 1e-6) << i;
            EXPECT_NEAR(roots[i].im, c.roots[i].im, 1e-6) << i;
        }
        // The returned array belongs to the caller.
        delete[] roots;
    }
}

TEST(RootsAsValues, RandomPolynomialsGiveTheirRoots)
{
    std::mt19937 rng(5);
    for (int trial = 0; trial < 200; ++trial)
    {
        const int pairs = trial % 3;
        const int reals = 1 + trial % 4;
        // The counts cover 1 to 4 real roots and 0 to 2 conjugate pairs.
        const std::vector<eg2test::Complex> expected = eg2test::randomRoots(rng, reals, pairs, 10.0, 1e5);
        const std::vector<double> c = eg2test::expandRoots(expected, 0.5);
        int found = 0;
        ComplexNumber* roots = findRootsAsComplexNumbers(c.data(), static_cast<int>(c.size()) - 1, &found);
        ASSERT_EQ(found, static_cast<int>(expected.size()));
        std::vector<eg2test::Complex> got;
        for (int i = 0; i < found; ++i)
            got.emplace_back(roots[i].re, roots[i].im);
        // The comparison gives an empty string only when the two root sets agree within 1e-5.
        // Otherwise its text is reported with the trial number.
        EXPECT_EQ(eg2test::compareRootSets(expected, got, 1e-5), "") << "trial " << trial;
        delete[] roots;
    }
}

TEST(RootsAsValues, PolynomialFromRootsReadsTheValueArray)
{
    const ComplexNumber real[] = {{1, 0}, {2, 0}};
    const ComplexNumber pair[] = {{-1, 1}, {-1, -1}};
    Polynomial* a = polynomialFromRoots(real, 2);
    Polynomial* b = polynomialFromRoots(pair, 2);
    // (x-1)(x-2) = x² - 3x + 2. The conjugate pair gives (x+1)² + 1 = x² + 2x + 2, so its
    // coefficients are real.
    EXPECT_EQ(coefficients(*a), (std::vector<double>{2, -3, 1}));
    EXPECT_EQ(coefficients(*b), (std::vector<double>{2, 2, 1}));
    delete a;
    delete b;
}

// The root argument is neither read nor written: the factorisation keeps its own sorted roots and
// releases them (the sanitizer build sees a leak otherwise).
TEST(Factorizations, FirstDegreeFactorsLeaveTheRootArgumentAlone)
{
    // 4 - 6x + 2x² = 2(x-1)(x-2). The gain of 2 goes into the first factor, 2x - 2, and the second
    // stays monic as x - 2.
    Polynomial p(array({4, -6, 2}), 2, false);
    ComplexNumber untouched[] = {{7, 7}, {8, 8}};
    int count = 0;
    // The factorizer prints its summary to stdout, so it is captured and searched.
    testing::internal::CaptureStdout();
    Polynomial** factors = p.factorizeTo1stDegree(count, untouched, false);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(count, 2);
    EXPECT_EQ(coefficients(*factors[0]), (std::vector<double>{-2, 2}));
    EXPECT_EQ(coefficients(*factors[1]), (std::vector<double>{-2, 1}));
    EXPECT_NE(out.find("Total factors : 2\n"), std::string::npos);
    EXPECT_NE(out.find("Gain to apply to 1st factor : 2\n"), std::string::npos);
    EXPECT_EQ(untouched[0].re, 7.0);
    EXPECT_EQ(untouched[1].im, 8.0);
    releaseFactors(factors, count);

    // Passing no array at all is as good.
    Polynomial q(array({2, 3, 1}), 2, false);
    testing::internal::CaptureStdout();
    factors = q.factorizeTo1stDegree(count, nullptr, false);
    // Closes the capture opened above; the text itself is not checked this time.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(count, 2);
    releaseFactors(factors, count);
}

TEST(Factorizations, SecondDegreeFactorsAsBefore)
{
    Polynomial p(array({4, -6, 2}), 2, false);
    int count = 0, realCount = 0;
    testing::internal::CaptureStdout();
    // Both roots are real, so realCount is 2. They pair into one quadratic section that rebuilds
    // the original polynomial up to rounding, which is why the checks use tolerances.
    Polynomial** factors = p.factorizeTo2ndDegree(count, realCount, false);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(count, 1);
    EXPECT_EQ(realCount, 2);
    const std::vector<double> f = coefficients(*factors[0]);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_NEAR(f[0], 4, 1e-9);
    EXPECT_NEAR(f[1], -6, 1e-9);
    EXPECT_NEAR(f[2], 2, 1e-12);
    EXPECT_EQ(out, "\nGain to apply to 1st filter : 2\n");
    releaseFactors(factors, count);
}

TEST(KeptOperations, EvaluateDifferentiateReduceAndPrint)
{
    Polynomial p(array({1, 2, 3}), 2, false);
    // Evaluated at 2: 1 + 2·2 + 3·4 = 17.
    EXPECT_EQ(p.evaluate(2.0), 17.0);
    EXPECT_EQ(coefficients(p.differentiate(1)), (std::vector<double>{2, 6}));
    EXPECT_EQ(coefficients(p.differentiate(2)), (std::vector<double>{6}));
    // Differentiating past the degree leaves the single coefficient 0 rather than an empty
    // polynomial.
    EXPECT_EQ(coefficients(p.differentiate(5)), (std::vector<double>{0}));
    // With the last argument true, trailing zero high coefficients are dropped at construction, so
    // degree 3 becomes 1.
    Polynomial r(array({1, 2, 0, 0}), 3, true);
    EXPECT_EQ(r.degree, 1);
    EXPECT_EQ(coefficients(r), (std::vector<double>{1, 2}));
    struct Case
    {
        std::vector<double> c;
        const char* line;
    };
    // Terms print from the highest power down. Zero terms are skipped, a negative coefficient
    // becomes " - ", the first power prints as plain x, and a constant prints alone.
    for (const Case& c : {Case{{1, -3, 0, 2}, "2*x^3 - 3*x + 1\n"}, Case{{-2, 1}, "1*x - 2\n"}, Case{{5}, "5\n"}})
    {
        double* a = new double[c.c.size()];
        std::copy(c.c.begin(), c.c.end(), a);
        Polynomial q(a, static_cast<int>(c.c.size()) - 1, false);
        testing::internal::CaptureStdout();
        q.print();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    }
}
