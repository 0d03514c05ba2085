#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "pedals/dovrel/DVRLLanes.h"
#include "tests/dovrel_stages/DovrelStages.h"
#include "tests/pedals_support/TestSignals.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/NodalSolver.h"

using namespace DovrelOracle;
using PedalTestSignals::measureGain;
using cd = std::complex<double>;

namespace
{
// The engine's stages run at 4 x 44.1 kHz (the effect's initial oversampling).
const double fs = 176400.0;

// The bypassed core settled on a grounded grid.
void settleAtZero(TGSBypassedCathode& stage, int samples = 40000)
{
    for (int i = 0; i < samples; ++i)
        stage.processDCCoupledWithoutMiller(0.0);
}

// The linearised common-cathode stage: grid driven by a unit source, transconductance gm and
// plate resistance rp between anode and cathode, the anode loaded by `anodeLoad` (Ra parallel
// RL, the supply being ground for signals), the cathode by Rk and, if Ck > 0, the bypass
// capacitor.
testsupport::Circuit commonCathode(const SmallSignal& tube, double anodeLoad, double Rk, double Ck)
{
    testsupport::Circuit c;
    c.voltageSource("g", "gnd", 1.0);
    c.vccs("a", "k", "g", "k", double(tube.gm));
    c.resistor("a", "k", double(tube.rp));
    c.resistor("a", "gnd", anodeLoad);
    c.resistor("k", "gnd", Rk);
    if (Ck > 0.0)
        c.capacitor("k", "gnd", Ck);
    return c;
}

double parallel(double a, double b)
{
    return a * b / (a + b);
}
} // namespace

// A bypassed stage with its grid at 0 V settles where vk = Rk Ip(-vk) on its anode-current
// curve, with the anode on the AC load line there; both lie within the straight bias line's
// few tenths of a percent of the circuit's exact DC operating point. The bypass capacitor does
// not move the settled point.
TEST(BypassedCathodeStage, IdleSettlesAtTheSelfBiasPointOfTheCircuit)
{
    const Triode t = dovrelTriode();
    struct Case
    {
        const char* name;
        std::unique_ptr<TGSBypassedCathode> stage;
    };
    Case cases[] = {{"stage 1", DovrelStages::stage1(fs)}, {"stage 3", DovrelStages::stage3(fs)}};
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TGSBypassedCathode& s = *c.stage;
        settleAtZero(s);
        const double vk = s.getCathodeVoltage();
        const double out = s.processDCCoupledWithoutMiller(0.0);
        const double Rk = s.getCathodeResistance();
        const StageModel model(s, false);
        const LD expectedVk = selfBias([&](LD vgk) { return model.anodeCurrent(vgk); }, 0.0L, Rk, model.anodeCurrent(0));
        EXPECT_NEAR(vk, double(expectedVk), 1e-6);
        EXPECT_NEAR(out, double(model.anodeVoltage(model.anodeCurrent(-expectedVk))), 1e-4);
        const double I = double(idleCurrent(t, s.getSupplyVoltage(), s.getAnodeResistance(), Rk));
        EXPECT_NEAR(vk, Rk * I, 0.005 * Rk * I);
        EXPECT_NEAR(out, s.getSupplyVoltage() - (s.getAnodeResistance() + Rk) * I, 0.005 * out);

        s.setCathodeBypassCapacitor(2.3e-5);
        settleAtZero(s, 200000);
        EXPECT_NEAR(s.processDCCoupledWithoutMiller(0.0), out, 1e-6) << "the same settled output with Depth";
    }
}

