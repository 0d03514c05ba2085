// Quillon's module loaded and driven the way a host does it, through the offline host's loader:
// identity, parameters and their texts, program, modes, both audio callbacks, block sizes, a
// guitar at every tube type and factor, the controls' effect on a small signal against the
// amplifier's known figures, recovery from non-finite audio, input far beyond any real signal, and
// every sample rate at every factor. What an instance makes is counted on the module's effect and
// results built into this test (the module's own counts are out of sight).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "poweramp/tubes/PentodeStage.h"
#include "src/utils/PrecomputedResults.h"
#include "tests/pedal_plugin_support/EffectBlock.h"
#include "tests/pedal_plugin_support/PedalPluginTesting.h"
#include "tests/poweramp_tubes/support/PentodeOracle.h"
#include "tools/vsthost/AudioFile.h"

using namespace PedalPluginTesting;

namespace
{
// Parameter indices.
enum : VstInt32
{
    kInputLevel = 0,
    kVolume,
    kDepth,
    kPresence,
    kBias,
    kTubes,
    kFeedback,
    kSpeakerResonance,
    kSagging,
    kOutputLevel,
    kOversampling,
    kMode,
    kBypass
};

// What the shared checks need: Volume plays the part of a pedal's drive.
const PedalPlugin quillon = {QUILLON_PLUGIN, 13, kInputLevel, kVolume, kMode, kBypass, kOversampling, -1};

double peak(const Stereo<float>& y)
{
    double p = 0.0;
    for (const auto& channel : y)
        for (float v : channel)
            p = std::max(p, std::abs(static_cast<double>(v)));
    return p;
}

double rms(const std::vector<float>& y)
{
    double sum = 0.0;
    for (float v : y)
        sum += static_cast<double>(v) * v;
    return std::sqrt(sum / static_cast<double>(y.size()));
}

// Gain in dB of the plug-in's left channel for a small sine at f (Hz), after a second of settling
// (the 10 and 15 Hz DC filters), measured over whole periods.
double smallSignalGainDb(const Settings& settings, double f)
{
    const double rate = 44100.0;
    auto plugin = start(quillon, settings, static_cast<float>(rate), true);
    const double amplitude = 1e-3;
    const std::size_t settle = 44100;
    const std::size_t measure = static_cast<std::size_t>(std::ceil(0.2 * f)) * static_cast<std::size_t>(rate / f);
    const std::vector<double> x = PedalTestSignals::sine(amplitude, f, rate, settle + measure);
    const Stereo<double> y = render<double>(*plugin, x, x);
    return decibels(std::abs(PedalTestSignals::fitSine(y[0], f, rate, settle)) / amplitude);
}
} // namespace

// Two instances at once, as a host that opens the plug-in twice has them.
TEST(QuillonPlugin, IdentityAsAHostSeesIt)
{
    std::vector<std::unique_ptr<HostedPlugin>> instances;
    for (int instance = 0; instance < 2; ++instance)
    {
        instances.push_back(start(quillon, {}));
        // 0x514c4c4e is "QLLN", first character in the most significant byte.
        expectIdentity(*instances.back(), {"Quillon v1.0.1 x64", "Vorlan", "Quillon v1.0.1 x64", 1010, 0x514c4c4e, 13});
    }
}

// The tube tables are made once per process: the first instance makes the tables of the six
// stages its pairs have (the A and B sides of the three tube types), from the build's results,
// and a second instance, while the first lives, makes none. Neither solves a table or charges a
// pair (their charge is among the results too). No other test here builds the effect in this
// process.
TEST(QuillonPlugin, TubeTablesAreMadeOncePerProcess)
{
    std::vector<std::unique_ptr<PedalPluginTesting::StartedInstance>> instances;
    for (int instance = 0; instance < 2; ++instance)
    {
        instances.emplace_back(new PedalPluginTesting::StartedInstance);
        EXPECT_EQ(PushPullPentodeStage::tablesMade(), 3 * 2) << instance;
        EXPECT_EQ(PrecomputedResults::computedCount(), 0) << instance;
    }
}

