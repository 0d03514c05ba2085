#ifndef SRC_INTERPOLATION_INTERPOLATORS_H
#define SRC_INTERPOLATION_INTERPOLATORS_H

#include "src/interpolation/NaturalSpline.h"

// The earlier generation's table interpolators. One-dimensional: linear or natural cubic spline
// interpolation over n knots (x[i], y[i]), x strictly increasing, for knots one unit apart, a
// constant step apart or anywhere. Every one-dimensional lookup holds the end values outside the
// knots (y[0] at or below x[0], y[n-1] at or above x[n-1]); a NaN argument gives NaN. Grids: two-,
// three- and four-dimensional lookups made of rows of LinearRandomStepInterpolator over one flat
// table, the last coordinate varying fastest; every coordinate but the last extrapolates along
// the line through its two nearest knots, the last one is held at the rows' end values.
//
// Interpolators are immutable after construction: any number of threads may look values up in
// one object at once. Lookups allocate nothing.
//
// This build takes an IOVectorsManagement argument; the build in src/interpolation/owning/ has
// classes of the same names that always take over their arrays. A program carries one of the
// two, never both.

// Who owns the knot and value arrays given to a one-dimensional constructor.
enum IOVectorsManagement : int
{
    TakeOverVectors = 0,      // keeps the caller's arrays and deletes them (delete[]) when destroyed
    BorrowVectors = 1,        // keeps the caller's arrays and never deletes them
    CopyAndDeleteVectors = 2, // copies n values of each, deletes the caller's arrays at once (knots first)
    CopyVectors = 3           // copies n values of each and leaves the caller's arrays alone
};

// Knot layout assumed by LinearBaseInterpolator::findEnclosingKnots; any value other than the first
// two means knots at arbitrary increasing positions.
enum DataDistribution : int
{
    UnityStepDistribution = 0,
    ConstantStepDistribution = 1,
    RandomStepDistribution = 2
};

// The knots, their values and who owns them.
class BaseInterpolator
{
public:
    // Knots (strictly increasing) and values, n of each, n at least 1. The interpolator never
    // writes through these pointers.
    const double* x = nullptr;
    const double* y = nullptr;
    int n = 0;
    IOVectorsManagement management = BorrowVectors;

    // Deletes the arrays unless they are borrowed.
    virtual ~BaseInterpolator();

    BaseInterpolator(const BaseInterpolator&) = delete;
    BaseInterpolator& operator=(const BaseInterpolator&) = delete;

protected:
    // Stores or copies the arrays as `m` says.
    BaseInterpolator(const double* x, const double* y, int n, IOVectorsManagement m);
    // The intermediate bases name no initialiser: the concrete class builds this virtual base.
    BaseInterpolator() = default;

    // Answers the lookups that need no interval: the end values outside the knots, and NaN for
    // NaN. With one knot every argument is answered here. Returns whether `result` was set.
    bool answeredAtTheEnds(double v, double& result) const
    {
        if (v <= x[0])
        {
            result = y[0];
            return true;
        }
        if (v >= x[n - 1])
        {
            result = y[n - 1];
            return true;
        }
        if (v != v)
        {
            result = v;
            return true;
        }
        return false;
    }

    // An interval index from a position in knot units, truncated and held within 0 .. n-2, for a
    // finite position (the stepped layouts: a point just below the last knot still uses the last
    // interval, and knots that do not keep the announced step cannot lead out of the table).
    int intervalFromPosition(double position) const
    {
        const double last = n - 2;
        return static_cast<int>(position < 0.0 ? 0.0 : (position > last ? last : position));
    }

    // The interval [lo, lo + 1] holding v by bisection over all n knots (n at least 2); a point
    // equal to a knot falls into the interval that starts at it.
    static int bisect(double v, const double* knots, int n)
    {
        int lo = 0;
        int hi = n - 1;
        while (hi - lo > 1)
        {
            const int mid = (lo + hi) / 2;
            if (v < knots[mid])
                hi = mid;
            else
                lo = mid;
        }
        return lo;
    }
};