// The bypassed core's small-signal response at its operating point against the linearised
// circuit (gm and rp of the Koren law at the exact operating point, Ck, Rk, the AC load), for
// both bypass capacitors (Depth off and on) from below to above the cathode corner. What the
// model leaves out (the plate resistance's share of the cathode feedback, the straight bias line)
// is below 0.5 % (0.45 % at 10 Hz without Depth, 0.002 % at 2 kHz).
TEST(BypassedCathodeStage, SmallSignalGainMatchesTheLinearisedCircuit)
{
    const Triode t = dovrelTriode();
    for (const double Ck : {1e-6, 2.3e-5})
    {
        auto stage = DovrelStages::stage1(fs);
        stage->setCathodeBypassCapacitor(Ck);
        settleAtZero(*stage, Ck > 1e-5 ? 400000 : 40000);
        const double B = 351, Ra = 220000, Rk = 1800, RL = 670000;
        const LD I = idleCurrent(t, B, Ra, Rk);
        const SmallSignal tube = smallSignal(t, -Rk * I, B - (Ra + Rk) * I);
        const testsupport::Circuit circuit = commonCathode(tube, parallel(Ra, RL), Rk, Ck);
        for (const double f : {10.0, 40.0, 200.0, 2000.0})
        {
            SCOPED_TRACE(testing::Message() << "Ck " << Ck << " f " << f);
            TGSBypassedCathode& s = *stage;
            const cd measured = measureGain([&](double x) { return s.processDCCoupledWithoutMiller(x); }, 0.01, f, fs,
                                            std::size_t(fs * 0.25), std::size_t(fs * 4.0 / f) + 2000);
            const cd expected = circuit.voltageAtHz("a", f);
            EXPECT_NEAR(std::abs(measured), std::abs(expected), 0.006 * std::abs(expected));
            EXPECT_NEAR(std::arg(measured), std::arg(expected), 0.004);
        }
    }
}

// The unbypassed stages' core (stage 5, and stage 2 below its threshold) at the grounded-grid
// operating point: the anode-cathode voltage sits at the circuit's exact DC operating point
// within the bias line's tolerance, and its slope is the linearised circuit's gain to the
// anode-cathode voltage (Rk unbypassed, the anode loaded by Ra parallel RL).
TEST(UnbypassedCathodeStage, IdleAndSmallSignalGainMatchTheCircuit)
{
    const Triode t = dovrelTriode();
    auto s2 = DovrelStages::stage2(fs);
    auto s5 = DovrelStages::stage5(fs);
    struct Case
    {
        const char* name;
        std::function<double(double)> core;
        double B, Ra, Rk, RL;
    };
    const Case cases[] = {
        {"stage 2", [&](double x) { return s2->getOutputUnbypassedCathode(x); }, 351, 120000, 2200, 2530000},
        {"stage 5", [&](double x) { return s5->getOutputUnbypassedCathode(x); }, 352, 220000, 2200, 1e9}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const LD I = idleCurrent(t, c.B, c.Ra, c.Rk);
        EXPECT_NEAR(c.core(0.0), double(c.B - (c.Ra + c.Rk) * I), 0.005 * c.core(0.0));
        const SmallSignal tube = smallSignal(t, -c.Rk * I, c.B - (c.Ra + c.Rk) * I);
        const testsupport::Circuit circuit = commonCathode(tube, parallel(c.Ra, c.RL), c.Rk, 0.0);
        const double expected = std::real(circuit.voltage("a", cd(0.0, 1.0)) - circuit.voltage("k", cd(0.0, 1.0)));
        const double dx = 1e-3;
        const double slope = (c.core(dx) - c.core(-dx)) / (2.0 * dx);
        EXPECT_NEAR(slope, expected, 0.01 * std::fabs(expected)) << "gain " << expected;
    }
}

