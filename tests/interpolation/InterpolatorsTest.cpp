// The earlier generation's table interpolators (the build with an ownership argument): one-
// dimensional lookups against independent formulas (straight lines, the natural spline solved as a
// dense system), their edge rules, the knot search, and the grids against multilinear functions.

#include "src/interpolation/Interpolators.h"
#include "tests/interpolation/support/SplineOracle.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using interpolationtest::naturalSecondDerivatives;
using interpolationtest::naturalSpline;

// A lookup of this value must give NaN back.
const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// One interpolator of any of the six classes (holding copies of the tables) behind a lookup
// function.
struct Table
{
    // Shown in failure messages.
    std::string name;
    // Chooses the reference formula: the natural spline when true, straight lines when false.
    bool cubic;
    // Kept beside the interpolator as the oracle's knots and values.
    std::vector<double> x, y;
    // Shared, so copies of a Table, and the lookup captured in it, all refer to one interpolator.
    std::shared_ptr<BaseInterpolator> object;
    std::function<double(double)> lookup;
};

// step is passed only for the constant-step classes, and it lands between the knot count and the
// ownership argument.
template <class I, class... Step>
Table make(const std::string& name, bool cubic, std::vector<double> x, std::vector<double> y, Step... step)
{
    // The vectors are moved in first, so the pointers given to the constructor are the Table's
    // own.
    Table t{name, cubic, std::move(x), std::move(y), nullptr, nullptr};
    auto object = std::make_shared<I>(t.x.data(), t.y.data(), static_cast<int>(t.x.size()), step..., CopyVectors);
    t.object = object;
    t.lookup = [object](double v) { return object->interpolate(v); };
    return t;
}

// n evenly spaced knots starting at first; (-3, 1, 9) gives -3, -2, … 5.
std::vector<double> knotsFrom(double first, double step, int n)
{
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = first + step * i;
    return x;
}

std::vector<double> valuesAt(const std::vector<double>& x, double (*f)(double))
{
    std::vector<double> y;
    for (double v : x)
        y.push_back(f(v));
    return y;
}

// Neither a line nor a cubic, so the linear and spline schemes give visibly different values
// between the knots.
double wavy(double v)
{
    return std::sin(1.3 * v) + 0.1 * v * v;
}

// Every class over a table of its own layout: unity knots from -3, constant step 0.25 from 1,
// irregular knots.
std::vector<Table> everyClass()
{
    // unity runs -3 to 5 and constant runs 1 to 4. random mixes close pairs (-0.9, -0.85 and 1.9,
    // 2.0) with wide gaps.
    const std::vector<double> unity = knotsFrom(-3.0, 1.0, 9);
    const std::vector<double> constant = knotsFrom(1.0, 0.25, 13);
    const std::vector<double> random{-2.0, -1.7, -0.9, -0.85, 0.0, 0.6, 1.9, 2.0, 3.5};
    return {
        make<LinearUnityStepInterpolator>("LinearUnityStep", false, unity, valuesAt(unity, wavy)),
        make<LinearConstantStepInterpolator>("LinearConstantStep", false, constant, valuesAt(constant, wavy), 0.25),
        make<LinearRandomStepInterpolator>("LinearRandomStep", false, random, valuesAt(random, wavy)),
        make<CubicUnityStepInterpolator>("CubicUnityStep", true, unity, valuesAt(unity, wavy)),
        make<CubicConstantStepInterpolator>("CubicConstantStep", true, constant, valuesAt(constant, wavy), 0.25),
        make<CubicRandomStepInterpolator>("CubicRandomStep", true, random, valuesAt(random, wavy)),
    };
}

// Straight-line reference. It scans to the segment whose left knot is the last one at or below v,
// stopping at the final segment. At v = x.back(), i ends at n - 2, which gives y.back().
double linearThrough(const std::vector<double>& x, const std::vector<double>& y, double v)
{
    size_t i = 0;
    while (i + 2 < x.size() && v >= x[i + 1])
        ++i;
    return y[i] + (y[i + 1] - y[i]) * (v - x[i]) / (x[i + 1] - x[i]);
}
} // namespace

