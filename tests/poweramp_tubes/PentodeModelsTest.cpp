/*
 * Checks the six output-tube variants (three types, each with an A factor of 0.975 and a B factor
 * of 1.025) against nominal data and against long-double reference formulas from tubeoracle. Each
 * row of tubes() bundles one variant's internals, screen, plate and grid current models and the
 * combined PentodeModel that points at them. The tests compare the stored parameters with nominal
 * times factor, the currents with the reference at a grid of operating points, and the derivatives
 * with central differences of the reference. They also cover cut-off, the fused
 * current-and-derivatives call, and whether the tube globals are already built when this program's
 * own globals are.
 */
#include "poweramp/tubes/PentodeModels.h"
#include "tests/poweramp_tubes/support/PentodeOracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using tubeoracle::real;

namespace
{
// Read while this test program's own globals are built: a tube built later than other modules'
// load-time code would show zeros here.
const double mySeenMu = plateCurrentModelKT88_B.getMu();
// Both expected values are variant products: 8.8 x 1.025 gives 9.02 and 4700 x 0.975 gives 4582.5,
// and AreInPlaceBeforeAnyOtherGlobal compares them exactly.
const double mySeenPlateResistance = pentodeModel6L6_A.internals.plateResistance;

// Holds references, not copies, so the tests read the very globals the library defines; type
// indexes the nominal table (0 EL34, 1 6L6, 2 KT88) and the oracle, variantB selects the factor.
struct Row
{
    const char* name;
    int type;
    bool variantB;
    const PentodeInternals& internals;
    const KorenPentodeScreenCurrentModel& screen;
    const KorenPentodePlateCurrentModel& plate;
    const ZoelzerPentodeGridCurrentModel& grid;
    const PentodeModel& model;
};

// Function-local static, built once on first call; the rows then live for the rest of the program.
const std::vector<Row>& tubes()
{
    static const std::vector<Row> rows = {
        {"EL34 A", 0, false, internalsEL34_A, screenCurrentModelEL34_A, plateCurrentModelEL34_A,
         gridCurrentModelEL34_A, pentodeModelEL34_A},
        {"6L6 A", 1, false, internalsGC6L6_A, screenCurrentModelGC6L6_A, plateCurrentModelGC6L6_A,
         gridCurrentModelGC6L6_A, pentodeModel6L6_A},
        {"KT88 A", 2, false, internalsKT88_A, screenCurrentModelKT88_A, plateCurrentModelKT88_A,
         gridCurrentModelKT88_A, pentodeModelKT88_A},
        {"EL34 B", 0, true, internalsEL34_B, screenCurrentModelEL34_B, plateCurrentModelEL34_B,
         gridCurrentModelEL34_B, pentodeModelEL34_B},
        {"6L6 B", 1, true, internalsGC6L6_B, screenCurrentModelGC6L6_B, plateCurrentModelGC6L6_B,
         gridCurrentModelGC6L6_B, pentodeModel6L6_B},
        {"KT88 B", 2, true, internalsKT88_B, screenCurrentModelKT88_B, plateCurrentModelKT88_B,
         gridCurrentModelKT88_B, pentodeModelKT88_B},
    };
    return rows;
}

// value * factor computed at run time in double precision.
double scaled(double value, double factor)
{
    // Volatile operands stop the compiler from folding or contracting the product, so the result
    // is the same rounded double a run-time multiply gives, which EXPECT_EQ needs.
    volatile double v = value;
    volatile double f = factor;
    return v * f;
}

struct Point
{
    // Absolute node voltages; the models and the oracle work from their differences to vk.
    double vg, vk, vs, vp;
};

// Operating points over an output tube's working range: grid from deep cut-off to positive,
// screen and plate from low to full supply, cathode at 0 and lifted.
std::vector<Point> workingPoints()
{
    // 7 x 2 x 3 x 4 = 168 points, each built from cathode-relative voltages plus vk; for example
    // vgk -20 with vk 0.3, vsk 120 and vpk 8 gives vg -19.7, vs 120.3, vp 8.3.
    std::vector<Point> points;
    for (double vgk : {-80.0, -45.0, -20.0, -5.0, 0.0, 4.0, 15.0})
        for (double vk : {0.0, 0.3})
            for (double vsk : {120.0, 300.0, 450.0})
                for (double vpk : {8.0, 60.0, 250.0, 440.0})
                    points.push_back({vgk + vk, vk, vsk + vk, vpk + vk});
    return points;
}

// The model side takes a Point in double precision, the reference side four long-double node
// voltages.
typedef std::function<double(const Point&)> Current;
typedef std::function<real(real vg, real vk, real vs, real vp)> ExactCurrent;

// The four derivative operations against central differences of the long-double published
// current, node by node (vg, vk, vs, vp), where the current is large enough to differentiate.
void expectDerivatives(const char* what, const ExactCurrent& exact, const Current derivative[4],
                       const std::vector<Point>& points)
{
    const char* names[] = {"vg", "vk", "vs", "vp"};
    // Counts node comparisons made, so a point list that is all cut-off cannot pass unnoticed.
    int checked = 0;
    for (const Point& p : points)
    {
        const real v[4] = {p.vg, p.vk, p.vs, p.vp};
        const real current = exact(v[0], v[1], v[2], v[3]);
        // Written as a negated comparison so a not-a-number current is skipped too, along with
        // cut-off points whose tiny current gives no usable difference.
        if (!(current > 1e-9L))
            continue;
        for (int node = 0; node < 4; ++node)
        {
            // A 0.1 mV step; in long double the central difference's error grows with h squared,
            // well under the 1e-6 relative tolerance.
            const real h = 1e-4L;
            real lo[4] = {v[0], v[1], v[2], v[3]}, hi[4] = {v[0], v[1], v[2], v[3]};
            lo[node] -= h;
            hi[node] += h;
            const real numeric =
                (exact(hi[0], hi[1], hi[2], hi[3]) - exact(lo[0], lo[1], lo[2], lo[3])) / (2.0L * h);
            const double analytic = derivative[node](p);
            // The 1e-9 x current term keeps the tolerance above zero where the true slope is zero,
            // as for the screen current by vp.
            const double scale = std::fabs(static_cast<double>(numeric)) + 1e-9 * static_cast<double>(current);
            EXPECT_NEAR(analytic, static_cast<double>(numeric), 1e-6 * scale)
                << what << " by " << names[node] << " at vg " << p.vg << " vk " << p.vk << " vs " << p.vs << " vp "
                << p.vp;
            ++checked;
        }
    }
    // Each conducting point adds four checks, so more than 40 needs at least eleven conducting
    // points.
    EXPECT_GT(checked, 40) << what;
}
} // namespace

