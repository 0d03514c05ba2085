// The build of the constant-step cubic interpolator that always takes over its arrays (the guitar
// amplifier's stage tables): the spline against the natural spline solved as a dense system, its
// interval rule, its edges, and the arrays it frees.

#include "src/interpolation/owning/Interpolators.h"
#include "tests/interpolation/support/SplineOracle.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using interpolationtest::naturalSecondDerivatives;
using interpolationtest::naturalSpline;

const double notANumber = std::numeric_limits<double>::quiet_NaN();

// Knots from `from` by repeated addition of `step`, as the stages lay out their tables, with
// their values; both arrays new[] for the interpolator to take over.
struct Knots
{
    double* x;
    double* y;
    int n;
    std::vector<double> xs, ys;
};

Knots tabulate(double from, double step, int n, double (*f)(double))
{
    Knots k{new double[n], new double[n], n, {}, {}};
    double v = from;
    for (int i = 0; i < n; ++i)
    {
        k.x[i] = v;
        k.y[i] = f(v);
        k.xs.push_back(v);
        k.ys.push_back(k.y[i]);
        v += step;
    }
    return k;
}

double tubeLike(double v)
{
    return 100.0 * std::tanh(0.2 * v) + 0.05 * v * v;
}
} // namespace

TEST(OwningCubicConstantStep, FollowsTheNaturalSplineOverTablesBuiltByRepeatedAddition)
{
    for (double step : {0.1, 1.0})
    {
        Knots k = tabulate(-15.0, step, step == 0.1 ? 301 : 31, tubeLike);
        const std::vector<double> M = naturalSecondDerivatives(k.xs, k.ys);
        std::unique_ptr<BaseInterpolator> owner(new CubicConstantStepInterpolator(k.x, k.y, k.n, 0.0));
        const auto& table = dynamic_cast<const CubicConstantStepInterpolator&>(*owner);
        EXPECT_NEAR(table.step, step, 1e-12);
        EXPECT_EQ(table.roundedInverseStep, step == 0.1 ? 10 : 1);
        for (double v = -14.97; v < 14.9; v += 0.0913)
            EXPECT_NEAR(table.interpolate(v), naturalSpline(k.xs, k.ys, M, v), 1e-9) << "step " << step << " at " << v;
        for (int i = 1; i + 1 < k.n; i += 7)
            EXPECT_NEAR(table.interpolate(k.xs[i]), k.ys[i], 1e-9);
    }
}

TEST(OwningCubicConstantStep, ThroughThreePointsBendsAsTheTextbookSays)
{
    std::unique_ptr<BaseInterpolator> owner(
        new CubicConstantStepInterpolator(new double[3]{0.0, 1.0, 2.0}, new double[3]{0.0, 1.0, 0.0}, 3, 0.0));
    const auto& table = dynamic_cast<const CubicConstantStepInterpolator&>(*owner);
    EXPECT_EQ(table.secondDerivative[1], -3.0);
    EXPECT_NEAR(table.interpolate(0.5), 0.6875, 1e-15);
    EXPECT_NEAR(table.interpolate(1.5), 0.6875, 1e-15);
}

// Below the first knot the first value, from interval index n-1 on the last value; with 1/step
// whole the index is the distance times that whole number, so a point a rounding error below the
// last knot of a table built by repeated addition already reads the last value.
TEST(OwningCubicConstantStep, TakesTheEndValuesOutsideItsKnots)
{
    Knots k = tabulate(2.0, 0.1, 11, tubeLike);
    const double first = k.ys.front(), last = k.ys.back(), lastKnot = k.xs.back();
    std::unique_ptr<BaseInterpolator> owner(new CubicConstantStepInterpolator(k.x, k.y, k.n, 0.0));
    const auto& table = dynamic_cast<const CubicConstantStepInterpolator&>(*owner);
    for (double v : {1.999999, 1.0, -1e300, -std::numeric_limits<double>::infinity()})
        EXPECT_EQ(table.interpolate(v), first) << v;
    for (double v : {lastKnot, 3.0 + 1e-12, 7.0, 1e300, std::numeric_limits<double>::infinity()})
        EXPECT_EQ(table.interpolate(v), last) << v;
    EXPECT_NE(table.interpolate(2.95), last);
    EXPECT_TRUE(std::isnan(table.interpolate(notANumber)));
}

// The whole number nearest to 1/step finds the interval only when 1/step is whole; any other step
// is divided by as it is, so that the spline is read in the interval that holds the point.
TEST(OwningCubicConstantStep, AStepWhoseInverseIsNotWholeStillReadsTheRightInterval)
{
    for (double step : {0.3, 2.5, 3.0})
    {
        Knots k = tabulate(-1.0, step, 12, tubeLike);
        const std::vector<double> M = naturalSecondDerivatives(k.xs, k.ys);
        std::unique_ptr<BaseInterpolator> owner(new CubicConstantStepInterpolator(k.x, k.y, k.n, step));
        const auto& table = dynamic_cast<const CubicConstantStepInterpolator&>(*owner);
        for (double v = -0.95; v < k.xs.back() - 0.01; v += 0.0377)
            EXPECT_NEAR(table.interpolate(v), naturalSpline(k.xs, k.ys, M, v), 1e-9) << "step " << step << " at " << v;
    }
}

// A scan that yields one knot has no step; the table then answers its one value.
TEST(OwningCubicConstantStep, ATableOfOneKnotAnswersItsValue)
{
    std::unique_ptr<BaseInterpolator> owner(new CubicConstantStepInterpolator(new double[1]{4.0}, new double[1]{-2.0}, 1, 0.0));
    const auto& table = dynamic_cast<const CubicConstantStepInterpolator&>(*owner);
    EXPECT_EQ(table.step, 0.0);
    for (double v : {-5.0, 4.0, 9.0, std::numeric_limits<double>::infinity()})
        EXPECT_EQ(table.interpolate(v), -2.0) << v;
    EXPECT_TRUE(std::isnan(table.interpolate(notANumber)));
}

TEST(OwningCubicConstantStep, LookupsAllocateNothing)
{
    Knots k = tabulate(-15.0, 0.1, 301, tubeLike);
    const CubicConstantStepInterpolator table(k.x, k.y, k.n, 0.0);
    double sum = 0.0;
    const testsupport::AllocationScope scope;
    for (int i = 0; i < 10000; ++i)
        sum += table.interpolate(-20.0 + 0.004 * i);
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_TRUE(std::isfinite(sum));
}