// Values just outside the knots are covered, and so are values far enough out that a computed
// index would overflow.
TEST(OneDimensionalLookup, EveryClassHoldsTheEndValuesOutsideItsKnots)
{
    for (const Table& t : everyClass())
    {
        const double first = t.x.front(), last = t.x.back();
        for (double v : {first, first - 1e-9, first - 10.0, -inf, -1e300})
            EXPECT_EQ(t.lookup(v), t.y.front()) << t.name << " at " << v;
        for (double v : {last, last + 1e-9, last + 10.0, inf, 1e300})
            EXPECT_EQ(t.lookup(v), t.y.back()) << t.name << " at " << v;
    }
}

// Only the inner knots are checked here; the end knots are covered by the previous test.
TEST(OneDimensionalLookup, EveryClassReturnsTheValueAtAnInnerKnot)
{
    for (const Table& t : everyClass())
        for (size_t k = 1; k + 1 < t.x.size(); ++k)
            EXPECT_NEAR(t.lookup(t.x[k]), t.y[k], 1e-12) << t.name << " knot " << k;
}

TEST(OneDimensionalLookup, EveryClassFollowsItsSchemeBetweenTheKnots)
{
    // A fixed seed keeps the 400 sample points the same on every run.
    std::mt19937 rng(7);
    for (const Table& t : everyClass())
    {
        // Computed for every table, though only the cubic ones use it.
        const std::vector<double> M = naturalSecondDerivatives(t.x, t.y);
        std::uniform_real_distribution<double> inside(t.x.front(), t.x.back());
        for (int i = 0; i < 400; ++i)
        {
            const double v = inside(rng);
            const double expected = t.cubic ? naturalSpline(t.x, t.y, M, v) : linearThrough(t.x, t.y, v);
            EXPECT_NEAR(t.lookup(v), expected, 1e-12) << t.name << " at " << v;
        }
    }
}

TEST(OneDimensionalLookup, ANotANumberGivesNotANumber)
{
    for (const Table& t : everyClass())
        EXPECT_TRUE(std::isnan(t.lookup(notANumber))) << t.name;
    // The static lookup must pass NaN through as well.
    double x[] = {0.0, 1.0};
    double y[] = {0.0, 1.0};
    EXPECT_TRUE(std::isnan(LinearBaseInterpolator::s_interpolate(notANumber, x, y, 2)));
}

// One knot: every lookup answers y[0] (NaN aside) without reaching for a second knot; the
// constant-step classes have no first two knots to take a step of 0 from. The arrays are on the
// heap at their exact size, so the sanitizer build sees any read past them.
TEST(OneDimensionalLookup, ATableOfOneKnotAnswersItsValue)
{
    std::unique_ptr<double[]> x(new double[1]{2.0});
    std::unique_ptr<double[]> y(new double[1]{-4.5});
    const LinearUnityStepInterpolator lu(x.get(), y.get(), 1, BorrowVectors);
    // A step of 0 with a single knot leaves no second knot to take a step from.
    const LinearConstantStepInterpolator lc(x.get(), y.get(), 1, 0.0, BorrowVectors);
    const LinearRandomStepInterpolator lr(x.get(), y.get(), 1, BorrowVectors);
    const CubicUnityStepInterpolator cu(x.get(), y.get(), 1, BorrowVectors);
    const CubicConstantStepInterpolator cc(x.get(), y.get(), 1, 0.0, BorrowVectors);
    const CubicRandomStepInterpolator cr(x.get(), y.get(), 1, BorrowVectors);
    // Includes the knot itself, a point just above it, and both infinities.
    for (double v : {-inf, -3.0, 2.0, 2.0000001, 7.0, inf})
    {
        EXPECT_EQ(lu.interpolate(v), -4.5);
        EXPECT_EQ(lc.interpolate(v), -4.5);
        EXPECT_EQ(lr.interpolate(v), -4.5);
        EXPECT_EQ(cu.interpolate(v), -4.5);
        EXPECT_EQ(cc.interpolate(v), -4.5);
        EXPECT_EQ(cr.interpolate(v), -4.5);
        EXPECT_EQ(LinearBaseInterpolator::s_interpolate(v, x.get(), y.get(), 1), -4.5);
    }
    // Only these two classes are checked with NaN here.
    EXPECT_TRUE(std::isnan(cc.interpolate(notANumber)));
    EXPECT_TRUE(std::isnan(lr.interpolate(notANumber)));
}

