#include "poweramp/tubes/PentodeModels.h"

#include <cmath>

// ---------------------------------------------------------------------------
// Koren plate current
//
// The separate operations and the fused one build every value from the same helpers, so that
// they agree bit for bit.

namespace
{
// The terms the Koren plate current and its derivatives share at one operating point.
struct KorenPlateTerms
{
    double g;   // vgk + vct
    double vsk; // screen to cathode
    double vpk; // plate to cathode
    double q;   // exp(kp (1/mu + g / vsk))
    double L;   // ln(1 + q); 0 once q is below the resolution of 1 + q
    double T;   // atan(vpk / kvb)

    KorenPlateTerms(const KorenPentodePlateCurrentModelParameters& p, double vg, double vk, double vs, double vp)
        : g(vg - vk + p.vct), vsk(vs - vk), vpk(vp - vk), q(std::exp(p.kp * (1.0 / p.mu + g / vsk))),
          L(std::log(1.0 + q)), T(std::atan(vpk / p.kvb))
    {
    }

    // E1 = (vsk / kp) L; the current flows only while E1 > 0 (not for 0, negative or NaN).
    double E1(const KorenPentodePlateCurrentModelParameters& p) const { return vsk / p.kp * L; }
    bool conducts(const KorenPentodePlateCurrentModelParameters& p) const { return E1(p) > 0.0; }

    // E1^ex evaluated as (vsk / kp)^ex L^ex.
    double E1ex(const KorenPentodePlateCurrentModelParameters& p) const
    {
        return std::pow(vsk / p.kp, p.ex) * std::pow(L, p.ex);
    }

    // 2 ex E1^(ex-1) T / kg1, the current's derivative by E1, from E1^ex (E1 > 0).
    double byE1(const KorenPentodePlateCurrentModelParameters& p, double E1ex) const
    {
        return 2.0 * p.ex * (E1ex / E1(p)) * T / p.kg1;
    }
};

// Ip = 2 E1^ex / kg1 atan(vpk / kvb), from E1^ex.
double korenCurrent(const KorenPentodePlateCurrentModelParameters& p, const KorenPlateTerms& t, double E1ex)
{
    return 2.0 * E1ex / p.kg1 * t.T;
}

// dE1/dvg = q / (1 + q).
double korenByVg(const KorenPlateTerms& t, double byE1)
{
    return byE1 * (t.q / (1.0 + t.q));
}

// dE1/dvs = L / kp - q / (1 + q) g / vsk.
double korenByVs(const KorenPentodePlateCurrentModelParameters& p, const KorenPlateTerms& t, double byE1)
{
    return byE1 * (t.L / p.kp - t.q / (1.0 + t.q) * t.g / t.vsk);
}

// d atan(vpk / kvb) / dvp = 1 / (kvb (1 + (vpk / kvb)^2)), from E1^ex.
double korenByVp(const KorenPentodePlateCurrentModelParameters& p, const KorenPlateTerms& t, double E1ex)
{
    const double r = t.vpk / p.kvb;
    return 2.0 * E1ex / p.kg1 / (p.kvb * (1.0 + r * r));
}

// The current depends on vk only through the three differences to the cathode.
double korenByVk(double byVg, double byVs, double byVp)
{
    return -(byVg + byVs + byVp);
}
} // namespace

double KorenPentodePlateCurrentModel::getMu() const
{
    return params.mu;
}

double KorenPentodePlateCurrentModel::calculatePlateCurrent(double vg, double vk, double vs, double vp) const
{
    const KorenPlateTerms t(params, vg, vk, vs, vp);
    return t.conducts(params) ? korenCurrent(params, t, t.E1ex(params)) : 0.0;
}

double KorenPentodePlateCurrentModel::calculatePlateCurrent1stDerivativeByVp(double vg, double vk, double vs,
                                                                             double vp) const
{
    const KorenPlateTerms t(params, vg, vk, vs, vp);
    return t.conducts(params) ? korenByVp(params, t, t.E1ex(params)) : 0.0;
}

