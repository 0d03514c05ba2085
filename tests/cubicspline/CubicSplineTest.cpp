#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/interpolation/CubicSpline.h"
#include "tests/support/AllocationCounter.h"

namespace
{
// Knot arrays as the spline takes them (allocated with new[]; the spline frees them).
struct Knots
{
    double* x;
    double* y;
    int n;
};

// n knots from `from`, each next position the one before plus step (as the stages build them),
// values f(x).
template <class F>
Knots constantStepKnots(double from, double step, int n, F&& f)
{
    Knots k{new double[n], new double[n], n};
    double v = from;
    for (int i = 0; i < n; ++i)
    {
        k.x[i] = v;
        k.y[i] = f(v);
        v += step;
    }
    return k;
}

Knots knotsOf(const std::vector<double>& xs, const std::vector<double>& ys)
{
    const int n = static_cast<int>(xs.size());
    Knots k{new double[n], new double[n], n};
    for (int i = 0; i < n; ++i)
    {
        k.x[i] = xs[i];
        k.y[i] = ys[i];
    }
    return k;
}

// The natural cubic spline written out independently: second derivatives M from the textbook
// system h[i-1] M[i-1] + 2 (h[i-1] + h[i]) M[i] + h[i] M[i+1] = 6 (slope[i] - slope[i-1]),
// M[0] = M[n-1] = 0, solved by dense Gaussian elimination in long double; values by the
// piecewise cubic in its standard form.
struct ReferenceSpline
{
    std::vector<long double> x, y, m;

    ReferenceSpline(const double* xs, const double* ys, int n) : x(xs, xs + n), y(ys, ys + n), m(n, 0.0L)
    {
        const int inner = n - 2;
        // Row r holds the equation of knot r + 1; a[r][c] is its coefficient of M[c + 1].
        std::vector<std::map<int, long double>> a(inner);
        for (int r = 0; r < inner; ++r)
        {
            const int i = r + 1;
            const long double h0 = x[i] - x[i - 1];
            const long double h1 = x[i + 1] - x[i];
            if (r > 0)
                a[r][r - 1] = h0;
            a[r][r] = 2.0L * (h0 + h1);
            if (r + 1 < inner)
                a[r][r + 1] = h1;
            a[r][inner] = 6.0L * ((y[i + 1] - y[i]) / h1 - (y[i] - y[i - 1]) / h0);
        }
        // Gaussian elimination; below the diagonal only the next row holds a coefficient.
        for (int c = 0; c + 1 < inner; ++c)
        {
            const long double f = a[c + 1][c] / a[c][c];
            a[c + 1][c] = 0.0L;
            a[c + 1][c + 1] -= f * a[c][c + 1];
            a[c + 1][inner] -= f * a[c][inner];
        }
        for (int r = inner - 1; r >= 0; --r)
        {
            long double v = a[r][inner];
            if (r + 1 < inner)
                v -= a[r][r + 1] * m[r + 2];
            m[r + 1] = v / a[r][r];
        }
    }

    long double operator()(long double v) const
    {
        std::size_t i = 0;
        while (i + 2 < x.size() && v > x[i + 1])
            ++i;
        const long double h = x[i + 1] - x[i];
        const long double t0 = x[i + 1] - v;
        const long double t1 = v - x[i];
        return m[i] * t0 * t0 * t0 / (6.0L * h) + m[i + 1] * t1 * t1 * t1 / (6.0L * h) +
               (y[i] / h - m[i] * h / 6.0L) * t0 + (y[i + 1] / h - m[i + 1] * h / 6.0L) * t1;
    }
};
} // namespace

// The small published table: second derivatives, readings inside and on both sides, with and
// without extrapolation.
TEST(CubicSpline, CubeTableGivesItsSecondDerivativesAndReadings)
{
    const Knots k = knotsOf({0, 1, 2, 3}, {0, 1, 8, 27});
    CubicSpline s(k.x, k.y, k.n, 1.0);
    s.calcDeriv();
    const double expected[4] = {0.0, 4.8, 16.8, 0.0};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(s.getSecondDerivatives()[i], expected[i], 1e-12) << i;
    EXPECT_NEAR(s.interpolateGeneric(1.5, true), 3.15, 1e-12);
    EXPECT_NEAR(s.interpolateGeneric(2.0, true), 8.0, 1e-12);
    EXPECT_NEAR(s.interpolateGeneric(-1.0, true), -1.0, 1e-12);
    EXPECT_NEAR(s.interpolateGeneric(-1.0, false), 1.0, 1e-12);
    EXPECT_NEAR(s.interpolateGeneric(5.0, true), 65.0, 1e-12);
    EXPECT_NEAR(s.interpolateGeneric(5.0, false), 8.0, 1e-12);
    EXPECT_DOUBLE_EQ(s.getXMin(), 1e-6);
    EXPECT_DOUBLE_EQ(s.getXMax(), 3.0 - 1e-6);
}

