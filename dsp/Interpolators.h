#pragma once

// One-dimensional interpolators over tabulated knots (x[i], y[i]), i = 0..n-1, x strictly increasing: four
// schemes (linear, quadratic, natural cubic spline, four-point cubic Hermite), each combined with three ways
// of locating the interval of a query (unity step, constant step, arbitrary knots). Outside its interior
// range every scheme extrapolates along the line through two end knots. The grid interpolators compose rows
// of one-dimensional interpolators into 2-, 3- and 4-dimensional multilinear lookups.
//
// Interpolators are immutable after construction; any number of threads may query one object at once.

// Ownership of the x and y arrays given to a constructor.
enum IOVectorsManagement : int
{
    TakeOwnership = 0,      // keeps the given arrays and deletes them (delete[]) at destruction
    Borrow = 1,             // keeps the given arrays and never frees them
    CopyAndDeleteGiven = 2, // copies n values of each, deletes the given arrays at once, frees the copies later
    CopyGiven = 3           // copies n values of each, frees the copies at destruction
};

// Knot layout assumed by the static knot-finding functions; any value other than the first two means
// arbitrary increasing knots.
enum DataDistribution : int
{
    UnityStepDistribution = 0,
    ConstantStepDistribution = 1,
    RandomStepDistribution = 2
};

// i kept within first..last.
inline int clampIndex(int i, int first, int last)
{
    return i < first ? first : (i > last ? last : i);
}

// A knot position truncated toward zero. NaN gives 0, and positions far outside any table are held at
// +-2^30 (converting them directly would be undefined), which every caller then clamps to its knots.
inline int truncateIndex(double position)
{
    const double limit = 1073741824.0;
    if (!(position == position))
        return 0;
    if (position <= -limit)
        return -1073741824;
    if (position >= limit)
        return 1073741824;
    return static_cast<int>(position);
}

// The straight line through knots i and j of (xs, ys), evaluated at v.
inline double lineThroughKnots(const double* xs, const double* ys, int i, int j, double v)
{
    return ys[i] + (ys[j] - ys[i]) * (v - xs[i]) / (xs[j] - xs[i]);
}

// A piecewise scheme on the intervals first..last (left knots): inside(lo, t) within them, with lo from
// locate(v, lo, t); below knot `first` the line through knots first and first+1, from knot last+1 on the line
// through knots last and last+1 (the tests are made in that order).
template <class Locate, class Inside>
double evaluatePiecewise(double v, const double* xs, const double* ys, int first, int last, Locate locate,
                         Inside inside)
{
    if (v <= xs[first])
        return lineThroughKnots(xs, ys, first, first + 1, v);
    if (v >= xs[last + 1])
        return lineThroughKnots(xs, ys, last, last + 1, v);
    int lo;
    double t;
    locate(v, lo, t);
    return inside(lo, t);
}

// Knots, values and their ownership.
class BaseInterpolator
{
public:
    BaseInterpolator(double* x, double* y, int n, IOVectorsManagement m);
    virtual ~BaseInterpolator();

    BaseInterpolator(const BaseInterpolator&) = delete;
    BaseInterpolator& operator=(const BaseInterpolator&) = delete;

    double* x;
    double* y;
    int n;
    IOVectorsManagement management;

protected:
    // evaluatePiecewise over this interpolator's knots with the interval location of `step`.
    template <class Step, class Inside>
    double evaluateOn(double v, const Step& step, int first, int last, Inside inside) const
    {
        return evaluatePiecewise(v, x, y, first, last,
                                 [&](double at, int& lo, double& t) { step.locate(at, first, last, lo, t); }, inside);
    }
};

// Interval location for knots exactly 1 apart: lo = trunc(v - x[0]).
class BaseUnityStepInterpolator : public virtual BaseInterpolator
{
public:
    BaseUnityStepInterpolator(double* x, double* y, int n, IOVectorsManagement m);

    // Left knot of the interval holding v (kept within first..last) and the position in it, 0 to 1.
    void locate(double v, int first, int last, int& lo, double& t) const
    {
        lo = clampIndex(truncateIndex(v - x[0]), first, last);
        t = v - x[lo];
    }
};

// Interval location for knots `step` apart.
class BaseConstantStepInterpolator : public virtual BaseInterpolator
{
public:
    // A step of 0 takes abs(x[1] - x[0]).
    BaseConstantStepInterpolator(double* x, double* y, int n, double step, IOVectorsManagement m);