double KorenPentodePlateCurrentModel::calculatePlateCurrent1stDerivativeByVs(double vg, double vk, double vs,
                                                                             double vp) const
{
    const KorenPlateTerms t(params, vg, vk, vs, vp);
    return t.conducts(params) ? korenByVs(params, t, t.byE1(params, t.E1ex(params))) : 0.0;
}

double KorenPentodePlateCurrentModel::calculatePlateCurrent1stDerivativeByVg(double vg, double vk, double vs,
                                                                             double vp) const
{
    const KorenPlateTerms t(params, vg, vk, vs, vp);
    return t.conducts(params) ? korenByVg(t, t.byE1(params, t.E1ex(params))) : 0.0;
}

double KorenPentodePlateCurrentModel::calculatePlateCurrent1stDerivativeByVk(double vg, double vk, double vs,
                                                                             double vp) const
{
    const KorenPlateTerms t(params, vg, vk, vs, vp);
    if (!t.conducts(params))
        return 0.0;
    const double E1ex = t.E1ex(params);
    const double byE1 = t.byE1(params, E1ex);
    return korenByVk(korenByVg(t, byE1), korenByVs(params, t, byE1), korenByVp(params, t, E1ex));
}

void KorenPentodePlateCurrentModel::calculateCurrentAndDerivatives(double vg, double vk, double vs, double vp,
                                                                   PentodeCurrentAndDerivatives& r) const
{
    const KorenPlateTerms t(params, vg, vk, vs, vp);
    if (!t.conducts(params))
    {
        r = PentodeCurrentAndDerivatives{0.0, 0.0, 0.0, 0.0, 0.0};
        return;
    }
    const double E1ex = t.E1ex(params);
    const double byE1 = t.byE1(params, E1ex);
    r.current = korenCurrent(params, t, E1ex);
    r.byVg = korenByVg(t, byE1);
    r.byVs = korenByVs(params, t, byE1);
    r.byVp = korenByVp(params, t, E1ex);
    r.byVk = korenByVk(r.byVg, r.byVs, r.byVp);
}

// ---------------------------------------------------------------------------
// Koren screen current

namespace
{
// The screen's base b = vgk + vsk / mu; the current flows only while b > 0.
double screenBase(const KorenPentodeScreenCurrentModelParameters& p, double vg, double vk, double vs)
{
    return (vg - vk) + (vs - vk) / p.mu;
}

// Is = exp(ex ln b) / kg2, 0 unless b > 0.
double screenCurrent(const KorenPentodeScreenCurrentModelParameters& p, double b)
{
    return b > 0.0 ? std::exp(p.ex * std::log(b)) / p.kg2 : 0.0;
}

// dIs/dvg = ex b^ex / (b kg2), 0 unless b > 0.
double screenByVg(const KorenPentodeScreenCurrentModelParameters& p, double b)
{
    return b > 0.0 ? p.ex * std::pow(b, p.ex) / (b * p.kg2) : 0.0;
}

double screenByVs(const KorenPentodeScreenCurrentModelParameters& p, double byVg)
{
    return byVg / p.mu;
}

double screenByVk(const KorenPentodeScreenCurrentModelParameters& p, double byVg)
{
    return -(1.0 + 1.0 / p.mu) * byVg;
}
} // namespace

double KorenPentodeScreenCurrentModel::calculateScreenCurrent(double vg, double vk, double vs, double) const
{
    return screenCurrent(params, screenBase(params, vg, vk, vs));
}

double KorenPentodeScreenCurrentModel::calculateScreenCurrent1stDerivativeByVp(double, double, double, double) const
{
    return 0.0;
}

double KorenPentodeScreenCurrentModel::calculateScreenCurrent1stDerivativeByVs(double vg, double vk, double vs,
                                                                               double) const
{
    return screenByVs(params, screenByVg(params, screenBase(params, vg, vk, vs)));
}

double KorenPentodeScreenCurrentModel::calculateScreenCurrent1stDerivativeByVk(double vg, double vk, double vs,
                                                                               double) const
{
    return screenByVk(params, screenByVg(params, screenBase(params, vg, vk, vs)));
}

