// The stand-in product built as a plug-in module and driven through the
// offline host's loader, the way a host drives it: identity, parameter
// texts, the Init program, processing in both precisions and every mode.
#include "tests/eg1/standin/StandIn.h"
#include "tests/eg1/support/FrequencyAnalysis.h"
#include "tests/support/HostedPluginTesting.h"
#include "tools/vsthost/HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Loads the built module through the host loader without opening it. A failed load records a
// non-fatal failure carrying the loader's error text and returns the empty pointer.
std::unique_ptr<HostedPlugin> load()
{
    std::string error;
    std::unique_ptr<HostedPlugin> plugin = HostedPlugin::load(STAND_IN_PLUGIN, error);
    EXPECT_TRUE(plugin) << error;
    return plugin;
}

// Unlike load, this hands back a plug-in readied by the shared helper at the given rate and
// maximum block size. The default 44100 matches the rate the test signals are built for.
std::unique_ptr<HostedPlugin> start(float rate = 44100.0f, VstInt32 blockSize = 256)
{
    return testsupport::startPlugin(STAND_IN_PLUGIN, rate, blockSize);
}

// Two channels of a test signal, left and right different.
std::vector<std::vector<double>> signal(std::size_t frames, double amplitude)
{
    // At 44100 Hz, 441 Hz is exactly 100 samples per period and 1102.5 Hz is exactly 40. The right
    // channel also starts 0.3 rad later, so neither channel repeats the other.
    std::vector<std::vector<double>> s(2, std::vector<double>(frames));
    for (std::size_t i = 0; i < frames; ++i)
    {
        s[0][i] = amplitude * std::sin(2.0 * eg1test::pi * 441.0 * static_cast<double>(i) / 44100.0);
        s[1][i] = amplitude * std::sin(2.0 * eg1test::pi * 1102.5 * static_cast<double>(i) / 44100.0 + 0.3);
    }
    return s;
}

// Runs the signal through the plug-in in blocks of the given sizes (cycled), in place when asked.
template <typename Sample>
std::vector<std::vector<Sample>> render(HostedPlugin& plugin, const std::vector<std::vector<double>>& in,
                                        const std::vector<VstInt32>& blocks, bool inPlace = false)
{
    // The frame count is taken from the left channel, so the right channel must be at least as
    // long.
    const std::size_t frames = in[0].size();
    // The input is rounded to Sample precision first, so float runs see the float signal.
    std::vector<std::vector<Sample>> input(2, std::vector<Sample>(frames));
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < frames; ++i)
            input[c][i] = static_cast<Sample>(in[c][i]);
    // Output is pre-filled with 9, so a frame the processing leaves unwritten differs from a real
    // result instead of reading as zero.
    std::vector<std::vector<Sample>> output(2, std::vector<Sample>(frames, Sample(9)));
    // When processing in place, the input buffers are also the output, and the overwritten input
    // is what gets returned.
    std::vector<std::vector<Sample>>& target = inPlace ? input : output;
    testsupport::processStereoInBlocks(plugin, input, target, blocks);
    return target;
}

// Averages the squares from index from to the end. For example, from = 4096 on 8192 frames uses
// the last 4096 frames, after filters have settled.
double rms(const std::vector<double>& x, std::size_t from)
{
    double sum = 0.0;
    for (std::size_t i = from; i < x.size(); ++i)
        sum += x[i] * x[i];
    return std::sqrt(sum / static_cast<double>(x.size() - from));
}

// Widens float samples so they can be compared against the double reference with one tolerance.
std::vector<double> widen(const std::vector<float>& x)
{
    return std::vector<double>(x.begin(), x.end());
}
} // namespace