TEST(PentodeTubes, AreInPlaceBeforeAnyOtherGlobal)
{
    EXPECT_EQ(mySeenMu, 9.02);
    EXPECT_EQ(mySeenPlateResistance, 4582.5);
}

TEST(PentodeTubes, StoreEveryNominalValueTimesTheVariantFactor)
{
    struct Nominal
    {
        double mu, ex, kg1, kg2, kp, kvb;
    };
    // Indexed by Row::type; the six fields are the nominal plate-current parameters before the
    // variant factor.
    const Nominal nominal[3] = {{11, 1.35, 650, 4200, 60, 24}, {8.7, 1.35, 1460, 4500, 48, 12}, {8.8, 1.35, 730, 4200, 32, 16}};
    for (const Row& t : tubes())
    {
        SCOPED_TRACE(t.name);
        const double f = t.variantB ? 1.025 : 0.975;
        const Nominal& n = nominal[t.type];
        const KorenPentodePlateCurrentModelParameters& p = t.plate.params;
        EXPECT_EQ(p.mu, scaled(n.mu, f));
        EXPECT_EQ(p.ex, scaled(n.ex, f));
        EXPECT_EQ(p.kg1, scaled(n.kg1, f));
        EXPECT_EQ(p.kg2, scaled(n.kg2, f));
        EXPECT_EQ(p.kp, scaled(n.kp, f));
        EXPECT_EQ(p.kvb, scaled(n.kvb, f));
        // vct is stored as 0 and is not scaled.
        EXPECT_EQ(p.vct, 0.0);
        EXPECT_EQ(t.plate.getMu(), p.mu);
        const KorenPentodeScreenCurrentModelParameters& s = t.screen.params;
        // The screen model shares mu, ex and kg2 with the plate model of the same variant.
        EXPECT_EQ(s.mu, p.mu);
        EXPECT_EQ(s.ex, p.ex);
        EXPECT_EQ(s.kg2, p.kg2);
        const ZoelzerPentodeGridCurrentModelParameters& g = t.grid.params;
        // The grid parameters and the internals have the same nominal values for all three types;
        // only the factor differs.
        EXPECT_EQ(g.G, scaled(0.0003263, f));
        EXPECT_EQ(g.C, scaled(11.99, f));
        EXPECT_EQ(g.gamma, scaled(1.156, f));
        EXPECT_EQ(g.offset, 0.0);
        EXPECT_EQ(t.internals.plateResistance, scaled(4700, f));
        EXPECT_EQ(t.internals.gridCathodeCapacitance, scaled(2.3e-12, f));
        EXPECT_EQ(t.internals.gridPlateCapacitance, scaled(2.4e-12, f));
        EXPECT_EQ(t.internals.plateCathodeCapacitance, scaled(9e-13, f));

        // Each model points at its own row's models and carries a copy of its internals.
        EXPECT_EQ(t.model.grid, &t.grid);
        EXPECT_EQ(t.model.screen, &t.screen);
        EXPECT_EQ(t.model.plate, &t.plate);
        EXPECT_EQ(t.model.internals.plateResistance, t.internals.plateResistance);
        EXPECT_EQ(t.model.internals.gridCathodeCapacitance, t.internals.gridCathodeCapacitance);
        EXPECT_EQ(t.model.internals.gridPlateCapacitance, t.internals.gridPlateCapacitance);
        EXPECT_EQ(t.model.internals.plateCathodeCapacitance, t.internals.plateCathodeCapacitance);
    }
    // The stored products, not the decimal values: 650 x 1.025 is 666.2499999999999.
    EXPECT_EQ(plateCurrentModelEL34_B.params.kg1, 666.2499999999999);
    EXPECT_NE(plateCurrentModelEL34_B.params.kg1, 666.25);
    // 8.8 x 1.025 rounds to the same double as the literal 9.02, which is why mySeenMu can be
    // compared exactly.
    EXPECT_EQ(plateCurrentModelKT88_B.getMu(), 9.02);
    // Approximate checks: 1460 x 0.975 = 1423.5, 0.0003263 x 0.975 = 0.0003181425, 1.156 x 1.025 =
    // 1.1849, 2.3e-12 x 1.025 = 2.3575e-12.
    EXPECT_DOUBLE_EQ(plateCurrentModelGC6L6_A.params.kg1, 1423.5);
    EXPECT_DOUBLE_EQ(gridCurrentModelEL34_A.params.G, 0.0003181425);
    EXPECT_DOUBLE_EQ(gridCurrentModelEL34_B.params.gamma, 1.1849);
    EXPECT_DOUBLE_EQ(internalsKT88_B.gridCathodeCapacitance, 2.3575e-12);
}