double KorenPentodeScreenCurrentModel::calculateScreenCurrent1stDerivativeByVg(double vg, double vk, double vs,
                                                                               double) const
{
    return screenByVg(params, screenBase(params, vg, vk, vs));
}

void KorenPentodeScreenCurrentModel::calculateCurrentAndDerivatives(double vg, double vk, double vs, double,
                                                                    PentodeCurrentAndDerivatives& r) const
{
    const double b = screenBase(params, vg, vk, vs);
    r.current = screenCurrent(params, b);
    r.byVg = screenByVg(params, b);
    r.byVs = screenByVs(params, r.byVg);
    r.byVk = screenByVk(params, r.byVg);
    r.byVp = 0.0;
}

// ---------------------------------------------------------------------------
// Zoelzer grid current

namespace
{
// u = exp(C vgk) and L = ln(1 + u).
struct ZoelzerTerms
{
    double u;
    double L;

    ZoelzerTerms(const ZoelzerPentodeGridCurrentModelParameters& p, double vg, double vk)
        : u(std::exp(p.C * (vg - vk))), L(std::log(1.0 + u))
    {
    }
};

// Ig = G (L / C)^gamma + offset.
double zoelzerCurrent(const ZoelzerPentodeGridCurrentModelParameters& p, const ZoelzerTerms& t)
{
    return p.G * std::pow(t.L / p.C, p.gamma) + p.offset;
}

// dIg/dvg = gamma G C^(1-gamma) L^(gamma-1) u / (1 + u).
double zoelzerByVg(const ZoelzerPentodeGridCurrentModelParameters& p, const ZoelzerTerms& t)
{
    return p.gamma * p.G * std::pow(p.C, 1.0 - p.gamma) * std::pow(t.L, p.gamma - 1.0) * (t.u / (1.0 + t.u));
}
} // namespace

double ZoelzerPentodeGridCurrentModel::calculateGridCurrent(double vg, double vk, double, double) const
{
    return zoelzerCurrent(params, ZoelzerTerms(params, vg, vk));
}

double ZoelzerPentodeGridCurrentModel::calculateGridCurrent1stDerivativeByVp(double, double, double, double) const
{
    return 0.0;
}

double ZoelzerPentodeGridCurrentModel::calculateGridCurrent1stDerivativeByVs(double, double, double, double) const
{
    return 0.0;
}

double ZoelzerPentodeGridCurrentModel::calculateGridCurrent1stDerivativeByVg(double vg, double vk, double,
                                                                             double) const
{
    return zoelzerByVg(params, ZoelzerTerms(params, vg, vk));
}

double ZoelzerPentodeGridCurrentModel::calculateGridCurrent1stDerivativeByVk(double vg, double vk, double,
                                                                             double) const
{
    return -zoelzerByVg(params, ZoelzerTerms(params, vg, vk));
}

void ZoelzerPentodeGridCurrentModel::calculateCurrentAndDerivatives(double vg, double vk, double, double,
                                                                    PentodeCurrentAndDerivatives& r) const
{
    const ZoelzerTerms t(params, vg, vk);
    r.current = zoelzerCurrent(params, t);
    r.byVg = zoelzerByVg(params, t);
    r.byVk = -r.byVg;
    r.byVs = 0.0;
    r.byVp = 0.0;
}

// ---------------------------------------------------------------------------
// Duncan plate current

namespace
{
// The base x = vsk / mu + vgk + vpk / mup; the current flows only while x > 0.
double duncanBase(const DuncanPentodePlateCurrentModelParameters& p, double vg, double vk, double vs, double vp)
{
    return (vs - vk) / p.mu + (vg - vk) + (vp - vk) / p.mup;
}

// ex x^(ex-1) T / kg1, the derivative by the grid voltage.
double duncanByVg(const DuncanPentodePlateCurrentModelParameters& p, double x, double T)
{
    return p.ex * std::pow(x, p.ex - 1.0) * T / p.kg1;
}

double duncanByVp(const DuncanPentodePlateCurrentModelParameters& p, double x, double vpk)
{
    const double r = vpk / p.kvb;
    return p.ex * std::pow(x, p.ex - 1.0) * std::atan(r) / (p.mup * p.kg1) +
           std::pow(x, p.ex) / (p.kg1 * p.kvb * (1.0 + r * r));
}
} // namespace

