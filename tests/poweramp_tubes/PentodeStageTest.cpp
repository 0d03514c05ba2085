#include "poweramp/tubes/PentodeStage.h"
#include "tests/poweramp_tubes/support/PentodeOracle.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>
#include <vector>

using namespace tubeoracle;

namespace
{
const PentodeStageComponents pushPull = {450.0, 450.0, 4700.0, 1000.0, 2200.0, 1.0, 1e50, 1e50, 0.0, 0.0, 0.0};

struct ShippedTube
{
    const char* name;
    const PentodeModel& model;
    int type;
    bool variantB;
};

const std::vector<ShippedTube>& tubes()
{
    static const std::vector<ShippedTube> list = {
        {"EL34 A", pentodeModelEL34_A, 0, false}, {"6L6 A", pentodeModel6L6_A, 1, false},
        {"KT88 A", pentodeModelKT88_A, 2, false}, {"EL34 B", pentodeModelEL34_B, 0, true},
        {"6L6 B", pentodeModel6L6_B, 1, true},    {"KT88 B", pentodeModelKT88_B, 2, true},
    };
    return list;
}

// Every knot and value of two tables, bit for bit.
void expectSameTable(const CubicConstantStepInterpolator* a, const CubicConstantStepInterpolator* b)
{
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->n, b->n);
    for (int k = 0; k < a->n; ++k)
    {
        ASSERT_EQ(a->x[k], b->x[k]) << k;
        ASSERT_EQ(a->y[k], b->y[k]) << k;
    }
}

void expectSameTables(const PushPullPentodeStage& a, const PushPullPentodeStage& b)
{
    expectSameTable(a.outputInterpolator, b.outputInterpolator);
    expectSameTable(a.screenCurrentInterpolator, b.screenCurrentInterpolator);
    ASSERT_EQ(a.hasGridCurrentTable, b.hasGridCurrentTable);
    if (a.hasGridCurrentTable)
        expectSameTable(a.gridCurrentInterpolator, b.gridCurrentInterpolator);
    EXPECT_EQ(a.lowerLimit, b.lowerLimit);
    EXPECT_EQ(a.upperLimit, b.upperLimit);
}

// Test tubes. A plate current linear in the grid voltage, with no cut-off and no other current: the
// plate voltage changes with every input, in both directions, for ever.
class LinearPlate : public PentodePlateCurrentModel
{
public:
    double getMu() const override { return 10.0; }
    double calculatePlateCurrent(double vg, double vk, double, double) const override
    {
        return 1e-3 * (vg - vk + 100.0);
    }
    double calculatePlateCurrent1stDerivativeByVp(double, double, double, double) const override { return 0.0; }
    double calculatePlateCurrent1stDerivativeByVs(double, double, double, double) const override { return 0.0; }
    double calculatePlateCurrent1stDerivativeByVg(double, double, double, double) const override { return 1e-3; }
    double calculatePlateCurrent1stDerivativeByVk(double, double, double, double) const override { return -1e-3; }
};

class NoScreenCurrent : public PentodeScreenCurrentModel
{
public:
    double calculateScreenCurrent(double, double, double, double) const override { return 0.0; }
    double calculateScreenCurrent1stDerivativeByVp(double, double, double, double) const override { return 0.0; }
    double calculateScreenCurrent1stDerivativeByVs(double, double, double, double) const override { return 0.0; }
    double calculateScreenCurrent1stDerivativeByVk(double, double, double, double) const override { return 0.0; }
    double calculateScreenCurrent1stDerivativeByVg(double, double, double, double) const override { return 0.0; }
};

class NoGridCurrent : public PentodeGridCurrentModel
{
public:
    double calculateGridCurrent(double, double, double, double) const override { return 0.0; }
    double calculateGridCurrent1stDerivativeByVp(double, double, double, double) const override { return 0.0; }
    double calculateGridCurrent1stDerivativeByVs(double, double, double, double) const override { return 0.0; }
    double calculateGridCurrent1stDerivativeByVg(double, double, double, double) const override { return 0.0; }
    double calculateGridCurrent1stDerivativeByVk(double, double, double, double) const override { return 0.0; }
};