TEST(PentodeModels, CurrentsAreThePublishedFormulas)
{
    for (const Row& t : tubes())
    {
        SCOPED_TRACE(t.name);
        // The oracle is given the factor in long double, so its parameters carry more digits than
        // the stored doubles.
        const tubeoracle::Tube o = tubeoracle::tube(t.type, t.variantB ? 1.025L : 0.975L);
        for (const Point& p : workingPoints())
        {
            const real vgk = static_cast<real>(p.vg) - p.vk, vsk = static_cast<real>(p.vs) - p.vk,
                       vpk = static_cast<real>(p.vp) - p.vk;
            const real ip = tubeoracle::plateCurrent(o, vgk, vsk, vpk);
            const real is = tubeoracle::screenCurrent(o, vgk, vsk);
            const real ig = tubeoracle::gridCurrent(o, vgk);
            // Relative to the current; near cut-off ln(1 + q) in double precision keeps only the
            // digits of q that 1 + q holds, a relative error of about 1e-16 / q.
            const real L = std::log1p(std::exp(o.kp * (1.0L / o.mu + vgk / vsk)));
            EXPECT_NEAR(t.plate.calculatePlateCurrent(p.vg, p.vk, p.vs, p.vp), static_cast<double>(ip),
                        static_cast<double>(ip * (1e-12L + 4e-16L / L)));
            // The screen current has no such term, so a flat 1e-12 relative bound applies.
            EXPECT_NEAR(t.screen.calculateScreenCurrent(p.vg, p.vk, p.vs, p.vp), static_cast<double>(is),
                        1e-12 * static_cast<double>(is));
            // The same holds for ln(1 + u) in the grid current.
            const real Lg = std::log1p(std::exp(o.C * vgk));
            EXPECT_NEAR(t.grid.calculateGridCurrent(p.vg, p.vk, p.vs, p.vp), static_cast<double>(ig),
                        static_cast<double>(ig * (1e-12L + 4e-16L / Lg)));
        }
    }
}

