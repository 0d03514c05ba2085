/*
 * Builds a natural cubic spline over knot arrays and reads it in several ways. The constructors
 * store the arrays, and the constant-step forms derive the reading constants in
 * prepareConstantStep. calcDeriv then fills y2 by solving the natural spline's tridiagonal system,
 * and the readings (bisection, linear, Hermite) answer values from x, y and y2. Owned arrays are
 * deep-copied and freed here. Borrowed ones are shared by copies, never freed and never solved
 * again.
 */
#include "src/interpolation/CubicSpline.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

// The step constants stay zero here, and xMin and xMax are the exact end knots.
CubicSpline::CubicSpline(double* par_x, double* par_y, int size)
    : xMin(0.0), xMax(0.0), invStepRounded(0), invStep(0.0), stepSquaredOverSix(0.0), lowSlope(0.0),
      highSlope(0.0), y(par_y), x(par_x), y2(nullptr), n(size), nm1(size - 1), nm2(size - 2), step(0.0),
      borrowed(false)
{
    SOURCE_ASSERT(size>2, "src/interpolation/CubicSpline");
    xMin = x[0];
    xMax = x[n - 1];
}

CubicSpline::CubicSpline(double* par_x, double* par_y, int size, double par_step)
    : xMin(0.0), xMax(0.0), invStepRounded(0), invStep(0.0), stepSquaredOverSix(0.0), lowSlope(0.0),
      highSlope(0.0), y(par_y), x(par_x), y2(nullptr), n(size), nm1(size - 1), nm2(size - 2), step(par_step),
      borrowed(false)
{
    prepareConstantStep();
}

// The arrays of a table computed before are only read (see setValue and calcDeriv): constant data
// of the module may stand behind them.
CubicSpline::CubicSpline(const double* par_x, const double* par_y, const double* par_y2, int size, double par_step)
    : xMin(0.0), xMax(0.0), invStepRounded(0), invStep(0.0), stepSquaredOverSix(0.0), lowSlope(0.0),
      highSlope(0.0), y(const_cast<double*>(par_y)), x(const_cast<double*>(par_x)), y2(const_cast<double*>(par_y2)),
      n(size), nm1(size - 1), nm2(size - 2), step(par_step), borrowed(true)
{
    prepareConstantStep();
}

void CubicSpline::prepareConstantStep()
{
#if !defined(NDEBUG)
    // The checks read as the constructors' arguments.
    const int size = n;
    const double* par_x = x;
    const double* par_y = y;
    SOURCE_ASSERT(size>2, "src/interpolation/CubicSpline");
    const bool falling = par_y[0] > par_y[size - 1];
    for (int i = 0; i < size - 1; ++i)
    {
        SOURCE_ASSERT(par_x[i]<par_x[i+1], "src/interpolation/CubicSpline");
        if (falling)
            SOURCE_ASSERT(par_y[i]>par_y[i+1], "src/interpolation/CubicSpline");
        else
            SOURCE_ASSERT(par_y[i]<par_y[i+1], "src/interpolation/CubicSpline");
    }
#endif
    // The interior is pulled in by a millionth of a step, so v - xMin times 1/step stays below
    // n-1. With step 0.1, x[0] = 0 and n = 11, v = 0.99999 gives 9.9999, so klo is 9.
    xMin = x[0] + step * 1e-6;
    xMax = x[n - 1] - step * 1e-6;
    invStep = 1.0 / step;
    // Step 0.5 gives 2; the index arithmetic multiplies by this integer.
    invStepRounded = static_cast<int>(std::lround(invStep));
    stepSquaredOverSix = step * step / 6.0;
    // The end slopes feed the extrapolating branches of interpolateGeneric and interpolateLinear.
    lowSlope = (y[0] - y[1]) / (x[0] - x[1]);
    highSlope = (y[n - 1] - y[n - 2]) / (x[n - 1] - x[n - 2]);
}

CubicSpline::CubicSpline(const CubicSpline& other)
    : xMin(other.xMin), xMax(other.xMax), invStepRounded(other.invStepRounded), invStep(other.invStep),
      stepSquaredOverSix(other.stepSquaredOverSix), lowSlope(other.lowSlope), highSlope(other.highSlope),
      y(other.y), x(other.x), y2(other.y2), n(other.n), nm1(other.nm1), nm2(other.nm2), step(other.step),
      borrowed(other.borrowed)
{
    // A borrowed table shares the other's arrays. An owned one gets fresh arrays, and y2 only if
    // the other already had one.
    if (borrowed)
        return;
    y = new double[n];
    x = new double[n];
    y2 = other.y2 ? new double[n] : nullptr;
    std::copy(other.x, other.x + n, x);
    std::copy(other.y, other.y + n, y);
    if (y2)
        std::copy(other.y2, other.y2 + n, y2);
}

CubicSpline::~CubicSpline()
{
    if (borrowed)
        return;
    delete[] x;
    delete[] y;
    delete[] y2;
}

