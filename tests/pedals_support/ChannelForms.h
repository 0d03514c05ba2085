#pragma once

// The check both pedal channel engines share: their block and two-channel forms against
// process(), sample by sample.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/pedals_support/TestSignals.h"

namespace PedalChannelTesting
{

// Uneven block lengths that add up to n: one sample, a few, a long run, one, the rest.
inline std::vector<int> unevenBlocks(int n)
{
    std::vector<int> lengths;
    for (int length : {1, 7, 300, 1})
        if (n > length)
        {
            lengths.push_back(length);
            n -= length;
        }
    lengths.push_back(n);
    return lengths;
}

// The block and the two-channel forms run the same arithmetic as process(), sample by sample in
// each stage: their results equal it exactly, in uneven block lengths, with each channel of a
// pair on its own settings (settings, and otherSettings(settings) for the right) and input, at
// a playing level and a hot one; and the state they leave lets process() go on exactly.
// configure(engine, settings) applies settings; engines are built at 44.1 kHz and tuned to fs,
// as the effect leaves them.
template <class Engine, class Settings, class Configure, class Other>
void expectBlocksAndPairsEqualTheSampleBySamplePath(double fs, const std::vector<Settings>& cases,
                                                     Configure configure, Other otherSettings)
{
    auto tuned = [fs](const Settings& settings, Configure& apply) {
        auto engine = std::make_unique<Engine>(44100.0);
        engine->setSampleRate(fs);
        apply(*engine, settings);
        return engine;
    };
    auto bySample = [](Engine& engine, const std::vector<double>& x) {
        std::vector<double> y(x.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            y[i] = engine.process(x[i]);
        return y;
    };
    for (std::size_t k = 0; k < cases.size(); ++k)
        for (double amplitude : {0.3, 2.5})
        {
            SCOPED_TRACE(testing::Message() << "case " << k << " amplitude " << amplitude);
            const Settings& settings = cases[k];
            const Settings other = otherSettings(settings);
            const std::vector<double> x = PedalTestSignals::guitarNotes(amplitude, fs, 1500);
            const std::vector<double> xr = PedalTestSignals::guitarNotes(0.8 * amplitude, fs, 1500);
            auto reference = tuned(settings, configure), block = tuned(settings, configure),
                 left = tuned(settings, configure);
            auto referenceRight = tuned(other, configure), right = tuned(other, configure);

            const std::vector<double> expected = bySample(*reference, x);
            const std::vector<double> expectedRight = bySample(*referenceRight, xr);
            std::vector<double> blocks(x.size()), l = x, r = xr;
            int at = 0;
            for (int length : unevenBlocks(static_cast<int>(x.size())))
            {
                block->processBlock(x.data() + at, blocks.data() + at, length);
                Engine::processPair(*left, *right, l.data() + at, r.data() + at, length);
                at += length;
            }
            ASSERT_EQ(blocks, expected);
            ASSERT_EQ(l, expected);
            ASSERT_EQ(r, expectedRight);
            for (double v : {0.4, -0.7, 0.0})
            {
                const double next = reference->process(v);
                EXPECT_EQ(block->process(v), next);
                EXPECT_EQ(left->process(v), next);
                EXPECT_EQ(right->process(v), referenceRight->process(v));
            }
        }
}

} // namespace PedalChannelTesting
