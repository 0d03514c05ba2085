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

#include "pedals/kestrin/VST_KSTN.h"
#include "tests/pedal_plugin_support/PedalPluginTesting.h"
#include "tests/pedals_support/ToneLevelNetworks.h"
#include "tools/vsthost/AudioFile.h"

using namespace PedalPluginTesting;

namespace
{
// Parameter indices.
using Kestrin = VST_KSTN;

const PedalPlugin kestrin = {KESTRIN_PLUGIN,       11,               Kestrin::kInputLevel,   Kestrin::kDrive,
                             Kestrin::kPluginMode, Kestrin::kBypass, Kestrin::kOversampling, Kestrin::kAsym};

// Kestrin's small-signal response with Drive at 0 and the diodes barely conducting, at the
// angular frequency omega (rad/s): input level, buffers, coupling high-pass, gain stage and tone
// and level network solved from its schematic (t is the tone setting after its taper).
double expectedGain(double omega, double inputLevel, double t, double level, bool fat, bool inBuffer, bool outBuffer)
{
    using namespace SmallSignal;
    const Complex s(0.0, omega);
    Complex h = 2.0 * inputLevel;
    if (inBuffer)
        h *= inputBuffer(s) * highPass(s, 1000.0, 1e-5);
    h *= clippingStage(s, 51000.0, 4700.0, fat ? 9.4e-8 : 4.7e-8, 5.1e-11);
    h *= PedalNetworks::response(PedalNetworks::kestrinToneLevel(t, level), s);
    if (outBuffer)
        h *= outputBuffer(s);
    return std::abs(h);
}

} // namespace

TEST(KestrinPlugin, IdentityAsAHostSeesIt)
{
    auto plugin = start(kestrin, {});
    // 0x4b535652 is "KSVR", first character in the most significant byte.
    expectIdentity(*plugin, {"Kestrin v1.5.2", "Vorlan", "Kestrin Dunmarrow Overdrive v1.5.2", 1520, 0x4b535652, 11});
}

TEST(KestrinPlugin, ParameterNamesLabelsAndInitDisplays)
{
    auto plugin = start(kestrin, {});
    expectParameterTable(*plugin, {{"Input Level", "x", 0.5f, "1.00"},
                                   {"Drive", "", 0.0f, "0.00"},
                                   {"Tone", "", 0.5f, "5.00"},
                                   {"Level", "", 0.5f, "5.00"},
                                   {"Asym.", "", 0.0f, "Off"},
                                   {"Fat", "", 0.0f, "Off"},
                                   {"In Buffer", "", 1.0f, "On"},
                                   {"Out Buffer", "", 1.0f, "On"},
                                   {"Plugin Mode", "", 0.0f, "Mono"},
                                   {"Bypass", "", 0.0f, "Off"},
                                   {"Oversampling", "x", 0.0f, "2"}});
}

TEST(KestrinPlugin, DisplaysFollowTheValues)
{
    auto plugin = start(kestrin, {});
    expectDisplays(*plugin, {{Kestrin::kInputLevel, 1.0f, "2.00"}, {Kestrin::kInputLevel, 0.0f, "0.00"},
                             {Kestrin::kDrive, 0.5f, "5.00"},      {Kestrin::kDrive, 1.0f, "10.0"},
                             {Kestrin::kTone, 0.25f, "2.50"},      {Kestrin::kLevel, 0.123f, "1.23"},
                             {Kestrin::kAsym, 0.5f, "On"},         {Kestrin::kAsym, 0.49f, "Off"},
                             {Kestrin::kFat, 1.0f, "On"},          {Kestrin::kInBuffer, 0.2f, "Off"},
                             {Kestrin::kOutBuffer, 0.0f, "Off"},   {Kestrin::kPluginMode, 0.5f, "Stereo"},
                             {Kestrin::kPluginMode, 0.3f, "Mono"}, {Kestrin::kBypass, 0.7f, "On"},
                             {Kestrin::kBypass, 0.0f, "Off"},      {Kestrin::kOversampling, 0.3f, "2"},
                             {Kestrin::kOversampling, 0.34f, "4"}, {Kestrin::kOversampling, 0.5f, "4"},
                             {Kestrin::kOversampling, 0.67f, "8"}, {Kestrin::kOversampling, 1.0f, "8"}});
}

TEST(KestrinPlugin, HostValuesAreClamped)
{
    expectHostValuesClamped(kestrin, "0.00", "10.0");
}

TEST(KestrinPlugin, ProgramNameAndProgramValues)
{
    expectProgramNameAndValues(kestrin, {0.1f, 0.2f, 0.3f, 0.4f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.9f});
}

