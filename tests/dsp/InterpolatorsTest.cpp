/*
 * Checks the one-dimensional interpolators from dsp/Interpolators.h in their linear, quadratic,
 * cubic and Hermite families, each in unity-step, constant-step and random-step forms. It also
 * checks their static helpers and knot lookup, and the two- to four-dimensional grid
 * interpolators. AnyInterpolator puts any of the twelve classes behind one std::function, while a
 * shared_ptr keeps the object alive, so table-driven tests can loop over all of them on the same
 * borrowed knot arrays. The checks cover exactness at knots, straight-line extrapolation past the
 * end rules, reproduction of polynomials, natural cubic splines, agreement between step kinds,
 * lookup on NaN, huge or unevenly rounded queries, the array ownership modes, and allocation-free
 * grids.
 */
#include "dsp/Interpolators.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// One interpolator of any of the twelve classes behind a common call, built over borrowed arrays.
struct AnyInterpolator
{
    std::string name;
    int firstExactKnot; // knots first..last are reproduced exactly
    // The number of trailing knots left out of the exact range. The loop at the exactness check
    // stops at size - lastExactFromEnd.
    int lastExactFromEnd;
    // Forwards to interpolate on the object that holder keeps alive.
    std::function<double(double)> at;
    // Type-erased shared ownership. The shared_ptr<void> still runs the deleter of the real type.
    std::shared_ptr<void> holder;
};

template <class T>
AnyInterpolator make(const std::string& name, int first, int lastFromEnd, std::vector<double>& x,
                     std::vector<double>& y)
{
    // Borrow means the interpolator reads the caller's arrays in place, so x and y must outlive
    // the returned object.
    auto p = std::make_shared<T>(x.data(), y.data(), static_cast<int>(x.size()), Borrow);
    return {name, first, lastFromEnd, [p](double v) { return p->interpolate(v); }, p};
}

template <class T>
AnyInterpolator makeConstant(const std::string& name, int first, int lastFromEnd, std::vector<double>& x,
                             std::vector<double>& y, double step)
{
    // The step is passed explicitly. For the cubic constant-step class, 0.0 is given, and the
    // class then reports the step taken from the knots, as the 0.5 knot test shows.
    auto p = std::make_shared<T>(x.data(), y.data(), static_cast<int>(x.size()), step, Borrow);
    return {name, first, lastFromEnd, [p](double v) { return p->interpolate(v); }, p};
}

// All twelve classes over knots 0, 1, .. n-1 (so every step kind applies).
std::vector<AnyInterpolator> allOverUnityKnots(std::vector<double>& x, std::vector<double>& y)
{
    // Quadratic schemes are exact from knot 1 onward. Hermite schemes leave out both the first and
    // the last knot. All others are exact at every knot.
    return {
        make<LinearUnityStepInterpolator>("LinearUnity", 0, 0, x, y),
        makeConstant<LinearConstantStepInterpolator>("LinearConstant", 0, 0, x, y, 1.0),
        make<LinearRandomStepInterpolator>("LinearRandom", 0, 0, x, y),
        make<QuadraticUnityStepInterpolator>("QuadraticUnity", 1, 0, x, y),
        makeConstant<QuadraticConstantStepInterpolator>("QuadraticConstant", 1, 0, x, y, 1.0),
        make<QuadraticRandomStepInterpolator>("QuadraticRandom", 1, 0, x, y),
        make<CubicUnityStepInterpolator>("CubicUnity", 0, 0, x, y),
        makeConstant<CubicConstantStepInterpolator>("CubicConstant", 0, 0, x, y, 0.0),
        make<CubicRandomStepInterpolator>("CubicRandom", 0, 0, x, y),
        make<HermiteUnityStepInterpolator>("HermiteUnity", 1, 1, x, y),
        makeConstant<HermiteConstantStepInterpolator>("HermiteConstant", 1, 1, x, y, 1.0),
        make<HermiteRandomStepInterpolator>("HermiteRandom", 1, 1, x, y),
    };
}

