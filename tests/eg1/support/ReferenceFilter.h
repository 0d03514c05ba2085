#pragma once

#include <cmath>
#include <complex>
#include <vector>

namespace eg1test
{
// The difference equation y[n] = sum b[k] x[n-k] - sum a[k] y[n-k] (k >= 1 for
// a), computed from whole input and output sequences: the textbook reference
// for the direct forms.
inline std::vector<double> differenceEquation(const std::vector<double>& x, const std::vector<double>& a,
                                              const std::vector<double>& b)
{
    const int order = static_cast<int>(a.size()) - 1;
    std::vector<double> y(x.size(), 0.0);
    for (int n = 0; n < static_cast<int>(x.size()); ++n)
    {
        double acc = 0.0;
        for (int k = 0; k <= order && k <= n; ++k)
            acc += b[k] * x[n - k];
        for (int k = 1; k <= order && k <= n; ++k)
            acc -= a[k] * y[n - k];
        y[n] = acc;
    }
    return y;
}

// |H(e^jw)| of b(z^-1) / a(z^-1) at normalised angular frequency w (rad/sample).
inline double magnitudeAt(const std::vector<double>& a, const std::vector<double>& b, double w)
{
    std::complex<double> num = 0.0, den = 0.0;
    for (std::size_t k = 0; k < b.size(); ++k)
        num += b[k] * std::polar(1.0, -w * static_cast<double>(k));
    for (std::size_t k = 0; k < a.size(); ++k)
        den += (k == 0 ? 1.0 : a[k]) * std::polar(1.0, -w * static_cast<double>(k));
    return std::abs(num / den);
}

// Multiplies two polynomials in z^-1.
inline std::vector<double> multiply(const std::vector<double>& p, const std::vector<double>& q)
{
    std::vector<double> r(p.size() + q.size() - 1, 0.0);
    for (std::size_t i = 0; i < p.size(); ++i)
        for (std::size_t j = 0; j < q.size(); ++j)
            r[i + j] += p[i] * q[j];
    return r;
}

// A stable denominator of even order from conjugate pole pairs of the given
// radii and angles, and a numerator from zero pairs likewise: a realistic
// filter whose response is known from its roots.
inline std::vector<double> fromPairs(const std::vector<double>& radius, const std::vector<double>& angle)
{
    std::vector<double> p{1.0};
    for (std::size_t i = 0; i < radius.size(); ++i)
        p = multiply(p, {1.0, -2.0 * radius[i] * std::cos(angle[i]), radius[i] * radius[i]});
    return p;
}
} // namespace eg1test
