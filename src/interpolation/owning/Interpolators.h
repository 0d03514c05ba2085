#ifndef SRC_INTERPOLATION_OWNING_INTERPOLATORS_H
#define SRC_INTERPOLATION_OWNING_INTERPOLATORS_H

#include "src/interpolation/NaturalSpline.h"

// The build of the earlier generation's one-dimensional interpolators that always takes over the
// arrays it is given (no ownership argument): the guitar amplifier's stages tabulate their curves
// in it. Only the constant-step natural cubic spline is part of this build. The one exception is a
// table the build computed (src/interpolation/PrecomputedSplines.h): that comes complete with its
// spline and is read where it lies, never deleted.
//
// These classes share their names with those of src/interpolation/Interpolators.h: a program
// carries one of the two builds, never both.

// The knots and values, owned: both arrays were created by the caller with new[] and are deleted
// with the interpolator (a table computed by the build borrows its arrays).
class BaseInterpolator
{
public:
    const double* x = nullptr;
    const double* y = nullptr;
    int n = 0;
    // The arrays belong to a table the build computed: read in place, never deleted.
    bool borrowed = false;

    virtual ~BaseInterpolator();

    BaseInterpolator(const BaseInterpolator&) = delete;
    BaseInterpolator& operator=(const BaseInterpolator&) = delete;

protected:
    BaseInterpolator(double* x, double* y, int n);
    // Borrows the arrays of a table the build computed.
    BaseInterpolator(const double* x, const double* y, int n);
    // The intermediate bases name no initialiser: the concrete class builds this virtual base.
    BaseInterpolator() = default;
};

// Knots `step` apart. The interval of a point is found by multiplying its distance from the first
// knot with the whole number nearest to 1/step (steps such as 0.1 and 1 whose inverse is whole, up
// to rounding); for any other step with 1/step itself.
class BaseConstantStepInterpolator : public virtual BaseInterpolator
{
public:
    double step = 0.0;
    double inverseStep = 0.0;
    int roundedInverseStep = 0;

    // The factor that turns a distance from the first knot into knot units (below).
    double getIntervalScale() const { return intervalScale; }

protected:
    // A step of exactly 0 takes |x[1] - x[0]|. With fewer than two knots there is no step.
    explicit BaseConstantStepInterpolator(double step);
    ~BaseConstantStepInterpolator() override = default;

    // The factor that turns a distance from the first knot into knot units.
    double intervalScale = 0.0;
};

// Natural cubic spline, computed when the interpolator is built (or given with a table the build
// computed: borrowed, never written).
class CubicBaseInterpolator : public virtual BaseInterpolator
{
public:
    double* secondDerivative = nullptr;
    double* c1 = nullptr;
    double* c2 = nullptr;
    double* c3 = nullptr;

protected:
    CubicBaseInterpolator();
    explicit CubicBaseInterpolator(const NaturalSplineTables& computed);
    ~CubicBaseInterpolator() override;
};

class CubicConstantStepInterpolator : public CubicBaseInterpolator, public BaseConstantStepInterpolator
{
public:
    // Takes over x and y (n doubles each, created with new[]).
    CubicConstantStepInterpolator(double* x, double* y, int n, double step)
        : BaseInterpolator(x, y, n), BaseConstantStepInterpolator(step)
    {
    }
    // A table the build computed: knots, values and spline, all borrowed.
    CubicConstantStepInterpolator(const double* x, const double* y, int n, double step,
                                  const NaturalSplineTables& computed)
        : BaseInterpolator(x, y, n), CubicBaseInterpolator(computed), BaseConstantStepInterpolator(step)
    {
    }
    ~CubicConstantStepInterpolator() override = default;

    // The spline at v: y[0] below the first knot, y[n-1] from the interval index n-1 on (with one
    // knot, always y[0]); NaN for NaN.
    double interpolate(double v) const
    {
        const double d = v - x[0];
        if (!(d >= 0.0))
            return d < 0.0 ? y[0] : v;
        const double position = intervalScale * d;
        if (!(position < n - 1))
            return y[n - 1];
        const int i = static_cast<int>(position);
        return naturalSplineValue(y[i], c1[i], c2[i], c3[i], (v - x[i]) * inverseStep);
    }
};

#endif
