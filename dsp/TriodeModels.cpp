/*
 * Evaluates the plate current and grid current of several triode laws, each with its partial
 * derivatives by grid, cathode and plate voltage. The Koren and Cohen plate models share one law
 * evaluator, and most laws build on a softplus helper that stays finite when its exponential
 * overflows. The Vorlan plate model gets its terms from the law helpers it includes and adds only
 * the conduction test. Each model has separate methods for the current and each derivative, plus a
 * combined method that writes all four results through pointers. The combined methods of Koren,
 * Vorlan, Zoelzer grid and both quadratic grid models compute the shared terms once, while Cohen
 * plate, Zoelzer plate and Cohen grid call their separate methods one after another.
 */
#include "dsp/TriodeModels.h"

#include "dsp/VorlanLaw.h"

#include <cmath>

namespace {

// ln(1 + e^x) and its slope e^x / (1 + e^x). Computed from e^x wherever it is finite (log1p keeps full
// precision where e^x is tiny, deep in cut-off); where e^x overflows (x above about 709.78) the values are
// their limits x and 1, equal to double precision there, instead of inf and NaN.
struct Softplus
{
    double value;
    double slope;
};

inline Softplus softplus(double x)
{
    const double e = std::exp(x);
    // Only a large positive x can overflow e. A large negative x makes e underflow to 0, which
    // gives {0, 0}, and that zero later counts as cut-off. A NaN x fails both tests and returns
    // NaN values.
    if (std::isinf(e) && x > 0.0)
        return {x, 1.0};
    return {std::log1p(e), e / (1.0 + e)};
}

// The Koren law and its exact partial derivatives for the knee s = sqrt(vpk^2 + kvb + kvb2 * vpk)
// (kvb2 = 0 gives the published Koren equation). Reciprocals of mu, kp and kg1 are passed in.
struct KorenLaw
{
    double ip;
    double dVg;
    // The law depends only on vg - vk and vp - vk. Raising all three voltages together leaves ip
    // unchanged, so the slope by vk is -(dVg + dVp).
    double dVk;
    double dVp;
};

inline KorenLaw evaluateKorenLaw(double vg, double vk, double vp, double invMu, double ex, double invKg1,
                                 double kp, double invKp, double kvb, double vct, double kvb2)
{
    const double vgk = vg - vk;
    const double vpk = vp - vk;
    const double s = std::sqrt(vpk * vpk + kvb + kvb2 * vpk);
    const Softplus sp = softplus(kp * (invMu + (vgk + vct) / s));
    const double e1 = (vpk * invKp) * sp.value;
    // The negated test sends zero, negative values (vpk <= 0) and NaN to the all-zero result, so
    // pow below never sees a base that is not positive.
    if (!(e1 > 0.0))
        return {0.0, 0.0, 0.0, 0.0};

    // Ip = 2 E1^ex / kg1; dIp/dE1 = 2 ex E1^(ex-1) / kg1.
    const double e1PowExMinus1 = std::pow(e1, ex - 1.0);
    // Writing E1^ex as E1^(ex-1) * E1 lets the current and its slope share one pow. With ex = 1.5
    // and E1 = 4, E1^0.5 = 2, so ip = 16/kg1 and dIp/dE1 = 6/kg1.
    const double ip = 2.0 * e1PowExMinus1 * e1 * invKg1;
    const double dIpdE1 = 2.0 * ex * e1PowExMinus1 * invKg1;
    // dE1/dvg = vpk * sigma / s; dE1/dvp = L / kp - vpk * sigma * (vgk + vct) * s' / s^2.
    const double dsdvpk = (2.0 * vpk + kvb2) / (2.0 * s);
    const double dE1dVg = vpk * sp.slope / s;
    const double dE1dVp = sp.value * invKp - vpk * sp.slope * (vgk + vct) * dsdvpk / (s * s);
    const double dVg = dIpdE1 * dE1dVg;
    const double dVp = dIpdE1 * dE1dVp;
    return {ip, dVg, -(dVg + dVp), dVp};
}

} // namespace

