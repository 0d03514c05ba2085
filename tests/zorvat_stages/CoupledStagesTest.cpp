// The amplifier's coupled stages: a gain triode DC-coupled into a cathode follower, with its
// cathode bypassed (tables against the grid-cathode voltage and a cathode integrator) or not (a
// curve of the input voltage, computed or supplied). Against the four node equations solved apart
// in long double, the engine's published recovery curve, the linearised circuit and stand-in tubes.

#include "guitaramp/stages/CathodeFollowerStages.h"
#include "guitaramp/stages/TriodeStage.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/NodalSolver.h"
#include "tests/zorvat_stages/EngineRecords.h"
#include "tests/zorvat_stages/FakeTubes.h"
#include "tests/zorvat_stages/StageTesting.h"
#include "tests/zorvat_stages/TubeReference.h"

#include <gtest/gtest.h>

#include <cmath>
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
// Output impedance of the engine's Lead third stage (the driver's source beside 220 kohm).
constexpr double stage3LeadOutputImpedance = 116299.0;

struct EngineCoupledStages
{
    std::string driverTranscript, recoveryTranscript, computedTranscript;
    std::unique_ptr<CathodeFollowerBypassedCathodeInputStage> driver;
    std::unique_ptr<CathodeFollowerUnbypassedCathodeInputStage> recovery, computed;

    EngineCoupledStages()
    {
        driver = build<CathodeFollowerBypassedCathodeInputStage>(
            &driverTranscript, &compositeModel, enginerecords::tonestackDriver(stage3LeadOutputImpedance), 44100.0);
        recovery = build<CathodeFollowerUnbypassedCathodeInputStage>(
            &recoveryTranscript, &compositeModel, enginerecords::tonestackRecovery(), 44100.0, false);
        computed = build<CathodeFollowerUnbypassedCathodeInputStage>(
            &computedTranscript, &compositeModel, enginerecords::tonestackRecovery(), 44100.0, true);
    }
};

const EngineCoupledStages& engineStages()
{
    static const EngineCoupledStages built;
    return built;
}

// The four node equations of the pair: gain triode grid, cathode and plate, follower cathode (its
// plate on its supply, its grid the gain triode's plate). With acLoad the follower's cathode load
// returns to idleVk2.
struct PairEquations
{
    Real Vs1, Vs2, Rg1, Rp1, Rk1, Rk2, Rkl2;
    Real idleVk2 = 0;
    bool acLoad = false;

    explicit PairEquations(const BaseCoupledStages& s)
        : Vs1(s.supplyVoltage[0]), Vs2(s.supplyVoltage[1]), Rg1(s.gridResistor[0]), Rp1(s.plateResistor[0]),
          Rk1(s.cathodeResistor[0]), Rk2(s.cathodeResistor[1]), Rkl2(s.cathodeLoadResistor[1])
    {
    }
    // Residuals of the cathode and plate of the gain triode and of the follower's cathode.
    void common(Real vg1, Real vk1, Real vp1, Real vk2, Real* F) const
    {
        const Real ip1 = zvref::plateCurrent(vg1, vk1, vp1), ig1 = zvref::gridCurrent(vg1, vk1);
        const Real ip2 = zvref::plateCurrent(vp1, vk2, Vs2), ig2 = zvref::gridCurrent(vp1, vk2);
        F[0] = vk1 / Rk1 - ig1 - ip1;
        F[1] = (Vs1 - vp1) / Rp1 - ip1 - ig2;
        F[2] = vk2 / Rk2 - ip2 - ig2 + (acLoad ? (vk2 - idleVk2) / Rkl2 : 0);
    }
    // The operating point for the input vin: x = (vg1, vk1, vp1, vk2).
    void solveForInput(Real vin, std::vector<Real>& x) const
    {
        zvref::solveNodes(
            [&](const std::vector<Real>& v, std::vector<Real>& F) {
                F[0] = (vin - v[0]) / Rg1 - zvref::gridCurrent(v[0], v[1]);
                common(v[0], v[1], v[2], v[3], &F[1]);
            },
            x);
    }
    // The settled operating point for an imposed grid-cathode voltage: x = (vk1, vp1, vk2).
    void solveForGridCathode(Real vgk, std::vector<Real>& x) const
    {
        zvref::solveNodes(
            [&](const std::vector<Real>& v, std::vector<Real>& F) { common(v[0] + vgk, v[0], v[1], v[2], &F[0]); },
            x);
    }
};

std::vector<Real> referenceIdle(const BaseCoupledStages& s)
{
    std::vector<Real> x = {0.0L, 1.5L, static_cast<Real>(s.supplyVoltage[0]) / 2,
                           static_cast<Real>(s.supplyVoltage[0]) / 2};
    PairEquations(s).solveForInput(0, x);
    return x;
}