    void locate(double v, int first, int last, int& lo, double& t) const
    {
        lo = clampIndex(truncateIndex((v - x[0]) * inverseStep), first, last);
        t = (v - x[lo]) * inverseStep;
    }

    double step;
    double inverseStep;
};

// Interval location by binary search over arbitrary increasing knots.
class BaseRandomStepInterpolator : public virtual BaseInterpolator
{
public:
    BaseRandomStepInterpolator(double* x, double* y, int n, IOVectorsManagement m);

    void locate(double v, int first, int last, int& lo, double& t) const
    {
        lo = clampIndex(searchInterval(v, x, n), first, last);
        t = (v - x[lo]) / (x[lo + 1] - x[lo]);
    }

    // Binary search: the left knot of the pair that encloses v; the first or last pair outside the knots.
    static int searchInterval(double v, const double* knots, int n)
    {
        int lo = 0;
        int hi = n - 1;
        while (hi - lo > 1)
        {
            const int mid = (lo + hi) >> 1;
            if (knots[mid] > v)
                hi = mid;
            else
                lo = mid;
        }
        return lo;
    }
};

// Piecewise linear; extrapolates along the first and last intervals.
class LinearBaseInterpolator : public virtual BaseInterpolator
{
public:
    LinearBaseInterpolator(double* x, double* y, int n, IOVectorsManagement m);

    // Writes the two knots enclosing v (left, right) and their indices, each clamped to 0..n-1.
    static void findEnclosingKnots(double v, const double* knots, int n, double* enclosing, int* indices,
                                   DataDistribution d);
    // The line through (xs[0], ys[0]) and (xs[1], ys[1]) at v, also outside the pair.
    static double s_interpolate(double v, const double* xs, const double* ys)
    {
        return ys[0] + (ys[1] - ys[0]) * (v - xs[0]) / (xs[1] - xs[0]);
    }
    // As LinearRandomStepInterpolator::interpolate over the given arrays.
    static double s_interpolate(double v, const double* xs, const double* ys, int n);

protected:
    template <class Step>
    double evaluate(double v, const Step& step) const
    {
        return evaluateOn(v, step, 0, n - 2, [this](int lo, double t) { return y[lo] + (y[lo + 1] - y[lo]) * t; });
    }
};

// Parabola through knots lo-1, lo, lo+1 on each interval from knot 1 to knot n-1; linear below knot 1.
class QuadraticBaseInterpolator : public virtual BaseInterpolator
{
public:
    QuadraticBaseInterpolator(double* x, double* y, int n, IOVectorsManagement m);
    ~QuadraticBaseInterpolator() override;

    // Fills b and c (n each) from the values.
    void calculateCoefficients();

    // Knots lo-1, lo, hi around v and their indices, each clamped to 0..n-1.
    static void findEnclosingKnots(double v, const double* knots, int n, double* enclosing, int* indices,
                                   DataDistribution d);
    // The parabola through (xs[0..2], ys[0..2]) on the interval xs[1]..xs[2], evaluated at any v.
    static double s_interpolate(double v, const double* xs, const double* ys);
    // As QuadraticRandomStepInterpolator::interpolate over the given arrays.
    static double s_interpolate(double v, const double* xs, const double* ys, int n);

    double* b = nullptr;
    double* c = nullptr;

protected:
    template <class Step>
    double evaluate(double v, const Step& step) const
    {
        return evaluateOn(v, step, 1, n - 2, [this](int lo, double t) { return y[lo] + (b[lo] + c[lo] * t) * t; });
    }
};

// Natural cubic spline.
class CubicBaseInterpolator : public virtual BaseInterpolator
{
public:
    CubicBaseInterpolator(double* x, double* y, int n, IOVectorsManagement m);
    ~CubicBaseInterpolator() override;

    // Second derivatives of the natural spline (zero at both ends) by a tridiagonal sweep.
    void calculateSecondDerivative();
    // Cubic coefficients of each interval in the normalised variable t.
    void calculateCoefficients();

    double* secondDerivatives = nullptr;
    double* b = nullptr;
    double* c = nullptr;
    double* d = nullptr;

protected:
    template <class Step>
    double evaluate(double v, const Step& step) const
    {
        return evaluateOn(v, step, 0, n - 2,
                          [this](int lo, double t) { return y[lo] + ((d[lo] * t + c[lo]) * t + b[lo]) * t; });
    }
};

