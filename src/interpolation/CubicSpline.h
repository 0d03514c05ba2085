#pragma once

#include "src/utils/SourceAssert.h"

// A natural cubic spline through a table of knots (x[i], y[i]), i = 0 .. n-1, x strictly
// increasing: the smooth function of one variable that the triode stages tabulate once and
// read per sample. Two kinds of table:
//   - knots a constant step apart, read by index arithmetic (interpolateGeneric, the per-sample
//     reading; also interpolateLinear and interpolateHermite). The index is found by multiplying
//     with 1/step rounded to a whole number, so these readings are exact only when 1/step is
//     whole (every table of the stages uses step 0.1 or 0.5);
//   - knots at arbitrary positions, read by bisection (interpolateBinarySearch).
// The spline owns the two knot arrays it is given (allocated by the caller with new double[n])
// and its second derivatives. Build it, call calcDeriv, then read it any number of times; the
// readings are const and never allocate. A reading of NaN answers NaN. A table computed before
// (by the build: src/utils/PrecomputedResults.h) comes complete, second derivatives included, and
// is only read: it borrows its arrays, and its copies share them.
class CubicSpline
{
public:
    // Knots at arbitrary positions; takes ownership of par_x and par_y (size doubles each).
    // Checks size>2.
    CubicSpline(double* par_x, double* par_y, int size);

    // Knots par_step apart; takes ownership of par_x and par_y. Checks size>2, that the
    // positions increase strictly and that the values are strictly monotonic in the direction
    // of their end points.
    CubicSpline(double* par_x, double* par_y, int size, double par_step);

    // A complete table computed before: knots par_step apart, their values and second
    // derivatives (size doubles each), borrowed. Checks as the constant-step form does.
    CubicSpline(const double* par_x, const double* par_y, const double* par_y2, int size, double par_step);

    // A deep copy: knots, step data and second derivatives (a table computed before: the same
    // borrowed arrays).
    CubicSpline(const CubicSpline& other);
    CubicSpline& operator=(const CubicSpline&) = delete;

    // Frees the knots and the second derivatives.
    virtual ~CubicSpline();

    // Computes the second derivatives of the natural spline (zero at both ends) from the
    // current knots. Call it after construction and after replacing knot values in place; the
    // storage of an earlier call is reused. Not for a table computed before.
    void calcDeriv();

    // The constant-step reading. Inside [xMin, xMax] the spline of the interval found by index
    // arithmetic; beyond, with extrapolate the straight line through the two end knots on that
    // side, without it the value of the knot next to the end (y[1] or y[n-2]).
    double interpolateGeneric(double v, bool extrapolate) const
    {
        if (v >= xMax)
            return extrapolate ? y[nm2] + (v - x[nm2]) * highSlope : y[nm2];
        if (v <= xMin)
            return extrapolate ? y[1] + (v - x[1]) * lowSlope : y[1];
        // Only NaN is left outside both ends: answer it as it came, without converting it to an
        // index (an audio sample can be NaN; the host's process must survive it).
        if (v != v)
            return v;
        const double delta = v - xMin;
        const int klo = static_cast<int>(invStepRounded * delta);
        SOURCE_ASSERT(klo >= 0, "src/interpolation/CubicSpline");
        SOURCE_ASSERT(klo < nm1, "src/interpolation/CubicSpline");
        SOURCE_ASSERT(delta>=0.0, "src/interpolation/CubicSpline");
        const int khi = klo + 1;
        SOURCE_ASSERT(khi<=n-1, "src/interpolation/CubicSpline");
        double a = (x[khi] - v) * invStep;
        if (a < 0.0)
            a = 0.0;
        return splineValue(a, y[klo], y[khi], y2[klo], y2[khi], stepSquaredOverSix);
    }

    // The spline between the knots klo and khi = klo + 1 a step apart, at a = (x[khi] - v) / step
    // (0 at khi, 1 at klo), from their values and second derivatives: for a double, or lanes of
    // doubles (readings of several tables side by side).
    template <class V>
    static V splineValue(V a, V yLo, V yHi, V y2Lo, V y2Hi, V stepSquaredOverSix)
    {
        const V b = 1.0 - a;
        return a * yLo + b * yHi + ((a * a - 1.0) * a * y2Lo + (b * b - 1.0) * b * y2Hi) * stepSquaredOverSix;
    }

    // The reading of knots at arbitrary positions: y[n-2] above x[n-2], y[1] below x[1],
    // otherwise the spline of the interval found by bisection.
    double interpolateBinarySearch(double v) const;

    // Straight lines between constant-step knots; outside the interior as interpolateGeneric.
    double interpolateLinear(double v, bool extrapolate) const;

    // Four-point cubic Hermite reading of constant-step knots: y[n-2] from x[n-2] up, y[1]
    // below x[1].
    double interpolateHermite(double v) const;

    // Prints the index arithmetic of the constant-step reading for v to standard output (a
    // diagnostic of the table's step).
    void findNearest(double v) const;

    // Number of knots.
    int getSize() const { return n; }
    // Knot positions, values and second derivatives (null before calcDeriv), n each.
    const double* getX() const { return x; }
    const double* getY() const { return y; }
    const double* getSecondDerivatives() const { return y2; }
    // Replaces the value of knot i in place; calcDeriv must follow before the next reading. Not
    // for a table computed before.
    void setValue(int i, double value)
    {
        SOURCE_ASSERT(!borrowed, "src/interpolation/CubicSpline");
        y[i] = value;
    }
    // Whether the table was computed before and borrows its arrays.
    bool isBorrowed() const { return borrowed; }

    double getXMin() const { return xMin; }
    double getXMax() const { return xMax; }
    double getStep() const { return step; }
    // The constant-step reading's factors: 1/step rounded to a whole number (the index
    // arithmetic's), 1/step and step^2/6.
    int getInverseStepRounded() const { return invStepRounded; }
    double getInverseStep() const { return invStep; }
    double getStepSquaredOverSix() const { return stepSquaredOverSix; }

private:
    // The constant-step form's checks and reading constants from the knots.
    void prepareConstantStep();

    double xMin;               // lower end of the interior
    double xMax;               // upper end of the interior
    int invStepRounded;        // 1/step, rounded to a whole number (constant step)
    double invStep;            // 1/step (constant step)
    double stepSquaredOverSix; // step^2 / 6 (constant step)
    double lowSlope;           // slope of the line through the first two knots (constant step)
    double highSlope;          // slope of the line through the last two knots (constant step)
    double* y;                 // knot values, owned
    double* x;                 // knot positions, strictly increasing, owned
    double* y2;                // second derivatives at the knots, owned; null until calcDeriv
    int n;                     // number of knots
    int nm1;                   // n - 1
    int nm2;                   // n - 2
    double step;               // knot distance (constant step)
    bool borrowed;             // x, y and y2 computed before: borrowed, never written
};