// Knots that do not keep the announced step (here the last one far beyond) cannot lead a stepped
// lookup out of its table: the interval index stays within the knots.
TEST(OneDimensionalLookup, SteppedLookupsStayInsideTablesWhoseKnotsBreakTheirStep)
{
    // The last knot breaks the unity step of the first three.
    std::unique_ptr<double[]> x(new double[4]{0.0, 1.0, 2.0, 1e12});
    std::unique_ptr<double[]> y(new double[4]{0.0, 1.0, 4.0, 9.0});
    const LinearUnityStepInterpolator unity(x.get(), y.get(), 4, BorrowVectors);
    // A negative announced step is given to the constant-step class.
    const CubicConstantStepInterpolator constant(x.get(), y.get(), 4, -1.0, BorrowVectors);
    // Each point lies between the first and the last knot, yet far beyond where the announced step
    // would place the third interval.
    for (double v : {0.5, 2.5, 1e6, 9.9e11})
    {
        EXPECT_TRUE(std::isfinite(unity.interpolate(v))) << v;
        EXPECT_TRUE(std::isfinite(constant.interpolate(v))) << v;
    }
}

TEST(NaturalSpline, ReproducesAStraightLine)
{
    // All three tables span -1 to 3: a regular step of 0.5, a whole step, and irregular knots.
    const std::vector<double> x = knotsFrom(-1.0, 0.5, 9);
    const std::vector<double> whole = knotsFrom(-1.0, 1.0, 5);
    const std::vector<double> irregular{-1.0, -0.2, 0.1, 1.7, 2.0, 3.0};
    auto line = [](double v) { return 0.75 * v - 2.0; };
    std::vector<double> y, yw, yi;
    for (double v : x)
        y.push_back(line(v));
    for (double v : whole)
        yw.push_back(line(v));
    for (double v : irregular)
        yi.push_back(line(v));
    const CubicConstantStepInterpolator constant(x.data(), y.data(), 9, 0.5, BorrowVectors);
    const CubicUnityStepInterpolator unity(whole.data(), yw.data(), 5, BorrowVectors);
    const CubicRandomStepInterpolator random(irregular.data(), yi.data(), 6, BorrowVectors);
    // A straight line has no curvature, so every second derivative must be zero.
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(constant.secondDerivative[k], 0.0, 1e-12);
    // Steps of 0.037 sweep the whole shared span, mostly between knots.
    for (double v = -1.0; v <= 3.0; v += 0.037)
    {
        EXPECT_NEAR(constant.interpolate(v), line(v), 1e-12) << v;
        EXPECT_NEAR(unity.interpolate(v), line(v), 1e-12) << v;
        EXPECT_NEAR(random.interpolate(v), line(v), 1e-12) << v;
    }
}

TEST(NaturalSpline, ThroughThreePointsBendsAsTheTextbookSays)
{
    double x[] = {0.0, 1.0, 2.0};
    double y[] = {0.0, 1.0, 0.0};
    const CubicUnityStepInterpolator unity(x, y, 3, BorrowVectors);
    const CubicConstantStepInterpolator constant(x, y, 3, 1.0, BorrowVectors);
    const CubicRandomStepInterpolator random(x, y, 3, BorrowVectors);
    // Natural ends give M0 = M2 = 0. With h = 1, the middle equation M0 + 4·M1 + M2 = 6·(0 - 2·1 +
    // 0) = -12, so M1 = -3.
    const double expectedM[] = {0.0, -3.0, 0.0};
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(unity.secondDerivative[k], expectedM[k], 1e-15);
    // At t = 0.5 on [0, 1]: 0.5 + (0.5³ - 0.5)·(-3)/6 = 0.5 + 0.1875 = 0.6875. By symmetry, 1.5
    // gives the same.
    EXPECT_NEAR(unity.interpolate(0.5), 0.6875, 1e-15);
    EXPECT_NEAR(constant.interpolate(0.5), 0.6875, 1e-15);
    EXPECT_NEAR(random.interpolate(0.5), 0.6875, 1e-15);
    EXPECT_NEAR(random.interpolate(1.5), 0.6875, 1e-15);
}

TEST(ConstantStep, AStepOfZeroTakesTheDistanceOfTheFirstTwoKnots)
{
    double x[] = {2.0, 2.5, 3.0};
    double y[] = {1.0, 3.0, 2.0};
    const CubicConstantStepInterpolator cubic(x, y, 3, 0.0, BorrowVectors);
    const LinearConstantStepInterpolator linear(x, y, 3, 0.0, BorrowVectors);
    EXPECT_EQ(cubic.step, 0.5);
    EXPECT_EQ(cubic.inverseStep, 2.0);
    EXPECT_EQ(linear.step, 0.5);
    // 2.75 lies midway between (2.5, 3) and (3.0, 2), so the line gives 2.5.
    EXPECT_NEAR(linear.interpolate(2.75), 2.5, 1e-15);
}

