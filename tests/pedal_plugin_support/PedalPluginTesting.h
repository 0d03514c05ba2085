#pragma once

// Helpers of the pedal plug-in tests: the plug-ins driven through the offline host's loader as
// a host drives them, the checks both pedals share (texts, program, modes, the audio callbacks,
// recovery from non-finite audio, harmonic growth), and the small-signal responses of the
// pedals' circuits evaluated directly from their schematics (the oracles of the gain tests).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/pedals_support/TestSignals.h"
#include "tests/support/HostedPluginTesting.h"
#include "tools/vsthost/AudioFile.h"
#include "tools/vsthost/HostedPlugin.h"

namespace PedalPluginTesting
{

using PedalTestSignals::pi;

// Loads the module and starts it the usual way: open, sample rate, block size, resume.
inline std::unique_ptr<HostedPlugin> start(const std::string& path, float rate = 44100.0f, VstInt32 block = 512,
                                           bool doublePrecision = false)
{
    return testsupport::startPlugin(path, rate, block, doublePrecision);
}

// The sanitizer build runs each instance many times slower: a sweep keeps its ends and middles
// there (`trimmed`) and runs whole (`whole`) in the Release build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
template <typename T>
std::vector<T> sweep(const std::vector<T>& whole, const std::vector<T>& trimmed)
{
    return sanitized ? trimmed : whole;
}

template <typename Sample>
using Stereo = std::vector<std::vector<Sample>>;

// Runs left and right through the plug-in in blocks of the given sizes (cycled) and returns
// both outputs. The inputs are converted to Sample first.
template <typename Sample>
Stereo<Sample> render(HostedPlugin& plugin, const std::vector<double>& left, const std::vector<double>& right,
                      const std::vector<VstInt32>& blocks = {512})
{
    const std::size_t frames = left.size();
    Stereo<Sample> input(2, std::vector<Sample>(frames));
    Stereo<Sample> output(2, std::vector<Sample>(frames, Sample(7)));
    for (std::size_t i = 0; i < frames; ++i)
    {
        input[0][i] = static_cast<Sample>(left[i]);
        input[1][i] = static_cast<Sample>(right[i]);
    }
    testsupport::processStereoInBlocks(plugin, input, output, blocks);
    return output;
}

// Peak amplitude of the component at `cycles` periods per window in y[first .. first + n).
template <typename Sample>
double componentAmplitude(const std::vector<Sample>& y, std::size_t first, std::size_t n, double cycles)
{
    std::complex<double> acc = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        acc += static_cast<double>(y[first + i]) *
               std::polar(1.0, -2.0 * pi * cycles * static_cast<double>(i) / static_cast<double>(n));
    return 2.0 * std::abs(acc) / static_cast<double>(n);
}

// Harmonics 1 .. count of a tone with `cycles` periods per window y[first .. first + n):
// element k - 1 holds the amplitude of harmonic k.
template <typename Sample>
std::vector<double> harmonics(const std::vector<Sample>& y, std::size_t first, std::size_t n, double cycles,
                              int count)
{
    std::vector<double> amplitudes;
    for (int k = 1; k <= count; ++k)
        amplitudes.push_back(componentAmplitude(y, first, n, cycles * k));
    return amplitudes;
}

// Total harmonic distortion: the root sum of squares of harmonics 2 .. n over the fundamental.
inline double distortion(const std::vector<double>& harmonicAmplitudes)
{
    double power = 0.0;
    for (std::size_t k = 1; k < harmonicAmplitudes.size(); ++k)
        power += harmonicAmplitudes[k] * harmonicAmplitudes[k];
    return std::sqrt(power) / harmonicAmplitudes[0];
}

inline double decibels(double ratio)
{
    return 20.0 * std::log10(ratio);
}

// What the shared checks need to know of a pedal plug-in.
struct PedalPlugin
{
    std::string path;
    VstInt32 numParams;
    VstInt32 inputLevel, drive, mode, bypass, oversampling; // parameter indices
    VstInt32 asymmetric;                                   // Kestrin's Asym. switch, -1 for none
};

using Settings = std::vector<std::pair<VstInt32, float>>;

inline std::unique_ptr<HostedPlugin> start(const PedalPlugin& pedal, const Settings& settings,
                                           float rate = 44100.0f, bool doublePrecision = false)
{
    std::unique_ptr<HostedPlugin> plugin = start(pedal.path, rate, 512, doublePrecision);
    if (plugin)
        for (const auto& setting : settings)
            plugin->setParameter(setting.first, setting.second);
    return plugin;
}

// One row of a parameter table: name, label, normalised value and display text.
struct ParameterRow
{
    const char* name;
    const char* label;
    float value;
    const char* display;
};

// Every parameter's texts at its current value. Label queries go into a buffer that holds
// other bytes: an empty label must still be written.
inline void expectParameterTable(HostedPlugin& plugin, const std::vector<ParameterRow>& rows)
{
    ASSERT_EQ(static_cast<VstInt32>(rows.size()), plugin.numParams());
    for (VstInt32 index = 0; index < plugin.numParams(); ++index)
    {
        SCOPED_TRACE(index);
        const ParameterRow& row = rows[static_cast<std::size_t>(index)];
        EXPECT_EQ(plugin.parameterName(index), row.name);
        EXPECT_EQ(plugin.getParameter(index), row.value);
        EXPECT_EQ(plugin.parameterDisplay(index), row.display);
        char label[64];
        std::memset(label, 'Z', sizeof(label));
        plugin.dispatch(effGetParamLabel, index, 0, label);
        EXPECT_STREQ(label, row.label);
    }
}

// Display texts after setting single values: {index, value, display}.
struct DisplayCase
{
    VstInt32 index;
    float value;
    const char* display;
};

inline void expectDisplays(HostedPlugin& plugin, const std::vector<DisplayCase>& cases)
{
    for (const DisplayCase& c : cases)
    {
        plugin.setParameter(c.index, c.value);
        EXPECT_EQ(plugin.getParameter(c.index), c.value);
        EXPECT_EQ(plugin.parameterDisplay(c.index), c.display) << c.index << " at " << c.value;
    }
}

// What a host learns of a plug-in's identity.
struct Identity
{
    const char* effectName;
    const char* vendor;
    const char* product;
    VstInt32 vendorVersion;
    VstInt32 uniqueId;
    VstInt32 numParams;
};

// The identity, one program named "Init 1", two inputs and two outputs, both replacing modes,
// an editor and no chunks. Vendor and product strings come terminated, with the host's
// 64-byte field cleared behind them and nothing written past it.
inline void expectIdentity(HostedPlugin& plugin, const Identity& identity)
{
    EXPECT_EQ(plugin.effectName(), identity.effectName);
    EXPECT_EQ(plugin.vendorString(), identity.vendor);
    EXPECT_EQ(plugin.productString(), identity.product);
    EXPECT_EQ(plugin.vendorVersion(), identity.vendorVersion);
    EXPECT_EQ(plugin.uniqueId(), identity.uniqueId);
    EXPECT_EQ(plugin.numPrograms(), 1);
    EXPECT_EQ(plugin.numParams(), identity.numParams);
    EXPECT_EQ(plugin.numInputs(), 2);
    EXPECT_EQ(plugin.numOutputs(), 2);
    EXPECT_EQ(plugin.flags(), effFlagsHasEditor | effFlagsCanReplacing | effFlagsCanDoubleReplacing);
    EXPECT_EQ(plugin.category(), kPlugCategEffect);
    EXPECT_EQ(plugin.initialDelay(), 0);
    EXPECT_EQ(plugin.programName(), "Init 1");

    for (VstInt32 opcode : {effGetVendorString, effGetProductString})
    {
        char text[80];
        std::memset(text, 'Z', sizeof(text));
        EXPECT_EQ(plugin.dispatch(opcode, 0, 0, text), 1);
        for (std::size_t i = std::strlen(text); i < 64; ++i)
            EXPECT_EQ(text[i], '\0') << i;
        EXPECT_EQ(text[64], 'Z');
    }
}

// Values from outside 0..1 and NaN reach the plug-in limited to 0..1: Drive shows its ends, and
// the sound stays finite.
inline void expectHostValuesClamped(const PedalPlugin& pedal, const char* driveAtZero, const char* driveAtOne)
{
    auto plugin = start(pedal, {{pedal.mode, 1.0f}});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float value;
        float stored;
        const char* display;
    } cases[] = {{2.0f, 1.0f, driveAtOne}, {-1.0f, 0.0f, driveAtZero}, {nan, 0.0f, driveAtZero},
                 {inf, 1.0f, driveAtOne}, {-inf, 0.0f, driveAtZero}};
    for (const auto& c : cases)
    {
        plugin->setParameter(pedal.drive, c.value);
        EXPECT_EQ(plugin->getParameter(pedal.drive), c.stored) << c.value;
        EXPECT_EQ(plugin->parameterDisplay(pedal.drive), c.display) << c.value;
    }
    for (VstInt32 index = 0; index < pedal.numParams; ++index)
        if (index != pedal.bypass)
            plugin->setParameter(index, index % 2 == 0 ? nan : 5.0f);
    const AudioData demo = makeDemoSignal(0.2, 44100.0);
    const Stereo<float> out = render<float>(*plugin, demo.channels[0], demo.channels[1]);
    for (const auto& channel : out)
        for (float y : channel)
            ASSERT_TRUE(std::isfinite(y));
}

