// Kestrin's module loaded and driven the way a host does it, through the offline host's
// loader: identity, parameters and their texts, program, modes, the audio callbacks in both
// precisions, recovery from non-finite audio, and the sound itself against the circuit's
// small-signal response evaluated directly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "pedals/kestrin/KSTNToneLevelCircuit.h"
#include "src/utils/MathUtils.h"
#include "tests/pedal_plugin_support/PedalPluginTesting.h"
#include "tools/vsthost/AudioFile.h"

using namespace PedalPluginTesting;

namespace
{
const char* const kPath = KESTRIN_PLUGIN;

enum Index
{
    kInputLevel = 0,
    kDrive,
    kTone,
    kLevel,
    kAsym,
    kFat,
    kInBuffer,
    kOutBuffer,
    kPluginMode,
    kBypass,
    kOversampling
};

std::unique_ptr<HostedPlugin> startKestrin(float rate = 44100.0f, bool doublePrecision = false)
{
    return start(kPath, rate, 512, doublePrecision);
}

// The plug-in mode as audio shows it: bypass copies, mono puts the left result on both
// outputs, stereo processes each side.
enum class Mode
{
    bypass,
    mono,
    stereo
};

Mode modeOf(HostedPlugin& plugin)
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

// Kestrin's small-signal response with Drive at 0 and the diodes barely conducting, at the
// angular frequency omega (rad/s): input level, buffers, coupling high-pass, gain stage and tone
// and level network (t is the tone setting after its taper).
double expectedGain(double omega, double inputLevel, double t, double level, bool fat, bool inBuffer,
                    bool outBuffer)
{
    using namespace SmallSignal;
    const Complex s(0.0, omega);
    double den[5], num[5];
    KSTNToneLevelCircuit::analogCoefficients(t, level, den, num);
    Complex h = 2.0 * inputLevel;
    if (inBuffer)
        h *= inputBuffer(s) * highPass(s, 1000.0, 1e-5);
    h *= clippingStage(s, 51000.0, 4700.0, fat ? 9.4e-8 : 4.7e-8, 5.1e-11);
    h *= PedalTestSignals::polynomialAt(num, 4, s) / PedalTestSignals::polynomialAt(den, 4, s);
    if (outBuffer)
        h *= outputBuffer(s);
    return std::abs(h);
}

// Gain of the plug-in (left channel) for a small sine at f, after the controls have settled.
double measuredGain(HostedPlugin& plugin, double f, double rate)
{
    const double amplitude = 1e-4; // V: the diodes stay in their linear region
    const std::size_t settle = static_cast<std::size_t>(0.4 * rate);
    const std::size_t measure = static_cast<std::size_t>(0.2 * rate);
    const std::vector<double> x = PedalTestSignals::sine(amplitude, f, rate, settle + measure);
    const Stereo<double> y = render<double>(plugin, x, x);
    return std::abs(PedalTestSignals::fitSine(y[0], f, rate, settle)) / amplitude;
}

std::vector<double> demoLeft(double seconds)
{
    return makeDemoSignal(seconds, 44100.0).channels[0];
}
} // namespace

TEST(KestrinPlugin, IdentityAsAHostSeesIt)
{
    auto plugin = startKestrin();
    EXPECT_EQ(plugin->effectName(), "Kestrin v1.5.2");
    EXPECT_EQ(plugin->vendorString(), "Vorlan");
    EXPECT_EQ(plugin->productString(), "Kestrin Dunmarrow Overdrive v1.5.2");
    EXPECT_EQ(plugin->vendorVersion(), 1520);
    EXPECT_EQ(plugin->uniqueId(), 0x4b535652); // 'KSVR'
    EXPECT_EQ(plugin->numPrograms(), 1);
    EXPECT_EQ(plugin->numParams(), 11);
    EXPECT_EQ(plugin->numInputs(), 2);
    EXPECT_EQ(plugin->numOutputs(), 2);
    // Both replacing modes; no editor yet, no chunks.
    EXPECT_EQ(plugin->flags(), effFlagsCanReplacing | effFlagsCanDoubleReplacing);
    EXPECT_EQ(plugin->category(), kPlugCategEffect);
    EXPECT_EQ(plugin->initialDelay(), 0);
    EXPECT_EQ(plugin->programName(), "Init 1");

    // Vendor and product strings: terminated, the host's 64-byte field cleared behind them,
    // nothing written past it.
    for (VstInt32 opcode : {effGetVendorString, effGetProductString})
    {
        char text[80];
        std::memset(text, 'Z', sizeof(text));
        EXPECT_EQ(plugin->dispatch(opcode, 0, 0, text), 1);
        for (std::size_t i = std::strlen(text); i < 64; ++i)
            EXPECT_EQ(text[i], '\0') << i;
        EXPECT_EQ(text[64], 'Z');
    }
}