// Four-point cubic Hermite (Catmull-Rom) on each interval from knot 1 to knot n-2; linear beyond.
class HermiteBaseInterpolator : public virtual BaseInterpolator
{
public:
    HermiteBaseInterpolator(double* x, double* y, int n, IOVectorsManagement m);
    ~HermiteBaseInterpolator() override;

    void calculateCoefficients();

    // Knots lo-1, lo, hi, hi+1 around v and their indices, each clamped to 0..n-1.
    static void findEnclosingKnots(double v, const double* knots, int n, double* enclosing, int* indices,
                                   DataDistribution d);
    // The Hermite cubic of (xs[0..3], ys[0..3]) on the interval xs[1]..xs[2], evaluated at any v.
    static double s_interpolate(double v, const double* xs, const double* ys);
    // As HermiteRandomStepInterpolator::interpolate over the given arrays.
    static double s_interpolate(double v, const double* xs, const double* ys, int n);

    double* b = nullptr;
    double* c = nullptr;
    double* d = nullptr;

protected:
    template <class Step>
    double evaluate(double v, const Step& step) const
    {
        return evaluateOn(v, step, 1, n - 3,
                          [this](int lo, double t) { return y[lo] + ((d[lo] * t + c[lo]) * t + b[lo]) * t; });
    }
};

// The twelve concrete interpolators: <Family><Step>StepInterpolator.
#define DSP_DECLARE_INTERPOLATOR(Family, Step)                                                                \
    class Family##Step##StepInterpolator : public Family##BaseInterpolator, public Base##Step##StepInterpolator \
    {                                                                                                         \
    public:                                                                                                   \
        Family##Step##StepInterpolator(double* xs, double* ys, int count, IOVectorsManagement m)              \
            : BaseInterpolator(xs, ys, count, m),                                                             \
              Family##BaseInterpolator(xs, ys, count, m),                                                     \
              Base##Step##StepInterpolator(xs, ys, count, m)                                                  \
        {                                                                                                     \
        }                                                                                                     \
        double interpolate(double v) const                                                                    \
        {                                                                                                     \
            return evaluate(v, static_cast<const Base##Step##StepInterpolator&>(*this));                      \
        }                                                                                                     \
    };

#define DSP_DECLARE_CONSTANT_STEP_INTERPOLATOR(Family)                                                        \
    class Family##ConstantStepInterpolator : public Family##BaseInterpolator,                                 \
                                             public BaseConstantStepInterpolator                              \
    {                                                                                                         \
    public:                                                                                                   \
        Family##ConstantStepInterpolator(double* xs, double* ys, int count, double stepSize,                  \
                                         IOVectorsManagement m)                                               \
            : BaseInterpolator(xs, ys, count, m),                                                             \
              Family##BaseInterpolator(xs, ys, count, m),                                                     \
              BaseConstantStepInterpolator(xs, ys, count, stepSize, m)                                        \
        {                                                                                                     \
        }                                                                                                     \
        double interpolate(double v) const                                                                    \
        {                                                                                                     \
            return evaluate(v, static_cast<const BaseConstantStepInterpolator&>(*this));                      \
        }                                                                                                     \
    };

DSP_DECLARE_INTERPOLATOR(Linear, Unity)
DSP_DECLARE_CONSTANT_STEP_INTERPOLATOR(Linear)
DSP_DECLARE_INTERPOLATOR(Linear, Random)
DSP_DECLARE_INTERPOLATOR(Quadratic, Unity)
DSP_DECLARE_CONSTANT_STEP_INTERPOLATOR(Quadratic)
DSP_DECLARE_INTERPOLATOR(Quadratic, Random)
DSP_DECLARE_INTERPOLATOR(Cubic, Unity)
DSP_DECLARE_CONSTANT_STEP_INTERPOLATOR(Cubic)
DSP_DECLARE_INTERPOLATOR(Cubic, Random)
DSP_DECLARE_INTERPOLATOR(Hermite, Unity)
DSP_DECLARE_CONSTANT_STEP_INTERPOLATOR(Hermite)
DSP_DECLARE_INTERPOLATOR(Hermite, Random)

#undef DSP_DECLARE_INTERPOLATOR
#undef DSP_DECLARE_CONSTANT_STEP_INTERPOLATOR