TEST(QuillonPlugin, ParameterNamesLabelsAndInitDisplays)
{
    auto plugin = start(quillon, {});
    expectParameterTable(*plugin, {{"Input level", "x", 0.5f, "1.000000"},
                                   {"Volume", "", 0.5f, "5.000000"},
                                   {"Depth", "", 0.5f, "5.000000"},
                                   {"Presence", "", 0.5f, "5.000000"},
                                   {"Bias", "V", 0.5f, "5.000000"},
                                   {"Tubes", "", 0.5f, "6L6"},
                                   {"Feedback", "", 1.0f, "10.000000"},
                                   {"Speaker Resonance", "%", 0.0f, "0.000000"},
                                   {"Sagging", "", 0.25f, "0.250000"},
                                   {"Output level", "x", 0.5f, "1.000000"},
                                   {"Oversampling", "", 0.5f, "4x"},
                                   {"Mode", "", 0.0f, "Mono"},
                                   {"Bypass", "", 0.0f, "Off"}});
    expectDisplays(*plugin, {{kOversampling, 0.3333f, "2x"}, {kOversampling, 0.34f, "4x"},
                             {kOversampling, 1.0f, "8x"},    {kOversampling, 0.6666f, "4x"},
                             {kTubes, 0.0f, "EL34"},         {kTubes, 0.3333f, "EL34"},
                             {kTubes, 0.34f, "6L6"},         {kTubes, 1.0f, "KT88"},
                             {kMode, 0.5f, "Stereo"},        {kMode, 0.49f, "Mono"},
                             {kBypass, 0.5f, "On"},          {kBypass, 0.2f, "Off"},
                             {kInputLevel, 1.0f, "2.000000"}, {kOutputLevel, 0.25f, "0.500000"},
                             {kSpeakerResonance, 0.5f, "50.000000"}, {kBias, 0.1f, "1.000000"},
                             {kSagging, 1.0f, "1.000000"}});
}

TEST(QuillonPlugin, HostValuesAreClamped)
{
    expectHostValuesClamped(quillon, "0.000000", "10.000000");
}

TEST(QuillonPlugin, ProgramNameAndProgramValues)
{
    expectProgramNameAndValues(quillon, {0.1f, 0.2f, 0.3f, 0.4f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 0.05f, 0.95f, 1.0f,
                                         1.0f});
}

TEST(QuillonPlugin, ModeAndBypassStateMachine)
{
    expectModeAndBypassStateMachine(quillon);
}

TEST(QuillonPlugin, NonFiniteOutputIsZeroedAndEverythingReset)
{
    expectNonFiniteOutputZeroedAndEverythingReset(quillon);
}

TEST(QuillonPlugin, FloatAndDoubleAgree)
{
    expectFloatAndDoubleAgree(quillon, {{kMode, 1.0f}, {kVolume, 0.8f}, {kSpeakerResonance, 0.6f},
                                        {kOversampling, 0.0f}, {kTubes, 1.0f}});
}

TEST(QuillonPlugin, BlockSizesGiveTheSameOutput)
{
    for (float oversampling : sweep<float>({0.0f, 0.5f, 1.0f}, {1.0f}))
    {
        SCOPED_TRACE(oversampling);
        expectBlockSizeInvariance(quillon, {{kMode, 1.0f}, {kVolume, 0.9f}, {kOversampling, oversampling},
                                            {kSagging, 1.0f}, {kSpeakerResonance, 0.5f}});
    }
}

TEST(QuillonPlugin, StereoChannelsAreIndependent)
{
    expectStereoChannelsAreIndependent(quillon, {{kVolume, 0.9f}, {kTubes, 0.0f}});
}