TEST(KestrinPlugin, ParameterNamesLabelsAndInitDisplays)
{
    auto plugin = startKestrin();
    struct Row
    {
        const char* name;
        const char* label;
        float init;
        const char* display;
    };
    const Row rows[] = {{"Input Level", "x", 0.5f, "1.00"}, {"Drive", "", 0.0f, "0.00"},
                        {"Tone", "", 0.5f, "5.00"},        {"Level", "", 0.5f, "5.00"},
                        {"Asym.", "", 0.0f, "Off"},        {"Fat", "", 0.0f, "Off"},
                        {"In Buffer", "", 1.0f, "On"},     {"Out Buffer", "", 1.0f, "On"},
                        {"Plugin Mode", "", 0.0f, "Mono"}, {"Bypass", "", 0.0f, "Off"},
                        {"Oversampling", "x", 0.0f, "2"}};
    for (VstInt32 index = 0; index < 11; ++index)
    {
        SCOPED_TRACE(index);
        const Row& row = rows[index];
        EXPECT_EQ(plugin->parameterName(index), row.name);
        EXPECT_EQ(plugin->parameterLabel(index), row.label);
        EXPECT_EQ(plugin->getParameter(index), row.init);
        EXPECT_EQ(plugin->parameterDisplay(index), row.display);
    }
}

TEST(KestrinPlugin, DisplaysFollowTheValues)
{
    auto plugin = startKestrin();
    const struct
    {
        VstInt32 index;
        float value;
        const char* display;
    } cases[] = {{kInputLevel, 1.0f, "2.00"},  {kInputLevel, 0.0f, "0.00"}, {kDrive, 0.5f, "5.00"},
                 {kDrive, 1.0f, "10.0"},       {kTone, 0.25f, "2.50"},      {kLevel, 0.123f, "1.23"},
                 {kAsym, 0.5f, "On"},          {kAsym, 0.49f, "Off"},       {kFat, 1.0f, "On"},
                 {kInBuffer, 0.2f, "Off"},     {kOutBuffer, 0.0f, "Off"},   {kPluginMode, 0.5f, "Stereo"},
                 {kPluginMode, 0.3f, "Mono"},  {kBypass, 0.7f, "On"},       {kBypass, 0.0f, "Off"},
                 {kOversampling, 0.3f, "2"},   {kOversampling, 0.34f, "4"}, {kOversampling, 0.5f, "4"},
                 {kOversampling, 0.67f, "8"},  {kOversampling, 1.0f, "8"}};
    for (const auto& c : cases)
    {
        plugin->setParameter(c.index, c.value);
        EXPECT_EQ(plugin->getParameter(c.index), c.value);
        EXPECT_EQ(plugin->parameterDisplay(c.index), c.display) << c.index << " at " << c.value;
    }
}

// A label query writes a text for every parameter, an empty one where there is no label, so
// a host's buffer never keeps what it held before.
TEST(KestrinPlugin, LabelQueriesAlwaysWriteAText)
{
    auto plugin = startKestrin();
    for (VstInt32 index = 0; index < 11; ++index)
    {
        char label[64];
        std::memset(label, 'Z', sizeof(label));
        plugin->dispatch(effGetParamLabel, index, 0, label);
        EXPECT_STREQ(label, index == kInputLevel || index == kOversampling ? "x" : "") << index;
    }
}

// Values from outside 0..1 and NaN are limited before they reach a taper or a switch.
TEST(KestrinPlugin, HostValuesAreClamped)
{
    auto plugin = startKestrin();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float value;
        float stored;
        const char* display;
    } cases[] = {{2.0f, 1.0f, "10.0"}, {-1.0f, 0.0f, "0.00"}, {nan, 0.0f, "0.00"},
                 {std::numeric_limits<float>::infinity(), 1.0f, "10.0"}};
    for (const auto& c : cases)
    {
        plugin->setParameter(kDrive, c.value);
        EXPECT_EQ(plugin->getParameter(kDrive), c.stored);
        EXPECT_EQ(plugin->parameterDisplay(kDrive), c.display);
    }
    plugin->setParameter(kOversampling, nan);
    EXPECT_EQ(plugin->parameterDisplay(kOversampling), "2");
    // The sound stays finite after all of them.
    plugin->setParameter(kDrive, 5.0f);
    const Stereo<float> out = render<float>(*plugin, demoLeft(0.2), demoLeft(0.2));
    for (float y : out[0])
        ASSERT_TRUE(std::isfinite(y));
}

