// Zorvat's module loaded and driven the way a host does it, through the offline host's loader:
// identity, parameters and their texts, program, modes, the audio callbacks in both precisions,
// recovery from non-finite audio, a guitar signal on every channel, input far beyond any real
// signal, and every sample rate the effect takes at every factor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "guitaramp/VST_ZRVT.h"
#include "tests/pedal_plugin_support/PedalPluginTesting.h"
#include "tools/vsthost/AudioFile.h"

using namespace PedalPluginTesting;

namespace
{
using Z = VST_ZRVT;

// The shared checks' "drive" is the Clean channel's gain, the channel the Init program selects.
const PedalPlugin zorvat = {ZORVAT_PLUGIN, Z::kNumParams, Z::kInputLevel,   Z::kCleanGain,
                            Z::kMode,      Z::kBypass,    Z::kOversampling, -1};

// Normalised Channel values and the Gain parameter of each channel.
const struct
{
    const char* name;
    float value;
    VstInt32 gain;
} channels[] = {{"Clean", 0.0f, Z::kCleanGain}, {"Rhythm", 0.5f, Z::kRhythmGain}, {"Lead", 1.0f, Z::kLeadGain}};

// The channels a sweep covers: all three, or in the sanitizer build Lead (the most gain) alone.
std::vector<int> channelSweep()
{
    return sweep<int>({0, 1, 2}, {2});
}

double peak(const Stereo<float>& y)
{
    double p = 0.0;
    for (const auto& channel : y)
        for (float v : channel)
            p = std::max(p, std::abs(static_cast<double>(v)));
    return p;
}

double rms(const std::vector<float>& y, std::size_t from)
{
    double sum = 0.0;
    for (std::size_t i = from; i < y.size(); ++i)
        sum += static_cast<double>(y[i]) * y[i];
    return std::sqrt(sum / static_cast<double>(y.size() - from));
}
} // namespace

TEST(ZorvatPlugin, IdentityAsAHostSeesIt)
{
    auto plugin = start(zorvat, {});
    // 0x5a525655 is "ZRVU", first character in the most significant byte.
    expectIdentity(*plugin, {"Zorvat v2.0.0 x64", "Vorlan", "Zorvat Preamp v2.0.0 x64", 2000, 0x5a525655, 27});
}

TEST(ZorvatPlugin, ParameterNamesLabelsAndInitDisplays)
{
    auto plugin = start(zorvat, {});
    expectParameterTable(*plugin, {{"Input level", "x", 0.5f, "1.000000"},
                                   {"Channel", "", 0.0f, "Clean"},
                                   {"Clean Gain", "", 0.5f, "5.000000"},
                                   {"Clean Bright", "", 0.0f, "Off"},
                                   {"Clean Bass", "", 0.5f, "5.000000"},
                                   {"Clean Mids", "", 0.5f, "5.000000"},
                                   {"Clean Treble", "", 0.5f, "5.000000"},
                                   {"Clean Volume", "", 0.5f, "5.000000"},
                                   {"Rhythm Gain", "", 0.5f, "5.000000"},
                                   {"Rhythm Bright", "", 0.0f, "Off"},
                                   {"Rhythm Boost", "", 0.0f, "Off"},
                                   {"Rhythm Bass", "", 0.5f, "5.000000"},
                                   {"Rhythm Mids", "", 0.5f, "5.000000"},
                                   {"Rhythm Treble", "", 0.5f, "5.000000"},
                                   {"Rhythm Volume", "", 0.5f, "5.000000"},
                                   {"Lead Gain", "", 0.5f, "5.000000"},
                                   {"Lead Bright", "", 1.0f, "On"},
                                   {"Lead Shape", "", 1.0f, "On"},
                                   {"Lead Bass", "", 0.5f, "5.000000"},
                                   {"Lead Mids", "", 0.5f, "5.000000"},
                                   {"Lead Treble", "", 0.5f, "5.000000"},
                                   {"Lead Presence", "", 0.5f, "5.000000"},
                                   {"Lead Volume", "", 0.5f, "5.000000"},
                                   {"Output level", "x", 0.5f, "1.000000"},
                                   {"Oversampling", "", 0.5f, "4x"},
                                   {"Mode", "", 0.0f, "Mono"},
                                   {"Bypass", "", 0.0f, "Off"}});
}

