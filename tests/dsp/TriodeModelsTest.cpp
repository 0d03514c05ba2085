#include "dsp/TriodeModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Typical 12AX7-like fits; the values only need to give realistic magnitudes.
const KorenTriodePlateCurrentModel koren({100.0, 1.4, 1060.0, 600.0, 300.0, 0.5});
const CohenTriodePlateCurrentModel cohen({100.0, 1.4, 1060.0, 600.0, 300.0, 0.5, 12.0});
const ZoelzerTriodePlateCurrentModel zoelzerPlate({100.0, 1.4, 2.242e-3, 3.40});
const VorlanTriodePlateCurrentModel vorlan({96.0, 1.5e-7, 18.0, 3.1e-6, 4.0, 0.35});
const CohenTriodeGridCurrentModel cohenGrid({6.0, 100.0, 2000.0, 1.5, 0.4});
const ZoelzerTriodeGridCurrentModel zoelzerGrid({1.374, 6.06e-4, 13.9, 8.9e-8});
const QuadraticToLinearTriodeGridCurrentModel quadraticToLinear({2.0e-4, 1.5e-4, 1.0e-9, 1.2});
const QuadraticTriodeGridCurrentModel quadraticGrid({2.0e-4, 1.5e-4, 1.0e-9});

struct Values
{
    double i;
    double dVg;
    double dVk;
    double dVp;
};

struct Model
{
    std::string name;
    std::function<double(double, double, double)> current;
    std::function<Values(double, double, double)> separate;
    std::function<Values(double, double, double)> combined;
};

Model plateModel(const std::string& name, const TriodePlateCurrentModel& m)
{
    return {name, [&m](double g, double k, double p) { return m.calculatePlateCurrent(g, k, p); },
            [&m](double g, double k, double p) {
                return Values{m.calculatePlateCurrent(g, k, p), m.calculatePlateCurrent1stDerivativeByVg(g, k, p),
                              m.calculatePlateCurrent1stDerivativeByVk(g, k, p),
                              m.calculatePlateCurrent1stDerivativeByVp(g, k, p)};
            },
            [&m](double g, double k, double p) {
                Values v{};
                m.calculatePlateCurrentAndDerivatives(&v.i, &v.dVg, &v.dVk, &v.dVp, g, k, p);
                return v;
            }};
}

Model gridModel(const std::string& name, const TriodeGridCurrentModel& m)
{
    return {name, [&m](double g, double k, double p) { return m.calculateGridCurrent(g, k, p); },
            [&m](double g, double k, double p) {
                return Values{m.calculateGridCurrent(g, k, p), m.calculateGridCurrent1stDerivativeByVg(g, k, p),
                              m.calculateGridCurrent1stDerivativeByVk(g, k, p),
                              m.calculateGridCurrent1stDerivativeByVp(g, k, p)};
            },
            [&m](double g, double k, double p) {
                Values v{};
                m.calculateGridCurrentAndDerivatives(&v.i, &v.dVg, &v.dVk, &v.dVp, g, k, p);
                return v;
            }};
}

std::vector<Model> allModels()
{
    return {plateModel("Koren", koren),          plateModel("Cohen", cohen),
            plateModel("ZoelzerPlate", zoelzerPlate), plateModel("Vorlan", vorlan),
            gridModel("CohenGrid", cohenGrid),    gridModel("ZoelzerGrid", zoelzerGrid),
            gridModel("QuadraticToLinear", quadraticToLinear), gridModel("Quadratic", quadraticGrid)};
}

// Voltage grid over the working range of a preamp triode, cathode away from 0 so that every electrode moves.
template <class F>
void forEachOperatingPoint(F f)
{
    for (double vk = 0.0; vk <= 2.0; vk += 1.0)
        for (double vgk = -6.0; vgk <= 2.0; vgk += 0.37)
            for (double vpk = 5.0; vpk <= 400.0; vpk += 23.0)
                f(vk + vgk, vk, vk + vpk);
}