// "Init 1" for the untouched program; a long name keeps 23 characters; every parameter is kept
// in the program, so re-applying it gives every value back.
inline void expectProgramNameAndValues(const PedalPlugin& pedal, const std::vector<float>& values)
{
    auto plugin = start(pedal, {});
    EXPECT_EQ(plugin->programName(), "Init 1");
    char name[64] = "A program name of forty characters......";
    plugin->dispatch(effSetProgramName, 0, 0, name);
    EXPECT_EQ(plugin->programName(), std::string(name, 23));
    char init[] = "Init";
    plugin->dispatch(effSetProgramName, 0, 0, init);
    EXPECT_EQ(plugin->programName(), "Init 1");

    ASSERT_EQ(static_cast<VstInt32>(values.size()), pedal.numParams);
    for (VstInt32 index = 0; index < pedal.numParams; ++index)
        plugin->setParameter(index, values[static_cast<std::size_t>(index)]);
    plugin->dispatch(effSetProgram, 0, 0);
    for (VstInt32 index = 0; index < pedal.numParams; ++index)
        EXPECT_EQ(plugin->getParameter(index), values[static_cast<std::size_t>(index)]) << index;
}

// The plug-in mode as audio shows it: bypass copies, mono puts the left result on both
// outputs, stereo processes each side.
enum class Mode
{
    bypass,
    mono,
    stereo
};