// Both readings of the spline against the natural spline solved independently, on tables laid
// out as the stages lay theirs (step 0.1 and 0.5 by repeated addition, thousands of knots) and on
// irregular knots; and the spline's accuracy on a smooth curve.
TEST(CubicSpline, ReadingsMatchAnIndependentlySolvedNaturalSpline)
{
    std::mt19937 random(7);
    struct Case
    {
        double from, step;
        int n;
    };
    const Case cases[] = {{-15.0, 0.1, 301}, {-352.0, 0.1, 7040}, {2.8, 0.5, 700}, {0.0, 1.0, 5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.n);
        const auto curve = [&](double v) { return std::tanh(v / (0.2 * c.n * c.step)) + 0.01 * v; };
        const Knots k = constantStepKnots(c.from, c.step, c.n, curve);
        const ReferenceSpline reference(k.x, k.y, k.n);
        CubicSpline s(k.x, k.y, k.n, c.step);
        s.calcDeriv();
        for (int i = 0; i < c.n; ++i)
            ASSERT_NEAR(s.getSecondDerivatives()[i], double(reference.m[i]), 1e-9 * (1.0 + std::fabs(double(reference.m[i]))));
        std::uniform_real_distribution<double> inside(c.from + 1e-3, c.from + (c.n - 1) * c.step - 1e-3);
        double worstAgainstCurve = 0.0;
        for (int j = 0; j < 2000; ++j)
        {
            const double v = inside(random);
            const double expected = double(reference(v));
            ASSERT_NEAR(s.interpolateGeneric(v, true), expected, 1e-12) << v;
            worstAgainstCurve = std::max(worstAgainstCurve, std::fabs(s.interpolateGeneric(v, true) - curve(v)));
        }
        if (c.n > 100)
        {
            EXPECT_LT(worstAgainstCurve, 2e-6) << "natural ends cost accuracy near the first and last knots only";
        }
    }

    // Irregular knots, read by bisection.
    std::vector<double> xs{-3.0}, ys;
    std::uniform_real_distribution<double> gap(0.05, 2.0);
    for (int i = 1; i < 40; ++i)
        xs.push_back(xs.back() + gap(random));
    for (double v : xs)
        ys.push_back(std::sin(v) * 40.0 + v * v);
    const Knots k = knotsOf(xs, ys);
    const ReferenceSpline reference(k.x, k.y, k.n);
    CubicSpline s(k.x, k.y, k.n);
    s.calcDeriv();
    std::uniform_real_distribution<double> inside(xs[1], xs[xs.size() - 2]);
    for (int j = 0; j < 2000; ++j)
    {
        const double v = inside(random);
        ASSERT_NEAR(s.interpolateBinarySearch(v), double(reference(v)), 1e-10) << v;
    }
    for (std::size_t i = 1; i + 1 < xs.size(); ++i)
        EXPECT_DOUBLE_EQ(s.interpolateBinarySearch(xs[i]), ys[i]) << "at a knot, its value";
    EXPECT_EQ(s.interpolateBinarySearch(xs[1] - 0.01), ys[1]) << "below x[1]: y[1]";
    EXPECT_EQ(s.interpolateBinarySearch(-100.0), ys[1]);
    EXPECT_EQ(s.interpolateBinarySearch(xs[xs.size() - 2] + 0.01), ys[ys.size() - 2]) << "above x[n-2]: y[n-2]";
}