// ---- Koren plate model ----------------------------------------------------------------------------------

namespace {

// Terms of the published Koren formulas shared by the model's separate operations.
struct KorenTerms
{
    double vgk;
    double vpk;
    double s;     // sqrt(vpk^2 + kvb)
    double l;     // ln(1 + e)
    double sigma; // e / (1 + e)
    double a;     // (vpk / kp)^ex
    bool conducting;
};

KorenTerms korenTerms(const KorenTriodePlateCurrentModelParameters& p, double vg, double vk, double vp)
{
    KorenTerms t;
    t.vgk = vg - vk;
    t.vpk = vp - vk;
    t.s = std::sqrt(t.vpk * t.vpk + p.kvb);
    const Softplus sp = softplus(p.kp * (1.0 / p.mu + (t.vgk + p.vct) / t.s));
    t.l = sp.value;
    t.sigma = sp.slope;
    // Zero, negative and NaN products all leave conducting false. Every caller returns 0 before it
    // reads the other terms in that case.
    t.conducting = (t.vpk / p.kp) * t.l > 0.0;
    // a is formed even when not conducting, but it is read only after the conducting check.
    t.a = std::pow(t.vpk / p.kp, p.ex);
    return t;
}

} // namespace

// The reciprocals feed only the combined evaluation. The separate methods go through korenTerms,
// which divides by mu and kp directly.
KorenTriodePlateCurrentModel::KorenTriodePlateCurrentModel(KorenTriodePlateCurrentModelParameters p)
    : params(p), invMu(1.0 / p.mu), invKg1(1.0 / p.kg1), invKp(1.0 / p.kp)
{
}

double KorenTriodePlateCurrentModel::calculatePlateCurrent(double vg, double vk, double vp) const
{
    const KorenTerms t = korenTerms(params, vg, vk, vp);
    if (!t.conducting)
        return 0.0;
    // Ip = 2 * ((vpk / kp) * L)^ex / kg1, the same value evaluateKorenLaw gives with kvb2 = 0.
    return 2.0 * std::pow((t.vpk / params.kp) * t.l, params.ex) / params.kg1;
}

double KorenTriodePlateCurrentModel::calculatePlateCurrent1stDerivativeByVg(double vg, double vk, double vp) const
{
    const KorenTerms t = korenTerms(params, vg, vk, vp);
    if (!t.conducting)
        return 0.0;
    // dL/dvg = sigma * kp / s, so dIp/dvg = 2 ex a L^(ex-1) sigma kp / (s kg1).
    return 2.0 * params.ex * params.kp * t.a * std::pow(t.l, params.ex - 1.0) * t.sigma / (t.s * params.kg1);
}

double KorenTriodePlateCurrentModel::calculatePlateCurrent1stDerivativeByVp(double vg, double vk, double vp) const
{
    const KorenTerms t = korenTerms(params, vg, vk, vp);
    if (!t.conducting)
        return 0.0;
    const double ex = params.ex;
    // The first term comes from the vpk^ex factor, since d(vpk^ex)/dvp = ex * a / vpk after
    // dividing by kp^ex. The second comes from L, through ds/dvpk = vpk / s.
    return 2.0 * ex * t.a * std::pow(t.l, ex) / (t.vpk * params.kg1)
           - 2.0 * ex * params.kp * t.a * std::pow(t.l, ex - 1.0) * t.sigma * (t.vgk + params.vct) * t.vpk
                 / (t.s * t.s * t.s * params.kg1);
}

