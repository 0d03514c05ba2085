// The channel pair's limits: what enters the circuit is held within +/-inputLimit volts (signals
// within it pass bit for bit), and an output beyond +/-outputLimit volts, a state out of its
// physical range, is replaced by 0 and returns the engines to rest, as a NaN does.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "shell/OversampledChannelPair.h"

namespace
{
// An engine that multiplies by a gain and counts its resets.
class GainEngine
{
public:
    explicit GainEngine(double) {}
    double process(double x) { return gain * x; }
    void processBlock(const double* in, double* out, int n)
    {
        for (int i = 0; i < n; ++i)
            out[i] = gain * in[i];
    }
    static void processPair(GainEngine& left, GainEngine& right, double* l, double* r, int n)
    {
        left.processBlock(l, l, n);
        right.processBlock(r, r, n);
    }
    void setSampleRate(double) {}
    void resetFilters() { ++resets; }

    double gain = 1.0;
    int resets = 0;
    static constexpr double largestInput = 100.0;
};

using Channels = OversampledChannelPair<GainEngine>;

struct Block
{
    std::vector<double> left, right, outLeft, outRight;
    explicit Block(const std::vector<double>& input)
        : left(input), right(input), outLeft(input.size()), outRight(input.size())
    {
    }
    bool run(Channels& channels, unsigned mode, double gain = 1.0)
    {
        double* ins[2] = {left.data(), right.data()};
        double* outs[2] = {outLeft.data(), outRight.data()};
        return channels.process(mode, gain, ins, outs, static_cast<int>(left.size()));
    }
};

int resetsOf(Channels& channels)
{
    int resets = 0;
    channels.forEachEngine([&resets](GainEngine& engine) { resets += engine.resets; });
    return resets;
}

// The oversamplers' half-band filters pass DC exactly after they settle: a constant input comes
// out as itself. Runs enough blocks for that and answers the last output of the left channel.
double settledOutput(Channels& channels, unsigned mode, double x, double gain = 1.0)
{
    Block block(std::vector<double>(256, x));
    for (int k = 0; k < 8; ++k)
        block.run(channels, mode, gain);
    return block.outLeft.back();
}
} // namespace

// Inputs (after the input gain) within the limit reach the engine unchanged; beyond it, the
// engine gets the limit, whatever the number was (1e26 V, the largest double). Mono and stereo.
TEST(PedalChannelLimits, InputsBeyondTheLimitReachTheCircuitAsTheLimit)
{
    for (unsigned mode : {PluginModeMono, PluginModeStereo})
    {
        SCOPED_TRACE(mode);
        struct Case
        {
            double input;
            double gain;
            double expected;
        };
        const double limit = Channels::inputLimit;
        const Case cases[] = {{0.5, 1.0, 0.5},   {-1.0, 2.0, -2.0},  {99.0, 1.0, 99.0},   {60.0, 1.5, 90.0},
                              {100.0, 1.0, 100.0}, {101.0, 1.0, limit}, {60.0, 2.0, limit}, {-1e26, 1.0, -limit},
                              {1e30, 2.0, limit}, {std::numeric_limits<double>::max(), 1.0, limit}};
        for (const Case& c : cases)
        {
            Channels channels;
            channels.setSampleRate(44100.0);
            EXPECT_NEAR(settledOutput(channels, mode, c.input, c.gain), c.expected, 1e-9 * std::fabs(c.expected))
                << c.input << " times " << c.gain;
            EXPECT_EQ(resetsOf(channels), 0);
        }
    }
}

// Within the limit nothing changes at all: the output equals that of the plain engine path bit
// for bit (the same block through the same oversampler with the limit far away).
TEST(PedalChannelLimits, SignalsWithinTheLimitPassBitForBit)
{
    std::vector<double> input(1024);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = 95.0 * std::sin(0.05 * static_cast<double>(i)) * std::sin(0.0031 * static_cast<double>(i));
    Channels limited, reference;
    limited.setSampleRate(44100.0);
    reference.setSampleRate(44100.0);
    // The reference takes 1/128 of the input at a gain of 128: the same numbers exactly (a
    // power of two scales without rounding), which never come near the limit before the gain.
    std::vector<double> scaled(input);
    for (double& x : scaled)
        x /= 128.0;
    Block a(input), b(scaled);
    a.run(limited, PluginModeStereo, 1.0);
    b.run(reference, PluginModeStereo, 128.0);
    for (std::size_t i = 0; i < input.size(); ++i)
    {
        ASSERT_EQ(a.outLeft[i], b.outLeft[i]) << i;
        ASSERT_EQ(a.outRight[i], b.outRight[i]) << i;
    }
}

