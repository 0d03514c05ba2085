#include <cmath>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "tests/dovrel_stages/DovrelStages.h"

using namespace DovrelOracle;

namespace
{
// The stages with all four tables, built once for this program.
struct TabledStages
{
    std::unique_ptr<DVRLStage2VariableRgApproximation> s2 = DovrelStages::stage2();
    std::unique_ptr<TGSCathodeFollower> s4 = DovrelStages::stage4();
    std::unique_ptr<TGSUnbypassedCathode> s5 = DovrelStages::stage5();
    std::unique_ptr<TGSCathodeFollower> s6 = DovrelStages::stage6();
};
const TabledStages& tabled()
{
    static const TabledStages stages;
    return stages;
}

// A follower whose cathode-voltage curve a test replaces.
class CathodeCurveProbe : public TGSCathodeFollower
{
public:
    CathodeCurveProbe() : TGSCathodeFollower(dovrelTriode(), 352, 0, 50000, 0, 100000, 0, 1e8, 1e-10, 0, 44100.0)
    {
        double* x = new double[21];
        double* y = new double[21];
        for (int i = 0; i <= 20; ++i)
        {
            x[i] = i - 10.0;
            y[i] = x[i] + 1.0;
        }
        replaceTable(cathodeVoltageTable, new CubicSpline(x, y, 21, 1.0));
        cathodeVoltageTable->calcDeriv();
    }
};

struct Named
{
    const char* name;
    const TriodeGainStage* stage;
    bool follower;
};
} // namespace

// The anode-current law against the published Koren law: the same current to rounding, none at
// an anode-cathode voltage of 0, and more current with more grid and more anode voltage.
TEST(TriodeGainStage, AnodeCurrentIsTheKorenLaw)
{
    auto stage = DovrelStages::stage1();
    const Triode t = dovrelTriode();
    for (double vgk = -15.0; vgk <= 15.0; vgk += 0.25)
    {
        EXPECT_EQ(stage->getYAnodeCurrent(vgk, 0.0), 0.0) << vgk;
        double below = -1.0;
        for (double vp = 10.0; vp <= 400.0; vp += 10.0)
        {
            const double i = stage->getYAnodeCurrent(vgk, vp);
            ASSERT_NEAR(i, double(koren(t, vgk, vp)), 1e-12 * double(koren(t, vgk, vp)) + 1e-30) << vgk << " " << vp;
            EXPECT_GT(i, below);
            EXPECT_GT(stage->getYAnodeCurrent(vgk + 0.25, vp), i);
            below = i;
        }
    }
}

// Load lines and quiescent point of stages 1 and 3 (their published values), and how far the
// straight bias line puts the quiescent point from the circuit's exact DC operating point.
TEST(TriodeGainStage, QuiescentPointLiesOnTheLoadLinesNearTheExactOperatingPoint)
{
    const Triode t = dovrelTriode();
    auto s1 = DovrelStages::stage1();
    EXPECT_NEAR(s1->getBiasLinePoint(-1.0, 1.0 / 1800.0, 0.0, 100.0), 109.80, 0.005);
    EXPECT_NEAR(s1->getBiasLinePoint(-2.0, 2.0 / 1800.0, 0.0, 100.0), 238.19, 0.005);
    EXPECT_NEAR(s1->getQuiescentAnodeVoltage(), 170.00, 0.005);
    EXPECT_NEAR(s1->getQuiescentAnodeCurrent(), 0.81604e-3, 0.000005e-3);
    EXPECT_NEAR(s1->getAcLoadResistance(), 165617.98, 0.005);
    auto s3 = DovrelStages::stage3();
    EXPECT_NEAR(s3->getQuiescentAnodeVoltage(), 238.68, 0.005);
    EXPECT_NEAR(s3->getQuiescentAnodeCurrent(), 1.1132e-3, 0.00005e-3);

    struct Case
    {
        const char* name;
        std::unique_ptr<TriodeGainStage> stage;
    };
    Case cases[] = {{"stage 1", DovrelStages::stage1()}, {"stage 2", DovrelStages::stage2()},
                    {"stage 3", DovrelStages::stage3()}, {"stage 5", DovrelStages::stage5()}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TriodeGainStage& s = *c.stage;
        const double B = s.getSupplyVoltage(), Ra = s.getAnodeResistance(), Rk = s.getCathodeResistance();
        const double Vq = s.getQuiescentAnodeVoltage(), Iq = s.getQuiescentAnodeCurrent();
        // Both load lines pass through (Vq, Iq); the DC line through (B+, 0), the AC line has
        // slope -1/RLac.
        EXPECT_NEAR(s.getXAnodeVoltageDC(Iq), Vq, 1e-9 * Vq);
        EXPECT_NEAR(s.getXAnodeVoltageAC(Iq), Vq, 1e-9 * Vq);
        EXPECT_NEAR(s.getXAnodeVoltageDC(0.0), B, 1e-9 * B);
        EXPECT_NEAR(s.getXAnodeVoltageAC(Iq + 1e-4) - Vq, -1e-4 * s.getAcLoadResistance(), 1e-6);
        // The exact DC operating point of the circuit.
        const double I = double(idleCurrent(t, B, Ra, Rk));
        // The straight bias line and the 1 uA tolerance of its two points leave a few tenths of a
        // percent (stage 1: 0.816 mA against 0.814 mA).
        EXPECT_NEAR(Iq, I, 0.005 * I);
        EXPECT_NEAR(Vq, B - (Ra + Rk) * I, 0.005 * Vq);

    }
}