TEST(ZorvatPlugin, DisplaysFollowTheValues)
{
    auto plugin = start(zorvat, {});
    expectDisplays(*plugin, {{Z::kInputLevel, 0.5f, "1.000000"},
                             {Z::kInputLevel, 1.0f, "2.000000"},
                             {Z::kCleanGain, 0.5f, "5.000000"},
                             {Z::kLeadPresence, 0.25f, "2.500000"},
                             {Z::kChannel, 0.5f, "Rhythm"},
                             {Z::kChannel, 0.3f, "Clean"},
                             {Z::kChannel, 0.34f, "Rhythm"},
                             {Z::kChannel, 0.67f, "Lead"},
                             {Z::kChannel, 1.0f, "Lead"},
                             {Z::kOversampling, 1.0f, "8x"},
                             {Z::kOversampling, 0.3f, "2x"},
                             {Z::kMode, 0.5f, "Stereo"},
                             {Z::kRhythmBoost, 0.49f, "Off"},
                             {Z::kOutputLevel, 0.25f, "0.500000"}});
}

TEST(ZorvatPlugin, HostValuesAreClamped)
{
    expectHostValuesClamped(zorvat, "0.000000", "10.000000");
}

TEST(ZorvatPlugin, ProgramNameAndProgramValues)
{
    std::vector<float> values;
    for (int index = 0; index < Z::kNumParams; ++index)
        values.push_back(static_cast<float>((index * 7) % 11) / 10.0f);
    expectProgramNameAndValues(zorvat, values);
}

TEST(ZorvatPlugin, ModeAndBypassStateMachine)
{
    expectModeAndBypassStateMachine(zorvat);
}

TEST(ZorvatPlugin, BypassCopiesExactlyAndResetsNothing)
{
    expectBypassCopiesExactlyAndResetsNothing(zorvat);
}

TEST(ZorvatPlugin, NonFiniteOutputIsZeroedAndEverythingReset)
{
    expectNonFiniteOutputZeroedAndEverythingReset(zorvat);
}

TEST(ZorvatPlugin, NonFiniteInputSilencesItsChannel)
{
    expectNonFiniteInputSilencesItsChannel(zorvat);
}

// Both callbacks agree, and so do all block splits, on every channel and at 2x and 8x.
TEST(ZorvatPlugin, FloatAndDoubleAgreeAndBlockSizesGiveTheSameOutput)
{
    for (int c : channelSweep())
        for (float factor : sweep<float>({0.0f, 1.0f}, {0.0f}))
        {
            SCOPED_TRACE(std::string(channels[c].name) + " " + std::to_string(factor));
            const Settings settings = {{Z::kMode, 1.0f}, {Z::kChannel, channels[c].value}, {Z::kOversampling, factor}};
            expectFloatAndDoubleAgree(zorvat, settings);
            expectBlockSizeInvariance(zorvat, settings);
        }
}

TEST(ZorvatPlugin, StereoChannelsAreIndependent)
{
    for (int c : channelSweep())
    {
        SCOPED_TRACE(channels[c].name);
        expectStereoChannelsAreIndependent(zorvat, {{Z::kChannel, channels[c].value}});
    }
}

// A picked note through each channel, at a level that leaves the channel room to grow (Lead has
// some sixty times Clean's gain): louder and richer in harmonics with every step of the channel's
// Gain. (Guitar chords at every rate and factor are EveryRateAtEveryFactor's.)
TEST(ZorvatPlugin, GainRaisesLevelAndHarmonicsOnEveryChannel)
{
    const std::size_t window = sanitized ? 8820 : 22050; // 44 or 110 whole periods of 220 Hz
    const double cycles = 220.0 * static_cast<double>(window) / 44100.0;
    const double amplitudes[] = {0.1, 0.03, 0.0015};
    for (int c = 0; c < 3; ++c)
    {
        SCOPED_TRACE(channels[c].name);
        const std::vector<double> note = PedalTestSignals::sine(amplitudes[c], 220.0, 44100.0, 2 * window);
        double previousLevel = 0.0, previousDistortion = 0.0;
        for (float gain : sweep<float>({0.0f, 0.25f, 0.5f, 0.75f, 1.0f}, {0.0f, 0.5f, 1.0f}))
        {
            auto plugin = start(zorvat, {{Z::kChannel, channels[c].value}, {channels[c].gain, gain}});
            const Stereo<float> y = render<float>(*plugin, note, note);
            const double level = rms(y[0], window);
            const double thd = distortion(harmonics(y[0], window, window, cycles, 9));
            std::printf("%s gain %g: rms %.5f thd %.4f\n", channels[c].name, gain, level, thd);
            EXPECT_GT(level, previousLevel * 1.05) << gain;
            EXPECT_GT(thd, previousDistortion) << gain;
            previousLevel = level;
            previousDistortion = thd;
        }
    }
}