// The shipped models through classes of their own: the solver then takes every value through the
// virtual operations instead of the fused ones.
class ThroughVirtualPlate : public KorenPentodePlateCurrentModel
{
public:
    using KorenPentodePlateCurrentModel::KorenPentodePlateCurrentModel;
};
class ThroughVirtualScreen : public KorenPentodeScreenCurrentModel
{
public:
    using KorenPentodeScreenCurrentModel::KorenPentodeScreenCurrentModel;
};
class ThroughVirtualGrid : public ZoelzerPentodeGridCurrentModel
{
public:
    using ZoelzerPentodeGridCurrentModel::ZoelzerPentodeGridCurrentModel;
};
} // namespace

TEST(PentodeStage, IdlePointsSolveTheNodeEquations)
{
    for (const ShippedTube& t : tubes())
    {
        SCOPED_TRACE(t.name);
        const PushPullPentodeStage s(t.model, pushPull, 44100.0);
        const Stage o = pushPullStage(t.type, t.variantB);
        const PentodeStageStatus& idle = s.idleStatus;
        EXPECT_EQ(idle.input, -40.0);
        EXPECT_NEAR(idle.vg, static_cast<double>(o.idle[0]), 1e-10);
        EXPECT_NEAR(idle.vk, static_cast<double>(o.idle[1]), 1e-10);
        EXPECT_NEAR(idle.vs, static_cast<double>(o.idle[2]), 1e-10);
        EXPECT_NEAR(idle.vp, static_cast<double>(o.idle[3]), 1e-10);
        // The currents as the supplies and resistors carry them.
        EXPECT_NEAR(idle.plateCurrent, static_cast<double>((450.0L - o.idle[3]) / 2200.0L), 1e-13);
        EXPECT_NEAR(idle.screenCurrent, static_cast<double>((450.0L - o.idle[2]) / 1000.0L), 1e-13);
        // The grid sits at the input with no grid current.
        EXPECT_NEAR(idle.vg, -40.0, 1e-12);
        EXPECT_LT(std::fabs(idle.gridCurrent), 1e-15);
    }
    // The 6L6 A idles at about 289.6 V with about 73 mA of plate current.
    const PushPullPentodeStage s(pentodeModel6L6_A, pushPull, 44100.0);
    EXPECT_NEAR(s.idleStatus.vp, 289.6, 0.05);
    EXPECT_NEAR(s.idleStatus.plateCurrent, 0.073, 0.0005);
}

TEST(PentodeStage, CutOffPointsAndLoadLines)
{
    const PushPullPentodeStage s(pentodeModelKT88_B, pushPull, 44100.0);
    for (const PentodeStageStatus* c : {&s.cutOffDCStatus, &s.cutOffACStatus})
    {
        // No current anywhere: the plate and the screen at their supplies, the cathode at 0, the
        // grid at the input.
        EXPECT_EQ(c->input, -999999999.0);
        EXPECT_NEAR(c->vp, 450.0, 1e-9);
        EXPECT_NEAR(c->vs, 450.0, 1e-9);
        EXPECT_NEAR(c->vk, 0.0, 1e-12);
        EXPECT_NEAR(c->vg, -999999999.0, 1e-6);
        EXPECT_EQ(c->plateCurrent, 0.0);
        EXPECT_EQ(c->screenCurrent, 0.0);
        EXPECT_EQ(c->gridCurrent, 0.0);
    }
    // Both load lines run through the idle point and the cut-off point of the plate: the plate load.
    EXPECT_NEAR(s.dcLoadLine.slope, -1.0 / 2200.0, 1e-15);
    EXPECT_NEAR(s.dcLoadLine.inverseSlope, -2200.0, 1e-8);
    EXPECT_NEAR(s.dcLoadLine.cutOffPlateVoltage, 450.0, 1e-9);
    EXPECT_NEAR(s.acLoadLine.slope, -1.0 / 2200.0, 1e-15);
    EXPECT_NEAR(s.acLoadLine.cutOffPlateVoltage, 450.0, 1e-9);
}

