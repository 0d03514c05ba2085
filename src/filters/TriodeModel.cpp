#include "src/filters/TriodeModel.h"

#include <cmath>

// ---------------------------------------------------------------------------
// Koren plate current

namespace
{
// The terms the Koren current and its derivatives share at one operating point.
struct KorenTerms
{
    double Vgk;
    double Vpk;
    double s;  // sqrt(kvb + Vpk^2)
    double e;  // exp(kp (1/mu + (Vgk + vct) / s))
    double L;  // ln(1 + e)
    double E1; // (Vpk / kp) L

    KorenTerms(const KorenTriodePlateCurrentModelParameters& p, double vg, double vk, double vp)
        : Vgk(vg - vk), Vpk(vp - vk), s(std::sqrt(p.kvb + Vpk * Vpk)),
          e(std::exp(p.kp * (1.0 / p.mu + (Vgk + p.vct) / s))), L(std::log(1.0 + e)), E1(Vpk / p.kp * L)
    {
    }

    // Below cut-off (and for a NaN) the current and every derivative are exactly 0.
    bool conducts() const { return E1 > 0.0; }
};

// dIp/dVg: 2 ex kp P L^(ex-1) e / ((1 + e) s kg1), with P = (Vpk / kp)^ex.
double korenByVg(const KorenTriodePlateCurrentModelParameters& p, const KorenTerms& t, double P)
{
    return 2.0 * p.ex * p.kp * P * std::pow(t.L, p.ex - 1.0) * t.e / ((1.0 + t.e) * t.s * p.kg1);
}

// dIp/dVp: the plate-voltage factor's term minus the grid term's dependence on Vpk through s.
double korenByVp(const KorenTriodePlateCurrentModelParameters& p, const KorenTerms& t, double P)
{
    const double throughVpk = 2.0 * p.ex * P * std::pow(t.L, p.ex) / (p.kg1 * t.Vpk);
    const double throughS = 2.0 * p.ex * p.kp * P * std::pow(t.L, p.ex - 1.0) * t.e * (t.Vgk + p.vct) * t.Vpk /
                            ((1.0 + t.e) * std::pow(p.kvb + t.Vpk * t.Vpk, 1.5) * p.kg1);
    return throughVpk - throughS;
}
} // namespace

double KorenTriodePlateCurrentModel::getMu() const
{
    return params.mu;
}

double KorenTriodePlateCurrentModel::calculatePlateCurrent(double vg, double vk, double vp) const
{
    const KorenTerms t(params, vg, vk, vp);
    if (!t.conducts())
        return 0.0;
    return 2.0 * std::pow(t.E1, params.ex) / params.kg1;
}

double KorenTriodePlateCurrentModel::calculatePlateCurrent1stDerivativeByVp(double vg, double vk, double vp) const
{
    const KorenTerms t(params, vg, vk, vp);
    if (!t.conducts())
        return 0.0;
    return korenByVp(params, t, std::pow(t.Vpk / params.kp, params.ex));
}

double KorenTriodePlateCurrentModel::calculatePlateCurrent1stDerivativeByVg(double vg, double vk, double vp) const
{
    const KorenTerms t(params, vg, vk, vp);
    if (!t.conducts())
        return 0.0;
    return korenByVg(params, t, std::pow(t.Vpk / params.kp, params.ex));
}

double KorenTriodePlateCurrentModel::calculatePlateCurrent1stDerivativeByVk(double vg, double vk, double vp) const
{
    // The current depends on vk only through Vgk and Vpk.
    const KorenTerms t(params, vg, vk, vp);
    if (!t.conducts())
        return 0.0;
    const double P = std::pow(t.Vpk / params.kp, params.ex);
    return -(korenByVg(params, t, P) + korenByVp(params, t, P));
}

// ---------------------------------------------------------------------------
// Zoelzer softplus-power models

namespace
{
// d/dx of g (ln(1 + exp(c x)) / c)^gamma: gamma g c^(1-gamma) e L^(gamma-1) / (1 + e).
double softplusPowerSlope(double gamma, double g, double c, double e, double L)
{
    return gamma * g * std::pow(c, 1.0 - gamma) * e * std::pow(L, gamma - 1.0) / (1.0 + e);
}
} // namespace

double ZoelzerTriodePlateCurrentModel::getMu() const
{
    return params.mu;
}

double ZoelzerTriodePlateCurrentModel::calculatePlateCurrent(double vg, double vk, double vp) const
{
    const double e = std::exp(params.c * ((vp - vk) / params.mu + (vg - vk)));
    const double L = std::log(1.0 + e);
    return params.g * std::pow(L / params.c, params.gamma);
}

double ZoelzerTriodePlateCurrentModel::calculatePlateCurrent1stDerivativeByVp(double vg, double vk, double vp) const
{
    return calculatePlateCurrent1stDerivativeByVg(vg, vk, vp) / params.mu;
}

double ZoelzerTriodePlateCurrentModel::calculatePlateCurrent1stDerivativeByVg(double vg, double vk, double vp) const
{
    const double e = std::exp(params.c * ((vp - vk) / params.mu + (vg - vk)));
    return softplusPowerSlope(params.gamma, params.g, params.c, e, std::log(1.0 + e));
}

double ZoelzerTriodePlateCurrentModel::calculatePlateCurrent1stDerivativeByVk(double vg, double vk, double vp) const
{
    const double D = calculatePlateCurrent1stDerivativeByVg(vg, vk, vp);
    return -(D + D / params.mu);
}

double ZoelzerTriodeGridCurrentModel::calculateGridCurrent(double vg, double vk, double) const
{
    const double e = std::exp(params.c * (vg - vk));
    return params.g * std::pow(std::log(1.0 + e) / params.c, params.gamma) + params.offset;
}

double ZoelzerTriodeGridCurrentModel::calculateGridCurrent1stDerivativeByVp(double, double, double) const
{
    return 0.0;
}

double ZoelzerTriodeGridCurrentModel::calculateGridCurrent1stDerivativeByVg(double vg, double vk, double) const
{
    const double e = std::exp(params.c * (vg - vk));
    return softplusPowerSlope(params.gamma, params.g, params.c, e, std::log(1.0 + e));
}

double ZoelzerTriodeGridCurrentModel::calculateGridCurrent1stDerivativeByVk(double vg, double vk, double vp) const
{
    return -calculateGridCurrent1stDerivativeByVg(vg, vk, vp);
}

double ZoelzerTriodeGridCurrentModel::calculateGridCurrentDirect(double& vg, double vk, double r, double k) const
{
    return gridCurrentDirect(vg, vk, r, k, [](double x) { return std::sqrt(x); });
}

// ---------------------------------------------------------------------------
// The shared tube, built here in this order: its internal values, the Koren
// plate model, the Zoelzer grid model, and the model that joins them. Every
// initialiser is a constant expression, so all four are in place when the
// module is loaded, before any other global of the plug-in is constructed.

namespace
{
constexpr TriodeInternals tubeInternals = {62500.0, 2.3e-12, 2.4e-12, 9e-13};
}

TriodeInternals components = tubeInternals;

KorenTriodePlateCurrentModel korenPlateCurrentModel(
    KorenTriodePlateCurrentModelParameters{94.08, 1.4, 1770.0, 630.0, 216.0, 0.424});

ZoelzerTriodeGridCurrentModel zoelzerGridCurrentModel(
    ZoelzerTriodeGridCurrentModelParameters{1.156, 0.0003263, 11.99, 0.0});

TriodeModel compositeModel = {&zoelzerGridCurrentModel, &korenPlateCurrentModel, tubeInternals};