// Knots are formed by multiplication, start + step * i, not by repeated addition.
std::vector<double> knots(int n, double start, double step)
{
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = start + step * i;
    return x;
}

// The line through (x0, y0) and (x1, y1), evaluated at v. It extrapolates for v outside [x0, x1].
double line(double x0, double y0, double x1, double y1, double v)
{
    return y0 + (y1 - y0) * (v - x0) / (x1 - x0);
}

} // namespace

TEST(Interpolators, LinearRandomStepExample)
{
    std::vector<double> x{0.0, 1.0, 2.0};
    std::vector<double> y{0.0, 10.0, 30.0};
    LinearRandomStepInterpolator f(x.data(), y.data(), 3, Borrow);
    // Below knot 0, the first interval's slope of 10 continues: -10 at v = -1. Above, the last
    // slope of 20 continues: 30 + 20 = 50 at v = 3.
    EXPECT_DOUBLE_EQ(f.interpolate(-1.0), -10.0);
    EXPECT_DOUBLE_EQ(f.interpolate(0.5), 5.0);
    EXPECT_DOUBLE_EQ(f.interpolate(3.0), 50.0);
}

TEST(Interpolators, ExactAtKnotsOfTheirInteriorRange)
{
    std::vector<double> x = knots(9, 0.0, 1.0);
    std::vector<double> y{0.3, -1.2, 2.5, 0.7, 0.0, 4.1, -3.3, 1.0, 2.2};
    for (const AnyInterpolator& f : allOverUnityKnots(x, y))
    {
        SCOPED_TRACE(f.name);
        for (int i = f.firstExactKnot; i < static_cast<int>(x.size()) - f.lastExactFromEnd; ++i)
            EXPECT_NEAR(f.at(x[i]), y[i], 1e-12) << i;
    }
}

TEST(Interpolators, EndRulesExtrapolateAlongTheirFamilyLines)
{
    std::vector<double> x = knots(8, 0.0, 1.0);
    std::vector<double> y{1.0, 3.0, -2.0, 0.5, 4.0, 1.5, -1.0, 2.0};
    const int n = static_cast<int>(x.size());
    for (const AnyInterpolator& f : allOverUnityKnots(x, y))
    {
        SCOPED_TRACE(f.name);
        // rfind with position 0 only matches at the start, so this is a prefix test.
        const bool quadratic = f.name.rfind("Quadratic", 0) == 0;
        const bool hermite = f.name.rfind("Hermite", 0) == 0;
        // Below: line through knots 0 and 1 (linear, cubic) or 1 and 2 (quadratic, Hermite).
        const int b0 = (quadratic || hermite) ? 1 : 0;
        // Above: line through knots n-2 and n-1, or n-3 and n-2 (Hermite).
        const int a1 = hermite ? n - 2 : n - 1;
        // x[b0] - 1e-9 probes the point just below where the end rule hands over to interior
        // interpolation.
        for (double v : {-2.5, -0.25, x[b0] - 1e-9, x[b0]})
            EXPECT_NEAR(f.at(v), line(x[b0], y[b0], x[b0 + 1], y[b0 + 1], v), 1e-9) << v;
        for (double v : {x[a1], x[a1] + 0.3, 11.0})
            EXPECT_NEAR(f.at(v), line(x[a1 - 1], y[a1 - 1], x[a1], y[a1], v), 1e-9) << v;
        // A quadratic interpolator between knots 0 and 1 follows the line through knots 1 and 2.
        if (quadratic)
        {
            EXPECT_NEAR(f.at(0.5), line(1.0, 3.0, 2.0, -2.0, 0.5), 1e-12);
        }
    }
}