// The guitar-like demonstration signal at every tube type and factor, Volume up: finite, audible
// and bounded; the three tube types sound different.
TEST(QuillonPlugin, GuitarAtEveryTubeTypeAndFactor)
{
    const AudioData demo = makeDemoSignal(sanitized ? 0.3 : 1.0, 44100.0);
    for (float oversampling : sweep<float>({0.0f, 0.5f, 1.0f}, {0.0f, 1.0f}))
    {
        std::vector<Stereo<float>> byType;
        for (float tubes : {0.0f, 0.5f, 1.0f})
        {
            SCOPED_TRACE(std::to_string(oversampling) + " " + std::to_string(tubes));
            auto plugin = start(quillon, {{kMode, 1.0f}, {kVolume, 0.8f}, {kTubes, tubes},
                                          {kOversampling, oversampling}, {kSpeakerResonance, 0.5f}});
            const Stereo<float> y = render<float>(*plugin, demo.channels[0], demo.channels[1]);
            for (const auto& channel : y)
                for (float v : channel)
                    ASSERT_TRUE(std::isfinite(v));
            std::printf("factor %g tubes %g: peak %.3f rms %.4f\n", oversampling, tubes, peak(y), rms(y[0]));
            EXPECT_GT(rms(y[0]), 0.01);
            EXPECT_LT(peak(y), 4.0);
            byType.push_back(y);
        }
        EXPECT_NE(byType[0], byType[1]);
        EXPECT_NE(byType[1], byType[2]);
    }
}

// A small signal through the whole amplifier (the sag and the speaker left out): the controls
// move its level by what the power-amplifier network's known figures say, and the speaker
// resonance adds its known peak and treble rise.
TEST(QuillonPlugin, ControlsChangeASmallSignalByTheNetworksFigures)
{
    const Settings base = {{kSagging, 0.0f}, {kSpeakerResonance, 0.0f}, {kFeedback, 0.5f}};
    auto with = [&](Settings extra) {
        Settings all = base;
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    };
    const struct
    {
        const char* what;
        Settings a, b;
        double f, dB;
    } cases[] = {
        // Presence 0.5 -> 1: 9.1 -> 11.1 dB at 5 kHz, 10.1 dB at 20 Hz either way.
        {"presence at 5 kHz", with({{kPresence, 0.5f}}), with({{kPresence, 1.0f}}), 5000.0, 2.0},
        {"presence at 20 Hz", with({{kPresence, 0.5f}}), with({{kPresence, 1.0f}}), 20.0, 0.0},
        // Depth 0 -> 1: 9.0 -> 10.4 dB at 20 Hz.
        {"depth at 20 Hz", with({{kDepth, 0.0f}}), with({{kDepth, 1.0f}}), 20.0, 1.4},
        // Feedback 0 -> 1: 11.4 -> 9.0 dB at 20 Hz.
        {"feedback at 20 Hz", with({{kFeedback, 0.0f}}), with({{kFeedback, 1.0f}}), 20.0, -2.4},
        // The speaker: +6.7 dB near 70 Hz, +5.5 dB at 10 kHz.
        {"speaker at 70 Hz", with({}), with({{kSpeakerResonance, 1.0f}}), 70.0, 6.7},
        {"speaker at 10 kHz", with({}), with({{kSpeakerResonance, 1.0f}}), 10000.0, 5.5},
    };
    for (const auto& c : cases)
    {
        if (sanitized && c.f < 50.0)
            continue;
        const double measured = smallSignalGainDb(c.b, c.f) - smallSignalGainDb(c.a, c.f);
        std::printf("%s: %+.3f dB\n", c.what, measured);
        EXPECT_NEAR(measured, c.dB, 0.15) << c.what;
    }
}

