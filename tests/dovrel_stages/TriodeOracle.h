#pragma once

#include <cmath>
#include <complex>

#include "pedals/dovrel/TriodeGainStage.h"

// Independent truth for Dovrel's triode stages: the published Koren anode-current law with the
// grid offset, and the stages' node equations, solved directly in long double by a bracketing
// root finder (no tables, no stepping searches, no relaxation). Nothing here calls the code under
// test beyond reading a stage's component values and load line.
namespace DovrelOracle
{
using LD = long double;

// The tube of every Dovrel stage.
inline Triode dovrelTriode()
{
    return Triode{1.0, 300.0, 94.08, 62500.0, 2.3e-12, 2.4e-12, 9e-13, 1.4, 1770.0, 630.0, 216.0, 0.424, 15.0};
}

// Koren: E = (vpk/kp) ln(1 + exp(kp (1/mu + (vgk + vct)/sqrt(kvb + vpk^2)))),
// Ip = (E^ex / kg1) (1 + sgn E).
inline LD koren(const Triode& t, LD vgk, LD vpk)
{
    const LD a = LD(t.kp) * (1.0L / LD(t.mu) + (vgk + LD(t.vct)) / std::sqrt(LD(t.kvb) + vpk * vpk));
    const LD softPlus = a > 0 ? a + std::log1p(std::exp(-a)) : std::log1p(std::exp(a));
    const LD E = vpk / LD(t.kp) * softPlus;
    return E > 0 ? 2.0L * std::pow(E, LD(t.ex)) / LD(t.kg1) : 0.0L;
}

// The root of an increasing function f with f(lo) <= 0 <= f(hi), by regula falsi with the
// Illinois correction (then plain bisection if that stalls), to long double precision.
template <class F>
LD root(F&& f, LD lo, LD hi)
{
    LD flo = f(lo);
    LD fhi = f(hi);
    if (flo > 0 || fhi < 0)
        return NAN;
    int side = 0;
    LD previous = lo;
    for (int i = 0; i < 300; ++i)
    {
        LD m = (fhi - flo) != 0 ? (lo * fhi - hi * flo) / (fhi - flo) : 0.5L * (lo + hi);
        if (!(m > lo && m < hi) || i > 150)
            m = 0.5L * (lo + hi);
        const LD fm = f(m);
        if (fm == 0 || std::fabs(m - previous) <= 1e-17L * (1.0L + std::fabs(m)))
            return m;
        previous = m;
        if (fm > 0)
        {
            hi = m;
            fhi = fm;
            if (side == 1)
                flo *= 0.5L;
            side = 1;
        }
        else
        {
            lo = m;
            flo = fm;
            if (side == -1)
                fhi *= 0.5L;
            side = -1;
        }
    }
    return 0.5L * (lo + hi);
}

// The current at which the tube curve at vgk meets the load line vpk = (Ic - I) R.
inline LD lineCurrent(const Triode& t, LD vgk, LD Ic, LD R)
{
    return root([&](LD i) { return i - koren(t, vgk, (Ic - i) * R); }, 0.0L, Ic);
}

// The DC operating point of a common-cathode stage with its grid at 0 V: the anode current I of
// I = Ip(vgk = -Rk I, vpk = B+ - (Ra + Rk) I).
inline LD idleCurrent(const Triode& t, LD supply, LD Ra, LD Rk)
{
    return root([&](LD i) { return i - koren(t, -Rk * i, supply - (Ra + Rk) * i); }, 0.0L, supply / (Ra + Rk));
}

// The cathode voltage of a follower (anode at the supply, cathode resistor Rk to ground) with
// its grid at vg: vk = Rk Ip(vg - vk, vpk). With fullSupply the anode-cathode voltage is the
// supply itself (as the follower's tables take it), otherwise supply - vk (the whole circuit).
inline LD followerCathode(const Triode& t, LD vg, LD supply, LD Rk, bool fullSupply)
{
    const auto residual = [&](LD vk) { return vk - Rk * koren(t, vg - vk, fullSupply ? supply : supply - vk); };
    const LD hi = std::fmax(vg, 0.0L) + Rk * koren(t, 0.0L, supply) + 1.0L;
    return root(residual, std::fmin(vg, 0.0L) - 1.0L, hi);
}

// The self-bias cathode voltage for a current law current(vgk): vk = Rk current(vg - vk), where
// the current never exceeds maxCurrent for vgk <= 0.
template <class Current>
LD selfBias(Current&& current, LD vg, LD Rk, LD maxCurrent)
{
    const auto residual = [&](LD vk) { return vk - Rk * current(vg - vk); };
    return root(residual, std::fmin(vg, 0.0L) - 1.0L, std::fmax(vg, 0.0L) + Rk * maxCurrent + 1.0L);
}

// The grid law: the grid voltage that an open-circuit input x reaches through Rg when the grid
// draws (vg - vk)^2 / K^2 above the cathode voltage vk (x itself at or below vk).
inline LD gridVoltage(LD x, LD vk, LD Rg)
{
    const LD K = 500.0L / 7.0L;
    const LD d = x - vk;
    if (!(d > 0))
        return x;
    // u solves Rg u^2 / K^2 + u = d, in the form without cancellation.
    return vk + 2.0L * d / (1.0L + std::sqrt(1.0L + 4.0L * Rg * d / (K * K)));
}

// Small-signal transconductance and plate resistance of the Koren law at (vgk, vpk), by central
// differences in long double.
struct SmallSignal
{
    LD gm;
    LD rp;
};
inline SmallSignal smallSignal(const Triode& t, LD vgk, LD vpk)
{
    const LD h = 1e-5L;
    const LD gm = (koren(t, vgk + h, vpk) - koren(t, vgk - h, vpk)) / (2.0L * h);
    const LD gp = (koren(t, vgk, vpk + h) - koren(t, vgk, vpk - h)) / (2.0L * h);
    return {gm, 1.0L / gp};
}

// The model's reading of a stage's tables, solved directly for that stage's load line. Each
// table is read with linear extrapolation beyond its end knots, so beyond them the curve here is
// the straight line through its directly solved values at the two end knots.
//   anodeCurrent(vgk): the anode-current table's curve (the AC load line, or the supply across
//   the tube for a follower);
//   cathodeVoltage(vg): vk = Rk anodeCurrent(vg - vk);
//   threshold: the grid voltage equal to its cathode voltage;
//   gridCurrent(x): the grid current ig = (x - v)/Rg for the cathode voltage
//   vk = Rk ig + cathodeVoltage(v), v the grid law's voltage for x and vk.
class StageModel
{
public:
    StageModel(const TriodeGainStage& stage, bool follower)
        : t(stage.getTriode()), supply(stage.getSupplyVoltage()), Rk(stage.getCathodeResistance()),
          Rg(stage.getGridResistance()), Ic(stage.getAcLineCurrent()), R(-stage.getAcLineFactor()),
          isFollower(follower), anodeKnots(stage.getAnodeCurrentTable()),
          cathodeKnots(stage.getCathodeVoltageTable())
    {
    }

