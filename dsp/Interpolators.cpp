/*
 * Interpolates y over knots x with linear, quadratic, natural cubic spline and four-point Hermite
 * schemes. BaseInterpolator decides at construction whether the arrays are borrowed, copied or
 * owned, and the derived constructors then precompute per-knot coefficients from them, so the
 * arrays must be filled before construction. The static s_interpolate forms taking n locate the
 * interval themselves through RandomLocate; the shorter forms fit through knots already picked.
 * findEnclosingKnots picks those knots by the knot layout, writing two, three or four clamped
 * neighbours.
 */
#include "dsp/Interpolators.h"

#include <cmath>
#include <cstring>

namespace {

double* copyOf(const double* values, int n)
{
    double* copy = new double[n];
    std::memcpy(copy, values, sizeof(double) * n);
    return copy;
}

// Binary-search interval location over arbitrary knots, kept within first..last.
struct RandomLocate
{
    const double* xs;
    int n;
    int first;
    int last;
    void operator()(double v, int& lo, double& t) const
    {
        // Clamping to first..last keeps the scheme's neighbours inside the arrays; for v beyond
        // the outer knots t falls outside 0..1.
        lo = clampIndex(BaseRandomStepInterpolator::searchInterval(v, xs, n), first, last);
        // t is the fraction of the interval's width, e.g. v = 2.5 between knots 2 and 3 gives t =
        // 0.5.
        t = (v - xs[lo]) / (xs[lo + 1] - xs[lo]);
    }
};

// Parabola through three knots at unit spacing in t, t = 0 at the middle knot: y0 + (b + c t) t.
inline double quadraticB(double ym1, double y1) { return (y1 - ym1) / 2.0; }
// Fits y(-1) = ym1, y(0) = y0, y(1) = y1: for 1, 2, 5 this gives b = 2 and c = 1, and t = 1 yields
// 2 + 2 + 1 = 5.
inline double quadraticC(double ym1, double y0, double y1) { return (y1 + ym1) / 2.0 - y0; }

// Four-point Hermite cubic between y0 (t = 0) and y1 (t = 1): y0 + ((d t + c) t + b) t.
struct HermiteTerms
{
    double b;
    double c;
    double d;
};

inline HermiteTerms hermiteTerms(double ym1, double y0, double y1, double y2)
{
    // b is the central-difference slope at y0; c is set so that t = 1 gives y0 + b + c + d = ym1 +
    // 2b = y1.
    const double b = (y1 - ym1) / 2.0;
    const double d = (y2 - ym1) / 2.0 + 1.5 * (y0 - y1);
    return {b, ym1 - y0 + b - d, d};
}

inline double evaluateHermite(const HermiteTerms& h, double y0, double t)
{
    return y0 + ((h.d * t + h.c) * t + h.b) * t;
}

// Left knot of the interval holding v under the given knot layout (not clamped).
int locateKnotInterval(double v, const double* knots, int n, DataDistribution distribution)
{
    // With unit spacing the offset from the first knot counts whole intervals directly.
    if (distribution == UnityStepDistribution)
        return truncateIndex(v - knots[0]);
    if (distribution == ConstantStepDistribution)
    {
        // The step comes from the first two knots only, so the knots must be evenly spaced.
        const double inverse = 1.0 / std::fabs(knots[1] - knots[0]);
        const double rounded = std::floor(inverse + 0.5);
        int lo = truncateIndex((v - knots[0]) * rounded);
        // Rounding 1/step to a whole number only holds where 1/step is one; otherwise (knots 0.3 apart, say)
        // the estimate drifts away from the true interval along the axis, so it is moved to the knots that
        // enclose v.
        if (rounded != inverse && v >= knots[0] && v <= knots[n - 1])
        {
            // The walks end with knots[lo] <= v < knots[lo+1], or on n-2 at the last knot; for
            // knots 0, 0.3, 0.6, 0.9, 1.2 and v = 0.9, lo ends at 3.
            lo = clampIndex(lo, 0, n - 2);
            while (lo > 0 && knots[lo] > v)
                --lo;
            while (lo < n - 2 && knots[lo + 1] <= v)
                ++lo;
        }
        // Outside the knot range the estimate is returned unchecked; writeKnots clamps the indices
        // built from it.
        return lo;
    }
    return BaseRandomStepInterpolator::searchInterval(v, knots, n);
}

// Writes `count` consecutive indices from `first`, each clamped to 0..n-1, and their knots.
void writeKnots(const double* knots, int n, int first, int count, double* enclosing, int* indices)
{
    for (int k = 0; k < count; ++k)
    {
        // Clamping repeats edge knots: a three-knot window starting at -1 yields indices 0, 0, 1.
        const int i = clampIndex(first + k, 0, n - 1);
        indices[k] = i;
        enclosing[k] = knots[i];
    }
}

} // namespace

