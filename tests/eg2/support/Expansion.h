#pragma once

#include <complex>
#include <vector>

namespace eg2test
{
// Product of two polynomials in ascending powers.
inline std::vector<double> multiply(const std::vector<double>& p, const std::vector<double>& q)
{
    std::vector<double> r(p.size() + q.size() - 1, 0.0);
    for (size_t i = 0; i < p.size(); ++i)
        for (size_t j = 0; j < q.size(); ++j)
            r[i + j] += p[i] * q[j];
    return r;
}

// The bilinear transform written out generically: substitute s = K (1 - z^-1) / (1 + z^-1) into
// c_0 + ... + c_N s^N and multiply by (1 + z^-1)^N, expanding every product term by term.
inline std::vector<double> bilinearExpansion(const std::vector<double>& c, double sampleRate)
{
    const int order = static_cast<int>(c.size()) - 1;
    const double K = 2.0 * sampleRate;
    std::vector<double> d(order + 1, 0.0);
    double Kk = 1.0;
    for (int k = 0; k <= order; ++k)
    {
        std::vector<double> term{1.0};
        for (int n = 0; n < k; ++n)
            term = multiply(term, {1.0, -1.0});
        for (int n = k; n < order; ++n)
            term = multiply(term, {1.0, 1.0});
        for (int j = 0; j <= order; ++j)
            d[j] += c[k] * Kk * term[j];
        Kk *= K;
    }
    return d;
}

// Value of a polynomial (ascending powers) at a complex point.
inline std::complex<double> polyval(const std::vector<double>& c, std::complex<double> x)
{
    std::complex<double> v(0.0, 0.0);
    for (size_t k = c.size(); k-- > 0;)
        v = v * x + c[k];
    return v;
}

// Digital transfer function (ascending powers of z^-1) at the normalised angle w (rad/sample).
inline std::complex<double> digitalResponse(const std::vector<double>& den, const std::vector<double>& num, double w)
{
    const std::complex<double> zInv = std::polar(1.0, -w);
    return polyval(num, zInv) / polyval(den, zInv);
}
} // namespace eg2test