TEST(Interpolators, FamiliesReproduceTheirPolynomials)
{
    // Every scheme reproduces straight lines everywhere; quadratic and Hermite reproduce parabolas on equally
    // spaced knots inside their interior range.
    std::vector<double> x = knots(11, 0.0, 1.0);
    std::vector<double> lineValues(x.size());
    std::vector<double> parabola(x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        lineValues[i] = 2.0 - 0.75 * x[i];
        parabola[i] = 0.5 * x[i] * x[i] - 3.0 * x[i] + 1.0;
    }
    for (const AnyInterpolator& f : allOverUnityKnots(x, lineValues))
    {
        SCOPED_TRACE(f.name);
        // The range -3 to 13 runs past both ends of knots 0..10, so the straight-line end rules
        // are checked too.
        for (double v = -3.0; v <= 13.0; v += 0.173)
            EXPECT_NEAR(f.at(v), 2.0 - 0.75 * v, 1e-12) << v;
    }
    for (const AnyInterpolator& f : allOverUnityKnots(x, parabola))
    {
        const bool quadratic = f.name.rfind("Quadratic", 0) == 0;
        const bool hermite = f.name.rfind("Hermite", 0) == 0;
        if (!quadratic && !hermite)
            continue;
        SCOPED_TRACE(f.name);
        // Starting at 1.01 skips the first interval. Hermite stops at 9 because its exact range
        // ends one knot earlier than quadratic's.
        const double hi = hermite ? 9.0 : 10.0;
        for (double v = 1.01; v < hi; v += 0.113)
            EXPECT_NEAR(f.at(v), 0.5 * v * v - 3.0 * v + 1.0, 1e-12) << v;
    }
}

TEST(Interpolators, CubicSplineIsNaturalAndTwiceContinuous)
{
    std::vector<double> x{0.0, 0.5, 1.7, 2.0, 3.1, 4.0, 5.5};
    std::vector<double> y{1.0, 0.2, -0.4, 0.9, 2.2, 0.0, -1.0};
    CubicRandomStepInterpolator f(x.data(), y.data(), static_cast<int>(x.size()), Borrow);
    const double h = 1e-4;
    // A central second difference with h = 1e-4. Its error is far below the 0.05 tolerance.
    auto second = [&](double v) { return (f.interpolate(v + h) - 2.0 * f.interpolate(v) + f.interpolate(v - h)) / (h * h); };
    const double h1 = 1e-7;
    auto first = [&](double v, double side) {
        // One-sided first differences on each side of a knot. Agreement within 1e-3 shows the
        // slope is continuous.
        return side > 0 ? (f.interpolate(v + h1) - f.interpolate(v)) / h1 : (f.interpolate(v) - f.interpolate(v - h1)) / h1;
    };
    for (size_t i = 1; i + 1 < x.size(); ++i)
    {
        EXPECT_NEAR(first(x[i], 1), first(x[i], -1), 1e-3) << i;
        // The stencils sit 2h away from the knot, so each lies within a single cubic piece.
        // Agreement shows the second derivative is continuous.
        EXPECT_NEAR(second(x[i] + 2 * h), second(x[i] - 2 * h), 0.05) << i;
        EXPECT_NEAR(f.secondDerivatives[i] / 1.0, second(x[i] + 2 * h), 0.05) << i;
    }
    // Natural end conditions: the second derivative is exactly zero at both end knots.
    EXPECT_EQ(f.secondDerivatives[0], 0.0);
    EXPECT_EQ(f.secondDerivatives[x.size() - 1], 0.0);
    EXPECT_NEAR(second(x[0] + 2 * h), 0.0, 0.05);
}