bool nearRelative(double a, double b, double rel, double abs)
{
    return std::fabs(a - b) <= rel * std::max(std::fabs(a), std::fabs(b)) + abs;
}

} // namespace

TEST(TriodeModels, DerivativesMatchCentralDifferences)
{
    for (const Model& m : allModels())
    {
        SCOPED_TRACE(m.name);
        int checked = 0;
        forEachOperatingPoint([&](double vg, double vk, double vp) {
            const Values v = m.separate(vg, vk, vp);
            const double h = 1e-5;
            // Skip points next to a kink of a piecewise model, where one-sided slopes differ.
            const double vgk = vg - vk;
            if (std::fabs(vgk) < 2 * h || std::fabs(vgk - 1.2) < 2 * h)
                return;
            const double byVg = (m.current(vg + h, vk, vp) - m.current(vg - h, vk, vp)) / (2 * h);
            const double byVk = (m.current(vg, vk + h, vp) - m.current(vg, vk - h, vp)) / (2 * h);
            const double byVp = (m.current(vg, vk, vp + h) - m.current(vg, vk, vp - h)) / (2 * h);
            const double scale = std::fabs(v.dVg) + std::fabs(v.dVp) + 1e-12;
            EXPECT_TRUE(nearRelative(v.dVg, byVg, 1e-5, 1e-6 * scale)) << vg << " " << vk << " " << vp;
            EXPECT_TRUE(nearRelative(v.dVk, byVk, 1e-5, 1e-6 * scale)) << vg << " " << vk << " " << vp;
            EXPECT_TRUE(nearRelative(v.dVp, byVp, 1e-5, 1e-6 * scale)) << vg << " " << vk << " " << vp;
            ++checked;
        });
        EXPECT_GT(checked, 100);
    }
}

TEST(TriodeModels, CombinedOperationEqualsSeparateOperations)
{
    for (const Model& m : allModels())
    {
        SCOPED_TRACE(m.name);
        forEachOperatingPoint([&](double vg, double vk, double vp) {
            const Values s = m.separate(vg, vk, vp);
            const Values c = m.combined(vg, vk, vp);
            EXPECT_TRUE(nearRelative(c.i, s.i, 1e-12, 1e-300));
            EXPECT_TRUE(nearRelative(c.dVg, s.dVg, 1e-12, 1e-300));
            EXPECT_TRUE(nearRelative(c.dVk, s.dVk, 1e-12, 1e-300));
            EXPECT_TRUE(nearRelative(c.dVp, s.dVp, 1e-12, 1e-300));
        });
    }
}

TEST(TriodeModels, CathodeDerivativeIsMinusTheOtherTwo)
{
    for (const Model& m : allModels())
    {
        SCOPED_TRACE(m.name);
        forEachOperatingPoint([&](double vg, double vk, double vp) {
            for (const Values& v : {m.separate(vg, vk, vp), m.combined(vg, vk, vp)})
            {
                const double scale = std::fabs(v.dVg) + std::fabs(v.dVp);
                EXPECT_NEAR(v.dVk, -(v.dVg + v.dVp), 1e-12 * scale + 1e-300);
            }
        });
    }
}

TEST(TriodeModels, ParametersAreTheStoredRecord)
{
    EXPECT_EQ(koren.getParameters(), &koren.params);
    EXPECT_EQ(static_cast<const KorenTriodePlateCurrentModelParameters*>(koren.getParameters())->kp, 600.0);
    EXPECT_EQ(vorlan.getParameters(), &vorlan.params);
    EXPECT_EQ(quadraticToLinear.getParameters(), &quadraticToLinear.params);
    EXPECT_DOUBLE_EQ(koren.invKp, 1.0 / 600.0);
    EXPECT_DOUBLE_EQ(koren.invKg1, 1.0 / 1060.0);
    EXPECT_DOUBLE_EQ(koren.invMu, 1.0 / 100.0);
    EXPECT_DOUBLE_EQ(quadraticToLinear.slopeAtD, 2.0 * 2.0e-4 * 1.2 + 1.5e-4);
}