// ---- Bases ----------------------------------------------------------------------------------------------

BaseInterpolator::BaseInterpolator(double* xs, double* ys, int count, IOVectorsManagement m)
    : x(xs), y(ys), n(count), management(m)
{
    // Both copy modes take private copies; CopyAndDeleteGiven also frees the given arrays, so the
    // caller must not touch them afterwards.
    if (m == CopyAndDeleteGiven || m == CopyGiven)
    {
        x = copyOf(xs, count);
        y = copyOf(ys, count);
        if (m == CopyAndDeleteGiven)
        {
            delete[] xs;
            delete[] ys;
        }
    }
}

BaseInterpolator::~BaseInterpolator()
{
    // Every mode but Borrow frees x and y: the private copies for the copy modes, the caller's own
    // arrays for any other mode.
    if (management != Borrow)
    {
        delete[] x;
        delete[] y;
    }
}

BaseUnityStepInterpolator::BaseUnityStepInterpolator(double* xs, double* ys, int count, IOVectorsManagement m)
    : BaseInterpolator(xs, ys, count, m)
{
}

BaseConstantStepInterpolator::BaseConstantStepInterpolator(double* xs, double* ys, int count, double stepSize,
                                                           IOVectorsManagement m)
    : BaseInterpolator(xs, ys, count, m), step(stepSize)
{
    // A zero step is taken from the first two knots, so this case needs at least two.
    if (step == 0.0)
        step = std::fabs(x[1] - x[0]);
    inverseStep = 1.0 / step;
}

BaseRandomStepInterpolator::BaseRandomStepInterpolator(double* xs, double* ys, int count, IOVectorsManagement m)
    : BaseInterpolator(xs, ys, count, m)
{
}

// ---- Linear ---------------------------------------------------------------------------------------------

LinearBaseInterpolator::LinearBaseInterpolator(double* xs, double* ys, int count, IOVectorsManagement m)
    : BaseInterpolator(xs, ys, count, m)
{
}

void LinearBaseInterpolator::findEnclosingKnots(double v, const double* knots, int n, double* enclosing,
                                                int* indices, DataDistribution d)
{
    writeKnots(knots, n, locateKnotInterval(v, knots, n, d), 2, enclosing, indices);
}

double LinearBaseInterpolator::s_interpolate(double v, const double* xs, const double* ys, int n)
{
    // The interval is clamped to 0..n-2 so lo + 1 is always a knot.
    return evaluatePiecewise(v, xs, ys, 0, n - 2, RandomLocate{xs, n, 0, n - 2},
                             [ys](int lo, double t) { return ys[lo] + (ys[lo + 1] - ys[lo]) * t; });
}

// ---- Quadratic ------------------------------------------------------------------------------------------

QuadraticBaseInterpolator::QuadraticBaseInterpolator(double* xs, double* ys, int count, IOVectorsManagement m)
    : BaseInterpolator(xs, ys, count, m)
{
    // Runs after the base constructor has settled where x and y point, so coefficients come from
    // the copies when copying.
    calculateCoefficients();
}

QuadraticBaseInterpolator::~QuadraticBaseInterpolator()
{
    delete[] b;
    delete[] c;
}

void QuadraticBaseInterpolator::calculateCoefficients()
{
    // Entries 0 and n-1 stay zero: a parabola centred on knot i needs both neighbours.
    b = new double[n]();
    c = new double[n]();
    for (int i = 1; i < n - 1; ++i)
    {
        b[i] = quadraticB(y[i - 1], y[i + 1]);
        c[i] = quadraticC(y[i - 1], y[i], y[i + 1]);
    }
}

void QuadraticBaseInterpolator::findEnclosingKnots(double v, const double* knots, int n, double* enclosing,
                                                   int* indices, DataDistribution d)
{
    // Starting one knot early centres the window on the interval's left knot, the parabola's t =
    // 0.
    writeKnots(knots, n, locateKnotInterval(v, knots, n, d) - 1, 3, enclosing, indices);
}

double QuadraticBaseInterpolator::s_interpolate(double v, const double* xs, const double* ys)
{
    // Both sides are scaled by xs[2] - xs[1], so the fit treats the three knots as evenly spaced.
    const double t = (v - xs[1]) / (xs[2] - xs[1]);
    return ys[1] + (quadraticB(ys[0], ys[2]) + quadraticC(ys[0], ys[1], ys[2]) * t) * t;
}

