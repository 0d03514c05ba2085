// Quillon's effect in-process: the state the program leaves, each parameter's way to the
// processing objects (between blocks, never within one), the modes, the speaker mix, recovery from
// non-finite audio to the state of a new effect, no allocation on the audio path, and parameters,
// the sample rate and the oversampling factor changed from another thread while blocks run.
#include "poweramp/effect/VST_QLLN.h"

#include "platform/vst/ScopedFlushToZero.h"
#include "tests/pedal_plugin_support/EffectBlock.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using PedalPluginTesting::Block;
using PedalPluginTesting::display;
using PedalPluginTesting::silentHost;

namespace
{
using Q = VST_QLLN;

// A new effect at 44.1 kHz with blocks of up to 512 frames, the given parameters set in order.
std::unique_ptr<Q> makeEffect(const std::vector<std::pair<VstInt32, float>>& settings = {})
{
    auto effect = std::make_unique<Q>(silentHost);
    effect->setSampleRate(44100.0f);
    effect->setBlockSize(512);
    for (const auto& s : settings)
        effect->setParameter(s.first, s.second);
    return effect;
}

// A guitar-like block: a plucked chord, different on the two sides.
Block guitarBlock(int frames, int offset = 0, double level = 0.3)
{
    Block block(frames);
    for (int i = 0; i < frames; ++i)
    {
        const double t = (offset + i) / 44100.0;
        const double decay = std::exp(-2.0 * t);
        block.left[i] = level * decay * (std::sin(2 * M_PI * 110.0 * t) + 0.5 * std::sin(2 * M_PI * 165.0 * t));
        block.right[i] = level * decay * std::sin(2 * M_PI * 220.0 * t + 0.3);
    }
    return block;
}

// Both outputs of `blocks` guitar blocks of 512 frames, appended.
std::vector<double> play(Q& effect, int blocks = 4, int start = 0)
{
    std::vector<double> out;
    for (int b = 0; b < blocks; ++b)
    {
        Block block = guitarBlock(512, start + 512 * b);
        block.process(effect, 512);
        out.insert(out.end(), block.outLeft.begin(), block.outLeft.end());
        out.insert(out.end(), block.outRight.begin(), block.outRight.end());
    }
    return out;
}

double taper(double v)
{
    return v / (5.5 - 4.5 * v);
}

double largestDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    double worst = a.size() == b.size() ? 0.0 : INFINITY;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

double largest(const std::vector<double>& a)
{
    double m = 0.0;
    for (double v : a)
        m = std::max(m, std::abs(v));
    return m;
}
} // namespace

TEST(QuillonEffect, TheProgramLeavesMono4x6L6AtMinus45Volts)
{
    Q effect(silentHost);
    EXPECT_EQ(effect.mode.load(), PluginModeMono);
    EXPECT_EQ(effect.savedMode.load(), PluginModeMono);
    EXPECT_EQ(effect.inputGain.load(), 1.0);
    EXPECT_DOUBLE_EQ(effect.outputGain.load(), 0.007);
    EXPECT_EQ(effect.speakerMix.load(), 0.0);
    EXPECT_TRUE(effect.getAeffect()->flags & effFlagsHasEditor);
    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE(c);
        EXPECT_EQ(effect.oversampler[c]->factor, 4u);
        EXPECT_EQ(effect.pentodePair[c]->pentodeType.load(), GC6L6);
        EXPECT_EQ(effect.pentodePair[c]->bias.load(), -45.0);
        EXPECT_EQ(effect.pentodePair[c]->gainOffset.load(), -1.020117);
        EXPECT_DOUBLE_EQ(effect.pentodePair[c]->sampleRate, 4 * 44100.0);
        EXPECT_DOUBLE_EQ(effect.sagCompressor[c]->ratio, 1.0 / 1.0625);
        EXPECT_DOUBLE_EQ(effect.sagCompressor[c]->getAttackTime(), 49.5);
        EXPECT_DOUBLE_EQ(effect.sagCompressor[c]->getReleaseTime(), 49.5);
        EXPECT_EQ(effect.sagCompressor[c]->knee, 64.0);
        EXPECT_EQ(effect.sagCompressor[c]->threshold, -32.0);
        EXPECT_EQ(effect.peakDetector[c]->timeConstant, 5.0);
        EXPECT_EQ(effect.dcFilter[c]->cutoff, 15.0);
        // Marked for a new factorisation with dewarping on their first block.
        EXPECT_TRUE(effect.powerAmp[c]->dewarp);
        EXPECT_TRUE(effect.powerAmp[c]->changed.load());
        EXPECT_TRUE(effect.speakerFilter[c]->dewarp);
        EXPECT_TRUE(effect.speakerFilter[c]->changed.load());
        EXPECT_EQ(effect.powerAmp[c]->sourceResistance, 1000.0);
        EXPECT_DOUBLE_EQ(effect.powerAmp[c]->settings[0], taper(0.5));
        EXPECT_DOUBLE_EQ(effect.powerAmp[c]->settings[1], taper(0.5));
        EXPECT_DOUBLE_EQ(effect.powerAmp[c]->settings[2], 0.5);
        EXPECT_DOUBLE_EQ(effect.powerAmp[c]->settings[3], 0.995);
    }
}