inline Mode modeOf(HostedPlugin& plugin)
{
    const std::vector<double> left = PedalTestSignals::sine(0.2, 440.0, 44100.0, 256);
    const std::vector<double> right = PedalTestSignals::sine(0.3, 660.0, 44100.0, 256);
    const Stereo<float> out = render<float>(plugin, left, right);
    bool copies = true;
    for (std::size_t i = 0; i < left.size(); ++i)
        copies = copies && out[0][i] == static_cast<float>(left[i]) && out[1][i] == static_cast<float>(right[i]);
    if (copies)
        return Mode::bypass;
    return out[0] == out[1] ? Mode::mono : Mode::stereo;
}

// Mono after construction; a mode chosen while bypassed takes effect when bypass ends.
inline void expectModeAndBypassStateMachine(const PedalPlugin& pedal)
{
    auto plugin = start(pedal, {});
    EXPECT_EQ(modeOf(*plugin), Mode::mono);
    const struct
    {
        VstInt32 index;
        float value;
        Mode mode;
    } steps[] = {{pedal.mode, 1.0f, Mode::stereo}, {pedal.bypass, 1.0f, Mode::bypass},
                 {pedal.mode, 0.0f, Mode::bypass}, {pedal.bypass, 0.0f, Mode::mono},
                 {pedal.bypass, 0.5f, Mode::bypass}, {pedal.mode, 0.5f, Mode::bypass},
                 {pedal.bypass, 0.4f, Mode::stereo}, {pedal.bypass, 0.0f, Mode::stereo},
                 {pedal.mode, 0.2f, Mode::mono}};
    for (const auto& step : steps)
    {
        plugin->setParameter(step.index, step.value);
        EXPECT_EQ(modeOf(*plugin), step.mode) << step.index << " = " << step.value;
    }
}