// The followers at the grid voltages their drivers idle at (stage 3's and stage 5's anodes):
// the cathode solves vk = Rk Ip(vg - vk) with the whole supply across the tube, as the stage
// takes it. Against the whole circuit (anode-cathode voltage B+ - vk) that puts the cathode
// higher by about vk/mu (2.5 V of 238 V for stage 4), and the slope misses the plate
// resistance's share; both stay within 1.5 % of the linearised follower.
TEST(CathodeFollowerStage, IdleAndSmallSignalGainMatchTheCircuit)
{
    const Triode t = dovrelTriode();
    auto s4 = DovrelStages::stage4(fs);
    auto s6 = DovrelStages::stage6(fs);
    struct Case
    {
        const char* name;
        const TGSCathodeFollower* stage;
        double vg;
    };
    const Case cases[] = {{"stage 4", s4.get(), 238.68}, {"stage 5", s6.get(), 183.9}, {"low grid", s4.get(), 20.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const double B = c.stage->getSupplyVoltage(), Rk = c.stage->getCathodeResistance();
        const CubicSpline* transfer = c.stage->getTransferTable();
        const double vk = transfer->interpolateGeneric(c.vg, true);
        EXPECT_NEAR(vk, double(followerCathode(t, c.vg, B, Rk, true)), 2e-4);
        const LD whole = followerCathode(t, c.vg, B, Rk, false);
        EXPECT_NEAR(vk, double(whole), 0.015 * double(whole));
        EXPECT_GT(vk, c.vg) << "below the threshold the cathode sits above the grid";

        const SmallSignal tube = smallSignal(t, c.vg - whole, B - whole);
        testsupport::Circuit circuit;
        circuit.voltageSource("g", "gnd", 1.0);
        circuit.vccs("gnd", "k", "g", "k", double(tube.gm));
        circuit.resistor("k", "gnd", double(tube.rp));
        circuit.resistor("k", "gnd", Rk);
        const double expected = std::real(circuit.voltage("k", cd(0.0, 1.0)));
        const double dx = 1e-3;
        const double slope =
            (transfer->interpolateGeneric(c.vg + dx, true) - transfer->interpolateGeneric(c.vg - dx, true)) / (2 * dx);
        EXPECT_NEAR(slope, expected, 0.015 * expected);
    }
}

// Every process variant is its composition of the core with the Miller filter M (Rg, Ci), the
// output divider d, the coupling filter H (RL, Cc, charged to B+) and the output filter Z (Zo,
// Co), in the order Z(H(d c(M(x)))): each checked against the core of a twin stage and filters
// built separately, from fresh states, on an input that also drives the grid into grid current.
// No variant allocates.
TEST(TriodeStages, ProcessVariantsComposeTheCoreWithTheirFilters)
{
    const Triode t = dovrelTriode();
    std::mt19937 random(17);
    std::uniform_real_distribution<double> level(-3.0, 8.0);
    std::vector<double> input(3000);
    for (double& x : input)
        x = level(random);
    input[1500] = 40.0;

    const double Co = 1e-9;
    TGSBypassedCathode bypassed(t, 351, 220000, 1800, 1e-6, 78000, 0, 670000, 4.7e-8, Co, fs);
    TGSUnbypassedCathode unbypassed(t, 352, 220000, 2200, 1e-6, 95671.51, 0, 1e9, 2.2e-8, Co, fs);
    unbypassed.setStabilityCoefficient(1.0, 0.0125);
    DVRLStage2VariableRgApproximation second(t, 351, 120000, 2200, 1e-6, 134974.27, 0, 2530000, 2.2e-8, Co, fs);
    second.setStabilityCoefficient(1.0, 0.0125);
    second.setGridResistance(180000.0);
    TGSCathodeFollower follower(t, 352, 0, 50000, 0, 100000, 0, 1e8, 1e-10, Co, fs);
    follower.setStabilityCoefficient(0.02, 0.0125);

    using Run = double (*)(TriodeGainStage&, double);
    struct Case
    {
        const char* name;
        const TriodeGainStage* prototype;
        const char* composition; // the filters around the core, from the input outwards
        Run variant;
        Run core;
    };
    const Run bCore = [](TriodeGainStage& s, double x) { return static_cast<TGSBypassedCathode&>(s).getOutputBypassedCathode(x); };
    const Run uCore = [](TriodeGainStage& s, double x) { return static_cast<TGSUnbypassedCathode&>(s).getOutputUnbypassedCathode(x); };
    const Run vCore = [](TriodeGainStage& s, double x) {
        return static_cast<DVRLStage2VariableRgApproximation&>(s).getOutputUnbypassedCathode(x);
    };
    const Run fCore = [](TriodeGainStage& s, double x) { return s.getTransferTable()->interpolateGeneric(x, true); };
#define VARIANT(Type, operation) [](TriodeGainStage& s, double x) { return static_cast<Type&>(s).operation(x); }
    const Case cases[] = {
        {"bypassed DCCoupledWithoutMiller", &bypassed, "", VARIANT(TGSBypassedCathode, processDCCoupledWithoutMiller), bCore},
        {"bypassed DCCoupled", &bypassed, "M", VARIANT(TGSBypassedCathode, processDCCoupled), bCore},
        {"bypassed DCCoupledAnodeBypass", &bypassed, "MZ", VARIANT(TGSBypassedCathode, processDCCoupledAnodeBypass), bCore},
        {"bypassed WithoutZo", &bypassed, "MH", VARIANT(TGSBypassedCathode, processWithoutZo), bCore},
        {"bypassed WithoutMiller", &bypassed, "dH", VARIANT(TGSBypassedCathode, processWithoutMiller), bCore},
        {"bypassed process", &bypassed, "MdH", VARIANT(TGSBypassedCathode, process), bCore},
        {"bypassed AnodeBypass", &bypassed, "MdHZ", VARIANT(TGSBypassedCathode, processAnodeBypass), bCore},
        {"unbypassed DCCoupled", &unbypassed, "M", VARIANT(TGSUnbypassedCathode, processDCCoupled), uCore},
        {"unbypassed DCCoupledAnodeBypass", &unbypassed, "MZ", VARIANT(TGSUnbypassedCathode, processDCCoupledAnodeBypass), uCore},
        {"unbypassed WithoutMillerWithoutZo", &unbypassed, "H", VARIANT(TGSUnbypassedCathode, processWithoutMillerWithoutZo), uCore},
        {"unbypassed WithoutMiller", &unbypassed, "dH", VARIANT(TGSUnbypassedCathode, processWithoutMiller), uCore},
        {"unbypassed process", &unbypassed, "MdH", VARIANT(TGSUnbypassedCathode, process), uCore},
        {"unbypassed AnodeBypass", &unbypassed, "MdHZ", VARIANT(TGSUnbypassedCathode, processAnodeBypass), uCore},
        {"stage 2 DCCoupledWithoutMiller", &second, "", VARIANT(DVRLStage2VariableRgApproximation, processDCCoupledWithoutMiller), vCore},
        {"stage 2 DCCoupled", &second, "M", VARIANT(DVRLStage2VariableRgApproximation, processDCCoupled), vCore},
        {"stage 2 WithoutMillerWithoutZo", &second, "H", VARIANT(DVRLStage2VariableRgApproximation, processWithoutMillerWithoutZo), vCore},
        {"stage 2 WithoutMiller", &second, "dH", VARIANT(DVRLStage2VariableRgApproximation, processWithoutMiller), vCore},
        {"stage 2 process", &second, "MdH", VARIANT(DVRLStage2VariableRgApproximation, process), vCore},
        {"stage 2 AnodeBypass", &second, "MdHZ", VARIANT(DVRLStage2VariableRgApproximation, processAnodeBypass), vCore},
        {"follower process", &follower, "H", VARIANT(TGSCathodeFollower, process), fCore},
        {"follower AnodeBypass", &follower, "HZ", VARIANT(TGSCathodeFollower, processAnodeBypass), fCore},
    };
#undef VARIANT
    const auto cloneOf = [](const TriodeGainStage* p) -> std::unique_ptr<TriodeGainStage> {
        if (auto* b = dynamic_cast<const TGSBypassedCathode*>(p))
            return std::unique_ptr<TriodeGainStage>(b->clone());
        if (auto* u = dynamic_cast<const TGSUnbypassedCathode*>(p))
            return std::unique_ptr<TriodeGainStage>(u->clone());
        if (auto* v = dynamic_cast<const DVRLStage2VariableRgApproximation*>(p))
            return std::unique_ptr<TriodeGainStage>(v->clone());
        return std::unique_ptr<TriodeGainStage>(static_cast<const TGSCathodeFollower*>(p)->clone());
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Fresh stages (clones start with fresh filters and states); the twin runs the core only.
        std::unique_ptr<TriodeGainStage> stage = cloneOf(c.prototype);
        std::unique_ptr<TriodeGainStage> twin = cloneOf(c.prototype);
        const TriodeGainStage& s = *stage;
        AnalogLPF M(s.getGridResistance(), s.getInputCapacitance(), fs);
        AnalogHPF H(s.getLoadResistance(), s.getCouplingCapacitance(), fs);
        H.setState(s.getSupplyVoltage(), 0.0);
        AnalogLPF Z(s.getOutputImpedance(), s.getOutputCapacitance(), fs);
        const std::string composition = c.composition;
        const auto has = [&](char filter) { return composition.find(filter) != std::string::npos; };
        double worst = 0.0;
        testsupport::AllocationScope scope;
        for (double x : input)
        {
            double y = has('M') ? M.process(x) : x;
            y = c.core(*twin, y);
            if (has('d'))
                y *= s.getOutputDivider();
            if (has('H'))
                y = H.process(y);
            if (has('Z'))
                y = Z.process(y);
            worst = std::max(worst, std::fabs(c.variant(*stage, x) - y));
        }
        EXPECT_EQ(scope.allocations(), 0u);
        EXPECT_EQ(worst, 0.0);
    }
}

// The coupling capacitor starts charged to the supply: fed B+ from the first sample it passes
// nothing. A follower's output (behind its coupling capacitor) settles to 0 on a constant input.
TEST(TriodeStages, CouplingCapacitorStartsChargedAndBlocksDC)
{
    auto s1 = DovrelStages::stage1(fs);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(s1->getCouplingFilter()->process(351.0), 0.0);
    auto s6 = DovrelStages::stage6(fs);
    double y = 0.0;
    for (int i = 0; i < int(fs * 0.5); ++i)
        y = s6->process(180.0);
    EXPECT_NEAR(y, 0.0, 1e-6);
}

// Depth switches the bypass capacitor while audio runs: the cathode voltage and the output carry
// on without a jump, and a clone taken afterwards has the new capacitor. Below the cathode the
// grid draws nothing: the core equals its grid-voltage form with no grid current.
TEST(BypassedCathodeStage, BypassCapacitorChangesWithoutAJumpAndClonesKeepIt)
{
    auto stage = DovrelStages::stage1(fs);
    settleAtZero(*stage);
    const std::vector<double> x = PedalTestSignals::sine(0.5, 220.0, fs, 4000);
    double previous = stage->processDCCoupledWithoutMiller(0.0);
    double largestStep = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        if (i == 2000)
            stage->setCathodeBypassCapacitor(2.3e-5);
        const double y = stage->processDCCoupledWithoutMiller(x[i]);
        if (i >= 1990 && i <= 2010)
            largestStep = std::max(largestStep, std::fabs(y - previous));
        previous = y;
    }
    EXPECT_LT(largestStep, 2.0) << "a 0.5 V, 220 Hz sine moves the anode by under 1 V per sample";
    EXPECT_EQ(stage->getCathodeCapacitance(), 2.3e-5);
    std::unique_ptr<TGSBypassedCathode> clone(stage->clone());
    EXPECT_EQ(clone->getCathodeCapacitance(), 2.3e-5);
    EXPECT_EQ(clone->getCathodeVoltage(), 0.0);

    std::unique_ptr<TGSBypassedCathode> a(stage->clone()), b(stage->clone());
    settleAtZero(*a);
    settleAtZero(*b);
    for (const double v : {-5.0, -1.0, 0.0, 0.5})
        EXPECT_EQ(a->getOutputBypassedCathode(v), b->getOutputBypassedCathodeFromVg(v, 0.0)) << v;
    const double atCathode = a->getCathodeVoltage();
    EXPECT_EQ(a->getOutputBypassedCathode(atCathode), b->getOutputBypassedCathodeFromVg(atCathode, 0.0));
}

