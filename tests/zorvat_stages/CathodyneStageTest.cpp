// The cathodyne base: its idle point against the four node equations solved apart, its cut-off
// points against the linear circuit that remains when the tube carries no current, what it prints,
// its three blockers and its iteration cap.

#include "guitaramp/stages/CathodyneStage.h"
#include "guitaramp/stages/TriodeStage.h"
#include "tests/support/NodalSolver.h"
#include "tests/zorvat_stages/FakeTubes.h"
#include "tests/zorvat_stages/StageTesting.h"
#include "tests/zorvat_stages/TubeReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using stagetesting::build;
using zvref::Real;

namespace
{
// The three operations a phase splitter would define; the tests need none of them.
class Cathodyne : public BaseCathodyneStage
{
public:
    using BaseCathodyneStage::BaseCathodyneStage;
    void calculateGain() override {}
    void calculateInputCapacitance() override {}
    void calculateOutputImpedance() override {}
};

// A typical split-load stage: equal plate and cathode loads of 56 kohm (1.5 kohm bias over
// 56 kohm to ground), a 1 Mohm grid leak to the tap, 100 kohm loads after each output.
const CathodyneStageComponents splitter = {350.0, 10000.0, 1e6, 56000.0, 1500.0, 56000.0, 1e5, 1e5, 1e5,
                                           2.2e-8, 2.2e-8, 1.0, 4.7e-10};

std::vector<Real> referenceIdle(const CathodyneStageComponents& c)
{
    // Unknowns vg, vk1 (cathode), vk2 (tap), vp.
    std::vector<Real> x = {3.0L, 4.5L, 3.0L, 200.0L};
    zvref::solveNodes(
        [&](const std::vector<Real>& v, std::vector<Real>& F) {
            const Real ip = zvref::plateCurrent(v[0], v[1], v[3]), ig = zvref::gridCurrent(v[0], v[1]);
            F[0] = (v[1] - v[2]) / c.cathodeBiasResistor - ip - ig;
            F[1] = (c.supplyVoltage - v[3]) / c.plateResistor - ip;
            F[2] = (0 - v[0]) / c.gridResistor - ig - (v[0] - v[2]) / c.gridLeakResistor;
            F[3] = (v[1] - v[2]) / c.cathodeBiasResistor + (v[0] - v[2]) / c.gridLeakResistor -
                   v[2] / c.cathodeResistor;
        },
        x);
    return x;
}

// With the tube cut off the stage is a resistor network driven by vin and, on the AC loads, by
// the idle levels its loads return to.
testsupport::Circuit cutOffNetwork(const CathodyneStageComponents& c, double vin, const CathodyneStageStatus* idle)
{
    testsupport::Circuit circuit;
    circuit.voltageSource("in", "0", vin);
    circuit.voltageSource("supply", "0", c.supplyVoltage);
    circuit.resistor("in", "g", c.gridResistor);
    circuit.resistor("g", "tap", c.gridLeakResistor);
    circuit.resistor("k", "tap", c.cathodeBiasResistor);
    circuit.resistor("tap", "0", c.cathodeResistor);
    circuit.resistor("supply", "p", c.plateResistor);
    if (idle != nullptr)
    {
        circuit.voltageSource("pIdle", "0", idle->vp);
        circuit.voltageSource("kIdle", "0", idle->vk1);
        circuit.voltageSource("tapIdle", "0", idle->vk2);
        circuit.resistor("p", "pIdle", c.plateLoadResistor);
        circuit.resistor("k", "kIdle", c.cathodeLoadResistor);
        circuit.resistor("tap", "tapIdle", c.tapLoadResistor);
    }
    return circuit;
}

TEST(CathodyneStage, IdlePointSolvesTheFourNodeEquations)
{
    std::string transcript;
    auto stage = build<Cathodyne>(&transcript, &compositeModel, splitter, 44100.0);
    const std::vector<Real> ref = referenceIdle(splitter);
    const CathodyneStageStatus& idle = stage->idleStatus;
    EXPECT_NEAR(idle.vg, static_cast<double>(ref[0]), 1e-6);
    EXPECT_NEAR(idle.vk1, static_cast<double>(ref[1]), 1e-6);
    EXPECT_NEAR(idle.vk2, static_cast<double>(ref[2]), 1e-6);
    EXPECT_NEAR(idle.vp, static_cast<double>(ref[3]), 1e-6);
    EXPECT_DOUBLE_EQ(idle.ip, (splitter.supplyVoltage - idle.vp) / splitter.plateResistor);
    // The grid current: the current through the bias resistor less the plate current.
    EXPECT_DOUBLE_EQ(idle.ig, (idle.vk1 - idle.vk2) / splitter.cathodeBiasResistor - idle.ip);
    EXPECT_NEAR(idle.ig, static_cast<double>(zvref::gridCurrent(ref[0], ref[1])), 1e-12);
    // A split load: the plate falls about as far as the cathode rises.
    EXPECT_NEAR((splitter.supplyVoltage - idle.vp) / idle.vk1, 1.0, 0.05);

    std::ostringstream expected;
    expected << "\nIdle Vp=" << idle.vp << "  Ip=" << idle.ip << "  Vk1=" << idle.vk1 << "  Vk2=" << idle.vk2 << "\n"
             << "DC cut-off Vp=" << stage->dcCutOffStatus.vp << "  Vk1=" << stage->dcCutOffStatus.vk1
             << "  Vk2=" << stage->dcCutOffStatus.vk2 << "  Vg=" << stage->dcCutOffStatus.vg << "\n"
             << "AC cut-off Vp=" << stage->acCutOffStatus.vp << "  Vk1=" << stage->acCutOffStatus.vk1
             << "  Vk2=" << stage->acCutOffStatus.vk2 << "  Vg=" << stage->acCutOffStatus.vg << "\n";
    EXPECT_EQ(transcript, expected.str());
}

TEST(CathodyneStage, CutOffPointsAreTheRemainingResistorNetwork)
{
    auto stage = build<Cathodyne>(nullptr, &compositeModel, splitter, 44100.0);
    const double vin = -999999999.0;
    const struct
    {
        const CathodyneStageStatus* status;
        const CathodyneStageStatus* loadsReturnTo;
    } cases[] = {{&stage->dcCutOffStatus, nullptr}, {&stage->acCutOffStatus, &stage->idleStatus}};
    for (const auto& k : cases)
    {
        const testsupport::Circuit network = cutOffNetwork(splitter, vin, k.loadsReturnTo);
        const CathodyneStageStatus& s = *k.status;
        EXPECT_EQ(s.ip, 0.0);
        EXPECT_EQ(s.ig, 0.0);
        EXPECT_EQ(compositeModel.plateModel->calculatePlateCurrent(s.vg, s.vk1, s.vp), 0.0);
        EXPECT_NEAR(s.vp, network.voltage("p", 0.0).real(), 1e-6);
        const double scale = std::fabs(vin) * 1e-9;
        EXPECT_NEAR(s.vg, network.voltage("g", 0.0).real(), scale);
        EXPECT_NEAR(s.vk1, network.voltage("k", 0.0).real(), scale);
        EXPECT_NEAR(s.vk2, network.voltage("tap", 0.0).real(), scale);
    }
    // Without loads the plate sits at the supply; the cathode and the tap follow the input through
    // the grid leak divider, far below ground.
    EXPECT_NEAR(stage->dcCutOffStatus.vp, splitter.supplyVoltage, 1e-9);
    const double divider =
        splitter.cathodeResistor / (splitter.gridResistor + splitter.gridLeakResistor + splitter.cathodeResistor);
    EXPECT_NEAR(stage->dcCutOffStatus.vk2 / vin, divider, 1e-12);
    EXPECT_EQ(stage->dcCutOffStatus.vk1, stage->dcCutOffStatus.vk2);
}

TEST(CathodyneStage, BlockersStartAtTheIdleLevelsAndFollowTheRate)
{
    auto stage = build<Cathodyne>(nullptr, &compositeModel, splitter, 48000.0);
    DCFilter plate = stage->plateFilter, cathode = stage->cathodeFilter, tap = stage->tapFilter;
    EXPECT_EQ(plate.process(stage->idleStatus.vp), 0.0);
    EXPECT_EQ(cathode.process(stage->idleStatus.vk1), 0.0);
    EXPECT_EQ(tap.process(stage->idleStatus.vk2), 0.0);
    const double k48 = 48000.0 / (2.0 * M_PI * 10.0);
    for (const DCFilter* f : {&stage->plateFilter, &stage->cathodeFilter, &stage->tapFilter})
    {
        EXPECT_EQ(f->cutoff, 10.0);
        EXPECT_NEAR(f->alpha, k48 / (1.0 + k48), 1e-15);
    }
    const CathodyneStageStatus idle = stage->idleStatus;
    stage->setSampleRate(192000.0);
    EXPECT_EQ(stage->sampleRate, 192000.0);
    EXPECT_EQ(stage->samplePeriod, 1.0 / 192000.0);
    const double k192 = 192000.0 / (2.0 * M_PI * 10.0);
    for (const DCFilter* f : {&stage->plateFilter, &stage->cathodeFilter, &stage->tapFilter})
        EXPECT_NEAR(f->alpha, k192 / (1.0 + k192), 1e-15);
    EXPECT_EQ(stage->plateFilter.x1, idle.vp);
    EXPECT_EQ(stage->tapFilter.x1, idle.vk2);
    EXPECT_EQ(stage->idleStatus.vp, idle.vp);
    // The values it keeps and does not read.
    EXPECT_EQ(stage->inverseFurtherValue1, 1.0 / 2.2e-8);
    EXPECT_EQ(stage->inverseFurtherValue4, 1.0 / 4.7e-10);
}

TEST(CathodyneStage, ASolveThatReachesItsCapReturnsItsLastIterate)
{
    faketubes::Tube tube;
    auto stage = build<Cathodyne>(nullptr, &tube.model, splitter, 44100.0);
    tube.plate.mode = faketubes::PlateModel::Mode::Flipping;
    for (int ac = 0; ac < 2; ++ac)
    {
        CathodyneStageStatus s = stage->idleStatus;
        tube.plate.calls = 0;
        if (ac == 0)
            stage->polarizeDC(0.0, s);
        else
            stage->polarizeAC(0.0, s);
        EXPECT_EQ(tube.plate.calls, stageNewtonIterations);
        EXPECT_TRUE(std::isfinite(s.vp));
    }
}
} // namespace
