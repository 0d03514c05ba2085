#include "src/interpolation/Interpolators.h"

#include <cmath>

namespace
{
double* copyOf(const double* source, int n)
{
    double* copy = new double[n > 0 ? n : 0];
    for (int i = 0; i < n; ++i)
        copy[i] = source[i];
    return copy;
}

// trunc(position) as an int within -1 .. n: every index the knot search can use, without the
// undefined conversion of far-out positions. NaN counts as below the table.
int truncatedWithin(double position, int n)
{
    if (!(position > -1.0))
        return -1;
    if (position >= n)
        return n;
    return static_cast<int>(position);
}

int limitedIndex(int i, int n)
{
    return i < 0 ? 0 : (i > n - 1 ? n - 1 : i);
}
} // namespace

BaseInterpolator::BaseInterpolator(const double* xs, const double* ys, int count, IOVectorsManagement m)
    : n(count), management(m)
{
    if (m == CopyAndDeleteVectors || m == CopyVectors)
    {
        x = copyOf(xs, count);
        y = copyOf(ys, count);
        if (m == CopyAndDeleteVectors)
        {
            delete[] xs;
            delete[] ys;
        }
    }
    else
    {
        x = xs;
        y = ys;
    }
}

BaseInterpolator::~BaseInterpolator()
{
    if (management != BorrowVectors)
    {
        delete[] x;
        delete[] y;
    }
    x = nullptr;
    y = nullptr;
}

BaseConstantStepInterpolator::BaseConstantStepInterpolator(double givenStep) : step(givenStep)
{
    if (step == 0.0 && n >= 2)
        step = std::fabs(x[1] - x[0]);
    inverseStep = step != 0.0 ? 1.0 / step : 0.0;
}

CubicBaseInterpolator::CubicBaseInterpolator()
    : secondDerivative(new double[n > 0 ? n : 0]), c1(new double[n > 0 ? n : 0]), c2(new double[n > 0 ? n : 0]),
      c3(new double[n > 0 ? n : 0])
{
    calculateSecondDerivative();
    calculateCoefficients();
}

// A given spline is only ever read: its tables may be constant data.
CubicBaseInterpolator::CubicBaseInterpolator(const NaturalSplineTables& computed)
    : secondDerivative(const_cast<double*>(computed.secondDerivative)), c1(const_cast<double*>(computed.c1)),
      c2(const_cast<double*>(computed.c2)), c3(const_cast<double*>(computed.c3)), ownsSpline(false)
{
}

CubicBaseInterpolator::~CubicBaseInterpolator()
{
    if (!ownsSpline)
        return;
    delete[] secondDerivative;
    delete[] c1;
    delete[] c2;
    delete[] c3;
}

void CubicBaseInterpolator::calculateSecondDerivative()
{
    naturalSplineSecondDerivatives(x, y, n, secondDerivative);
}

void CubicBaseInterpolator::calculateCoefficients()
{
    naturalSplineCoefficients(x, y, n, secondDerivative, c1, c2, c3);
}

double LinearBaseInterpolator::s_interpolate(double v, const double* xs, const double* ys, int n)
{
    if (v <= xs[0])
        return ys[0];
    if (v >= xs[n - 1])
        return ys[n - 1];
    if (v != v)
        return v;
    const int i = bisect(v, xs, n);
    return ys[i] + (ys[i + 1] - ys[i]) * ((v - xs[i]) / (xs[i + 1] - xs[i]));
}

void LinearBaseInterpolator::findEnclosingKnots(double v, const double* knots, int n, double* enclosing,
                                                int* indices, DataDistribution d)
{
    int lo;
    int hi;
    if (n < 2)
    {
        lo = hi = 0;
    }
    else if (d == UnityStepDistribution || d == ConstantStepDistribution)
    {
        double scale = 1.0;
        if (d == ConstantStepDistribution)
        {
            // The rounded inverse of the step serves steps whose inverse is a whole number (0.04
            // gives 25) exactly as the knots were laid out; any other step is divided by as it is,
            // since rounding its inverse would point at the wrong knots.
            const double inverse = 1.0 / std::fabs(knots[1] - knots[0]);
            const double rounded = std::nearbyint(inverse);
            scale = std::fabs(inverse - rounded) <= 1e-9 * inverse ? rounded : inverse;
        }
        lo = truncatedWithin((v - knots[0]) * scale, n);
        hi = lo + 1;
    }
    else
    {
        lo = bisect(v, knots, n);
        hi = lo + 1;
    }
    indices[0] = limitedIndex(lo, n);
    indices[1] = limitedIndex(hi, n);
    enclosing[0] = knots[indices[0]];
    enclosing[1] = knots[indices[1]];
}
