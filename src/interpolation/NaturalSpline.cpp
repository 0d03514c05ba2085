/*
 * Builds a natural cubic spline in two passes: the second derivatives at the knots, then each
 * interval's cubic coefficients, which are computed from them.
 */
#include "src/interpolation/NaturalSpline.h"

void naturalSplineSecondDerivatives(const double* x, const double* y, int n, double* M)
{
    if (n < 1)
        return;
    double* u = new double[n];
    M[0] = u[0] = 0.0;
    M[n - 1] = 0.0;
    for (int i = 1; i <= n - 2; ++i)
    {
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const double p = sig * M[i - 1] + 2.0;
        // M[i] holds this row's elimination factor until the back substitution below turns it into
        // the second derivative.
        M[i] = (sig - 1.0) / p;
        u[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[i] = (6.0 * u[i] / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
    }
    // Knots 0, 1, 2 with values 0, 1, 0 give M = 0, -3, 0.
    for (int k = n - 2; k >= 0; --k)
        M[k] = M[k] * M[k + 1] + u[k];
    delete[] u;
}

void naturalSplineCoefficients(const double* x, const double* y, int n, const double* M, double* c1, double* c2,
                               double* c3)
{
    for (int i = 0; i <= n - 2; ++i)
    {
        const double h = x[i + 1] - x[i];
        const double h2 = h * h;
        // In that example, interval 0 gets c1 1.5, c2 0 and c3 -0.5, which sum to y[1] = 1 at t =
        // 1.
        c1[i] = (y[i + 1] - y[i]) - h2 * M[i] / 3.0 - h2 * M[i + 1] / 6.0;
        c2[i] = h2 * M[i] / 2.0;
        c3[i] = h2 * (M[i + 1] - M[i]) / 6.0;
    }
    if (n >= 1)
        c1[n - 1] = c2[n - 1] = c3[n - 1] = 0.0;
}