TEST(KnotSearch, FindsTheEnclosingKnotsForEachLayout)
{
    const std::vector<double> step004 = knotsFrom(0.0, 0.04, 26);
    const std::vector<double> unity = knotsFrom(-2.0, 1.0, 6);
    const std::vector<double> random{0.0, 0.3, 0.35, 1.0, 4.0};
    const std::vector<double> two{1.0, 2.0};
    struct Case
    {
        const char* what;
        const std::vector<double>* knots;
        DataDistribution d;
        double v;
        int lo, hi;
    };
    // Constant step: 0.1 / 0.04 = 2.5 gives knots 2 and 3, while points outside collapse onto one
    // end knot. Unity and random steps keep a full interval at either end. A point on a knot takes
    // it as the lower end, an unknown distribution acts as random, and two knots always give 0 and
    // 1.
    const Case cases[] = {
        {"step 0.04 at 0.1", &step004, ConstantStepDistribution, 0.1, 2, 3},
        {"step 0.04 at 0.96", &step004, ConstantStepDistribution, 0.97, 24, 25},
        {"step 0.04 far above", &step004, ConstantStepDistribution, 3.0, 25, 25},
        {"step 0.04 below", &step004, ConstantStepDistribution, -0.5, 0, 0},
        {"unity at 0.5", &unity, UnityStepDistribution, 0.5, 2, 3},
        {"unity just below the first knot", &unity, UnityStepDistribution, -2.5, 0, 1},
        {"random between", &random, RandomStepDistribution, 0.32, 1, 2},
        {"random on a knot", &random, RandomStepDistribution, 0.35, 2, 3},
        {"random below", &random, RandomStepDistribution, -7.0, 0, 1},
        {"random above", &random, RandomStepDistribution, 9.0, 3, 4},
        {"other values are random", &random, static_cast<DataDistribution>(7), 0.5, 2, 3},
        {"two knots below", &two, RandomStepDistribution, -3.0, 0, 1},
        {"two knots above", &two, RandomStepDistribution, 5.0, 0, 1},
    };
    for (const Case& c : cases)
    {
        // Filled by the search with the two knot values and their indices.
        double enclosing[2];
        int indices[2];
        LinearBaseInterpolator::findEnclosingKnots(c.v, c.knots->data(), static_cast<int>(c.knots->size()), enclosing,
                                                   indices, c.d);
        EXPECT_EQ(indices[0], c.lo) << c.what;
        EXPECT_EQ(indices[1], c.hi) << c.what;
        EXPECT_EQ(enclosing[0], (*c.knots)[c.lo]) << c.what;
        EXPECT_EQ(enclosing[1], (*c.knots)[c.hi]) << c.what;
    }
}

// The constant-step search multiplies with the rounded inverse of the step, which serves steps
// whose inverse is whole; a step of 0.3 (inverse 3.33) must still find the knots around the point,
// as bisection does.
TEST(KnotSearch, AConstantStepWhoseInverseIsNotWholeStillFindsTheRightKnots)
{
    for (double step : {0.3, 0.7, 2.5, 3.0})
    {
        const std::vector<double> knots = knotsFrom(0.0, step, 20);
        // The bisection of the random layout is the reference at every sampled point.
        for (double v = 0.01; v < knots.back(); v += 0.0731)
        {
            double e1[2], e2[2];
            int i1[2], i2[2];
            LinearBaseInterpolator::findEnclosingKnots(v, knots.data(), 20, e1, i1, ConstantStepDistribution);
            LinearBaseInterpolator::findEnclosingKnots(v, knots.data(), 20, e2, i2, RandomStepDistribution);
            EXPECT_EQ(i1[0], i2[0]) << "step " << step << " at " << v;
            EXPECT_EQ(i1[1], i2[1]) << "step " << step << " at " << v;
        }
    }
}