// Clones process exactly as the stages they were cloned from (tables copied or rebuilt alike,
// filters and states fresh on both sides).
TEST(TriodeStages, ClonesProcessLikeTheirOriginals)
{
    std::mt19937 random(23);
    std::uniform_real_distribution<double> level(-4.0, 12.0);
    std::vector<double> input(20000);
    for (double& x : input)
        x = level(random);
    const auto same = [&](const char* name, auto& original, auto& clone, auto run) {
        SCOPED_TRACE(name);
        for (double x : input)
            ASSERT_EQ(run(original, x), run(clone, x));
    };
    auto s1 = DovrelStages::stage1(fs);
    std::unique_ptr<TGSBypassedCathode> c1(s1->clone());
    same("stage 1", *s1, *c1, [](TGSBypassedCathode& s, double x) { return s.processWithoutZo(x); });
    auto s2 = DovrelStages::stage2(fs);
    s2->setGridResistance(150000.0);
    s2->setGridResistance(200000.0);
    s2->setGridResistance(125000.0);
    std::unique_ptr<DVRLStage2VariableRgApproximation> c2(s2->clone());
    EXPECT_EQ(c2->getGridResistance(), 125000.0);
    same("stage 2", *s2, *c2, [](DVRLStage2VariableRgApproximation& s, double x) { return s.processWithoutMiller(x * 10.0); });
    auto s4 = DovrelStages::stage4(fs);
    std::unique_ptr<TGSCathodeFollower> c4(s4->clone());
    same("stage 4", *s4, *c4, [](TGSCathodeFollower& s, double x) { return s.process(230.0 + 10.0 * x); });
    auto s5 = DovrelStages::stage5(fs);
    std::unique_ptr<TGSUnbypassedCathode> c5(s5->clone());
    same("stage 5", *s5, *c5, [](TGSUnbypassedCathode& s, double x) { return s.processDCCoupled(x); });
}