// The small-signal figures of the three circuit forms (mu = 94.08, rp = 62500): output
// impedance, gain into the load, AC load, output divider and Miller input capacitance.
TEST(TriodeGainStage, SmallSignalFiguresOfTheThreeForms)
{
    const TabledStages& s = tabled();
    auto s1 = DovrelStages::stage1();
    const double mu = 94.08, rp = 62500.0;
    const auto par = [](double a, double b) { return a * b / (a + b); };
    struct Case
    {
        const char* name;
        const TriodeGainStage* stage;
        double Zo, A, RLac;
    };
    const Case cases[] = {
        {"stage 1 (bypassed)", s1.get(), 48672.566371681, mu * par(220000, 670000) / (par(220000, 670000) + rp),
         165617.97752809},
        {"stage 2 (unbypassed)", s.s2.get(), 83234.918656, mu * par(120000, 2530000) / (par(120000, 2530000) + rp + (mu + 1) * 2200),
         par(122200, 2530000)},
        {"stage 5 (unbypassed)", s.s5.get(), par(220000, rp + (mu + 1) * 2200),
         mu * par(220000, 1e9) / (par(220000, 1e9) + rp + (mu + 1) * 2200), par(222200, 1e9)},
        {"stage 4 (follower)", s.s4.get(), par(50000, rp / (mu + 1)), mu * par(50000, 1e8) / ((mu + 1) * par(50000, 1e8) + rp),
         par(50000, 1e8)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.stage->getOutputImpedance(), c.Zo, 1e-6 * c.Zo);
        EXPECT_NEAR(c.stage->getLoadedGain(), c.A, 1e-12 * c.A);
        EXPECT_NEAR(c.stage->getAcLoadResistance(), c.RLac, 1e-6 * c.RLac);
        const double RL = c.stage->getLoadResistance();
        EXPECT_NEAR(c.stage->getOutputDivider(), RL / (RL + c.Zo), 1e-12);
        EXPECT_NEAR(c.stage->getInputCapacitance(), 2.3e-12 + (1.0 + c.A) * 2.4e-12, 1e-24);
        EXPECT_EQ(c.stage->getGridCurrentThreshold() == c.stage->getSupplyVoltage(), c.stage == s1.get())
            << "the bypassed form keeps B+ as its threshold";
    }
}

// Knot counts of the tables as the stages build them.
TEST(TriodeGainStage, TablesHaveTheirKnotCounts)
{
    const TabledStages& s = tabled();
    EXPECT_EQ(s.s5->getAnodeCurrentTable()->getSize(), 301);
    EXPECT_EQ(s.s2->getCathodeVoltageTable()->getSize(), 7021); // -351 .. 351 V
    EXPECT_EQ(s.s5->getCathodeVoltageTable()->getSize(), 7041);
    EXPECT_EQ(s.s5->getTransferTable()->getSize(), 7040); // -352 .. 351.9 V
    EXPECT_EQ(s.s2->getTransferTable()->getSize(), 7020);
    EXPECT_EQ(s.s4->getTransferTable()->getSize(), 3521); // 0 .. 352 V, the end included
    const CubicSpline* grid = s.s5->getGridCurrentTable();
    EXPECT_NEAR(grid->getX()[0], s.s5->getGridCurrentThreshold(), 1e-12);
    EXPECT_EQ(grid->getSize(), int(std::lround((352.0 - s.s5->getGridCurrentThreshold()) / 0.5)) + 1);
    EXPECT_EQ(grid->getY()[0], 0.0);
    for (const Named& n : {Named{"stage 2", s.s2.get(), false}, Named{"stage 4", s.s4.get(), true},
                           Named{"stage 5", s.s5.get(), false}, Named{"stage 6", s.s6.get(), true}})
    {
        EXPECT_EQ(n.stage->getCathodeVoltageKnotsGivenUp(), 0) << n.name;
        EXPECT_EQ(n.stage->getGridCurrentKnotsGivenUp(), 0) << n.name;
    }
}

