#ifndef SRC_INTERPOLATION_NATURALSPLINE_H
#define SRC_INTERPOLATION_NATURALSPLINE_H

// The natural cubic spline through n knots (x[i], y[i]), x strictly increasing: the second
// derivative is 0 at both ends. Both builds of the earlier generation's cubic interpolators (the
// one that takes an ownership argument and the one that always takes over its arrays) compute
// their tables with these two functions.

// Second derivatives at the knots (n entries), by forward elimination and back substitution of
// the tridiagonal system; uses a scratch array of n doubles. n < 3 gives all zeros.
void naturalSplineSecondDerivatives(const double* x, const double* y, int n, double* secondDerivative);

// Coefficients of each interval i = 0 .. n-2 in the normalised coordinate t in [0, 1): the spline
// there is ((c3[i] t + c2[i]) t + c1[i]) t + y[i]. Entry n-1 of each array is set to 0.
void naturalSplineCoefficients(const double* x, const double* y, int n, const double* secondDerivative, double* c1,
                               double* c2, double* c3);

// A spline's tables computed before, n entries each (the build computes some with the knots and
// values they belong to: src/interpolation/PrecomputedSplines.h).
struct NaturalSplineTables
{
    const double* secondDerivative;
    const double* c1;
    const double* c2;
    const double* c3;
};

// The cubic of one interval at t; for a double, or lanes of doubles (intervals of several
// tables side by side).
template <class V>
inline V naturalSplineValue(V y, V c1, V c2, V c3, V t)
{
    return ((c3 * t + c2) * t + c1) * t + y;
}

#endif