TEST(TriodeModels, KorenAndCohenCutOffWithoutPlateVoltage)
{
    for (const TriodePlateCurrentModel* m : {static_cast<const TriodePlateCurrentModel*>(&koren),
                                             static_cast<const TriodePlateCurrentModel*>(&cohen)})
    {
        for (double vg : {-3.0, 0.0, 1.0})
        {
            Values v{1, 1, 1, 1};
            m->calculatePlateCurrentAndDerivatives(&v.i, &v.dVg, &v.dVk, &v.dVp, vg, 1.5, 1.5);
            EXPECT_EQ(v.i, 0.0);
            EXPECT_EQ(v.dVg, 0.0);
            EXPECT_EQ(v.dVk, 0.0);
            EXPECT_EQ(v.dVp, 0.0);
            EXPECT_EQ(m->calculatePlateCurrent(vg, 1.5, 1.5), 0.0);
            EXPECT_EQ(m->calculatePlateCurrent1stDerivativeByVp(vg, 1.5, 1.5), 0.0);
            EXPECT_EQ(m->calculatePlateCurrent1stDerivativeByVg(vg, 1.5, 1.5), 0.0);
            EXPECT_EQ(m->calculatePlateCurrent1stDerivativeByVk(vg, 1.5, 1.5), 0.0);
        }
        // Reversed plate voltage conducts nothing either.
        EXPECT_EQ(m->calculatePlateCurrent(0.0, 0.0, -50.0), 0.0);
    }
}

TEST(TriodeModels, VorlanCutOffAndKnee)
{
    // u <= 0: deeply negative grid.
    Values v{1, 1, 1, 1};
    vorlan.calculatePlateCurrentAndDerivatives(&v.i, &v.dVg, &v.dVk, &v.dVp, -20.0, 0.0, 100.0);
    EXPECT_EQ(v.i, 0.0);
    EXPECT_EQ(v.dVg, 0.0);
    EXPECT_EQ(v.dVk, 0.0);
    EXPECT_EQ(v.dVp, 0.0);
    EXPECT_EQ(vorlan.calculatePlateCurrent1stDerivativeByVk(-20.0, 0.0, 100.0), 0.0);

    // vpk = 0 with u > 0 (vgk = 0, so u = vOffset): no current, but the knee gives a plate slope.
    const double u = vorlan.params.vOffset;
    EXPECT_EQ(vorlan.calculatePlateCurrent(2.0, 2.0, 2.0), 0.0);
    EXPECT_DOUBLE_EQ(vorlan.calculatePlateCurrent1stDerivativeByVp(2.0, 2.0, 2.0),
                     vorlan.params.k0 * std::pow(u, 1.5) / vorlan.params.vKnee);
}

