/*
 * Tests Polynomial, which holds degree + 1 coefficients in ascending powers, and the free
 * functions that turn it into roots and back. findRoots and findRootsAsComplexNumbers return heap
 * lists of ComplexNumber pointers that releaseRoots frees. polynomialFromRoots builds a new
 * Polynomial. The two factorize methods split a polynomial into first- or second-degree factors,
 * with the leading coefficient folded into the first factor. The helpers build heap arrays and
 * capture stdout, so exact coefficients, printed text and ownership can be checked; each call into
 * the root finder is preceded by std::srand(1) so its restarts repeat.
 */
#include "src/filters/Polynomial.h"
#include "tests/eg2/support/RootChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Copies the values into a new[] array; each caller hands the result straight to a Polynomial
// constructor and never frees it here.
double* array(std::initializer_list<double> values)
{
    double* a = new double[values.size()];
    int k = 0;
    for (double v : values)
        a[k++] = v;
    return a;
}

// Returns the degree + 1 stored coefficients, lowest power first, so a reduced degree shows as a
// shorter vector.
std::vector<double> coefficients(const Polynomial& p)
{
    return std::vector<double>(p.coeffs, p.coeffs + p.degree + 1);
}

// Returns what print writes to stdout, newline included.
std::string printed(const Polynomial& p)
{
    testing::internal::CaptureStdout();
    p.print();
    return testing::internal::GetCapturedStdout();
}

// Each root is its own heap copy inside a new[] array, which is the layout releaseRoots frees.
ComplexNumber** rootList(std::initializer_list<ComplexNumber> values)
{
    ComplexNumber** roots = new ComplexNumber*[values.size()];
    int k = 0;
    for (const ComplexNumber& z : values)
        roots[k++] = new ComplexNumber(z);
    return roots;
}

void releaseFactors(Polynomial** factors, int count)
{
    for (int f = 0; f < count; ++f)
        delete factors[f];
    delete[] factors;
}
} // namespace

TEST(Polynomial, ReduceDropsExactZerosAtTheTop)
{
    struct Case
    {
        std::vector<double> given;
        int degree;
        std::vector<double> kept;
    };
    const double nan = std::nan("");
    // With reduce true, zero top coefficients are dropped but the constant stays: {0, 0, 0} keeps
    // {0}, and degree -3 over {7} reads as the constant {7}.
    for (const Case& c : {Case{{1, 2, 0, 0}, 3, {1, 2}}, Case{{0, 0, 0}, 2, {0}}, Case{{4, 5}, 1, {4, 5}},
                          Case{{7}, -3, {7}}})
    {
        double* given = new double[c.given.size()];
        std::copy(c.given.begin(), c.given.end(), given);
        Polynomial p(given, c.degree, true);
        EXPECT_EQ(coefficients(p), c.kept);
    }
    // Only an exact 0 is dropped, so the NaN at x^1 stops the reduction at degree 1.
    Polynomial withNan(array({1, nan, 0}), 2, true);
    EXPECT_EQ(withNan.degree, 1) << "NaN counts as not 0";
    Polynomial unreduced(array({1, 2, 0}), 2, false);
    EXPECT_EQ(unreduced.degree, 2);
}

TEST(Polynomial, EvaluateDifferentiateAndScale)
{
    Polynomial p(array({1, 2, 3}), 2, false);
    // 1 + 2*2 + 3*4 = 17.
    EXPECT_DOUBLE_EQ(p.evaluate(2.0), 17.0);
    // d/dx (1 + 2x + 3x^2) = 2 + 6x. Differentiating past the degree leaves the constant 0 rather
    // than an empty polynomial.
    EXPECT_EQ(coefficients(p.differentiate(1)), (std::vector<double>{2, 6}));
    EXPECT_EQ(coefficients(p.differentiate(2)), (std::vector<double>{6}));
    EXPECT_EQ(coefficients(p.differentiate(3)), (std::vector<double>{0}));
    Polynomial cubic(array({-1, 0, 0, 2}), 3, false);
    // -1 + 2x^3 differentiated twice is 12x, so the constant slot holds 0.
    EXPECT_EQ(coefficients(cubic.differentiate(2)), (std::vector<double>{0, 12}));
    p.multiplyCoeffs(-2.0);
    EXPECT_EQ(coefficients(p), (std::vector<double>{-2, -4, -6}));
    Polynomial constant(array({5}), 0, false);
    EXPECT_DOUBLE_EQ(constant.evaluate(1e9), 5.0);

    // Zeroing the copy must leave cubic's coefficients intact.
    Polynomial copy = cubic;
    copy.multiplyCoeffs(0.0);
    EXPECT_EQ(coefficients(cubic), (std::vector<double>{-1, 0, 0, 2})) << "a copy has its own coefficients";
    // A default-constructed Polynomial evaluates to 0.
    Polynomial empty;
    EXPECT_EQ(empty.evaluate(3.0), 0.0);
}

