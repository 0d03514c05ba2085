#pragma once

// What a block whose input holds a non-finite sample costs in the channel pair, counted with a
// product's own engine: the samples each engine is run on (at its oversampled rate), how many of
// them are not finite, and its resets. Run on a NaN or an infinity, every Newton solution of every
// oversampled sample would take its 100 steps and the block would cost many times one of music;
// the channel pair runs the poisoned channel only up to that sample, and no engine ever gets a
// sample that is not finite. The counts are exact: a block of n host frames runs an engine on
// n times the oversampling factor samples.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "shell/OversampledChannelPair.h"

namespace channelcost
{

// An engine that counts what the channel pair and its oversamplers hand it, then runs the
// product's engine on it unchanged.
template <class Engine>
class CountingEngine : public Engine
{
public:
    using Engine::Engine;
    // A copy of an engine built elsewhere (Dovrel's effect copies its charged engines).
    explicit CountingEngine(const Engine& built) : Engine(built) {}

    double process(double x)
    {
        take(&x, 1);
        return Engine::process(x);
    }
    void processBlock(const double* in, double* out, int n)
    {
        take(in, n);
        Engine::processBlock(in, out, n);
    }
    static void processPair(CountingEngine& left, CountingEngine& right, double* leftSamples, double* rightSamples,
                            int n)
    {
        left.take(leftSamples, n);
        right.take(rightSamples, n);
        Engine::processPair(left, right, leftSamples, rightSamples, n);
    }
    void resetFilters()
    {
        ++resets;
        Engine::resetFilters();
    }

    long samples = 0;   // samples run on
    long nonFinite = 0; // of them NaN or infinite
    int resets = 0;

private:
    void take(const double* x, int n)
    {
        samples += n;
        for (int i = 0; i < n; ++i)
            nonFinite += std::isfinite(x[i]) ? 0 : 1;
    }
};

template <class Engine>
using CountedChannels = OversampledChannelPair<CountingEngine<Engine>>;

// What one block did to each engine, left then right.
struct BlockCounts
{
    long samples[2] = {0, 0};
    long nonFinite[2] = {0, 0};
    int resets[2] = {0, 0};
};

// Runs one block of the given inputs and answers what it did to each engine.
template <class Engine>
BlockCounts countBlock(CountedChannels<Engine>& channels, unsigned mode, std::vector<double> left,
                       std::vector<double> right)
{
    BlockCounts before, after;
    auto read = [&channels](BlockCounts& counts) {
        int side = 0;
        channels.forEachEngine([&](CountingEngine<Engine>& engine) {
            counts.samples[side] = engine.samples;
            counts.nonFinite[side] = engine.nonFinite;
            counts.resets[side] = engine.resets;
            ++side;
        });
    };
    std::vector<double> outLeft(left.size()), outRight(right.size());
    double* ins[2] = {left.data(), right.data()};
    double* outs[2] = {outLeft.data(), outRight.data()};
    read(before);
    channels.process(mode, 1.0, ins, outs, static_cast<int>(left.size()));
    read(after);
    BlockCounts block;
    for (int side = 0; side < 2; ++side)
    {
        block.samples[side] = after.samples[side] - before.samples[side];
        block.nonFinite[side] = after.nonFinite[side] - before.nonFinite[side];
        block.resets[side] = after.resets[side] - before.resets[side];
    }
    return block;
}

// For a clean block and then the same block with one sample of one channel made NaN, infinite
// or huge, at 2x and at 8x, in mono and in stereo: the clean block runs each engine in use on
// frames x factor samples; the poisoned one runs the poisoned channel on the frames before the
// sample only (times the factor), the other channel as the clean block does, no engine on a
// sample that is not finite, and resets both engines once, at its end. A huge finite sample is
// limited, not silenced: it costs what the clean block costs. `make` builds the channel pair as
// the product's effect does.
template <class Engine, class Make>
void expectPoisonedBlocksCostNoMoreThanCleanOnes(Make make)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    constexpr int frames = 512;
    const struct
    {
        unsigned mode;
        int channel; // 0 left, 1 right (mono reads the left input only)
        int at;      // the poisoned frame
        double value;
    } cases[] = {
        {PluginModeMono, 0, 200, nan},      {PluginModeMono, 0, 0, inf},         {PluginModeMono, 0, 511, -inf},
        {PluginModeStereo, 0, 200, nan},    {PluginModeStereo, 1, 63, inf},      {PluginModeStereo, 1, 64, nan},
        {PluginModeStereo, 0, 0, -inf},     {PluginModeStereo, 0, 300, 1e300},   {PluginModeMono, 0, 100, -1e300},
    };
    const double pi = std::acos(-1.0);
    std::vector<double> left(frames), right(frames);
    for (int i = 0; i < frames; ++i)
    {
        left[i] = 0.3 * std::sin(2.0 * pi * 220.0 * i / 44100.0);
        right[i] = 0.2 * std::sin(2.0 * pi * 330.0 * i / 44100.0);
    }
    for (unsigned factor : {2u, 8u})
    {
        std::unique_ptr<CountedChannels<Engine>> channels = make();
        channels->setSampleRate(44100.0);
        channels->setOversamplingFactor(factor);
        ASSERT_EQ(channels->oversamplingFactor(), factor);
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.mode == PluginModeMono ? "mono" : "stereo") + ", factor " +
                         std::to_string(factor) + ", " + (c.channel == 0 ? "left" : "right") + " frame " +
                         std::to_string(c.at) + " = " + std::to_string(c.value));
            const bool stereo = c.mode == PluginModeStereo;
            const long whole = static_cast<long>(frames) * factor;
            const BlockCounts clean = countBlock<Engine>(*channels, c.mode, left, right);
            EXPECT_EQ(clean.samples[0], whole);
            EXPECT_EQ(clean.samples[1], stereo ? whole : 0);

            std::vector<double> poisonedLeft = left, poisonedRight = right;
            (c.channel == 0 ? poisonedLeft : poisonedRight)[c.at] = c.value;
            const BlockCounts poisoned = countBlock<Engine>(*channels, c.mode, poisonedLeft, poisonedRight);
            const bool finite = std::isfinite(c.value);
            for (int side = 0; side < 2; ++side)
            {
                const long expected = side == c.channel && !finite ? static_cast<long>(c.at) * factor
                                                                  : clean.samples[side];
                EXPECT_EQ(poisoned.samples[side], expected) << "engine " << side;
                EXPECT_LE(poisoned.samples[side], clean.samples[side]) << "engine " << side;
                EXPECT_EQ(clean.nonFinite[side] + poisoned.nonFinite[side], 0) << "engine " << side;
                EXPECT_EQ(clean.resets[side], 0) << "engine " << side;
                if (!finite)
                {
                    EXPECT_EQ(poisoned.resets[side], 1) << "engine " << side;
                }
            }
        }
    }
}

} // namespace channelcost