// A stage whose rate is changed processes exactly as one built at that rate.
TEST(TriodeStages, RateChangeEqualsBuildingAtThatRate)
{
    const std::vector<double> x = PedalTestSignals::sine(2.0, 440.0, fs, 3000);
    auto a = DovrelStages::stage1(44100.0);
    a->setSampleRate(fs);
    auto b = DovrelStages::stage1(fs);
    for (double v : x)
        ASSERT_EQ(a->processWithoutZo(v), b->processWithoutZo(v));
    auto c = DovrelStages::stage5(44100.0);
    c->setSampleRate(fs);
    auto d = DovrelStages::stage5(fs);
    for (double v : x)
        ASSERT_EQ(c->process(v), d->process(v));
}

// A NaN or infinite sample never reaches an index check that would end the host's process: every
// stage answers it, and a NaN comes out as NaN, so that the effect can see it and recover.
TEST(TriodeStages, NotANumberPassesThroughWithoutStoppingAnything)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double bad : {nan, inf, -inf})
    {
        SCOPED_TRACE(bad);
        auto s1 = DovrelStages::stage1(fs);
        auto s2 = DovrelStages::stage2(fs);
        auto s3 = DovrelStages::stage3(fs);
        auto s4 = DovrelStages::stage4(fs);
        auto s5 = DovrelStages::stage5(fs);
        auto s6 = DovrelStages::stage6(fs);
        const double outputs[] = {s1->processWithoutZo(bad),        s2->processWithoutMiller(bad),
                                  s3->processDCCoupledWithoutMiller(bad), s4->process(bad),
                                  s5->processDCCoupled(bad),        s6->process(bad),
                                  s1->processWithoutZo(0.0),        s5->getOutputUnbypassedCathode(bad)};
        if (std::isnan(bad))
        {
            for (double y : outputs)
                EXPECT_TRUE(std::isnan(y));
        }
    }
}

