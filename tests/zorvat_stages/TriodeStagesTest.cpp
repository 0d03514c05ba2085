// The amplifier's single-triode stages: the base's operating points and load lines, the
// bypassed-cathode stage (table on the AC load line, cathode integrator) and the unbypassed stage
// (output and grid-current curves), against node equations solved apart in long double, the
// printed figures of the engine's stages, the linearised circuit and stand-in tubes.

#include "guitaramp/stages/BypassedCathodeTriodeStage.h"
#include "guitaramp/stages/StageSolving.h"
#include "guitaramp/stages/UnbypassedCathodeTriodeStage.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/NodalSolver.h"
#include "tests/zorvat_stages/EngineRecords.h"
#include "tests/zorvat_stages/FakeTubes.h"
#include "tests/zorvat_stages/StageTesting.h"
#include "tests/zorvat_stages/TubeReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using stagetesting::build;
using zvref::Real;

namespace
{
// Output impedance of the engine's Lead second stage, Rp || rp (ohms): the Lead third stage's source.
constexpr double stage2LeadOutputImpedance = 120000.0 * 62500.0 / 182500.0;

// The engine's four single-triode stages, built once at 44.1 kHz in the engine's order.
struct EngineTriodes
{
    std::string transcript[4];
    std::unique_ptr<FullyBypassedCathodeTriodeStage> stage1, stage2Lead, stage2CleanRhythm;
    std::unique_ptr<UnbypassedCathodeTriodeStage> stage3Lead;

