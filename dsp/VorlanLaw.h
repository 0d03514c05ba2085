#pragma once

// The Vorlan plate-current law's terms and partial derivatives, written once for every value type the circuit
// code runs on: a double, or lanes of doubles side by side (any V with the arithmetic operators, a double
// operand standing for itself in every lane). The triode model evaluates it on doubles; a circuit that solves
// two channels at once in vector registers evaluates it on pairs and so gets, in each lane, the model's value
// bit for bit: every term is the same IEEE operations in the same order. P is any record with the law's six
// parameters as members (of type double, or V for a law per lane).

// Terms of the law shared by its operations.
template <class V>
struct VorlanTerms
{
    V vgk;
    V vpk;
    V u;     // effective voltage (muSlope vgk + mu) vgk + vOffset + vpk; the triode conducts while u > 0
    V su;    // sqrt(u)
    V u15;   // sqrt(u)^3
    V q;     // 1 / (vKnee + vpk)
    V f;     // vpk / (vKnee + vpk), the knee factor
    V w;     // k0 + kSlope vgk, the perveance
    V dudVg; // 2 muSlope vgk + mu
};

// The electrode voltages and the effective voltage.
template <class V, class P>
inline VorlanTerms<V> vorlanVoltages(const P& p, V vg, V vk, V vp)
{
    VorlanTerms<V> t;
    t.vgk = vg - vk;
    t.vpk = vp - vk;
    t.u = (p.muSlope * t.vgk + p.mu) * t.vgk + p.vOffset + t.vpk;
    return t;
}

// Whether the triode conducts: u > 0, with the plate not below the cathode and the grid on the side of the
// law's fit where raising it raises the current (mu + 2 muSlope vgk and the perveance k0 + kSlope vgk not
// negative). Beyond those bounds the fit's terms turn back (a plate below its cathode would draw current
// backwards, and a grid far below cut-off would conduct again through the square term), which no triode
// does: it stays cut off there. The current is 0 at each bound, so the law stays continuous (at the square
// term's turn while vpk stays below mu^2 / (4 muSlope) - vOffset, above any plate voltage of the supplies
// the law's tubes run on). A bool for a double, a mask of lanes for pairs.
template <class V, class P>
inline auto vorlanConducts(const P& p, const VorlanTerms<V>& t)
{
    const V zero{};
    return (t.u > zero) & (t.vpk >= zero) & (2.0 * p.muSlope * t.vgk + p.mu >= zero) &
           (p.k0 + p.kSlope * t.vgk >= zero);
}

// The terms of a conducting triode, given sqrt(u).
template <class V, class P>
inline void vorlanConductingTerms(VorlanTerms<V>& t, const P& p, V rootOfU)
{
    t.su = rootOfU;
    t.u15 = t.su * t.su * t.su;
    t.q = 1.0 / (p.vKnee + t.vpk);
    t.f = t.vpk * t.q;
    t.w = p.k0 + p.kSlope * t.vgk;
    t.dudVg = 2.0 * p.muSlope * t.vgk + p.mu;
}

// u^3, whose square root the current takes (u^1.5 as sqrt(u^3) there, as sqrt(u)^3 in the derivatives).
template <class V>
inline V vorlanCube(const VorlanTerms<V>& t)
{
    return t.u * t.u * t.u;
}

// The current, given sqrt(u^3).
template <class V>
inline V vorlanCurrent(const VorlanTerms<V>& t, V rootOfCube)
{
    return t.f * rootOfCube * t.w;
}

template <class V, class P>
inline V vorlanByVg(const P& p, const VorlanTerms<V>& t)
{
    return t.f * (p.kSlope * t.u15 + 1.5 * t.w * t.su * t.dudVg);
}

template <class V, class P>
inline V vorlanByVp(const P& p, const VorlanTerms<V>& t)
{
    return t.w * t.u15 * p.vKnee * t.q * t.q + 1.5 * t.f * t.w * t.su;
}

template <class V, class P>
inline V vorlanByVk(const P& p, const VorlanTerms<V>& t)
{
    return -p.vKnee * t.q * t.q * t.w * t.u15 - t.f * p.kSlope * t.u15 - 1.5 * t.f * t.w * t.su * (t.dudVg + 1.0);
}