// Two tables read side by side on the lanes of a pair (as the stereo engines read them) give,
// bit for bit, each table's own reading with extrapolation: at and between the knots, at the
// interior's ends and beyond them, for NaN and the infinities, with each lane inside or outside
// its table whatever the other does. The two tables differ (a follower's and an unbypassed
// stage's transfer), so that a lane reading the other's table shows.
TEST(TriodeStages, TablePairReadsEachLaneAsItsOwnTable)
{
    auto s4 = DovrelStages::stage4(fs);
    auto s5 = DovrelStages::stage5(fs);
    const CubicSpline& follower = *s4->getTransferTable();
    const CubicSpline& unbypassed = *s5->getTransferTable();
    std::vector<double> values = {0.0, -0.0, std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (const CubicSpline* table : {&follower, &unbypassed})
    {
        const double* x = table->getX();
        for (int i = 0; i < table->getSize(); ++i)
            for (double offset : {0.0, 0.03, 0.05, -1e-9})
                values.push_back(x[i] + offset);
        for (double end : {table->getXMin(), table->getXMax()})
            for (double offset : {-1.0, -1e-12, 0.0, 1e-12, 1.0})
                values.push_back(end + offset);
    }
    auto bits = [](double v) {
        std::uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    const DVRLLanes::TablePair pair(follower, unbypassed);
    std::mt19937 pick(7);
    std::uniform_int_distribution<std::size_t> other(0, values.size() - 1);
    for (double v : values)
        for (const double w : {v, values[other(pick)]})
        {
            const Lanes::Pair read = pair.read(Lanes::Pair{v, w});
            ASSERT_EQ(bits(read[0]), bits(follower.interpolateGeneric(v, true))) << v << " beside " << w;
            ASSERT_EQ(bits(read[1]), bits(unbypassed.interpolateGeneric(w, true))) << w << " beside " << v;
        }
}