// The linear and Hermite readings: straight lines between knots reproduce a line; the four-point
// Hermite reading reproduces a quadratic exactly (its central-difference tangents are exact
// there), including next to both ends of a table whose positions carry the rounding of repeated
// addition, where the four points must still lie inside the table.
TEST(CubicSpline, LinearAndHermiteReadingsReproduceTheirPolynomials)
{
    std::mt19937 random(3);
    const auto line = [](double v) { return 2.5 * v - 1.0; };
    const auto quadratic = [](double v) { return 0.01 * v * v + 4.0 * v - 5.0; };
    for (const double step : {0.1, 0.5})
    {
        const int n = 301;
        const double from = -15.0;
        const Knots kl = constantStepKnots(from, step, n, line);
        CubicSpline linear(kl.x, kl.y, n, step);
        linear.calcDeriv();
        const Knots kq = constantStepKnots(from, step, n, quadratic);
        CubicSpline hermite(kq.x, kq.y, n, step);
        hermite.calcDeriv();
        std::vector<double> points;
        std::uniform_real_distribution<double> inside(kq.x[1], kq.x[n - 2]);
        for (int j = 0; j < 2000; ++j)
            points.push_back(inside(random));
        for (int i = 1; i < n - 1; ++i)
            points.push_back(kq.x[i]); // every knot, the end-adjacent ones included
        for (double v : points)
        {
            if (v > linear.getXMin() && v < linear.getXMax())
            {
                ASSERT_NEAR(linear.interpolateLinear(v, true), line(v), 1e-11) << v;
            }
            if (v < kq.x[n - 2])
            {
                ASSERT_NEAR(hermite.interpolateHermite(v), quadratic(v), 1e-9) << v;
            }
        }
        // On a curve that is no polynomial: the Catmull-Rom cubic in its matrix form,
        // 0.5 (2 p1 + (p2 - p0) t + (2 p0 - 5 p1 + 4 p2 - p3) t^2 + (3 p1 - p0 - 3 p2 + p3) t^3).
        const Knots kc = constantStepKnots(from, step, n, [](double v) { return v + std::sin(v); });
        CubicSpline curve(kc.x, kc.y, n, step);
        for (int j = 0; j < 200; ++j)
        {
            const double v = inside(random);
            int k = 1;
            while (kc.x[k + 1] <= v)
                ++k;
            const double t = (v - kc.x[k]) / step;
            const double p0 = kc.y[k - 1], p1 = kc.y[k], p2 = kc.y[k + 1], p3 = kc.y[k + 2];
            const double expected = 0.5 * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t +
                                           (3 * p1 - p0 - 3 * p2 + p3) * t * t * t);
            ASSERT_NEAR(curve.interpolateHermite(v), expected, 1e-9) << v;
        }
        // Outside: the linear reading follows the generic one's end rules, Hermite holds.
        EXPECT_NEAR(linear.interpolateLinear(from - 3.0, true), line(from - 3.0), 1e-9);
        EXPECT_EQ(linear.interpolateLinear(from - 3.0, false), kl.y[1]);
        EXPECT_EQ(hermite.interpolateHermite(from - 3.0), kq.y[1]);
        EXPECT_EQ(hermite.interpolateHermite(1e6), kq.y[n - 2]);
    }
}

// Knot values replaced in place and calcDeriv run again give the spline of the new values, in
// the storage of the first call; a copy is independent of its original.
TEST(CubicSpline, RecomputesInPlaceAndCopiesDeeply)
{
    const Knots k = knotsOf({0, 2, 3, 7, 11}, {1, 4, 2, 6, 0});
    CubicSpline s(k.x, k.y, k.n);
    s.calcDeriv();
    const double* storage = s.getSecondDerivatives();
    CubicSpline copy(s);
    const double newValues[5] = {1, -3, 5, 2, 8};
    for (int i = 0; i < 5; ++i)
        s.setValue(i, newValues[i]);
    {
        testsupport::AllocationScope scope;
        s.calcDeriv();
        EXPECT_EQ(s.getSecondDerivatives(), storage);
        EXPECT_LE(scope.allocations(), 1u) << "only the work array";
    }
    const Knots fresh = knotsOf({0, 2, 3, 7, 11}, {1, -3, 5, 2, 8});
    CubicSpline expected(fresh.x, fresh.y, fresh.n);
    expected.calcDeriv();
    const ReferenceSpline original(copy.getX(), copy.getY(), 5);
    for (double v = 2.0; v <= 7.0; v += 0.25)
    {
        EXPECT_DOUBLE_EQ(s.interpolateBinarySearch(v), expected.interpolateBinarySearch(v)) << v;
        EXPECT_NEAR(copy.interpolateBinarySearch(v), double(original(v)), 1e-12) << "the copy kept the old knots";
    }
}