// The DC and AC solutions against the oracle away from the idle point, with real AC loads on the
// plate and the cathode (the push-pull components have none), reached in steps from the idle point
// so that each solve starts near its solution.
TEST(PentodeStage, SolutionsWithAndWithoutACLoads)
{
    PentodeStageComponents c = pushPull;
    c.plateACLoad = 8000.0;
    c.cathodeACLoad = 150.0;
    c.cathodeResistance = 47.0;
    const PushPullPentodeStage s(pentodeModelEL34_A, c, 48000.0);

    Stage o{tube(0, 0.975L), Components{450.0L, 450.0L, 4700.0L, 1000.0L, 2200.0L, 47.0L, 8000.0L, 150.0L}};
    o.solveIdle();
    EXPECT_NEAR(s.idleStatus.vk, static_cast<double>(o.idle[1]), 1e-10);
    EXPECT_NEAR(s.idleStatus.vp, static_cast<double>(o.idle[3]), 1e-10);

    for (bool ac : {false, true})
    {
        SCOPED_TRACE(ac ? "AC" : "DC");
        o.ac = ac;
        PentodeStageStatus status = s.idleStatus;
        Nodes v = o.idle;
        for (double x = -40.0; x <= 30.0; x += 2.5)
        {
            if (ac)
                s.polarizeAC(x, status);
            else
                s.polarizeDC(x, status);
            v = o.solve(x, v);
            EXPECT_EQ(status.input, x);
            EXPECT_NEAR(status.vg, static_cast<double>(v[0]), 1e-9) << x;
            EXPECT_NEAR(status.vk, static_cast<double>(v[1]), 1e-9) << x;
            EXPECT_NEAR(status.vs, static_cast<double>(v[2]), 1e-9) << x;
            EXPECT_NEAR(status.vp, static_cast<double>(v[3]), 1e-9) << x;
            const real plate = (450.0L - v[3]) / 2200.0L - (ac ? (v[3] - o.idle[3]) / 8000.0L : 0.0L);
            EXPECT_NEAR(status.plateCurrent, static_cast<double>(plate), 1e-12) << x;
            EXPECT_NEAR(status.screenCurrent, static_cast<double>((450.0L - v[2]) / 1000.0L), 1e-12) << x;
            EXPECT_NEAR(status.gridCurrent, static_cast<double>((x - v[0]) / 4700.0L), 1e-12) << x;
        }
    }
}

TEST(PentodeStage, SmallSignalFigures)
{
    for (const ShippedTube& t : tubes())
    {
        SCOPED_TRACE(t.name);
        const PushPullPentodeStage s(t.model, pushPull, 44100.0);
        const double mu = t.model.plate->getMu();
        const double rp = t.model.internals.plateResistance;
        // Plate loaded by 2.2 kohm, 1 ohm unbypassed in the cathode.
        const double gain = mu * 2200.0 / (2200.0 + rp + (mu + 1.0) * 1.0);
        EXPECT_DOUBLE_EQ(s.gain, gain);
        EXPECT_DOUBLE_EQ(s.getInputCapacitance(),
                         t.model.internals.gridPlateCapacitance * (gain + 1.0) + t.model.internals.gridCathodeCapacitance);
        const double r1 = rp + (mu + 1.0);
        EXPECT_DOUBLE_EQ(s.plateOutputImpedance, 1.0 / (1.0 / 2200.0 + 1.0 / r1));
        EXPECT_DOUBLE_EQ(s.cathodeOutputImpedance, 1.0 / (1.0 + (mu + 1.0) / (rp + 2200.0)));
        EXPECT_EQ(s.getOutputImpedance(), s.plateOutputImpedance);
        EXPECT_EQ(s.loadingFactor, 1.0); // no AC load
        EXPECT_EQ(static_cast<const BasePentodeStage&>(s).outputImpedance, 0.0);
    }
    // The cathode as output node, with an AC load on it and extra grid-plate capacitance.
    PentodeStageComponents c = pushPull;
    c.cathodeResistance = 100.0;
    c.cathodeACLoad = 300.0;
    c.extraGridPlateCapacitance = 10e-12;
    const BaseUnbypassedCathodePentodeStage k(pentodeModel6L6_B, c, BaseUnbypassedCathodePentodeStage::cathodeOutput,
                                              44100.0);
    const double mu = plateCurrentModelGC6L6_B.getMu(), rp = internalsGC6L6_B.plateResistance;
    const double gain = mu * 2200.0 / (2200.0 + rp + (mu + 1.0) * 100.0);
    EXPECT_DOUBLE_EQ(k.getInputCapacitance(), (10e-12 + 2.46e-12) * (gain + 1.0) + 2.3575e-12);
    const double zk = 1.0 / (1.0 / 100.0 + (mu + 1.0) / (rp + 2200.0));
    EXPECT_DOUBLE_EQ(k.getOutputImpedance(), zk);
    EXPECT_DOUBLE_EQ(k.loadingFactor, (zk + 300.0) / 300.0);
    // Its tables follow the cathode: the cathode voltage rises with the input.
    EXPECT_LT(k.processDC(-60.0), k.processDC(-20.0));
    EXPECT_NEAR(k.processDC(-40.0), k.idleStatus.vk, 1e-6);
}

