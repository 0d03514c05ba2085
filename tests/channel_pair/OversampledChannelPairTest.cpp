// The channel pair's rate and factor changes against the audio block: a change from the host's
// user-interface thread retunes the engines only while no block runs them, and the last change
// is the one in force.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "shell/OversampledChannelPair.h"
#include "tests/support/ConcurrentRun.h"

namespace
{
// An engine that passes its input through times a gain, and notes every retune that finds a
// block running in it. A retune leaves the gain NaN for a moment, so a block that overlapped it
// would also give NaN.
class ProbeEngine
{
public:
    explicit ProbeEngine(double fs) : rate(fs) {}

    double process(double x) { return gain * x; }

    void processBlock(const double* in, double* out, int n)
    {
        running.store(true);
        for (int i = 0; i < n; ++i)
            out[i] = gain * in[i];
        dwell();
        running.store(false);
    }

    static void processPair(ProbeEngine& left, ProbeEngine& right, double* leftSamples, double* rightSamples, int n)
    {
        left.processBlock(leftSamples, leftSamples, n);
        right.processBlock(rightSamples, rightSamples, n);
    }

    void setSampleRate(double fs)
    {
        if (running.load())
            ++overlaps;
        gain = std::numeric_limits<double>::quiet_NaN();
        dwell();
        rate = fs;
        gain = 1.0;
        if (running.load())
            ++overlaps;
    }

    void resetFilters() { ++resets; }

    double rate;
    double gain = 1.0;
    std::atomic<bool> running{false};
    static inline std::atomic<int> overlaps{0};
    static inline std::atomic<int> resets{0};
    static constexpr double largestInput = 100.0;

private:
    // Holds the thread a little, so that the other one has time to come in.
    static void dwell()
    {
        for (volatile int i = 0; i < 200; ++i)
        {
        }
    }
};

using Channels = OversampledChannelPair<ProbeEngine>;
} // namespace

// A second thread plays the host's user-interface thread: it changes the factor over and over,
// and the rate now and then (a host should only do that while suspended), while this thread runs
// blocks in mono and in stereo. No retune may find a block in an engine, no block may see the
// half-retuned engine (NaN, which would set off the reset), and afterwards the factor and the
// engines' rate are those of the last change.
TEST(OversampledChannelPair, RetunesFromAnotherThreadNeverMeetABlock)
{
    for (unsigned mode : {PluginModeMono, PluginModeStereo})
    {
        SCOPED_TRACE(mode);
        ProbeEngine::overlaps = 0;
        ProbeEngine::resets = 0;
        Channels channels;
        channels.setSampleRate(44100.0);
        std::vector<float> left(64), right(64), outLeft(64), outRight(64);
        float* ins[2] = {left.data(), right.data()};
        float* outs[2] = {outLeft.data(), outRight.data()};
        bool finite = true;
        int resetBlocks = 0;
        const int overlapping = testsupport::runAlongside(
            [&](int round) {
                for (unsigned f : {2u, 8u, 4u})
                    channels.setOversamplingFactor(f);
                if (round % 50 == 0)
                    channels.setSampleRate(round % 100 == 0 ? 48000.0 : 44100.0);
            },
            300,
            [&](int n) {
                for (int i = 0; i < 64; ++i)
                {
                    left[i] = static_cast<float>(0.5 * std::sin(0.01 * (64 * n + i)));
                    right[i] = -left[i];
                }
                resetBlocks += channels.process(mode, 1.0, ins, outs, 64) ? 1 : 0;
                for (int i = 0; i < 64; ++i)
                    finite = finite && std::isfinite(outLeft[i]) && std::isfinite(outRight[i]);
            });
        channels.setSampleRate(96000.0);
        channels.setOversamplingFactor(2);
        EXPECT_GE(overlapping, 16);
        EXPECT_EQ(ProbeEngine::overlaps.load(), 0);
        EXPECT_EQ(resetBlocks, 0);
        EXPECT_EQ(ProbeEngine::resets.load(), 0);
        EXPECT_TRUE(finite);
        EXPECT_EQ(channels.oversamplingFactor(), 2u);
        channels.forEachEngine([](ProbeEngine& engine) { EXPECT_EQ(engine.rate, 2 * 96000.0); });
    }
}

// A factor the oversamplers do not serve, or the one in use, changes nothing: no retune.
TEST(OversampledChannelPair, RefusedAndRepeatedFactorsDoNotRetune)
{
    Channels channels;
    channels.setSampleRate(44100.0);
    channels.setOversamplingFactor(4);
    channels.forEachEngine([](ProbeEngine& engine) { engine.rate = -1.0; });
    channels.setOversamplingFactor(4);
#ifdef NDEBUG
    for (unsigned f : {0u, 1u, 3u, 6u, 16u})
        channels.setOversamplingFactor(f);
#endif
    EXPECT_EQ(channels.oversamplingFactor(), 4u);
    channels.forEachEngine([](ProbeEngine& engine) { EXPECT_EQ(engine.rate, -1.0); });
}
