/*
 * Builds and frees the owning interpolators. The base keeps the knots and values and deletes them
 * unless they are borrowed. The constant-step base derives its step factors, and the cubic base
 * either computes the spline or borrows it. The concrete class constructs the virtual base first,
 * so x, y and n are already set when the other bases read them.
 */
#include "src/interpolation/owning/Interpolators.h"

#include <cmath>

BaseInterpolator::BaseInterpolator(double* xs, double* ys, int count) : x(xs), y(ys), n(count)
{
}

BaseInterpolator::BaseInterpolator(const double* xs, const double* ys, int count)
    : x(xs), y(ys), n(count), borrowed(true)
{
}

BaseInterpolator::~BaseInterpolator()
{
    if (!borrowed)
    {
        delete[] x;
        delete[] y;
    }
    x = nullptr;
    y = nullptr;
}

BaseConstantStepInterpolator::BaseConstantStepInterpolator(double givenStep) : step(givenStep)
{
    if (n < 2)
    {
        step = 0.0;
        return;
    }
    // Knots increase, so only the size of the step counts.
    step = step == 0.0 ? std::fabs(x[1] - x[0]) : std::fabs(step);
    inverseStep = step != 0.0 ? 1.0 / step : 0.0;
    const double rounded = std::nearbyint(inverseStep);
    roundedInverseStep = rounded < 2147483647.0 ? static_cast<int>(rounded) : 2147483647;
    // With step 0.1, 1/0.1 lies within 1e-9 relative of 10, so the scale is 10; with step 0.3,
    // about 3.33 is far from 3, so the scale stays 1/step. interpolate uses this scale only to
    // pick the interval and uses inverseStep for the position inside it.
    intervalScale = std::fabs(inverseStep - rounded) <= 1e-9 * inverseStep ? rounded : inverseStep;
}

CubicBaseInterpolator::CubicBaseInterpolator()
    : secondDerivative(new double[n > 0 ? n : 0]), c1(new double[n > 0 ? n : 0]), c2(new double[n > 0 ? n : 0]),
      c3(new double[n > 0 ? n : 0])
{
    naturalSplineSecondDerivatives(x, y, n, secondDerivative);
    naturalSplineCoefficients(x, y, n, secondDerivative, c1, c2, c3);
}

// The spline of a table the build computed is only read: constant data may stand behind it.
CubicBaseInterpolator::CubicBaseInterpolator(const NaturalSplineTables& computed)
    : secondDerivative(const_cast<double*>(computed.secondDerivative)), c1(const_cast<double*>(computed.c1)),
      c2(const_cast<double*>(computed.c2)), c3(const_cast<double*>(computed.c3))
{
}

CubicBaseInterpolator::~CubicBaseInterpolator()
{
    // borrowed still holds its value here, because this destructor runs before BaseInterpolator's.
    if (borrowed)
        return;
    delete[] secondDerivative;
    delete[] c1;
    delete[] c2;
    delete[] c3;
}