TEST(EarlierStandIn, IdentityAsAHostSeesIt)
{
    auto plugin = load();
    plugin->open();
    EXPECT_EQ(plugin->effectName(), StandIn::kEffectName);
    EXPECT_EQ(plugin->vendorString(), StandIn::kVendor);
    // The host sees at most 63 characters of the product name, matching the 64-byte vendor limit
    // checked below.
    EXPECT_EQ(plugin->productString(), std::string(StandIn::kProduct).substr(0, 63));
    EXPECT_EQ(plugin->vendorVersion(), StandIn::kVendorVersion);
    EXPECT_EQ(plugin->uniqueId(), StandIn::kUniqueId);
    EXPECT_EQ(plugin->numInputs(), 2);
    EXPECT_EQ(plugin->numOutputs(), 2);
    EXPECT_EQ(plugin->numParams(), StandIn::kNumParameters);
    EXPECT_EQ(plugin->numPrograms(), 1);
    // Exactly these three flags are expected: an editor, float processing and double processing,
    // and no others.
    EXPECT_EQ(plugin->flags(), effFlagsHasEditor | effFlagsCanReplacing | effFlagsCanDoubleReplacing);

    char vendor[80];
    // Filling the buffer with 'Z' shows which bytes the plug-in writes: the text, zero padding
    // through index 63, and nothing at index 64.
    std::memset(vendor, 'Z', sizeof vendor);
    EXPECT_EQ(plugin->dispatch(effGetVendorString, 0, 0, vendor), 1);
    EXPECT_STREQ(vendor, "Vorlan");
    // The expected vendor text is 6 characters long, so indices 6 to 63 must all be zero.
    for (int i = 6; i < 64; ++i)
        ASSERT_EQ(vendor[i], '\0') << i;
    EXPECT_EQ(vendor[64], 'Z');
}

TEST(EarlierStandIn, InitProgramAndParameterTexts)
{
    auto plugin = load();
    plugin->open();
    // The single program starts with this name and every parameter at its table value.
    EXPECT_EQ(plugin->programName(), "Init 1");
    EXPECT_EQ(plugin->currentProgram(), 0);
    for (VstInt32 k = 0; k < StandIn::kNumParameters; ++k)
        EXPECT_EQ(plugin->getParameter(k), StandIn::kInitValues[k]) << k;

    // Each row gives the parameter, the normalized value, the name, the unit label and the display
    // text. Levels show twice the normalized value (0.25 gives 0.5, 0.75 gives 1.5). Oversampling
    // 0, 0.5 and 1 give factors 2, 4 and 8. The output level's 0.75 is the value expected back
    // after the program is selected again below.
    testsupport::expectParameterTexts(*plugin, {
        {StandIn::kInputLevel, 0.5f, "Input Level", "x", "1.000000"},
        {StandIn::kInputLevel, 0.25f, "Input Level", "x", "0.500000"},
        {StandIn::kDrive, 0.5f, "Drive", "", "2.900000"},
        {StandIn::kDrive, 1.0f, "Drive", "", "20.000000"},
        {StandIn::kOversampling, 0.0f, "Oversampling", "x", "2"},
        {StandIn::kOversampling, 0.5f, "Oversampling", "x", "4"},
        {StandIn::kOversampling, 1.0f, "Oversampling", "x", "8"},
        {StandIn::kPluginMode, 0.2f, "Plugin Mode", "", "Mono"},
        {StandIn::kPluginMode, 0.5f, "Plugin Mode", "", "Stereo"},
        {StandIn::kBypass, 1.0f, "Bypass", "", "On"},
        {StandIn::kBypass, 0.0f, "Bypass", "", "Off"},
        {StandIn::kOutputLevel, 0.75f, "Output Level", "x", "1.500000"},
    });
    // Indices outside the range are answered with nothing.
    EXPECT_EQ(plugin->parameterName(StandIn::kNumParameters), "");
    // A negative index reads as 0.
    EXPECT_EQ(plugin->getParameter(-1), 0.0f);

    char name[] = "My Sound";
    // The name is set through the raw dispatcher and read back through the wrapper, so this checks
    // that it round-trips.
    plugin->dispatch(effSetProgramName, 0, 0, name);
    EXPECT_EQ(plugin->programName(), "My Sound");
    // The program keeps what the host set: selecting it again re-applies those values.
    plugin->dispatch(effSetProgram, 0, 0);
    EXPECT_EQ(plugin->getParameter(StandIn::kOutputLevel), 0.75f);
}

