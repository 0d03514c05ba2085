// Quillon's construction results, computed while the build ran: they are what its pentode stages
// compute now, a stage built from them has the tables of a stage that solves (bit for bit, and read
// in place), and building one from them costs a small part of solving it.
//
// The six shipped tubes' stages share their tables process-wide once built; a stage built on a
// copy of a shipped tube has the same key (the same solutions) but tables of its own, so it shows
// what a first build does however many stages the process built before.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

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

bool sameTable(const CubicConstantStepInterpolator* a, const CubicConstantStepInterpolator* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    const int n = a->n;
    return n == b->n && a->step == b->step && a->inverseStep == b->inverseStep &&
           testsupport::sameBits(a->x, b->x, n) && testsupport::sameBits(a->y, b->y, n) &&
           testsupport::sameBits(a->secondDerivative, b->secondDerivative, n) &&
           testsupport::sameBits(a->c1, b->c1, n) && testsupport::sameBits(a->c2, b->c2, n) &&
           testsupport::sameBits(a->c3, b->c3, n);
}
} // namespace

TEST(QuillonPrecomputed, TheResultsAreWhatTheStagesComputeNow)
{
    testsupport::expectInstalledResultsAre(testsupport::resultsComputedBy(buildStagesOnCopies));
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
            EXPECT_TRUE(sameTable(stage->outputInterpolator, solved->outputInterpolator));
            EXPECT_TRUE(sameTable(stage->screenCurrentInterpolator, solved->screenCurrentInterpolator));
            EXPECT_TRUE(sameTable(stage->gridCurrentInterpolator, solved->gridCurrentInterpolator));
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

TEST(QuillonPrecomputed, BuildingFromTheResultsCostsASmallPartOfSolving)
{
    EXPECT_LT(testsupport::costOfInstalledOverSolved(buildStagesOnCopies), 0.2);
}
