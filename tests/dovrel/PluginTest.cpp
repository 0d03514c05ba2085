// Dovrel's module loaded and driven the way a host does it, through the offline host's loader:
// identity, parameters and their texts, program, modes, the audio callbacks in both precisions,
// recovery from non-finite audio, a bass signal at every setting that matters, input far beyond
// any real signal, and every sample rate the effect takes. What an instance builds is counted on
// the module's effect and results built into this test (the module's own counts are out of sight).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "pedals/dovrel/VST_DVRL.h"
#include "tests/pedal_plugin_support/EffectBlock.h"
#include "tests/pedal_plugin_support/PedalPluginTesting.h"
#include "tools/vsthost/AudioFile.h"

using namespace PedalPluginTesting;

namespace
{
using D = VST_DVRL;

const PedalPlugin dovrel = {DOVREL_PLUGIN, 14,        D::kInputLevel,   D::kGain,
                            D::kPluginMode, D::kBypass, D::kOversampling, -1};

// A bass line: a plucked 55 Hz note with its harmonics, then a 82.4 Hz one, decaying.
std::vector<double> bassLine(double amplitude, double rate, double seconds)
{
    const std::size_t n = static_cast<std::size_t>(seconds * rate);
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const double t = static_cast<double>(i) / rate;
        const double f = t < seconds / 2 ? 55.0 : 82.41;
        const double since = t < seconds / 2 ? t : t - seconds / 2;
        double v = 0.0;
        for (int k = 1; k <= 6; ++k)
            v += std::sin(2.0 * M_PI * k * f * since) / k;
        x[i] = amplitude * std::exp(-3.0 * since) * v;
    }
    return x;
}

double rms(const std::vector<float>& y, std::size_t from)
{
    double sum = 0.0;
    for (std::size_t i = from; i < y.size(); ++i)
        sum += static_cast<double>(y[i]) * y[i];
    return std::sqrt(sum / static_cast<double>(y.size() - from));
}

double peak(const Stereo<float>& y)
{
    double p = 0.0;
    for (const auto& channel : y)
        for (float v : channel)
            p = std::max(p, std::abs(static_cast<double>(v)));
    return p;
}
} // namespace

TEST(DovrelPlugin, IdentityAsAHostSeesIt)
{
    auto plugin = PedalPluginTesting::start(dovrel, {});
    // 0x4456524c is "DVRL", first character in the most significant byte.
    expectIdentity(*plugin, {"Dovrel v1.0.0", "Vorlan", "Dovrel Dovrel v1.0.0", 1000, 0x4456524c, 14});
}

// Every instance copies the two engines built and charged once per process: a host that scans or
// opens several pays the build once. The first instance builds one engine (the other is its
// clone) and takes the tables and both charges from the build's results: it solves no table and
// runs no sample of a charge. A second one, while the first lives, builds and charges nothing. No
// other test here builds the effect in this process.
TEST(DovrelPlugin, ASecondInstanceBuildsAndChargesNothing)
{
    std::vector<std::unique_ptr<PedalPluginTesting::StartedInstance>> instances;
    for (int instance = 0; instance < 2; ++instance)
    {
        instances.emplace_back(new PedalPluginTesting::StartedInstance);
        EXPECT_EQ(DVRL::enginesBuilt(), 1) << instance;
        EXPECT_EQ(PrecomputedResults::computedCount(), 0) << instance;
        EXPECT_EQ(DVRL::chargeSamplesRun(), 0) << instance;
    }
}

