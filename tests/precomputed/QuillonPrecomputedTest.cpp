// Quillon's construction results, computed while the build ran: they are what its pentode stages
// and pairs compute now, a stage built from them has the tables of a stage that solves (bit for bit,
// and read in place), a pair the charge of a pair that charges, and building from them solves no
// table.
//
// The six shipped tubes' stages share their tables process-wide once built; a stage built on a
// copy of a shipped tube has the same key (the same solutions) but tables of its own, so it shows
// what a first build does however many stages the process built before.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/vst/PluginEntry.h"
#include "poweramp/tubes/PentodePair.h"
#include "tests/support/PrecomputedTesting.h"

namespace
{
const PentodeModel* const shippedTubes[] = {&pentodeModelEL34_A, &pentodeModelEL34_B, &pentodeModel6L6_A,
                                            &pentodeModel6L6_B,  &pentodeModelKT88_A, &pentodeModelKT88_B};

// The six stages of a pentode pair, each on a copy of its tube.
void buildStagesOnCopies()
{
    for (const PentodeModel* tube : shippedTubes)
    {
        const PentodeModel copy = *tube;
        PushPullPentodeStage stage(copy, QLLNPentodePair::stageComponents, 44100.0);
    }
}

// The host of a scan: it answers its version and nothing else.
VstIntPtr host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// What the build runs: the effect's first instance (its pairs charge; their stages may take the
// tables a stage of this process solved before), and the stages of copies, which solve theirs.
void buildEffectAndStages()
{
    buildStagesOnCopies();
    delete createEffectInstance(host);
}

} // namespace

TEST(QuillonPrecomputed, TheResultsAreWhatTheStagesAndThePairsComputeNow)
{
    testsupport::expectInstalledResultsAre(testsupport::resultsComputedBy(buildEffectAndStages));
}

TEST(QuillonPrecomputed, APairFromTheResultsHasTheChargeOfAPairThatCharges)
{
    std::unique_ptr<QLLNPentodePair> charged;
    {
        PrecomputedResults::Recording recording;
        charged.reset(new QLLNPentodePair(EL34, -45.0, -1.0, 44100.0));
    }
    // It computes nothing: neither its charge nor its stages' tables.
    const long computedBefore = PrecomputedResults::computedCount();
    QLLNPentodePair built(EL34, -45.0, -1.0, 44100.0);
    EXPECT_EQ(PrecomputedResults::computedCount() - computedBefore, 0);
    EXPECT_TRUE(testsupport::sameBits(&built.chargedMemory[0][0], &charged->chargedMemory[0][0], 6));
    for (int t = EL34; t <= KT88; ++t)
    {
        built.setPentodeType(static_cast<PentodeType>(t));
        charged->setPentodeType(static_cast<PentodeType>(t));
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ(built.process(std::sin(0.01 * i)), charged->process(std::sin(0.01 * i))) << t << " " << i;
    }
    // A pair at another bias finds no charge of its own: it charges (and computes nothing else).
    std::unique_ptr<QLLNPentodePair> otherCharged;
    {
        PrecomputedResults::Recording recording;
        otherCharged.reset(new QLLNPentodePair(EL34, -30.0, -1.0, 44100.0));
    }
    const long otherBefore = PrecomputedResults::computedCount();
    QLLNPentodePair other(EL34, -30.0, -1.0, 44100.0);
    EXPECT_EQ(PrecomputedResults::computedCount() - otherBefore, 1);
    EXPECT_TRUE(testsupport::sameBits(&other.chargedMemory[0][0], &otherCharged->chargedMemory[0][0], 6));
}

TEST(QuillonPrecomputed, AStageFromTheResultsHasTheTablesOfAStageThatSolves)
{
    for (const PentodeModel* tube : shippedTubes)
    {
        const PentodeModel copy = *tube;
        std::unique_ptr<PushPullPentodeStage> solved;
        {
            PrecomputedResults::Recording recording;
            solved.reset(new PushPullPentodeStage(copy, QLLNPentodePair::stageComponents, 44100.0));
        }
        PushPullPentodeStage built(copy, QLLNPentodePair::stageComponents, 44100.0);
        PushPullPentodeStage shared(*tube, QLLNPentodePair::stageComponents, 44100.0);
        for (const PushPullPentodeStage* stage : {&built, &shared})
        {
            EXPECT_EQ(stage->lowerLimit, solved->lowerLimit);
            EXPECT_EQ(stage->upperLimit, solved->upperLimit);
            using testsupport::sameSplineTable;
            EXPECT_TRUE(sameSplineTable(stage->outputInterpolator, solved->outputInterpolator));
            EXPECT_TRUE(sameSplineTable(stage->screenCurrentInterpolator, solved->screenCurrentInterpolator));
            EXPECT_TRUE(sameSplineTable(stage->gridCurrentInterpolator, solved->gridCurrentInterpolator));
            EXPECT_EQ(stage->hasGridCurrentTable, solved->hasGridCurrentTable);
        }
        // The tables are read where the build left them: nothing of them is copied.
        const PrecomputedResult* result =
            PrecomputedResults::find("BaseUnbypassedCathodePentodeStage tables", built.precomputationKey());
        ASSERT_NE(result, nullptr);
        EXPECT_GE(built.outputInterpolator->y, result->values);
        EXPECT_LT(built.outputInterpolator->y, result->values + result->valueSize);
        for (double x = -120.0; x <= 40.0; x += 0.37)
            ASSERT_EQ(built.processDC(x), solved->processDC(x)) << x;
    }
}

// Each of the six stages makes its tables both ways; solving solves each one's, building from the
// results none.
TEST(QuillonPrecomputed, BuildingFromTheResultsSolvesNoTable)
{
    const long made = PushPullPentodeStage::tablesMade();
    EXPECT_EQ(testsupport::resultsComputedWhile(buildStagesOnCopies), 0);
    EXPECT_EQ(testsupport::resultsComputedWhile(testsupport::solving(buildStagesOnCopies)), 6);
    EXPECT_EQ(PushPullPentodeStage::tablesMade() - made, 2 * 6);
}