// A small signal's level through the whole amplifier (no sag, no speaker): the input gain, the
// network's drive of 4, the network's known 9.1 dB at 5 kHz, the push-pull pair's small-signal
// gain (both plates' slopes at the bias, solved by the independent pentode model) and the output
// level of 0.007, for each tube type.
TEST(QuillonPlugin, SmallSignalLevelThroughTheWholeAmplifier)
{
    using namespace tubeoracle;
    const double gainOffset = -1.020117;
    const double f = 5000.0;
    for (int type : {0, 1, 2})
    {
        SCOPED_TRACE(type);
        const double bias = type == 2 ? -57.0 : -45.0; // the KT88 runs 12 V further negative
        const Stage a = pushPullStage(type, false), b = pushPullStage(type, true);
        const real h = 0.01L;
        const real slopeA = (a.solveFromIdle(bias + h)[3] - a.solveFromIdle(bias - h)[3]) / (2 * h);
        const real slopeB = (b.solveFromIdle(bias + h)[3] - b.solveFromIdle(bias - h)[3]) / (2 * h);
        const double pairGain = std::fabs(static_cast<double>(slopeA - gainOffset * slopeB));
        const double expected = decibels(4.0) + 9.1 + decibels(pairGain) + decibels(0.007);
        const double measured = smallSignalGainDb(
            {{kSagging, 0.0f}, {kSpeakerResonance, 0.0f}, {kFeedback, 0.5f}, {kTubes, 0.5f * type}}, f);
        std::printf("tube %d: pair gain %.3f, level %+.3f dB (expected %+.3f dB)\n", type, pairGain, measured, expected);
        EXPECT_NEAR(measured, expected, 0.1);
    }
}

// Input far beyond any real signal (single samples up to 1e30 and the largest float, a square wave
// ten times over full scale at the highest input level) gives finite output, bounded by what the
// pair's plates can swing (some 700 V) times the output level, and two seconds later the effect
// sounds as a fresh one does.
TEST(QuillonPlugin, InputFarBeyondAnyRealSignal)
{
    const AudioData music = makeDemoSignal(sanitized ? 2.2 : 2.5, 44100.0);
    for (double spike : sweep<double>({1e3, 1e6, 1e30, -1e30, 3.4e38}, {1e30}))
    {
        SCOPED_TRACE(spike);
        const Settings settings = {{kMode, 1.0f}, {kInputLevel, 1.0f}};
        auto hit = start(quillon, settings);
        auto fresh = start(quillon, settings);
        std::vector<double> x(4410, 0.0);
        x[100] = spike;
        const Stereo<float> during = render<float>(*hit, x, x);
        render<float>(*fresh, std::vector<double>(4410, 0.0), std::vector<double>(4410, 0.0));
        for (const auto& channel : during)
            for (float v : channel)
                ASSERT_TRUE(std::isfinite(v));
        ASSERT_LT(peak(during), 10.0);
        const Stereo<float> after = render<float>(*hit, music.channels[0], music.channels[1]);
        const Stereo<float> expected = render<float>(*fresh, music.channels[0], music.channels[1]);
        double worst = 0.0;
        for (std::size_t i = 2 * 44100; i < music.frames(); ++i)
            worst = std::max(worst, std::abs(static_cast<double>(after[0][i]) - expected[0][i]));
        std::printf("spike %g: peak %.4f, difference to fresh after 2 s %.3g\n", spike, peak(during), worst);
        EXPECT_LT(worst, 1e-4);
    }
    std::vector<double> square(sanitized ? 8820 : 44100);
    for (std::size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 200) % 2 ? 10.0 : -10.0;
    auto plugin = start(quillon, {{kInputLevel, 1.0f}, {kVolume, 1.0f}, {kOversampling, 1.0f}});
    const Stereo<float> y = render<float>(*plugin, square, square);
    for (float v : y[0])
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_LT(peak(y), 10.0);
}