    EngineTriodes()
    {
        stage1 = build<FullyBypassedCathodeTriodeStage>(&transcript[0], &compositeModel, enginerecords::stage1(),
                                                        44100.0);
        const double zo1 = stage1->getOutputImpedance();
        stage2Lead = build<FullyBypassedCathodeTriodeStage>(&transcript[1], &compositeModel,
                                                            enginerecords::stage2Lead(zo1), 44100.0);
        stage2CleanRhythm = build<FullyBypassedCathodeTriodeStage>(&transcript[2], &compositeModel,
                                                                   enginerecords::stage2CleanRhythm(zo1), 44100.0);
        stage3Lead = build<UnbypassedCathodeTriodeStage>(
            &transcript[3], &compositeModel, enginerecords::stage3Lead(stage2Lead->getOutputImpedance()), 44100.0);
    }
    BaseTriodeStage* stage(int i) const
    {
        BaseTriodeStage* stages[] = {stage1.get(), stage2Lead.get(), stage2CleanRhythm.get(), stage3Lead.get()};
        return stages[i];
    }
};

UnbypassedCathodeTriodeStageComponents leadStage3()
{
    return enginerecords::stage3Lead(stage2LeadOutputImpedance);
}

const EngineTriodes& engineTriodes()
{
    static const EngineTriodes built;
    return built;
}

const char* const stageNames[] = {"stage1", "stage2Lead", "stage2CleanRhythm", "stage3Lead"};

// The idle point solved apart: grid, cathode and plate nodes at 0 V input.
struct Idle
{
    Real vg, vk, vp, ip;
};
Idle referenceIdle(const BaseTriodeStage& s)
{
    const Real Vb = s.supplyVoltage, Rg = s.gridResistor, Rp = s.plateResistor, Rk = s.cathodeResistor;
    std::vector<Real> x = {0.0L, 1.5L, Vb / 2};
    zvref::solveNodes(
        [&](const std::vector<Real>& v, std::vector<Real>& F) {
            const Real ip = zvref::plateCurrent(v[0], v[1], v[2]), ig = zvref::gridCurrent(v[0], v[1]);
            F[0] = (0 - v[0]) / Rg - ig;
            F[1] = v[1] / Rk - ip - ig;
            F[2] = (Vb - v[2]) / Rp - ip;
        },
        x);
    return {x[0], x[1], x[2], (Vb - x[2]) / Rp};
}

// The table point of a bypassed stage solved apart: grid-cathode voltage held at vgk, the cathode
// on its resistor, the plate on its AC load to the idle plate voltage. Returns the plate current
// on that load; x (vk, vp) is the starting guess and the result.
Real referenceTablePoint(const BaseTriodeStage& s, Real vpIdle, Real vgk, std::vector<Real>& x)
{
    const Real Vb = s.supplyVoltage, Rp = s.plateResistor, Rk = s.cathodeResistor, Rpl = s.plateLoadResistor;
    zvref::solveNodes(
        [&](const std::vector<Real>& v, std::vector<Real>& F) {
            const Real vg = v[0] + vgk;
            const Real ip = zvref::plateCurrent(vg, v[0], v[1]), ig = zvref::gridCurrent(vg, v[0]);
            F[0] = v[0] / Rk - ip - ig;
            F[1] = (Vb - v[1]) / Rp - ip - (v[1] - vpIdle) / Rpl;
        },
        x);
    return (Vb - x[1]) / Rp - (x[1] - vpIdle) / Rpl;
}

// The AC operating point of an unbypassed stage for the input vin, solved apart from x (vg, vk,
// vp) into x.
void referenceACPoint(const BaseTriodeStage& s, const Idle& idle, Real vin, std::vector<Real>& x)
{
    const Real Vb = s.supplyVoltage, Rg = s.gridResistor, Rp = s.plateResistor, Rk = s.cathodeResistor,
               Rpl = s.plateLoadResistor, Rkl = s.cathodeLoadResistor;
    zvref::solveNodes(
        [&](const std::vector<Real>& v, std::vector<Real>& F) {
            const Real ip = zvref::plateCurrent(v[0], v[1], v[2]), ig = zvref::gridCurrent(v[0], v[1]);
            F[0] = (vin - v[0]) / Rg - ig;
            F[1] = v[1] / Rk + (v[1] - idle.vk) / Rkl - ip - ig;
            F[2] = (Vb - v[2]) / Rp - ip - (v[2] - idle.vp) / Rpl;
        },
        x);
}

std::string printed(const std::function<void(std::ostream&)>& write)
{
    std::ostringstream text;
    write(text);
    return text.str();
}

// ---------------------------------------------------------------------------------------------
// The triode stage base

TEST(TriodeStage, IdlePointsSolveTheirNodeEquations)
{
    for (int i = 0; i < 4; ++i)
    {
        const BaseTriodeStage& s = *engineTriodes().stage(i);
        const Idle ref = referenceIdle(s);
        const TriodeStageStatus& idle = s.idleStatus;
        EXPECT_NEAR(idle.vg, static_cast<double>(ref.vg), 1e-6) << stageNames[i];
        EXPECT_NEAR(idle.vk, static_cast<double>(ref.vk), 1e-6) << stageNames[i];
        EXPECT_NEAR(idle.vp, static_cast<double>(ref.vp), 1e-6) << stageNames[i];
        EXPECT_NEAR(idle.ip, static_cast<double>(ref.ip), 1e-11) << stageNames[i];
        // The grid current is the cathode's current less the plate's.
        EXPECT_NEAR(idle.ig, idle.vk / s.cathodeResistor - idle.ip, 1e-15) << stageNames[i];
        EXPECT_NEAR(idle.ig, static_cast<double>(zvref::gridCurrent(ref.vg, ref.vk)), 1e-11) << stageNames[i];
    }
}

TEST(TriodeStage, EngineStagesShowThePublishedFigures)
{
    const EngineTriodes& e = engineTriodes();
    // First stage.
    EXPECT_NEAR(e.stage1->gain, 73.2658, 5e-5);
    EXPECT_NEAR(e.stage1->inputCapacitance, 1.80538e-10, 5e-16);
    EXPECT_NEAR(e.stage1->inverseInputCapacitance, 1.0 / 1.80538e-10, 1e4);
    EXPECT_NEAR(e.stage1->getOutputImpedance(), 48672.6, 0.05);
    EXPECT_NEAR(e.stage1->outputFactor, 1.15022, 5e-6);
    EXPECT_NEAR(e.stage1->idleStatus.vp, 171.998, 5e-4);
    EXPECT_NEAR(e.stage1->idleStatus.vk, 1.46456, 5e-6);
    EXPECT_NEAR(e.stage1->idleStatus.ip, 0.000813644, 5e-10);
    EXPECT_EQ(e.stage1->dcCutOffStatus.vp, 351.0);
    // Lead third stage.
    EXPECT_NEAR(e.stage3Lead->gain, 2.90175, 5e-6);
    EXPECT_NEAR(e.stage3Lead->getInputCapacitance(), 1.16642e-11, 5e-17);
    EXPECT_NEAR(e.stage3Lead->getOutputImpedance(), 116299.0, 0.5);
    EXPECT_NEAR(e.stage3Lead->plateOutputImpedance, 116299.0, 0.5);
    EXPECT_NEAR(e.stage3Lead->cathodeOutputImpedance, 1829.4, 0.05);
    EXPECT_NEAR(e.stage3Lead->outputFactor, 1.40522, 5e-6);
    EXPECT_NEAR(e.stage3Lead->idleStatus.vp, 340.347, 5e-4);
    EXPECT_NEAR(e.stage3Lead->idleStatus.vk, 4.43734, 5e-6);
    EXPECT_NEAR(e.stage3Lead->idleStatus.ip, 0.000113778, 5e-10);
    // The base's own output impedance stays unused by the unbypassed stage.
    EXPECT_EQ(e.stage3Lead->outputImpedance, 0.0);
}

TEST(TriodeStage, ConstructionPrintsItsOperatingPointsLoadLinesRangesAndFigures)
{
    const EngineTriodes& e = engineTriodes();
    for (int i : {0, 3})
    {
        const BaseTriodeStage& s = *e.stage(i);
        const Idle ref = referenceIdle(s);
        const double Vb = s.supplyVoltage, Rp = s.plateResistor, Rpl = s.plateLoadResistor;
        const double vpIdle = static_cast<double>(ref.vp);
        const double acCutOff = Vb * Rpl / (Rp + Rpl) + vpIdle * Rp / (Rp + Rpl);
        const std::string expected = printed([&](std::ostream& o) {
            o << "\nIdle Vp = " << vpIdle << "   Idle Ip = " << static_cast<double>(ref.ip)
              << "   Idle Vk = " << static_cast<double>(ref.vk) << "\n";
            o << "DC cut-off Vp = " << Vb << "\n";
            o << "AC cut-off Vp = " << acCutOff << "\n";
            o << "DC Load Line m = " << -1.0 / Rp << "   x0 = " << Vb << "\n";
            o << "AC Load Line m = " << -(1.0 / Rp + 1.0 / Rpl) << "   x0 = " << acCutOff << "\n";
            if (i == 0)
                o << "vgkMin=-13    vgkMax=15\nGain=73.2658 Ci=1.80538e-10 Zo=48672.6\n";
            else
                o << "viMin=-17    viMax=353\n";
        });
        EXPECT_EQ(e.transcript[i], expected) << stageNames[i];
    }
}

TEST(TriodeStage, CutOffPointsAndLoadLinesFollowFromTheLoads)
{
    for (int i = 0; i < 4; ++i)
    {
        const BaseTriodeStage& s = *engineTriodes().stage(i);
        const double Vb = s.supplyVoltage, Rp = s.plateResistor, Rpl = s.plateLoadResistor;
        const double vpIdle = s.idleStatus.vp;
        EXPECT_NEAR(s.dcCutOffStatus.vp, Vb, 1e-9) << stageNames[i];
        EXPECT_NEAR(s.acCutOffStatus.vp, Vb * Rpl / (Rp + Rpl) + vpIdle * Rp / (Rp + Rpl), 1e-6) << stageNames[i];
        for (const TriodeStageStatus* c : {&s.dcCutOffStatus, &s.acCutOffStatus})
        {
            EXPECT_EQ(c->ip, 0.0);
            EXPECT_EQ(c->ig, 0.0);
            // The grid sits at the input far below cut-off.
            EXPECT_LT(c->vg, -1e8);
        }
        EXPECT_NEAR(s.dcLoadLine.slope * Rp, -1.0, 1e-6) << stageNames[i];
        EXPECT_NEAR(s.acLoadLine.slope / (1.0 / Rp + 1.0 / Rpl), -1.0, 1e-6) << stageNames[i];
        for (const LoadLine* line : {&s.dcLoadLine, &s.acLoadLine})
        {
            EXPECT_DOUBLE_EQ(line->inverseSlope * line->slope, 1.0);
            // Both lines run through the idle point.
            EXPECT_NEAR(line->x0 + s.idleStatus.ip * line->inverseSlope, vpIdle, 1e-6) << stageNames[i];
        }
        EXPECT_EQ(s.dcLoadLine.x0, s.dcCutOffStatus.vp);
        EXPECT_EQ(s.acLoadLine.x0, s.acCutOffStatus.vp);
    }
}

TEST(TriodeStage, WithoutACLoadAtTheCathodeTheACAndDCCathodeEquationsCoincide)
{
    // With the cathode load at 1e50 ohms, an AC solve whose plate load is also absent lands on the
    // DC solution.
    TriodeStageComponents c = {300.0, 100000.0, 100000.0, 1500.0, 1e50, 1e50, 0.0, 0.0, 0.0};
    FullyBypassedCathodeTriodeStageComponents b = {c.supplyVoltage, c.gridResistor, c.plateResistor,
                                                   c.cathodeResistor, c.plateLoadResistor, c.cathodeLoadResistor,
                                                   0.0, 0.0, 0.0, 1e-6};
    const auto stage = build<FullyBypassedCathodeTriodeStage>(nullptr, &compositeModel, b, 48000.0);
    for (double vin : {-3.0, -1.0, 0.5})
    {
        TriodeStageStatus dc = stage->idleStatus, ac = stage->idleStatus;
        stage->polarizeDC(vin, dc);
        stage->polarizeAC(vin, ac);
        EXPECT_NEAR(ac.vk, dc.vk, 1e-9) << vin;
        EXPECT_NEAR(ac.vp, dc.vp, 1e-9) << vin;
        EXPECT_NEAR(ac.vg, dc.vg, 1e-9) << vin;
    }
}

TEST(TriodeStage, SampleRateChangesOnlyThePeriodAndTheBlockersCoefficient)
{
    auto stage = build<FullyBypassedCathodeTriodeStage>(nullptr, &compositeModel, enginerecords::stage1(), 44100.0);
    for (int n = 0; n < 100; ++n)
        stage->process(0.2 * std::sin(0.05 * n));
    const TriodeStageStatus idle = stage->idleStatus;
    const LoadLine ac = stage->acLoadLine;
    const DCFilter before = stage->dcFilter;
    const double vk = stage->cathodeVoltage;
    stage->setSampleRate(176400.0);
    EXPECT_EQ(stage->sampleRate, 176400.0);
    EXPECT_EQ(stage->samplePeriod, 1.0 / 176400.0);
    EXPECT_EQ(stage->dcFilter.x1, before.x1);
    EXPECT_EQ(stage->dcFilter.y1, before.y1);
    EXPECT_EQ(stage->dcFilter.cutoff, 10.0);
    // alpha = k / (1 + k), k = fs / (2 pi 10 Hz).
    const double k = 176400.0 / (2.0 * M_PI * 10.0);
    EXPECT_NEAR(stage->dcFilter.alpha, k / (1.0 + k), 1e-15);
    EXPECT_EQ(std::memcmp(&idle, &stage->idleStatus, sizeof idle), 0);
    EXPECT_EQ(std::memcmp(&ac, &stage->acLoadLine, sizeof ac), 0);
    EXPECT_EQ(stage->cathodeVoltage, vk);
}

TEST(TriodeStage, ASolveThatReachesItsCapReturnsItsLastIterate)
{
    faketubes::Tube tube;
    auto stage = build<FullyBypassedCathodeTriodeStage>(
        nullptr, &tube.model,
        FullyBypassedCathodeTriodeStageComponents{20.0, 1e4, 1e4, 500.0, 1e4, 1e50, 0, 0, 0, 1e-6}, 48000.0);
    tube.plate.mode = faketubes::PlateModel::Mode::Flipping;
    const std::function<void(TriodeStageStatus&)> solves[] = {
        [&](TriodeStageStatus& s) { stage->polarizeDC(0.0, s); },
        [&](TriodeStageStatus& s) { stage->polarizeAC(0.0, s); },
        [&](TriodeStageStatus& s) { stage->calculateVpOnACLoadLine(-1.0, s); },
    };
    for (const auto& solve : solves)
    {
        TriodeStageStatus s = stage->idleStatus;
        tube.plate.calls = 0;
        solve(s);
        // One plate-current evaluation per iteration.
        EXPECT_EQ(tube.plate.calls, stageNewtonIterations);
        EXPECT_TRUE(std::isfinite(s.vp));
    }
    // A converging solve stops long before.
    tube.plate.mode = faketubes::PlateModel::Mode::CutOff;
    TriodeStageStatus s = stage->idleStatus;
    tube.plate.calls = 0;
    stage->polarizeDC(0.0, s);
    EXPECT_LE(tube.plate.calls, 5);
}

// ---------------------------------------------------------------------------------------------
// Bypassed-cathode stages

TEST(BypassedCathodeTriodeStage, TableHoldsThePlateCurrentOnTheACLoadLine)
{
    for (int i = 0; i < 3; ++i)
    {
        const auto& s = static_cast<const BaseBypassedCathodeTriodeStage&>(*engineTriodes().stage(i));
        const CubicConstantStepInterpolator& table = *s.plateCurrentTable;
        const Idle idle = referenceIdle(s);
        // Knots 0.1 V apart from the lower limit, accumulated.
        const double vgkMin = table.x[0], vgkMax = table.x[table.n - 1];
        EXPECT_EQ(vgkMin, std::trunc(vgkMin));
        EXPECT_EQ(table.n, static_cast<int>(std::nearbyint((std::round(vgkMax) - vgkMin) / 0.1)) + 1);
        double x = vgkMin;
        for (int k = 0; k < table.n; ++k, x += 0.1)
            ASSERT_EQ(table.x[k], x) << k;
        // Every fifth knot against the node equations solved apart, walking up from cut-off.
        std::vector<Real> guess = {0.0L, static_cast<Real>(s.acCutOffStatus.vp)};
        for (int k = 0; k < table.n; k += 5)
        {
            const Real ip = referenceTablePoint(s, idle.vp, table.x[k], guess);
            EXPECT_NEAR(table.y[k], static_cast<double>(ip), 1e-10 + 1e-7 * std::fabs(table.y[k]))
                << stageNames[i] << " vgk " << table.x[k];
        }
        // The lower limit lies in cut-off.
        EXPECT_LT(std::fabs(table.y[0]), 1e-15) << stageNames[i];
    }
}

TEST(BypassedCathodeTriodeStage, DownwardScanFromMinusOneStopsAtItsHundredAndThirtySecondSolve)
{
    const auto& stage = *engineTriodes().stage1;
    // The scan itself, as the stage runs it.
    const double limit = const_cast<FullyBypassedCathodeTriodeStage&>(stage).findHeadroomLimit(
        -1.0, stage.idleStatus, -0.1);
    EXPECT_EQ(limit, -13.0);
    // Where it stopped: the first solve whose plate voltage repeats the one before is the 132nd,
    // at the accumulated -14.099999999999968; one step back is -13.999999999999968, truncated -13.
    TriodeStageStatus s = stage.idleStatus;
    double x = -1.0, previous = 0.0;
    int solves = 0;
    for (;; x += -0.1)
    {
        const_cast<FullyBypassedCathodeTriodeStage&>(stage).calculateVpOnACLoadLine(x, s);
        ++solves;
        if (s.vp == previous)
            break;
        previous = s.vp;
        ASSERT_LT(solves, 1000);
    }
    EXPECT_EQ(solves, 132);
    EXPECT_EQ(x, -14.099999999999968);
    EXPECT_EQ(x - -0.1, -13.999999999999968);
    // The tube is cut off there: what plate current is left moves the plate by less than its
    // last bit.
    EXPECT_LT(compositeModel.plateModel->calculatePlateCurrent(s.vg, s.vk, s.vp), 1e-18);
}

TEST(BypassedCathodeTriodeStage, ScansEndAtTheSupplyVoltageWhenThePlateNeverSettles)
{
    // A linear tube never cuts off or saturates: the walk ends at the supply voltage either side.
    faketubes::Tube tube;
    std::string transcript;
    auto stage = build<FullyBypassedCathodeTriodeStage>(
        &transcript, &tube.model,
        FullyBypassedCathodeTriodeStageComponents{12.0, 1e4, 1e4, 200.0, 1e4, 1e50, 0, 0, 0, 1e-6}, 48000.0);
    // The last steps solved are the accumulated +-11.99999...: truncated, 11 either side.
    EXPECT_NE(transcript.find("vgkMin=-11    vgkMax=11\n"), std::string::npos) << transcript;
    EXPECT_EQ(stage->plateCurrentTable->n, 221);
    EXPECT_EQ(stage->findHeadroomLimit(0.0, stage->idleStatus, 0.1), 11.0);
    EXPECT_EQ(stage->findHeadroomLimit(0.0, stage->idleStatus, -0.1), -11.0);
}

TEST(BypassedCathodeTriodeStage, ScanStopsAtTheFirstSolveThatIsNotANumber)
{
    faketubes::Tube tube;
    tube.plate.mode = faketubes::PlateModel::Mode::CutOff;
    auto stage = build<FullyBypassedCathodeTriodeStage>(
        nullptr, &tube.model,
        FullyBypassedCathodeTriodeStageComponents{12.0, 1e4, 1e4, 200.0, 1e4, 1e50, 0, 0, 0, 1e-6}, 48000.0);
    tube.plate.mode = faketubes::PlateModel::Mode::NotANumber;
    tube.plate.calls = 0;
    // The first solve fails: one step back from the start, truncated toward zero.
    EXPECT_EQ(stage->findHeadroomLimit(3.0, stage->idleStatus, 0.1), 2.0);
    EXPECT_EQ(stage->findHeadroomLimit(-3.55, stage->idleStatus, -0.1), -3.0);
    // A NaN correction does not count as too large: each solve ran one iteration.
    EXPECT_EQ(tube.plate.calls, 2);
}

TEST(BypassedCathodeTriodeStage, GridAtOrBelowTheCathodeDrawsNoCurrentAndReachesTheTableUnchanged)
{
    auto stage = build<FullyBypassedCathodeTriodeStage>(nullptr, &compositeModel, enginerecords::stage1(), 44100.0);
    const Idle idle = referenceIdle(*stage);
    const CubicConstantStepInterpolator& table = *stage->plateCurrentTable;
    const double Rac = 1.0 / (1.0 / stage->plateResistor + 1.0 / stage->plateLoadResistor);
    std::vector<Real> guess = {1.5L, static_cast<Real>(idle.vp)};
    for (int k : {60, 100, 125, 130})
    {
        // Put the grid exactly a knot above the cathode.
        stage->cathodeVoltage = 1.5;
        const double vg = 1.5 + table.x[k];
        ASSERT_LE(vg, stage->cathodeVoltage);
        double ig = -1.0;
        const double vp = stage->getPlateVoltage(vg, ig);
        EXPECT_EQ(ig, 0.0);
        const Real ip = referenceTablePoint(*stage, idle.vp, table.x[k], guess);
        EXPECT_NEAR(vp, stage->acCutOffStatus.vp - static_cast<double>(ip) * Rac, 1e-5) << table.x[k];
    }
}

TEST(BypassedCathodeTriodeStage, GridAboveTheCathodeIsLimitedByItsSourceResistance)
{
    auto stage = build<FullyBypassedCathodeTriodeStage>(nullptr, &compositeModel, enginerecords::stage1(), 44100.0);
    const Idle idle = referenceIdle(*stage);
    const double Rg = stage->gridResistor;
    const double Rac = 1.0 / (1.0 / stage->plateResistor + 1.0 / stage->plateLoadResistor);
    std::vector<Real> guess = {1.5L, static_cast<Real>(idle.vp)};
    for (double vin : {1.6, 2.0, 5.0, 20.0})
    {
        stage->cathodeVoltage = 1.5;
        double ig = 0.0;
        const double vp = stage->getPlateVoltage(vin, ig);
        EXPECT_GT(ig, 0.0) << vin;
        // The grid node: what flows through the source resistance is the grid current
        // 7.693e-6 u^2 + 3.88e-4 u at u = Vgk.
        const double vg = vin - ig * Rg;
        const double u = vg - 1.5;
        EXPECT_NEAR(ig, 7.693e-6 * u * u + 3.88e-4 * u, 1e-9 * (1.0 + ig)) << vin;
        // The plate follows the reduced grid, not the raw input.
        const Real ip = referenceTablePoint(*stage, idle.vp, u, guess);
        EXPECT_NEAR(vp, stage->acCutOffStatus.vp - static_cast<double>(ip) * Rac, 1e-4) << vin;
    }
}

TEST(BypassedCathodeTriodeStage, CathodeIntegratesByAdamsBashforthFromAZeroHistory)
{
    auto stage = build<FullyBypassedCathodeTriodeStage>(nullptr, &compositeModel, enginerecords::stage1(), 44100.0);
    EXPECT_EQ(stage->cathodeVoltage, stage->idleStatus.vk);
    for (double h : stage->cathodeSlopeHistory)
        EXPECT_EQ(h, 0.0);
    // The published fourth-order coefficients, the missing history taken as zero.
    const Real c[4] = {55.0L / 24, -59.0L / 24, 37.0L / 24, -9.0L / 24};
    Real vk = stage->idleStatus.vk, h[3] = {0, 0, 0};
    const Real T = 1.0L / 44100, C = 1e-6L, Rk = stage->cathodeResistor;
    for (int n = 0; n < 8; ++n)
    {
        const double vin = n < 4 ? -0.5 : -1.0;
        const Real f = (stage->plateCurrentTable->interpolate(vin - static_cast<double>(vk)) - vk / Rk) / C;
        vk += T * (c[0] * f + c[1] * h[0] + c[2] * h[1] + c[3] * h[2]);
        h[2] = h[1];
        h[1] = h[0];
        h[0] = f;
        stage->process(vin);
        EXPECT_NEAR(stage->cathodeVoltage, static_cast<double>(vk), 1e-12) << n;
    }
}

TEST(BypassedCathodeTriodeStage, SmallSignalsFollowTheLinearisedCircuit)
{
    // At the idle point the stage is a transconductance T from Vgk to the plate current (the
    // table's slope, here from the node equations solved apart), the plate loaded by Rp and the
    // plate load, the cathode held by Rk and the bypass capacitor. The plate voltage's response to
    // a 1 mV sine against that circuit, with the engine's two capacitors, at 176.4 kHz.
    const double fs = 176400.0;
    auto stage = build<FullyBypassedCathodeTriodeStage>(nullptr, &compositeModel, enginerecords::stage1(), fs);
    const Idle idle = referenceIdle(*stage);
    const Real vgk0 = idle.vg - idle.vk, d = 1e-4L;
    std::vector<Real> guess = {static_cast<Real>(idle.vk), static_cast<Real>(idle.vp)};
    const Real above = referenceTablePoint(*stage, idle.vp, vgk0 + d, guess);
    const Real below = referenceTablePoint(*stage, idle.vp, vgk0 - d, guess);
    const double T = static_cast<double>((above - below) / (2 * d));

    for (double Ck : {1e-6, 2.3e-5})
    {
        stage->setCathodeCapacitor(Ck);
        testsupport::Circuit circuit;
        circuit.voltageSource("in", "0", 1.0);
        circuit.vccs("p", "k", "in", "k", T);
        circuit.resistor("p", "0", stage->plateResistor);
        circuit.resistor("p", "0", stage->plateLoadResistor);
        circuit.resistor("k", "0", stage->cathodeResistor);
        circuit.capacitor("k", "0", Ck);
        for (double f : {20.0, 100.0, 1000.0, 10000.0})
        {
            const std::complex<double> measured = stagetesting::sineResponse(
                [&](double v) { return stage->getPlateVoltage(v); }, 0.0, 1e-3, f, fs, 0.4, 0.1);
            const std::complex<double> expected = circuit.voltageAtHz("p", f);
            EXPECT_NEAR(std::abs(measured / expected), 1.0, 2e-4) << "C " << Ck << " f " << f;
            EXPECT_NEAR(std::arg(measured / expected), 0.0, 2e-4) << "C " << Ck << " f " << f;
        }
    }
}

TEST(BypassedCathodeTriodeStage, MidBandGainIsThePhysicalTriodesWithinItsSettledCathodeTable)
{
    // The physical linearised triode (gm and plate conductance from the published model) with the
    // cathode bypassed at 10 kHz. The table holds the cathode where it settles for each Vgk, which
    // moves the plate-cathode voltage a little and costs about 1% of gain against it.
    const double fs = 176400.0;
    auto stage = build<FullyBypassedCathodeTriodeStage>(nullptr, &compositeModel, enginerecords::stage1(), fs);
    const Idle idle = referenceIdle(*stage);
    const zvref::Conductances g = zvref::conductancesAt(idle.vg, idle.vk, idle.vp);
    testsupport::Circuit circuit;
    circuit.voltageSource("in", "0", 1.0);
    circuit.vccs("p", "k", "in", "k", static_cast<double>(g.gm));
    circuit.resistor("p", "k", static_cast<double>(1 / g.gp));
    circuit.resistor("p", "0", stage->plateResistor);
    circuit.resistor("p", "0", stage->plateLoadResistor);
    circuit.resistor("k", "0", stage->cathodeResistor);
    circuit.capacitor("k", "0", 1e-6);
    const double f = 10000.0;
    const std::complex<double> measured =
        stagetesting::sineResponse([&](double v) { return stage->getPlateVoltage(v); }, 0.0, 1e-3, f, fs, 0.1, 0.01);
    const std::complex<double> expected = circuit.voltageAtHz("p", f);
    EXPECT_NEAR(std::abs(measured / expected), 1.0, 0.015);
    std::printf("mid-band gain %.6f, linearised triode %.6f\n", std::abs(measured), std::abs(expected));
}

TEST(BypassedCathodeTriodeStage, OutputIsThePlateVoltageThroughTheBlockerTimesTheOutputFactor)
{
    auto a = build<FullyBypassedCathodeTriodeStage>(nullptr, &compositeModel, enginerecords::stage1(), 96000.0);
    auto b = build<FullyBypassedCathodeTriodeStage>(nullptr, &compositeModel, enginerecords::stage1(), 96000.0);
    auto c = build<FullyBypassedCathodeTriodeStage>(nullptr, &compositeModel, enginerecords::stage1(), 96000.0);
    std::vector<double> in(700), block(in.size());
    for (std::size_t n = 0; n < in.size(); ++n)
        in[n] = 3.0 * std::sin(0.013 * static_cast<double>(n)) + (n > 400 ? 4.0 : 0.0);
    a->process(in.data(), block.data(), static_cast<int>(in.size()));
    // A 10 Hz backward-difference high-pass whose last input was the idle plate voltage.
    const double k = 96000.0 / (2.0 * M_PI * 10.0), alpha = k / (1.0 + k);
    double x1 = b->idleStatus.vp, y1 = 0.0;
    for (std::size_t n = 0; n < in.size(); ++n)
    {
        ASSERT_EQ(block[n], c->process(in[n])) << n;
        const double vp = b->getPlateVoltage(in[n]);
        const double y = alpha * (vp - x1 + y1);
        x1 = vp;
        y1 = y;
        ASSERT_NEAR(block[n], y * b->outputFactor, 1e-9 * (1.0 + std::fabs(block[n]))) << n;
    }
    EXPECT_EQ(a->cathodeVoltage, b->cathodeVoltage);
    EXPECT_EQ(a->cathodeVoltage, c->cathodeVoltage);
    // Nothing happens for an empty or negative count.
    const double before = a->cathodeVoltage;
    a->process(in.data(), block.data(), 0);
    a->process(in.data(), block.data(), -3);
    EXPECT_EQ(a->cathodeVoltage, before);
}

TEST(BypassedCathodeTriodeStage, SilenceKeepsTheStageAtRest)
{
    auto stage = build<FullyBypassedCathodeTriodeStage>(nullptr, &compositeModel, enginerecords::stage1(), 44100.0);
    double largest = 0.0;
    for (int n = 0; n < 44100; ++n)
        largest = std::max(largest, std::fabs(stage->process(0.0)));
    EXPECT_LT(largest, 1e-3);
    EXPECT_NEAR(stage->cathodeVoltage, stage->idleStatus.vk, 1e-5);
}

TEST(BypassedCathodeTriodeStage, GridCathodeVoltagesBeyondTheTableTakeItsEndCurrents)
{
    auto stage = build<FullyBypassedCathodeTriodeStage>(nullptr, &compositeModel, enginerecords::stage1(), 44100.0);
    const CubicConstantStepInterpolator& table = *stage->plateCurrentTable;
    const LoadLine line = stage->acLoadLine;
    stage->cathodeVoltage = 2.0;
    EXPECT_EQ(stage->getPlateVoltage(2.0 + table.x[0] - 30.0), line.x0 + table.y[0] * line.inverseSlope);
    // Far above the cathode the grid current holds the grid back, here still above the table's top.
    stage->cathodeVoltage = -20.0;
    EXPECT_EQ(stage->getPlateVoltage(-20.0 + 1000.0),
              line.x0 + table.y[table.n - 1] * line.inverseSlope);
}

TEST(BypassedCathodeTriodeStage, ATableOfOneKnotGivesOneCurrent)
{
    auto stage = build<FullyBypassedCathodeTriodeStage>(nullptr, &compositeModel, enginerecords::stage1(), 44100.0);
    stage->createInterpolators(-2.0, -2.0, 0.1);
    ASSERT_EQ(stage->plateCurrentTable->n, 1);
    const double current = stage->plateCurrentTable->y[0];
    EXPECT_GT(current, 0.0);
    for (double vin : {-10.0, -1.0, 0.0, 3.0})
    {
        const double vp = stage->getPlateVoltage(vin);
        EXPECT_EQ(vp, stage->acLoadLine.x0 + current * stage->acLoadLine.inverseSlope);
    }
}

TEST(BypassedCathodeTriodeStage, ProcessingAllocatesNothing)
{
    auto stage = build<FullyBypassedCathodeTriodeStage>(nullptr, &compositeModel, enginerecords::stage1(), 44100.0);
    std::vector<double> in(256, 2.5), out(in.size());
    testsupport::AllocationScope scope;
    stage->process(in.data(), out.data(), static_cast<int>(in.size()));
    double ig;
    stage->getPlateVoltage(4.0, ig);
    stage->setCathodeCapacitor(2.3e-5);
    stage->process(-3.0);
    EXPECT_EQ(scope.allocations(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Unbypassed-cathode stages

TEST(UnbypassedCathodeTriodeStage, CurvesHoldTheACOperatingPointsOfTheirInputs)
{
    const UnbypassedCathodeTriodeStage& s = *engineTriodes().stage3Lead;
    const CubicConstantStepInterpolator& out = *s.outputTable;
    // The upward scan never passes the supply voltage.
    EXPECT_EQ(out.x[0], -17.0);
    EXPECT_LE(out.x[out.n - 1], s.supplyVoltage);
    EXPECT_EQ(out.n, 3701);
    const Idle idle = referenceIdle(s);
    // Walk up from the idle point, then down from it, solving apart every 20th knot.
    const int i0 = 170; // the knot at 0 V (accumulated)
    ASSERT_NEAR(out.x[i0], 0.0, 1e-9);
    for (int direction : {1, -1})
    {
        std::vector<Real> x = {idle.vg, idle.vk, idle.vp};
        for (int k = i0; k >= 0 && k < out.n; k += direction * 20)
        {
            referenceACPoint(s, idle, out.x[k], x);
            EXPECT_NEAR(out.y[k], static_cast<double>(x[2]), 2e-6) << "vi " << out.x[k];
        }
    }
    // The grid-current curve starts from zero one step below its first conducting knot and holds
    // every knot from there on.
    ASSERT_TRUE(s.hasGridCurrentTable);
    const CubicConstantStepInterpolator& grid = *s.gridCurrentTable;
    const int first = out.n - (grid.n - 1);
    EXPECT_EQ(grid.x[0], out.x[first] - 0.1);
    EXPECT_EQ(grid.y[0], 0.0);
    EXPECT_GT(grid.y[1], 1e-18);
    EXPECT_LT(grid.y[1], 1e-16);
    for (int k = 1; k < grid.n; ++k)
        ASSERT_EQ(grid.x[k], out.x[first + k - 1]);
    std::vector<Real> x = {idle.vg, idle.vk, idle.vp};
    for (int k = i0; k < out.n; k += 20)
    {
        referenceACPoint(s, idle, out.x[k], x);
        if (k >= first)
        {
            const Real ig = (out.x[k] - x[0]) / static_cast<Real>(s.gridResistor);
            EXPECT_NEAR(grid.y[k - first + 1], static_cast<double>(ig), 1e-9 * static_cast<double>(ig) + 1e-14)
                << out.x[k];
        }
    }
}

TEST(UnbypassedCathodeTriodeStage, SmallSignalGainIsTheLinearisedCircuits)
{
    const UnbypassedCathodeTriodeStage& s = *engineTriodes().stage3Lead;
    const Idle idle = referenceIdle(s);
    const zvref::Conductances g = zvref::conductancesAt(idle.vg, idle.vk, idle.vp);
    testsupport::Circuit circuit;
    circuit.voltageSource("in", "0", 1.0);
    circuit.resistor("in", "g", s.gridResistor);
    circuit.vccs("g", "k", "g", "k", static_cast<double>(g.gg));
    circuit.vccs("p", "k", "g", "k", static_cast<double>(g.gm));
    circuit.resistor("p", "k", static_cast<double>(1 / g.gp));
    circuit.resistor("k", "0", s.cathodeResistor);
    circuit.resistor("p", "0", s.plateResistor);
    circuit.resistor("p", "0", s.plateLoadResistor);
    const double expected = circuit.voltage("p", 0.0).real();
    const double h = 0.05;
    const double slope = (s.outputTable->interpolate(h) - s.outputTable->interpolate(-h)) / (2.0 * h);
    EXPECT_NEAR(slope / expected, 1.0, 1e-4);
}

TEST(UnbypassedCathodeTriodeStage, SilenceGivesNothingFromTheFirstSampleOn)
{
    auto stage = build<UnbypassedCathodeTriodeStage>(nullptr, &compositeModel, leadStage3(), 44100.0);
    for (int n = 0; n < 100; ++n)
        ASSERT_LT(std::fabs(stage->process(0.0)), 1e-5) << n;
    // Beyond the curve the output holds its end values.
    EXPECT_EQ(stage->outputTable->interpolate(-100.0), stage->outputTable->y[0]);
    EXPECT_EQ(stage->outputTable->interpolate(400.0), stage->outputTable->y[stage->outputTable->n - 1]);
}

TEST(UnbypassedCathodeTriodeStage, BlockMatchesSamplesAndAllocatesNothing)
{
    auto a = build<UnbypassedCathodeTriodeStage>(nullptr, &compositeModel, leadStage3(), 88200.0);
    auto b = build<UnbypassedCathodeTriodeStage>(nullptr, &compositeModel, leadStage3(), 88200.0);
    std::vector<double> in(500), out(in.size());
    for (std::size_t n = 0; n < in.size(); ++n)
        in[n] = 60.0 * std::sin(0.02 * static_cast<double>(n));
    testsupport::AllocationScope scope;
    a->process(in.data(), out.data(), static_cast<int>(in.size()));
    for (std::size_t n = 0; n < in.size(); ++n)
    {
        double ig = -1.0;
        ASSERT_EQ(out[n], b->process(in[n], ig));
        ASSERT_EQ(ig, b->gridCurrentTable->interpolate(in[n]));
    }
    EXPECT_EQ(scope.allocations(), 0u);
}

TEST(UnbypassedCathodeTriodeStage, CathodeOutputTabulatesTheCathode)
{
    UnbypassedCathodeTriodeStageComponents c = leadStage3();
    c.cathodeLoadResistor = 100000.0;
    std::string transcript;
    auto stage = build<BaseUnbypassedCathodeTriodeStage>(&transcript, &compositeModel, c,
                                                         BaseUnbypassedCathodeTriodeStage::CathodeOutput, 44100.0);
    const double zk = stage->cathodeOutputImpedance;
    EXPECT_NEAR(zk, 1829.4, 0.05);
    EXPECT_EQ(stage->getOutputImpedance(), zk);
    EXPECT_DOUBLE_EQ(stage->outputFactor, (100000.0 + zk) / 100000.0);
    EXPECT_NE(transcript.find("viMin="), std::string::npos);
    const Idle idle = referenceIdle(*stage);
    const CubicConstantStepInterpolator& out = *stage->outputTable;
    std::vector<Real> x = {idle.vg, idle.vk, idle.vp};
    for (int k = 0; k < out.n; k += 50)
        if (out.x[k] >= 0.0)
        {
            referenceACPoint(*stage, idle, out.x[k], x);
            EXPECT_NEAR(out.y[k], static_cast<double>(x[1]), 2e-6) << out.x[k];
        }
    // The idle cathode voltage gives nothing at the output.
    EXPECT_LT(std::fabs(stage->process(0.0)), 1e-6);
}

TEST(UnbypassedCathodeTriodeStage, WithoutGridCurrentThereIsNoGridTableAndItsCurrentReadsZero)
{
    // The published plate model with a grid that never conducts.
    faketubes::NoGridCurrent noGrid;
    TriodeModel tube = {&noGrid, compositeModel.plateModel, compositeModel.internals};
    auto stage = build<UnbypassedCathodeTriodeStage>(nullptr, &tube, leadStage3(), 44100.0);
    EXPECT_FALSE(stage->hasGridCurrentTable);
    EXPECT_EQ(stage->gridCurrentTable, nullptr);
    double ig = -1.0;
    const double y = stage->process(2.0, ig);
    EXPECT_EQ(ig, 0.0);
    EXPECT_TRUE(std::isfinite(y));
}

TEST(UnbypassedCathodeTriodeStage, ATableOfOneKnotGivesOneOutput)
{
    auto stage = build<UnbypassedCathodeTriodeStage>(nullptr, &compositeModel, leadStage3(), 44100.0);
    TriodeStageStatus s = stage->idleStatus;
    stage->createInterpolators(-3.0, -3.0, 0.1, s);
    ASSERT_EQ(stage->outputTable->n, 1);
    EXPECT_FALSE(stage->hasGridCurrentTable);
    const double level = stage->outputTable->y[0];
    for (double vin : {-50.0, -3.0, 0.0, 70.0})
        EXPECT_EQ(stage->outputTable->interpolate(vin), level);
    double ig = -1.0;
    EXPECT_TRUE(std::isfinite(stage->process(1.0, ig)));
    EXPECT_EQ(ig, 0.0);
}

TEST(UnbypassedCathodeTriodeStage, ScansStayWithinTheSupplyVoltageEitherSide)
{
    faketubes::Tube tube;
    std::string transcript;
    auto stage = build<UnbypassedCathodeTriodeStage>(
        &transcript, &tube.model, UnbypassedCathodeTriodeStageComponents{15.0, 1e4, 1e4, 200.0, 1e4, 1e50, 0, 0, 0},
        48000.0);
    EXPECT_NE(transcript.find("viMin=-14    viMax=14\n"), std::string::npos) << transcript;
    EXPECT_EQ(stage->outputTable->n, 281);
    TriodeStageStatus s = stage->idleStatus;
    EXPECT_EQ(stage->findHeadroomLimit(0.0, s, -0.1), -14.0);
}

TEST(StageSolving, RoundingHalvesToEvenAndTruncatingTowardZero)
{
    EXPECT_EQ(StageSolving::nearestWhole(-1.5), -2.0);
    EXPECT_EQ(StageSolving::nearestWhole(-2.5), -2.0);
    EXPECT_EQ(StageSolving::nearestWhole(0.5), 0.0);
    EXPECT_EQ(StageSolving::nearestWhole(-1.46456), -1.0);
    EXPECT_EQ(StageSolving::wholeTowardZero(-13.999999999999968), -13.0);
    EXPECT_EQ(StageSolving::wholeTowardZero(15.899999999999959), 15.0);
    EXPECT_EQ(StageSolving::stepsBetween(-13.0, 15.0, 0.1), 280);
    EXPECT_EQ(StageSolving::stepsBetween(0.0, 2.5, 1.0), 2);
    EXPECT_EQ(StageSolving::stepsBetween(0.0, 3.5, 1.0), 4);
    EXPECT_EQ(StageSolving::stepsBetween(1.0, -1.5, 1.0), 2);
    EXPECT_EQ(StageSolving::stepsBetween(std::numeric_limits<double>::quiet_NaN(), 1.0, 0.1), 0);
    EXPECT_EQ(StageSolving::subStepsOf(0.1, 50.0), 5);
    EXPECT_EQ(StageSolving::subStepsOf(-0.1, 50.0), -5);
    EXPECT_EQ(StageSolving::subStepsOf(0.1, 5.0), 0);
    EXPECT_EQ(StageSolving::subStepsOf(1.0, 50.0), 50);
}
} // namespace