std::string idleLine(const std::vector<Real>& idle)
{
    std::ostringstream o;
    o << "\nIdle Vp1=" << static_cast<double>(idle[2])
      << "  Ip=" << static_cast<double>(zvref::plateCurrent(idle[0], idle[1], idle[2]))
      << "  Vk1=" << static_cast<double>(idle[1]) << "  Vk2=" << static_cast<double>(idle[3]) << "\n";
    return o.str();
}

// ---------------------------------------------------------------------------------------------
// The coupled base

TEST(CoupledStages, IdlePointsSolveTheirNodeEquations)
{
    const BaseCoupledStages* stages[] = {engineStages().driver.get(), engineStages().recovery.get()};
    for (const BaseCoupledStages* s : stages)
    {
        const std::vector<Real> ref = referenceIdle(*s);
        const CoupledStagesStatus& idle = s->idleStatus;
        EXPECT_NEAR(idle.vg1, static_cast<double>(ref[0]), 1e-6);
        EXPECT_NEAR(idle.vk1, static_cast<double>(ref[1]), 1e-6);
        EXPECT_NEAR(idle.vp1, static_cast<double>(ref[2]), 1e-6);
        EXPECT_NEAR(idle.vk2, static_cast<double>(ref[3]), 1e-6);
        EXPECT_NEAR(idle.ip1, static_cast<double>(zvref::plateCurrent(ref[0], ref[1], ref[2])), 1e-11);
        EXPECT_DOUBLE_EQ(idle.ig1, idle.vk1 / s->cathodeResistor[0] - idle.ip1);
        EXPECT_EQ(idle.vg2, idle.vp1);
        EXPECT_EQ(idle.vp2, s->supplyVoltage[1]);
        EXPECT_NEAR(idle.ip2, static_cast<double>(zvref::plateCurrent(ref[2], ref[3], s->supplyVoltage[1])), 1e-11);
        EXPECT_DOUBLE_EQ(idle.ig2, idle.vk2 / s->cathodeResistor[1] - idle.ip2);
    }
}

TEST(CoupledStages, ConstructionPrintsTheIdleLineAndTheRangeOfItsCurves)
{
    const EngineCoupledStages& e = engineStages();
    const std::string recoveryIdle = idleLine(referenceIdle(*e.recovery));
    EXPECT_EQ(e.recoveryTranscript, recoveryIdle);
    EXPECT_EQ(e.computedTranscript, recoveryIdle + "viMin=-11    viMax=116\n");
    // The driver's upper limit is a negative zero (-0.3 truncated toward zero): see below.
    EXPECT_EQ(e.driverTranscript, idleLine(referenceIdle(*e.driver)) + "vgkMin=-14    vgkMax=-0\n");
}

TEST(CoupledStages, SmallSignalFiguresOfTheEngineStages)
{
    // Worked out by hand from the stages' formulas and the engine's records: gains, input
    // capacitances (F), output impedances (ohms), output factor.
    struct Figures
    {
        const BaseCoupledStages* stage;
        double gain0, gain1, ci0, ci1, zo0, zo1, factor;
    };
    const Figures figures[] = {
        {engineStages().driver.get(), 61.8608, 0.983021, 1.53166e-10, 2.43905e-12, 41095.9, 1883.29, 1.031388},
        {engineStages().recovery.get(), 42.096, 0.983159, 1.0573e-10, 2.43873e-12, 121561, 2887.24, 1.000002887},
    };
    for (const Figures& f : figures)
    {
        EXPECT_NEAR(f.stage->gain[0] / f.gain0, 1.0, 5e-6);
        EXPECT_NEAR(f.stage->gain[1] / f.gain1, 1.0, 5e-6);
        EXPECT_NEAR(f.stage->inputCapacitance[0] / f.ci0, 1.0, 5e-6);
        EXPECT_NEAR(f.stage->inputCapacitance[1] / f.ci1, 1.0, 5e-6);
        EXPECT_DOUBLE_EQ(f.stage->inverseInputCapacitance[0], 1.0 / f.stage->inputCapacitance[0]);
        EXPECT_DOUBLE_EQ(f.stage->inverseInputCapacitance[1], 1.0 / f.stage->inputCapacitance[1]);
        EXPECT_NEAR(f.stage->outputImpedance[0] / f.zo0, 1.0, 5e-6);
        EXPECT_NEAR(f.stage->outputImpedance[1] / f.zo1, 1.0, 5e-6);
        EXPECT_NEAR(f.stage->outputFactor / f.factor, 1.0, 5e-7);
    }
}