TEST(QuillonEffect, ParametersReachTheirObjectsAtTheNextBlock)
{
    auto effect = makeEffect({{Q::kMode, 1.0f}});
    Block block(64);
    block.process(*effect, 64);

    const struct
    {
        VstInt32 index;
        float value;
    } settings[] = {{Q::kBias, 0.0f},         {Q::kTubes, 0.7f},     {Q::kInputLevel, 0.25f},
                    {Q::kOutputLevel, 1.0f},  {Q::kSpeakerResonance, 0.75f}, {Q::kVolume, 1.0f},
                    {Q::kDepth, 0.2f},        {Q::kPresence, 0.3f},  {Q::kFeedback, 0.4f},
                    {Q::kSagging, 1.0f},      {Q::kOversampling, 0.0f}, {Q::kBypass, 1.0f}};
    for (const auto& s : settings)
        effect->setParameter(s.index, s.value);
    // Stored and shown at once, applied by the next block.
    EXPECT_EQ(effect->getParameter(Q::kBias), 0.0f);
    EXPECT_EQ(display(*effect, Q::kTubes), "KT88");
    EXPECT_EQ(effect->inputGain.load(), 1.0);
    EXPECT_EQ(effect->mode.load(), PluginModeStereo);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ(effect->pentodePair[c]->bias.load(), -45.0);
        EXPECT_EQ(effect->pentodePair[c]->pentodeType.load(), GC6L6);
        EXPECT_DOUBLE_EQ(effect->powerAmp[c]->settings[0], taper(0.5));
        EXPECT_FALSE(effect->powerAmp[c]->changed.load());
        EXPECT_DOUBLE_EQ(effect->sagCompressor[c]->ratio, 1.0 / 1.0625);
        EXPECT_EQ(effect->oversampler[c]->factor, 4u);
    }
    block.process(*effect, 64);
    EXPECT_EQ(effect->inputGain.load(), 0.5);
    EXPECT_DOUBLE_EQ(effect->outputGain.load(), 2.0 * 0.007);
    EXPECT_EQ(effect->speakerMix.load(), 0.75);
    EXPECT_EQ(effect->mode.load(), PluginModeBypass);
    EXPECT_EQ(effect->savedMode.load(), PluginModeStereo);
    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE(c);
        EXPECT_EQ(effect->pentodePair[c]->bias.load(), -60.0);
        EXPECT_EQ(effect->pentodePair[c]->pentodeType.load(), KT88);
        EXPECT_DOUBLE_EQ(effect->powerAmp[c]->settings[0], 0.995);
        EXPECT_DOUBLE_EQ(effect->powerAmp[c]->settings[1], taper(0.2f));
        EXPECT_DOUBLE_EQ(effect->powerAmp[c]->settings[2], 0.3f);
        EXPECT_DOUBLE_EQ(effect->powerAmp[c]->settings[3], 0.4f);
        // Sagging 1: ratio 1 / 1.25, time constants 66 ms; at 0: ratio 1, 44 ms.
        EXPECT_DOUBLE_EQ(effect->sagCompressor[c]->ratio, 0.8);
        EXPECT_DOUBLE_EQ(effect->sagCompressor[c]->getAttackTime(), 66.0);
        EXPECT_DOUBLE_EQ(effect->sagCompressor[c]->getReleaseTime(), 66.0);
        EXPECT_EQ(effect->oversampler[c]->factor, 2u);
        EXPECT_DOUBLE_EQ(effect->pentodePair[c]->sampleRate, 2 * 44100.0);
    }
    const struct
    {
        float bias, tubes;
        double volts;
        PentodeType type;
    } more[] = {{1.0f, 0.0f, -30.0, EL34}, {0.5f, 0.34f, -45.0, GC6L6}, {0.5f, 1.0f, -45.0, KT88}};
    for (const auto& m : more)
    {
        effect->setParameter(Q::kBias, m.bias);
        effect->setParameter(Q::kTubes, m.tubes);
        block.process(*effect, 64);
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_EQ(effect->pentodePair[c]->bias.load(), m.volts);
            EXPECT_EQ(effect->pentodePair[c]->pentodeType.load(), m.type);
        }
    }
    effect->setParameter(Q::kSagging, 0.0f);
    block.process(*effect, 64);
    EXPECT_DOUBLE_EQ(effect->sagCompressor[0]->ratio, 1.0);
    EXPECT_DOUBLE_EQ(effect->sagCompressor[0]->getAttackTime(), 44.0);
}