// Every table against its curve solved directly from the Koren law and the stage's load line, at
// random points between the knots: anode current, self-bias cathode voltage, grid-current
// threshold, grid current and the whole transfer curve.
TEST(TriodeGainStage, TablesMatchTheirCurvesSolvedDirectlyBetweenKnots)
{
    const TabledStages& s = tabled();
    std::mt19937 random(11);
    for (const Named& n : {Named{"stage 2", s.s2.get(), false}, Named{"stage 4", s.s4.get(), true},
                           Named{"stage 5", s.s5.get(), false}, Named{"stage 6", s.s6.get(), true}})
    {
        SCOPED_TRACE(n.name);
        const TriodeGainStage& stage = *n.stage;
        const StageModel model(stage, n.follower);
        const double B = stage.getSupplyVoltage();
        const double Rk = stage.getCathodeResistance(), Rg = stage.getGridResistance();

        std::uniform_real_distribution<double> vgks(-15.0, 15.0);
        for (int j = 0; j < 100; ++j)
        {
            const double vgk = vgks(random);
            const double expected = double(model.anodeCurrent(vgk));
            ASSERT_NEAR(stage.getAnodeCurrentTable()->interpolateGeneric(vgk, true), expected, 3e-5 * expected + 1e-15)
                << "anode current at " << vgk;
        }
        // The iteration stops once two iterates agree within 1 uV; with the followers' slow
        // relaxation that leaves up to 0.1 mV.
        std::uniform_real_distribution<double> vgs(-B, B);
        for (int j = 0; j < 100; ++j)
        {
            const double vg = vgs(random);
            ASSERT_NEAR(stage.getCathodeVoltageTable()->interpolateGeneric(vg, true), double(model.cathodeVoltage(vg)),
                        2e-4)
                << "cathode voltage at " << vg;
        }
        const double threshold = stage.getGridCurrentThreshold();
        EXPECT_NEAR(threshold, double(model.threshold()), 2e-5 * threshold);
        // Grid current: the knots, and between them from 2 V above the threshold on (in the first
        // volts the current bends from its quadratic start, and its 0.5 V knots follow it only
        // to some 20 %).
        const CubicSpline* grid = stage.getGridCurrentTable();
        for (int k = 1; k < 6; ++k)
        {
            const double x = grid->getX()[k];
            const double expected = double(model.gridCurrent(x));
            ASSERT_NEAR(grid->getY()[k], expected, 1e-4 * expected + 2e-9) << "grid current knot at " << x;
        }
        std::uniform_real_distribution<double> xs(grid->getX()[0] + 2.0, grid->getX()[grid->getSize() - 1]);
        for (int j = 0; j < 10; ++j)
        {
            const double x = xs(random);
            const double expected = double(model.gridCurrent(x));
            ASSERT_NEAR(grid->interpolateGeneric(x, true), expected, 1e-4 * expected + 2e-9) << "grid current at " << x;
        }
        // The whole stage: a follower's transfer table holds its cathode voltage with the grid
        // current's drop; a common-cathode stage's table holds its anode voltage without grid
        // current (it is read only up to the threshold), and its base transfer curve and, for the
        // unbypassed form, its per-sample output above the threshold take the grid current.
        for (int j = 0; j < 30; ++j)
        {
            const double x = n.follower ? 0.5 * (vgs(random) + B) : vgs(random);
            LD ig = 0, vg = x;
            if (x > threshold)
            {
                ig = model.gridCurrent(x);
                vg = x - ig * Rg;
            }
            const LD vk = model.cathodeVoltage(vg);
            if (n.follower)
            {
                ASSERT_NEAR(stage.getTransferTable()->interpolateGeneric(x, true), double(vk + ig * Rk), 2e-4)
                    << "transfer at " << x;
                continue;
            }
            if (x < threshold)
            {
                const LD vkWithout = model.cathodeVoltage(x);
                ASSERT_NEAR(stage.getTransferTable()->interpolateGeneric(x, true),
                            double(model.anodeVoltage(model.anodeCurrent(x - vkWithout))), 2e-3)
                    << "transfer at " << x;
            }
            ASSERT_NEAR(stage.getOutputForIOTable(x), double(model.anodeVoltage(model.anodeCurrent(vg - vk - ig * Rk))),
                        2e-3)
                << "transfer with grid current at " << x;
        }
        if (n.stage == s.s5.get())
        {
            // The unbypassed stage's own reading above the threshold: the grid current's drop
            // across Rk is added to the grid-cathode voltage there.
            std::uniform_real_distribution<double> above(threshold + 2.0, 60.0);
            for (int j = 0; j < 10; ++j)
            {
                const double x = above(random);
                const LD ig = model.gridCurrent(x);
                const LD vg = x - ig * Rg;
                const LD vk = model.cathodeVoltage(vg);
                ASSERT_NEAR(s.s5->getOutputUnbypassedCathode(x),
                            double(model.anodeVoltage(model.anodeCurrent(vg - vk + ig * Rk))), 2e-3)
                    << "grid-current path at " << x;
            }
        }
        if (!n.follower)
        {
            std::uniform_real_distribution<double> near(threshold - 1.0, threshold);
            // Close below the threshold, where the stage switches to its grid-current path.
            for (int j = 0; j < 20; ++j)
            {
                const double x = near(random);
                const LD vk = model.cathodeVoltage(x);
                ASSERT_NEAR(stage.getTransferTable()->interpolateGeneric(x, true),
                            double(model.anodeVoltage(model.anodeCurrent(x - vk))), 2e-3)
                    << "transfer just below the threshold at " << x;
            }
        }
    }
}