TEST(CoupledStages, RecordsWithoutAFollowerPlateResistorBuild)
{
    const BaseCoupledStages& s = *engineStages().recovery;
    EXPECT_EQ(s.plateResistor[1], 0.0);
    EXPECT_EQ(s.inversePlateResistor[1], std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isfinite(s.idleStatus.vk2));
    EXPECT_EQ(s.inverseGridResistor[0], 1.0 / 10000.0);
    EXPECT_EQ(s.inverseCathodeResistor[1], 1.0 / 102200.0);
}

TEST(CoupledStages, SampleRateChangesOnlyTheRateAndTheBlocker)
{
    auto stage = build<CathodeFollowerUnbypassedCathodeInputStage>(nullptr, &compositeModel,
                                                                    enginerecords::tonestackRecovery(), 44100.0, false);
    const CoupledStagesStatus idle = stage->idleStatus;
    const double gain[2] = {stage->gain[0], stage->gain[1]};
    const double ci = stage->inputCapacitance[0], zo = stage->outputImpedance[1];
    const DCFilter before = stage->dcFilter;
    stage->setSampleRate(352800.0);
    EXPECT_EQ(stage->sampleRate, 352800.0);
    EXPECT_EQ(stage->samplePeriod, 1.0 / 352800.0);
    EXPECT_EQ(stage->dcFilter.cutoff, 10.0);
    const double k = 352800.0 / (2.0 * M_PI * 10.0);
    EXPECT_NEAR(stage->dcFilter.alpha, k / (1.0 + k), 1e-15);
    EXPECT_EQ(stage->dcFilter.x1, before.x1);
    EXPECT_EQ(stage->dcFilter.y1, before.y1);
    EXPECT_EQ(std::memcmp(&idle, &stage->idleStatus, sizeof idle), 0);
    EXPECT_EQ(stage->gain[0], gain[0]);
    EXPECT_EQ(stage->gain[1], gain[1]);
    EXPECT_EQ(stage->inputCapacitance[0], ci);
    EXPECT_EQ(stage->outputImpedance[1], zo);
}

TEST(CoupledStages, TheBlockerTurnsTheIdleFollowerVoltageIntoZero)
{
    for (const BaseCoupledStages* s : {static_cast<const BaseCoupledStages*>(engineStages().driver.get()),
                                       static_cast<const BaseCoupledStages*>(engineStages().recovery.get())})
    {
        DCFilter blocker = s->dcFilter;
        EXPECT_EQ(blocker.process(s->idleStatus.vk2), 0.0);
        EXPECT_EQ(blocker.cutoff, 10.0);
    }
}

TEST(CoupledStages, ACSolveAtRestStaysAtTheIdlePoint)
{
    auto stage = build<CathodeFollowerUnbypassedCathodeInputStage>(nullptr, &compositeModel,
                                                                    enginerecords::tonestackRecovery(), 44100.0, false);
    CoupledStagesStatus s = stage->idleStatus;
    stage->polarizeAC(0.0, s);
    EXPECT_NEAR(s.vg1, stage->idleStatus.vg1, 1e-6);
    EXPECT_NEAR(s.vk1, stage->idleStatus.vk1, 1e-6);
    EXPECT_NEAR(s.vp1, stage->idleStatus.vp1, 1e-6);
    EXPECT_NEAR(s.vk2, stage->idleStatus.vk2, 1e-6);
}

TEST(CoupledStages, SolvesStopAtTheirCapsOrAtOnceOnANonNumber)
{
    faketubes::Tube tube;
    tube.plate.callsPerIteration = 2;
    CoupledStagesComponents c = enginerecords::tonestackRecovery();
    c.supplyVoltage1 = c.supplyVoltage2 = 20.0;
    c.plateResistor1 = 1e4;
    auto stage = build<CathodeFollowerUnbypassedCathodeInputStage>(nullptr, &tube.model, c, 48000.0, false);
    struct Case
    {
        faketubes::PlateModel::Mode mode;
        int iterationsDC, iterationsAC;
    };
    // Two plate-current evaluations (one per triode) per iteration.
    const Case cases[] = {{faketubes::PlateModel::Mode::Flipping, 100, 10000},
                          {faketubes::PlateModel::Mode::NotANumber, 1, 1}};
    for (const Case& k : cases)
    {
        tube.plate.mode = k.mode;
        CoupledStagesStatus s = stage->idleStatus;
        tube.plate.calls = 0;
        stage->polarizeDC(0.5, s);
        EXPECT_EQ(tube.plate.calls, 2 * k.iterationsDC);
        s = stage->idleStatus;
        tube.plate.calls = 0;
        stage->polarizeAC(0.5, s);
        EXPECT_EQ(tube.plate.calls, 2 * k.iterationsAC);
        EXPECT_EQ(std::isfinite(s.vk2), k.mode == faketubes::PlateModel::Mode::Flipping);
    }
}