double KorenTriodePlateCurrentModel::calculatePlateCurrent1stDerivativeByVk(double vg, double vk, double vp) const
{
    const KorenTerms t = korenTerms(params, vg, vk, vp);
    if (!t.conducting)
        return 0.0;
    const double ex = params.ex;
    // Expanded, this equals minus the sum of the vg and vp slopes above.
    return 2.0 * ex * params.kp * t.a * std::pow(t.l, ex - 1.0) * t.sigma
               * ((t.vgk + params.vct) * t.vpk / (t.s * t.s * t.s) - 1.0 / t.s) / params.kg1
           - 2.0 * ex * t.a * std::pow(t.l, ex) / (t.vpk * params.kg1);
}

void KorenTriodePlateCurrentModel::calculatePlateCurrentAndDerivatives(double* ip, double* dIpdVg, double* dIpdVk,
                                                                      double* dIpdVp, double vg, double vk,
                                                                      double vp) const
{
    // Passing kvb2 = 0 makes the knee sqrt(vpk^2 + kvb), the one korenTerms uses. The combined
    // results then match the separate methods up to rounding, at the cost of one exp and one pow.
    const KorenLaw k = evaluateKorenLaw(vg, vk, vp, invMu, params.ex, invKg1, params.kp, invKp, params.kvb,
                                        params.vct, 0.0);
    *ip = k.ip;
    *dIpdVg = k.dVg;
    *dIpdVk = k.dVk;
    *dIpdVp = k.dVp;
}

// ---- Cohen plate model ----------------------------------------------------------------------------------

namespace {

inline KorenLaw evaluateCohen(const CohenTriodePlateCurrentModelParameters& p, double vg, double vk, double vp)
{
    // The Cohen form adds kvb2 * vpk under the knee's square root. The reciprocals are recomputed
    // on every call, because this model stores none.
    return evaluateKorenLaw(vg, vk, vp, 1.0 / p.mu, p.ex, 1.0 / p.kg1, p.kp, 1.0 / p.kp, p.kvb, p.vct, p.kvb2);
}

} // namespace

double CohenTriodePlateCurrentModel::calculatePlateCurrent(double vg, double vk, double vp) const
{
    // Each separate Cohen method evaluates the whole law and keeps one field of it.
    return evaluateCohen(params, vg, vk, vp).ip;
}

double CohenTriodePlateCurrentModel::calculatePlateCurrent1stDerivativeByVp(double vg, double vk, double vp) const
{
    return evaluateCohen(params, vg, vk, vp).dVp;
}

double CohenTriodePlateCurrentModel::calculatePlateCurrent1stDerivativeByVg(double vg, double vk, double vp) const
{
    return evaluateCohen(params, vg, vk, vp).dVg;
}

double CohenTriodePlateCurrentModel::calculatePlateCurrent1stDerivativeByVk(double vg, double vk, double vp) const
{
    return evaluateCohen(params, vg, vk, vp).dVk;
}

void CohenTriodePlateCurrentModel::calculatePlateCurrentAndDerivatives(double* ip, double* dIpdVg, double* dIpdVk,
                                                                      double* dIpdVp, double vg, double vk,
                                                                      double vp) const
{
    *ip = calculatePlateCurrent(vg, vk, vp);
    *dIpdVg = calculatePlateCurrent1stDerivativeByVg(vg, vk, vp);
    *dIpdVk = calculatePlateCurrent1stDerivativeByVk(vg, vk, vp);
    *dIpdVp = calculatePlateCurrent1stDerivativeByVp(vg, vk, vp);
}

// ---- Zoelzer plate model --------------------------------------------------------------------------------

double ZoelzerTriodePlateCurrentModel::calculatePlateCurrent(double vg, double vk, double vp) const
{
    // The softplus argument weighs vp - vk by 1/mu. The softplus value is never negative, and a
    // value of 0 deep in cut-off gives zero current for positive gamma.
    const double l = softplus(params.C * ((vp - vk) / params.mu + (vg - vk))).value;
    return params.G * std::pow(l / params.C, params.gamma);
}

