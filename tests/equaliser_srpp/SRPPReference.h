#pragma once

// An SRPP stage written down again from its schematic, apart from the code under test: the published plate
// law of each tube type, the DC operating point found by nested bisection, one sample of the trapezoidal
// circuit solved by a damped Newton with a numerical Jacobian and Gaussian elimination, and the linearised
// circuit for the nodal solver. Everything in long double.

#include <array>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "tests/support/NodalSolver.h"

namespace srppreference {

using Real = long double;

// Published plate law of one triode: with vgk = vg - vk, vpk = vp - vk and E = p6 vgk^2 + p1 vgk + p5 + vpk,
// Ip = (p2 vgk + p4) E^1.5 vpk / (p3 + vpk) while E > 0, else 0.
struct PlateLaw
{
    Real p1, p2, p3, p4, p5, p6;

    Real current(Real vg, Real vk, Real vp) const
    {
        const Real vgk = vg - vk, vpk = vp - vk;
        const Real E = p6 * vgk * vgk + p1 * vgk + p5 + vpk;
        if (E <= 0)
            return 0;
        return (p2 * vgk + p4) * std::pow(E, Real(1.5)) * vpk / (p3 + vpk);
    }
    // Transconductance dIp/dVgk and plate conductance dIp/dVpk by central differences.
    Real gm(Real vgk, Real vpk) const
    {
        const Real h = 1e-4L;
        return (current(vgk + h, 0, vpk) - current(vgk - h, 0, vpk)) / (2 * h);
    }
    Real gp(Real vgk, Real vpk) const
    {
        const Real h = 1e-4L;
        return (current(vgk, 0, vpk + h) - current(vgk, 0, vpk - h)) / (2 * h);
    }
};

// The four types, typed from the tube data sheet of the stage: ECC81, ECC82, ECC83, ECC88.
inline const PlateLaw& plateLaw(int type)
{
    static const PlateLaw laws[4] = {
        {58.55L, 1.758e-07L, 8.12L, 4.034e-06L, 40.0L, 1.6933L},
        {17.43L, 2.1422e-07L, 17.78L, 9.3555e-06L, 25.5L, 0.1435L},
        {89.5544L, 4.171717e-08L, 4.2L, 1.09433e-06L, 50.5L, 0.16L},
        {32.72L, 1.7228e-06L, 4.06L, 2.9697e-05L, 3.0L, 0.2296L},
    };
    return laws[type];
}

// The schematic's parts.
struct Parts
{
    Real B = 250, Rk1 = 470, Rk2 = 1000, RL = 4400, Cc = 4.7e-6L, Cb = 0.00047022L;
};

// Root of an increasing function f on [lo, hi] by bisection to the resolution of long double.
template <class F>
Real bisect(F f, Real lo, Real hi)
{
    for (int i = 0; i < 200 && hi - lo > 0; ++i)
    {
        const Real mid = (lo + hi) / 2;
        if (mid == lo || mid == hi)
            break;
        (f(mid) > 0 ? hi : lo) = mid;
    }
    return (lo + hi) / 2;
}

// DC operating point with the grid at 0 V: both capacitors open, so vOut = 0 and one current I flows up
// through Rk1, the lower triode, Rk2 and the upper triode. For a trial I, vK1 = I Rk1 and the lower plate vP1
// is where the lower triode draws I; the operating current is where the upper triode (grid vP1, cathode
// vP1 + I Rk2, plate B) draws I as well. Returns vK1, vP1, vK2, vOut.
inline std::array<Real, 4> operatingPoint(int type, const Parts& parts = Parts())
{
    const PlateLaw& law = plateLaw(type);
    auto lowerPlate = [&](Real I) {
        const Real vK1 = I * parts.Rk1;
        return bisect([&](Real vP1) { return law.current(0, vK1, vP1) - I; }, vK1, parts.B);
    };
    auto upperExcess = [&](Real I) {
        const Real vP1 = lowerPlate(I);
        return law.current(vP1, vP1 + I * parts.Rk2, parts.B) - I;
    };
    // The upper triode draws less as I grows (its grid falls below its cathode and its plate voltage drops).
    const Real I = bisect([&](Real current) { return -upperExcess(current); }, 0, 0.05L);
    const Real vP1 = lowerPlate(I);
    return {I * parts.Rk1, vP1, vP1 + I * parts.Rk2, 0};
}

// Kirchhoff residuals (A) at the four nodes at DC with the grid at x volts.
inline std::array<Real, 4> dcResiduals(int type, const std::array<Real, 4>& v, Real x = 0, const Parts& p = Parts())
{
    const PlateLaw& law = plateLaw(type);
    const Real ip1 = law.current(x, v[0], v[1]);
    const Real ip2 = law.current(v[1], v[2], p.B);
    return {ip1 - v[0] / p.Rk1, ip1 - (v[2] - v[1]) / p.Rk2, ip2 - (v[2] - v[1]) / p.Rk2, v[3] / p.RL};
}

// The circuit sample by sample: capacitors by the trapezoidal rule, each sample's node equations solved to
// 1e-13 V by a damped Newton with a central-difference Jacobian and Gaussian elimination.
class TransientReference
{
public:
    TransientReference(int tubeType, Real sampleRate, const std::array<Real, 4>& start, Parts parts = Parts())
        : law(plateLaw(tubeType)), p(parts), fs(sampleRate), v(start)
    {
    }

