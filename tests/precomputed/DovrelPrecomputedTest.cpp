// Dovrel's construction results, computed while the build ran: they are what its stages and its
// charge compute now, an engine built from them is the engine that solves and charges (the same
// tables, rest state, transcript and output, bit for bit, its clone and copies included), and
// building one from them solves no table and runs no charge.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "pedals/dovrel/DVRL.h"
#include "tests/support/Noise.h"
#include "tests/support/PrecomputedTesting.h"

namespace
{
void buildEngine()
{
    DVRL engine(true, 44100.0);
}

// An engine and its clone, as the effect's charged pair is built.
void buildPair()
{
    DVRL left(true, 44100.0);
    std::unique_ptr<DVRL> right(left.clone());
}

bool sameTable(const CubicSpline* a, const CubicSpline* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    const int n = a->getSize();
    return n == b->getSize() && a->getStep() == b->getStep() && a->getXMin() == b->getXMin() &&
           a->getXMax() == b->getXMax() && testsupport::sameBits(a->getX(), b->getX(), n) &&
           testsupport::sameBits(a->getY(), b->getY(), n) &&
           testsupport::sameBits(a->getSecondDerivatives(), b->getSecondDerivatives(), n);
}

std::vector<const TriodeGainStage*> stagesOf(const DVRL& e)
{
    return {e.getStage1(), e.getStage2(), e.getStage3(), e.getStage4(), e.getStage5(), e.getStage6()};
}

void expectSameStages(const DVRL& a, const DVRL& b)
{
    const std::vector<const TriodeGainStage*> x = stagesOf(a);
    const std::vector<const TriodeGainStage*> y = stagesOf(b);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_TRUE(sameTable(x[i]->getAnodeCurrentTable(), y[i]->getAnodeCurrentTable())) << i;
        EXPECT_TRUE(sameTable(x[i]->getCathodeVoltageTable(), y[i]->getCathodeVoltageTable())) << i;
        EXPECT_TRUE(sameTable(x[i]->getGridCurrentTable(), y[i]->getGridCurrentTable())) << i;
        EXPECT_TRUE(sameTable(x[i]->getTransferTable(), y[i]->getTransferTable())) << i;
        EXPECT_EQ(x[i]->getGridCurrentThreshold(), y[i]->getGridCurrentThreshold()) << i;
        const TriodeGainStage::DynamicState s = x[i]->getDynamicState();
        const TriodeGainStage::DynamicState t = y[i]->getDynamicState();
        EXPECT_TRUE(testsupport::sameBits(&s.miller.previousOutput, &t.miller.previousOutput, 2)) << i;
        EXPECT_TRUE(testsupport::sameBits(&s.coupling.previousInput, &t.coupling.previousInput, 3)) << i;
        EXPECT_TRUE(testsupport::sameBits(&s.output.previousOutput, &t.output.previousOutput, 2)) << i;
        EXPECT_TRUE(testsupport::sameBits(&s.cathodeVoltage, &t.cathodeVoltage, 2)) << i;
    }
}

// A bass line with a Gain, a tonestack and a Depth change on the way, and a rate change: what the
// engine's output is made of, every glide and coefficient included.
std::vector<double> outputs(DVRL& e)
{
    const std::vector<double> noise = testsupport::noise(3000, 11);
    std::vector<double> y;
    auto run = [&](double amplitude) {
        for (double x : noise)
            y.push_back(e.process(amplitude * x));
    };
    run(1.0);
    e.updateInterstage12(0.8f, 1.0f);
    run(0.6);
    e.updateTonestack(0.3f, 1.0f, 0.6f, 0.2f, 0.9f, 0.7f);
    e.setParameterDepth(1.0f);
    run(1.5);
    e.setSampleRate(176400.0);
    e.resetFilters();
    run(0.8);
    return y;
}
} // namespace

TEST(DovrelPrecomputed, TheResultsAreWhatTheStagesAndTheChargeComputeNow)
{
    testsupport::expectInstalledResultsAre(testsupport::resultsComputedBy(buildPair));
}