// Bypass copies the input exactly, NaN included, and leaves the engines as they were: after a
// bypassed block of NaN the plug-in goes on as after a bypassed block of music.
inline void expectBypassCopiesExactlyAndResetsNothing(const PedalPlugin& pedal)
{
    const AudioData demo = makeDemoSignal(0.1, 44100.0);
    const std::vector<double> after = PedalTestSignals::sine(0.1, 330.0, 44100.0, 2048);
    std::vector<double> withNaN(1024, 0.25);
    withNaN[10] = std::numeric_limits<double>::quiet_NaN();
    withNaN[500] = std::numeric_limits<double>::infinity();

    Stereo<double> results[2];
    for (int run = 0; run < 2; ++run)
    {
        auto plugin = start(pedal, {{pedal.mode, 1.0f}, {pedal.drive, 0.7f}}, 44100.0f, true);
        render<double>(*plugin, demo.channels[0], demo.channels[1]);
        plugin->setParameter(pedal.bypass, 1.0f);
        const std::vector<double>& bypassed = run == 0 ? withNaN : after;
        const Stereo<double> copy = render<double>(*plugin, bypassed, bypassed);
        for (std::size_t i = 0; i < bypassed.size(); ++i)
        {
            if (std::isnan(bypassed[i]))
                EXPECT_TRUE(std::isnan(copy[0][i]) && std::isnan(copy[1][i])) << i;
            else
                EXPECT_TRUE(copy[0][i] == bypassed[i] && copy[1][i] == bypassed[i]) << i;
        }
        plugin->setParameter(pedal.bypass, 0.0f);
        results[run] = render<double>(*plugin, after, after);
    }
    EXPECT_EQ(results[0], results[1]);
}

// Any non-finite output sample is replaced by 0, and the engines and half-band filters start
// the next block from rest: it sounds exactly as it would on a fresh instance.
inline void expectNonFiniteOutputZeroedAndEverythingReset(const PedalPlugin& pedal)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const AudioData next = makeDemoSignal(0.1, 44100.0);
    const AudioData before = makeDemoSignal(0.05, 44100.0);
    for (float modeValue : {0.0f, 1.0f})
        for (double bad : {nan, inf, -inf})
        {
            SCOPED_TRACE(std::to_string(modeValue) + " " + std::to_string(bad));
            const Settings settings = {{pedal.mode, modeValue}, {pedal.drive, 0.6f}};
            auto plugin = start(pedal, settings, 44100.0f, true);
            auto fresh = start(pedal, settings, 44100.0f, true);
            render<double>(*plugin, before.channels[0], before.channels[1]);
            std::vector<double> left = PedalTestSignals::sine(0.3, 220.0, 44100.0, 512);
            std::vector<double> right = left;
            left[100] = bad;
            right[300] = bad;
            const Stereo<double> zeroed = render<double>(*plugin, left, right);
            for (const auto& channel : zeroed)
                for (double y : channel)
                    ASSERT_TRUE(std::isfinite(y));
            EXPECT_EQ(zeroed[0][511], 0.0);
            EXPECT_EQ(render<double>(*plugin, next.channels[0], next.channels[1]),
                      render<double>(*fresh, next.channels[0], next.channels[1]));
        }
}