double QuadraticBaseInterpolator::s_interpolate(double v, const double* xs, const double* ys, int n)
{
    // lo stays within 1..n-2 so ys[lo - 1] and ys[lo + 1] exist.
    return evaluatePiecewise(v, xs, ys, 1, n - 2, RandomLocate{xs, n, 1, n - 2}, [ys](int lo, double t) {
        return ys[lo] + (quadraticB(ys[lo - 1], ys[lo + 1]) + quadraticC(ys[lo - 1], ys[lo], ys[lo + 1]) * t) * t;
    });
}

// ---- Cubic spline ---------------------------------------------------------------------------------------

CubicBaseInterpolator::CubicBaseInterpolator(double* xs, double* ys, int count, IOVectorsManagement m)
    : BaseInterpolator(xs, ys, count, m)
{
    // The second derivatives must exist before calculateCoefficients reads them.
    calculateSecondDerivative();
    calculateCoefficients();
}

CubicBaseInterpolator::~CubicBaseInterpolator()
{
    delete[] secondDerivatives;
    delete[] b;
    delete[] c;
    delete[] d;
}

void CubicBaseInterpolator::calculateSecondDerivative()
{
    // s first holds the elimination factors of the tridiagonal system, then the second
    // derivatives; the zeroed s[0] and u[0] give zero curvature at the first knot.
    double* s = new double[n]();
    double* u = new double[n]();
    for (int i = 1; i < n - 1; ++i)
    {
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const double p = sig * s[i - 1] + 2.0;
        s[i] = (sig - 1.0) / p;
        u[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[i] = (6.0 * u[i] / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
    }
    // Zero curvature at the last knot too, then back substitution from the end.
    s[n - 1] = 0.0;
    for (int k = n - 2; k >= 0; --k)
        s[k] = s[k] * s[k + 1] + u[k];
    delete[] u;
    secondDerivatives = s;
}

void CubicBaseInterpolator::calculateCoefficients()
{
    b = new double[n]();
    c = new double[n]();
    d = new double[n]();
    const double* s = secondDerivatives;
    for (int i = 0; i < n - 1; ++i)
    {
        // Coefficients are in t = (x - x[i]) / h, so second derivatives are scaled by h^2; at t =
        // 1, y[i] + b + c + d equals y[i+1].
        const double h2 = (x[i + 1] - x[i]) * (x[i + 1] - x[i]);
        b[i] = y[i + 1] - y[i] - h2 * s[i] / 3.0 - h2 * s[i + 1] / 6.0;
        c[i] = h2 * s[i] / 2.0;
        d[i] = h2 * (s[i + 1] - s[i]) / 6.0;
    }
}

// ---- Hermite --------------------------------------------------------------------------------------------

HermiteBaseInterpolator::HermiteBaseInterpolator(double* xs, double* ys, int count, IOVectorsManagement m)
    : BaseInterpolator(xs, ys, count, m)
{
    calculateCoefficients();
}

HermiteBaseInterpolator::~HermiteBaseInterpolator()
{
    delete[] b;
    delete[] c;
    delete[] d;
}

void HermiteBaseInterpolator::calculateCoefficients()
{
    b = new double[n]();
    c = new double[n]();
    d = new double[n]();
    // Only knots 1..n-3 have the neighbours behind and two ahead that the four-point form needs;
    // the other entries stay zero.
    for (int i = 1; i < n - 2; ++i)
    {
        const HermiteTerms h = hermiteTerms(y[i - 1], y[i], y[i + 1], y[i + 2]);
        b[i] = h.b;
        c[i] = h.c;
        d[i] = h.d;
    }
}

void HermiteBaseInterpolator::findEnclosingKnots(double v, const double* knots, int n, double* enclosing,
                                                 int* indices, DataDistribution d)
{
    // Four knots from one before the interval: its two ends and one neighbour on each side.
    writeKnots(knots, n, locateKnotInterval(v, knots, n, d) - 1, 4, enclosing, indices);
}

double HermiteBaseInterpolator::s_interpolate(double v, const double* xs, const double* ys)
{
    const double t = (v - xs[1]) / (xs[2] - xs[1]);
    return evaluateHermite(hermiteTerms(ys[0], ys[1], ys[2], ys[3]), ys[1], t);
}

double HermiteBaseInterpolator::s_interpolate(double v, const double* xs, const double* ys, int n)
{
    // lo stays within 1..n-3 so ys[lo - 1] through ys[lo + 2] exist.
    return evaluatePiecewise(v, xs, ys, 1, n - 3, RandomLocate{xs, n, 1, n - 3}, [ys](int lo, double t) {
        return evaluateHermite(hermiteTerms(ys[lo - 1], ys[lo], ys[lo + 1], ys[lo + 2]), ys[lo], t);
    });
}