// ---------------------------------------------------------------------------------------------
// Bypassed-cathode input triode

TEST(CathodeFollowerBypassedCathodeInputStage, TablesHoldTheSettledOperatingPoints)
{
    const CathodeFollowerBypassedCathodeInputStage& s = *engineStages().driver;
    const CubicConstantStepInterpolator& out = *s.outputTable;
    const CubicConstantStepInterpolator& current = *s.plateCurrentTable;
    ASSERT_EQ(out.n, 141);
    ASSERT_EQ(current.n, 141);
    EXPECT_EQ(out.x[0], -14.0);
    PairEquations equations(s);
    equations.acLoad = true;
    equations.idleVk2 = referenceIdle(s)[3];
    // Walk up from the bottom, every fifth knot solved apart.
    std::vector<Real> x = {0.0L, static_cast<Real>(s.supplyVoltage[0]), 290.0L};
    for (int k = 0; k < out.n; k += 5)
    {
        EXPECT_EQ(current.x[k], out.x[k]);
        equations.solveForGridCathode(out.x[k], x);
        EXPECT_NEAR(out.y[k], static_cast<double>(x[2]), 2e-6) << out.x[k];
        const Real ip = zvref::plateCurrent(x[0] + out.x[k], x[0], x[1]);
        EXPECT_NEAR(current.y[k], static_cast<double>(ip), 1e-10 + 1e-7 * static_cast<double>(ip)) << out.x[k];
    }
}

TEST(CathodeFollowerBypassedCathodeInputStage, RangeEndsWhereEitherTriodeIsCutOff)
{
    const CathodeFollowerBypassedCathodeInputStage& s = *engineStages().driver;
    const CubicConstantStepInterpolator& out = *s.outputTable;
    const CubicConstantStepInterpolator& current = *s.plateCurrentTable;
    // Below: the gain triode cut off, its plate and the follower at rest at the top.
    EXPECT_LT(current.y[0], 1e-16);
    // Above: the follower's grid falls faster than its cathode can follow on its AC load, which
    // holds the cathode at the divider of the idle level over Rk2 and the load: the follower is cut
    // off, and its voltage no longer moves. The last knot lies just below 0 V.
    const double held = s.idleStatus.vk2 * s.cathodeResistor[1] / (s.cathodeResistor[1] + s.cathodeLoadResistor[1]);
    EXPECT_NEAR(out.y[out.n - 1], held, 1e-9);
    EXPECT_NEAR(out.y[out.n - 2], held, 1e-9);
    EXPECT_LT(out.x[out.n - 1], 0.0);
    EXPECT_GT(out.x[out.n - 1], -1e-12);
    EXPECT_GT(std::fabs(out.y[out.n - 6] - held), 0.1);
}

TEST(CathodeFollowerBypassedCathodeInputStage, ScansAreBoundedAndContinueOnlyUpward)
{
    // A linear tube never settles: both walks end at the supply voltage. Each solve of it takes two
    // iterations; upward every step adds four continuation solves, downward none.
    faketubes::Tube tube;
    CoupledStagesComponents c = enginerecords::tonestackDriver(0.0);
    c.supplyVoltage1 = c.supplyVoltage2 = 3.0;
    c.plateResistor1 = 1e4;
    c.cathodeResistor1 = 100.0;
    c.cathodeResistor2 = 1e4;
    std::string transcript;
    auto stage = build<CathodeFollowerBypassedCathodeInputStage>(&transcript, &tube.model, c, 48000.0);
    EXPECT_NE(transcript.find("vgkMin=-2    vgkMax=2\n"), std::string::npos) << transcript;
    tube.plate.calls = 0;
    EXPECT_EQ(stage->findHeadroomLimit(0.0, stage->idleStatus, -0.1), -2.0);
    const long downward = tube.plate.calls;
    tube.plate.calls = 0;
    EXPECT_EQ(stage->findHeadroomLimit(0.0, stage->idleStatus, 0.1), 2.0);
    const long upward = tube.plate.calls;
    // Thirty steps: the 31st, at the accumulated -3.0000000000000013 V, lies beyond the supply.
    EXPECT_EQ(downward, 30 * 2 * 2);
    EXPECT_EQ(upward, 5 * downward);
}