TEST(QuillonEffect, OversamplingThirdsAndTheShownFactorAgree)
{
    const struct
    {
        float value;
        unsigned factor;
    } cases[] = {{0.0f, 2}, {0.3333f, 2}, {0.34f, 4}, {0.5f, 4}, {0.6666f, 4}, {0.67f, 8}, {1.0f, 8}};
    for (const auto& c : cases)
        EXPECT_EQ(Q::oversamplingFactorOf(c.value), c.factor) << c.value;
    // Around both thresholds, float by float, the factor is the one the switch shows.
    auto effect = makeEffect();
    for (float edge : {1.0f / 3.0f, 2.0f / 3.0f})
    {
        float v = edge;
        for (int k = 0; k < 8; ++k)
            v = std::nextafter(v, 0.0f);
        for (int k = 0; k < 16; ++k, v = std::nextafter(v, 1.0f))
        {
            effect->setParameter(Q::kOversampling, v);
            EXPECT_EQ(display(*effect, Q::kOversampling), std::to_string(Q::oversamplingFactorOf(v)) + "x") << v;
        }
    }
    // A block takes the factor over, and the pair runs at that many times the host rate.
    effect->setParameter(Q::kMode, 1.0f);
    for (const auto& c : cases)
    {
        effect->setParameter(Q::kOversampling, c.value);
        Block block(16);
        block.process(*effect, 16);
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ(effect->oversampler[ch]->factor, c.factor);
            EXPECT_DOUBLE_EQ(effect->pentodePair[ch]->sampleRate, c.factor * 44100.0);
        }
    }
}

