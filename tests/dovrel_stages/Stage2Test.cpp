#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/dovrel_stages/DovrelStages.h"
#include "tests/support/AllocationCounter.h"

namespace
{
const double fitInputs[18] = {7, 12, 22, 32, 42, 57, 72, 87, 102, 127, 142, 167, 192, 212, 237, 262, 282, 300};

// The fitted anode voltage written out: 0.0024748086 x + 2.8582456 - 32.650406 x / Rg
// + (660.5528 + 21467.586 / (x - 1.7360042)) / (343.69293 / x + (66214.594 x - 266685.56) / Rg).
double fit(double x, double Rg)
{
    return 0.0024748086 * x + 2.8582456 - 32.650406 * x / Rg +
           (660.5528 + 21467.586 / (x - 1.7360042)) / (343.69293 / x + (66214.594 * x - 266685.56) / Rg);
}

std::unique_ptr<DVRLStage2VariableRgApproximation>& sharedStage()
{
    static std::unique_ptr<DVRLStage2VariableRgApproximation> stage = DovrelStages::stage2();
    return stage;
}
} // namespace

// The fit at the Gain network's resistances for Gain 0.5 and 1: the output falls as the input
// rises, and the larger source resistance keeps it higher.
TEST(Stage2, FitGivesItsPublishedValues)
{
    auto& s = sharedStage();
    s->setGridResistance(135055.277);
    EXPECT_NEAR(s->evaluateRgFit(7.0), 96.606, 0.0005);
    EXPECT_NEAR(s->evaluateRgFit(300.0), 8.5368, 0.00005);
    EXPECT_NEAR(s->getFitSlope(), -32.650406 / 135055.277, 1e-18);
    EXPECT_NEAR(s->getFitConductance(), 1.0 / 135055.277, 1e-18);
    s->setGridResistance(206085.457);
    EXPECT_NEAR(s->evaluateRgFit(7.0), 97.547, 0.0005);
    EXPECT_NEAR(s->evaluateRgFit(300.0), 11.165, 0.0005);
}

// Above the threshold the stage reads the fitted table of the last Gain setting: the fit at the
// knots, held at the value at 7 V down to the threshold and at the value at 300 V above 300 V;
// below the threshold the transfer table, whatever Gain is. A clone reads the same table.
TEST(Stage2, ReadsTheFitOfTheLatestSettingAboveTheThreshold)
{
    auto& s = sharedStage();
    const double threshold = s->getGridCurrentThreshold();
    ASSERT_GT(threshold, 0.0);
    ASSERT_LT(threshold, 7.0);
    const double below[] = {-20.0, -1.0, 0.0, threshold - 0.01, threshold};
    std::vector<double> readingsBelow;
    for (double x : below)
        readingsBelow.push_back(s->getOutputUnbypassedCathode(x));
    for (const double Rg : {120000.0, 206085.457, 150000.0})
    {
        SCOPED_TRACE(Rg);
        s->setGridResistance(Rg);
        for (double x : fitInputs)
            EXPECT_NEAR(s->getOutputUnbypassedCathode(x), fit(x, Rg), 1e-9) << x;
        for (const double x : {threshold + 1e-6, 5.0, 6.99})
            EXPECT_EQ(s->getOutputUnbypassedCathode(x), s->getOutputUnbypassedCathode(7.0)) << x;
        for (const double x : {300.5, 351.0, 1000.0})
            EXPECT_EQ(s->getOutputUnbypassedCathode(x), s->getOutputUnbypassedCathode(300.0)) << x;
        for (std::size_t i = 0; i < readingsBelow.size(); ++i)
            EXPECT_EQ(s->getOutputUnbypassedCathode(below[i]), readingsBelow[i]);
        // Between the knots: the natural spline through the fitted values stays close to the fit.
        for (double x = 8.0; x < 299.0; x += 3.7)
            EXPECT_NEAR(s->getOutputUnbypassedCathode(x), fit(x, Rg), 0.01 * fit(x, Rg)) << x;
        std::unique_ptr<DVRLStage2VariableRgApproximation> clone(s->clone());
        for (double x = threshold + 0.5; x < 352.0; x += 1.3)
            ASSERT_EQ(clone->getOutputUnbypassedCathode(x), s->getOutputUnbypassedCathode(x)) << x;
    }
}

// A Gain change fills a table that the audio thread does not read and hands it over: with Gain
// changes following each other as fast as they can while the audio thread reads, every reading
// is one of the two settings' (never a half-filled table), no table is freed under the reader,
// and neither side allocates per sample.
TEST(Stage2, GainChangesHandTablesOverWithoutDisturbingTheReader)
{
    auto& s = sharedStage();
    const double RgA = 120000.0, RgB = 206085.457;
    std::vector<double> inputs;
    for (double x = 6.0; x < 352.0; x += 2.9)
        inputs.push_back(x);
    std::vector<double> expectA, expectB;
    s->setGridResistance(RgA);
    for (double x : inputs)
        expectA.push_back(s->getOutputUnbypassedCathode(x));
    s->setGridResistance(RgB);
    for (double x : inputs)
        expectB.push_back(s->getOutputUnbypassedCathode(x));

    std::atomic<bool> writing{true};
    std::atomic<long> passes{0};
    std::atomic<long> mismatches{0};
    std::atomic<long> readerAllocations{0};
    std::thread reader([&] {
        testsupport::AllocationScope scope;
        while (writing.load())
        {
            for (std::size_t i = 0; i < inputs.size(); ++i)
            {
                const double y = s->getOutputUnbypassedCathode(inputs[i]);
                if (y != expectA[i] && y != expectB[i])
                    ++mismatches;
            }
            ++passes;
        }
        readerAllocations = long(scope.allocations());
    });
    // Write only while the reader reads, and for as long as it takes it to read many times.
    while (passes.load() == 0)
        std::this_thread::yield();
    int changes = 0;
    while (changes < 3000 || (passes.load() < 500 && changes < 3000000))
    {
        s->setGridResistance(changes % 2 ? RgB : RgA);
        ++changes;
    }
    // End on A and let the reader take it over.
    s->setGridResistance(RgA);
    const long passesWhileWriting = passes.load();
    writing = false;
    reader.join();
    EXPECT_GE(passesWhileWriting, 2);
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(readerAllocations.load(), 0);
    for (std::size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(s->getOutputUnbypassedCathode(inputs[i]), expectA[i]) << "the last setting is read";
    const CubicSpline* active = s->getActiveFitTable();
    for (int k = 1; k < 19; ++k)
        EXPECT_NEAR(active->getY()[k], fit(active->getX()[k], RgA), 1e-9);
}