// No triode conducts with its plate below its cathode, nor with its grid beyond cut-off, however the law's fit
// turns there: its factor vpk / (vKnee + vpk) goes negative below the cathode (a current flowing backwards),
// its square term in vgk rises again far below cut-off, and its perveance k0 + kSlope vgk goes negative.
// Each case lies where the bare formula gives a current other than 0 (the ECC81 fit's square term turns back
// at vgk = -17.3 V, so at -20 V with 460 V on the plate the formula conducts again); the model gives 0 there
// with zero slopes, and next to each bound on the conducting side a current near 0, so the law stays
// continuous.
TEST(TriodeModels, VorlanConductsOnlyWhereATriodeCan)
{
    const VorlanTriodePlateCurrentModel ecc81({58.55, 1.758e-07, 8.12, 4.034e-06, 40.0, 1.6933});
    const struct
    {
        const char* what;
        const VorlanTriodePlateCurrentModel& model;
        double vg, vk, vp;
        double vgInside, vpInside; // the same point moved just inside the bound
    } cases[] = {
        {"plate below the cathode", vorlan, 10.0, 0.0, -5.0, 10.0, 1e-6},
        {"grid beyond the square term's turn", ecc81, -20.0, 0.0, 460.0, -17.28, 460.0},
        {"negative perveance", vorlan, -300.0, 0.0, 100.0, -20.66, 100.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The published formula as it stands, u > 0 its only condition.
        const VorlanTriodePlateCurrentModelParameters& p = c.model.params;
        const double vgk = c.vg - c.vk, vpk = c.vp - c.vk;
        const double u = (p.muSlope * vgk + p.mu) * vgk + p.vOffset + vpk;
        ASSERT_GT(u, 0.0);
        EXPECT_NE(vpk / (p.vKnee + vpk) * std::pow(u, 1.5) * (p.k0 + p.kSlope * vgk), 0.0);
        Values v{1, 1, 1, 1};
        c.model.calculatePlateCurrentAndDerivatives(&v.i, &v.dVg, &v.dVk, &v.dVp, c.vg, c.vk, c.vp);
        EXPECT_EQ(v.i, 0.0);
        EXPECT_EQ(v.dVg, 0.0);
        EXPECT_EQ(v.dVk, 0.0);
        EXPECT_EQ(v.dVp, 0.0);
        EXPECT_EQ(c.model.calculatePlateCurrent(c.vg, c.vk, c.vp), 0.0);
        EXPECT_EQ(c.model.calculatePlateCurrent1stDerivativeByVk(c.vg, c.vk, c.vp), 0.0);
        EXPECT_LT(std::fabs(c.model.calculatePlateCurrent(c.vgInside, c.vk, c.vpInside)), 1e-6);
    }
}

TEST(TriodeModels, NotANumberGuardsGiveZeroOrTheRestCurrent)
{
    const double nan = std::nan("");
    EXPECT_EQ(koren.calculatePlateCurrent(nan, 0.0, 200.0), 0.0);
    EXPECT_EQ(cohen.calculatePlateCurrent(nan, 0.0, 200.0), 0.0);
    EXPECT_EQ(vorlan.calculatePlateCurrent(nan, 0.0, 200.0), 0.0);
    EXPECT_EQ(cohenGrid.calculateGridCurrent(nan, 0.0, 200.0), 0.0);
    EXPECT_EQ(quadraticGrid.calculateGridCurrent(nan, 0.0, 200.0), 1.0e-9);
    Values v{1, 1, 1, 1};
    quadraticGrid.calculateGridCurrentAndDerivatives(&v.i, &v.dVg, &v.dVk, &v.dVp, nan, 0.0, 200.0);
    EXPECT_EQ(v.i, 1.0e-9);
    EXPECT_EQ(v.dVg, 0.0);
}

TEST(TriodeModels, QuadraticToLinearJoinsSmoothly)
{
    const double d = quadraticToLinear.params.d;
    const double eps = 1e-9;
    const double below = quadraticToLinear.calculateGridCurrent(d - eps, 0.0, 0.0);
    const double above = quadraticToLinear.calculateGridCurrent(d + eps, 0.0, 0.0);
    EXPECT_NEAR(below, above, 3.0 * eps * quadraticToLinear.slopeAtD);
    EXPECT_NEAR(quadraticToLinear.calculateGridCurrent1stDerivativeByVg(d - eps, 0.0, 0.0),
                quadraticToLinear.calculateGridCurrent1stDerivativeByVg(d + eps, 0.0, 0.0), 1e-12);
    EXPECT_EQ(quadraticToLinear.calculateGridCurrent(0.0, 0.0, 0.0), quadraticToLinear.params.c);
    EXPECT_EQ(quadraticToLinear.calculateGridCurrent(-4.0, 0.0, 0.0), quadraticToLinear.params.c);
    EXPECT_EQ(quadraticToLinear.calculateGridCurrent1stDerivativeByVg(-4.0, 0.0, 0.0), 0.0);
    EXPECT_EQ(quadraticToLinear.calculateGridCurrent1stDerivativeByVp(3.0, 0.0, 0.0), 0.0);
}

TEST(TriodeModels, GridCurrentDirectRelaxesTheGridNode)
{
    for (const TriodeGridCurrentModel* m :
         {static_cast<const TriodeGridCurrentModel*>(&cohenGrid), static_cast<const TriodeGridCurrentModel*>(&zoelzerGrid),
          static_cast<const TriodeGridCurrentModel*>(&quadraticToLinear),
          static_cast<const TriodeGridCurrentModel*>(&quadraticGrid)})
    {
        double vg = 1.0;
        EXPECT_EQ(m->calculateGridCurrentDirect(vg, 2.0, 1e5, 1e-5), 0.0);
        EXPECT_EQ(vg, 1.0);

        vg = 3.25;
        EXPECT_NEAR(m->calculateGridCurrentDirect(vg, 3.25, 1e5, 1e-5), 0.0, 1e-15);
        EXPECT_NEAR(vg, 3.25, 1e-9);

        for (double r : {1e3, 68e3, 1e6})
        {
            const double vk = 1.5;
            const double old = 4.0;
            vg = old;
            const double current = m->calculateGridCurrentDirect(vg, vk, r, 1.0 / r);
            const double u = vg - vk;
            EXPECT_GT(u, 0.0);
            EXPECT_LT(vg, old);
            EXPECT_NEAR(u + r * (7.693e-6 * u * u + 3.88e-4 * u), old - vk, 1e-9);
            EXPECT_NEAR(current, (old - vg) / r, 1e-18);
        }
    }
}

// Large arguments of the exponentials: the currents and their slopes stay finite and follow the plain
// formula (evaluated here in long double, where it does not overflow yet).
TEST(TriodeModels, LargeExponentArgumentsStayFinite)
{
    struct Case
    {
        const char* name;
        std::function<Values(double, double, double)> eval;
        double vg;
        double vk;
        double vp;
    };
    const std::vector<Model> models = allModels();
    const Case cases[] = {
        {"Koren", models[0].combined, 2000.0, 0.0, 50.0},
        {"KorenSeparate", models[0].separate, 2000.0, 0.0, 50.0},
        {"Cohen", models[1].combined, 2000.0, 0.0, 50.0},
        {"ZoelzerPlate", models[2].separate, 300.0, 0.0, 200.0},
        {"ZoelzerPlateCombined", models[2].combined, 300.0, 0.0, 200.0},
        {"CohenGrid", models[4].combined, 200.0, 0.0, 100.0},
        {"ZoelzerGrid", models[5].combined, 100.0, 0.0, 100.0},
        {"ZoelzerGridSeparate", models[5].separate, 100.0, 0.0, 100.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Values v = c.eval(c.vg, c.vk, c.vp);
        EXPECT_TRUE(std::isfinite(v.i));
        EXPECT_TRUE(std::isfinite(v.dVg));
        EXPECT_TRUE(std::isfinite(v.dVk));
        EXPECT_TRUE(std::isfinite(v.dVp));
        EXPECT_GT(v.i, 0.0);
    }

    // Zoelzer grid: ln(1 + e^x) = x to double precision far out, so Ig = G (vgk)^gamma + offset.
    const double vgk = 100.0;
    const double expected = 6.06e-4 * std::pow(vgk, 1.374) + 8.9e-8;
    EXPECT_NEAR(zoelzerGrid.calculateGridCurrent(vgk, 0.0, 0.0), expected, 1e-12 * expected);

    // Across the point where e^x overflows the current is continuous and monotone (Koren plate, x = kp *
    // (1/mu + (vgk + vct) / s) crosses about 709.78).
    const double vpk = 50.0;
    const double s = std::sqrt(vpk * vpk + 300.0);
    const double vgkAtOverflow = (709.78 / 600.0 - 0.01) * s - 0.5;
    double previous = 0.0;
    for (double dv = -0.05; dv <= 0.05; dv += 0.001)
    {
        const double ip = koren.calculatePlateCurrent(vgkAtOverflow + dv, 0.0, vpk);
        EXPECT_TRUE(std::isfinite(ip));
        EXPECT_GT(ip, previous);
        if (previous > 0.0)
        {
            EXPECT_LT(ip - previous, 1e-3 * ip);
        }
        previous = ip;
    }
}

// Where e^x does not overflow, the values are those of the plain formula (evaluated in long double).
TEST(TriodeModels, StableFormKeepsThePlainValues)
{
    forEachOperatingPoint([&](double vg, double vk, double vp) {
        const long double vgk = vg - vk;
        const long double vpk = vp - vk;
        const long double s = std::sqrt(vpk * vpk + 300.0L);
        const long double e = std::exp(600.0L * (1.0L / 100.0L + (vgk + 0.5L) / s));
        const long double e1 = (vpk / 600.0L) * std::log1p(e);
        const double plain = e1 > 0.0L ? static_cast<double>(2.0L * std::pow(e1, 1.4L) / 1060.0L) : 0.0;
        EXPECT_TRUE(nearRelative(koren.calculatePlateCurrent(vg, vk, vp), plain, 1e-13, 0.0));

        const long double eg = std::exp(13.9L * vgk);
        const double plainGrid = static_cast<double>(6.06e-4L * std::pow(std::log1p(eg) / 13.9L, 1.374L) + 8.9e-8L);
        EXPECT_TRUE(nearRelative(zoelzerGrid.calculateGridCurrent(vg, vk, vp), plainGrid, 1e-13, 0.0));
    });
}

// The current generation's plate and grid models against their published formulas, each written
// out here in long double with its derivatives taken by hand (the chain rule through the model's
// inner variables), at every operating point: a wrong constant, sign or exponent in a model, its
// derivatives or its combined operation shows here even where it would agree with its own finite
// differences.
TEST(TriodeModels, ValuesAreThePublishedFormulas)
{
    using LD = long double;
    struct Expected
    {
        LD i, dVg, dVk, dVp;
    };
    // Cohen plate: mu, ex, kg1, kp, kvb, vct, kvb2 as built above.
    auto cohenPlate = [](LD vgk, LD vpk) {
        const LD mu = 100, ex = 1.4L, kg1 = 1060, kp = 600, kvb = 300, vct = 0.5L, kvb2 = 12;
        const LD s = std::sqrt(vpk * vpk + kvb + kvb2 * vpk);
        const LD e = std::exp(kp * (1 / mu + (vgk + vct) / s));
        const LD L = std::log1p(e);
        const LD sigma = e / (1 + e);
        const LD E1 = vpk / kp * L;
        if (!(E1 > 0))
            return Expected{0, 0, 0, 0};
        const LD dIdE1 = 2 * ex * std::pow(E1, ex - 1) / kg1;
        const LD dE1dVgk = vpk * sigma / s;
        const LD dE1dVpk = L / kp - vpk * sigma * (vgk + vct) * (2 * vpk + kvb2) / (2 * s * s * s);
        const LD dVg = dIdE1 * dE1dVgk, dVp = dIdE1 * dE1dVpk;
        return Expected{2 * std::pow(E1, ex) / kg1, dVg, -(dVg + dVp), dVp};
    };
    // Zoelzer plate: mu, gamma, G, C.
    auto zoelzerPlateFormula = [](LD vgk, LD vpk) {
        const LD mu = 100, gamma = 1.4L, G = 2.242e-3L, C = 3.40L;
        const LD e = std::exp(C * (vpk / mu + vgk));
        const LD L = std::log1p(e);
        const LD dVg = G * gamma * std::pow(L / C, gamma - 1) * e / (1 + e);
        return Expected{G * std::pow(L / C, gamma), dVg, -(1 + 1 / mu) * dVg, dVg / mu};
    };
    // Vorlan plate: mu, kSlope, vKnee, k0, vOffset, muSlope.
    auto vorlanFormula = [](LD vgk, LD vpk) {
        const LD mu = 96, kSlope = 1.5e-7L, vKnee = 18, k0 = 3.1e-6L, vOffset = 4, muSlope = 0.35L;
        const LD u = (muSlope * vgk + mu) * vgk + vOffset + vpk;
        if (!(u > 0))
            return Expected{0, 0, 0, 0};
        const LD f = vpk / (vKnee + vpk), w = k0 + kSlope * vgk, u15 = std::pow(u, 1.5L);
        const LD dudVgk = 2 * muSlope * vgk + mu;
        const LD dVg = f * (kSlope * u15 + 1.5L * w * std::sqrt(u) * dudVgk);
        const LD dVp = vKnee / ((vKnee + vpk) * (vKnee + vpk)) * u15 * w + 1.5L * f * w * std::sqrt(u);
        return Expected{f * u15 * w, dVg, -(dVg + dVp), dVp};
    };
    // Cohen grid: cg, kvp, kig, ex, vgOn.
    auto cohenGridFormula = [](LD vgk, LD vpk) {
        const LD cg = 6, kvp = 100, kig = 2000, ex = 1.5L, vgOn = 0.4L;
        const LD e = std::exp(cg * vgk - cg * vgOn);
        const LD L = std::log1p(e);
        const LD plate = 1 / kig + 1 / (1 + kvp * vpk);
        const LD P = std::pow(L, ex) * plate;
        if (!(P > 0))
            return Expected{0, 0, 0, 0};
        const LD dVg = ex * std::pow(L, ex - 1) * cg * e / (1 + e) * plate;
        const LD dVp = -std::pow(L, ex) * kvp / ((1 + kvp * vpk) * (1 + kvp * vpk));
        return Expected{P, dVg, -(dVg + dVp), dVp};
    };
    // Zoelzer grid: gamma, G, C, offset.
    auto zoelzerGridFormula = [](LD vgk, LD) {
        const LD gamma = 1.374L, G = 6.06e-4L, C = 13.9L, offset = 8.9e-8L;
        const LD e = std::exp(C * vgk);
        const LD L = std::log1p(e);
        const LD dVg = G * gamma * std::pow(L / C, gamma - 1) * e / (1 + e);
        return Expected{G * std::pow(L / C, gamma) + offset, dVg, -dVg, 0};
    };
    struct Case
    {
        Model model;
        std::function<Expected(LD, LD)> formula;
    };
    const Case cases[] = {{plateModel("Cohen", cohen), cohenPlate},
                          {plateModel("ZoelzerPlate", zoelzerPlate), zoelzerPlateFormula},
                          {plateModel("Vorlan", vorlan), vorlanFormula},
                          {gridModel("CohenGrid", cohenGrid), cohenGridFormula},
                          {gridModel("ZoelzerGrid", zoelzerGrid), zoelzerGridFormula}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.model.name);
        int conducting = 0;
        forEachOperatingPoint([&](double vg, double vk, double vp) {
            const Expected x = c.formula(LD(vg) - LD(vk), LD(vp) - LD(vk));
            const double scale = double(std::fabs(x.dVg) + std::fabs(x.dVp));
            for (const Values& v : {c.model.separate(vg, vk, vp), c.model.combined(vg, vk, vp)})
            {
                ASSERT_TRUE(nearRelative(v.i, double(x.i), 1e-11, 1e-300)) << vg << " " << vk << " " << vp;
                ASSERT_TRUE(nearRelative(v.dVg, double(x.dVg), 1e-10, 1e-13 * scale)) << vg << " " << vk << " " << vp;
                ASSERT_TRUE(nearRelative(v.dVk, double(x.dVk), 1e-10, 1e-13 * scale)) << vg << " " << vk << " " << vp;
                ASSERT_TRUE(nearRelative(v.dVp, double(x.dVp), 1e-10, 1e-13 * scale)) << vg << " " << vk << " " << vp;
            }
            conducting += x.i > 0;
        });
        EXPECT_GT(conducting, 100);
    }
}