TEST(PentodeModels, DerivativesAreThoseOfTheCurrents)
{
    for (const Row& t : tubes())
    {
        SCOPED_TRACE(t.name);
        const tubeoracle::Tube o = tubeoracle::tube(t.type, t.variantB ? 1.025L : 0.975L);
        const std::vector<Point> points = workingPoints();

        // The order vg, vk, vs, vp matches the node order that expectDerivatives steps through.
        const Current plate[4] = {
            [&](const Point& p) { return t.plate.calculatePlateCurrent1stDerivativeByVg(p.vg, p.vk, p.vs, p.vp); },
            [&](const Point& p) { return t.plate.calculatePlateCurrent1stDerivativeByVk(p.vg, p.vk, p.vs, p.vp); },
            [&](const Point& p) { return t.plate.calculatePlateCurrent1stDerivativeByVs(p.vg, p.vk, p.vs, p.vp); },
            [&](const Point& p) { return t.plate.calculatePlateCurrent1stDerivativeByVp(p.vg, p.vk, p.vs, p.vp); },
        };
        // The reference takes cathode-relative voltages, so stepping k moves all three differences
        // at once, which is what the by-Vk derivative must match.
        expectDerivatives(
            "plate", [&](real g, real k, real s, real p) { return tubeoracle::plateCurrent(o, g - k, s - k, p - k); },
            plate, points);

        const Current screen[4] = {
            [&](const Point& p) { return t.screen.calculateScreenCurrent1stDerivativeByVg(p.vg, p.vk, p.vs, p.vp); },
            [&](const Point& p) { return t.screen.calculateScreenCurrent1stDerivativeByVk(p.vg, p.vk, p.vs, p.vp); },
            [&](const Point& p) { return t.screen.calculateScreenCurrent1stDerivativeByVs(p.vg, p.vk, p.vs, p.vp); },
            [&](const Point& p) { return t.screen.calculateScreenCurrent1stDerivativeByVp(p.vg, p.vk, p.vs, p.vp); },
        };
        // The reference ignores the plate voltage, so its numeric slope by vp is 0 and only the
        // 1e-9 x current term bounds the model's value.
        expectDerivatives(
            "screen", [&](real g, real k, real s, real) { return tubeoracle::screenCurrent(o, g - k, s - k); }, screen,
            points);

        const Current grid[4] = {
            [&](const Point& p) { return t.grid.calculateGridCurrent1stDerivativeByVg(p.vg, p.vk, p.vs, p.vp); },
            [&](const Point& p) { return t.grid.calculateGridCurrent1stDerivativeByVk(p.vg, p.vk, p.vs, p.vp); },
            [&](const Point& p) { return t.grid.calculateGridCurrent1stDerivativeByVs(p.vg, p.vk, p.vs, p.vp); },
            [&](const Point& p) { return t.grid.calculateGridCurrent1stDerivativeByVp(p.vg, p.vk, p.vs, p.vp); },
        };
        // The grid current depends only on g - k, so the vs and vp slopes must come out near zero.
        expectDerivatives(
            "grid", [&](real g, real k, real, real) { return tubeoracle::gridCurrent(o, g - k); }, grid, points);
    }
}

TEST(PentodeModels, DuncanPlateCurrentAndItsDerivatives)
{
    const DuncanPentodePlateCurrentModelParameters p = {8.7, 1.5, 1200.0, 150.0, 18.0};
    const DuncanPentodePlateCurrentModel m(p);
    EXPECT_EQ(m.getMu(), 8.7);
    // Duncan: Ip = (Vsk / mu + Vgk + Vpk / mup)^ex / kg1 atan(Vpk / kvb) for a positive base.
    const ExactCurrent exact = [&](real g, real k, real s, real v) -> real {
        // The base combines the screen, grid and plate voltages, all relative to the cathode; at
        // or below zero the current is defined as 0.
        const real x = (s - k) / p.mu + (g - k) + (v - k) / p.mup;
        return x > 0.0L ? std::pow(x, static_cast<real>(p.ex)) / p.kg1 * std::atan((v - k) / p.kvb) : 0.0L;
    };
    for (const Point& q : workingPoints())
    {
        const real expected = exact(q.vg, q.vk, q.vs, q.vp);
        // Where the expected current is 0 the tolerance is 0 too, so the model must give exactly 0
        // below its base.
        EXPECT_NEAR(m.calculatePlateCurrent(q.vg, q.vk, q.vs, q.vp), static_cast<double>(expected),
                    1e-12 * static_cast<double>(expected));
    }
    const Current derivative[4] = {
        [&](const Point& q) { return m.calculatePlateCurrent1stDerivativeByVg(q.vg, q.vk, q.vs, q.vp); },
        [&](const Point& q) { return m.calculatePlateCurrent1stDerivativeByVk(q.vg, q.vk, q.vs, q.vp); },
        [&](const Point& q) { return m.calculatePlateCurrent1stDerivativeByVs(q.vg, q.vk, q.vs, q.vp); },
        [&](const Point& q) { return m.calculatePlateCurrent1stDerivativeByVp(q.vg, q.vk, q.vs, q.vp); },
    };
    expectDerivatives("Duncan", exact, derivative, workingPoints());
    // Below its base's zero: no current, no slope.
    const Point off = {-200.0, 0.0, 300.0, 300.0};
    // Exact zeros are required here, not merely small values.
    EXPECT_EQ(m.calculatePlateCurrent(off.vg, off.vk, off.vs, off.vp), 0.0);
    for (const Current& d : derivative)
        EXPECT_EQ(d(off), 0.0);
}