// The shapes the stages rely on: an unbypassed stage's transfer falls strictly (the anode drops
// as the grid rises), a follower's rises strictly with its cathode above its grid below the
// threshold, and the grid-current table starts at 0 at the threshold, where the per-sample
// grid-current path meets the transfer table.
TEST(TriodeGainStage, TransferCurvesHaveTheirShapesAndMeetAtTheThreshold)
{
    const TabledStages& s = tabled();
    for (const Named& n : {Named{"stage 2", s.s2.get(), false}, Named{"stage 4", s.s4.get(), true},
                           Named{"stage 5", s.s5.get(), false}, Named{"stage 6", s.s6.get(), true}})
    {
        SCOPED_TRACE(n.name);
        const CubicSpline* transfer = n.stage->getTransferTable();
        for (int i = 1; i < transfer->getSize(); ++i)
        {
            if (n.follower)
            {
                ASSERT_GT(transfer->getY()[i], transfer->getY()[i - 1]) << i;
            }
            else
            {
                ASSERT_LT(transfer->getY()[i], transfer->getY()[i - 1]) << i;
            }
        }
        const double threshold = n.stage->getGridCurrentThreshold();
        if (n.follower)
        {
            for (double vg = 0.0; vg < n.stage->getSupplyVoltage(); vg += 7.0)
                EXPECT_GT(n.stage->getCathodeVoltageTable()->interpolateGeneric(vg, true), vg) << vg;
        }
        EXPECT_NEAR(n.stage->getGridCurrentTable()->interpolateGeneric(threshold, true), 0.0, 1e-14);
    }
    for (const double dx : {1e-6, 1e-4})
    {
        const double threshold = s.s5->getGridCurrentThreshold();
        EXPECT_NEAR(s.s5->getOutputUnbypassedCathode(threshold + dx), s.s5->getOutputUnbypassedCathode(threshold - dx),
                    dx * 200.0 + 1e-4);
    }
}

// The grid law: no current up to the cathode voltage; above it the grid voltage v reached from
// the open-circuit input x satisfies x = v + Rg (v - vk)^2 / K^2.
TEST(TriodeGainStage, GridLawHoldsItsNodeEquation)
{
    auto stage = DovrelStages::stage1(176400.0);
    for (int i = 0; i < 20000; ++i)
        stage->processDCCoupledWithoutMiller(0.0);
    const double vk = stage->getCathodeVoltage();
    ASSERT_GT(vk, 1.0);
    const double Rg = stage->getGridResistance();
    const double K2 = TriodeGainStage::gridLawK * TriodeGainStage::gridLawK;
    EXPECT_NEAR(stage->getGridCurrentLimitedInput(vk), vk, 1e-12);
    EXPECT_EQ(stage->getGridCurrentLimitedInput(vk - 0.5), vk - 0.5) << "below the cathode no grid current";
    EXPECT_EQ(stage->getGridCurrentLimitedInput(-40.0), -40.0);
    for (const double x : {vk + 1e-3, vk + 0.1, vk + 1.0, vk + 10.0, vk + 100.0})
    {
        const double v = stage->getGridCurrentLimitedInput(x);
        EXPECT_GT(v, vk);
        EXPECT_LT(v, x);
        EXPECT_NEAR(v + Rg * (v - vk) * (v - vk) / K2, x, 1e-12 * x) << x;
        EXPECT_NEAR(v, double(gridVoltage(x, vk, Rg)), 1e-12 * x);
    }
}