TEST(KestrinPlugin, ProgramNameAndProgramValues)
{
    auto plugin = startKestrin();
    EXPECT_EQ(plugin->programName(), "Init 1");
    char name[64] = "A program name of forty characters......";
    ASSERT_EQ(std::strlen(name), 40u);
    plugin->dispatch(effSetProgramName, 0, 0, name);
    EXPECT_EQ(plugin->programName(), std::string(name, 23));
    char init[] = "Init";
    plugin->dispatch(effSetProgramName, 0, 0, init);
    EXPECT_EQ(plugin->programName(), "Init 1");

    // Every parameter is kept in the program: re-applying it gives every value back.
    const float values[11] = {0.1f, 0.2f, 0.3f, 0.4f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.9f};
    for (VstInt32 index = 0; index < 11; ++index)
        plugin->setParameter(index, values[index]);
    plugin->dispatch(effSetProgram, 0, 0);
    for (VstInt32 index = 0; index < 11; ++index)
        EXPECT_EQ(plugin->getParameter(index), values[index]) << index;
}

TEST(KestrinPlugin, ModeAndBypassStateMachine)
{
    auto plugin = startKestrin();
    EXPECT_EQ(modeOf(*plugin), Mode::mono);
    const struct
    {
        VstInt32 index;
        float value;
        Mode mode;
    } steps[] = {{kPluginMode, 1.0f, Mode::stereo}, {kBypass, 1.0f, Mode::bypass},
                 {kPluginMode, 0.0f, Mode::bypass}, {kBypass, 0.0f, Mode::mono},
                 {kBypass, 0.5f, Mode::bypass},     {kPluginMode, 0.5f, Mode::bypass},
                 {kBypass, 0.4f, Mode::stereo},     {kBypass, 0.0f, Mode::stereo},
                 {kPluginMode, 0.2f, Mode::mono}};
    for (const auto& step : steps)
    {
        plugin->setParameter(step.index, step.value);
        EXPECT_EQ(modeOf(*plugin), step.mode) << step.index << " = " << step.value;
    }
}

// Bypass copies the input exactly, NaN included, and leaves the engines as they were.
TEST(KestrinPlugin, BypassCopiesExactlyAndResetsNothing)
{
    const std::vector<double> before = demoLeft(0.1);
    const std::vector<double> after = PedalTestSignals::sine(0.1, 330.0, 44100.0, 2048);
    std::vector<double> withNaN(1024, 0.25);
    withNaN[10] = std::numeric_limits<double>::quiet_NaN();
    withNaN[500] = std::numeric_limits<double>::infinity();

    Stereo<double> results[2];
    for (int run = 0; run < 2; ++run)
    {
        auto plugin = startKestrin(44100.0f, true);
        plugin->setParameter(kPluginMode, 1.0f);
        plugin->setParameter(kDrive, 0.7f);
        render<double>(*plugin, before, before);
        plugin->setParameter(kBypass, 1.0f);
        const std::vector<double>& bypassed = run == 0 ? withNaN : after;
        const Stereo<double> copy = render<double>(*plugin, bypassed, bypassed);
        for (std::size_t i = 0; i < bypassed.size(); ++i)
        {
            if (std::isnan(bypassed[i]))
                EXPECT_TRUE(std::isnan(copy[0][i]) && std::isnan(copy[1][i]));
            else
                EXPECT_TRUE(copy[0][i] == bypassed[i] && copy[1][i] == bypassed[i]);
        }
        plugin->setParameter(kBypass, 0.0f);
        results[run] = render<double>(*plugin, after, after);
    }
    EXPECT_EQ(results[0], results[1]);
}