TEST(PentodeModels, CutOffGivesNoCurrentAndNoSlope)
{
    for (const Row& t : tubes())
    {
        SCOPED_TRACE(t.name);
        const KorenPentodePlateCurrentModel& m = t.plate;
        // Screen at or below the cathode (E1 zero, negative or not a number), and a grid so far
        // below cut-off that ln(1 + q) is 0.
        const Point offPoints[] = {{-10, 1, 1, 300}, {-10, 1, 0.5, 300}, {5, 0, 0, 300}, {-3000, 0, 450, 450}};
        for (const Point& p : offPoints)
        {
            EXPECT_EQ(m.calculatePlateCurrent(p.vg, p.vk, p.vs, p.vp), 0.0);
            EXPECT_EQ(m.calculatePlateCurrent1stDerivativeByVg(p.vg, p.vk, p.vs, p.vp), 0.0);
            EXPECT_EQ(m.calculatePlateCurrent1stDerivativeByVk(p.vg, p.vk, p.vs, p.vp), 0.0);
            EXPECT_EQ(m.calculatePlateCurrent1stDerivativeByVs(p.vg, p.vk, p.vs, p.vp), 0.0);
            EXPECT_EQ(m.calculatePlateCurrent1stDerivativeByVp(p.vg, p.vk, p.vs, p.vp), 0.0);
        }
        // A screen base at or below 0 (grid far negative): no screen current, no slope; the screen
        // never depends on the plate.
        const double vs = 300.0;
        // The grid voltage where vs / mu + vg is zero; for EL34 A, mu is 11 x 0.975 = 10.725, so
        // about -27.97 V.
        const double vgAtZeroBase = -vs / t.screen.params.mu;
        for (double vg : {vgAtZeroBase, vgAtZeroBase - 1.0, -400.0})
        {
            EXPECT_EQ(t.screen.calculateScreenCurrent(vg, 0, vs, 300), 0.0);
            EXPECT_EQ(t.screen.calculateScreenCurrent1stDerivativeByVg(vg, 0, vs, 300), 0.0);
            EXPECT_EQ(t.screen.calculateScreenCurrent1stDerivativeByVk(vg, 0, vs, 300), 0.0);
            EXPECT_EQ(t.screen.calculateScreenCurrent1stDerivativeByVs(vg, 0, vs, 300), 0.0);
        }
        // Exactly 0 at every working point, conducting or not.
        for (const Point& p : workingPoints())
            EXPECT_EQ(t.screen.calculateScreenCurrent1stDerivativeByVp(p.vg, p.vk, p.vs, p.vp), 0.0);

        // The grid current is G (ln 2 / C)^gamma at vgk = 0 and falls smoothly towards its offset
        // (0) below, down to where 1 + exp(C vgk) rounds to 1 (about -3 V).
        const ZoelzerPentodeGridCurrentModelParameters& g = t.grid.params;
        // vg = vk = 2 gives vgk = 0, where ln(1 + exp(0)) is ln 2.
        EXPECT_DOUBLE_EQ(t.grid.calculateGridCurrent(2.0, 2.0, 300, 300),
                         g.G * std::pow(std::log(2.0) / g.C, g.gamma));
        // Starting from vgk = 0, each of the five steps down to -2.5 V must give a smaller but
        // still positive current.
        double previous = t.grid.calculateGridCurrent(0.0, 0.0, 300, 300);
        for (double vgk = -0.5; vgk >= -2.5; vgk -= 0.5)
        {
            const double current = t.grid.calculateGridCurrent(vgk, 0.0, 300, 300);
            EXPECT_GT(current, 0.0);
            EXPECT_LT(current, previous);
            previous = current;
        }
    }
    // For EL34 A: G = 0.0003181425, C = 11.69025, gamma = 1.1271, so ln 2 / C is about 0.0593 and
    // the current about 1.32e-5.
    EXPECT_NEAR(gridCurrentModelEL34_A.calculateGridCurrent(0, 0, 0, 0), 1.3e-5, 0.05e-5);
}

