#pragma once

// An independent long-double model of a pentode stage for the tests: the published pentode
// formulas (Koren's plate and screen currents, Zoelzer's grid current) written out from their
// definitions, and the stage's four Kirchhoff node equations solved by Newton's method with a
// central-difference Jacobian and partial pivoting. Nothing here comes from the code under test.

#include <array>
#include <cmath>

namespace tubeoracle
{
typedef long double real;

// One tube's parameters, nominal value times the variant's factor.
struct Tube
{
    real mu, ex, kg1, kg2, kp, kvb; // Koren plate and screen
    real G, C, gamma;               // Zoelzer grid
    real rp, cgk, cgp;              // internals
};

// The nominal tube types (EL34, 6L6, KT88) scaled by `s` (0.975 for variant A, 1.025 for B).
inline Tube tube(int type, real s)
{
    static const real nominal[3][6] = {
        {11.0L, 1.35L, 650.0L, 4200.0L, 60.0L, 24.0L},
        {8.7L, 1.35L, 1460.0L, 4500.0L, 48.0L, 12.0L},
        {8.8L, 1.35L, 730.0L, 4200.0L, 32.0L, 16.0L},
    };
    const real* n = nominal[type];
    return Tube{n[0] * s,          n[1] * s,      n[2] * s,      n[3] * s,    n[4] * s,
                n[5] * s,          0.0003263L * s, 11.99L * s,   1.156L * s,  4700.0L * s,
                2.3e-12L * s,      2.4e-12L * s};
}

// Koren: Ip = E1^ex / kg1 (1 + sgn E1) atan(Vpk / kvb), E1 = Vsk / kp ln(1 + exp(kp (1/mu + Vgk / Vsk))).
inline real plateCurrent(const Tube& t, real vgk, real vsk, real vpk)
{
    const real E1 = vsk / t.kp * std::log1p(std::exp(t.kp * (1.0L / t.mu + vgk / vsk)));
    if (!(E1 > 0.0L))
        return 0.0L;
    return std::pow(E1, t.ex) / t.kg1 * 2.0L * std::atan(vpk / t.kvb);
}

// Koren: Is = (Vgk + Vsk / mu)^ex / kg2 for a positive base.
inline real screenCurrent(const Tube& t, real vgk, real vsk)
{
    const real b = vgk + vsk / t.mu;
    return b > 0.0L ? std::pow(b, t.ex) / t.kg2 : 0.0L;
}

// Zoelzer: Ig = G (ln(1 + exp(C Vgk)) / C)^gamma.
inline real gridCurrent(const Tube& t, real vgk)
{
    return t.G * std::pow(std::log1p(std::exp(t.C * vgk)) / t.C, t.gamma);
}

struct Components
{
    real Vpp, Vss, Rg, Rs, RL, Rk, plateAC, cathodeAC;
};

// The push-pull pair's components.
inline Components pushPullComponents()
{
    return Components{450.0L, 450.0L, 4700.0L, 1000.0L, 2200.0L, 1.0L, 1e50L, 1e50L};
}

typedef std::array<real, 4> Nodes; // vg, vk, vs, vp

// The stage: node equations and their solution.
struct Stage
{
    Tube t;
    Components c;
    bool ac = false;   // with the AC loads to the idle cathode and plate voltages
    Nodes idle{};      // the idle solution (for the AC loads)

    // The current leaving each node through the circuit minus what the tube draws, in amperes:
    // zero at a solution.
    std::array<real, 4> residual(real x, const Nodes& v) const
    {
        const real vgk = v[0] - v[1], vsk = v[2] - v[1], vpk = v[3] - v[1];
        const real Ig = gridCurrent(t, vgk), Is = screenCurrent(t, vgk, vsk), Ip = plateCurrent(t, vgk, vsk, vpk);
        std::array<real, 4> F = {
            (x - v[0]) / c.Rg - Ig,
            v[1] / c.Rk - Ip - Ig - Is,
            (c.Vss - v[2]) / c.Rs - Is,
            (c.Vpp - v[3]) / c.RL - Ip,
        };
        if (ac)
        {
            F[1] += (v[1] - idle[1]) / c.cathodeAC;
            F[3] -= (v[3] - idle[3]) / c.plateAC;
        }
        return F;
    }

    // Newton from `start`; returns the solution (converged to long-double precision).
    Nodes solve(real x, Nodes v) const
    {
        for (int iteration = 0; iteration < 200; ++iteration)
        {
            const std::array<real, 4> F = residual(x, v);
            real J[4][5];
            for (int k = 0; k < 4; ++k)
            {
                const real h = 1e-7L * (1.0L + std::fabs(v[k]));
                Nodes lo = v, hi = v;
                lo[k] -= h;
                hi[k] += h;
                const std::array<real, 4> Fl = residual(x, lo), Fh = residual(x, hi);
                for (int r = 0; r < 4; ++r)
                    J[r][k] = (Fh[r] - Fl[r]) / (2.0L * h);
            }
            for (int r = 0; r < 4; ++r)
                J[r][4] = F[r];
            // Gaussian elimination with partial pivoting.
            for (int col = 0; col < 4; ++col)
            {
                int best = col;
                for (int r = col + 1; r < 4; ++r)
                    if (std::fabs(J[r][col]) > std::fabs(J[best][col]))
                        best = r;
                for (int k = 0; k < 5; ++k)
                    std::swap(J[col][k], J[best][k]);
                for (int r = col + 1; r < 4; ++r)
                {
                    const real f = J[r][col] / J[col][col];
                    for (int k = col; k < 5; ++k)
                        J[r][k] -= f * J[col][k];
                }
            }
            real d[4];
            real largest = 0.0L;
            for (int r = 3; r >= 0; --r)
            {
                real s = J[r][4];
                for (int k = r + 1; k < 4; ++k)
                    s -= J[r][k] * d[k];
                d[r] = s / J[r][r];
                largest = std::fmax(largest, std::fabs(d[r]));
            }
            for (int k = 0; k < 4; ++k)
                v[k] -= d[k];
            if (largest < 1e-15L)
                break;
        }
        return v;
    }

    // The idle point: input -40 V, started from the grid at -40 V, the screen at its supply, the
    // plate at half its supply and the cathode at 0.1 V.
    Nodes solveIdle()
    {
        const bool wasAC = ac;
        ac = false;
        idle = solve(-40.0L, Nodes{-40.0L, 0.1L, c.Vss, c.Vpp / 2.0L});
        ac = wasAC;
        return idle;
    }

    // The solution at x, reached from the idle point in steps of at most 0.5 V.
    Nodes solveFromIdle(real x) const
    {
        Nodes v = idle;
        const int steps = static_cast<int>(std::ceil(std::fabs(x + 40.0L) / 0.5L));
        for (int k = 1; k <= steps; ++k)
            v = solve(-40.0L + (x + 40.0L) * k / steps, v);
        return v;
    }
};

// The push-pull stage of tube type `type` (0 EL34, 1 6L6, 2 KT88), variant A or B, idle solved.
inline Stage pushPullStage(int type, bool variantB)
{
    Stage s{tube(type, variantB ? 1.025L : 0.975L), pushPullComponents()};
    s.ac = true;
    s.solveIdle();
    return s;
}
} // namespace tubeoracle