TEST(CathodeFollowerBypassedCathodeInputStage, InputsAtOrBelowTheCathodeDrawNoGridCurrent)
{
    auto stage = build<CathodeFollowerBypassedCathodeInputStage>(
        nullptr, &compositeModel, enginerecords::tonestackDriver(stage3LeadOutputImpedance), 44100.0);
    PairEquations equations(*stage);
    equations.acLoad = true;
    equations.idleVk2 = referenceIdle(*stage)[3];
    const CubicConstantStepInterpolator& out = *stage->outputTable;
    std::vector<Real> x = {1.8L, 200.0L, 200.0L};
    for (int k : {40, 80, 110, 125})
    {
        stage->cathodeVoltage = 1.8;
        double ig = -1.0;
        const double vk2 = stage->getOutputStageCathodeVoltage(1.8 + out.x[k], ig);
        EXPECT_EQ(ig, 0.0);
        equations.solveForGridCathode(out.x[k], x);
        EXPECT_NEAR(vk2, static_cast<double>(x[2]), 2e-6) << out.x[k];
    }
    // At the cathode exactly: no grid current either.
    stage->cathodeVoltage = 1.8;
    double ig = -1.0;
    stage->getOutputStageCathodeVoltage(1.8, ig);
    EXPECT_EQ(ig, 0.0);
}

TEST(CathodeFollowerBypassedCathodeInputStage, InputsAboveTheCathodeReachTheTableThroughTheGridCurrentDrop)
{
    auto stage = build<CathodeFollowerBypassedCathodeInputStage>(
        nullptr, &compositeModel, enginerecords::tonestackDriver(stage3LeadOutputImpedance), 44100.0);
    const double Rg = stage->gridResistor[0];
    for (double above : {0.01, 0.05, 0.2})
    {
        stage->cathodeVoltage = 1.8;
        double ig = 0.0;
        const double vk2 = stage->getOutputStageCathodeVoltage(1.8 + above, ig);
        EXPECT_GT(ig, 0.0);
        const double u = 1.8 + above - ig * Rg - 1.8;
        EXPECT_NEAR(ig, 7.693e-6 * u * u + 3.88e-4 * u, 1e-12) << above;
        EXPECT_LT(u, above);
        // The table is read at the reduced grid-cathode voltage.
        EXPECT_EQ(vk2, stage->outputTable->interpolate(u));
    }
}

TEST(CathodeFollowerBypassedCathodeInputStage, CathodeIntegratesByFifthOrderAdamsBashforthFromAZeroHistory)
{
    auto stage = build<CathodeFollowerBypassedCathodeInputStage>(
        nullptr, &compositeModel, enginerecords::tonestackDriver(stage3LeadOutputImpedance), 44100.0);
    EXPECT_EQ(stage->cathodeVoltage, stage->idleStatus.vk1);
    for (double h : stage->cathodeSlopeHistory)
        EXPECT_EQ(h, 0.0);
    const Real c[5] = {1901.0L / 720, -2774.0L / 720, 2616.0L / 720, -1274.0L / 720, 251.0L / 720};
    Real vk = stage->idleStatus.vk1, h[4] = {0, 0, 0, 0};
    const Real T = 1.0L / 44100, C = 1e-6L, Rk = stage->cathodeResistor[0];
    for (int n = 0; n < 10; ++n)
    {
        const double vin = n < 5 ? -0.7 : -3.0;
        const Real f = (stage->plateCurrentTable->interpolate(vin - static_cast<double>(vk)) - vk / Rk) / C;
        vk += T * (c[0] * f + c[1] * h[0] + c[2] * h[1] + c[3] * h[2] + c[4] * h[3]);
        h[3] = h[2];
        h[2] = h[1];
        h[1] = h[0];
        h[0] = f;
        stage->process(vin);
        EXPECT_NEAR(stage->cathodeVoltage, static_cast<double>(vk), 1e-12) << n;
    }
}

