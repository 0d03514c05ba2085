#pragma once

// The three equaliser networks written down from their schematics for the nodal solver, with their component
// values worked out here from the stored control settings (the pots' legs, the selectors' positions, the
// interlocks), apart from the models' own code. A response from these circuits is the independent analogue
// truth for the models' coefficients and for the digital sections built from them.

#include "tests/support/NodalSolver.h"

#include <array>
#include <cmath>

namespace oracle {

using testsupport::Circuit;
using testsupport::Complex;

// Selector position of a stored setting (0.005..0.995) with n positions.
inline int position(double setting, int n)
{
    const int k = static_cast<int>(std::floor(n * setting));
    return k > n - 1 ? n - 1 : k;
}

// ---- VOR-1E --------------------------------------------------------------------------------------------------

struct VOR1EValues
{
    double Rhb1, Rhb2, Rq, Lb, Cb, Rhc1, Rhc2, Chc, Rlc, Cla, Rlb, Clb;
};

// Component values from the eight stored settings; `interlocks` as while warping correction is on.
inline VOR1EValues vor1eValues(const std::array<double, 8>& s, bool interlocks = true)
{
    static const double Cb[7] = {1.5e-8, 1.5e-8, 1e-8, 1e-8, 6.8e-9, 6.8e-9, 3.3e-9};
    static const double Lb[7] = {0.175, 0.1, 0.09, 0.065, 0.035, 0.023, 0.015};
    static const double Chc[6] = {1.94e-7, 1.47e-7, 1.15e-7, 9.4e-8, 6.9e-8, 4.7e-8};
    static const double Cla[6] = {1e-7, 4.7e-8, 3.3e-8, 2.2e-8, 1.5e-8, 1e-8};
    static const double Clb[6] = {2.2e-6, 1e-6, 6.8e-7, 4.7e-7, 3.3e-7, 2.2e-7};
    const int boost = position(s[2], 7);
    const int cut = position(s[3], 6);
    const int lo = position(s[7], 6);
    double h = s[1];
    double q = s[4];
    if (interlocks && (cut == 4 || cut == 5) && lo == 4 && h < 0.1)
        h = 0.1;
    if (interlocks && boost == 6 && s[0] < 0.1 && q < 0.5)
        q = 0.5;
    VOR1EValues v;
    v.Rhb1 = (1.0 - s[0]) * 10000.0;
    v.Rhb2 = s[0] * 10000.0;
    v.Rq = q * 2200.0;
    v.Lb = Lb[boost];
    v.Cb = Cb[boost];
    v.Rhc1 = (1.0 - h) * 1000.0;
    v.Rhc2 = h * 1000.0;
    v.Chc = Chc[cut];
    v.Rlc = s[6] * 100000.0;
    v.Cla = Cla[lo];
    v.Rlb = s[5] * 10000.0;
    v.Clb = Clb[lo];
    return v;
}

inline Circuit vor1eCircuit(const VOR1EValues& v)
{
    Circuit c;
    c.voltageSource("in", "gnd", 1.0);
    c.resistor("in", "w", v.Rhb1);
    c.resistor("w", "o", v.Rhb2);
    // The resonant branch: winding 1 Ohm, Rq, Lb, Cb in series.
    c.resistor("w", "b1", 1.0);
    c.resistor("b1", "b2", v.Rq);
    c.inductor("b2", "b3", v.Lb);
    c.capacitor("b3", "o", v.Cb);
    c.resistor("o", "x", v.Rhc1);
    c.resistor("x", "p", v.Rhc2);
    c.resistor("x", "c1", 75.0);
    c.capacitor("c1", "p", v.Chc);
    c.resistor("o", "q", 1000.01);
    c.resistor("q", "out", v.Rlc);
    c.capacitor("q", "out", v.Cla);
    c.resistor("out", "gnd", 10000.01);
    c.resistor("out", "p", 10000.01);
    c.resistor("p", "gnd", v.Rlb);
    c.capacitor("p", "gnd", v.Clb);
    return c;
}

// ---- RAD-5 ---------------------------------------------------------------------------------------------------

struct RAD5Values
{
    double RLa, RLb, LL, CL, RMa, RMb, LM, CM, RHa, RHb, LH, CH;
};

// Component values from the six stored settings; the Mid Cut pot sees the rising taper of its stored value.
inline RAD5Values rad5Values(const std::array<double, 6>& s)
{
    static const double CL[5] = {1.2e-6, 6.8e-7, 3.5e-7, 1.8e-7, 2e-7};
    static const double LL[5] = {0.52, 0.42, 0.28, 0.28, 0.12};
    static const double CM[11] = {1.515e-6, 1e-6, 6.8e-7, 3.5e-7, 2.2e-7, 1.8e-7, 1.8e-7, 8.2e-8, 4.7e-8, 3e-8, 1.5e-8};
    static const double LM[11] = {0.42, 0.277, 0.145, 0.145, 0.108, 0.061, 0.034, 0.034, 0.034, 0.034, 0.034};
    static const double CH[5] = {1.8e-8, 1e-8, 5.9e-9, 3.3e-9, 2.2e-9};
    static const double LH[5] = {0.625, 0.625, 0.477, 0.477, 0.477};
    const double m = 1.0 - 5.5 * s[1] / (4.5 * s[1] + 1.0);
    const int lo = position(s[3], 5);
    const int mid = position(s[4], 11);
    const int hi = position(s[5], 5);
    return {2500.0 * (1.0 - s[0]), 2500.0 * s[0], LL[lo], CL[lo], 2500.0 * m, 2500.0 * (1.0 - m), LM[mid], CM[mid],
            10000.0 * (1.0 - s[2]), 10000.0 * s[2], LH[hi], CH[hi]};
}

inline Circuit rad5Circuit(const RAD5Values& v)
{
    Circuit c;
    c.voltageSource("in", "gnd", 1.0);
    // Lo Boost arm, input to A: RLa, then RLb bridged by LL + CL.
    c.resistor("in", "l", v.RLa);
    c.resistor("l", "a", v.RLb);
    c.inductor("l", "l1", v.LL);
    c.capacitor("l1", "a", v.CL);
    c.resistor("a", "gnd", 1000.0);
    c.resistor("a", "b", 510.0);
    // Mid Cut arm, B to ground: RMa, then RMb bridged by 270 + LM + CM.
    c.resistor("b", "m", v.RMa);
    c.resistor("m", "gnd", v.RMb);
    c.resistor("m", "m1", 270.0);
    c.inductor("m1", "m2", v.LM);
    c.capacitor("m2", "gnd", v.CM);
    // Hi Boost arm, B to the output: RHa, then RHb bridged by LH + CH.
    c.resistor("b", "h", v.RHa);
    c.resistor("h", "out", v.RHb);
    c.inductor("h", "h1", v.LH);
    c.capacitor("h1", "out", v.CH);
    c.resistor("out", "gnd", 5100.0);
    return c;
}

// ---- DIV-3U --------------------------------------------------------------------------------------------------

struct DIV3UValues
{
    bool highPassIn;
    double Chp, Lhp, Clp, Llp;
};

// Component values of the two steps. With heldAsFloat, the values as the model holds them: the
// single-precision numbers nearest to the marked values, except the low-pass capacitors of steps 1 and 10.
inline DIV3UValues div3uValues(double highPassSetting, double lowPassSetting, bool heldAsFloat = false)
{
    static const double Chp[11] = {1.3e-7, 6.15e-6, 4.15e-6, 3.15e-6, 2.15e-6, 1.15e-6, 6.5e-7, 4e-7, 3e-7, 2e-7, 1.5e-7};
    static const double Lhp[11] = {0.02, 0.8, 0.5, 0.39, 0.26, 0.17, 0.078, 0.056, 0.042, 0.028, 0.021};
    static const double Clp[11] = {2.8e-7, 2.42e-7, 1.5e-7, 1.22e-7, 1e-7, 8.8e-8, 6.1e-8, 5e-8, 4.4e-8, 3.5e-8, 1.95e-8};
    static const double Llp[11] = {0.08, 0.052, 0.039, 0.026, 0.02, 0.016, 0.013, 0.01, 0.008, 0.0065, 0.001625};
    // The same decimals as floats (written out: a double rounded through float at run time is not safe from
    // this compiler's vectoriser, which has been seen to drop the rounding).
    static const float ChpF[11] = {1.3e-7f, 6.15e-6f, 4.15e-6f, 3.15e-6f, 2.15e-6f, 1.15e-6f, 6.5e-7f, 4e-7f, 3e-7f, 2e-7f, 1.5e-7f};
    static const float LhpF[11] = {0.02f, 0.8f, 0.5f, 0.39f, 0.26f, 0.17f, 0.078f, 0.056f, 0.042f, 0.028f, 0.021f};
    static const float ClpF[11] = {2.8e-7f, 2.42e-7f, 1.5e-7f, 1.22e-7f, 1e-7f, 8.8e-8f, 6.1e-8f, 5e-8f, 4.4e-8f, 3.5e-8f, 1.95e-8f};
    static const float LlpF[11] = {0.08f, 0.052f, 0.039f, 0.026f, 0.02f, 0.016f, 0.013f, 0.01f, 0.008f, 0.0065f, 0.001625f};
    const int p = position(highPassSetting, 11);
    const int q = position(lowPassSetting, 11);
    if (!heldAsFloat)
        return {p != 0, Chp[p], Lhp[p], Clp[q], Llp[q]};
    return {p != 0, ChpF[p], LhpF[p], (q == 1 || q == 10) ? Clp[q] : ClpF[q], LlpF[q]};
}

// The chain between the 500 Ohm terminations; either T can be left out (highPass, lowPass false).
inline Circuit div3uCircuit(const DIV3UValues& v, bool highPass = true, bool lowPass = true)
{
    Circuit c;
    c.voltageSource("in", "gnd", 1.0);
    c.resistor("in", "h0", 500.0);
    if (highPass && v.highPassIn)
    {
        c.capacitor("h0", "h1", v.Chp);
        c.inductor("h1", "gnd", v.Lhp);
        c.capacitor("h1", "l0", v.Chp);
    }
    else
    {
        c.resistor("h0", "l0", 0.0);
    }
    if (lowPass)
    {
        c.inductor("l0", "l1", v.Llp);
        c.capacitor("l1", "gnd", v.Clp);
        c.inductor("l1", "out", v.Llp);
    }
    else
    {
        c.resistor("l0", "out", 0.0);
    }
    c.resistor("out", "gnd", 500.0);
    return c;
}

} // namespace oracle