TEST(Polynomial, PrintWritesOneLine)
{
    // Terms run from the highest power down and zero terms are skipped. A negative coefficient
    // prints as " - " with its magnitude, a coefficient of 1 is still printed, and x^1 prints as
    // x.
    EXPECT_EQ(printed(Polynomial(array({1, -3, 0, 2}), 3, false)), "2*x^3 - 3*x + 1\n");
    EXPECT_EQ(printed(Polynomial(array({-2, 1}), 1, false)), "1*x - 2\n");
    EXPECT_EQ(printed(Polynomial(array({5}), 0, false)), "5\n");
    EXPECT_EQ(printed(Polynomial(array({0, 0.5, -1.25}), 2, false)), "-1.25*x^2 + 0.5*x\n");
}

TEST(Polynomial, FindRootsReducesFirstAndHandsOverTheList)
{
    // x^3 - 6x^2 + 11x - 6 = (x-1)(x-2)(x-3) with a zero x^4 slot. findRoots reduces p itself to
    // degree 3 before solving, and the roots come back in the finder's order 1, 3, 2.
    Polynomial p(array({-6, 11, -6, 1, 0}), 4, false);
    int found = 0;
    ComplexNumber** roots = p.findRoots(&found);
    EXPECT_EQ(p.degree, 3);
    EXPECT_EQ(found, 3);
    EXPECT_NEAR(roots[0]->re, 1.0, 1e-6);
    EXPECT_NEAR(roots[1]->re, 3.0, 1e-6);
    EXPECT_NEAR(roots[2]->re, 2.0, 1e-6);
    // The returned list belongs to the caller.
    releaseRoots(roots, 3);

    // The biquad gain estimate hands over unreduced polynomials: empty slots are 0 + 0i.
    const double numerator[] = {2, 1, 0};
    // 2 + x with a zero x^2 slot is not reduced first. The list has the given length 2, one root
    // is found, the other slot stays 0 + 0i, and the list is freed with the full length.
    ComplexNumber** unreduced = findRootsAsComplexNumbers(numerator, 2, &found);
    EXPECT_EQ(found, 1);
    EXPECT_NEAR(unreduced[0]->re, -2.0, 1e-6);
    EXPECT_EQ(unreduced[1]->re, 0.0);
    EXPECT_EQ(unreduced[1]->im, 0.0);
    releaseRoots(unreduced, 2);
}

TEST(Polynomial, PolynomialFromRootsAndBack)
{
    // (x - 1)(x - 2) = x^2 - 3x + 2.
    ComplexNumber** real = rootList({{1, 0}, {2, 0}});
    Polynomial* p = polynomialFromRoots(real, 2);
    EXPECT_EQ(coefficients(*p), (std::vector<double>{2, -3, 1}));
    delete p;
    releaseRoots(real, 2);

    // (x + 1 - i)(x + 1 + i) = x^2 + 2x + 2, so a conjugate pair gives real coefficients.
    ComplexNumber** pair = rootList({{-1, 1}, {-1, -1}});
    p = polynomialFromRoots(pair, 2);
    EXPECT_EQ(coefficients(*p), (std::vector<double>{2, 2, 1}));
    delete p;
    releaseRoots(pair, 2);

    // No roots give the constant 1.
    p = polynomialFromRoots(nullptr, 0);
    EXPECT_EQ(coefficients(*p), (std::vector<double>{1}));
    delete p;

    // Round trip: random roots -> polynomial -> roots.
    std::mt19937 rng(99);
    for (int trial = 0; trial < 40; ++trial)
    {
        // Gives 1 + trial % 3 real roots and trial % 3 conjugate pairs, so 1, 4 or 7 roots in all.
        const std::vector<eg2test::Complex> expected = eg2test::randomRoots(rng, 1 + trial % 3, trial % 3, 0.1, 100.0);
        const int n = static_cast<int>(expected.size());
        ComplexNumber** roots = new ComplexNumber*[n];
        for (int k = 0; k < n; ++k)
            roots[k] = new ComplexNumber{static_cast<float>(expected[k].real()), static_cast<float>(expected[k].imag())};
        Polynomial* q = polynomialFromRoots(roots, n);
        std::srand(1);
        int found = 0;
        ComplexNumber** back = q->findRoots(&found);
        ASSERT_EQ(found, n);
        std::vector<eg2test::Complex> got;
        for (int k = 0; k < n; ++k)
            got.emplace_back(back[k]->re, back[k]->im);
        // The roots are matched as a set, so the finder's order does not matter.
        EXPECT_EQ(eg2test::compareRootSets(expected, got, 1e-4), "");
        releaseRoots(back, n);
        releaseRoots(roots, n);
        delete q;
    }
}