namespace
{
// Equal, or both not a number (where the grid current's exponential overflows).
bool same(double a, double b)
{
    // a != a holds only for not a number, so two such results count as equal.
    return a == b || (a != a && b != b);
}
} // namespace

// The solver takes the three currents and their derivatives from one fused operation per model;
// it must give the values of the separate operations bit for bit, across cut-off and conduction.
TEST(PentodeModels, FusedEvaluationEqualsTheSeparateOperations)
{
    std::vector<Point> points = workingPoints();
    // The added points are a screen at the cathode, a grid far below cut-off, and a grid 80 V
    // above the cathode, where C x 80 is above 900 and the grid exponential overflows.
    for (const Point& p : {Point{-10, 1, 1, 300}, Point{-3000, 0, 450, 450}, Point{80, 0, 450, 100}})
        points.push_back(p);
    for (const Row& t : tubes())
        for (const Point& p : points)
        {
            // One result is reused for all three models; each model's fused call is compared with
            // its separate operations before the next call.
            PentodeCurrentAndDerivatives r;
            t.plate.calculateCurrentAndDerivatives(p.vg, p.vk, p.vs, p.vp, r);
            EXPECT_TRUE(same(r.current, t.plate.calculatePlateCurrent(p.vg, p.vk, p.vs, p.vp)));
            EXPECT_TRUE(same(r.byVg, t.plate.calculatePlateCurrent1stDerivativeByVg(p.vg, p.vk, p.vs, p.vp)));
            EXPECT_TRUE(same(r.byVk, t.plate.calculatePlateCurrent1stDerivativeByVk(p.vg, p.vk, p.vs, p.vp)));
            EXPECT_TRUE(same(r.byVs, t.plate.calculatePlateCurrent1stDerivativeByVs(p.vg, p.vk, p.vs, p.vp)));
            EXPECT_TRUE(same(r.byVp, t.plate.calculatePlateCurrent1stDerivativeByVp(p.vg, p.vk, p.vs, p.vp)));
            t.screen.calculateCurrentAndDerivatives(p.vg, p.vk, p.vs, p.vp, r);
            EXPECT_TRUE(same(r.current, t.screen.calculateScreenCurrent(p.vg, p.vk, p.vs, p.vp)));
            EXPECT_TRUE(same(r.byVg, t.screen.calculateScreenCurrent1stDerivativeByVg(p.vg, p.vk, p.vs, p.vp)));
            EXPECT_TRUE(same(r.byVk, t.screen.calculateScreenCurrent1stDerivativeByVk(p.vg, p.vk, p.vs, p.vp)));
            EXPECT_TRUE(same(r.byVs, t.screen.calculateScreenCurrent1stDerivativeByVs(p.vg, p.vk, p.vs, p.vp)));
            EXPECT_TRUE(same(r.byVp, t.screen.calculateScreenCurrent1stDerivativeByVp(p.vg, p.vk, p.vs, p.vp)));
            t.grid.calculateCurrentAndDerivatives(p.vg, p.vk, p.vs, p.vp, r);
            EXPECT_TRUE(same(r.current, t.grid.calculateGridCurrent(p.vg, p.vk, p.vs, p.vp)));
            EXPECT_TRUE(same(r.byVg, t.grid.calculateGridCurrent1stDerivativeByVg(p.vg, p.vk, p.vs, p.vp)));
            EXPECT_TRUE(same(r.byVk, t.grid.calculateGridCurrent1stDerivativeByVk(p.vg, p.vk, p.vs, p.vp)));
            EXPECT_TRUE(same(r.byVs, t.grid.calculateGridCurrent1stDerivativeByVs(p.vg, p.vk, p.vs, p.vp)));
            EXPECT_TRUE(same(r.byVp, t.grid.calculateGridCurrent1stDerivativeByVp(p.vg, p.vk, p.vs, p.vp)));
        }
}