// A non-finite input sample silences its channel (both outputs in mono) from that sample to the
// end of its block, and the next block starts from rest: the samples before it, the other
// channel in stereo, and the block after sound exactly as they would without it. That the block
// costs no more than one of music (the channel is not run on the NaN, on which every Newton
// solution of every oversampled sample would take its 100 steps) is counted in the samples each
// product's engine is run on, inside the channel pair (tests/channel_pair/NonFiniteInputCost.h).
inline void expectNonFiniteInputSilencesItsChannel(const PedalPlugin& pedal)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const int frames = 512;
    const int bad = 200;
    const std::vector<double> left = PedalTestSignals::sine(0.3, 220.0, 44100.0, 3 * frames);
    const std::vector<double> right = PedalTestSignals::sine(0.2, 330.0, 44100.0, 3 * frames);
    for (float modeValue : {0.0f, 1.0f})
        for (double value : {nan, inf})
        {
            SCOPED_TRACE(std::to_string(modeValue) + " " + std::to_string(value));
            const bool stereo = modeValue != 0.0f;
            const Settings settings = {{pedal.mode, modeValue}, {pedal.drive, 0.7f}};
            auto plugin = start(pedal, settings, 44100.0f, true);
            auto clean = start(pedal, settings, 44100.0f, true);
            auto fresh = start(pedal, settings, 44100.0f, true);
            std::vector<double> poisoned = left;
            poisoned[frames + bad] = value;
            const Stereo<double> out = render<double>(*plugin, poisoned, right);
            const Stereo<double> expected = render<double>(*clean, left, right);
            const std::vector<double> afterLeft(left.begin() + 2 * frames, left.end());
            const std::vector<double> afterRight(right.begin() + 2 * frames, right.end());
            const Stereo<double> after = render<double>(*fresh, afterLeft, afterRight);
            for (int i = 0; i < 3 * frames; ++i)
            {
                const bool silent = i >= frames + bad && i < 2 * frames;
                const double expectedLeft = silent ? 0.0 : i < 2 * frames ? expected[0][i] : after[0][i - 2 * frames];
                const double expectedRight = !stereo ? expectedLeft
                                             : i < 2 * frames ? expected[1][i]
                                                              : after[1][i - 2 * frames];
                ASSERT_EQ(out[0][i], expectedLeft) << i;
                ASSERT_EQ(out[1][i], expectedRight) << i;
            }
        }
}

// The single-precision callback is the double one with its input and output rounded to float.
inline void expectFloatAndDoubleAgree(const PedalPlugin& pedal, const Settings& settings)
{
    const AudioData demo = makeDemoSignal(0.5, 44100.0);
    Stereo<double> in = demo.channels;
    for (auto& channel : in)
        for (double& x : channel)
            x = static_cast<float>(2.0 * x);
    auto single = start(pedal, settings, 44100.0f, false);
    auto dual = start(pedal, settings, 44100.0f, true);
    const Stereo<float> f = render<float>(*single, in[0], in[1]);
    const Stereo<double> d = render<double>(*dual, in[0], in[1]);
    for (int channel = 0; channel < 2; ++channel)
        for (std::size_t i = 0; i < in[0].size(); ++i)
            ASSERT_EQ(f[channel][i], static_cast<float>(d[channel][i])) << channel << " " << i;
}

// One block of 512, blocks of 1 and of 64, and an uneven split give the same output.
inline void expectBlockSizeInvariance(const PedalPlugin& pedal, const Settings& settings)
{
    const AudioData demo = makeDemoSignal(0.3, 44100.0);
    const std::vector<std::vector<VstInt32>> splits = {{512}, {1}, {64}, {1, 17, 511, 64, 3, 200}};
    Stereo<float> reference;
    for (const auto& blocks : splits)
    {
        auto plugin = start(pedal, settings);
        const Stereo<float> out = render<float>(*plugin, demo.channels[0], demo.channels[1], blocks);
        if (reference.empty())
            reference = out;
        else
            EXPECT_EQ(out, reference) << "blocks of " << blocks.size() << " sizes from " << blocks[0];
    }
}