double ZoelzerTriodePlateCurrentModel::calculatePlateCurrent1stDerivativeByVg(double vg, double vk, double vp) const
{
    const Softplus sp = softplus(params.C * ((vp - vk) / params.mu + (vg - vk)));
    // G * (l/C)^gamma differentiated through dl/dvg = C * sigma gives G gamma C^(1-gamma)
    // l^(gamma-1) sigma.
    return params.G * params.gamma * std::pow(params.C, 1.0 - params.gamma)
           * std::pow(sp.value, params.gamma - 1.0) * sp.slope;
}

double ZoelzerTriodePlateCurrentModel::calculatePlateCurrent1stDerivativeByVp(double vg, double vk, double vp) const
{
    // vp enters the argument only through (vp - vk) / mu, so this slope is the vg slope divided by
    // mu.
    return calculatePlateCurrent1stDerivativeByVg(vg, vk, vp) / params.mu;
}

double ZoelzerTriodePlateCurrentModel::calculatePlateCurrent1stDerivativeByVk(double vg, double vk, double vp) const
{
    // vk enters with weight -(1 + 1/mu). With mu = 100 this slope is -1.01 times the vg slope.
    return -(1.0 + 1.0 / params.mu) * calculatePlateCurrent1stDerivativeByVg(vg, vk, vp);
}

void ZoelzerTriodePlateCurrentModel::calculatePlateCurrentAndDerivatives(double* ip, double* dIpdVg,
                                                                        double* dIpdVk, double* dIpdVp, double vg,
                                                                        double vk, double vp) const
{
    *ip = calculatePlateCurrent(vg, vk, vp);
    *dIpdVg = calculatePlateCurrent1stDerivativeByVg(vg, vk, vp);
    *dIpdVk = calculatePlateCurrent1stDerivativeByVk(vg, vk, vp);
    *dIpdVp = calculatePlateCurrent1stDerivativeByVp(vg, vk, vp);
}

// ---- Vorlan plate model ---------------------------------------------------------------------------------

namespace {

// The law's terms at the given voltages; `conducting` tells whether the rest of them were formed.
VorlanTerms<double> vorlanTerms(const VorlanTriodePlateCurrentModelParameters& p, double vg, double vk, double vp,
                                bool& conducting)
{
    VorlanTerms<double> t = vorlanVoltages(p, vg, vk, vp);
    conducting = vorlanConducts(p, t);
    if (conducting)
        vorlanConductingTerms(t, p, std::sqrt(t.u));
    return t;
}

} // namespace

double VorlanTriodePlateCurrentModel::calculatePlateCurrent(double vg, double vk, double vp) const
{
    bool conducting;
    const VorlanTerms<double> t = vorlanTerms(params, vg, vk, vp, conducting);
    return conducting ? vorlanCurrent(t, std::sqrt(vorlanCube(t))) : 0.0;
}

double VorlanTriodePlateCurrentModel::calculatePlateCurrent1stDerivativeByVg(double vg, double vk, double vp) const
{
    bool conducting;
    const VorlanTerms<double> t = vorlanTerms(params, vg, vk, vp, conducting);
    return conducting ? vorlanByVg(params, t) : 0.0;
}

double VorlanTriodePlateCurrentModel::calculatePlateCurrent1stDerivativeByVp(double vg, double vk, double vp) const
{
    bool conducting;
    const VorlanTerms<double> t = vorlanTerms(params, vg, vk, vp, conducting);
    return conducting ? vorlanByVp(params, t) : 0.0;
}

double VorlanTriodePlateCurrentModel::calculatePlateCurrent1stDerivativeByVk(double vg, double vk, double vp) const
{
    bool conducting;
    const VorlanTerms<double> t = vorlanTerms(params, vg, vk, vp, conducting);
    return conducting ? vorlanByVk(params, t) : 0.0;
}