double DuncanPentodePlateCurrentModel::getMu() const
{
    return params.mu;
}

double DuncanPentodePlateCurrentModel::calculatePlateCurrent(double vg, double vk, double vs, double vp) const
{
    const double x = duncanBase(params, vg, vk, vs, vp);
    if (!(x > 0.0))
        return 0.0;
    return std::pow(x, params.ex) / params.kg1 * std::atan((vp - vk) / params.kvb);
}

double DuncanPentodePlateCurrentModel::calculatePlateCurrent1stDerivativeByVp(double vg, double vk, double vs,
                                                                              double vp) const
{
    const double x = duncanBase(params, vg, vk, vs, vp);
    return x > 0.0 ? duncanByVp(params, x, vp - vk) : 0.0;
}

double DuncanPentodePlateCurrentModel::calculatePlateCurrent1stDerivativeByVs(double vg, double vk, double vs,
                                                                              double vp) const
{
    const double x = duncanBase(params, vg, vk, vs, vp);
    return x > 0.0 ? duncanByVg(params, x, std::atan((vp - vk) / params.kvb)) / params.mu : 0.0;
}

double DuncanPentodePlateCurrentModel::calculatePlateCurrent1stDerivativeByVg(double vg, double vk, double vs,
                                                                              double vp) const
{
    const double x = duncanBase(params, vg, vk, vs, vp);
    return x > 0.0 ? duncanByVg(params, x, std::atan((vp - vk) / params.kvb)) : 0.0;
}

double DuncanPentodePlateCurrentModel::calculatePlateCurrent1stDerivativeByVk(double vg, double vk, double vs,
                                                                              double vp) const
{
    const double x = duncanBase(params, vg, vk, vs, vp);
    if (!(x > 0.0))
        return 0.0;
    const double byVg = duncanByVg(params, x, std::atan((vp - vk) / params.kvb));
    return -(byVg + byVg / params.mu + duncanByVp(params, x, vp - vk));
}

// ---------------------------------------------------------------------------
// The six output tubes, built here in this order for each of EL34 A, 6L6 A, KT88 A, EL34 B, 6L6 B
// and KT88 B: internals, screen model, plate model, grid model, and the model that joins them.
// Every stored value is the nominal value times 0.975 (A) or 1.025 (B) in double precision; the
// offsets vct and the grid offset are 0 and not scaled. Every initialiser is a constant
// expression, so all of them are in place when the module is loaded.

namespace
{
// Nominal values of one tube type.
struct NominalTube
{
    double mu, ex, kg1, kg2, kp, kvb;
};

constexpr NominalTube nominalEL34 = {11.0, 1.35, 650.0, 4200.0, 60.0, 24.0};
constexpr NominalTube nominal6L6 = {8.7, 1.35, 1460.0, 4500.0, 48.0, 12.0};
constexpr NominalTube nominalKT88 = {8.8, 1.35, 730.0, 4200.0, 32.0, 16.0};

// Shared by the three types: the Zoelzer grid current and the internal values.
constexpr ZoelzerPentodeGridCurrentModelParameters nominalGrid = {0.0003263, 11.99, 1.156, 0.0};
constexpr PentodeInternals nominalInternals = {4700.0, 2.3e-12, 2.4e-12, 9e-13};

constexpr double variantA = 0.975;
constexpr double variantB = 1.025;

constexpr PentodeInternals internalsOf(double s)
{
    return {nominalInternals.plateResistance * s, nominalInternals.gridCathodeCapacitance * s,
            nominalInternals.gridPlateCapacitance * s, nominalInternals.plateCathodeCapacitance * s};
}

constexpr KorenPentodeScreenCurrentModelParameters screenOf(const NominalTube& t, double s)
{
    return {t.mu * s, t.ex * s, t.kg2 * s};
}

constexpr KorenPentodePlateCurrentModelParameters plateOf(const NominalTube& t, double s)
{
    return {t.mu * s, t.ex * s, t.kg1 * s, t.kg2 * s, t.kp * s, t.kvb * s, 0.0};
}

constexpr ZoelzerPentodeGridCurrentModelParameters gridOf(double s)
{
    return {nominalGrid.G * s, nominalGrid.C * s, nominalGrid.gamma * s, nominalGrid.offset};
}
} // namespace