// Knot k lies at x[0] + k.
class BaseUnityStepInterpolator : public virtual BaseInterpolator
{
protected:
    BaseUnityStepInterpolator() = default;
    ~BaseUnityStepInterpolator() override = default;

    int intervalOf(double v) const { return intervalFromPosition(v - x[0]); }
};

// Knots `step` apart.
class BaseConstantStepInterpolator : public virtual BaseInterpolator
{
public:
    double step = 0.0;
    double inverseStep = 0.0;

protected:
    // A step of exactly 0 takes the distance of the first two knots, |x[1] - x[0]| (with one knot
    // there is none and the step stays 0).
    explicit BaseConstantStepInterpolator(double step);
    ~BaseConstantStepInterpolator() override = default;

    int intervalOf(double v) const { return intervalFromPosition((v - x[0]) * inverseStep); }
};

// Knots anywhere, strictly increasing.
class BaseRandomStepInterpolator : public virtual BaseInterpolator
{
protected:
    BaseRandomStepInterpolator() = default;
    ~BaseRandomStepInterpolator() override = default;

    int intervalOf(double v) const { return bisect(v, x, n); }
};

// Straight lines between the knots, and the static knot search and line helpers of the grids.
class LinearBaseInterpolator : public virtual BaseInterpolator
{
public:
    // The line through (xs[0], ys[0]) and (xs[1], ys[1]) at v; it extrapolates outside them.
    static double s_interpolate(double v, const double* xs, const double* ys)
    {
        return ys[0] + (ys[1] - ys[0]) * ((v - xs[0]) / (xs[1] - xs[0]));
    }

    // Piecewise-linear lookup over n arbitrary knots, with the end values held outside them.
    static double s_interpolate(double v, const double* xs, const double* ys, int n);

    // The indices of the two knots around v (indices[0], indices[1]) and those knots (enclosing[0],
    // enclosing[1]); indices held within 0 .. n-1. Unity and constant steps truncate the position
    // in knot units; arbitrary knots are bisected, so that a point below the first knot gives
    // (0, 1) and one above the last (n-2, n-1).
    static void findEnclosingKnots(double v, const double* knots, int n, double* enclosing, int* indices,
                                   DataDistribution d);

protected:
    LinearBaseInterpolator() = default;
    ~LinearBaseInterpolator() override = default;

    double lineOn(int i, double fraction) const { return y[i] + (y[i + 1] - y[i]) * fraction; }
};

// Natural cubic spline: second derivative 0 at both ends. Its tables are computed once, when the
// interpolator is built, or given to it computed.
class CubicBaseInterpolator : public virtual BaseInterpolator
{
public:
    // n entries each; owned when computed here, borrowed (and never written) when given.
    double* secondDerivative = nullptr;
    double* c1 = nullptr;
    double* c2 = nullptr;
    double* c3 = nullptr;

protected:
    // Computes the spline over the knots the virtual base holds.
    CubicBaseInterpolator();
    // Takes the spline's tables as given: nothing is computed or copied.
    explicit CubicBaseInterpolator(const NaturalSplineTables& computed);
    ~CubicBaseInterpolator() override;

    void calculateSecondDerivative();
    void calculateCoefficients();

    double cubicOn(int i, double t) const { return naturalSplineValue(y[i], c1[i], c2[i], c3[i], t); }

private:
    bool ownsSpline = true;
};

class LinearUnityStepInterpolator : public LinearBaseInterpolator, public BaseUnityStepInterpolator
{
public:
    LinearUnityStepInterpolator(const double* x, const double* y, int n, IOVectorsManagement m)
        : BaseInterpolator(x, y, n, m)
    {
    }
    ~LinearUnityStepInterpolator() override = default;

    double interpolate(double v) const
    {
        double result;
        if (answeredAtTheEnds(v, result))
            return result;
        const int i = intervalOf(v);
        return lineOn(i, v - x[i]);
    }
};