// One huge sample in either callback reaches the amplifier as no more than its supply can drive
// (450 V at the network), so the network and the DC filter before the pair charge no further than
// a real amplifier's would, and half a second later the output is a fresh instance's again
// (within 1 % of its peak). A sample of 1e300 in the double callback used to hold the pair cut
// off, and the output exactly silent, for 7 s while those filters discharged (1e20: 0.5 s); one of
// 1e30 in the float callback for 0.8 s.
TEST(QuillonPlugin, HugeSamplesInEitherCallbackAreGoneWithinHalfASecond)
{
    struct Case
    {
        double spike;
        bool doublePrecision;
    };
    const std::vector<Case> cases = sweep<Case>(
        {{1e20, true}, {-1e100, true}, {1e300, true}, {-1e300, true}, {1e30, false}, {-3.4e38, false}},
        {{1e300, true}, {-3.4e38, false}});
    const double rate = 44100.0;
    const std::size_t spikeAt = 11025;
    const std::size_t settled = spikeAt + 22050;
    const std::vector<double> guitar = PedalTestSignals::guitarNotes(0.5, rate, settled + 4410);
    // Both channels of a render, in double whatever the callback.
    auto renderWith = [&](const std::vector<double>& x, bool doublePrecision) {
        auto plugin = start(quillon, {}, static_cast<float>(rate), doublePrecision);
        if (doublePrecision)
            return render<double>(*plugin, x, x);
        const Stereo<float> y = render<float>(*plugin, x, x);
        return Stereo<double>{{y[0].begin(), y[0].end()}, {y[1].begin(), y[1].end()}};
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.spike << (c.doublePrecision ? " in the double" : " in the float")
                                        << " callback");
        const Stereo<double> expected = renderWith(guitar, c.doublePrecision);
        std::vector<double> x = guitar;
        x[spikeAt] = c.spike;
        const Stereo<double> y = renderWith(x, c.doublePrecision);
        double expectedPeak = 0.0, worst = 0.0, largest = 0.0;
        for (std::size_t channel = 0; channel < 2; ++channel)
            for (std::size_t i = 0; i < x.size(); ++i)
            {
                ASSERT_TRUE(std::isfinite(y[channel][i])) << i;
                largest = std::max(largest, std::abs(y[channel][i]));
                expectedPeak = std::max(expectedPeak, std::abs(expected[channel][i]));
                if (i >= settled)
                    worst = std::max(worst, std::abs(y[channel][i] - expected[channel][i]));
            }
        EXPECT_LT(largest, 10.0);
        EXPECT_LE(worst, 0.01 * expectedPeak);
    }
}

// Every common rate from 8 kHz to 768 kHz at every factor (and every tube type at the two ends):
// the guitar gives finite, audible, bounded output.
TEST(QuillonPlugin, EveryRateAtEveryFactor)
{
    for (float rate : sweep<float>({8000.0f, 11025.0f, 22050.0f, 44100.0f, 96000.0f, 192000.0f, 384000.0f, 768000.0f},
                                   {8000.0f, 768000.0f}))
        for (float oversampling : sweep<float>({0.0f, 0.5f, 1.0f}, {0.0f, 1.0f}))
            for (float tubes : rate == 8000.0f || rate == 768000.0f ? sweep<float>({0.0f, 0.5f, 1.0f}, {1.0f})
                                                                    : std::vector<float>{0.5f})
            {
                SCOPED_TRACE(std::to_string(rate) + " Hz, factor " + std::to_string(oversampling) + ", tubes " +
                             std::to_string(tubes));
                auto plugin = start(quillon, {{kOversampling, oversampling}, {kVolume, 1.0f}, {kTubes, tubes},
                                              {kSpeakerResonance, 1.0f}}, rate);
                const std::vector<double> x = PedalTestSignals::guitarNotes(0.5, rate, static_cast<std::size_t>(
                                                                                           (sanitized ? 0.05 : 0.1) * rate));
                const Stereo<float> y = render<float>(*plugin, x, x);
                for (float v : y[0])
                    ASSERT_TRUE(std::isfinite(v));
                EXPECT_LT(peak(y), 4.0);
                EXPECT_GT(peak(y), 0.01);
            }
}