// Five knots, so every index must stay within 0 to 4, even for NaN, the infinities and ±1e300.
TEST(KnotSearch, ArgumentsBeyondAnyIndexStayWithinTheKnots)
{
    const std::vector<double> knots = knotsFrom(0.0, 0.5, 5);
    for (DataDistribution d : {UnityStepDistribution, ConstantStepDistribution, RandomStepDistribution})
        for (double v : {notANumber, inf, -inf, 1e300, -1e300})
        {
            double enclosing[2];
            int indices[2];
            LinearBaseInterpolator::findEnclosingKnots(v, knots.data(), 5, enclosing, indices, d);
            for (int k = 0; k < 2; ++k)
            {
                EXPECT_GE(indices[k], 0) << d << " " << v;
                EXPECT_LE(indices[k], 4) << d << " " << v;
            }
        }
}

namespace
{
// Multilinear functions: the grids reproduce them inside, and along every coordinate but the last
// (which is held at the rows' ends) they extrapolate them exactly too.
double f2(double a, double b)
{
    // Each term is linear in every variable, so interpolating one axis at a time reproduces the
    // function exactly.
    return 3.0 + 2.0 * a - b + 0.5 * a * b;
}
double f3(double a, double b, double c)
{
    return f2(a, b) - 0.25 * c + 0.75 * a * c - b * c + 0.1 * a * b * c;
}
double f4(double a, double b, double c, double d)
{
    return f3(a, b, c) + 1.5 * d - 0.3 * a * d + 0.2 * b * c * d - 0.05 * a * b * c * d;
}

// Holds the last coordinate at its row ends, which is what the grids do.
double clampTo(const std::vector<double>& axis, double v)
{
    return v < axis.front() ? axis.front() : (v > axis.back() ? axis.back() : v);
}

// The spacing is irregular, and axisB holds a close pair (0.4, 0.45).
const std::vector<double> axisA{-1.0, -0.2, 0.5, 2.0};
const std::vector<double> axisB{0.0, 0.1, 0.4, 0.45, 1.0};
const std::vector<double> axisC{-3.0, 0.0, 3.0};
const std::vector<double> axisD{10.0, 11.0, 15.0, 16.0};
} // namespace

TEST(Grids, TwoDimensionsFollowTheLayoutInterpolateAndExtrapolateAlongTheirOwnAxisOnly)
{
    // Rows are laid out with the last axis varying fastest, so (i, j) sits at i·5 + j.
    std::vector<double> data;
    for (double a : axisA)
        for (double b : axisB)
            data.push_back(f2(a, b));
    const TwoDimensionalInterpolator<LinearRandomStepInterpolator> grid(axisA.data(), axisB.data(), 4, 5, data.data());
    for (size_t i = 0; i < axisA.size(); ++i)
        for (size_t j = 0; j < axisB.size(); ++j)
            EXPECT_EQ(grid.interpolate(axisA[i], axisB[j]), data[i * 5 + j]);
    std::mt19937 rng(3);
    // Both ranges reach beyond their axes on each side, but the expected value clamps only the
    // last coordinate.
    std::uniform_real_distribution<double> a(-4.0, 5.0), b(-1.0, 2.0);
    for (int k = 0; k < 300; ++k)
    {
        const double va = a(rng), vb = b(rng);
        EXPECT_NEAR(grid.interpolate(va, vb), f2(va, clampTo(axisB, vb)), 1e-12) << va << ", " << vb;
    }
}

TEST(Grids, ThreeAndFourDimensionsDoTheSame)
{
    std::vector<double> data3, data4;
    // Both tables are filled in one loop. In data4, (i, j, k, l) sits at ((i·5 + j)·3 + k)·4 + l.
    for (double a : axisA)
        for (double b : axisB)
            for (double c : axisC)
            {
                data3.push_back(f3(a, b, c));
                for (double d : axisD)
                    data4.push_back(f4(a, b, c, d));
            }
    const ThreeDimensionalInterpolator<LinearRandomStepInterpolator> grid3(axisA.data(), axisB.data(), axisC.data(), 4,
                                                                           5, 3, data3.data());
    const FourDimensionalInterpolator<LinearRandomStepInterpolator> grid4(axisA.data(), axisB.data(), axisC.data(),
                                                                          axisD.data(), 4, 5, 3, 4, data4.data());
    // The index is (2·5 + 3)·3 + 1 = 40.
    EXPECT_EQ(grid3.interpolate(axisA[2], axisB[3], axisC[1]), data3[(2 * 5 + 3) * 3 + 1]);
    // The index is ((1·5 + 4)·3 + 2)·4 + 3 = 119.
    EXPECT_EQ(grid4.interpolate(axisA[1], axisB[4], axisC[2], axisD[3]), data4[((1 * 5 + 4) * 3 + 2) * 4 + 3]);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> a(-4.0, 5.0), b(-1.0, 2.0), c(-5.0, 5.0), d(8.0, 18.0);
    for (int k = 0; k < 300; ++k)
    {
        const double va = a(rng), vb = b(rng), vc = c(rng), vd = d(rng);
        // The tolerances loosen as more coordinates are interpolated.
        EXPECT_NEAR(grid3.interpolate(va, vb, vc), f3(va, vb, clampTo(axisC, vc)), 1e-11);
        EXPECT_NEAR(grid4.interpolate(va, vb, vc, vd), f4(va, vb, vc, clampTo(axisD, vd)), 1e-10);
    }
}