// The stepping searches and the threshold bisection end for any input: a target that cannot be
// met, a grid voltage that is not a number, or a cathode curve that does not cross the grid
// voltage within reach.
TEST(TriodeGainStage, SearchesAreBounded)
{
    auto stage = DovrelStages::stage1();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    testing::internal::CaptureStdout();
    const double vp = stage->getBiasLinePoint(-1.0, nan, 0.0, 100.0);
    const double ip = stage->getAnodeCurrent(std::numeric_limits<double>::infinity(), 0.0, 100.0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("BIAS LINE SEARCH GAVE UP"), std::string::npos);
    EXPECT_NE(out.find("ANODE CURRENT SEARCH GAVE UP"), std::string::npos);
    EXPECT_FALSE(std::isnan(vp));
    (void)ip;

    // A cathode curve that stays 1 V above the grid for every grid voltage never crosses it.
    CathodeCurveProbe follower;
    testing::internal::CaptureStdout();
    follower.calculateSaturationPoint();
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("GRID CURRENT THRESHOLD NOT FOUND, kept at 352"), std::string::npos) << out;
    EXPECT_EQ(follower.getGridCurrentThreshold(), 352.0);
}

// Knots that an iteration gives up on are solved by bisection, so that a table read by index
// arithmetic keeps every knot in its place: a follower whose cathode iteration is relaxed too
// little to converge, and an unbypassed stage driven from so low a resistance that its
// grid-current iteration diverges.
TEST(TriodeGainStage, KnotsGivenUpAreSolvedInsteadOfLeftOut)
{
    std::mt19937 random(5);
    testing::internal::CaptureStdout();
    TGSCathodeFollower follower(dovrelTriode(), 50, 0, 50000, 0, 100000, 0, 1e8, 1e-10, 0, 44100.0);
    follower.setStabilityCoefficient(1.0, 0.0);
    TGSUnbypassedCathode lowSource(dovrelTriode(), 352, 220000, 2200, 1e-6, 1000.0, 0, 1e9, 0, 0, 44100.0);
    lowSource.setStabilityCoefficient(1.0, 0.0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("CV INSTABILE="), std::string::npos);
    EXPECT_NE(out.find("GV INSTABILE="), std::string::npos);

    // The knots against vk = Rk Ip(vg - vk) solved directly with this stage's anode-current table
    // (at 50 V across the tube its 0.1 V knots follow the steep cut-off curve only to a few
    // percent, which is not what this test is about).
    ASSERT_GT(follower.getCathodeVoltageKnotsGivenUp(), 100);
    const CubicSpline* cathode = follower.getCathodeVoltageTable();
    ASSERT_EQ(cathode->getSize(), 1001);
    EXPECT_NEAR(cathode->getX()[1000], 50.0, 1e-9);
    const CubicSpline* anode = follower.getAnodeCurrentTable();
    const auto tableCurrent = [&](LD vgk) { return LD(anode->interpolateGeneric(double(vgk), true)); };
    for (int i = 0; i < cathode->getSize(); ++i)
    {
        const double vg = cathode->getX()[i];
        ASSERT_NEAR(cathode->getY()[i], double(selfBias(tableCurrent, vg, 50000.0, tableCurrent(0.0L))), 1e-5) << vg;
    }

    ASSERT_GT(lowSource.getGridCurrentKnotsGivenUp(), 100);
    const CubicSpline* grid = lowSource.getGridCurrentTable();
    const StageModel lowSourceModel(lowSource, false);
    std::uniform_real_distribution<double> xs(grid->getX()[0] + 2.0, grid->getX()[grid->getSize() - 1]);
    for (int j = 0; j < 10; ++j)
    {
        const double x = xs(random);
        const double expected = double(lowSourceModel.gridCurrent(x));
        ASSERT_NEAR(grid->interpolateGeneric(x, true), expected, 1e-4 * expected + 2e-9) << x;
    }
}