class LinearConstantStepInterpolator : public LinearBaseInterpolator, public BaseConstantStepInterpolator
{
public:
    LinearConstantStepInterpolator(const double* x, const double* y, int n, double step, IOVectorsManagement m)
        : BaseInterpolator(x, y, n, m), BaseConstantStepInterpolator(step)
    {
    }
    ~LinearConstantStepInterpolator() override = default;

    double interpolate(double v) const
    {
        double result;
        if (answeredAtTheEnds(v, result))
            return result;
        const int i = intervalOf(v);
        return lineOn(i, (v - x[i]) * inverseStep);
    }
};

class LinearRandomStepInterpolator : public LinearBaseInterpolator, public BaseRandomStepInterpolator
{
public:
    LinearRandomStepInterpolator(const double* x, const double* y, int n, IOVectorsManagement m)
        : BaseInterpolator(x, y, n, m)
    {
    }
    ~LinearRandomStepInterpolator() override = default;

    double interpolate(double v) const
    {
        double result;
        if (answeredAtTheEnds(v, result))
            return result;
        const int i = intervalOf(v);
        return lineOn(i, (v - x[i]) / (x[i + 1] - x[i]));
    }
};

class CubicUnityStepInterpolator : public CubicBaseInterpolator, public BaseUnityStepInterpolator
{
public:
    CubicUnityStepInterpolator(const double* x, const double* y, int n, IOVectorsManagement m)
        : BaseInterpolator(x, y, n, m)
    {
    }
    ~CubicUnityStepInterpolator() override = default;

    double interpolate(double v) const
    {
        double result;
        if (answeredAtTheEnds(v, result))
            return result;
        const int i = intervalOf(v);
        return cubicOn(i, v - x[i]);
    }
};

// The tube stages' tables: one clamp test, one multiplication for the interval and one cubic.
class CubicConstantStepInterpolator : public CubicBaseInterpolator, public BaseConstantStepInterpolator
{
public:
    CubicConstantStepInterpolator(const double* x, const double* y, int n, double step, IOVectorsManagement m)
        : BaseInterpolator(x, y, n, m), BaseConstantStepInterpolator(step)
    {
    }
    // Knots and values (kept as `m` says) with the spline's tables computed before (borrowed).
    CubicConstantStepInterpolator(const double* x, const double* y, int n, double step, IOVectorsManagement m,
                                  const NaturalSplineTables& computed)
        : BaseInterpolator(x, y, n, m), CubicBaseInterpolator(computed), BaseConstantStepInterpolator(step)
    {
    }
    ~CubicConstantStepInterpolator() override = default;

    double interpolate(double v) const
    {
        double result;
        if (answeredAtTheEnds(v, result))
            return result;
        const int i = intervalOf(v);
        return cubicOn(i, (v - x[i]) * inverseStep);
    }
};

class CubicRandomStepInterpolator : public CubicBaseInterpolator, public BaseRandomStepInterpolator
{
public:
    CubicRandomStepInterpolator(const double* x, const double* y, int n, IOVectorsManagement m)
        : BaseInterpolator(x, y, n, m)
    {
    }
    ~CubicRandomStepInterpolator() override = default;

    double interpolate(double v) const
    {
        double result;
        if (answeredAtTheEnds(v, result))
            return result;
        const int i = intervalOf(v);
        return cubicOn(i, (v - x[i]) / (x[i + 1] - x[i]));
    }
};

// The two-point line along a grid's own axis between the lookups of the two sub-grids (or rows)
// around v; `lookup(i)` answers sub-grid i. A one-knot axis answers its only sub-grid.
template <class Lookup>
double lookUpAlongAxis(const double* axis, int count, double v, Lookup lookup)
{
    double enclosing[2];
    int indices[2];
    LinearBaseInterpolator::findEnclosingKnots(v, axis, count, enclosing, indices, RandomStepDistribution);
    const double first = lookup(indices[0]);
    if (indices[0] == indices[1])
        return first;
    const double values[2] = {first, lookup(indices[1])};
    return LinearBaseInterpolator::s_interpolate(v, enclosing, values);
}