// Every discrete parameter on both sides of each of its edges, heard in the sound against the
// positions the edge separates: the tube type and the factor are int(3 v) in single precision
// (EL34 or 2x below a third, KT88 or 8x from two thirds); the mode and bypass turn on at 0.5.
TEST(QuillonEffect, DiscreteParametersOnBothSidesOfEveryEdge)
{
    using PedalPluginTesting::EdgeCase;
    const std::pair<float, float> third = PedalPluginTesting::floatsAround(1.0 / 3.0);
    const std::pair<float, float> twoThirds = PedalPluginTesting::floatsAround(2.0 / 3.0);
    const float belowHalf = std::nextafter(0.5f, 0.0f);
    const std::vector<EdgeCase> cases = {
        {Q::kTubes, third.first, 0.0f, 0.5f},            {Q::kTubes, third.second, 0.5f, 0.0f},
        {Q::kTubes, twoThirds.first, 0.5f, 1.0f},        {Q::kTubes, twoThirds.second, 1.0f, 0.5f},
        {Q::kOversampling, third.first, 0.0f, 0.5f},     {Q::kOversampling, third.second, 0.5f, 0.0f},
        {Q::kOversampling, twoThirds.first, 0.5f, 1.0f}, {Q::kOversampling, twoThirds.second, 1.0f, 0.5f},
        {Q::kMode, belowHalf, 0.0f, 1.0f},               {Q::kMode, 0.5f, 1.0f, 0.0f},
        {Q::kBypass, belowHalf, 0.0f, 1.0f},             {Q::kBypass, 0.5f, 1.0f, 0.0f},
    };
    PedalPluginTesting::expectEdgesHeard<Q>(cases, Q::kVolume, Q::kInputLevel, Q::kMode, Q::kBypass);
}

TEST(QuillonEffect, TheFactorInUseAgainChangesNothing)
{
    auto a = makeEffect({{Q::kMode, 1.0f}});
    auto b = makeEffect({{Q::kMode, 1.0f}});
    const std::vector<double> first = play(*a, 2);
    EXPECT_EQ(play(*b, 2), first);
    a->setParameter(Q::kOversampling, 0.5f);
    a->setParameter(Q::kOversampling, 0.6f);
    EXPECT_EQ(play(*a, 2, 1024), play(*b, 2, 1024));
}

TEST(QuillonEffect, MonoPutsTheLeftResultOnBothOutputsAndClearsTheRightMeter)
{
    // The meter sees the level after the input gain: 2 on this effect, 1 on the other.
    auto effect = makeEffect({{Q::kInputLevel, 1.0f}, {Q::kMode, 1.0f}});
    auto unity = makeEffect();
    play(*effect, 1);
    EXPECT_GT(effect->peakDetector[1]->getEnvelope(), 0.1);
    effect->setParameter(Q::kMode, 0.0f);
    for (int round = 0; round < 3; ++round)
    {
        Block block = guitarBlock(512, 512 * round);
        for (int i = 0; i < 512; ++i)
            block.right[i] = round == 1 ? 5.0 : -block.right[i];
        block.process(*effect, 512);
        EXPECT_EQ(block.outRight, block.outLeft);
        EXPECT_EQ(effect->peakDetector[1]->getEnvelope(), 0.0);
        block.process(*unity, 512);
        EXPECT_GT(unity->peakDetector[0]->getEnvelope(), 0.1);
        EXPECT_EQ(effect->peakDetector[0]->getEnvelope(), 2.0 * unity->peakDetector[0]->getEnvelope());
    }
    // In stereo the right meter follows the right input.
    effect->setParameter(Q::kMode, 1.0f);
    Block block = guitarBlock(512);
    block.process(*effect, 512);
    EXPECT_GT(effect->peakDetector[1]->getEnvelope(), 0.1);
    EXPECT_NE(block.outRight, block.outLeft);
}