// A NaN sample read through any reading answers NaN (no index is made of it, so no assertion
// and no undefined conversion); infinities follow the end rules. No reading allocates.
TEST(CubicSpline, NotANumberAndInfinityAreReadSafely)
{
    const Knots k = constantStepKnots(-15.0, 0.1, 301, [](double v) { return std::atan(v); });
    CubicSpline s(k.x, k.y, k.n, 0.1);
    s.calcDeriv();
    const Knots free = knotsOf({0, 7, 12, 22, 32}, {9, 7, 5, 3, 2});
    CubicSpline b(free.x, free.y, free.n);
    b.calcDeriv();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    testsupport::AllocationScope scope;
    EXPECT_TRUE(std::isnan(s.interpolateGeneric(nan, true)));
    EXPECT_TRUE(std::isnan(s.interpolateGeneric(nan, false)));
    EXPECT_TRUE(std::isnan(s.interpolateLinear(nan, true)));
    EXPECT_TRUE(std::isnan(s.interpolateHermite(nan)));
    EXPECT_TRUE(std::isnan(b.interpolateBinarySearch(nan)));
    EXPECT_EQ(s.interpolateGeneric(inf, true), inf);
    EXPECT_EQ(s.interpolateGeneric(-inf, true), -inf);
    EXPECT_EQ(s.interpolateGeneric(inf, false), k.y[299]);
    EXPECT_EQ(s.interpolateGeneric(-inf, false), k.y[1]);
    EXPECT_EQ(b.interpolateBinarySearch(inf), 3.0);
    EXPECT_EQ(b.interpolateBinarySearch(-inf), 7.0);
    EXPECT_EQ(scope.allocations(), 0u);
}

// The diagnostic of the index arithmetic, for a value inside, one outside and NaN.
TEST(CubicSpline, FindNearestPrintsTheIndexArithmetic)
{
    const Knots k = knotsOf({0, 1, 2, 3}, {0, 1, 8, 27});
    CubicSpline s(k.x, k.y, k.n, 1.0);
    s.calcDeriv();
    testing::internal::CaptureStdout();
    s.findNearest(1.5);
    s.findNearest(7.0);
    s.findNearest(std::numeric_limits<double>::quiet_NaN());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("CORRECT [1] 1.5 [2] Delta Min * u = 1.5 truncated = 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ONE INDEX OUT OF BOUND! [1e-06] 7 [3] khi=7 klo=6 maxIndex=3\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ONE INDEX OUT OF BOUND! [1e-06] nan [3]"), std::string::npos) << out;
}

#if !defined(NDEBUG)
// The construction checks name the expression and the logical source; a strictly decreasing
// table is accepted.
TEST(CubicSplineDeathTest, ConstructionChecksNameTheirExpression)
{
    EXPECT_DEATH(
        {
            const Knots k = knotsOf({0, 1}, {0, 1});
            CubicSpline s(k.x, k.y, 2, 1.0);
        },
        "src/interpolation/CubicSpline:[0-9]+: .*CubicSpline.*Assertion `size>2' failed");
    EXPECT_DEATH(
        {
            const Knots k = knotsOf({0, 1}, {0, 1});
            CubicSpline s(k.x, k.y, 2);
        },
        "src/interpolation/CubicSpline:[0-9]+: .*CubicSpline.*Assertion `size>2' failed");
    EXPECT_DEATH(
        {
            const Knots k = knotsOf({0, 1, 2}, {0, 1, 1});
            CubicSpline s(k.x, k.y, 3, 1.0);
        },
        "src/interpolation/CubicSpline:[0-9]+: .*CubicSpline.*Assertion `par_y\\[i\\]<par_y\\[i\\+1\\]' failed");
    EXPECT_DEATH(
        {
            const Knots k = knotsOf({0, 1, 2, 3}, {5, 3, 4, 1});
            CubicSpline s(k.x, k.y, 4, 1.0);
        },
        "src/interpolation/CubicSpline:[0-9]+: .*CubicSpline.*Assertion `par_y\\[i\\]>par_y\\[i\\+1\\]' failed");
    EXPECT_DEATH(
        {
            const Knots k = knotsOf({0, 2, 1}, {0, 1, 2});
            CubicSpline s(k.x, k.y, 3, 1.0);
        },
        "src/interpolation/CubicSpline:[0-9]+: .*CubicSpline.*Assertion `par_x\\[i\\]<par_x\\[i\\+1\\]' failed");
    const Knots k = knotsOf({0, 1, 2}, {5, 3, 1});
    CubicSpline decreasing(k.x, k.y, 3, 1.0);
    decreasing.calcDeriv();
    EXPECT_NEAR(decreasing.interpolateGeneric(0.5, true), 4.0, 1e-12);
}
#endif