TEST(CathodeFollowerBypassedCathodeInputStage, SmallSignalsFollowTheLinearisedCircuit)
{
    // Around an operating point the stage is two transconductances of the grid-cathode voltage:
    // the follower voltage (T_out, a voltage source) and the gain triode's plate current into the
    // bypassed cathode (T_ip), both slopes of the settled node equations solved apart. The point
    // is the input held at -1 V, where the cathode settles on its resistor; at rest the stage sits
    // 0.1 V below the knee where the follower's grid starts to conduct, sharper than the tables'
    // 0.1 V knots resolve.
    const double fs = 176400.0, bias = -1.0;
    auto stage = build<CathodeFollowerBypassedCathodeInputStage>(
        nullptr, &compositeModel, enginerecords::tonestackDriver(stage3LeadOutputImpedance), fs);
    PairEquations equations(*stage);
    equations.acLoad = true;
    equations.idleVk2 = referenceIdle(*stage)[3];
    std::vector<Real> point = {2.0L, 250.0L, 250.0L};
    zvref::solveNodes([&](const std::vector<Real>& v,
                          std::vector<Real>& F) { equations.common(bias, v[0], v[1], v[2], &F[0]); },
                      point);
    const Real vgk0 = bias - point[0], d = 1e-4L;
    std::vector<Real> up = point, down = point;
    equations.solveForGridCathode(vgk0 + d, up);
    equations.solveForGridCathode(vgk0 - d, down);
    const double Tout = static_cast<double>((up[2] - down[2]) / (2 * d));
    const Real ipUp = zvref::plateCurrent(up[0] + vgk0 + d, up[0], up[1]);
    const Real ipDown = zvref::plateCurrent(down[0] + vgk0 - d, down[0], down[1]);
    const double Tip = static_cast<double>((ipUp - ipDown) / (2 * d));

    testsupport::Circuit circuit;
    circuit.voltageSource("in", "0", 1.0);
    circuit.vcvs("out", "0", "in", "k", Tout);
    circuit.vccs("0", "k", "in", "k", Tip);
    circuit.resistor("k", "0", stage->cathodeResistor[0]);
    circuit.capacitor("k", "0", stage->cathodeCapacitor);
    for (double f : {20.0, 100.0, 1000.0, 10000.0})
    {
        const std::complex<double> measured = stagetesting::sineResponse(
            [&](double v) { return stage->getOutputStageCathodeVoltage(v); }, bias, 1e-3, f, fs, 0.3, 0.1);
        const std::complex<double> expected = circuit.voltageAtHz("out", f);
        EXPECT_NEAR(std::abs(measured / expected), 1.0, 2e-4) << f;
        EXPECT_NEAR(std::arg(measured / expected), 0.0, 2e-4) << f;
    }
    EXPECT_NEAR(stage->cathodeVoltage, static_cast<double>(point[0]), 1e-4);
}

TEST(CathodeFollowerBypassedCathodeInputStage, OutputIsTheFollowerThroughTheBlockerTimesTheOutputFactor)
{
    const CoupledStagesComponents record = enginerecords::tonestackDriver(stage3LeadOutputImpedance);
    auto a = build<CathodeFollowerBypassedCathodeInputStage>(nullptr, &compositeModel, record, 96000.0);
    auto b = build<CathodeFollowerBypassedCathodeInputStage>(nullptr, &compositeModel, record, 96000.0);
    auto c = build<CathodeFollowerBypassedCathodeInputStage>(nullptr, &compositeModel, record, 96000.0);
    std::vector<double> in(600), block(in.size());
    for (std::size_t n = 0; n < in.size(); ++n)
        in[n] = 4.0 * std::sin(0.021 * static_cast<double>(n)) - (n > 300 ? 6.0 : 0.0);
    testsupport::AllocationScope scope;
    a->process(in.data(), block.data(), static_cast<int>(in.size()));
    EXPECT_EQ(scope.allocations(), 0u);
    const double k = 96000.0 / (2.0 * M_PI * 10.0), alpha = k / (1.0 + k);
    double x1 = b->idleStatus.vk2, y1 = 0.0;
    for (std::size_t n = 0; n < in.size(); ++n)
    {
        ASSERT_EQ(block[n], c->process(in[n])) << n;
        const double vk2 = b->getOutputStageCathodeVoltage(in[n]);
        const double y = alpha * (vk2 - x1 + y1);
        x1 = vk2;
        y1 = y;
        ASSERT_NEAR(block[n], y * b->outputFactor, 1e-9 * (1.0 + std::fabs(block[n]))) << n;
    }
    EXPECT_EQ(a->cathodeVoltage, b->cathodeVoltage);
    const double before = a->cathodeVoltage;
    a->process(in.data(), block.data(), 0);
    a->process(in.data(), block.data(), -1);
    EXPECT_EQ(a->cathodeVoltage, before);
}

TEST(CathodeFollowerBypassedCathodeInputStage, SilenceKeepsTheStageAtRest)
{
    auto stage = build<CathodeFollowerBypassedCathodeInputStage>(
        nullptr, &compositeModel, enginerecords::tonestackDriver(stage3LeadOutputImpedance), 44100.0);
    double largest = 0.0;
    for (int n = 0; n < 44100; ++n)
        largest = std::max(largest, std::fabs(stage->process(0.0)));
    // The tables put the settled cathode 13 uV off the idle point solved at construction (the idle
    // point lies at the follower's grid-conduction knee): the follower moves 55 times that.
    EXPECT_LT(largest, 2e-3);
    EXPECT_NEAR(stage->cathodeVoltage, stage->idleStatus.vk1, 5e-5);
}

// ---------------------------------------------------------------------------------------------
// Unbypassed-cathode input triode