TEST(Grids, AnAxisOfOneKnotAnswersItsOnlyRow)
{
    const double axis1[] = {0.5};
    const double axis2[] = {0.0, 1.0};
    const double data[] = {2.0, 4.0};
    const TwoDimensionalInterpolator<LinearRandomStepInterpolator> grid(axis1, axis2, 1, 2, data);
    // With one knot on the first axis, any a reads the only row. b = 0.5 lies midway between 2 and
    // 4, giving 3.0, and b = 2.0 beyond the axis holds 4.0.
    EXPECT_EQ(grid.interpolate(-3.0, 0.5), 3.0);
    EXPECT_EQ(grid.interpolate(9.0, 2.0), 4.0);
}

// A grid as large as the power amplifier's peaking-section dewarper (26 x 25 x 13 x 13 values) is
// built at load time: building it allocates nothing (its rows are formed where a lookup reads them),
// and its lookups read the table as before.
TEST(Grids, BuildingAGridAllocatesNothing)
{
    // 26 × 25 × 13 × 13 = 109850 values.
    const int n[4] = {26, 25, 13, 13};
    std::vector<double> axes[4];
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < n[k]; ++i)
            axes[k].push_back(0.1 * i * (k + 1));
    std::vector<double> data(static_cast<size_t>(n[0]) * n[1] * n[2] * n[3]);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = std::sin(0.001 * static_cast<double>(i));
    // Opened after the axes and data exist, so only the grid's construction is counted.
    const testsupport::AllocationScope scope;
    const FourDimensionalInterpolator<LinearRandomStepInterpolator> grid(
        axes[0].data(), axes[1].data(), axes[2].data(), axes[3].data(), n[0], n[1], n[2], n[3], data.data());
    EXPECT_EQ(scope.allocations(), 0u);
    // The index is ((3·25 + 7)·13 + 2)·13 + 11 = 13895.
    EXPECT_EQ(grid.interpolate(axes[0][3], axes[1][7], axes[2][2], axes[3][11]),
              data[((3 * 25 + 7) * 13 + 2) * 13 + 11]);
}

TEST(Lookups, AllocateNothing)
{
    // Built before the scope opens, so only the lookups are counted.
    const std::vector<Table> tables = everyClass();
    std::vector<double> data;
    for (double a : axisA)
        for (double b : axisB)
            for (double c : axisC)
                for (double d : axisD)
                    data.push_back(f4(a, b, c, d));
    const FourDimensionalInterpolator<LinearRandomStepInterpolator> grid(axisA.data(), axisB.data(), axisC.data(),
                                                                         axisD.data(), 4, 5, 3, 4, data.data());
    double sum = 0.0;
    const testsupport::AllocationScope scope;
    for (int i = 0; i < 1000; ++i)
    {
        // v runs from -5 to 4.99, crossing both ends of every table and of every grid axis.
        const double v = -5.0 + 0.01 * i;
        for (const Table& t : tables)
            sum += t.lookup(v);
        sum += grid.interpolate(v, v, v, v);
    }
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_TRUE(std::isfinite(sum));
    double direct = 0.0;
    // Entry 4 is the cubic constant-step table. This loop calls it directly, without going through
    // std::function.
    const auto& cubic = dynamic_cast<const CubicConstantStepInterpolator&>(*tables[4].object);
    const testsupport::AllocationScope cubicScope;
    for (int i = 0; i < 1000; ++i)
        direct += cubic.interpolate(0.5 + 0.005 * i);
    EXPECT_EQ(cubicScope.allocations(), 0u);
    EXPECT_TRUE(std::isfinite(direct));
}