void CubicSpline::calcDeriv()
{
    // Borrowed arrays may be constant data, so they must never be solved into.
    SOURCE_ASSERT(!borrowed, "src/interpolation/CubicSpline");
    if (!y2)
        y2 = new double[n];
    // The work array: on the stack for small tables, so that refilling one (stage 2's fitted
    // tables, on a Gain change, which a host may send from its audio thread) allocates nothing.
    constexpr int smallTable = 64;
    double onStack[smallTable];
    std::vector<double> onHeap;
    double* u = onStack;
    if (n > smallTable)
    {
        onHeap.resize(static_cast<std::size_t>(n));
        u = onHeap.data();
    }
    // Natural boundary: zero second derivative at both ends. u[0] = 0 seeds the forward
    // recurrence.
    y2[0] = u[0] = 0.0;
    y2[n - 1] = 0.0;
    // Forward elimination of the tridiagonal system of the natural spline.
    for (int i = 1; i < n - 1; ++i)
    {
        // sig is x[i]'s relative place between its neighbours, and p is the eliminated diagonal.
        // y2[i] holds the elimination factor until back substitution overwrites it.
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const double p = sig * y2[i - 1] + 2.0;
        y2[i] = (sig - 1.0) / p;
        u[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[i] = (6.0 * u[i] / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
    }
    // Back substitution; y2[n-1] stays 0.
    for (int k = n - 2; k >= 0; --k)
        y2[k] = y2[k] * y2[k + 1] + u[k];
}

double CubicSpline::interpolateBinarySearch(double v) const
{
    if (v > x[nm2])
        return y[nm2];
    if (v < x[1])
        return y[1];
    // The loop keeps x[klo] <= v < x[khi] and ends with khi = klo + 1.
    int klo = 0;
    int khi = n - 1;
    while (khi - klo > 1)
    {
        const int k = (khi + klo) / 2;
        if (x[k] > v)
            khi = k;
        else
            klo = k;
    }
    const double h = x[khi] - x[klo];
    const double a = (x[khi] - v) / h;
    const double b = (v - x[klo]) / h;
    // a and b sum to 1 and give the chord. The y2 term vanishes at both knots, where a or b is 0
    // or 1.
    return a * y[klo] + b * y[khi] + ((a * a - 1.0) * a * y2[klo] + (b * b - 1.0) * b * y2[khi]) * (h * h) / 6.0;
}

double CubicSpline::interpolateLinear(double v, bool extrapolate) const
{
    if (v >= xMax)
        return extrapolate ? y[nm2] + (v - x[nm2]) * highSlope : y[nm2];
    if (v <= xMin)
        return extrapolate ? y[1] + (v - x[1]) * lowSlope : y[1];
    if (v != v)
        return v;
    // Counted from x[0], not xMin, and capped at nm2 so that k + 1 stays a knot. With
    // invStepRounded 2 and v - x[0] = 1.3, k = 2.
    const int k = std::min(static_cast<int>(invStepRounded * (v - x[0])), nm2);
    return y[k] + (y[k + 1] - y[k]) * (v - x[k]) * invStep;
}

double CubicSpline::interpolateHermite(double v) const
{
    if (v >= x[nm2])
        return y[nm2];
    if (v < x[1])
        return y[1];
    if (v != v)
        return v;
    // The four points k-1 .. k+2 must exist: a knot position that the accumulated step puts a
    // hair off its nominal place must not move k to 0 or n-2.
    const int k = std::clamp(static_cast<int>(invStepRounded * (v - x[0])), 1, n - 3);
    const double t = (v - x[k]) * invStep;
    const double p0 = y[k - 1];
    const double p1 = y[k];
    const double p2 = y[k + 1];
    const double p3 = y[k + 2];
    // Catmull-Rom form in t from 0 at x[k] to 1 at x[k+1]. At t = 1 the sum is p0 + 2 c1 = p2, so
    // the curve meets both middle knots.
    const double c1 = (p2 - p0) / 2.0;
    const double c3 = 1.5 * (p1 - p2) + (p3 - p0) / 2.0;
    const double c2 = p0 - p1 + c1 - c3;
    return ((c3 * t + c2) * t + c1) * t + p1;
}

void CubicSpline::findNearest(double v) const
{
    // Counted from xMin, as interpolateGeneric does. The printed check tells whether that index
    // brackets v.
    const double u = invStepRounded * (v - xMin);
    const double lower = std::floor(u);
    // Decided on the double so that no out-of-range or NaN value is converted to an index.
    if (lower >= 0.0 && lower + 1.0 < n)
    {
        const int klo = static_cast<int>(lower);
        const int khi = klo + 1;
        std::cout << ((x[klo] <= v && v <= x[khi]) ? "CORRECT " : "WRONG!  ") << "[" << x[klo] << "] " << v << " ["
                  << x[khi] << "] "
                  << "Delta Min * u = " << u << " truncated = " << klo << std::endl;
    }
    else
    {
        std::cout << "ONE INDEX OUT OF BOUND! [" << xMin << "] " << v << " [" << xMax << "] khi=" << lower + 1.0
                  << " klo=" << lower << " maxIndex=" << (n - 1) << std::endl;
    }
}