// Linear blend along one grid axis: the two sub-grids enclosing v are evaluated by at(index) and the line
// through their values is taken at v (extrapolating beyond the edge knots).
template <class Evaluate>
double blendAlongAxis(const double* axis, int count, double v, Evaluate at)
{
    double enclosing[2];
    int indices[2];
    LinearBaseInterpolator::findEnclosingKnots(v, axis, count, enclosing, indices, RandomStepDistribution);
    const double values[2] = {at(indices[0]), at(indices[1])};
    return LinearBaseInterpolator::s_interpolate(v, enclosing, values);
}

// Bilinear lookup over a table whose last coordinate varies fastest: `count` rows of T along the first
// coordinate, each row borrowing its slice of the table. Borrows the axes and the table; a lookup forms the
// rows it reads in place (borrowing costs nothing), so that building a grid allocates nothing and touches
// none of its data.
template <class T>
class TwoDimensionalInterpolator
{
public:
    TwoDimensionalInterpolator(const double* xAxis, const double* yAxis, int nx, int ny, const double* data)
        : axis(xAxis), count(nx), rowAxis(yAxis), rowSize(ny), table(data)
    {
    }
    TwoDimensionalInterpolator(const TwoDimensionalInterpolator&) = delete;
    TwoDimensionalInterpolator& operator=(const TwoDimensionalInterpolator&) = delete;

    // Row i: ny values from the table at i * ny over the y axis (rows only read the borrowed arrays).
    T row(int i) const
    {
        return T(const_cast<double*>(rowAxis), const_cast<double*>(table + i * rowSize), rowSize, Borrow);
    }

    // Linear in both coordinates, extrapolated linearly beyond the edge knots.
    double interpolate(double xv, double yv) const
    {
        return blendAlongAxis(axis, count, xv, [&](int i) { return row(i).interpolate(yv); });
    }

    const double* axis;
    int count;
    const double* rowAxis;
    int rowSize;
    const double* table;
};

// Trilinear lookup: `count` planes of TwoDimensionalInterpolator<T> along the first coordinate.
template <class T>
class ThreeDimensionalInterpolator
{
public:
    ThreeDimensionalInterpolator(const double* xAxis, const double* yAxis, const double* zAxis, int nx, int ny,
                                 int nz, const double* data)
        : axis(xAxis), count(nx), planeAxes{yAxis, zAxis}, planeSizes{ny, nz}, table(data)
    {
    }
    ThreeDimensionalInterpolator(const ThreeDimensionalInterpolator&) = delete;
    ThreeDimensionalInterpolator& operator=(const ThreeDimensionalInterpolator&) = delete;

    // Plane i: ny * nz values from the table at i * ny * nz.
    TwoDimensionalInterpolator<T> plane(int i) const
    {
        return TwoDimensionalInterpolator<T>(planeAxes[0], planeAxes[1], planeSizes[0], planeSizes[1],
                                             table + i * planeSizes[0] * planeSizes[1]);
    }

    double interpolate(double xv, double yv, double zv) const
    {
        return blendAlongAxis(axis, count, xv, [&](int i) { return plane(i).interpolate(yv, zv); });
    }

    const double* axis;
    int count;
    const double* planeAxes[2];
    int planeSizes[2];
    const double* table;
};

// Quadrilinear lookup: `count` volumes of ThreeDimensionalInterpolator<T> along the first coordinate.
template <class T>
class FourDimensionalInterpolator
{
public:
    FourDimensionalInterpolator(const double* aAxis, const double* bAxis, const double* cAxis, const double* dAxis,
                                int na, int nb, int nc, int nd, const double* data)
        : axis(aAxis), count(na), volumeAxes{bAxis, cAxis, dAxis}, volumeSizes{nb, nc, nd}, table(data)
    {
    }
    FourDimensionalInterpolator(const FourDimensionalInterpolator&) = delete;
    FourDimensionalInterpolator& operator=(const FourDimensionalInterpolator&) = delete;

    // Volume i: nb * nc * nd values from the table at i * nb * nc * nd.
    ThreeDimensionalInterpolator<T> volume(int i) const
    {
        return ThreeDimensionalInterpolator<T>(volumeAxes[0], volumeAxes[1], volumeAxes[2], volumeSizes[0],
                                               volumeSizes[1], volumeSizes[2],
                                               table + i * volumeSizes[0] * volumeSizes[1] * volumeSizes[2]);
    }

    double interpolate(double av, double bv, double cv, double dv) const
    {
        return blendAlongAxis(axis, count, av, [&](int i) { return volume(i).interpolate(bv, cv, dv); });
    }

    const double* axis;
    int count;
    const double* volumeAxes[3];
    int volumeSizes[3];
    const double* table;
};