// An output beyond the output limit (an engine whose state ran away) is replaced by 0 and both
// engines return to rest, as for a NaN; outputs within it reset nothing.
TEST(PedalChannelLimits, OutputsBeyondTheLimitAreZeroedAndResetTheEngines)
{
    for (unsigned mode : {PluginModeMono, PluginModeStereo})
    {
        SCOPED_TRACE(mode);
        Channels channels;
        channels.setSampleRate(44100.0);
        channels.forEachEngine([](GainEngine& engine) { engine.gain = 10.0; });
        Block within(std::vector<double>(512, 50.0)); // 500 V out (with the half-band ringing): within
        EXPECT_FALSE(within.run(channels, mode));
        EXPECT_EQ(resetsOf(channels), 0);
        channels.forEachEngine([](GainEngine& engine) { engine.gain = 1e4; });
        Block beyond(std::vector<double>(512, 0.5));
        EXPECT_TRUE(beyond.run(channels, mode)) << "the answer says the engines were reset";
        EXPECT_EQ(resetsOf(channels), 2);
        for (std::size_t i = 0; i < beyond.outLeft.size(); ++i)
        {
            ASSERT_TRUE(std::fabs(beyond.outLeft[i]) <= Channels::outputLimit) << i;
            ASSERT_TRUE(std::fabs(beyond.outRight[i]) <= Channels::outputLimit) << i;
        }
        EXPECT_EQ(beyond.outLeft.back(), 0.0);
    }
    // In stereo the right channel alone running away is enough.
    Channels channels;
    channels.setSampleRate(44100.0);
    int engine = 0;
    channels.forEachEngine([&engine](GainEngine& e) { e.gain = engine++ == 0 ? 1.0 : 1e4; });
    Block rightOnly(std::vector<double>(512, 0.5));
    EXPECT_TRUE(rightOnly.run(channels, PluginModeStereo));
    EXPECT_EQ(resetsOf(channels), 2);
    EXPECT_EQ(rightOnly.outRight.back(), 0.0);
}

namespace
{
// An engine that notes every retune that finds a block running in it.
class ProbeEngine
{
public:
    explicit ProbeEngine(double) {}
    double process(double x) { return x; }
    void processBlock(const double* in, double* out, int n)
    {
        running.store(true);
        for (int i = 0; i < n; ++i)
            out[i] = in[i];
        for (volatile int i = 0; i < 100; ++i)
        {
        }
        running.store(false);
    }
    static void processPair(ProbeEngine& left, ProbeEngine& right, double* l, double* r, int n)
    {
        left.processBlock(l, l, n);
        right.processBlock(r, r, n);
    }
    // A retune takes a while; a block running at its start or its end overlaps it.
    void setSampleRate(double)
    {
        if (running.load())
            ++overlaps;
        for (volatile int i = 0; i < 2000; ++i)
        {
        }
        if (running.load())
            ++overlaps;
    }
    void resetFilters() {}

    std::atomic<bool> running{false};
    static inline std::atomic<int> overlaps{0};
    static constexpr double largestInput = 100.0;
};
} // namespace

// Several threads set factors at once (a host setting parameters from its user-interface thread
// and applying automation from another) while blocks run. A setter used to compare the factor
// before taking the retune hold and then hand it to the oversamplers anyway: when another thread
// changed the factor in between (more setters than cores make that happen), the oversamplers
// retuned the engines in the middle of a block. Each setter makes a fixed number of changes, and
// blocks run until every setter is done, however fast the machine gets through them.
TEST(PedalChannelLimits, FactorsFromSeveralThreadsAtOnceNeverRetuneDuringABlock)
{
    ProbeEngine::overlaps = 0;
    OversampledChannelPair<ProbeEngine> channels;
    channels.setSampleRate(44100.0);
    constexpr int changesPerSetter = 2000;
    const unsigned setters = 2 * std::max(2u, std::thread::hardware_concurrency());
    std::atomic<unsigned> setting{setters};
    auto setter = [&channels, &setting](unsigned first, unsigned second) {
        for (int k = 0; k < changesPerSetter; ++k)
        {
            channels.setOversamplingFactor(first);
            channels.setOversamplingFactor(second);
        }
        --setting;
    };
    std::vector<std::thread> threads;
    for (unsigned k = 0; k < setters; ++k)
        threads.emplace_back(setter, k % 2 ? 2u : 8u, k % 3 ? 4u : 8u);
    std::vector<double> left(64, 0.25), right(64, -0.25), outLeft(64), outRight(64);
    double* ins[2] = {left.data(), right.data()};
    double* outs[2] = {outLeft.data(), outRight.data()};
    for (int block = 0; setting.load() > 0; ++block)
        channels.process(block % 2 ? PluginModeMono : PluginModeStereo, 1.0, ins, outs, 64);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(ProbeEngine::overlaps.load(), 0);
    const unsigned factor = channels.oversamplingFactor();
    EXPECT_TRUE(factor == 2 || factor == 4 || factor == 8) << factor;
}
