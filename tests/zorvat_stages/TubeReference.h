#pragma once

// Independent truth for the tube stage tests: the published Koren plate-current and Zoelzer
// grid-current formulas with the shared tube's parameters, evaluated in long double, their partial
// derivatives by central differences, and a general Newton solver (finite-difference Jacobian,
// Gaussian elimination with pivoting, step halving) for node equations that each test writes out
// itself. Nothing here calls the code under test or the tube model library.

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <stdexcept>
#include <vector>

namespace zvref
{
using Real = long double;

// The shared tube's parameters as the plug-in's globals hold them (double values).
struct Koren
{
    Real mu = 94.08, ex = 1.4, kg1 = 1770.0, kp = 630.0, kvb = 216.0, vct = 0.424;
};
struct Zoelzer
{
    Real gamma = 1.156, G = 0.0003263, C = 11.99, offset = 0.0;
};
constexpr double tubePlateResistance = 62500.0;
constexpr double tubeGridCathodeCapacitance = 2.3e-12;
constexpr double tubeGridPlateCapacitance = 2.4e-12;

// Koren: Ip = (E1^ex / kg1) (1 + sgn E1), E1 = (Vpk / kp) ln(1 + exp(kp (1/mu + (Vgk + vct) / sqrt(kvb + Vpk^2)))).
inline Real plateCurrent(Real vg, Real vk, Real vp)
{
    const Koren k;
    const Real vpk = vp - vk, vgk = vg - vk;
    const Real E1 = vpk / k.kp * std::log1p(std::exp(k.kp * (1 / k.mu + (vgk + k.vct) / std::sqrt(k.kvb + vpk * vpk))));
    return E1 > 0 ? 2 * std::pow(E1, k.ex) / k.kg1 : 0;
}

// Zoelzer: Ig = G (ln(1 + exp(C Vgk)) / C)^gamma + offset; the plate does not enter.
inline Real gridCurrent(Real vg, Real vk)
{
    const Zoelzer z;
    return z.G * std::pow(std::log1p(std::exp(z.C * (vg - vk))) / z.C, z.gamma) + z.offset;
}

// Small-signal conductances of one triode at a point: dIp/dVg, dIp/dVp, dIg/dVg (siemens).
struct Conductances
{
    Real gm, gp, gg;
};
inline Conductances conductancesAt(Real vg, Real vk, Real vp)
{
    const Real h = 1e-5;
    return {(plateCurrent(vg + h, vk, vp) - plateCurrent(vg - h, vk, vp)) / (2 * h),
            (plateCurrent(vg, vk, vp + h) - plateCurrent(vg, vk, vp - h)) / (2 * h),
            (gridCurrent(vg + h, vk) - gridCurrent(vg - h, vk)) / (2 * h)};
}

using Residuals = std::function<void(const std::vector<Real>& x, std::vector<Real>& F)>;

// Solves F(x) = 0 from x (volts): Newton with a difference Jacobian, halving a step until the
// residual norm falls. Ends when the largest correction is below 1e-13 V; throws otherwise.
inline void solveNodes(const Residuals& residuals, std::vector<Real>& x)
{
    const std::size_t n = x.size();
    if (n == 0 || n > 16)
        throw std::invalid_argument("between 1 and 16 unknowns");
    std::vector<Real> F(n), Fh(n), trial(n), Ft(n);
    std::vector<std::vector<Real>> m(n, std::vector<Real>(n + 1));
    auto norm = [](const std::vector<Real>& v) {
        Real s = 0;
        for (Real e : v)
            s += e * e;
        return s;
    };
    for (int iteration = 0; iteration < 500; ++iteration)
    {
        residuals(x, F);
        for (std::size_t c = 0; c < n; ++c)
        {
            const Real h = 1e-7L * std::max<Real>(1, std::fabs(x[c]));
            std::vector<Real> xp = x, xm = x;
            xp[c] += h;
            xm[c] -= h;
            std::vector<Real> Fm(n);
            residuals(xp, Fh);
            residuals(xm, Fm);
            for (std::size_t r = 0; r < n; ++r)
                m[r][c] = (Fh[r] - Fm[r]) / (2 * h);
        }
        for (std::size_t r = 0; r < n; ++r)
            m[r][n] = F[r];
        for (std::size_t c = 0; c < n; ++c)
        {
            std::size_t pivot = c;
            for (std::size_t r = c + 1; r < n; ++r)
                if (std::fabs(m[r][c]) > std::fabs(m[pivot][c]))
                    pivot = r;
            std::swap(m[c], m[pivot]);
            if (m[c][c] == 0)
                throw std::runtime_error("singular node equations");
            for (std::size_t r = 0; r < n; ++r)
                if (r != c)
                {
                    const Real f = m[r][c] / m[c][c];
                    for (std::size_t k = c; k <= n; ++k)
                        m[r][k] -= f * m[c][k];
                }
        }
        Real largest = 0, scale = 1;
        const Real before = norm(F);
        for (int halving = 0; halving < 60; ++halving)
        {
            for (std::size_t r = 0; r < n; ++r)
                trial[r] = x[r] - scale * m[r][n] / m[r][r];
            residuals(trial, Ft);
            const Real after = norm(Ft);
            if (std::isfinite(static_cast<double>(after)) && after <= before)
                break;
            scale /= 2;
        }
        for (std::size_t r = 0; r < n; ++r)
        {
            largest = std::max(largest, std::fabs(trial[r] - x[r]));
            x[r] = trial[r];
        }
        if (largest < 1e-13L)
            return;
    }
    throw std::runtime_error("node equations did not converge");
}

// The complex amplitude of the component at frequency f (Hz) in y sampled at fs, over a whole
// number of its periods: (2/N) sum y[n] exp(-j 2 pi f n / fs).
inline std::complex<double> amplitudeAt(const std::vector<double>& y, double f, double fs)
{
    std::complex<long double> sum = 0;
    const long double w = 2 * M_PIl * f / fs;
    for (std::size_t n = 0; n < y.size(); ++n)
        sum += static_cast<long double>(y[n]) * std::polar(1.0L, -w * static_cast<long double>(n));
    sum *= 2.0L / static_cast<long double>(y.size());
    return {static_cast<double>(sum.real()), static_cast<double>(sum.imag())};
}
} // namespace zvref
