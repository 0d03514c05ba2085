// What the audio thread may and may not do: no allocation in steady state or while parameters move,
// flush-to-zero and denormals-are-zero for the block with the host's mode restored afterwards.
#include <gtest/gtest.h>

#include "ApplicationTesting.h"
#include "tests/support/AllocationCounter.h"

namespace {

void set(StandInApplication& app, int index, float value)
{
    app.parameters[index]->setNormalizedValue(value);
    app.setParameter(index, value);
}

// Allocations made by float and double blocks of n frames through app (each counted on its own, the
// parameter changes between them not).
template <class Application>
size_t blockAllocations(Application& app, int n, int blocks)
{
    std::vector<float> leftFloat(n), rightFloat(n), outFloat[2] = {std::vector<float>(n), std::vector<float>(n)};
    std::vector<double> left(n), right(n), out[2] = {std::vector<double>(n), std::vector<double>(n)};
    for (int i = 0; i < n; ++i)
    {
        left[i] = leftFloat[i] = static_cast<float>(0.5 * std::sin(0.05 * i));
        right[i] = rightFloat[i] = static_cast<float>(0.25 * std::cos(0.03 * i));
    }
    float* insFloat[2] = {leftFloat.data(), rightFloat.data()};
    float* outsFloat[2] = {outFloat[0].data(), outFloat[1].data()};
    double* ins[2] = {left.data(), right.data()};
    double* outs[2] = {out[0].data(), out[1].data()};
    MultichannelAudioBuffer<float> floatBlock(2, 2, n, insFloat, outsFloat);
    MultichannelAudioBuffer<double> doubleBlock(2, 2, n, ins, outs);
    size_t total = 0;
    for (int b = 0; b < blocks; ++b)
    {
        testsupport::AllocationScope scope;
        app.processReplacing(floatBlock);
        app.processDoubleReplacing(doubleBlock);
        total += scope.allocations();
    }
    return total;
}

} // namespace

// Steady processing allocates nothing: stereo and mono, with and without oversampling, blocks of the
// announced size and longer ones.
TEST(ApplicationRealTime, SteadyProcessingAllocatesNothing)
{
    for (float oversampling : {0.0f, 1.0f})
        for (float routing : {1.0f, 0.0f})
        {
            StandInApplication app;
            app.setBlockSize(256);
            set(app, 23, oversampling);
            set(app, 24, routing);
            EXPECT_EQ(blockAllocations(app, 256, 8), 0u) << oversampling << " " << routing;
            EXPECT_EQ(blockAllocations(app, 1000, 2), 0u) << oversampling << " " << routing;
        }
}

// Blocks between parameter changes allocate nothing: levels, routing, the tube stage switched and its
// type changed, oversampling on and off (the changes themselves may allocate, on their own thread).
TEST(ApplicationRealTime, BlocksBetweenParameterChangesAllocateNothing)
{
    StandInApplication app;
    app.setBlockSize(128);
    const std::pair<int, float> changes[] = {{0, 0.8f},  {22, 0.2f}, {24, 0.0f}, {23, 1.0f}, {21, 0.3f},
                                             {20, 0.0f}, {21, 0.6f}, {20, 1.0f}, {24, 1.0f}, {23, 0.0f},
                                             {23, 1.0f}, {21, 0.9f}, {0, 0.5f},  {20, 0.0f}};
    size_t total = 0;
    for (const auto& change : changes)
    {
        set(app, change.first, change.second);
        total += blockAllocations(app, 128, 2);
    }
    EXPECT_EQ(total, 0u);
}

#ifdef APPLICATION_TESTS_HAVE_MXCSR
// The block runs with flush-to-zero and denormals-are-zero set, and the host's mode comes back after it.
TEST(ApplicationRealTime, FlushToZeroForTheBlockOnly)
{
    StandInApplication app;
    app.setBlockSize(16);
    const unsigned host = floatingPointControl() & ~0x8040u;
    setFloatingPointControl(host);
    runDoubleBlock(app, std::vector<double>(16, 0.1), std::vector<double>(16, 0.1));
    EXPECT_EQ(floatingPointControl(), host);
    EXPECT_EQ(app.rad5Left.controlWord & 0x8040u, 0x8040u);
    EXPECT_EQ(app.div3uRight.controlWord & 0x8040u, 0x8040u);
}
#endif