TEST(EarlierStandIn, QuietSignalPassesAtUnitGainAtEveryFactor)
{
    // Small enough that the clipper is linear to 1e-6, above the DC blocker's
    // corner and far below the half-band edge: out = in up to the oversampler's
    // all-pass phase. Compare levels.
    const auto in = signal(8192, 0.001);
    // These normalized values select factors 2, 4 and 8.
    for (float oversampling : {0.0f, 0.5f, 1.0f})
    {
        // Each factor gets a fresh plug-in, so no filter state carries over between factors.
        auto plugin = start();
        plugin->setParameter(StandIn::kOversampling, oversampling);
        const auto out = render<double>(*plugin, in, {256});
        for (int c = 0; c < 2; ++c)
        {
            // Only frames 4096 to 8191 are compared, which leaves out start-up transients.
            // Comparing levels ignores the all-pass phase shift.
            const double ratio = rms(out[c], 4096) / rms(in[c], 4096);
            EXPECT_NEAR(ratio, 1.0, 1e-3) << "channel " << c << " oversampling " << oversampling;
        }
    }
}

TEST(EarlierStandIn, GainsScaleTheSignal)
{
    const auto in = signal(8192, 0.001);
    auto plugin = start();
    // The combined gain is 0.5 x 1.5 = 0.75, checked on the left channel only.
    plugin->setParameter(StandIn::kInputLevel, 0.25f);  // 0.5
    plugin->setParameter(StandIn::kOutputLevel, 0.75f); // 1.5
    const auto out = render<double>(*plugin, in, {256});
    EXPECT_NEAR(rms(out[0], 4096) / rms(in[0], 4096), 0.75, 1e-3);
}

TEST(EarlierStandIn, BlockSizesAndPrecisionsGiveTheSameOutput)
{
    // At amplitude 0.8 the clipper is nonlinear, so a state error at a block boundary would change
    // the output.
    const auto in = signal(3000, 0.8);
    auto whole = start(44100.0f, 512);
    const auto reference = render<double>(*whole, in, {512});

    auto split = start(44100.0f, 512);
    // The sizes 1, 37, 512, 100 and 3 are cycled across 3000 frames. The vectors must be equal bit
    // for bit, so state must carry exactly across every boundary.
    const auto uneven = render<double>(*split, in, {1, 37, 512, 100, 3});
    EXPECT_EQ(uneven, reference);

    auto inPlace = start(44100.0f, 512);
    EXPECT_EQ(render<double>(*inPlace, in, {512}, true), reference);

    auto single = start(44100.0f, 512);
    // Float processing only has to agree with the double reference to 1e-6 per frame, not exactly.
    const auto floats = render<float>(*single, in, {512});
    for (int c = 0; c < 2; ++c)
    {
        const std::vector<double> f = widen(floats[c]);
        for (std::size_t i = 0; i < f.size(); ++i)
            ASSERT_NEAR(f[i], reference[c][i], 1e-6) << "channel " << c << " frame " << i;
    }
}