// The output table against the oracle's solution at inputs that mostly fall between knots, over the
// whole range, and at the knots themselves; the screen-current table likewise.
TEST(PentodeStage, TablesFollowTheSolutionOverTheRange)
{
    for (const ShippedTube& t : tubes())
    {
        SCOPED_TRACE(t.name);
        const PushPullPentodeStage s(t.model, pushPull, 44100.0);
        const Stage o = pushPullStage(t.type, t.variantB);
        const CubicConstantStepInterpolator& out = *s.outputInterpolator;
        // Knots 0.1 V apart from a whole volt just above the lower limit to a whole volt just below
        // the upper one.
        EXPECT_EQ(out.x[0], std::trunc(s.lowerLimit + 0.1));
        EXPECT_NEAR(out.x[out.n - 1], std::trunc(s.upperLimit - 0.1), 1e-9);
        EXPECT_NEAR(out.step, 0.1, 1e-12);
        EXPECT_EQ(s.screenCurrentInterpolator->n, out.n);

        double worst = 0.0, worstScreen = 0.0;
        for (real direction : {-1.0L, 1.0L})
        {
            Nodes v = o.idle;
            for (real x = -40.0L;; x += 0.73L * direction)
            {
                if (x < out.x[0] + 0.5 || x > out.x[out.n - 1] - 0.5)
                    break;
                v = o.solve(x, v);
                worst = std::fmax(worst, std::fabs(s.processDC(static_cast<double>(x)) - static_cast<double>(v[3])));
                const double screen = s.screenCurrentInterpolator->interpolate(static_cast<double>(x));
                worstScreen = std::fmax(worstScreen, std::fabs(screen - static_cast<double>((450.0L - v[2]) / 1000.0L)));
            }
        }
        // Cubic interpolation over 0.1 V: at worst a millivolt, in the last volts before the grid
        // current's top end; a few microamperes of screen current.
        EXPECT_LT(worst, 1.5e-3);
        EXPECT_LT(worstScreen, 5e-6);
        // At the knots the table holds the solution itself.
        for (int k : {out.n / 4, out.n / 2, 3 * out.n / 4})
            EXPECT_NEAR(out.y[k], static_cast<double>(o.solveFromIdle(out.x[k])[3]), 1e-9) << out.x[k];
    }
}

// Downwards the search ends where the tube is so far cut off that one 0.1 V step no longer moves
// the plate voltage in double precision (about one unit in the last place of 450 V); upwards where
// the grid current's exponential overflows: at about 214 V of input for the variant A tubes and 250
// V for variant B, the first search point at or past the input at which the solution's C vgk
// reaches the largest exponent a double holds.
TEST(PentodeStage, RangeSearchesEndWhereTheOutputStopsChangingOrOverflows)
{
    const real ulp450 = std::ldexp(1.0L, 8 - 52);
    for (const ShippedTube& t : tubes())
    {
        SCOPED_TRACE(t.name);
        const PushPullPentodeStage s(t.model, pushPull, 44100.0);
        const Stage o = pushPullStage(t.type, t.variantB);

        // Where the oracle's plate voltage moves by one unit in the last place per step.
        Nodes v = o.idle;
        real lowerPrediction = 0.0L;
        for (real x = -40.0L; x > -2000.0L; x -= 1.0L)
        {
            v = o.solve(x, v);
            const Nodes w = o.solve(x - 0.1L, v);
            if (w[3] - v[3] < ulp450)
            {
                lowerPrediction = x;
                break;
            }
        }
        EXPECT_NEAR(s.lowerLimit, static_cast<double>(lowerPrediction), 10.0);
        EXPECT_NEAR(s.outputInterpolator->y[0], 450.0, 1e-10);

        // Where C vgk reaches ln(DBL_MAX), by steps and then bisection.
        const real overflow = std::log(static_cast<real>(DBL_MAX)) / o.t.C;
        v = o.idle;
        real x = -40.0L;
        for (;; x += 1.0L)
        {
            const Nodes w = o.solve(x + 1.0L, v);
            if (w[0] - w[1] > overflow)
                break;
            v = w;
        }
        real lo = x, hi = x + 1.0L;
        for (int k = 0; k < 50; ++k)
        {
            const real mid = 0.5L * (lo + hi);
            const Nodes w = o.solve(mid, v);
            if (w[0] - w[1] > overflow)
                hi = mid;
            else
            {
                lo = mid;
                v = w;
            }
        }
        const double upperPrediction = static_cast<double>(lo);
        EXPECT_GE(s.upperLimit, upperPrediction - 1e-9);
        EXPECT_LT(s.upperLimit, upperPrediction + 0.1);
        EXPECT_NEAR(s.upperLimit, t.variantB ? 250.0 : 214.0, 0.5);
    }
}

