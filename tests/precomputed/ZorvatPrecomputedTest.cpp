// Zorvat's construction results, computed while the build ran: they are what its stages compute
// now, an engine built from them is the engine that solves (the same tables, read in place, the
// same transcript, the same output on every channel, bit for bit), and building one from them
// solves no stage.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "guitaramp/ZRVT.h"
#include "tests/support/Noise.h"
#include "tests/support/PrecomputedTesting.h"

namespace
{
// The effect's engines run at 4x 44.1 kHz until the host sets its rate.
constexpr double rate = 176400.0;

// Every table an engine's stages solved.
std::vector<const CubicConstantStepInterpolator*> solvedTables(const ZRVT& e)
{
    return {e.stage1->plateCurrentTable,        e.stage2Lead->plateCurrentTable,
            e.stage2CleanRhythm->plateCurrentTable, e.stage3Lead->outputTable,
            e.stage3Lead->gridCurrentTable,     e.tonestackDriver->outputTable,
            e.tonestackDriver->plateCurrentTable};
}

// A guitar-level signal (volts at the input jack) through each channel, the Rhythm boost both ways.
std::vector<double> channelOutputs(ZRVT& e)
{
    const std::vector<double> noise = testsupport::noise(4000, 7);
    std::vector<double> outputs;
    const struct
    {
        float channel;
        float boost;
    } settings[] = {{0.0f, 0.0f}, {0.5f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}};
    for (const auto& s : settings)
    {
        e.setParameterChannel(s.channel);
        e.setParameterBoostRhythm(s.boost);
        for (double x : noise)
            outputs.push_back(e.process(0.5 * x));
    }
    return outputs;
}
} // namespace

TEST(ZorvatPrecomputed, TheResultsAreWhatTheStagesComputeNow)
{
    testsupport::expectInstalledResultsAre(testsupport::resultsComputedBy([] { ZRVT engine(rate); }));
}

TEST(ZorvatPrecomputed, AnEngineFromTheResultsIsTheEngineThatSolves)
{
    std::unique_ptr<ZRVT> solved;
    std::unique_ptr<ZRVT> built;
    const std::string solvedTranscript = testsupport::transcriptOf([&] {
        PrecomputedResults::Recording recording;
        solved.reset(new ZRVT(rate));
    });
    const std::string builtTranscript = testsupport::transcriptOf([&] { built.reset(new ZRVT(rate)); });
    EXPECT_EQ(builtTranscript, solvedTranscript);
    const std::vector<const CubicConstantStepInterpolator*> a = solvedTables(*solved);
    const std::vector<const CubicConstantStepInterpolator*> b = solvedTables(*built);
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_TRUE(testsupport::sameSplineTable(a[i], b[i])) << i;
        // Read where the build left it: nothing of it is copied.
        EXPECT_TRUE(b[i] == nullptr || b[i]->borrowed) << i;
        EXPECT_TRUE(a[i] == nullptr || !a[i]->borrowed) << i;
    }
    EXPECT_EQ(built->chargePasses, solved->chargePasses);
    EXPECT_EQ(channelOutputs(*built), channelOutputs(*solved));
}

// Solving tabulates the five stages that have tables of their own (the input triode, both second
// triodes, the Lead's third triode and the tonestack driver; the recovery stage's curve is written
// in the code); building from the results tabulates none. What construction does besides, the
// charge, is the same work both ways (the test above compares its passes).
TEST(ZorvatPrecomputed, BuildingFromTheResultsSolvesNoStage)
{
    const auto build = [] { ZRVT engine(rate); };
    EXPECT_EQ(testsupport::resultsComputedWhile(build), 0);
    EXPECT_EQ(testsupport::resultsComputedWhile(testsupport::solving(build)), 5);
}
