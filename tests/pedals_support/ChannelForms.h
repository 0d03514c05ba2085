#pragma once

// The checks the pedal channel engines and the amplifiers' chain engines share: their block and
// two-channel forms against process(), sample by sample.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "tests/pedals_support/TestSignals.h"
#include "tests/support/AllocationCounter.h"

namespace PedalChannelTesting
{

// The engine rates (host rate times the factor) at which the pedals' channel engines take each
// form of their pair code. The one switch by rate is the tone circuits' (FRCKToneLevelCircuit,
// KSTNToneLevelCircuit): below DeltaFormFilter::fromRate (400 kHz) they run in direct form, which
// the pair form runs on the lanes (LaneFilters::FilterPair); from it on in delta form, which the
// pair form runs on each channel's own circuit (Lanes::eachChannel). A 44.1 kHz host reaches at
// most 352.8 kHz (8x); a 96 kHz host at 8x and a 192 kHz host at 4x run at 768 kHz. The other
// forms (the paths a pedal's switches select, a pair whose paths differ, glides) follow settings,
// which the products' cases vary at each rate.
struct EngineRate
{
    const char* form;
    double fs;      // Hz
    bool deltaForm; // the tone circuits' form at fs
};

inline const EngineRate pedalEngineRates[] = {
    {"a 44.1 kHz host at 2x: the tone circuits in direct form, on the lanes", 88200.0, false},
    {"a 96 kHz host at 8x or 192 kHz at 4x: the tone circuits in delta form, each its own", 768000.0, true},
};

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

// expectBlocksAndPairsEqualTheSampleBySamplePath at every rate of pedalEngineRates, each first
// shown to put ToneCircuit (the product's tone circuit, built at 44.1 kHz and tuned as the
// engine tunes it) in the form the rate stands for.
template <class Engine, class ToneCircuit, class Settings, class Configure, class Other>
void expectBlocksAndPairsEqualTheSampleBySamplePathAtEveryForm(const std::vector<Settings>& cases,
                                                               Configure configure, Other otherSettings)
{
    for (const EngineRate& rate : pedalEngineRates)
    {
        SCOPED_TRACE(rate.form);
        ToneCircuit tone(44100.0);
        tone.setSampleRate(rate.fs);
        ASSERT_EQ(tone.runsInDeltaForm(), rate.deltaForm);
        expectBlocksAndPairsEqualTheSampleBySamplePath<Engine>(rate.fs, cases, configure, otherSettings);
    }
}

// The block and the two-channel forms of a chain engine against process(), over blocks of uneven
// lengths: engines[0] and engines[1] run left and right sample by sample, the pair engines[2] and
// engines[3] run them by Engine::processPair, engines[4] runs left by processBlock; between(b)
// runs before block b (an effect changes settings between blocks). Every output equals the sample
// form's exactly, and the block forms allocate nothing.
template <class Engine, class Between>
void expectBlockAndPairFormsEqualTheSampleForm(Engine* const (&engines)[5], const std::vector<double>& left,
                                               const std::vector<double>& right, Between&& between)
{
    const int lengths[] = {700, 1, 333, 64, 2000, 7, 1024, 512};
    const std::size_t n = left.size();
    std::vector<double> expectedLeft(n), expectedRight(n), l = left, r = right, block(n);
    std::size_t done = 0;
    for (int b = 0; done < n; ++b)
    {
        between(b);
        const std::size_t length = std::min<std::size_t>(lengths[b % 8], n - done);
        for (std::size_t i = done; i < done + length; ++i)
        {
            expectedLeft[i] = engines[0]->process(left[i]);
            expectedRight[i] = engines[1]->process(right[i]);
        }
        testsupport::AllocationScope scope;
        Engine::processPair(*engines[2], *engines[3], l.data() + done, r.data() + done, static_cast<int>(length));
        engines[4]->processBlock(left.data() + done, block.data() + done, static_cast<int>(length));
        EXPECT_EQ(scope.allocations(), 0u);
        done += length;
    }
    EXPECT_EQ(l, expectedLeft);
    EXPECT_EQ(r, expectedRight);
    EXPECT_EQ(block, expectedLeft);
}

} // namespace PedalChannelTesting