const PentodeInternals internalsEL34_A = internalsOf(variantA);
const KorenPentodeScreenCurrentModel screenCurrentModelEL34_A(screenOf(nominalEL34, variantA));
const KorenPentodePlateCurrentModel plateCurrentModelEL34_A(plateOf(nominalEL34, variantA));
const ZoelzerPentodeGridCurrentModel gridCurrentModelEL34_A(gridOf(variantA));
const PentodeModel pentodeModelEL34_A = {&gridCurrentModelEL34_A, &screenCurrentModelEL34_A, &plateCurrentModelEL34_A,
                                         internalsOf(variantA)};

const PentodeInternals internalsGC6L6_A = internalsOf(variantA);
const KorenPentodeScreenCurrentModel screenCurrentModelGC6L6_A(screenOf(nominal6L6, variantA));
const KorenPentodePlateCurrentModel plateCurrentModelGC6L6_A(plateOf(nominal6L6, variantA));
const ZoelzerPentodeGridCurrentModel gridCurrentModelGC6L6_A(gridOf(variantA));
const PentodeModel pentodeModel6L6_A = {&gridCurrentModelGC6L6_A, &screenCurrentModelGC6L6_A, &plateCurrentModelGC6L6_A,
                                        internalsOf(variantA)};

const PentodeInternals internalsKT88_A = internalsOf(variantA);
const KorenPentodeScreenCurrentModel screenCurrentModelKT88_A(screenOf(nominalKT88, variantA));
const KorenPentodePlateCurrentModel plateCurrentModelKT88_A(plateOf(nominalKT88, variantA));
const ZoelzerPentodeGridCurrentModel gridCurrentModelKT88_A(gridOf(variantA));
const PentodeModel pentodeModelKT88_A = {&gridCurrentModelKT88_A, &screenCurrentModelKT88_A, &plateCurrentModelKT88_A,
                                         internalsOf(variantA)};

const PentodeInternals internalsEL34_B = internalsOf(variantB);
const KorenPentodeScreenCurrentModel screenCurrentModelEL34_B(screenOf(nominalEL34, variantB));
const KorenPentodePlateCurrentModel plateCurrentModelEL34_B(plateOf(nominalEL34, variantB));
const ZoelzerPentodeGridCurrentModel gridCurrentModelEL34_B(gridOf(variantB));
const PentodeModel pentodeModelEL34_B = {&gridCurrentModelEL34_B, &screenCurrentModelEL34_B, &plateCurrentModelEL34_B,
                                         internalsOf(variantB)};

const PentodeInternals internalsGC6L6_B = internalsOf(variantB);
const KorenPentodeScreenCurrentModel screenCurrentModelGC6L6_B(screenOf(nominal6L6, variantB));
const KorenPentodePlateCurrentModel plateCurrentModelGC6L6_B(plateOf(nominal6L6, variantB));
const ZoelzerPentodeGridCurrentModel gridCurrentModelGC6L6_B(gridOf(variantB));
const PentodeModel pentodeModel6L6_B = {&gridCurrentModelGC6L6_B, &screenCurrentModelGC6L6_B, &plateCurrentModelGC6L6_B,
                                        internalsOf(variantB)};

const PentodeInternals internalsKT88_B = internalsOf(variantB);
const KorenPentodeScreenCurrentModel screenCurrentModelKT88_B(screenOf(nominalKT88, variantB));
const KorenPentodePlateCurrentModel plateCurrentModelKT88_B(plateOf(nominalKT88, variantB));
const ZoelzerPentodeGridCurrentModel gridCurrentModelKT88_B(gridOf(variantB));
const PentodeModel pentodeModelKT88_B = {&gridCurrentModelKT88_B, &screenCurrentModelKT88_B, &plateCurrentModelKT88_B,
                                         internalsOf(variantB)};
