/*
 * Tests the global triode models: the shared composite tube, its Koren plate and Zoelzer grid
 * current models, and the component values behind them. Currents are checked at known points, in
 * cut-off, at zero plate voltage and with NaN input. Each analytic derivative is compared against
 * central differences at operating points that conduct. Other checks cover the order in which the
 * globals are built, the dependence on voltage differences only, the direct grid solution that
 * also moves vg, and that evaluating the models does not allocate.
 */
#include "src/filters/TriodeModel.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
// Read while this test program's own globals are built: if the tube were
// built later than other modules' load-time code, these would see zeros.
const double mySeenPlateResistance = compositeModel.internals.plateResistance;
// The pointer is tested before use, so a plate model that is not yet built reads as 0 and the test
// below fails instead of dereferencing null.
const double mySeenMu = compositeModel.plateModel != nullptr ? compositeModel.plateModel->getMu() : 0.0;

struct Point
{
    // These are absolute node voltages, not voltages relative to the cathode.
    double vg, vk, vp;
};

// Operating points across the working range of a preamp triode where the
// Koren current is above a microampere (further into cut-off ln(1 + e)
// holds too few digits for a difference quotient).
std::vector<Point> conductingPoints()
{
    // There are up to 30 candidates (5 x 2 x 3). For example, vgk 0, vk 1.2 and vpk 150 give the
    // point (1.2, 1.2, 151.2), which is kept only if the Koren current there exceeds 1e-6 A.
    std::vector<Point> points;
    for (double vgk : {-3.0, -1.5, -0.8, 0.0, 0.6})
        for (double vk : {0.0, 1.2})
            for (double vpk : {60.0, 150.0, 280.0})
                if (korenPlateCurrentModel.calculatePlateCurrent(vgk + vk, vk, vpk + vk) > 1e-6)
                    points.push_back({vgk + vk, vk, vpk + vk});
    return points;
}

using Current = std::function<double(double, double, double)>;

// Central difference of f at p along one node voltage, with step h volts.
double centralDifference(const Current& f, Point p, int node, double h)
{
    Point lo = p, hi = p;
    // Node 0, 1 or 2 picks vg, vk or vp. That node is moved down by h in lo and up by h in hi, and
    // the other two are left as they are.
    double* l = node == 0 ? &lo.vg : node == 1 ? &lo.vk : &lo.vp;
    double* u = node == 0 ? &hi.vg : node == 1 ? &hi.vk : &hi.vp;
    *l -= h;
    *u += h;
    // The error of a central difference shrinks with h squared, so the small steps used below give
    // close agreement.
    return (f(hi.vg, hi.vk, hi.vp) - f(lo.vg, lo.vk, lo.vp)) / (2.0 * h);
}

// Checks the three derivative operations of a model against central
// differences of its current: by vg, vk and vp.
void expectDerivativesMatch(const Current& current, const Current derivative[3], const std::vector<Point>& points,
                            double h, const char* what)
{
    const char* names[] = {"vg", "vk", "vp"};
    for (const Point& p : points)
        for (int node = 0; node < 3; ++node)
        {
            const double numeric = centralDifference(current, p, node, h);
            const double analytic = derivative[node](p.vg, p.vk, p.vp);
            // The scale is mostly |analytic|, giving a 1e-5 relative bound. A tiny share of the
            // current and the 1e-15 floor keep a zero derivative from demanding exact equality.
            const double scale = std::fabs(analytic) + 1e-12 * std::fabs(current(p.vg, p.vk, p.vp)) + 1e-15;
            EXPECT_NEAR(analytic, numeric, 1e-5 * scale)
                << what << " by " << names[node] << " at (" << p.vg << ", " << p.vk << ", " << p.vp << ")";
        }
}

void expectPlateDerivativesMatch(const TriodePlateCurrentModel& m, const std::vector<Point>& points, const char* what)
{
    const Current current = [&](double g, double k, double p) { return m.calculatePlateCurrent(g, k, p); };
    const Current derivative[3] = {
        [&](double g, double k, double p) { return m.calculatePlateCurrent1stDerivativeByVg(g, k, p); },
        [&](double g, double k, double p) { return m.calculatePlateCurrent1stDerivativeByVk(g, k, p); },
        [&](double g, double k, double p) { return m.calculatePlateCurrent1stDerivativeByVp(g, k, p); },
    };
    // The plate check steps 1e-4 V on each node.
    expectDerivativesMatch(current, derivative, points, 1e-4, what);
}
} // namespace