TEST(QuillonEffect, MetersReadTheLevelAfterTheInputGainWithDenormalsFlushed)
{
    // A steady level is taken at once: the meter reads it times the input gain (before the
    // network's drive). A denormal input reads as 0 (denormals-are-zero for the block), and the
    // host's own processor modes are back after the block.
    for (float inputLevel : {0.5f, 1.0f})
    {
        auto effect = makeEffect({{Q::kInputLevel, inputLevel}, {Q::kMode, 1.0f}});
        Block steady(256, 0.3);
        steady.process(*effect, 256);
        EXPECT_DOUBLE_EQ(effect->peakDetector[0]->getEnvelope(), 0.3 * 2.0 * inputLevel);
        EXPECT_DOUBLE_EQ(effect->peakDetector[1]->getEnvelope(), 0.3 * 2.0 * inputLevel);
    }
#if SUITE_HAS_MXCSR
    auto effect = makeEffect({{Q::kInputLevel, 0.5f}});
    const unsigned hostModes = _mm_getcsr();
    _mm_setcsr(hostModes & ~ScopedFlushToZero::kFlushToZeroBits);
    Block denormal(256, 1e-310);
    denormal.process(*effect, 256);
    EXPECT_EQ(_mm_getcsr() & ScopedFlushToZero::kFlushToZeroBits, 0u);
    _mm_setcsr(hostModes);
    EXPECT_EQ(effect->peakDetector[0]->getEnvelope(), 0.0);
#endif
}

// What reaches the amplifier is no more than its 450 V supply can drive at the network, which
// takes four times the level: the meter, which reads the level, shows at most 112.5 however far
// beyond a sample lies, and any level within that as it is.
TEST(QuillonEffect, TheLevelReachingTheAmplifierIsWhatItsSupplyDrives)
{
    const double supply = 450.0, networkDrive = 4.0;
    struct Case
    {
        float inputLevel; // 0.5: unity gain, 1.0: twice
        double sample;
        double meter;
    };
    const double most = supply / networkDrive;
    const Case cases[] = {{0.5f, 100.0, 100.0}, {0.5f, -112.5, 112.5}, {1.0f, 50.0, 100.0}, {0.5f, 113.0, most},
                          {1.0f, -60.0, most},  {0.5f, 1e300, most},   {0.5f, -1.7e308, most}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sample << " at input level " << c.inputLevel);
        auto effect = makeEffect({{Q::kInputLevel, c.inputLevel}, {Q::kMode, 1.0f}});
        Block steady(64, c.sample);
        steady.process(*effect, 64);
        EXPECT_EQ(effect->peakDetector[0]->getEnvelope(), c.meter);
        for (std::size_t i = 0; i < 64; ++i)
            ASSERT_TRUE(std::isfinite(steady.outLeft[i])) << i;
    }
}

TEST(QuillonEffect, SpeakerResonanceMixesTheFilteredAndTheUnfilteredSignal)
{
    // Three effects that differ only in the mix. At 1 the output is the speaker filter's: the
    // output at 0 run through a speaker filter of its own; at 0.5 it is the mean of the two.
    std::vector<double> outputs[3];
    const float mixes[3] = {0.0f, 0.5f, 1.0f};
    for (int k = 0; k < 3; ++k)
    {
        auto effect = makeEffect({{Q::kMode, 1.0f}, {Q::kVolume, 0.8f}, {Q::kSpeakerResonance, mixes[k]}});
        outputs[k] = play(*effect);
    }
    QLLNSpeakerResonanceFilter speaker[2] = {QLLNSpeakerResonanceFilter(44100.0), QLLNSpeakerResonanceFilter(44100.0)};
    std::vector<double> filtered = outputs[0];
    for (std::size_t b = 0; b < filtered.size() / 1024; ++b)
        for (int c = 0; c < 2; ++c)
        {
            speaker[c].dewarp = true;
            double* channel = filtered.data() + 1024 * b + 512 * c;
            speaker[c].processAsCascade(channel, channel, 512);
        }
    EXPECT_GT(largestDifference(outputs[0], outputs[2]), 0.05 * largest(outputs[0]));
    EXPECT_LT(largestDifference(outputs[2], filtered), 1e-12 * largest(outputs[2]));
    for (std::size_t i = 0; i < outputs[0].size(); ++i)
        ASSERT_NEAR(outputs[1][i], 0.5 * outputs[0][i] + 0.5 * outputs[2][i], 1e-15) << i;
}

