// Ferrick's module loaded and driven the way a host does it, through the offline host's loader:
// identity, parameters and their texts, program, modes, the audio callbacks in both precisions,
// recovery from non-finite audio, and the sound itself against the circuit's small-signal
// response evaluated directly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pedals/ferrick/VST_FRCK.h"
#include "tests/pedal_plugin_support/PedalPluginTesting.h"
#include "tests/pedals_support/ToneLevelNetworks.h"

using namespace PedalPluginTesting;

namespace
{
// Parameter indices.
using Ferrick = VST_FRCK;

const PedalPlugin ferrick = {FERRICK_PLUGIN,  10,           Ferrick::kInputLevel,   Ferrick::kDrive,
                             Ferrick::kMode, Ferrick::kBypass, Ferrick::kOversampling, -1};

// A potentiometer setting of the tone network, kept off both ends.
double limited(double v)
{
    return std::min(std::max(v, 0.005), 0.995);
}

// Ferrick's small-signal response with Drive at 0 and the diodes barely conducting, at the
// angular frequency omega (rad/s): input level, buffers, coupling high-pass, gain stage (its
// ground leg set by Sweep), tone, level and sweep network solved from its schematic (settings s,
// m, o) and, with the boost
// on, the booster at its level.
double expectedGainDb(double omega, double inputLevel, double sweep, const std::vector<double>& settings, bool boost,
                      double boostLevel)
{
    using namespace SmallSignal;
    const Complex s(0.0, omega);
    Complex h = 2.0 * inputLevel * inputBuffer(s) * highPass(s, 1000.0, 1e-5) *
                clippingStage(s, 51000.0, 2000.0 + 5000.0 * (1.0 - sweep), 4.7e-8, 5.1e-11) *
                PedalNetworks::response(PedalNetworks::ferrickToneLevel(settings[0], settings[1], settings[2]), s) *
                outputBuffer(s);
    if (boost)
        h *= booster(s, boostLevel);
    return decibels(std::abs(h));
}
} // namespace

TEST(FerrickPlugin, IdentityAsAHostSeesIt)
{
    auto plugin = start(ferrick, {});
    // 0x4652434b is "FRCK", first character in the most significant byte.
    expectIdentity(*plugin,
                   {"Ferrick v1.0.1 x64", "Vorlan", "Ferrick Grindel Overdrive v1.0.1 x64", 1010, 0x4652434b, 10});
}

TEST(FerrickPlugin, ParameterNamesLabelsAndInitDisplays)
{
    auto plugin = start(ferrick, {});
    expectParameterTable(*plugin, {{"Input level", "x", 0.5f, "1.000000"},
                                   {"Drive", "", 0.5f, "5.000000"},
                                   {"Tone", "", 0.5f, "5.000000"},
                                   {"Level", "", 0.5f, "5.000000"},
                                   {"Sweep", "", 0.5f, "5.000000"},
                                   {"Boost", "", 0.0f, "Off"},
                                   {"Boost Level", "", 1.0f, "10.000000"},
                                   {"Oversampling", "", 0.0f, "2x"},
                                   {"Mode", "", 0.0f, "Mono"},
                                   {"Bypass", "", 0.0f, "Off"}});
}

TEST(FerrickPlugin, DisplaysFollowTheValues)
{
    auto plugin = start(ferrick, {});
    expectDisplays(*plugin, {{Ferrick::kInputLevel, 1.0f, "2.000000"},
                             {Ferrick::kDrive, 0.25f, "2.500000"},
                             {Ferrick::kDrive, 1.0f, "10.000000"},
                             {Ferrick::kSweep, 0.0f, "0.000000"},
                             {Ferrick::kBoost, 0.5f, "On"},
                             {Ferrick::kBoost, 0.49f, "Off"},
                             {Ferrick::kBoostLevel, 0.5f, "5.000000"},
                             {Ferrick::kOversampling, 0.34f, "4x"},
                             {Ferrick::kOversampling, 0.5f, "4x"},
                             {Ferrick::kOversampling, 1.0f, "8x"},
                             {Ferrick::kMode, 0.5f, "Stereo"},
                             {Ferrick::kBypass, 1.0f, "On"}});
}

TEST(FerrickPlugin, HostValuesAreClamped)
{
    expectHostValuesClamped(ferrick, "0.000000", "10.000000");
}

TEST(FerrickPlugin, ProgramNameAndProgramValues)
{
    expectProgramNameAndValues(ferrick, {0.1f, 0.2f, 0.3f, 0.4f, 0.6f, 1.0f, 0.7f, 0.9f, 1.0f, 1.0f});
}

TEST(FerrickPlugin, ModeAndBypassStateMachine)
{
    expectModeAndBypassStateMachine(ferrick);
}

TEST(FerrickPlugin, BypassCopiesExactlyAndResetsNothing)
{
    expectBypassCopiesExactlyAndResetsNothing(ferrick);
}