TEST(Interpolators, StepKindsAgreeOnEquallySpacedKnots)
{
    // Knots 0.5 apart: the constant-step and random-step classes of a family give the same values.
    std::vector<double> x = knots(12, -1.0, 0.5);
    std::vector<double> y(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = std::sin(1.3 * x[i]) + 0.1 * x[i] * x[i];
    const int n = static_cast<int>(x.size());
    LinearConstantStepInterpolator lc(x.data(), y.data(), n, 0.5, Borrow);
    LinearRandomStepInterpolator lr(x.data(), y.data(), n, Borrow);
    QuadraticConstantStepInterpolator qc(x.data(), y.data(), n, 0.5, Borrow);
    QuadraticRandomStepInterpolator qr(x.data(), y.data(), n, Borrow);
    CubicConstantStepInterpolator cc(x.data(), y.data(), n, 0.0, Borrow);
    CubicRandomStepInterpolator cr(x.data(), y.data(), n, Borrow);
    HermiteConstantStepInterpolator hc(x.data(), y.data(), n, 0.5, Borrow);
    HermiteRandomStepInterpolator hr(x.data(), y.data(), n, Borrow);
    // A zero step given to the cubic constant-step class becomes the knot spacing 0.5, with its
    // inverse stored as 2.
    EXPECT_EQ(cc.step, 0.5);
    EXPECT_EQ(cc.inverseStep, 2.0);
    for (double v = -2.0; v <= 5.0; v += 0.0371)
    {
        EXPECT_NEAR(lc.interpolate(v), lr.interpolate(v), 1e-12) << v;
        EXPECT_NEAR(qc.interpolate(v), qr.interpolate(v), 1e-12) << v;
        EXPECT_NEAR(cc.interpolate(v), cr.interpolate(v), 1e-12) << v;
        EXPECT_NEAR(hc.interpolate(v), hr.interpolate(v), 1e-12) << v;
    }
}

TEST(Interpolators, ConstantStepLookupStaysInsideTheKnotsNearTheLastKnot)
{
    // Knots built by repeated addition are not exact multiples of the step; a query just below the last
    // knot must still read inside the arrays (the sanitizer build checks the reads).
    std::vector<double> x(11);
    // Accumulated sums of 0.1 drift away from exact multiples of 0.1, so the step formula can land
    // one interval too far. Since all y are 1, any lookup that stays within the arrays returns 1.
    double acc = 0.0;
    for (double& k : x)
    {
        k = acc;
        acc += 0.1;
    }
    std::vector<double> y(x.size(), 1.0);
    const int n = static_cast<int>(x.size());
    LinearConstantStepInterpolator lc(x.data(), y.data(), n, 0.1, Borrow);
    HermiteConstantStepInterpolator hc(x.data(), y.data(), n, 0.1, Borrow);
    QuadraticConstantStepInterpolator qc(x.data(), y.data(), n, 0.1, Borrow);
    CubicConstantStepInterpolator cc(x.data(), y.data(), n, 0.1, Borrow);
    // nextafter gives the double just below x[n-1] and x[n-2], and just above x[1].
    for (double v : {std::nextafter(x[n - 1], 0.0), std::nextafter(x[n - 2], 0.0), std::nextafter(x[1], 2.0)})
    {
        EXPECT_NEAR(lc.interpolate(v), 1.0, 1e-12);
        EXPECT_NEAR(hc.interpolate(v), 1.0, 1e-12);
        EXPECT_NEAR(qc.interpolate(v), 1.0, 1e-12);
        EXPECT_NEAR(cc.interpolate(v), 1.0, 1e-12);
    }
}

TEST(Interpolators, StaticFormsRepeatTheRandomStepMembers)
{
    std::vector<double> x{0.0, 0.4, 1.1, 1.5, 2.6, 3.0, 4.2, 5.0};
    std::vector<double> y{2.0, -1.0, 0.5, 3.3, -2.2, 0.1, 1.9, -0.7};
    const int n = static_cast<int>(x.size());
    LinearRandomStepInterpolator lr(x.data(), y.data(), n, Borrow);
    QuadraticRandomStepInterpolator qr(x.data(), y.data(), n, Borrow);
    HermiteRandomStepInterpolator hr(x.data(), y.data(), n, Borrow);
    for (double v = -1.0; v <= 6.0; v += 0.0537)
    {
        // Exact equality: each static helper must produce the same doubles as the random-step
        // member.
        EXPECT_EQ(LinearBaseInterpolator::s_interpolate(v, x.data(), y.data(), n), lr.interpolate(v)) << v;
        EXPECT_EQ(QuadraticBaseInterpolator::s_interpolate(v, x.data(), y.data(), n), qr.interpolate(v)) << v;
        EXPECT_EQ(HermiteBaseInterpolator::s_interpolate(v, x.data(), y.data(), n), hr.interpolate(v)) << v;
    }
    // Point forms: the family's polynomial on the middle interval, for any v.
    const double xs[] = {0.0, 1.0, 2.0, 3.0};
    const double ys[] = {1.0, 2.0, 5.0, 10.0}; // 1 + v^2
    for (double v : {-1.0, 0.5, 1.5, 2.5, 4.0})
    {
        EXPECT_NEAR(QuadraticBaseInterpolator::s_interpolate(v, xs, ys), 1.0 + v * v, 1e-12) << v;
        EXPECT_NEAR(HermiteBaseInterpolator::s_interpolate(v, xs, ys), 1.0 + v * v, 1e-12) << v;
        // The linear point form follows the line through the first two points, (0, 1) and (1, 2),
        // giving 1 + v.
        EXPECT_NEAR(LinearBaseInterpolator::s_interpolate(v, xs, ys), 1.0 + v, 1e-12) << v;
    }
}

TEST(Interpolators, FindEnclosingKnotsByDistribution)
{
    const std::vector<double> unity = knots(6, 2.0, 1.0);
    double enclosing[4];
    int indices[4];
    // With unity steps starting at 2, v = 4.5 falls in interval floor(4.5 - 2) = 2, between knots
    // 4 and 5.
    LinearBaseInterpolator::findEnclosingKnots(4.5, unity.data(), 6, enclosing, indices, UnityStepDistribution);
    EXPECT_EQ(indices[0], 2);
    EXPECT_EQ(indices[1], 3);
    EXPECT_EQ(enclosing[0], 4.0);
    EXPECT_EQ(enclosing[1], 5.0);

    // Indices are clamped to the knots, with their values.
    LinearBaseInterpolator::findEnclosingKnots(100.0, unity.data(), 6, enclosing, indices, UnityStepDistribution);
    // Far above the knots, both indices clamp to the last knot, 5, whose value is 7.
    EXPECT_EQ(indices[0], 5);
    EXPECT_EQ(indices[1], 5);
    EXPECT_EQ(enclosing[1], 7.0);
    QuadraticBaseInterpolator::findEnclosingKnots(2.2, unity.data(), 6, enclosing, indices, RandomStepDistribution);
    // v = 2.2 lies in interval 0. The quadratic scheme takes knots i-1, i and i+1, and i-1 = -1
    // clamps to 0.
    EXPECT_EQ(indices[0], 0);
    EXPECT_EQ(indices[1], 0);
    EXPECT_EQ(indices[2], 1);
    HermiteBaseInterpolator::findEnclosingKnots(6.9, unity.data(), 6, enclosing, indices, RandomStepDistribution);
    // v = 6.9 lies in interval 4 (knots 6 to 7). Hermite takes knots 3 to 6, and 6 clamps to 5.
    EXPECT_EQ(indices[0], 3);
    EXPECT_EQ(indices[1], 4);
    EXPECT_EQ(indices[2], 5);
    EXPECT_EQ(indices[3], 5);
    EXPECT_EQ(enclosing[3], 7.0);

    // Arbitrary knots: binary search.
    const double uneven[] = {0.0, 0.1, 0.5, 2.0, 2.2};
    LinearBaseInterpolator::findEnclosingKnots(1.0, uneven, 5, enclosing, indices, RandomStepDistribution);
    // Binary search puts 1.0 between 0.5 and 2.0. Unlike the unity case, queries outside the knots
    // keep a full first or last interval instead of collapsing onto one knot.
    EXPECT_EQ(indices[0], 2);
    EXPECT_EQ(indices[1], 3);
    LinearBaseInterpolator::findEnclosingKnots(-5.0, uneven, 5, enclosing, indices, RandomStepDistribution);
    EXPECT_EQ(indices[0], 0);
    EXPECT_EQ(indices[1], 1);
    LinearBaseInterpolator::findEnclosingKnots(9.0, uneven, 5, enclosing, indices, RandomStepDistribution);
    EXPECT_EQ(indices[0], 3);
    EXPECT_EQ(indices[1], 4);
}

TEST(Interpolators, QueriesOutsideTheIndexRangeAreDefined)
{
    // A NaN query, or one so far out that its interval index does not fit an int, never converts to an
    // index directly: NaN queries give NaN, far queries the edge rules, far knot searches the edge knots.
    std::vector<double> x = knots(6, 0.0, 1.0);
    std::vector<double> y{1.0, 3.0, 2.0, 5.0, 4.0, 0.5};
    const double nan = std::nan("");
    for (const AnyInterpolator& f : allOverUnityKnots(x, y))
    {
        // Every scheme must pass NaN through and give finite values at ±1e15, where the interval
        // index would not fit an int.
        EXPECT_TRUE(std::isnan(f.at(nan))) << f.name;
        EXPECT_TRUE(std::isfinite(f.at(1e15))) << f.name;
        EXPECT_TRUE(std::isfinite(f.at(-1e15))) << f.name;
    }
    double enclosing[4];
    int indices[4];
    for (DataDistribution d : {UnityStepDistribution, ConstantStepDistribution})
    {
        for (double v : {1e300, -1e300, nan})
        {
            // Huge queries put both linear indices, and the outer Hermite indices, on the edge
            // knot: 5 above, 0 below. NaN gives the first interval, 0 and 1.
            const int last = v > 0.0 ? 5 : 0;
            LinearBaseInterpolator::findEnclosingKnots(v, x.data(), 6, enclosing, indices, d);
            if (std::isnan(v))
            {
                EXPECT_EQ(indices[0], 0);
                EXPECT_EQ(indices[1], 1);
                continue;
            }
            EXPECT_EQ(indices[0], last) << v;
            EXPECT_EQ(indices[1], last) << v;
            HermiteBaseInterpolator::findEnclosingKnots(v, x.data(), 6, enclosing, indices, d);
            EXPECT_EQ(indices[0], last) << v;
            EXPECT_EQ(indices[3], last) << v;
            EXPECT_EQ(enclosing[3], x[last]) << v;
        }
    }
}

TEST(Interpolators, ConstantStepKnotLookupLandsInTheRightIntervalForAnyStep)
{
    // Knots 0.3 apart: 1/step rounds to 3, which alone would put 0.65 in [0.3, 0.6] and 2.9 in [2.4, 2.7].
    const std::vector<double> k = knots(11, 0.0, 0.3);
    double enclosing[4];
    int indices[4];
    LinearBaseInterpolator::findEnclosingKnots(0.59, k.data(), 11, enclosing, indices, ConstantStepDistribution);
    // 0.59 lies in [0.3, 0.6], so its lower index must be 1.
    EXPECT_EQ(indices[0], 1);
    for (double v = 0.0; v < 3.0; v += 0.0123)
    {
        LinearBaseInterpolator::findEnclosingKnots(v, k.data(), 11, enclosing, indices, ConstantStepDistribution);
        // The chosen interval must hold v half-open, [lower, upper), and match the binary search's
        // indices for both linear and Hermite stencils.
        EXPECT_LE(enclosing[0], v) << v;
        EXPECT_GT(enclosing[1], v) << v;
        int reference[4];
        double referenceKnots[4];
        LinearBaseInterpolator::findEnclosingKnots(v, k.data(), 11, referenceKnots, reference, RandomStepDistribution);
        EXPECT_EQ(indices[0], reference[0]) << v;
        HermiteBaseInterpolator::findEnclosingKnots(v, k.data(), 11, enclosing, indices, ConstantStepDistribution);
        HermiteBaseInterpolator::findEnclosingKnots(v, k.data(), 11, referenceKnots, reference, RandomStepDistribution);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(indices[i], reference[i]) << v;
    }

    // Where 1/step is a whole number the lookup is the plain formula, also outside the knots.
    const std::vector<double> quarter = knots(9, 1.0, 0.25);
    for (double v = -0.5; v < 4.0; v += 0.0371)
    {
        LinearBaseInterpolator::findEnclosingKnots(v, quarter.data(), 9, enclosing, indices, ConstantStepDistribution);
        // The cast truncates toward zero. So v in (0.75, 1) gives lo = 0 and indices 0 and 1,
        // while v = -0.5 gives lo = -6, and both indices clamp to 0.
        const int lo = static_cast<int>((v - 1.0) * 4.0);
        EXPECT_EQ(indices[0], clampIndex(lo, 0, 8)) << v;
        EXPECT_EQ(indices[1], clampIndex(lo + 1, 0, 8)) << v;
    }
}

TEST(Interpolators, OwnershipOfTheGivenArrays)
{
    // Borrowed: the caller's arrays stay intact and are the ones read.
    {
        std::vector<double> x{0.0, 1.0, 2.0};
        std::vector<double> y{1.0, 2.0, 4.0};
        {
            LinearRandomStepInterpolator f(x.data(), y.data(), 3, Borrow);
            EXPECT_EQ(f.x, x.data());
            // The change to the borrowed y is seen at once: halfway between 2 and 6 gives 4.
            y[2] = 6.0;
            EXPECT_DOUBLE_EQ(f.interpolate(1.5), 4.0);
        }
        EXPECT_EQ(x[2], 2.0);
    }
    // Owned: the interpolator frees the arrays it was given (the sanitizer build reports a leak otherwise).
    {
        double* x = new double[3]{0.0, 1.0, 2.0};
        double* y = new double[3]{1.0, 2.0, 4.0};
        // TakeOwnership keeps the given pointer, and the interpolator frees it when f goes out of
        // scope.
        CubicRandomStepInterpolator f(x, y, 3, TakeOwnership);
        EXPECT_EQ(f.x, x);
        EXPECT_DOUBLE_EQ(f.interpolate(2.0), 4.0);
    }
    // Copied, given arrays freed at once.
    {
        double* x = new double[4]{0.0, 1.0, 2.0, 3.0};
        double* y = new double[4]{1.0, 2.0, 4.0, 8.0};
        // With CopyAndDeleteGiven the given arrays are deleted during construction, so x and y
        // must not be touched afterwards. The values come from the copy.
        HermiteUnityStepInterpolator f(x, y, 4, CopyAndDeleteGiven);
        EXPECT_NE(f.x, nullptr);
        EXPECT_DOUBLE_EQ(f.interpolate(1.0), 2.0);
        EXPECT_DOUBLE_EQ(f.interpolate(2.0), 4.0);
    }
    // Copied, given arrays left to the caller and not read afterwards.
    {
        std::vector<double> x{0.0, 1.0, 2.0};
        std::vector<double> y{1.0, 2.0, 4.0};
        // CopyGiven reads its own copy, so changing y[2] to 100 afterwards leaves the value at
        // knot 2 as 4.
        QuadraticRandomStepInterpolator f(x.data(), y.data(), 3, CopyGiven);
        EXPECT_NE(f.x, x.data());
        y[2] = 100.0;
        EXPECT_DOUBLE_EQ(f.interpolate(2.0), 4.0);
    }
}

TEST(GridInterpolators, TwoDimensionalIsBilinearWithExtrapolation)
{
    const double xAxis[] = {0.0, 0.5, 2.0, 3.0};
    const double yAxis[] = {-1.0, 0.0, 0.25, 1.0, 4.0};
    // f has no squared terms, so it is bilinear. Bilinear interpolation with straight-line end
    // rules reproduces it exactly, even outside the axes.
    auto f = [](double x, double y) { return 1.0 + 2.0 * x - 0.5 * y + 0.75 * x * y; };
    std::vector<double> table;
    // The table is row-major, with x as the outer index and y the inner, so the entry for (i, j)
    // sits at i * 5 + j.
    for (double x : xAxis)
        for (double y : yAxis)
            table.push_back(f(x, y));
    TwoDimensionalInterpolator<LinearRandomStepInterpolator> grid(xAxis, yAxis, 4, 5, table.data());
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(grid.interpolate(xAxis[i], yAxis[j]), table[i * 5 + j]);
    for (double x = -1.0; x <= 4.0; x += 0.37)
        for (double y = -2.0; y <= 5.0; y += 0.41)
            EXPECT_NEAR(grid.interpolate(x, y), f(x, y), 1e-12) << x << " " << y;
}

// A grid as large as the peaking-section dewarper (26 x 25 x 13 x 13 values) is built at load time:
// building it allocates nothing (its rows are formed where a lookup reads them), nor does a lookup.
TEST(GridInterpolators, BuildingAndReadingAGridAllocateNothing)
{
    const int n[4] = {26, 25, 13, 13};
    std::vector<double> axes[4];
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < n[k]; ++i)
            axes[k].push_back(0.1 * i * (k + 1));
    // 26 * 25 * 13 * 13 = 109850 values. The table is allocated before the counting scope opens,
    // so only construction and lookup are counted.
    std::vector<double> table(static_cast<size_t>(n[0]) * n[1] * n[2] * n[3]);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = std::sin(0.001 * static_cast<double>(i));
    const testsupport::AllocationScope scope;
    const FourDimensionalInterpolator<LinearRandomStepInterpolator> grid(
        axes[0].data(), axes[1].data(), axes[2].data(), axes[3].data(), n[0], n[1], n[2], n[3], table.data());
    const double knot = grid.interpolate(axes[0][3], axes[1][7], axes[2][2], axes[3][11]);
    EXPECT_EQ(scope.allocations(), 0u);
    // Flat index with the last axis fastest: ((3 * 25 + 7) * 13 + 2) * 13 + 11 = 13895.
    EXPECT_EQ(knot, table[((3 * 25 + 7) * 13 + 2) * 13 + 11]);
}