void VorlanTriodePlateCurrentModel::calculatePlateCurrentAndDerivatives(double* ip, double* dIpdVg, double* dIpdVk,
                                                                       double* dIpdVp, double vg, double vk,
                                                                       double vp) const
{
    bool conducting;
    const VorlanTerms<double> t = vorlanTerms(params, vg, vk, vp, conducting);
    // The terms are formed once and shared by the current and all three slopes. Outside
    // conduction, all four outputs are zero.
    if (!conducting)
    {
        *ip = *dIpdVg = *dIpdVk = *dIpdVp = 0.0;
        return;
    }
    *ip = vorlanCurrent(t, std::sqrt(vorlanCube(t)));
    *dIpdVg = vorlanByVg(params, t);
    *dIpdVk = vorlanByVk(params, t);
    *dIpdVp = vorlanByVp(params, t);
}

// ---- Grid models ----------------------------------------------------------------------------------------

double TriodeGridCurrentModel::calculateGridCurrentDirect(double& vg, double vk, double r, double scale) const
{
    const double old = vg;
    // With the cathode above the grid, no current flows and vg is left unchanged.
    if (vk > old)
        return 0.0;
    // Positive root of u + r * (7.693e-6 u^2 + 3.88e-4 u) = old - vk for u = new - vk.
    const double d = -1923250.0 * r * vk + 1923250.0 * r * old + 9409.0 * r * r + 4.85e7 * r + 6.25e10;
    // This is the quadratic formula with numerator and denominator scaled by 5e8, so r must be
    // nonzero. With old == vk, sqrt(d) = 250000 + 97r, the constant terms cancel, and the result
    // is updated = vk, which returns 0.
    const double updated = (vk * 7693.0 * r + 2000.0 * std::sqrt(d) - 194000.0 * r - 5e8) / (7693.0 * r);
    vg = updated;
    // old - updated equals r times the quadratic current at the new voltage, so the return value
    // is that product times scale. vg is passed by reference and receives the new grid voltage.
    return (old - updated) * scale;
}

namespace {

inline double cohenGridPlateFactor(const CohenTriodeGridCurrentModelParameters& p, double vpk)
{
    // The plate voltage scales the grid current by 1/kig + 1/(1 + kvp * vpk).
    return 1.0 / p.kig + 1.0 / (1.0 + p.kvp * vpk);
}

inline Softplus cohenGridSoftplus(const CohenTriodeGridCurrentModelParameters& p, double vgk)
{
    return softplus(p.cg * vgk - p.cg * p.vgOn);
}

} // namespace

double CohenTriodeGridCurrentModel::calculateGridCurrent(double vg, double vk, double vp) const
{
    const double l = cohenGridSoftplus(params, vg - vk).value;
    const double p = std::pow(l, params.ex) * cohenGridPlateFactor(params, vp - vk);
    // Negative or NaN products clamp to zero current.
    return p > 0.0 ? p : 0.0;
}

double CohenTriodeGridCurrentModel::calculateGridCurrent1stDerivativeByVg(double vg, double vk, double vp) const
{
    const Softplus sp = cohenGridSoftplus(params, vg - vk);
    const double factor = cohenGridPlateFactor(params, vp - vk);
    // Where the current clamps to zero, its slope is zero too.
    if (!(std::pow(sp.value, params.ex) * factor > 0.0))
        return 0.0;
    return params.ex * params.cg * std::pow(sp.value, params.ex - 1.0) * sp.slope * factor;
}

double CohenTriodeGridCurrentModel::calculateGridCurrent1stDerivativeByVp(double vg, double vk, double vp) const
{
    const Softplus sp = cohenGridSoftplus(params, vg - vk);
    const double vpk = vp - vk;
    const double lex = std::pow(sp.value, params.ex);
    if (!(lex * cohenGridPlateFactor(params, vpk) > 0.0))
        return 0.0;
    const double g = 1.0 + params.kvp * vpk;
    // The factor's derivative by vpk is -kvp / g^2, and the softplus term does not depend on vp.
    return -lex * params.kvp / (g * g);
}