TEST(QuillonEffect, EachNetworkControlIsHeardMidStream)
{
    // A change between blocks reaches the network: the output from then on differs from an
    // effect's without the change.
    for (VstInt32 control : {Q::kVolume, Q::kDepth, Q::kPresence, Q::kFeedback})
    {
        SCOPED_TRACE(control);
        auto changed = makeEffect({{Q::kMode, 1.0f}});
        auto same = makeEffect({{Q::kMode, 1.0f}});
        EXPECT_EQ(play(*changed, 2), play(*same, 2));
        changed->setParameter(control, 0.05f);
        const std::vector<double> after = play(*changed, 2, 1024);
        const std::vector<double> before = play(*same, 2, 1024);
        EXPECT_GT(largestDifference(after, before), 0.01 * largest(before));
    }
}

TEST(QuillonEffect, AFarNetworkChangeFadesInOverOneBlock)
{
    // Volume from 0.5 to 0.05 moves the network's poles far: the next block fades from the old
    // network to the new one, so its first sample is still the old network's alone, and from its
    // second sample on the new network is heard.
    auto changed = makeEffect({{Q::kMode, 1.0f}});
    auto same = makeEffect({{Q::kMode, 1.0f}});
    play(*changed, 2);
    play(*same, 2);
    changed->setParameter(Q::kVolume, 0.05f);
    const std::vector<double> faded = play(*changed, 1, 1024);
    const std::vector<double> old = play(*same, 1, 1024);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ(faded[512 * c], old[512 * c]);
        EXPECT_NE(faded[512 * c + 100], old[512 * c + 100]);
    }
}

TEST(QuillonEffect, ABlockOfNoFramesTakesTheChangesMadeBeforeIt)
{
    // A host block of 0 frames is a block like any other for the changes made before it: the far
    // network change is re-factorised there (its one-block fade passes over no sample, so the next
    // block is the new network's from its first sample on), and the mono mode clears the right
    // meter. Both precisions.
    for (bool singlePrecision : {false, true})
    {
        SCOPED_TRACE(singlePrecision ? "float" : "double");
        auto changed = makeEffect({{Q::kMode, 1.0f}});
        auto same = makeEffect({{Q::kMode, 1.0f}});
        play(*changed, 2);
        play(*same, 2);
        ASSERT_GT(changed->peakDetector[1]->getEnvelope(), 0.1);
        changed->setParameter(Q::kVolume, 0.05f);
        changed->setParameter(Q::kMode, 0.0f);
        same->setParameter(Q::kMode, 0.0f);
        float* none[2] = {nullptr, nullptr};
        double* noneDouble[2] = {nullptr, nullptr};
        if (singlePrecision)
            changed->processReplacing(none, none, 0);
        else
            changed->processDoubleReplacing(noneDouble, noneDouble, 0);
        EXPECT_EQ(changed->peakDetector[1]->getEnvelope(), 0.0);
        // In mono the left chain alone runs.
        EXPECT_FALSE(changed->powerAmp[0]->changed.load());
        EXPECT_TRUE(changed->powerAmp[1]->changed.load());
        const std::vector<double> after = play(*changed, 1, 1024);
        const std::vector<double> before = play(*same, 1, 1024);
        EXPECT_NE(after[0], before[0]);
        EXPECT_EQ(changed->peakDetector[1]->getEnvelope(), 0.0);
    }
}

TEST(QuillonEffect, ABlockOfNoFramesChangesNothingOfTheSound)
{
    // Networks that have carried nothing switch to a new setting without a fade, and networks that
    // have carried sound fade: a block of 0 frames carries nothing, so it changes neither. Far
    // changes after such a block sound as without it, before the first sound and after it.
    auto withEmptyBlocks = makeEffect({{Q::kMode, 1.0f}});
    auto without = makeEffect({{Q::kMode, 1.0f}});
    double* none[2] = {nullptr, nullptr};
    int start = 0;
    for (float volume : {0.05f, 0.5f})
    {
        SCOPED_TRACE(volume);
        withEmptyBlocks->processDoubleReplacing(none, none, 0);
        for (Q* effect : {withEmptyBlocks.get(), without.get()})
            effect->setParameter(Q::kVolume, volume);
        EXPECT_EQ(play(*withEmptyBlocks, 2, start), play(*without, 2, start));
        start += 1024;
    }
}