TEST(EarlierTriode, SharedTubeIsBuiltBeforeAnyOtherGlobal)
{
    EXPECT_EQ(mySeenPlateResistance, 62500.0);
    // Exact equality shows that the shared tube already held its constants when this file's
    // statics read them.
    EXPECT_EQ(mySeenMu, 94.08);
}

TEST(EarlierTriode, SharedTubeJoinsTheGlobalModelsWithItsInternals)
{
    // These compare addresses, so the composite refers to the global models themselves and not to
    // copies.
    EXPECT_EQ(compositeModel.gridModel, &zoelzerGridCurrentModel);
    EXPECT_EQ(compositeModel.plateModel, &korenPlateCurrentModel);
    EXPECT_EQ(compositeModel.internals.plateResistance, components.plateResistance);
    EXPECT_EQ(compositeModel.internals.gridCathodeCapacitance, components.gridCathodeCapacitance);
    EXPECT_EQ(compositeModel.internals.gridPlateCapacitance, components.gridPlateCapacitance);
    EXPECT_EQ(compositeModel.internals.plateCathodeCapacitance, components.plateCathodeCapacitance);

    EXPECT_EQ(components.plateResistance, 62500.0);
    EXPECT_EQ(components.gridCathodeCapacitance, 2.3e-12);
    EXPECT_EQ(components.gridPlateCapacitance, 2.4e-12);
    EXPECT_EQ(components.plateCathodeCapacitance, 9e-13);

    const KorenTriodePlateCurrentModelParameters& k = korenPlateCurrentModel.params;
    EXPECT_EQ(k.mu, 94.08);
    EXPECT_EQ(k.ex, 1.4);
    EXPECT_EQ(k.kg1, 1770.0);
    EXPECT_EQ(k.kp, 630.0);
    EXPECT_EQ(k.kvb, 216.0);
    EXPECT_EQ(k.vct, 0.424);
    const ZoelzerTriodeGridCurrentModelParameters& z = zoelzerGridCurrentModel.params;
    EXPECT_EQ(z.gamma, 1.156);
    EXPECT_EQ(z.g, 0.0003263);
    EXPECT_EQ(z.c, 11.99);
    EXPECT_EQ(z.offset, 0.0);
    EXPECT_EQ(compositeModel.plateModel->getMu(), 94.08);
}

TEST(EarlierTriode, KorenPlateCurrentAtKnownPoints)
{
    struct Case
    {
        Point p;
        double amperes;
        double tolerance;
    };
    // Each row holds a point, the expected current in amperes and a tolerance. At -5 V on the grid
    // and 100 V on the plate the current is about 4.6e-18 A, which is tiny but not zero.
    const Case cases[] = {
        {{0.0, 0.0, 250.0}, 0.00546, 0.00001},
        {{-1.0, 0.0, 250.0}, 0.00316, 0.00001},
        {{-5.0, 0.0, 100.0}, 4.6e-18, 0.1e-18},
        // Shifting all three nodes together changes nothing.
        {{1.5, 1.5, 251.5}, 0.00546, 0.00001},
    };
    const TriodePlateCurrentModel& m = *compositeModel.plateModel;
    for (const Case& c : cases)
        EXPECT_NEAR(m.calculatePlateCurrent(c.p.vg, c.p.vk, c.p.vp), c.amperes, c.tolerance)
            << c.p.vg << " " << c.p.vk << " " << c.p.vp;
}