double CohenTriodeGridCurrentModel::calculateGridCurrent1stDerivativeByVk(double vg, double vk, double vp) const
{
    const Softplus sp = cohenGridSoftplus(params, vg - vk);
    const double vpk = vp - vk;
    const double lex = std::pow(sp.value, params.ex);
    const double factor = cohenGridPlateFactor(params, vpk);
    if (!(lex * factor > 0.0))
        return 0.0;
    const double g = 1.0 + params.kvp * vpk;
    const double dVg = params.ex * params.cg * std::pow(sp.value, params.ex - 1.0) * sp.slope * factor;
    // vk enters both vgk and vpk with a minus sign, so this slope is -(dVg + dVp), written out.
    return lex * params.kvp / (g * g) - dVg;
}

void CohenTriodeGridCurrentModel::calculateGridCurrentAndDerivatives(double* ig, double* dIgdVg, double* dIgdVk,
                                                                    double* dIgdVp, double vg, double vk,
                                                                    double vp) const
{
    *ig = calculateGridCurrent(vg, vk, vp);
    *dIgdVg = calculateGridCurrent1stDerivativeByVg(vg, vk, vp);
    *dIgdVk = calculateGridCurrent1stDerivativeByVk(vg, vk, vp);
    *dIgdVp = calculateGridCurrent1stDerivativeByVp(vg, vk, vp);
}

double ZoelzerTriodeGridCurrentModel::calculateGridCurrent(double vg, double vk, double) const
{
    const double l = softplus(params.C * (vg - vk)).value;
    // The constant offset shifts the current but none of its slopes.
    return params.G * std::pow(l / params.C, params.gamma) + params.offset;
}

double ZoelzerTriodeGridCurrentModel::calculateGridCurrent1stDerivativeByVg(double vg, double vk, double) const
{
    const Softplus sp = softplus(params.C * (vg - vk));
    return params.G * params.gamma * std::pow(params.C, 1.0 - params.gamma)
           * std::pow(sp.value, params.gamma - 1.0) * sp.slope;
}

double ZoelzerTriodeGridCurrentModel::calculateGridCurrent1stDerivativeByVp(double, double, double) const
{
    return 0.0;
}

double ZoelzerTriodeGridCurrentModel::calculateGridCurrent1stDerivativeByVk(double vg, double vk, double vp) const
{
    return -calculateGridCurrent1stDerivativeByVg(vg, vk, vp);
}

void ZoelzerTriodeGridCurrentModel::calculateGridCurrentAndDerivatives(double* ig, double* dIgdVg, double* dIgdVk,
                                                                      double* dIgdVp, double vg, double vk,
                                                                      double) const
{
    const Softplus sp = softplus(params.C * (vg - vk));
    const double lPow = std::pow(sp.value, params.gamma - 1.0);
    const double cPow = std::pow(params.C, params.gamma - 1.0);
    // C^(1-gamma) is written as 1/cPow, and (l/C)^gamma as l * lPow / (C * cPow), so the current
    // and its slope share two pow calls.
    const double dVg = params.G * params.gamma * lPow * sp.slope / cPow;
    *ig = params.G * sp.value * lPow / (params.C * cPow) + params.offset;
    *dIgdVg = dVg;
    *dIgdVk = -dVg;
    *dIgdVp = 0.0;
}

// The value and slope of the quadratic at x = d let the linear part join it without a jump in
// value or slope. With a = 1, b = 0, c = 0 and d = 2, both are 4, and x = 3 gives 4 + 4 = 8.
QuadraticToLinearTriodeGridCurrentModel::QuadraticToLinearTriodeGridCurrentModel(
    QuadraticToLinearTriodeGridCurrentModelParameters p)
    : params(p), slopeAtD(2.0 * p.a * p.d + p.b), currentAtD(p.a * p.d * p.d + p.b * p.d + p.c)
{
}