TEST(PentodeStage, InputsBeyondTheTableGiveItsEndValues)
{
    PushPullPentodeStage s(pentodeModel6L6_A, pushPull, 44100.0);
    const CubicConstantStepInterpolator& out = *s.outputInterpolator;
    for (double x : {out.x[0], out.x[0] - 0.05, -500.0, -1e9, -1e300})
        EXPECT_EQ(s.processDC(x), out.y[0]) << x;
    for (double x : {out.x[out.n - 1], out.x[out.n - 1] + 0.05, 300.0, 1e9, 1e300})
        EXPECT_EQ(s.processDC(x), out.y[out.n - 1]) << x;
    // Cut off below, practically at the supply; driven hard above, a few volts.
    EXPECT_NEAR(out.y[0], 450.0, 1e-10);
    EXPECT_LT(out.y[out.n - 1], 10.0);
    double screen = -1.0, grid = -1.0;
    s.process(-1e9, screen, grid);
    EXPECT_EQ(screen, s.screenCurrentInterpolator->y[0]);
    EXPECT_EQ(grid, 0.0);
}

TEST(PentodeStage, IdleInputGivesPracticallyZeroAtOnce)
{
    for (const ShippedTube& t : tubes())
    {
        PushPullPentodeStage s(t.model, pushPull, 44100.0);
        EXPECT_NEAR(s.processDC(-40.0), s.idleStatus.vp, 1e-6) << t.name;
        EXPECT_NEAR(s.process(-40.0), 0.0, 1e-6) << t.name;
    }
}

TEST(PentodeStage, CurrentsAlongTheOutput)
{
    PushPullPentodeStage s(pentodeModel6L6_B, pushPull, 44100.0);
    ASSERT_TRUE(s.hasGridCurrentTable);
    const CubicConstantStepInterpolator& grid = *s.gridCurrentInterpolator;
    // The grid table opens with 0 one step before the first point with grid current, near where
    // the grid current passes 1e-18 A, and keeps the output table's step.
    EXPECT_EQ(grid.y[0], 0.0);
    EXPECT_GT(grid.y[1], 1e-18);
    EXPECT_NEAR(grid.step, 0.1, 1e-9);
    for (int k = 1; k < grid.n; ++k)
        ASSERT_NEAR(grid.x[k] - grid.x[k - 1], 0.1, 1e-9) << k;
    EXPECT_EQ(grid.x[grid.n - 1], s.outputInterpolator->x[s.outputInterpolator->n - 1]);

    // Where the oracle's grid current passes 1e-18 A.
    const Stage o = pushPullStage(1, true);
    Nodes v = o.solveFromIdle(-10.0);
    real opening = 0.0L;
    for (real x = -10.0L; x < 0.0L; x += 0.05L)
    {
        v = o.solve(x, v);
        if (gridCurrent(o.t, v[0] - v[1]) > 1e-18L)
        {
            opening = x;
            break;
        }
    }
    EXPECT_NEAR(grid.x[1], static_cast<double>(opening), 0.25);

    for (double x : {-100.0, -20.0, 10.0, 60.0, 200.0})
    {
        const Nodes v = o.solveFromIdle(x);
        double screen = 0.0, gridCurrent = 0.0;
        s.process(x, screen, gridCurrent);
        EXPECT_NEAR(screen, static_cast<double>((450.0L - v[2]) / 1000.0L), 5e-6) << x;
        EXPECT_NEAR(gridCurrent, static_cast<double>((x - v[0]) / 4700.0L), 1e-6) << x;
    }
    // The block form is the single-sample form in order, filter included.
    PushPullPentodeStage a(pentodeModel6L6_B, pushPull, 44100.0), b(pentodeModel6L6_B, pushPull, 44100.0);
    std::vector<double> in(300), out(300);
    for (int i = 0; i < 300; ++i)
        in[i] = -40.0 + 30.0 * std::sin(0.05 * i);
    a.process(in.data(), out.data(), 300);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(out[i], b.process(in[i])) << i;
    a.process(in.data(), out.data(), 0);
    a.process(in.data(), out.data(), -3);
}