    Real process(Real x)
    {
        const Real Kb = 2 * p.Cb * fs, Kc = 2 * p.Cc * fs;
        const std::array<Real, 4> previous = v;
        auto residuals = [&](const std::array<Real, 4>& u) {
            const Real iCb = Kb * (u[0] - previous[0]) - iCbPrevious;
            const Real iCc = Kc * ((u[2] - u[3]) - (previous[2] - previous[3])) - iCcPrevious;
            const Real ip1 = law.current(x, u[0], u[1]);
            const Real ip2 = law.current(u[1], u[2], p.B);
            const Real iRk2 = (u[2] - u[1]) / p.Rk2;
            return std::array<Real, 4>{u[0] / p.Rk1 + iCb - ip1, iRk2 - ip1, iRk2 + iCc - ip2, iCc - u[3] / p.RL};
        };
        auto norm = [](const std::array<Real, 4>& r) {
            Real n = 0;
            for (Real e : r)
                n += e * e;
            return n;
        };
        std::array<Real, 4> u = previous;
        for (int iteration = 0; iteration < 200; ++iteration)
        {
            const std::array<Real, 4> F = residuals(u);
            Real J[4][5];
            for (int c = 0; c < 4; ++c)
            {
                const Real h = 1e-6L;
                std::array<Real, 4> up = u, down = u;
                up[c] += h;
                down[c] -= h;
                const std::array<Real, 4> Fu = residuals(up), Fd = residuals(down);
                for (int r = 0; r < 4; ++r)
                    J[r][c] = (Fu[r] - Fd[r]) / (2 * h);
            }
            for (int r = 0; r < 4; ++r)
                J[r][4] = F[r];
            const std::array<Real, 4> step = solve(J);
            Real scale = 1, largest = 0;
            for (int halvings = 0; halvings < 40; ++halvings, scale /= 2)
            {
                std::array<Real, 4> trial = u;
                for (int i = 0; i < 4; ++i)
                    trial[i] -= scale * step[i];
                if (norm(residuals(trial)) < norm(F) || halvings == 39)
                {
                    u = trial;
                    break;
                }
            }
            for (Real d : step)
                largest = std::fmax(largest, std::fabs(scale * d));
            if (largest < 1e-13L)
                break;
        }
        iCbPrevious = Kb * (u[0] - previous[0]) - iCbPrevious;
        iCcPrevious = Kc * ((u[2] - u[3]) - (previous[2] - previous[3])) - iCcPrevious;
        v = u;
        return v[3];
    }

    const std::array<Real, 4>& state() const { return v; }

private:
    static std::array<Real, 4> solve(Real m[4][5])
    {
        for (int c = 0; c < 4; ++c)
        {
            int pivot = c;
            for (int r = c + 1; r < 4; ++r)
                if (std::fabs(m[r][c]) > std::fabs(m[pivot][c]))
                    pivot = r;
            for (int k = 0; k < 5; ++k)
                std::swap(m[c][k], m[pivot][k]);
            for (int r = 0; r < 4; ++r)
            {
                if (r == c)
                    continue;
                const Real f = m[r][c] / m[c][c];
                for (int k = c; k < 5; ++k)
                    m[r][k] -= f * m[c][k];
            }
        }
        return {m[0][4] / m[0][0], m[1][4] / m[1][1], m[2][4] / m[2][2], m[3][4] / m[3][3]};
    }

    const PlateLaw& law;
    Parts p;
    Real fs;
    std::array<Real, 4> v;
    Real iCbPrevious = 0, iCcPrevious = 0;
};

// The circuit linearised at a tube type's operating point, for the nodal solver: each triode becomes its
// transconductance gm (from grid-cathode voltage) and its plate conductance gp between plate and cathode;
// the supply is AC ground. Input node "in", output node "out".
inline testsupport::Circuit linearisedCircuit(int type, const Parts& p = Parts())
{
    const std::array<Real, 4> op = operatingPoint(type, p);
    const PlateLaw& law = plateLaw(type);
    const Real gm1 = law.gm(0 - op[0], op[1] - op[0]), gp1 = law.gp(0 - op[0], op[1] - op[0]);
    const Real gm2 = law.gm(op[1] - op[2], p.B - op[2]), gp2 = law.gp(op[1] - op[2], p.B - op[2]);
    testsupport::Circuit c;
    c.voltageSource("in", "0", 1.0);
    c.vccs("p1", "k1", "in", "k1", double(gm1));
    c.resistor("p1", "k1", double(1 / gp1));
    c.resistor("k1", "0", double(p.Rk1));
    c.capacitor("k1", "0", double(p.Cb));
    c.resistor("k2", "p1", double(p.Rk2));
    c.vccs("0", "k2", "p1", "k2", double(gm2));
    c.resistor("0", "k2", double(1 / gp2));
    c.capacitor("k2", "out", double(p.Cc));
    c.resistor("out", "0", double(p.RL));
    return c;
}

// The analogue frequency at which the trapezoidal rule at rate fs shows the response of the digital
// frequency f.
inline double warpedFrequency(double f, double fs)
{
    return fs / M_PI * std::tan(M_PI * f / fs);
}

} // namespace srppreference