TEST(Polynomial, SortByMagnitudeIsStable)
{
    ComplexNumber** roots = rootList({{3, 0}, {-1, 0}, {2, 0}});
    // Ascending by magnitude: |-1| < |2| < |3|.
    sortRootsByMagnitude(roots, 3, true);
    EXPECT_EQ(roots[0]->re, -1);
    EXPECT_EQ(roots[1]->re, 2);
    EXPECT_EQ(roots[2]->re, 3);
    sortRootsByMagnitude(roots, 3, false);
    EXPECT_EQ(roots[0]->re, 3);
    EXPECT_EQ(roots[1]->re, 2);
    EXPECT_EQ(roots[2]->re, -1);
    releaseRoots(roots, 3);

    // A conjugate pair of the same magnitude as a real root stays together and in order.
    ComplexNumber** mixed = rootList({{-5, 0}, {3, 4}, {3, -4}, {1, 0}});
    // |-5| and |3 ± 4i| are all 5, so a stable sort keeps their input order after 1: -5, then 3 +
    // 4i, then 3 - 4i.
    sortRootsByMagnitude(mixed, 4, true);
    EXPECT_EQ(mixed[0]->re, 1);
    EXPECT_EQ(mixed[1]->re, -5);
    EXPECT_EQ(mixed[2]->im, 4);
    EXPECT_EQ(mixed[3]->im, -4);
    releaseRoots(mixed, 4);
}