// Any non-finite output sample is replaced by 0, and the engines and half-band filters start
// the next block from rest: it sounds as it would on a fresh instance.
TEST(KestrinPlugin, NonFiniteOutputIsZeroedAndEverythingReset)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> next = demoLeft(0.1);
    for (float modeValue : {0.0f, 1.0f})
    {
        for (double bad : {nan, inf, -inf})
        {
            SCOPED_TRACE(std::to_string(modeValue) + " " + std::to_string(bad));
            auto plugin = startKestrin(44100.0f, true);
            auto fresh = startKestrin(44100.0f, true);
            for (HostedPlugin* p : {plugin.get(), fresh.get()})
            {
                p->setParameter(kPluginMode, modeValue);
                p->setParameter(kDrive, 0.6f);
            }
            render<double>(*plugin, demoLeft(0.05), demoLeft(0.05));
            std::vector<double> left = PedalTestSignals::sine(0.3, 220.0, 44100.0, 512);
            std::vector<double> right = left;
            left[100] = bad;
            right[300] = bad;
            const Stereo<double> zeroed = render<double>(*plugin, left, right);
            for (int channel = 0; channel < 2; ++channel)
                for (double y : zeroed[channel])
                    ASSERT_TRUE(std::isfinite(y));
            EXPECT_EQ(zeroed[0][511], 0.0);
            EXPECT_EQ(render<double>(*plugin, next, next), render<double>(*fresh, next, next));
        }
    }
}

// The single-precision callback is the double one with its input and output rounded to float.
TEST(KestrinPlugin, FloatAndDoubleAgree)
{
    const AudioData demo = makeDemoSignal(0.5, 44100.0);
    std::vector<double> left = demo.channels[0], right = demo.channels[1];
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        left[i] = static_cast<float>(2.0 * left[i]);
        right[i] = static_cast<float>(2.0 * right[i]);
    }
    auto single = startKestrin(44100.0f, false);
    auto dual = startKestrin(44100.0f, true);
    for (HostedPlugin* p : {single.get(), dual.get()})
    {
        p->setParameter(kPluginMode, 1.0f);
        p->setParameter(kDrive, 0.5f);
        p->setParameter(kAsym, 1.0f);
        p->setParameter(kOversampling, 0.5f);
    }
    const Stereo<float> f = render<float>(*single, left, right);
    const Stereo<double> d = render<double>(*dual, left, right);
    for (int channel = 0; channel < 2; ++channel)
        for (std::size_t i = 0; i < left.size(); ++i)
            ASSERT_EQ(f[channel][i], static_cast<float>(d[channel][i])) << channel << " " << i;
}

TEST(KestrinPlugin, BlockSizesGiveTheSameOutput)
{
    const AudioData demo = makeDemoSignal(0.3, 44100.0);
    const std::vector<std::vector<VstInt32>> splits = {{512}, {1}, {64}, {1, 17, 511, 64, 3, 200}};
    Stereo<float> reference;
    for (const auto& blocks : splits)
    {
        auto plugin = startKestrin();
        plugin->setParameter(kPluginMode, 1.0f);
        plugin->setParameter(kDrive, 0.8f);
        plugin->setParameter(kFat, 1.0f);
        plugin->setParameter(kOversampling, 1.0f);
        const Stereo<float> out = render<float>(*plugin, demo.channels[0], demo.channels[1], blocks);
        if (reference.empty())
            reference = out;
        else
            EXPECT_EQ(out, reference) << "blocks of " << blocks.size() << " sizes from " << blocks[0];
    }
}

TEST(KestrinPlugin, GuitarSignalGivesFiniteBoundedOutputInEveryMode)
{
    const AudioData demo = makeDemoSignal(0.5, 44100.0);
    for (float drive : {0.0f, 1.0f})
        for (float oversampling : {0.0f, 0.5f, 1.0f})
        {
            auto plugin = startKestrin();
            plugin->setParameter(kPluginMode, 1.0f);
            plugin->setParameter(kDrive, drive);
            plugin->setParameter(kOversampling, oversampling);
            plugin->setParameter(kInputLevel, 1.0f);
            const Stereo<float> out = render<float>(*plugin, demo.channels[0], demo.channels[1]);
            double peak = 0.0;
            for (int channel = 0; channel < 2; ++channel)
                for (float y : out[channel])
                {
                    ASSERT_TRUE(std::isfinite(y));
                    peak = std::max(peak, std::abs(static_cast<double>(y)));
                }
            // The op-amp swings at most the 4.5 V bias each way.
            EXPECT_GT(peak, 0.01);
            EXPECT_LT(peak, 4.5);
        }
}