TEST(DovrelPlugin, ParameterNamesLabelsAndInitDisplays)
{
    auto plugin = PedalPluginTesting::start(dovrel, {});
    expectParameterTable(*plugin, {{"Bright", "", 0.0f, "Off"},
                                   {"Depth", "", 0.0f, "Off"},
                                   {"Shape", "", 0.0f, "Off"},
                                   {"Plugin Mode", "", 0.0f, "Mono"},
                                   {"Bypass", "", 0.0f, "Off"},
                                   {"Gain", "", 0.5f, "5.00"},
                                   {"Volume", "", 0.5f, "5.00"},
                                   {"Lows", "", 0.5f, "5.00"},
                                   {"Mids", "", 0.5f, "5.00"},
                                   {"Treble", "", 0.5f, "5.00"},
                                   {"Balance", "", 0.0f, "0.00"},
                                   {"Input Level", "x", 0.5f, "1.50"},
                                   {"Output Level", "x", 0.5f, "1.00"},
                                   {"Oversampling", "x", 0.5f, "4"}});
    expectDisplays(*plugin, {{D::kGain, 1.0f, "10.0"},       {D::kGain, 0.15f, "1.50"},
                             {D::kBalance, 0.123f, "1.23"},  {D::kBright, 0.5f, "On"},
                             {D::kBright, 0.49f, "Off"},     {D::kDepth, 1.0f, "On"},
                             {D::kShape, 0.7f, "On"},        {D::kPluginMode, 0.5f, "Stereo"},
                             {D::kBypass, 0.6f, "On"},       {D::kInputLevel, 1.0f, "3.00"},
                             {D::kOutputLevel, 0.25f, "0.50"}, {D::kOversampling, 0.3f, "2"},
                             {D::kOversampling, 0.34f, "4"}, {D::kOversampling, 0.67f, "8"}});
}

TEST(DovrelPlugin, HostValuesAreClamped)
{
    expectHostValuesClamped(dovrel, "0.00", "10.0");
}

TEST(DovrelPlugin, ProgramNameAndProgramValues)
{
    expectProgramNameAndValues(dovrel, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.6f, 0.7f, 0.8f,
                                        0.9f, 1.0f});
}

TEST(DovrelPlugin, ModeAndBypassStateMachine)
{
    expectModeAndBypassStateMachine(dovrel);
}

TEST(DovrelPlugin, BypassCopiesExactlyAndResetsNothing)
{
    expectBypassCopiesExactlyAndResetsNothing(dovrel);
}

TEST(DovrelPlugin, NonFiniteOutputIsZeroedAndEverythingReset)
{
    expectNonFiniteOutputZeroedAndEverythingReset(dovrel);
}

TEST(DovrelPlugin, NonFiniteInputSilencesItsChannel)
{
    expectNonFiniteInputSilencesItsChannel(dovrel);
}

TEST(DovrelPlugin, FloatAndDoubleAgree)
{
    expectFloatAndDoubleAgree(dovrel, {{D::kPluginMode, 1.0f}, {D::kGain, 0.8f}, {D::kBright, 1.0f},
                                       {D::kOversampling, 0.0f}});
}

TEST(DovrelPlugin, BlockSizesGiveTheSameOutput)
{
    expectBlockSizeInvariance(dovrel, {{D::kPluginMode, 1.0f}, {D::kGain, 0.9f}, {D::kDepth, 1.0f},
                                       {D::kOversampling, 1.0f}, {D::kTreble, 0.2f}});
}

TEST(DovrelPlugin, StereoChannelsAreIndependent)
{
    // The right engine is the left one's clone, charged on its own: its rest differs from the
    // left engine's in the last bits, and its output from the one mono gives by rounding only
    // (some 1e-10 V at an engine rate of 88.2 kHz, growing with the rate to 1e-8 V at 768 kHz;
    // a channel that took the other's samples would differ by tenths of a volt).
    expectStereoChannelsAreIndependent(dovrel, {{D::kGain, 0.9f}, {D::kShape, 1.0f}}, 5e-8);
}