// Input far beyond any real signal (single samples up to 1e30, a square wave ten times full scale
// at the highest input level) gives finite, bounded output, and a second later the effect sounds
// as a fresh one does, to a hundred-thousandth of full scale.
TEST(ZorvatPlugin, InputFarBeyondAnyRealSignal)
{
    const AudioData music = makeDemoSignal(1.2, 44100.0);
    for (int c : channelSweep())
        for (double spike : sweep<double>({1e3, 1e30, -1e30, 3.4e38}, {1e30}))
        {
            const auto& channel = channels[c];
            SCOPED_TRACE(std::string(channel.name) + " " + std::to_string(spike));
            const Settings settings = {{Z::kMode, 1.0f}, {Z::kInputLevel, 1.0f}, {Z::kChannel, channel.value},
                                       {channel.gain, 1.0f}};
            auto hit = start(zorvat, settings);
            auto fresh = start(zorvat, settings);
            std::vector<double> x(4410, 0.0);
            x[100] = spike;
            const Stereo<float> during = render<float>(*hit, x, x);
            render<float>(*fresh, std::vector<double>(4410, 0.0), std::vector<double>(4410, 0.0));
            ASSERT_LT(peak(during), 2.0);
            const Stereo<float> after = render<float>(*hit, music.channels[0], music.channels[1]);
            const Stereo<float> expected = render<float>(*fresh, music.channels[0], music.channels[1]);
            double worst = 0.0;
            for (std::size_t i = 44100; i < after[0].size(); ++i)
                worst = std::max(worst, std::abs(static_cast<double>(after[0][i]) - expected[0][i]));
            std::printf("%s spike %g: peak %.4f, difference to fresh after 1 s %.3g\n", channel.name, spike,
                        peak(during), worst);
            EXPECT_LT(worst, 1e-5);
        }
    std::vector<double> square(sanitized ? 8820 : 44100);
    for (std::size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 200) % 2 ? 10.0 : -10.0;
    for (int c : channelSweep())
    {
        const auto& channel = channels[c];
        auto plugin = start(zorvat, {{Z::kInputLevel, 1.0f}, {Z::kChannel, channel.value}, {channel.gain, 1.0f},
                                     {Z::kOversampling, 1.0f}});
        const Stereo<float> y = render<float>(*plugin, square, square);
        for (float v : y[0])
            ASSERT_TRUE(std::isfinite(v));
        EXPECT_LT(peak(y), 2.0) << channel.name;
    }
}

// Every common rate from 8 kHz to 768 kHz at every factor: the guitar gives finite, bounded
// output. At the two ends every channel runs at every factor; in between the channels take
// turns.
TEST(ZorvatPlugin, EveryRateAtEveryFactor)
{
    const std::vector<float> rates =
        sweep<float>({8000.0f, 11025.0f, 22050.0f, 44100.0f, 96000.0f, 192000.0f, 384000.0f, 768000.0f},
                     {8000.0f, 768000.0f});
    int turn = 0;
    for (float rate : rates)
        for (float factor : sweep<float>({0.0f, 0.5f, 1.0f}, {0.0f, 1.0f}))
            for (int c = 0; c < 3; ++c)
            {
                const bool end = rate == rates.front() || rate == rates.back();
                if (!end && c != turn++ % 3)
                    continue;
                SCOPED_TRACE(std::to_string(rate) + " Hz, factor " + std::to_string(factor) + " " + channels[c].name);
                auto plugin = start(zorvat, {{Z::kOversampling, factor}, {Z::kChannel, channels[c].value},
                                             {channels[c].gain, 1.0f}, {Z::kInputLevel, 1.0f}},
                                    rate);
                // A tenth of a second, or (where every sample costs most) a few hundred thousand engine samples.
                const AudioData x = makeDemoSignal(sanitized || rate > 100000.0f ? 0.03 : 0.1, rate);
                const Stereo<float> y = render<float>(*plugin, x.channels[0], x.channels[1]);
                for (float v : y[0])
                    ASSERT_TRUE(std::isfinite(v));
                EXPECT_LT(peak(y), 2.0);
                EXPECT_GT(peak(y), 0.01);
            }
}