TEST(KestrinPlugin, ModeAndBypassStateMachine)
{
    expectModeAndBypassStateMachine(kestrin);
}

TEST(KestrinPlugin, BypassCopiesExactlyAndResetsNothing)
{
    expectBypassCopiesExactlyAndResetsNothing(kestrin);
}

TEST(KestrinPlugin, NonFiniteOutputIsZeroedAndEverythingReset)
{
    expectNonFiniteOutputZeroedAndEverythingReset(kestrin);
}

TEST(KestrinPlugin, NonFiniteInputSilencesItsChannel)
{
    expectNonFiniteInputSilencesItsChannel(kestrin);
}

TEST(KestrinPlugin, FloatAndDoubleAgree)
{
    expectFloatAndDoubleAgree(kestrin, {{Kestrin::kPluginMode, 1.0f},
                                        {Kestrin::kDrive, 0.5f},
                                        {Kestrin::kAsym, 1.0f},
                                        {Kestrin::kOversampling, 0.5f}});
}

TEST(KestrinPlugin, BlockSizesGiveTheSameOutput)
{
    expectBlockSizeInvariance(
        kestrin,
        {{Kestrin::kPluginMode, 1.0f}, {Kestrin::kDrive, 0.8f}, {Kestrin::kFat, 1.0f}, {Kestrin::kOversampling, 1.0f}});
}

TEST(KestrinPlugin, StereoChannelsAreIndependent)
{
    expectStereoChannelsAreIndependent(kestrin, {{Kestrin::kDrive, 0.9f}, {Kestrin::kAsym, 1.0f}});
    expectStereoChannelsAreIndependent(kestrin, {{Kestrin::kInBuffer, 0.0f}, {Kestrin::kFat, 1.0f}});
}

TEST(KestrinPlugin, GuitarSignalGivesFiniteBoundedOutput)
{
    expectFiniteBoundedGuitarOutput(kestrin);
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
        auto plugin = start(kestrin, {}, c.rate, true);
        plugin->setParameter(Kestrin::kOversampling, c.oversampling);
        plugin->setParameter(Kestrin::kInputLevel, c.inputLevel);
        plugin->setParameter(Kestrin::kTone, c.tone);
        plugin->setParameter(Kestrin::kLevel, c.level);
        plugin->setParameter(Kestrin::kFat, c.fat ? 1.0f : 0.0f);
        plugin->setParameter(Kestrin::kInBuffer, c.inBuffer ? 1.0f : 0.0f);
        plugin->setParameter(Kestrin::kOutBuffer, c.outBuffer ? 1.0f : 0.0f);
        // The engine's trapezoidal and bilinear models run at the oversampled rate, where f lies
        // on the analogue frequency that the transform maps there.
        const double omega = PedalTestSignals::warpedOmega(c.frequency, engineRate(c.rate, c.oversampling));
        auto gainDb = [&](const std::vector<double>& toneAndLevel)
        {
            return decibels(
                expectedGain(omega, c.inputLevel, toneAndLevel[0], toneAndLevel[1], c.fat, c.inBuffer, c.outBuffer));
        };
        const std::vector<double> settings = {PedalNetworks::toneTaper(c.tone), c.level};
        const bool glides = c.tone != 0.5f || c.level != 0.5f;
        const double tolerance = 0.01 + (glides ? glideSpread(gainDb, settings) : 0.0);
        EXPECT_NEAR(measuredGainDb(*plugin, c.frequency, c.rate), gainDb(settings), tolerance);
    }
}

// Distortion grows with Drive; the asymmetric diodes add even harmonics that the symmetric
// pair does not make.
TEST(KestrinPlugin, HarmonicsGrowWithDrive)
{
    expectHarmonicsGrowWithDrive(kestrin);
    const std::size_t window = 44100; // 220 whole periods
    const std::vector<double> x = PedalTestSignals::sine(0.01, 220.0, 44100.0, window * 2);
    auto harmonicsWith = [&](float asym)
    {
        auto plugin = start(kestrin, {{Kestrin::kDrive, 1.0f}, {Kestrin::kAsym, asym}});
        return harmonics(render<float>(*plugin, x, x)[0], window, window, 220.0, 3);
    };
    const std::vector<double> symmetric = harmonicsWith(0.0f);
    const std::vector<double> asymmetric = harmonicsWith(1.0f);
    EXPECT_GT(asymmetric[1] / asymmetric[0], 5.0 * symmetric[1] / symmetric[0]);
}