TEST(EarlierStandIn, BypassMonoAndStereo)
{
    const auto in = signal(2048, 0.5);

    auto bypassed = start();
    bypassed->setParameter(StandIn::kBypass, 1.0f);
    // With bypass on, the output must equal the input exactly.
    EXPECT_EQ(render<double>(*bypassed, in, {256}), in);

    // Mono: the left input alone, on both outputs.
    auto mono = start();
    // Normalized 0 selects Mono; the text table above shows 0.2 as Mono too.
    mono->setParameter(StandIn::kPluginMode, 0.0f);
    auto leftOnly = in;
    // The right channel is silenced, so a stereo instance gets the same left signal that mono
    // uses.
    leftOnly[1].assign(leftOnly[1].size(), 0.0);
    const auto monoOut = render<double>(*mono, in, {256});
    EXPECT_EQ(monoOut[0], monoOut[1]);
    auto stereo = start();
    const auto stereoOut = render<double>(*stereo, leftOnly, {256});
    // This exact match shows that mono ignores the right input and runs the left path with its own
    // state.
    EXPECT_EQ(monoOut[0], stereoOut[0]) << "mono runs the left channel's engine";

    // A mode change made while bypassed takes effect when bypass ends.
    auto modes = start();
    modes->setParameter(StandIn::kPluginMode, 0.0f);
    modes->setParameter(StandIn::kBypass, 1.0f);
    // The change to Stereo is made while bypass is still on, and the block that follows must still
    // equal the input.
    modes->setParameter(StandIn::kPluginMode, 1.0f);
    EXPECT_EQ(render<double>(*modes, in, {256}), in);
    modes->setParameter(StandIn::kBypass, 0.0f);
    const auto after = render<double>(*modes, in, {256});
    // Left and right inputs differ, so equal outputs would mean mono were still in effect.
    EXPECT_NE(after[0], after[1]) << "stereo again: each channel through its own engine";
}

TEST(EarlierStandIn, DriveClipsAndOversamplingKeepsFoldedHarmonicsDown)
{
    // A 9 kHz tone driven hard: its third harmonic (27 kHz) folds to 17.1 kHz
    // at 44.1 kHz unless the clipper runs oversampled.
    const std::size_t n = 4410;
    // The signal is three runs of n = 4410 frames, 0.1 s each. Only the last run is analysed,
    // after start-up has settled.
    std::vector<std::vector<double>> in(2, std::vector<double>(3 * n));
    for (std::size_t i = 0; i < in[0].size(); ++i)
        in[0][i] = in[1][i] = 0.9 * std::sin(2.0 * eg1test::pi * 9000.0 * static_cast<double>(i) / 44100.0);
    auto plugin = start();
    plugin->setParameter(StandIn::kDrive, 1.0f);
    plugin->setParameter(StandIn::kOversampling, 1.0f);
    // Blocks of 441 frames give 30 blocks over the 13230 frames.
    const auto out = render<double>(*plugin, in, {441});
    // The window starts at frame 8820, covering the last 4410 frames.
    const double* window = out[0].data() + 2 * n;
    // tanh(20 x) / 20 of a sine this large is nearly a square wave of height
    // 1/20, whose fundamental is 4 / pi of that.
    const double fundamental = eg1test::binAmplitude(window, static_cast<int>(n), 900);
    EXPECT_NEAR(fundamental, 4.0 / eg1test::pi / 20.0, 0.002);
    // Bin 1710 is 17.1 kHz, where 27 kHz folds back (44100 - 27000 = 17100). At 8x oversampling it
    // must sit more than 80 dB below the fundamental.
    const double folded = eg1test::binAmplitude(window, static_cast<int>(n), 1710);
    EXPECT_LT(eg1test::decibels(folded / fundamental), -80.0);
}

TEST(EarlierStandIn, NaNInputIsClearedBeforeTheNextBlock)
{
    auto plugin = start();
    auto in = signal(256, 0.5);
    // A clean block first warms up the state before the NaN arrives.
    render<double>(*plugin, in, {256});
    // The NaN is placed at the last left frame, so it appears at output frame 255 and has no later
    // frame in this block to spread into.
    in[0][255] = std::numeric_limits<double>::quiet_NaN();
    const auto poisoned = render<double>(*plugin, in, {256});
    EXPECT_TRUE(std::isnan(poisoned[0][255]));
    // The next block, with clean input, must be finite on both channels, so the state the NaN
    // reached is cleared between calls.
    const auto clean = render<double>(*plugin, signal(256, 0.5), {256});
    for (int c = 0; c < 2; ++c)
        for (double v : clean[c])
            ASSERT_TRUE(std::isfinite(v));
}