TEST(PentodeStage, WithoutGridCurrentThereIsNoGridTable)
{
    NoGridCurrent noGrid;
    const PentodeModel m = {&noGrid, &screenCurrentModelGC6L6_A, &plateCurrentModelGC6L6_A, internalsGC6L6_A};
    PushPullPentodeStage s(m, pushPull, 44100.0);
    EXPECT_FALSE(s.hasGridCurrentTable);
    EXPECT_EQ(s.gridCurrentInterpolator, nullptr);
    double screen = 0.0, grid = 1.0;
    s.process(100.0, screen, grid);
    EXPECT_EQ(grid, 0.0);
    EXPECT_GT(screen, 0.0);
    // Without a grid current to overflow, the search upwards runs on until the plate bottoms out.
    EXPECT_GT(s.upperLimit, 260.0);
}

// A tube whose output never stops changing: the downward search has nothing to end it but its
// step bound, and construction still ends.
TEST(PentodeStage, RangeSearchesAreBounded)
{
    LinearPlate plate;
    NoScreenCurrent screen;
    NoGridCurrent grid;
    const PentodeModel m = {&grid, &screen, &plate, PentodeInternals{4700.0, 2e-12, 2e-12, 1e-12}};
    // An unbounded search would never return: fail instead of hanging.
    std::future<PushPullPentodeStage*> building =
        std::async(std::launch::async, [&] { return new PushPullPentodeStage(m, pushPull, 44100.0); });
    if (building.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
    {
        ADD_FAILURE() << "the range search did not end";
        std::fflush(stdout);
        std::_Exit(1);
    }
    std::unique_ptr<PushPullPentodeStage> built(building.get());
    PushPullPentodeStage& s = *built;
    const int bound = BaseUnbypassedCathodePentodeStage::maximumSearchSteps;
    EXPECT_NEAR(s.lowerLimit, -40.0 - 0.1 * bound, 1e-6);
    // Upwards the plate supply ends it: the first input above 450 V.
    EXPECT_GT(s.upperLimit, 450.0);
    EXPECT_LT(s.upperLimit, 450.1);
    // The table covers the range searched and is the straight line of the plate: Ip = gm (x + 100 -
    // Rk Ip) with the grid at the input, so Ip = gm (x + 100) / (1 + gm Rk).
    const CubicConstantStepInterpolator& out = *s.outputInterpolator;
    EXPECT_EQ(out.x[0], std::trunc(s.lowerLimit + 0.1));
    for (double x : {-1500.0, -40.0, 300.0})
        EXPECT_NEAR(s.processDC(x), 450.0 - 2200.0 * 1e-3 * (x + 100.0) / (1.0 + 1e-3), 1e-9 * (1 + std::fabs(x)));
    // The headroom search is bounded too.
    PentodeStageStatus status = s.idleStatus;
    EXPECT_NEAR(s.findHeadroomLimit(-40.0, status, -0.1), -40.0 - 0.1 * bound, 1.0);
}

TEST(PentodeStage, HeadroomLimitIsWhereTheSearchEnds)
{
    const PushPullPentodeStage s(pentodeModelEL34_B, pushPull, 44100.0);
    PentodeStageStatus status = s.idleStatus;
    EXPECT_EQ(s.findHeadroomLimit(-40.0, status, 0.1), std::trunc(s.upperLimit - 0.1));
    status = s.idleStatus;
    EXPECT_NEAR(s.findHeadroomLimit(-40.0, status, -0.1), std::trunc(s.lowerLimit + 0.1), 1.0);
}

TEST(PentodeStage, SampleRateMovesOnlyTheFilter)
{
    PushPullPentodeStage s(pentodeModelEL34_A, pushPull, 44100.0);
    const CubicConstantStepInterpolator* before = s.outputInterpolator;
    s.setSampleRate(96000.0);
    EXPECT_EQ(s.sampleRate, 96000.0);
    EXPECT_DOUBLE_EQ(s.inverseSampleRate, 1.0 / 96000.0);
    EXPECT_EQ(s.filter.sampleRate, 96000.0);
    EXPECT_EQ(s.filter.cutoff, 10.0);
    EXPECT_EQ(s.outputInterpolator, before);
    // Still settled on the idle plate voltage.
    EXPECT_NEAR(s.process(-40.0), 0.0, 1e-6);

    // The tables do not depend on the rate (models copied so that both are solved here).
    const PentodeModel copy = pentodeModelEL34_A;
    const PushPullPentodeStage slow(copy, pushPull, 22050.0), fast(copy, pushPull, 192000.0);
    expectSameTables(slow, fast);
}

// Stages of one shipped tube and components share one set of tables; a stage of its own, and the
// solver taking every value through the virtual operations, give the same tables bit for bit.
TEST(PentodeStage, SharedTablesAreTheTablesTheStageWouldSolve)
{
    const PushPullPentodeStage first(pentodeModelKT88_A, pushPull, 44100.0);
    const PushPullPentodeStage second(pentodeModelKT88_A, pushPull, 48000.0);
    EXPECT_EQ(first.outputInterpolator, second.outputInterpolator);

    const PentodeModel copy = pentodeModelKT88_A;
    const PushPullPentodeStage own(copy, pushPull, 44100.0);
    EXPECT_NE(own.outputInterpolator, first.outputInterpolator);
    expectSameTables(own, first);

    const ThroughVirtualPlate plate(plateCurrentModelKT88_A.params);
    const ThroughVirtualScreen screen(screenCurrentModelKT88_A.params);
    const ThroughVirtualGrid grid(gridCurrentModelKT88_A.params);
    const PentodeModel virtualModel = {&grid, &screen, &plate, internalsKT88_A};
    const PushPullPentodeStage throughVirtual(virtualModel, pushPull, 44100.0);
    expectSameTables(throughVirtual, first);

    // Other components are another key.
    PentodeStageComponents c = pushPull;
    c.plateLoadResistance = 3300.0;
    const PushPullPentodeStage other(pentodeModelKT88_A, c, 44100.0);
    EXPECT_NE(other.outputInterpolator, first.outputInterpolator);
    EXPECT_GT(std::fabs(other.processDC(0.0) - first.processDC(0.0)), 1.0);
}

// Two threads building the same stage for the first time at once both get the one set of tables.
TEST(PentodeStage, FirstUseFromTwoThreadsBuildsOneSet)
{
    // A value that is stored and never read makes a key no other test uses.
    PentodeStageComponents c = pushPull;
    c.reserved1 = 1234.0;
    const PushPullPentodeStage* stages[2] = {nullptr, nullptr};
    std::thread other([&] { stages[1] = new PushPullPentodeStage(pentodeModel6L6_B, c, 44100.0); });
    stages[0] = new PushPullPentodeStage(pentodeModel6L6_B, c, 44100.0);
    other.join();
    EXPECT_EQ(stages[0]->outputInterpolator, stages[1]->outputInterpolator);
    const PentodeModel copy = pentodeModel6L6_B;
    const PushPullPentodeStage own(copy, pushPull, 44100.0);
    expectSameTables(*stages[0], own);
    delete stages[0];
    delete stages[1];
}

TEST(PentodeStage, ProcessingAllocatesNothing)
{
    PushPullPentodeStage s(pentodeModel6L6_A, pushPull, 44100.0);
    std::vector<double> in(256, -35.0), out(256);
    double sum = 0.0, screen = 0.0, grid = 0.0;
    testsupport::AllocationScope scope;
    for (int i = 0; i < 256; ++i)
        sum += s.processDC(-40.0 + 0.1 * i) + s.process(-40.0 + 0.1 * i, screen, grid);
    s.process(in.data(), out.data(), 256);
    s.setSampleRate(88200.0);
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_TRUE(std::isfinite(sum));
}