TEST(Polynomial, FactorizeTo1stDegreePrintsAndScalesTheFirstFactor)
{
    // 2x^2 - 6x + 4 = 2(x - 1)(x - 2). The monic factors come back with the first multiplied by
    // the leading coefficient 2, so their product is p.
    Polynomial p(array({4, -6, 2}), 2, false);
    int count = 0;
    ComplexNumber** roots = nullptr;
    std::srand(1);
    testing::internal::CaptureStdout();
    // count and roots are out parameters; roots receives a list that the caller frees with
    // releaseRoots.
    Polynomial** factors = p.factorizeTo1stDegree(count, roots, false);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(count, 2);
    EXPECT_NEAR(roots[0]->re, 1.0, 1e-6);
    EXPECT_NEAR(roots[1]->re, 2.0, 1e-6);
    EXPECT_EQ(coefficients(*factors[0]), (std::vector<double>{-2, 2}));
    EXPECT_EQ(coefficients(*factors[1]), (std::vector<double>{-2, 1}));
    EXPECT_EQ(out, "Roots found: 2\n"
                   "Real roots : 2\n"
                   "Cplx roots : 0\n"
                   "2nd degree polynomials from complex roots : 0\n"
                   "1st degree polynomials from real    roots : 2\n"
                   "Total factors : 2\n"
                   "\n"
                   "Real Root #1: (abs=1) 1\n"
                   "Real Root #2: (abs=2) 2\n"
                   "\n"
                   "1*x - 1\n"
                   "1*x - 2\n"
                   "Gain to apply to 1st factor : 2\n"
                   "\n");
    releaseFactors(factors, count);
    releaseRoots(roots, 2);

    // Complex pair and a real root: (x + 1)(x^2 + 2x + 5), leading coefficient 3.
    Polynomial mixed(array({15, 21, 9, 3}), 3, false);
    std::srand(1);
    testing::internal::CaptureStdout();
    // Within a complex pair the negative imaginary part prints first. The pair -1 ± 2i (|z| = sqrt
    // 5 = 2.23607) becomes one second-degree factor, so three roots give two factors, and x + 1
    // carries the gain 3.
    factors = mixed.factorizeTo1stDegree(count, roots, true);
    const std::string mixedOut = testing::internal::GetCapturedStdout();
    ASSERT_EQ(count, 2);
    EXPECT_NE(mixedOut.find("Real Root #1: (abs=1) -1\n"
                            "Cplx Root #2: (abs=2.23607) -1 -2\n"
                            "Cplx Root #3: (abs=2.23607) -1 2\n\n"
                            "1*x + 1\n"
                            "1*x^2 + 2*x + 5\n"
                            "Gain to apply to 1st factor : 3\n"),
              std::string::npos)
        << mixedOut;
    EXPECT_NE(mixedOut.find("Total factors : 2\n"), std::string::npos);
    EXPECT_EQ(coefficients(*factors[0]), (std::vector<double>{3, 3}));
    EXPECT_EQ(coefficients(*factors[1]), (std::vector<double>{5, 2, 1}));
    releaseFactors(factors, count);
    releaseRoots(roots, 3);

    // 7 + 0x reduces to the constant 7: nothing is printed, the only factor is {7}, and the roots
    // list is empty.
    Polynomial constant(array({7, 0}), 1, false);
    testing::internal::CaptureStdout();
    factors = constant.factorizeTo1stDegree(count, roots, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(count, 1);
    EXPECT_EQ(coefficients(*factors[0]), (std::vector<double>{7}));
    releaseFactors(factors, count);
    releaseRoots(roots, 0);
}

TEST(Polynomial, FactorizeTo2ndDegreePairsRealRoots)
{
    Polynomial p(array({4, -6, 2}), 2, false);
    int count = 0;
    int realCount = 0;
    std::srand(1);
    testing::internal::CaptureStdout();
    // Both real roots are multiplied back into one quadratic. With a single factor the gain 2
    // stays in it, giving p's own coefficients, and realCount reports the 2 real roots.
    Polynomial** factors = p.factorizeTo2ndDegree(count, realCount, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nGain to apply to 1st filter : 2\n");
    ASSERT_EQ(count, 1);
    EXPECT_EQ(realCount, 2);
    EXPECT_EQ(coefficients(*factors[0]), (std::vector<double>{4, -6, 2}));
    releaseFactors(factors, count);

    // Three real roots and a pair: 2 (x^2 + 1)(x - 1)(x - 2)(x - 3) -> complex factor first,
    // then one pair of real roots and a single one.
    const std::vector<double> c = eg2test::expandRoots({{0, 1}, {0, -1}, {1, 0}, {2, 0}, {3, 0}}, 2.0);
    // The complex pair comes first as one quadratic; the real roots 1 to 3 then fill one quadratic
    // and one linear factor.
    Polynomial quintic(new double[6]{c[0], c[1], c[2], c[3], c[4], c[5]}, 5, false);
    std::srand(1);
    testing::internal::CaptureStdout();
    factors = quintic.factorizeTo2ndDegree(count, realCount, false);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(count, 3);
    EXPECT_EQ(realCount, 3);
    EXPECT_EQ(factors[0]->degree, 2);
    EXPECT_EQ(factors[1]->degree, 2);
    EXPECT_EQ(factors[2]->degree, 1);
    // The product of the factors is the polynomial.
    for (double xv : {-1.3, 0.4, 2.5, 7.0})
    {
        double product = 1.0;
        for (int f = 0; f < count; ++f)
            product *= factors[f]->evaluate(xv);
        // Uses a relative tolerance of 1e-4, plus an absolute floor of 1e-9 in case the quintic's
        // value is near 0.
        EXPECT_NEAR(product, quintic.evaluate(xv), 1e-4 * std::fabs(quintic.evaluate(xv)) + 1e-9);
    }
    releaseFactors(factors, count);

    // Zero top coefficients: the gain comes from the leading coefficient actually solved.
    Polynomial lowered(array({4, -6, 2, 0}), 3, false);
    std::srand(1);
    testing::internal::CaptureStdout();
    factors = lowered.factorizeTo2ndDegree(count, realCount, false);
    testing::internal::GetCapturedStdout();
    // The quartic is solved as the degree-2 polynomial 2x^2 - 6x + 4, so the gain is 2 and the
    // zero top slot plays no part.
    ASSERT_EQ(count, 1);
    EXPECT_EQ(coefficients(*factors[0]), (std::vector<double>{4, -6, 2}));
    releaseFactors(factors, count);
}

TEST(Polynomial, FailedSearchGivesThePolynomialAsItsOwnFactor)
{
    const double nan = std::nan("");
    // The NaN coefficient makes the root search fail, so each factorize returns the whole degree-4
    // polynomial as its one factor.
    Polynomial p(array({1, nan, 2, 3, 1}), 4, false);
    int count = 0;
    int realCount = 0;
    Polynomial** factors = p.factorizeTo2ndDegree(count, realCount, false);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(factors[0]->degree, 4);
    releaseFactors(factors, count);

    ComplexNumber** roots = nullptr;
    factors = p.factorizeTo1stDegree(count, roots, false);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(factors[0]->degree, 4);
    // The roots list still has 4 slots, all with real part 0, and is freed with that length.
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(roots[n]->re, 0.0);
    releaseFactors(factors, count);
    releaseRoots(roots, 4);
}