// The host settings at which the stereo code of the plug-ins driven through these helpers
// (Ferrick, Kestrin, Dovrel, Zorvat, Quillon) takes each of its forms. What switches a form:
//  - the mode: bypass copies; mono runs the left engine alone (for the lane engines, their block
//    form: both lanes of one engine); stereo runs both, the lane engines' two channels side by
//    side in a pair form (OversampledChannelPair::processStereo, Engine::processPair; Quillon
//    runs each channel on its own);
//  - the factor, 2, 4 or 8: one, two or three half-band stages each way, run for both channels
//    side by side (HBOversampler::upsampleBlocks, downsampleBlocks);
//  - the engine rate, the host's times the factor: the pedals' tone circuits run in direct form
//    on the lanes of a pair below 400 kHz (DeltaFormFilter::fromRate) and in delta form on each
//    channel's own circuit (Lanes::eachChannel) from it on. A 44.1 kHz host reaches at most
//    352.8 kHz; a 96 kHz host at 8x and a 192 kHz host at 4x run at 768 kHz. No other part of
//    the five plug-ins' stereo code changes form with the rate (the filters' glides take a step
//    every int(rate / 44.1 kHz) samples, every sample below 44.1 kHz: how often, not which code);
//  - the settings (each product's callers pass its own): a pedal's switches select its path
//    (Ferrick's boost, Kestrin's buffers and clipping), Zorvat's channel and boost its chain;
//  - the signal: a non-finite input sample runs each channel alone from that block on (checked
//    by expectNonFiniteInputSilencesItsChannel), an overdriven one the rare paths of the
//    engines' lane parts (checked on the engines, tests/*/EngineTest.cpp and the channel tests).
// Each of the forms below runs with a signal of its own on each channel in uneven blocks.
struct HostForm
{
    const char* name;
    float rate;   // Hz
    float factor; // the Oversampling parameter: 0 is 2x, 0.5 4x, 1 8x
};

inline const HostForm stereoHostForms[] = {
    {"44.1 kHz at 2x", 44100.0f, 0.0f},
    {"44.1 kHz at 8x", 44100.0f, 1.0f},
    {"96 kHz at 8x (768 kHz)", 96000.0f, 1.0f},
    {"192 kHz at 4x (768 kHz)", 192000.0f, 0.5f},
};

// In stereo each channel is its own: the left output is the one mono gives for the same left
// input, exactly, and the right output is the one mono gives for the right input (the two
// engines run side by side in stereo, the left one alone in mono), in every form of
// stereoHostForms; the right output does not change, to the bit, with the left input.
// rightTolerance (volts at the output) is for a right engine that starts from a rest of its own,
// whose last bits differ from the left one's; 0 asks for the very bits of mono.
inline void expectStereoChannelsAreIndependent(const PedalPlugin& pedal, const Settings& settings,
                                               double rightTolerance = 0.0)
{
    const AudioData demo = makeDemoSignal(0.2, 44100.0);
    const std::vector<double> other = PedalTestSignals::sine(0.9, 97.0, 44100.0, demo.channels[0].size());
    for (const HostForm& form : stereoHostForms)
    {
        SCOPED_TRACE(form.name);
        Settings mono = settings, stereo = settings;
        mono.push_back({pedal.oversampling, form.factor});
        mono.push_back({pedal.mode, 0.0f});
        stereo.push_back({pedal.oversampling, form.factor});
        stereo.push_back({pedal.mode, 1.0f});
        auto monoPlugin = start(pedal, mono, form.rate, true);
        auto otherMonoPlugin = start(pedal, mono, form.rate, true);
        auto stereoPlugin = start(pedal, stereo, form.rate, true);
        auto otherStereoPlugin = start(pedal, stereo, form.rate, true);
        const std::vector<VstInt32> blocks = {512, 100, 7};
        const Stereo<double> m = render<double>(*monoPlugin, demo.channels[0], other, blocks);
        const Stereo<double> otherMono = render<double>(*otherMonoPlugin, other, demo.channels[0], blocks);
        const Stereo<double> s = render<double>(*stereoPlugin, demo.channels[0], other, blocks);
        const Stereo<double> otherLeft = render<double>(*otherStereoPlugin, demo.channels[1], other, blocks);
        EXPECT_EQ(s[0], m[0]);
        EXPECT_EQ(s[1], otherLeft[1]);
        EXPECT_NE(s[0], otherLeft[0]);
        if (rightTolerance == 0.0)
            EXPECT_EQ(s[1], otherMono[0]);
        else
            for (std::size_t i = 0; i < s[1].size(); ++i)
                ASSERT_NEAR(s[1][i], otherMono[0][i], rightTolerance) << i;
        EXPECT_NE(s[1], m[1]);
    }
}