    LD anodeCurrent(LD vgk) const
    {
        return extended(anodeKnots, vgk, [&](LD v) {
            return isFollower ? koren(t, v, supply) : lineCurrent(t, v, Ic, R);
        });
    }
    LD cathodeVoltage(LD vg) const
    {
        return extended(cathodeKnots, vg, [&](LD v) {
            return selfBias([&](LD vgk) { return anodeCurrent(vgk); }, v, Rk, anodeCurrent(0.0L));
        });
    }
    LD threshold() const
    {
        LD hi = 10.0L;
        while (cathodeVoltage(hi) > hi)
            hi *= 2.0L;
        return root([&](LD vg) { return vg - cathodeVoltage(vg); }, 0.0L, hi);
    }
    LD gridCurrent(LD x) const
    {
        LD ig = 0;
        const auto residual = [&](LD vk) {
            const LD v = gridVoltage(x, vk, Rg);
            ig = (x - v) / Rg;
            return vk - (Rk * ig + cathodeVoltage(v));
        };
        const LD hi = std::fmax(x, cathodeVoltage(x)) + 1.0L;
        LD lo = hi - 2.0L * (1.0L + std::fabs(x));
        while (residual(lo) > 0)
            lo -= 2.0L * (hi - lo);
        const LD vk = root(residual, lo, hi);
        residual(vk);
        return ig;
    }
    // The anode voltage on the AC load line for the anode current i.
    LD anodeVoltage(LD i) const { return (Ic - i) * R; }

private:
    // f inside the knot range of a table, the line through f at its two end knots beyond.
    template <class F>
    static LD extended(const CubicSpline* knots, LD v, F&& f)
    {
        const double* x = knots->getX();
        const int n = knots->getSize();
        if (v < x[0])
            return f(x[1]) + (v - x[1]) * (f(x[0]) - f(x[1])) / (LD(x[0]) - x[1]);
        if (v > x[n - 1])
            return f(x[n - 2]) + (v - x[n - 2]) * (f(x[n - 1]) - f(x[n - 2])) / (LD(x[n - 1]) - x[n - 2]);
        return f(v);
    }

    Triode t;
    LD supply, Rk, Rg, Ic, R;
    bool isFollower;
    const CubicSpline* anodeKnots;
    const CubicSpline* cathodeKnots;
};
} // namespace DovrelOracle