TEST(FerrickPlugin, NonFiniteOutputIsZeroedAndEverythingReset)
{
    expectNonFiniteOutputZeroedAndEverythingReset(ferrick);
}

TEST(FerrickPlugin, NonFiniteInputSilencesItsChannel)
{
    expectNonFiniteInputSilencesItsChannel(ferrick);
}

TEST(FerrickPlugin, FloatAndDoubleAgree)
{
    expectFloatAndDoubleAgree(ferrick, {{Ferrick::kMode, 1.0f},
                                        {Ferrick::kBoost, 1.0f},
                                        {Ferrick::kBoostLevel, 0.4f},
                                        {Ferrick::kOversampling, 0.5f}});
}

TEST(FerrickPlugin, BlockSizesGiveTheSameOutput)
{
    expectBlockSizeInvariance(
        ferrick,
        {{Ferrick::kMode, 1.0f}, {Ferrick::kDrive, 0.8f}, {Ferrick::kSweep, 0.9f}, {Ferrick::kOversampling, 1.0f}});
}

TEST(FerrickPlugin, StereoChannelsAreIndependent)
{
    expectStereoChannelsAreIndependent(ferrick, {{Ferrick::kDrive, 0.9f}});
    expectStereoChannelsAreIndependent(ferrick, {{Ferrick::kBoost, 1.0f}, {Ferrick::kSweep, 0.2f}});
}

TEST(FerrickPlugin, GuitarSignalGivesFiniteBoundedOutput)
{
    expectFiniteBoundedGuitarOutput(ferrick);
    expectFiniteBoundedGuitarOutput(ferrick, {{Ferrick::kBoost, 1.0f}});
}

TEST(FerrickPlugin, HarmonicsGrowWithDrive)
{
    expectHarmonicsGrowWithDrive(ferrick);
}

// With Drive at 0 and a small signal the pedal is linear: its gain follows the circuit's
// small-signal response at every factor, host rate and setting, the boost included (about
// 2.06 times at full Boost Level).
TEST(FerrickPlugin, CleanGainMatchesTheCircuitResponse)
{
    const struct
    {
        float rate;
        float oversampling;
        double frequency;
        float inputLevel, tone, level, sweep;
        bool boost;
        float boostLevel;
    } cases[] = {
        {44100.0f, 0.0f, 1000.0, 0.5f, 0.5f, 0.5f, 0.5f, false, 1.0f},
        {44100.0f, 0.0f, 200.0, 0.5f, 0.5f, 0.5f, 0.5f, false, 1.0f},
        {44100.0f, 0.0f, 3000.0, 0.5f, 0.5f, 0.5f, 0.5f, false, 1.0f},
        {44100.0f, 0.5f, 1000.0, 1.0f, 0.2f, 0.9f, 0.0f, false, 1.0f},
        {44100.0f, 1.0f, 2000.0, 0.5f, 0.8f, 0.3f, 1.0f, false, 1.0f},
        {44100.0f, 0.0f, 1000.0, 0.5f, 0.5f, 0.5f, 0.5f, true, 1.0f},
        {44100.0f, 0.5f, 500.0, 0.5f, 0.5f, 0.5f, 0.5f, true, 0.5f},
        {48000.0f, 1.0f, 1000.0, 0.5f, 0.5f, 0.5f, 0.5f, true, 0.8f},
        {96000.0f, 0.5f, 2000.0, 0.5f, 0.5f, 0.5f, 0.7f, false, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz host, oversampling " + std::to_string(c.oversampling) + ", " +
                     std::to_string(c.frequency) + " Hz");
        auto plugin = start(ferrick,
                            {{Ferrick::kDrive, 0.0f},
                             {Ferrick::kOversampling, c.oversampling},
                             {Ferrick::kInputLevel, c.inputLevel},
                             {Ferrick::kTone, c.tone},
                             {Ferrick::kLevel, c.level},
                             {Ferrick::kSweep, c.sweep},
                             {Ferrick::kBoost, c.boost ? 1.0f : 0.0f},
                             {Ferrick::kBoostLevel, c.boostLevel}},
                            c.rate, true);
        // The engine's trapezoidal and bilinear models run at the oversampled rate, where f lies
        // on the analogue frequency that the transform maps there.
        const double omega = PedalTestSignals::warpedOmega(c.frequency, engineRate(c.rate, c.oversampling));
        auto gainDb = [&](const std::vector<double>& settings)
        { return expectedGainDb(omega, c.inputLevel, c.sweep, settings, c.boost, c.boostLevel); };
        const std::vector<double> settings = {limited(1.0 - c.sweep),
                                              limited(PedalNetworks::toneTaper(c.tone)), limited(c.level)};
        const bool glides = c.tone != 0.5f || c.level != 0.5f || c.sweep != 0.5f;
        const double tolerance = 0.01 + (glides ? glideSpread(gainDb, settings) : 0.0);
        EXPECT_NEAR(measuredGainDb(*plugin, c.frequency, c.rate), gainDb(settings), tolerance);
    }
}