double QuadraticToLinearTriodeGridCurrentModel::calculateGridCurrent(double vg, double vk, double) const
{
    const double x = vg - vk;
    // At x = 0 the quadratic also gives c, so the flat part joins it without a jump.
    if (x <= 0.0)
        return params.c;
    if (x < params.d)
        return params.a * x * x + params.b * x + params.c;
    return (x - params.d) * slopeAtD + currentAtD;
}

double QuadraticToLinearTriodeGridCurrentModel::calculateGridCurrent1stDerivativeByVg(double vg, double vk,
                                                                                     double) const
{
    const double x = vg - vk;
    if (x <= 0.0)
        return 0.0;
    if (x < params.d)
        return 2.0 * params.a * x + params.b;
    return slopeAtD;
}

double QuadraticToLinearTriodeGridCurrentModel::calculateGridCurrent1stDerivativeByVp(double, double, double) const
{
    return 0.0;
}

double QuadraticToLinearTriodeGridCurrentModel::calculateGridCurrent1stDerivativeByVk(double vg, double vk,
                                                                                     double vp) const
{
    return -calculateGridCurrent1stDerivativeByVg(vg, vk, vp);
}

void QuadraticToLinearTriodeGridCurrentModel::calculateGridCurrentAndDerivatives(double* ig, double* dIgdVg,
                                                                                double* dIgdVk, double* dIgdVp,
                                                                                double vg, double vk,
                                                                                double) const
{
    const double x = vg - vk;
    double current;
    double slope;
    // The three branches mirror calculateGridCurrent and its vg slope. The vk slope is the
    // negative of the vg slope, and the vp slope is zero.
    if (x <= 0.0)
    {
        current = params.c;
        slope = 0.0;
    }
    else if (x < params.d)
    {
        slope = 2.0 * params.a * x + params.b;
        current = params.a * x * x + params.b * x + params.c;
    }
    else
    {
        slope = slopeAtD;
        current = (x - params.d) * slopeAtD + currentAtD;
    }
    *ig = current;
    *dIgdVg = slope;
    *dIgdVk = -slope;
    *dIgdVp = 0.0;
}

double QuadraticTriodeGridCurrentModel::calculateGridCurrent(double vg, double vk, double) const
{
    const double x = vg - vk;
    // The negated test also sends a NaN x to the flat branch, which returns c.
    if (!(x > 0.0))
        return params.c;
    // Unlike the quadratic-to-linear model, the quadratic goes on growing for large x.
    return params.c + (params.b * x + params.a * x * x);
}

double QuadraticTriodeGridCurrentModel::calculateGridCurrent1stDerivativeByVg(double vg, double vk, double) const
{
    const double x = vg - vk;
    if (!(x > 0.0))
        return 0.0;
    return 2.0 * params.a * x + params.b;
}

double QuadraticTriodeGridCurrentModel::calculateGridCurrent1stDerivativeByVp(double, double, double) const
{
    return 0.0;
}

double QuadraticTriodeGridCurrentModel::calculateGridCurrent1stDerivativeByVk(double vg, double vk,
                                                                             double vp) const
{
    return -calculateGridCurrent1stDerivativeByVg(vg, vk, vp);
}

void QuadraticTriodeGridCurrentModel::calculateGridCurrentAndDerivatives(double* ig, double* dIgdVg, double* dIgdVk,
                                                                        double* dIgdVp, double vg, double vk,
                                                                        double vp) const
{
    const double x = vg - vk;
    // Outside conduction the current is c and all slopes are zero, written here before returning
    // early.
    if (!(x > 0.0))
    {
        *ig = params.c;
        *dIgdVg = *dIgdVk = *dIgdVp = 0.0;
        return;
    }
    *ig = calculateGridCurrent(vg, vk, vp);
    const double dVg = calculateGridCurrent1stDerivativeByVg(vg, vk, vp);
    *dIgdVg = dVg;
    *dIgdVk = -dVg;
    *dIgdVp = 0.0;
}
