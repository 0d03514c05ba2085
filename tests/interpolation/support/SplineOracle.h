#pragma once

// The natural cubic spline solved directly: the continuity equations of the second derivatives
// as a dense linear system (Gaussian elimination with partial pivoting), and the textbook
// evaluation. Independent of the interpolators' own tridiagonal sweep and coefficient tables.

#include <cmath>
#include <utility>
#include <vector>

namespace interpolationtest
{
inline std::vector<double> naturalSecondDerivatives(const std::vector<double>& x, const std::vector<double>& y)
{
    const size_t n = x.size();
    std::vector<std::vector<double>> A(n, std::vector<double>(n + 1, 0.0));
    A[0][0] = 1.0;
    A[n - 1][n - 1] = 1.0;
    for (size_t i = 1; i + 1 < n; ++i)
    {
        const double h0 = x[i] - x[i - 1];
        const double h1 = x[i + 1] - x[i];
        A[i][i - 1] = h0;
        A[i][i] = 2.0 * (h0 + h1);
        A[i][i + 1] = h1;
        A[i][n] = 6.0 * ((y[i + 1] - y[i]) / h1 - (y[i] - y[i - 1]) / h0);
    }
    for (size_t c = 0; c < n; ++c)
    {
        size_t pivot = c;
        for (size_t r = c + 1; r < n; ++r)
            if (std::fabs(A[r][c]) > std::fabs(A[pivot][c]))
                pivot = r;
        std::swap(A[c], A[pivot]);
        for (size_t r = 0; r < n; ++r)
        {
            if (r == c || A[r][c] == 0.0)
                continue;
            const double f = A[r][c] / A[c][c];
            for (size_t k = c; k <= n; ++k)
                A[r][k] -= f * A[c][k];
        }
    }
    std::vector<double> M(n);
    for (size_t i = 0; i < n; ++i)
        M[i] = A[i][n] / A[i][i];
    return M;
}

// The spline at v inside [x[0], x[n-1]].
inline double naturalSpline(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& M,
                            double v)
{
    size_t i = 0;
    while (i + 2 < x.size() && v >= x[i + 1])
        ++i;
    const double h = x[i + 1] - x[i];
    const double A = (x[i + 1] - v) / h;
    const double B = (v - x[i]) / h;
    return A * y[i] + B * y[i + 1] + ((A * A * A - A) * M[i] + (B * B * B - B) * M[i + 1]) * h * h / 6.0;
}
} // namespace interpolationtest
