#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "pedals/shared/Exponential.h"

namespace
{
// The error of y against the exact exp(x) (held in long double), in units of y's last place.
double ulpError(double x, double y)
{
    const long double exact = std::exp(static_cast<long double>(x));
    const double ulp = std::nextafter(y, std::numeric_limits<double>::infinity()) - y;
    return static_cast<double>(std::fabs((static_cast<long double>(y) - exact) / ulp));
}
} // namespace

// Within the table's range the exponential is correctly rounded but for ties within half a
// last place: at most 0.52 ulp from exp(x) worked out in extended precision, and within one
// ulp of the C library's.
TEST(PedalExponential, AccurateToHalfAnUlpWithinItsRange)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> wide(-700.0, 700.0), working(-40.0, 40.0), small(-1e-3, 1e-3);
    double worst = 0.0;
    for (int i = 0; i < 300000; ++i)
    {
        const double x = i % 3 == 0 ? wide(random) : (i % 3 == 1 ? working(random) : small(random));
        const double y = PedalMath::exp(x);
        worst = std::max(worst, ulpError(x, y));
        const double library = std::exp(x);
        ASSERT_LE(std::fabs(y - library), std::nextafter(library, 2.0 * library) - library) << x;
    }
    EXPECT_LT(worst, 0.52);
}

// At the ends of the range and beyond, and for infinities and NaN, the result is the C
// library's: overflow to infinity, underflow through the subnormals to zero, NaN for NaN.
TEST(PedalExponential, OutsideItsRangeItIsTheLibrarysExponential)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double x : {0.0, -0.0, 1e-300, -1e-300})
        EXPECT_EQ(PedalMath::exp(x), 1.0) << x;
    EXPECT_LE(ulpError(700.0, PedalMath::exp(700.0)), 0.52);
    EXPECT_LE(ulpError(-700.0, PedalMath::exp(-700.0)), 0.52);
    for (double x : {700.5, 709.78, 710.0, 1e6, inf, -700.5, -708.5, -740.0, -745.2, -1e6, -inf})
        EXPECT_EQ(PedalMath::exp(x), std::exp(x)) << x;
    EXPECT_EQ(PedalMath::exp(710.0), inf);
    EXPECT_EQ(PedalMath::exp(-inf), 0.0);
    EXPECT_TRUE(std::isnan(PedalMath::exp(nan)));
}

// Lane by lane the two-channel form gives the one-channel result, whatever the other lane
// holds (in or out of the range, NaN included).
TEST(PedalExponential, EachLaneIsTheSingleValuesExponential)
{
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> wide(-720.0, 720.0);
    const double specials[] = {0.0, 700.0, 700.5, -745.0, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity()};
    auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    for (int i = 0; i < 100000; ++i)
    {
        const double a = i % 50 == 0 ? specials[(i / 50) % 6] : wide(random);
        const double b = i % 70 == 0 ? specials[(i / 70) % 6] : wide(random) / 20.0;
        const Lanes::Pair y = PedalMath::exp(Lanes::Pair{a, b});
        ASSERT_TRUE(same(y[0], PedalMath::exp(a))) << a << " " << b;
        ASSERT_TRUE(same(y[1], PedalMath::exp(b))) << a << " " << b;
    }
}