TEST(EarlierTriode, KorenIsExactlyZeroWithoutPlateVoltageAndInCutOff)
{
    const TriodePlateCurrentModel& m = korenPlateCurrentModel;
    // These points include zero plate-cathode voltage ({-1, 2, 2}), negative plate voltage ({0, 0,
    // -50}, {3, 1, 0.5}) and deep cut-off (-60 V and -200 V on the grid). Each must give exactly
    // zero current and exactly zero derivatives.
    const Point points[] = {{0.0, 0.0, 0.0},    {-1.0, 2.0, 2.0}, {0.0, 0.0, -50.0}, {3.0, 1.0, 0.5},
                            {-60.0, 0.0, 250.0}, {-200.0, 0.0, 300.0}};
    for (const Point& p : points)
    {
        EXPECT_EQ(m.calculatePlateCurrent(p.vg, p.vk, p.vp), 0.0) << p.vg << " " << p.vk << " " << p.vp;
        EXPECT_EQ(m.calculatePlateCurrent1stDerivativeByVg(p.vg, p.vk, p.vp), 0.0);
        EXPECT_EQ(m.calculatePlateCurrent1stDerivativeByVp(p.vg, p.vk, p.vp), 0.0);
        EXPECT_EQ(m.calculatePlateCurrent1stDerivativeByVk(p.vg, p.vk, p.vp), 0.0);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN on the grid or the plate yields 0, not NaN.
    EXPECT_EQ(m.calculatePlateCurrent(nan, 0.0, 250.0), 0.0);
    EXPECT_EQ(m.calculatePlateCurrent1stDerivativeByVg(0.0, 0.0, nan), 0.0);
}

TEST(EarlierTriode, KorenDerivativesMatchFiniteDifferences)
{
    const std::vector<Point> points = conductingPoints();
    // At least 20 of the 30 candidates must conduct, so the comparison covers a useful spread of
    // points.
    ASSERT_GE(points.size(), 20u);
    expectPlateDerivativesMatch(korenPlateCurrentModel, points, "Koren plate");
}

TEST(EarlierTriode, PlateCurrentsDependOnlyOnVoltageDifferences)
{
    // Ip depends on vk only through Vgk and Vpk, so dIp/dVk = -(dIp/dVg + dIp/dVp).
    const ZoelzerTriodePlateCurrentModel zoelzer({100.0, 1.4, 0.0022, 3.4});
    const TriodePlateCurrentModel* models[] = {&korenPlateCurrentModel, &zoelzer};
    for (const TriodePlateCurrentModel* m : models)
        for (const Point& p : conductingPoints())
        {
            const double byVg = m->calculatePlateCurrent1stDerivativeByVg(p.vg, p.vk, p.vp);
            const double byVp = m->calculatePlateCurrent1stDerivativeByVp(p.vg, p.vk, p.vp);
            const double byVk = m->calculatePlateCurrent1stDerivativeByVk(p.vg, p.vk, p.vp);
            // The bound is relative, 1e-12 of |dIp/dVg + dIp/dVp|.
            EXPECT_NEAR(byVk, -(byVg + byVp), 1e-12 * std::fabs(byVg + byVp));
            // Both derivatives must be positive: the current rises with grid voltage and with
            // plate voltage.
            EXPECT_GT(byVg, 0.0);
            EXPECT_GT(byVp, 0.0);
        }
}

TEST(EarlierTriode, ZoelzerPlateModelAndItsDerivatives)
{
    const ZoelzerTriodePlateCurrentModelParameters params = {100.0, 1.4, 0.0022, 3.4};
    const ZoelzerTriodePlateCurrentModel m(params);
    EXPECT_EQ(m.getMu(), 100.0);
    // Deep in conduction the softplus is its argument: Ip = g (Vpk / mu + Vgk)^gamma.
    const double deep = 0.0022 * std::pow(4.0, 1.4);
    // Worked example: Vpk 400 / mu 100 + Vgk 0 = 4, and 0.0022 x 4^1.4 is about 0.0153 A, checked
    // to 1e-6 relative.
    EXPECT_NEAR(m.calculatePlateCurrent(0.0, 0.0, 400.0), deep, 1e-6 * deep);
    // Far in cut-off almost nothing flows.
    EXPECT_LT(m.calculatePlateCurrent(-10.0, 0.0, 100.0), 1e-9);

    expectPlateDerivativesMatch(m, conductingPoints(), "Zoelzer plate");
}

TEST(EarlierTriode, GridCurrentAtKnownPointsIgnoresThePlate)
{
    const TriodeGridCurrentModel& m = *compositeModel.gridModel;
    for (double vp : {-10.0, 0.0, 100.0, 300.0})
    {
        // Points (1, 0) and (2.5, 1.5) share vgk = 1 and must give the same 3.263e-4 A, while vgk
        // = 0 gives about 1.21e-5 A. The plate voltage, swept from -10 V to 300 V, changes
        // nothing, and the derivative by vp is exactly 0.
        EXPECT_NEAR(m.calculateGridCurrent(1.0, 0.0, vp), 3.263e-4, 0.001e-4) << vp;
        EXPECT_NEAR(m.calculateGridCurrent(2.5, 1.5, vp), 3.263e-4, 0.001e-4) << vp;
        EXPECT_NEAR(m.calculateGridCurrent(0.0, 0.0, vp), 1.21e-5, 0.01e-5) << vp;
        EXPECT_EQ(m.calculateGridCurrent1stDerivativeByVp(0.3, 0.0, vp), 0.0);
    }
    // A fourth parameter of 1e-6 adds exactly that amount to the current of the otherwise
    // identical global model.
    const ZoelzerTriodeGridCurrentModel offset({1.156, 0.0003263, 11.99, 1e-6});
    EXPECT_NEAR(offset.calculateGridCurrent(1.0, 0.0, 0.0), zoelzerGridCurrentModel.calculateGridCurrent(1.0, 0.0, 0.0) + 1e-6,
                1e-18);
}

TEST(EarlierTriode, GridDerivativesMatchFiniteDifferences)
{
    const TriodeGridCurrentModel& m = zoelzerGridCurrentModel;
    const Current current = [&](double g, double k, double p) { return m.calculateGridCurrent(g, k, p); };
    const Current derivative[3] = {
        [&](double g, double k, double p) { return m.calculateGridCurrent1stDerivativeByVg(g, k, p); },
        [&](double g, double k, double p) { return m.calculateGridCurrent1stDerivativeByVk(g, k, p); },
        [&](double g, double k, double p) { return m.calculateGridCurrent1stDerivativeByVp(g, k, p); },
    };
    std::vector<Point> points;
    // There are 14 points from -0.8 V to 2 V grid-cathode at two cathode voltages, with the plate
    // held at 200 V. The step here is 1e-5 V, finer than the plate check's.
    for (double vgk : {-0.8, -0.2, 0.0, 0.1, 0.5, 1.0, 2.0})
        for (double vk : {0.0, 1.5})
            points.push_back({vk + vgk, vk, 200.0});
    expectDerivativesMatch(current, derivative, points, 1e-5, "Zoelzer grid");
}

TEST(EarlierTriode, DirectGridSolutionBalancesTheResistorAndTheGrid)
{
    // With k = 1 / r the returned current flows through r and equals the grid
    // current 3.88e-4 u + 7.693e-6 u^2 at the new u = vg - vk.
    const TriodeGridCurrentModel& m = *compositeModel.gridModel;
    for (double r : {1e3, 33e3, 68e3, 1e6})
        for (double vk : {0.0, 1.1, 2.4})
            for (double drive : {0.01, 0.5, 3.0, 20.0})
            {
                double vg = vk + drive;
                // vg is a variable, not a constant, because the call moves it. The following lines
                // read the new vg - vk and expect it to lie between 0 and the original drive.
                const double current = m.calculateGridCurrentDirect(vg, vk, r, 1.0 / r);
                const double u = vg - vk;
                EXPECT_GT(u, 0.0);
                EXPECT_LT(u, drive);
                const double grid = 3.88e-4 * u + 7.693e-6 * u * u;
                EXPECT_NEAR(current, grid, 1e-9 * (1.0 + grid) + 1e-12)
                    << "r " << r << " vk " << vk << " drive " << drive;
                // The current times r must equal the voltage lost from the drive, so the resistor
                // and the grid carry the same current.
                EXPECT_NEAR(current * r, drive - u, 1e-7 * drive);
            }
    for (double vk : {0.0, 1.3})
    {
        // With no drive the result is zero current, and vg stays at vk.
        double vg = vk;
        EXPECT_NEAR(m.calculateGridCurrentDirect(vg, vk, 68e3, 1.0 / 68e3), 0.0, 1e-12);
        EXPECT_NEAR(vg, vk, 1e-9);
    }
}

TEST(EarlierTriode, ModelsDoNotAllocate)
{
    const TriodeModel& tube = compositeModel;
    const std::vector<Point> points = conductingPoints();
    // Allocations are counted only inside this scope, so the points vector built above does not
    // count.
    testsupport::AllocationScope scope;
    double sum = 0.0;
    for (const Point& p : points)
    {
        sum += tube.plateModel->calculatePlateCurrent(p.vg, p.vk, p.vp);
        sum += tube.plateModel->calculatePlateCurrent1stDerivativeByVk(p.vg, p.vk, p.vp);
        sum += tube.gridModel->calculateGridCurrent1stDerivativeByVg(p.vg, p.vk, p.vp);
        double vg = p.vk + 0.5;
        sum += tube.gridModel->calculateGridCurrentDirect(vg, p.vk, 68e3, 1.0 / 68e3);
    }
    EXPECT_EQ(scope.allocations(), 0u);
    // The sum of every result must be finite.
    EXPECT_TRUE(std::isfinite(sum));
}