// The guitar-like demonstration signal, boosted, gives finite output at every factor, with
// Drive at both ends, that stays within the 4.5 V the op-amp can swing. extra adds settings.
inline void expectFiniteBoundedGuitarOutput(const PedalPlugin& pedal, const Settings& extra = {})
{
    const AudioData demo = makeDemoSignal(0.3, 44100.0);
    for (float drive : {0.0f, 1.0f})
        for (float oversampling : {0.0f, 0.5f, 1.0f})
        {
            Settings settings = {{pedal.mode, 1.0f}, {pedal.drive, drive}, {pedal.oversampling, oversampling},
                                 {pedal.inputLevel, 1.0f}};
            settings.insert(settings.end(), extra.begin(), extra.end());
            auto plugin = start(pedal, settings);
            const Stereo<float> out = render<float>(*plugin, demo.channels[0], demo.channels[1]);
            double peak = 0.0;
            for (const auto& channel : out)
                for (float y : channel)
                {
                    ASSERT_TRUE(std::isfinite(y));
                    peak = std::max(peak, std::abs(static_cast<double>(y)));
                }
            EXPECT_GT(peak, 0.01);
            EXPECT_LT(peak, 4.5);
        }
}

// Drive raises the gain resistor and with it the clipping: the distortion of a picked note
// (a 10 mV sine at 220 Hz) grows with every step of Drive, from clean to clearly distorted.
inline void expectHarmonicsGrowWithDrive(const PedalPlugin& pedal, const Settings& settings = {})
{
    const std::size_t window = 44100; // 220 whole periods
    const std::vector<double> x = PedalTestSignals::sine(0.01, 220.0, 44100.0, window * 2);
    double previous = 0.0;
    for (float drive : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
    {
        SCOPED_TRACE(drive);
        Settings all = settings;
        all.emplace_back(pedal.drive, drive);
        auto plugin = start(pedal, all);
        const Stereo<float> y = render<float>(*plugin, x, x);
        const double thd = distortion(harmonics(y[0], window, window, 220.0, 9));
        if (drive == 0.0f)
        {
            EXPECT_LT(thd, 0.01);
        }
        EXPECT_GT(thd, previous * 1.2);
        previous = thd;
    }
    EXPECT_GT(previous, 0.1);
}

// Gain in dB of the plug-in (left channel) for a small sine at f (Hz) after 0.4 s of settling:
// 0.1 mV keeps the diodes in their linear region.
inline double measuredGainDb(HostedPlugin& plugin, double f, double rate)
{
    const double amplitude = 1e-4;
    const std::size_t settle = static_cast<std::size_t>(0.4 * rate);
    const std::size_t measure = static_cast<std::size_t>(0.2 * rate);
    const std::vector<double> x = PedalTestSignals::sine(amplitude, f, rate, settle + measure);
    const Stereo<double> y = render<double>(plugin, x, x);
    return decibels(std::abs(PedalTestSignals::fitSine(y[0], f, rate, settle)) / amplitude);
}

// The rate the engines run at for a normalised Oversampling value: thirds give 2, 4 and 8.
inline double engineRate(double hostRate, float oversampling)
{
    return hostRate * (oversampling < 0.3333f ? 2 : (oversampling < 0.6666f ? 4 : 8));
}

// Gliding controls stop within 0.001 of their targets: the largest distance (dB) of gainDb from
// its value at `settings` when each setting lies up to 0.001 away.
inline double glideSpread(const std::function<double(const std::vector<double>&)>& gainDb,
                          const std::vector<double>& settings)
{
    const double centre = gainDb(settings);
    double spread = 0.0;
    for (unsigned corner = 0; corner < (1u << settings.size()); ++corner)
    {
        std::vector<double> moved = settings;
        for (std::size_t j = 0; j < moved.size(); ++j)
            moved[j] += (corner >> j) & 1u ? 0.001 : -0.001;
        spread = std::max(spread, std::abs(gainDb(moved) - centre));
    }
    return spread;
}

// Small-signal responses at s = j omega of the pedals' circuits, from their schematics. The
// transistor is Is (exp(vBE / Vt) - 1) with the base current neglected; at rest its emitter
// carries Ie and its transconductance is gm = (Ie + Is) / Vt.
namespace SmallSignal
{
using Complex = std::complex<double>;

constexpr double Is = 6.7e-15;          // A
constexpr double invVt = 38.7596899;    // 1/V
constexpr double restEmitter = 3.86075; // V, both buffers at rest (base at 4.5 V)

inline double restTransconductance(double Re)
{
    return (restEmitter / Re + Is) * invVt;
}

// Input buffer: input -> Cin -> Rs -> base, base -> Rb -> bias; emitter -> Re -> ground and
// -> Cout -> output, output -> Rl -> bias.
inline Complex inputBuffer(Complex s)
{
    const double Cin = 2.7e-8, Cout = 1e-6, Rs = 1000.0, Rb = 510000.0, Re = 10000.0, Rl = 10000.0;
    const Complex base = s * Cin * Rb / (1.0 + s * Cin * (Rs + Rb));
    const Complex load = s * Cout / (1.0 + s * Cout * Rl); // Cout in series with Rl
    const double gm = restTransconductance(Re);
    const Complex emitter = gm / (gm + 1.0 / Re + load);
    return base * emitter * (load * Rl);
}

// Output buffer: base = input; emitter -> Re -> ground and -> Rs -> Co -> output, output -> Rl
// -> ground.
inline Complex outputBuffer(Complex s)
{
    const double Co = 1e-5, Re = 10000.0, Rs = 100.0, Rl = 10000.0;
    const Complex load = 1.0 / (Rs + 1.0 / (s * Co) + Rl);
    const double gm = restTransconductance(Re);
    return gm / (gm + 1.0 / Re + load) * (load * Rl);
}

// RC high-pass: series C, R to ground.
inline Complex highPass(Complex s, double R, double C)
{
    return s * R * C / (1.0 + s * R * C);
}

// Non-inverting op-amp stage with Rg, Cf and a symmetric diode pair (conducting 2 Is k at 0 V)
// in the feedback path and Rh + Ch to ground: 1 + Zf / Zh.
inline Complex clippingStage(Complex s, double Rg, double Rh, double Ch, double Cf)
{
    const double diodeIs = 1.084e-8, diodeK = 45.7596899;
    const Complex Zf = 1.0 / (1.0 / Rg + s * Cf + 2.0 * diodeIs * diodeK);
    const Complex Zh = Rh + 1.0 / (s * Ch);
    return 1.0 + Zf / Zh;
}

// Ferrick's booster: input -> R1 -> P, P -> R2 -> ground, P -> C1 -> base, base -> R3 || R4 to
// the supply; emitter -> R5 -> ground; collector -> R6 -> supply and -> C2 -> level
// potentiometer (R7 above the wiper, R8 below it; the output is the wiper). The collector
// current equals the emitter current; the emitter rests at about 0.21225 V.
inline Complex booster(Complex s, double level)
{
    const double R1 = 10000.0, R2 = 220000.0, R3 = 10000.0, R4 = 100000.0, R5 = 2000.0, R6 = 10000.0;
    const double C1 = 1e-6, C2 = 1e-7;
    const double R7 = 1e6 * (1.0 - level) + 1.0, R8 = 1e6 * level + 1.0;
    const double R34 = R3 * R4 / (R3 + R4);
    // Node P loaded by R2 and by C1 in series with the base's R3 || R4.
    const Complex baseBranch = 1.0 / (1.0 / (s * C1) + R34);
    const Complex vP = (1.0 / R1) / (1.0 / R1 + 1.0 / R2 + baseBranch);
    const Complex vB = vP * baseBranch * R34;
    const double gm = (0.21225 / R5 + Is) * invVt;
    const Complex vE = gm * vB / (gm + 1.0 / R5);
    const Complex collectorCurrent = vE / R5;
    const Complex potBranch = 1.0 / (1.0 / (s * C2) + R7 + R8);
    const Complex vC = -collectorCurrent / (1.0 / R6 + potBranch);
    return vC * potBranch * R8;
}
} // namespace SmallSignal

} // namespace PedalPluginTesting