// A bass line at every oversampling factor: finite, bounded by what the output follower can swing
// times the output gain, and louder with every step of Gain; Volume and the tone controls change
// what comes out.
TEST(DovrelPlugin, BassLineFiniteAndGainRaisesTheLevel)
{
    const std::vector<double> x = bassLine(0.3, 44100.0, 1.0);
    for (float oversampling : sweep<float>({0.0f, 0.5f, 1.0f}, {0.5f}))
    {
        SCOPED_TRACE(oversampling);
        double previous = 0.0;
        for (float gain : sweep<float>({0.0f, 0.25f, 0.5f, 0.75f, 1.0f}, {0.0f, 0.5f, 1.0f}))
        {
            auto plugin = PedalPluginTesting::start(dovrel, {{D::kGain, gain}, {D::kOversampling, oversampling}});
            const Stereo<float> y = render<float>(*plugin, x, x);
            for (float v : y[0])
                ASSERT_TRUE(std::isfinite(v));
            const double level = rms(y[0], 4410);
            std::printf("factor %g gain %g: rms %.5f peak %.4f\n", oversampling, gain, level, peak(y));
            EXPECT_GT(level, previous * 1.1) << gain;
            EXPECT_LT(peak(y), 2.0);
            previous = level;
        }
    }
}

// Input far beyond any real signal (single samples up to 1e30, a square wave ten times over full
// scale at the highest input level) gives finite, bounded output, and a second later the effect
// sounds as a fresh one does, to a hundred-thousandth of full scale.
TEST(DovrelPlugin, InputFarBeyondAnyRealSignal)
{
    const std::vector<double> music = bassLine(0.3, 44100.0, 1.2);
    for (double spike : sweep<double>({1e3, 1e6, 1e30, -1e30, 3.4e38}, {1e30, -1e30}))
    {
        SCOPED_TRACE(spike);
        const Settings settings = {{D::kPluginMode, 1.0f}, {D::kInputLevel, 1.0f}};
        auto hit = PedalPluginTesting::start(dovrel, settings);
        auto fresh = PedalPluginTesting::start(dovrel, settings);
        std::vector<double> x(4410, 0.0);
        x[100] = spike;
        const Stereo<float> during = render<float>(*hit, x, x);
        render<float>(*fresh, std::vector<double>(4410, 0.0), std::vector<double>(4410, 0.0));
        ASSERT_LT(peak(during), 2.0);
        const Stereo<float> after = render<float>(*hit, music, music);
        const Stereo<float> expected = render<float>(*fresh, music, music);
        double worst = 0.0;
        for (std::size_t i = 0; i < music.size(); ++i)
            if (i >= 44100)
                worst = std::max(worst, std::abs(static_cast<double>(after[0][i]) - expected[0][i]));
        std::printf("spike %g: peak %.4f, difference to fresh after 1.1 s %.3g\n", spike, peak(during), worst);
        EXPECT_LT(worst, 1e-5);
    }
    std::vector<double> square(sanitized ? 8820 : 44100);
    for (std::size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 200) % 2 ? 10.0 : -10.0;
    auto plugin = PedalPluginTesting::start(dovrel, {{D::kInputLevel, 1.0f}, {D::kGain, 1.0f}, {D::kOversampling, 1.0f}});
    const Stereo<float> y = render<float>(*plugin, square, square);
    for (float v : y[0])
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_LT(peak(y), 2.0);
}

// Every common rate from 8 kHz to 768 kHz at every factor: the bass line gives finite, bounded
// output.
TEST(DovrelPlugin, EveryRateAtEveryFactor)
{
    for (float rate : sweep<float>({8000.0f, 11025.0f, 22050.0f, 44100.0f, 96000.0f, 192000.0f, 384000.0f, 768000.0f},
                                   {8000.0f, 768000.0f}))
        for (float oversampling : sweep<float>({0.0f, 0.5f, 1.0f}, {0.0f, 1.0f}))
        {
            SCOPED_TRACE(std::to_string(rate) + " Hz, factor " + std::to_string(oversampling));
            auto plugin = PedalPluginTesting::start(dovrel, {{D::kOversampling, oversampling}, {D::kGain, 1.0f},
                                                             {D::kDepth, 0.0f}}, rate);
            const std::vector<double> x = bassLine(1.0, rate, sanitized ? 0.05 : 0.25);
            const Stereo<float> y = render<float>(*plugin, x, x);
            for (float v : y[0])
                ASSERT_TRUE(std::isfinite(v));
            std::printf("%g Hz factor %g: peak %.4f\n", rate, oversampling, peak(y));
            EXPECT_LT(peak(y), 2.0);
            EXPECT_GT(peak(y), 0.01);
        }
}