// With Drive at 0 and a small signal the pedal is linear: its gain follows the circuit's
// small-signal response at every factor, host rate and switch setting.
TEST(KestrinPlugin, CleanGainMatchesTheCircuitResponse)
{
    const struct
    {
        float rate;
        float oversampling;
        double frequency;
        float inputLevel, tone, level;
        bool fat, inBuffer, outBuffer;
    } cases[] = {
        {44100.0f, 0.0f, 1000.0, 0.5f, 0.5f, 0.5f, false, true, true},
        {44100.0f, 0.0f, 200.0, 0.5f, 0.5f, 0.5f, false, true, true},
        {44100.0f, 0.0f, 3000.0, 0.5f, 0.5f, 0.5f, false, true, true},
        {44100.0f, 0.0f, 200.0, 0.5f, 0.5f, 0.5f, true, true, true},
        {44100.0f, 0.5f, 1000.0, 1.0f, 0.2f, 0.9f, false, true, true},
        {44100.0f, 1.0f, 3000.0, 0.5f, 0.8f, 0.3f, false, true, true},
        {44100.0f, 0.0f, 1000.0, 0.5f, 0.5f, 0.5f, false, false, false},
        {48000.0f, 1.0f, 1000.0, 0.5f, 0.5f, 0.5f, true, true, false},
        {96000.0f, 0.5f, 2000.0, 0.5f, 0.5f, 0.5f, false, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz host, oversampling " + std::to_string(c.oversampling) + ", " +
                     std::to_string(c.frequency) + " Hz");
        auto plugin = startKestrin(c.rate, true);
        plugin->setParameter(kOversampling, c.oversampling);
        plugin->setParameter(kInputLevel, c.inputLevel);
        plugin->setParameter(kTone, c.tone);
        plugin->setParameter(kLevel, c.level);
        plugin->setParameter(kFat, c.fat ? 1.0f : 0.0f);
        plugin->setParameter(kInBuffer, c.inBuffer ? 1.0f : 0.0f);
        plugin->setParameter(kOutBuffer, c.outBuffer ? 1.0f : 0.0f);
        // The tone and level settings glide until they are within 0.001 of their targets: the
        // tolerance covers the responses that far from them.
        const double t = MathUtils::Curves::sCurveTaper(c.tone, 6.0);
        // The engine's trapezoidal and bilinear models run at the oversampled rate, where f lies
        // on the analogue frequency that the transform maps there.
        const double engineRate = c.rate * (c.oversampling < 0.3333f ? 2 : (c.oversampling < 0.6666f ? 4 : 8));
        const double omega = PedalTestSignals::warpedOmega(c.frequency, engineRate);
        auto gainAt = [&](double tone, double level) {
            return decibels(expectedGain(omega, c.inputLevel, tone, level, c.fat, c.inBuffer, c.outBuffer));
        };
        const double expected = gainAt(t, c.level);
        double glide = 0.0;
        if (c.tone != 0.5f || c.level != 0.5f)
            for (double dt : {-0.001, 0.001})
                for (double dl : {-0.001, 0.001})
                    glide = std::max(glide, std::abs(gainAt(t + dt, c.level + dl) - expected));
        EXPECT_NEAR(decibels(measuredGain(*plugin, c.frequency, c.rate)), expected, 0.01 + glide);
    }
}

// Drive raises the gain resistor and with it the clipping: the distortion of a guitar-level
// sine grows with every step of Drive, and the asymmetric diodes add even harmonics.
TEST(KestrinPlugin, HarmonicsGrowWithDrive)
{
    const double rate = 44100.0;
    const std::size_t window = 44100; // 220 Hz: 220 whole periods
    const std::vector<double> x = PedalTestSignals::sine(0.01, 220.0, rate, window * 2); // a picked note
    auto harmonicsAt = [&](float drive, float asym) {
        auto plugin = startKestrin();
        plugin->setParameter(kDrive, drive);
        plugin->setParameter(kAsym, asym);
        const Stereo<float> y = render<float>(*plugin, x, x);
        return harmonics(y[0], window, window, 220.0, 9);
    };
    double previous = 0.0;
    for (float drive : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
    {
        const double thd = distortion(harmonicsAt(drive, 0.0f));
        SCOPED_TRACE(drive);
        EXPECT_GT(thd, previous * 1.2);
        previous = thd;
    }
    EXPECT_GT(previous, 0.1);
    EXPECT_LT(distortion(harmonicsAt(0.0f, 0.0f)), 0.01);

    const std::vector<double> symmetric = harmonicsAt(1.0f, 0.0f);
    const std::vector<double> asymmetric = harmonicsAt(1.0f, 1.0f);
    EXPECT_GT(asymmetric[1] / asymmetric[0], 5.0 * symmetric[1] / symmetric[0]);
}
