#include "pedals/shared/DeltaFormFilter.h"

namespace
{
// Coefficients c[0..n] (ascending powers of w) of p(s) (w + 2)^n with s = K w / (w + 2):
//   sum over k of p[k] K^k w^k (w + 2)^(n - k).
void inW(const double* p, int n, double K, double* c)
{
    for (int j = 0; j <= n; ++j)
        c[j] = 0.0;
    double Kk = 1.0;
    for (int k = 0; k <= n; ++k)
    {
        // w^k (w + 2)^r, r = n - k: binomial(r, m) 2^(r - m) w^(k + m)
        const int r = n - k;
        double binomial = 1.0;
        for (int m = 0; m <= r; ++m)
        {
            double power = 1.0;
            for (int e = 0; e < r - m; ++e)
                power *= 2.0;
            c[k + m] += p[k] * Kk * binomial * power;
            binomial = binomial * (r - m) / (m + 1);
        }
        Kk *= K;
    }
}
} // namespace

void DeltaFormFilter::setAnalogue(const double* den, const double* num, int order, double fs)
{
    if (order < 1 || order > maxOrder)
        return;
    double c[maxOrder + 1];
    double e[maxOrder + 1];
    inW(den, order, 2.0 * fs, c);
    inW(num, order, 2.0 * fs, e);
    // H in rho = T / w: divide by c[n] w^n; the power rho^i carries fs^i.
    double fsPower = 1.0;
    for (int i = 0; i <= order; ++i)
    {
        alpha[i] = c[order - i] / c[order] * fsPower;
        beta[i] = e[order - i] / c[order] * fsPower;
        fsPower *= fs;
    }
    if (order != n)
    {
        n = order;
        clearHistory();
    }
    T = 1.0 / fs;
}

void DeltaFormFilter::clearHistory()
{
    for (double& state : v)
        state = 0.0;
}

void DeltaFormFilter::reset()
{
    n = 0;
    T = 0.0;
    for (int i = 0; i <= maxOrder; ++i)
        alpha[i] = beta[i] = 0.0;
    beta[0] = 1.0;
    alpha[0] = 1.0;
    clearHistory();
}