TEST(QuillonEffect, NonFiniteOutputIsSilencedAndTheEffectStartsAsANewOne)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (float mode : {0.0f, 1.0f})
        for (double bad : {nan, inf, -inf})
        {
            SCOPED_TRACE(std::to_string(mode) + " " + std::to_string(bad));
            const std::vector<std::pair<VstInt32, float>> settings = {
                {Q::kMode, mode}, {Q::kVolume, 0.9f}, {Q::kSpeakerResonance, 0.5f}, {Q::kSagging, 1.0f}};
            auto effect = makeEffect(settings);
            auto fresh = makeEffect(settings);
            play(*effect, 3);
            Block poisoned = guitarBlock(512);
            poisoned.left[200] = bad;
            poisoned.right[300] = bad;
            poisoned.process(*effect, 512);
            for (int i = 0; i < 512; ++i)
            {
                ASSERT_EQ(poisoned.outLeft[i], 0.0) << i;
                ASSERT_EQ(poisoned.outRight[i], 0.0) << i;
            }
            for (int c = 0; c < 2; ++c)
                EXPECT_EQ(effect->peakDetector[c]->getEnvelope(), 0.0);
            const std::vector<double> after = play(*effect, 4, 777);
            const std::vector<double> expected = play(*fresh, 4, 777);
            EXPECT_EQ(after, expected);
        }
}

TEST(QuillonEffect, BypassCopiesEvenNonFiniteInputAndResetsAll)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto effect = makeEffect({{Q::kMode, 1.0f}});
    auto fresh = makeEffect({{Q::kMode, 1.0f}});
    play(*effect, 3);
    effect->setParameter(Q::kBypass, 1.0f);
    Block bypassed = guitarBlock(512);
    bypassed.left[10] = nan;
    bypassed.process(*effect, 512);
    EXPECT_TRUE(std::isnan(bypassed.outLeft[10]));
    for (int i = 0; i < 512; ++i)
    {
        if (i != 10)
        {
            ASSERT_EQ(bypassed.outLeft[i], bypassed.left[i]);
        }
        ASSERT_EQ(bypassed.outRight[i], bypassed.right[i]);
    }
    effect->setParameter(Q::kBypass, 0.0f);
    EXPECT_EQ(play(*effect, 3, 99), play(*fresh, 3, 99));
}

TEST(QuillonEffect, TheAudioPathAllocatesNothing)
{
    // Gains, bias, tubes, mix, sag, mode and the oversampling factor change between blocks without
    // an allocation; only a change of the networks (re-factorised by design) allocates.
    auto effect = makeEffect({{Q::kMode, 1.0f}});
    play(*effect, 2);
    Block block = guitarBlock(512);
    testsupport::AllocationScope scope;
    const struct
    {
        VstInt32 index;
        float value;
    } changes[] = {{Q::kInputLevel, 0.7f}, {Q::kOutputLevel, 0.2f}, {Q::kBias, 0.1f},      {Q::kTubes, 0.0f},
                   {Q::kSpeakerResonance, 0.4f}, {Q::kSagging, 0.9f}, {Q::kOversampling, 1.0f}, {Q::kMode, 0.0f},
                   {Q::kOversampling, 0.0f}, {Q::kBypass, 1.0f}, {Q::kBypass, 0.0f}, {Q::kTubes, 1.0f}};
    for (const auto& change : changes)
    {
        effect->setParameter(change.index, change.value);
        block.process(*effect, 512);
        float in[2][64] = {}, out[2][64];
        float* ins[2] = {in[0], in[1]};
        float* outs[2] = {out[0], out[1]};
        effect->processReplacing(ins, outs, 64);
    }
    EXPECT_EQ(scope.allocations(), 0u);
}