TEST(GridInterpolators, ThreeAndFourDimensionalAreMultilinear)
{
    const double a[] = {0.0, 1.0, 2.5};
    const double b[] = {-24.0, -12.0, 0.0, 12.0, 24.0};
    const double c[] = {0.0, 0.1, 0.2, 0.4};
    const double d[] = {0.0, 0.6, 1.2};
    // Each variable appears at most to the first power in every term of f3 and f4. Multilinear
    // interpolation therefore reproduces both exactly everywhere.
    auto f3 = [](double x, double y, double z) { return 0.5 + x - 0.02 * y + 3.0 * z + 0.1 * x * y * z - x * z; };
    auto f4 = [&](double w, double x, double y, double z) { return f3(x, y, z) * (1.0 + 0.5 * w) - w * y; };
    std::vector<double> t3;
    for (double x : a)
        for (double y : b)
            for (double z : c)
                t3.push_back(f3(x, y, z));
    std::vector<double> t4;
    for (double w : a)
        for (double x : b)
            for (double y : c)
                for (double z : d)
                    t4.push_back(f4(w, x, y, z));
    ThreeDimensionalInterpolator<LinearRandomStepInterpolator> g3(a, b, c, 3, 5, 4, t3.data());
    FourDimensionalInterpolator<LinearRandomStepInterpolator> g4(a, b, c, d, 3, 5, 4, 3, t4.data());
    // At knots the result is the stored value itself: (2 * 5 + 1) * 4 + 3 = 47 in the 3-D table.
    EXPECT_EQ(g3.interpolate(a[2], b[1], c[3]), t3[(2 * 5 + 1) * 4 + 3]);
    EXPECT_EQ(g4.interpolate(a[1], b[4], c[2], d[1]), t4[((1 * 5 + 4) * 4 + 2) * 3 + 1]);
    for (double w = -0.5; w <= 3.0; w += 0.7)
        for (double x = -30.0; x <= 30.0; x += 9.1)
            for (double y = -0.1; y <= 0.5; y += 0.13)
            {
                // g3 takes the loop's (w, x, y) as its three coordinates, matching f3's parameters
                // in order.
                EXPECT_NEAR(g3.interpolate(w, x, y), f3(w, x, y), 1e-11);
                for (double z = -0.2; z <= 1.5; z += 0.33)
                    EXPECT_NEAR(g4.interpolate(w, x, y, z), f4(w, x, y, z), 1e-11);
            }
}