// N1 rows of N2 values over the axes axis1 (the grid's own) and axis2 (the rows'). The axes and the
// data are borrowed: constant tables that outlive the grid. A lookup forms the two rows it reads
// in place (a row borrows its slice of the data), so that building a grid allocates nothing and
// touches none of its data. Not polymorphic.
template <class Row>
class TwoDimensionalInterpolator
{
public:
    const double* axis;
    int count;
    const double* rowAxis;
    int rowSize;
    const double* data;

    TwoDimensionalInterpolator(const double* axis1, const double* axis2, int N1, int N2, const double* table)
        : axis(axis1), count(N1), rowAxis(axis2), rowSize(N2), data(table)
    {
    }

    TwoDimensionalInterpolator(const TwoDimensionalInterpolator&) = delete;
    TwoDimensionalInterpolator& operator=(const TwoDimensionalInterpolator&) = delete;

    // Row i: N2 values from data + i N2 over axis2.
    Row row(int i) const { return Row(rowAxis, data + static_cast<long>(i) * rowSize, rowSize, BorrowVectors); }

    // a on the grid's own axis, b on the rows'.
    double interpolate(double a, double b) const
    {
        return lookUpAlongAxis(axis, count, a, [&](int i) { return row(i).interpolate(b); });
    }
};

// N1 planes, each a two-dimensional grid of N2 x N3 values (formed in place as the rows are).
template <class Row>
class ThreeDimensionalInterpolator
{
public:
    const double* axis;
    int count;
    const double* planeAxes[2];
    int planeSizes[2];
    const double* data;

    ThreeDimensionalInterpolator(const double* axis1, const double* axis2, const double* axis3, int N1, int N2, int N3,
                                 const double* table)
        : axis(axis1), count(N1), planeAxes{axis2, axis3}, planeSizes{N2, N3}, data(table)
    {
    }

    ThreeDimensionalInterpolator(const ThreeDimensionalInterpolator&) = delete;
    ThreeDimensionalInterpolator& operator=(const ThreeDimensionalInterpolator&) = delete;

    // Plane i: N2 x N3 values from data + i N2 N3.
    TwoDimensionalInterpolator<Row> plane(int i) const
    {
        return TwoDimensionalInterpolator<Row>(planeAxes[0], planeAxes[1], planeSizes[0], planeSizes[1],
                                               data + static_cast<long>(i) * planeSizes[0] * planeSizes[1]);
    }

    double interpolate(double a, double b, double c) const
    {
        return lookUpAlongAxis(axis, count, a, [&](int i) { return plane(i).interpolate(b, c); });
    }
};

// N1 volumes, each a three-dimensional grid of N2 x N3 x N4 values (formed in place).
template <class Row>
class FourDimensionalInterpolator
{
public:
    const double* axis;
    int count;
    const double* volumeAxes[3];
    int volumeSizes[3];
    const double* data;

    FourDimensionalInterpolator(const double* axis1, const double* axis2, const double* axis3, const double* axis4,
                                int N1, int N2, int N3, int N4, const double* table)
        : axis(axis1), count(N1), volumeAxes{axis2, axis3, axis4}, volumeSizes{N2, N3, N4}, data(table)
    {
    }

    FourDimensionalInterpolator(const FourDimensionalInterpolator&) = delete;
    FourDimensionalInterpolator& operator=(const FourDimensionalInterpolator&) = delete;

    // Volume i: N2 x N3 x N4 values from data + i N2 N3 N4.
    ThreeDimensionalInterpolator<Row> volume(int i) const
    {
        return ThreeDimensionalInterpolator<Row>(
            volumeAxes[0], volumeAxes[1], volumeAxes[2], volumeSizes[0], volumeSizes[1], volumeSizes[2],
            data + static_cast<long>(i) * volumeSizes[0] * volumeSizes[1] * volumeSizes[2]);
    }

    double interpolate(double a, double b, double c, double d) const
    {
        return lookUpAlongAxis(axis, count, a, [&](int i) { return volume(i).interpolate(b, c, d); });
    }
};

#endif