TEST(DovrelPrecomputed, AnEngineFromTheResultsIsTheEngineThatSolvesAndCharges)
{
    std::unique_ptr<DVRL> solved;
    std::unique_ptr<DVRL> solvedClone;
    std::unique_ptr<DVRL> built;
    const std::string solvedTranscript = testsupport::transcriptOf([&] {
        PrecomputedResults::Recording recording;
        solved.reset(new DVRL(true, 44100.0));
        solvedClone.reset(solved->clone());
    });
    const std::string builtTranscript = testsupport::transcriptOf([&] { built.reset(new DVRL(true, 44100.0)); });
    EXPECT_EQ(builtTranscript, solvedTranscript.substr(0, builtTranscript.size()));
    std::unique_ptr<DVRL> builtClone(built->clone());
    expectSameStages(*built, *solved);
    expectSameStages(*builtClone, *solvedClone);
    expectSameStages(DVRL::chargedLeft(), *solved);
    expectSameStages(DVRL::chargedRight(), *solvedClone);
    // The tables are read where the build left them, and every copy reads them there too.
    EXPECT_TRUE(built->getStage5()->getTransferTable()->isBorrowed());
    EXPECT_EQ(DVRL(*built).getStage5()->getTransferTable()->getY(), built->getStage5()->getTransferTable()->getY());

    DVRL leftCopy(DVRL::chargedLeft());
    DVRL rightCopy(DVRL::chargedRight());
    const std::vector<double> expected = outputs(*solved);
    const std::vector<double> expectedClone = outputs(*solvedClone);
    EXPECT_EQ(outputs(*built), expected);
    EXPECT_EQ(outputs(leftCopy), expected);
    EXPECT_EQ(outputs(*builtClone), expectedClone);
    EXPECT_EQ(outputs(rightCopy), expectedClone);
}

// An engine unlike the ones the build charged (one at another rate; the clone of an engine whose
// Depth switched the bypass capacitor) finds no charge of its own among the results: it charges,
// and sounds as the engine that solves and charges.
TEST(DovrelPrecomputed, AnEngineTheBuildDidNotChargeChargesItself)
{
    for (const double rate : {96000.0, 44100.0})
    {
        std::unique_ptr<DVRL> solved;
        std::unique_ptr<DVRL> solvedClone;
        {
            PrecomputedResults::Recording recording;
            solved.reset(new DVRL(true, rate));
            solved->setParameterDepth(1.0f);
            solvedClone.reset(solved->clone());
        }
        DVRL built(true, rate);
        built.setParameterDepth(1.0f);
        std::unique_ptr<DVRL> builtClone(built.clone());
        EXPECT_EQ(outputs(built), outputs(*solved)) << rate;
        EXPECT_EQ(outputs(*builtClone), outputs(*solvedClone)) << rate;
    }
}

// Solving builds the tables of every stage (the anode current of all six; the cathode voltage and
// grid current, and the transfer, of the four given a stability coefficient: stages 2, 4, 5 and 6)
// and charges the engine with 150000 samples of silence; its clone builds its stages' anode current
// again (it copies their other tables) and charges itself. From the results, neither builds a
// table or runs a sample of a charge.
TEST(DovrelPrecomputed, BuildingFromTheResultsSolvesAndChargesNothing)
{
    const struct
    {
        const char* what;
        void (*build)();
        long tables;
        long charges;
    } cases[] = {
        {"an engine", buildEngine, 6 + 4 + 4, 1},
        {"an engine and its clone", buildPair, 6 + 4 + 4 + 6, 2},
    };
    for (const auto& c : cases)
        for (const bool solve : {false, true})
        {
            const long samples = DVRL::chargeSamplesRun();
            const long computed = solve ? testsupport::resultsComputedWhile(testsupport::solving(c.build))
                                        : testsupport::resultsComputedWhile(c.build);
            EXPECT_EQ(computed, solve ? c.tables + c.charges : 0) << c.what << " " << solve;
            EXPECT_EQ(DVRL::chargeSamplesRun() - samples, solve ? 150000 * c.charges : 0) << c.what << " " << solve;
        }
}