TEST(QuillonEffect, SampleRateReachesEveryObjectAtTheNextBlock)
{
    auto effect = makeEffect({{Q::kOversampling, 1.0f}});
    effect->setSampleRate(96000.0f);
    EXPECT_EQ(effect->getSampleRate(), 96000.0f);
    EXPECT_EQ(effect->powerAmp[0]->sampleRate, 44100.0);
    Block block(32);
    block.process(*effect, 32);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ(effect->oversampler[c]->sampleRate, 96000.0);
        EXPECT_EQ(effect->pentodePair[c]->sampleRate, 8 * 96000.0);
        EXPECT_EQ(effect->powerAmp[c]->sampleRate, 96000.0);
        EXPECT_EQ(effect->speakerFilter[c]->sampleRate, 96000.0);
        EXPECT_EQ(effect->dcFilter[c]->sampleRate, 96000.0);
        EXPECT_EQ(effect->sagCompressor[c]->sampleRate, 96000.0);
        EXPECT_EQ(effect->peakDetector[c]->sampleRate, 96000.0);
    }
    // Rates no host runs at are ignored.
    for (float rate : {0.0f, -44100.0f, 7999.0f, 800000.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        effect->setSampleRate(rate);
        block.process(*effect, 32);
        EXPECT_EQ(effect->powerAmp[0]->sampleRate, 96000.0) << rate;
        EXPECT_EQ(effect->getSampleRate(), 96000.0f);
    }
}

TEST(QuillonEffect, ChangesFromAnotherThreadNeverMeetABlock)
{
    // The host's user-interface thread sets the factor, the rate and the network over and over
    // while its audio thread runs blocks and sets some of the same parameters between them; every
    // block is finite, and afterwards the effect sounds exactly as one given the last values alone.
    auto changed = makeEffect({{Q::kMode, 1.0f}, {Q::kVolume, 0.8f}});
    auto alone = makeEffect({{Q::kMode, 1.0f}, {Q::kVolume, 0.8f}});
    bool finite = true;
    const int overlapping = testsupport::runAlongside(
        [&](int round) {
            changed->setParameter(Q::kOversampling, round % 3 == 0 ? 0.0f : round % 3 == 1 ? 0.5f : 1.0f);
            changed->setSampleRate(round % 2 ? 48000.0f : 44100.0f);
            changed->setParameter(Q::kPresence, static_cast<float>(round % 10) / 10.0f);
            changed->setParameter(Q::kSagging, static_cast<float>(round % 7) / 7.0f);
        },
        60,
        [&](int n) {
            Block block = guitarBlock(64, 64 * n);
            changed->setParameter(Q::kPresence, static_cast<float>(n % 5) / 5.0f);
            changed->setParameter(Q::kOversampling, n % 2 ? 0.0f : 1.0f);
            changed->setParameter(Q::kBias, static_cast<float>(n % 3) / 3.0f);
            block.process(*changed, 64);
            for (int i = 0; i < 64; ++i)
                finite = finite && std::isfinite(block.outLeft[i]) && std::isfinite(block.outRight[i]);
        });
    EXPECT_TRUE(finite);
    EXPECT_GE(overlapping, 16);
    // The last round was 59 (or later): set the same values on the second effect.
    changed->setParameter(Q::kOversampling, 1.0f);
    changed->setSampleRate(44100.0f);
    changed->setParameter(Q::kPresence, 0.0f);
    changed->setParameter(Q::kSagging, 0.0f);
    for (Q* e : {changed.get(), alone.get()})
    {
        e->setParameter(Q::kOversampling, 1.0f);
        e->setParameter(Q::kPresence, 0.0f);
        e->setParameter(Q::kSagging, 0.0f);
        e->setParameter(Q::kBias, 0.5f);
        // A non-finite block brings both to rest.
        Block rest(64);
        rest.left[3] = std::numeric_limits<double>::quiet_NaN();
        rest.process(*e, 64);
    }
    EXPECT_EQ(play(*changed), play(*alone));
}