TEST(CathodeFollowerUnbypassedCathodeInputStage, ComputedCurveIsTheEnginesPublishedCurve)
{
    const CathodeFollowerUnbypassedCathodeInputStage& s = *engineStages().computed;
    const CubicConstantStepInterpolator& out = *s.outputTable;
    ASSERT_EQ(out.n, 128);
    for (int k = 0; k < out.n; ++k)
    {
        const double vi = -11.0 + k;
        ASSERT_EQ(out.x[k], vi);
        const int published = static_cast<int>(vi - enginerecords::recoveryCurveFirstInput);
        // The published values stray up to 3e-5 V from the exact solution between -8 and -2 V.
        EXPECT_NEAR(out.y[k], enginerecords::recoveryCurve[published], 4e-5) << vi;
    }
    // And against the node equations solved apart.
    PairEquations equations(s);
    equations.acLoad = true;
    const std::vector<Real> idle = referenceIdle(s);
    equations.idleVk2 = idle[3];
    std::vector<Real> x = idle;
    for (int k = 11; k < out.n; k += 7)
    {
        equations.solveForInput(out.x[k], x);
        EXPECT_NEAR(out.y[k], static_cast<double>(x[3]), 2e-6) << out.x[k];
    }
}

TEST(CathodeFollowerUnbypassedCathodeInputStage, GridCurrentCurveStartsFromZeroOneStepBelowItsFirstConductingInput)
{
    const CathodeFollowerUnbypassedCathodeInputStage& s = *engineStages().computed;
    ASSERT_TRUE(s.hasGridCurrentTable);
    const CubicConstantStepInterpolator& grid = *s.gridCurrentTable;
    const CubicConstantStepInterpolator& out = *s.outputTable;
    EXPECT_EQ(grid.y[0], 0.0);
    EXPECT_EQ(grid.x[1] - grid.x[0], 1.0);
    EXPECT_GT(grid.y[1], 1e-18);
    const int first = out.n - (grid.n - 1);
    PairEquations equations(s);
    equations.acLoad = true;
    const std::vector<Real> idle = referenceIdle(s);
    equations.idleVk2 = idle[3];
    // One input below the first knot of the curve the grid draws no more than 1e-18 A.
    std::vector<Real> x = idle;
    equations.solveForInput(out.x[first - 1], x);
    EXPECT_LE(static_cast<double>((out.x[first - 1] - x[0]) / s.gridResistor[0]), 2e-18);
    for (int k = 1; k < grid.n; k += 9)
    {
        ASSERT_EQ(grid.x[k], out.x[first + k - 1]);
        equations.solveForInput(grid.x[k], x);
        const double ig = static_cast<double>((grid.x[k] - x[0]) / s.gridResistor[0]);
        EXPECT_NEAR(grid.y[k], ig, 1e-9 * ig + 1e-15) << grid.x[k];
    }
}

TEST(CathodeFollowerUnbypassedCathodeInputStage, RangeScansStopWhereTheFollowerSettles)
{
    // Downward the follower changes by less than 1e-9 V per step just below -11.4 V: one more step
    // is taken, so the limit is -11. Upward the solve overflows into a non-number just below 117 V.
    auto stage = build<CathodeFollowerUnbypassedCathodeInputStage>(nullptr, &compositeModel,
                                                                    enginerecords::tonestackRecovery(), 44100.0, false);
    CoupledStagesStatus down = stage->idleStatus, up = stage->idleStatus;
    EXPECT_EQ(stage->findHeadroomLimit(0.0, down, -0.1), -11.0);
    EXPECT_EQ(stage->findHeadroomLimit(0.0, up, 0.1), 116.0);
    EXPECT_TRUE(std::isnan(up.vk2));
    EXPECT_NEAR(down.vk2, 294.058006, 1e-6);

    // The two stop rules apart, with stand-in tubes: a change of at most 1e-9 V still advances by a
    // step, an exact repeat does not. Starting at -3.05 V, the one step decides between -3 and -2.
    faketubes::Tube tube;
    CoupledStagesComponents c = enginerecords::tonestackRecovery();
    c.supplyVoltage1 = c.supplyVoltage2 = 10.0;
    c.plateResistor1 = 1e4;
    c.cathodeResistor2 = 1e4;
    tube.plate.gm = 5e-9;
    auto tiny = build<CathodeFollowerUnbypassedCathodeInputStage>(nullptr, &tube.model, c, 48000.0, false);
    CoupledStagesStatus s = tiny->idleStatus;
    EXPECT_EQ(tiny->findHeadroomLimit(-2.95, s, -0.1), -3.0);
    tube.plate.mode = faketubes::PlateModel::Mode::CutOff;
    tube.plate.cutOff = 100.0;
    auto off = build<CathodeFollowerUnbypassedCathodeInputStage>(nullptr, &tube.model, c, 48000.0, false);
    s = off->idleStatus;
    EXPECT_EQ(off->findHeadroomLimit(-3.05, s, -0.1), -2.0);
    // A linear tube never settles: the walk ends within the supply voltage.
    tube.plate.mode = faketubes::PlateModel::Mode::Linear;
    tube.plate.gm = 2e-3;
    auto linear = build<CathodeFollowerUnbypassedCathodeInputStage>(nullptr, &tube.model, c, 48000.0, false);
    s = linear->idleStatus;
    EXPECT_EQ(linear->findHeadroomLimit(0.0, s, 0.1), 9.0);
    s = linear->idleStatus;
    EXPECT_EQ(linear->findHeadroomLimit(0.0, s, -0.1), -9.0);
}

TEST(CathodeFollowerUnbypassedCathodeInputStage, EnginesSuppliedCurveDrivesTheOutput)
{
    auto stage = build<CathodeFollowerUnbypassedCathodeInputStage>(nullptr, &compositeModel,
                                                                    enginerecords::tonestackRecovery(), 44100.0, false);
    // No curve yet: silence, the blocker untouched.
    EXPECT_EQ(stage->outputTable, nullptr);
    EXPECT_EQ(stage->process(3.0), 0.0);
    EXPECT_EQ(stage->dcFilter.x1, stage->idleStatus.vk2);
    double* x = new double[enginerecords::recoveryCurvePoints];
    double* y = new double[enginerecords::recoveryCurvePoints];
    for (int i = 0; i < enginerecords::recoveryCurvePoints; ++i)
    {
        x[i] = enginerecords::recoveryCurveFirstInput + i;
        y[i] = enginerecords::recoveryCurve[i];
    }
    stage->createPlateVoltageInterpolator(x, y, enginerecords::recoveryCurvePoints);
    ASSERT_NE(stage->outputTable, nullptr);
    EXPECT_EQ(stage->outputTable->step, 1.0);
    // At rest the curve's 0 V value is the idle follower voltage: nothing from the first sample.
    for (int n = 0; n < 50; ++n)
        ASSERT_LT(std::fabs(stage->process(0.0)), 1e-4) << n;
    // Beyond the curve the end values hold.
    EXPECT_EQ(stage->outputTable->interpolate(-40.0), enginerecords::recoveryCurve[0]);
    EXPECT_EQ(stage->outputTable->interpolate(300.0),
              enginerecords::recoveryCurve[enginerecords::recoveryCurvePoints - 1]);
    // No grid-current curve was supplied: its reading is 0.
    double ig = -1.0;
    const double out = stage->process(50.0, ig);
    EXPECT_EQ(ig, 0.0);
    EXPECT_TRUE(std::isfinite(out));
    // Block and samples agree and allocate nothing.
    auto twin = build<CathodeFollowerUnbypassedCathodeInputStage>(nullptr, &compositeModel,
                                                                  enginerecords::tonestackRecovery(), 44100.0, false);
    double* x2 = new double[enginerecords::recoveryCurvePoints];
    double* y2 = new double[enginerecords::recoveryCurvePoints];
    std::copy(x, x + enginerecords::recoveryCurvePoints, x2);
    std::copy(y, y + enginerecords::recoveryCurvePoints, y2);
    twin->createPlateVoltageInterpolator(x2, y2, enginerecords::recoveryCurvePoints);
    twin->dcFilter = stage->dcFilter;
    std::vector<double> in(300), block(in.size());
    for (std::size_t n = 0; n < in.size(); ++n)
        in[n] = 30.0 * std::sin(0.03 * static_cast<double>(n));
    testsupport::AllocationScope scope;
    stage->process(in.data(), block.data(), static_cast<int>(in.size()));
    for (std::size_t n = 0; n < in.size(); ++n)
        ASSERT_EQ(block[n], twin->process(in[n]));
    EXPECT_EQ(scope.allocations(), 0u);
}

TEST(CathodeFollowerUnbypassedCathodeInputStage, ComputedStageReadsItsGridCurrent)
{
    auto stage = build<CathodeFollowerUnbypassedCathodeInputStage>(nullptr, &compositeModel,
                                                                    enginerecords::tonestackRecovery(), 44100.0, true);
    double ig = -1.0;
    stage->process(-5.0, ig);
    EXPECT_EQ(ig, stage->gridCurrentTable->interpolate(-5.0));
    stage->process(60.0, ig);
    EXPECT_GT(ig, 1e-6);
    EXPECT_EQ(ig, stage->gridCurrentTable->interpolate(60.0));
}
} // namespace
