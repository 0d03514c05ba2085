// Ferrick and Kestrin driven through the offline host's loader the way a hostile host drives
// them: absurd samples, very high rates with every oversampling factor, and parameters set from
// several threads at once. Each test holds one mended fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/HostedPluginTesting.h"

namespace
{
constexpr double pi = 3.14159265358979323846;

struct Pedal
{
    const char* name;
    const char* path;
};

const Pedal kPedals[] = {{"Ferrick", FERRICK_PLUGIN}, {"Kestrin", KESTRIN_PLUGIN}};

void PrintTo(const Pedal& pedal, std::ostream* os)
{
    *os << pedal.name;
}

using Stereo = std::vector<std::vector<float>>;

// A guitar-like test signal: two partials under a pluck envelope, 0.4 peak.
std::vector<float> guitar(double rate, std::size_t frames)
{
    std::vector<float> x(frames);
    for (std::size_t i = 0; i < frames; ++i)
    {
        const double t = static_cast<double>(i) / rate;
        const double envelope = 0.6 + 0.4 * std::exp(-std::fmod(t, 0.3) / 0.06);
        x[i] = static_cast<float>(0.4 * envelope * (0.7 * std::sin(2 * pi * 110 * t) + 0.3 * std::sin(2 * pi * 347 * t)));
    }
    return x;
}

Stereo render(HostedPlugin& plugin, const std::vector<float>& mono, VstInt32 block = 512)
{
    Stereo in(2, mono), out(2, std::vector<float>(mono.size()));
    testsupport::processStereoInBlocks(plugin, in, out, {block});
    return out;
}

double peakOf(const Stereo& audio, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    double peak = 0.0;
    for (const std::vector<float>& channel : audio)
        for (std::size_t i = from; i < channel.size() && i < to; ++i)
            peak = std::isfinite(channel[i]) ? std::max(peak, static_cast<double>(std::fabs(channel[i])))
                                             : std::numeric_limits<double>::infinity();
    return peak;
}

double rmsOf(const Stereo& audio, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (const std::vector<float>& channel : audio)
        for (std::size_t i = from; i < to; ++i)
            sum += static_cast<double>(channel[i]) * static_cast<double>(channel[i]);
    return std::sqrt(sum / static_cast<double>(2 * (to - from)));
}

double largestDifference(const Stereo& a, const Stereo& b, std::size_t from)
{
    double largest = 0.0;
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = from; i < a[c].size(); ++i)
        {
            const double d = std::fabs(static_cast<double>(a[c][i]) - static_cast<double>(b[c][i]));
            largest = d == d ? std::max(largest, d) : std::numeric_limits<double>::infinity();
        }
    return largest;
}

// Amplitude of the component at `frequency` in channel 0 over frames [from, from + n).
double amplitudeAt(const Stereo& audio, double rate, double frequency, std::size_t from, std::size_t n)
{
    double re = 0.0, im = 0.0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double phase = 2 * pi * frequency * static_cast<double>(i) / rate;
        re += audio[0][from + i] * std::cos(phase);
        im += audio[0][from + i] * std::sin(phase);
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(n);
}

std::vector<float> sine(double rate, std::size_t frames, double frequency, double amplitude)
{
    std::vector<float> x(frames);
    for (std::size_t i = 0; i < frames; ++i)
        x[i] = static_cast<float>(amplitude * std::sin(2 * pi * frequency * static_cast<double>(i) / rate));
    return x;
}

// The plug-in started at a rate with parameters set by name (normalised values); names the
// plug-in does not have are passed over.
std::unique_ptr<HostedPlugin> startWith(const Pedal& pedal, double rate,
                                        const std::vector<std::pair<std::string, float>>& settings)
{
    auto plugin = testsupport::startPlugin(pedal.path, static_cast<float>(rate), 512);
    if (!plugin)
        return plugin;
    for (const auto& setting : settings)
    {
        const VstInt32 index = plugin->findParameter(setting.first);
        if (index >= 0) // a control the pedal does not have is left out
            plugin->setParameter(index, setting.second);
    }
    return plugin;
}

class HostileHost : public ::testing::TestWithParam<Pedal>
{
};
} // namespace

INSTANTIATE_TEST_SUITE_P(Pedals, HostileHost, ::testing::ValuesIn(kPedals),
                         [](const ::testing::TestParamInfo<Pedal>& info) { return std::string(info.param.name); });

// One absurd input sample (1e26 V and up, the largest float) used to charge the circuit beyond
// recovery: a lasting level drop of about 4 dB after 1e26, outputs near 1e12 V for seconds after
// 1e30. Now the circuit sees the input limit: the output stays within the pedal's supply and
// returns to a fresh instance's as its slowest modes decay, for good.
TEST_P(HostileHost, AbsurdSamplesLeaveNoLastingChange)
{
    const double rate = 44100.0;
    const std::size_t frames = static_cast<std::size_t>(1.6 * rate);
    const std::size_t spike = static_cast<std::size_t>(0.3 * rate);
    const std::vector<float> signal = guitar(rate, frames);
    auto fresh = testsupport::startPlugin(GetParam().path, static_cast<float>(rate), 512);
    ASSERT_TRUE(fresh);
    const Stereo expected = render(*fresh, signal);
    for (const float absurd : {1e26f, -1e26f, 1e30f, std::numeric_limits<float>::max()})
    {
        SCOPED_TRACE(absurd);
        auto plugin = testsupport::startPlugin(GetParam().path, static_cast<float>(rate), 512);
        ASSERT_TRUE(plugin);
        std::vector<float> input = signal;
        input[spike] = absurd;
        const Stereo output = render(*plugin, input);
        EXPECT_LE(peakOf(output), 20.0) << "volts: the pedals run on 9 V";
        // Back to a fresh instance's output as the circuit's slowest modes decay (within a
        // millivolt 0.3 s after, within 10 microvolts 1.2 s after), and the level unchanged.
        EXPECT_LE(largestDifference(output, expected, spike + static_cast<std::size_t>(0.3 * rate)), 1e-3);
        EXPECT_LE(largestDifference(output, expected, spike + static_cast<std::size_t>(1.2 * rate)), 1e-5);
        const std::size_t tail = frames - static_cast<std::size_t>(0.25 * rate);
        EXPECT_NEAR(20.0 * std::log10(rmsOf(output, tail, frames) / rmsOf(expected, tail, frames)), 0.0, 1e-3);
    }
}

// A tenth of a second at 10,000 times a guitar's level (a gain stage gone wild before the pedal):
// the circuit takes no more than the 4.5 V its 9 V supply leaves around the bias. With 100 V let
// in, its op-amp (which the model gives no rails) swung to -29 V and charged the output buffer's
// 10 uF capacitor, and the output took 0.8 s (Ferrick) and 0.7 s (Kestrin) to come back to a fresh
// instance's; now half a second is plenty (within 1 % of its peak), and the level is unchanged.
TEST_P(HostileHost, OverloadForATenthOfASecondIsGoneWithinHalfASecond)
{
    const double rate = 44100.0;
    const std::size_t start = static_cast<std::size_t>(0.2 * rate);
    const std::size_t end = start + static_cast<std::size_t>(0.1 * rate);
    const std::size_t settled = end + static_cast<std::size_t>(0.5 * rate);
    const std::vector<float> signal = guitar(rate, settled + static_cast<std::size_t>(0.25 * rate));
    auto fresh = testsupport::startPlugin(GetParam().path, static_cast<float>(rate), 512);
    ASSERT_TRUE(fresh);
    const Stereo expected = render(*fresh, signal);
    std::vector<float> input = signal;
    for (std::size_t i = start; i < end; ++i)
        input[i] *= 10000.0f;
    auto plugin = testsupport::startPlugin(GetParam().path, static_cast<float>(rate), 512);
    ASSERT_TRUE(plugin);
    const Stereo output = render(*plugin, input);
    EXPECT_LE(peakOf(output), 20.0) << "volts: the pedals run on 9 V";
    EXPECT_LE(largestDifference(output, expected, settled), 0.01 * peakOf(expected));
    EXPECT_NEAR(20.0 * std::log10(rmsOf(output, settled, signal.size()) / rmsOf(expected, settled, signal.size())),
                0.0, 0.05);
}

// The pedals run on 9 V with their signal on the 4.5 V bias: an input beyond 4.5 V either way
// reaches the circuit as 4.5 V, so every level beyond sounds the same, bit for bit, and levels
// within differ.
TEST_P(HostileHost, InputsBeyondTheCircuitsSwingReachItAsItsEdge)
{
    const double rate = 44100.0;
    auto steady = [&](float level) {
        auto plugin = testsupport::startPlugin(GetParam().path, static_cast<float>(rate), 512);
        return plugin ? render(*plugin, std::vector<float>(2048, level)) : Stereo{};
    };
    EXPECT_EQ(steady(4.6f), steady(1e4f));
    EXPECT_EQ(steady(-4.6f), steady(-3e38f));
    EXPECT_NE(steady(4.4f), steady(4.6f));
    EXPECT_NE(steady(-4.4f), steady(-4.6f));
}

// Very high rates: at 480 kHz with 8x, and 1-2 MHz with 4x, the tone network's fourth-order
// direct form put poles outside the unit circle (the output grew to the float maximum), and from
// about 1 MHz it misplaced its low poles by several times. From 400 kHz the network runs in delta
// form: stable, and a low and a mid tone come out at the level they have at 44.1 kHz (the circuit
// is the same; only the warping near Nyquist differs).
TEST_P(HostileHost, VeryHighRatesStayStableAndSoundAsAt44k)
{
    // Tone settings among those whose direct form was unstable from 1 MHz (Kestrin has no Sweep).
    const std::vector<std::pair<std::string, float>> setting = {
        {"Drive", 0.0f}, {"Tone", 0.3f}, {"Level", 0.5f}, {"Sweep", 0.25f}};
#ifdef __SANITIZE_ADDRESS__
    const double seconds = 0.2; // the sanitizer build runs the circuit many times slower
#else
    const double seconds = 0.4;
#endif
    struct Run
    {
        double rate;
        float oversampling; // normalised: 0 gives 2x, 0.5 4x, 1 8x
    };
    const Run runs[] = {{44100.0, 0.0f}, {480000.0, 1.0f}, {1536000.0, 0.5f}};
    const double low = 50.0, mid = 1000.0;
    double reference[2] = {0.0, 0.0};
    for (const Run& run : runs)
    {
        SCOPED_TRACE(testing::Message() << run.rate << " Hz, oversampling " << run.oversampling);
        std::vector<std::pair<std::string, float>> all = setting;
        all.push_back({"Oversampling", run.oversampling});
        auto plugin = startWith(GetParam(), run.rate, all);
        ASSERT_TRUE(plugin);
        // Both tones at once, small enough for the clipping stage to stay linear.
        const std::size_t frames = static_cast<std::size_t>(seconds * run.rate);
        std::vector<float> input = sine(run.rate, frames, low, 0.03);
        const std::vector<float> second = sine(run.rate, frames, mid, 0.03);
        for (std::size_t i = 0; i < frames; ++i)
            input[i] += second[i];
        const Stereo output = render(*plugin, input);
        ASSERT_LE(peakOf(output), 20.0);
        // Whole periods of both over the last quarter.
        const std::size_t n = static_cast<std::size_t>(std::floor(seconds / 4.0 * low) * run.rate / low);
        const double levels[2] = {20.0 * std::log10(amplitudeAt(output, run.rate, low, frames - n, n)),
                                  20.0 * std::log10(amplitudeAt(output, run.rate, mid, frames - n, n))};
        for (int k = 0; k < 2; ++k)
        {
            if (run.rate == 44100.0)
                reference[k] = levels[k];
            else
                EXPECT_NEAR(levels[k], reference[k], 0.05) << "dB at " << (k == 0 ? low : mid) << " Hz";
        }
    }
}

// Parameters set from two threads at once while the audio thread runs blocks (a host's
// user-interface thread and its automation). The clipping stage and the booster published their
// derived values through a record meant for one writer: two writers could leave its sequence odd
// for good, and from then on the audio thread kept the old values (Drive and Boost Level no
// longer took effect). Now every setter stores atomics and the audio thread derives the values:
// afterwards, set from one thread, the plug-in sounds exactly like a fresh one set alike.
TEST_P(HostileHost, ParametersFromTwoThreadsAtOnceLoseNothing)
{
    const double rate = 44100.0;
    auto plugin = testsupport::startPlugin(GetParam().path, static_cast<float>(rate), 256);
    ASSERT_TRUE(plugin);
    const VstInt32 numParams = plugin->numParams();
    const VstInt32 drive = plugin->findParameter("Drive");
    const VstInt32 bypass = plugin->findParameter("Bypass");
    const VstInt32 mode = std::max(plugin->findParameter("Mode"), plugin->findParameter("Plugin Mode"));
    ASSERT_GE(drive, 0);
    ASSERT_GE(bypass, 0);
    ASSERT_GE(mode, 0);
    // Each setter thread moves Drive and one other parameter, never the mode or bypass, a fixed
    // number of times; the audio thread runs blocks until both are done.
    constexpr int roundsPerSetter = 10000;
    std::atomic<int> setting{2};
    auto setter = [&](unsigned seed) {
        unsigned state = seed;
        for (int round = 0; round < roundsPerSetter; ++round)
        {
            state = state * 1664525u + 1013904223u;
            const float value = static_cast<float>(state >> 8) / 16777216.0f;
            plugin->setParameter(drive, value);
            const VstInt32 other = static_cast<VstInt32>((state >> 4) % static_cast<unsigned>(numParams));
            if (other != mode && other != bypass)
                plugin->setParameter(other, value);
        }
        --setting;
    };
    std::thread first(setter, 1u), second(setter, 2u);
    const std::vector<float> signal = guitar(rate, static_cast<std::size_t>(0.1 * rate));
    while (setting.load() > 0)
        render(*plugin, signal, 256);
    first.join();
    second.join();

    // One thread sets every parameter to a fresh instance's values (each moved first, so that
    // every setter runs again).
    auto fresh = testsupport::startPlugin(GetParam().path, static_cast<float>(rate), 256);
    ASSERT_TRUE(fresh);
    for (VstInt32 index = 0; index < numParams; ++index)
    {
        const float value = fresh->getParameter(index);
        plugin->setParameter(index, value < 0.5f ? 0.9f : 0.1f);
        plugin->setParameter(index, value);
        EXPECT_EQ(plugin->getParameter(index), value) << plugin->parameterName(index);
    }
    plugin->suspend();
    plugin->resume();
    const std::vector<float> probe = guitar(rate, static_cast<std::size_t>(0.6 * rate));
    const Stereo expected = render(*fresh, probe, 256);
    const Stereo output = render(*plugin, probe, 256);
    // The tone glides stop within 0.001 of their targets (a fresh instance sits on them), and
    // the states meet after the circuit's time constants: within a millivolt. A setting lost
    // (Drive or Boost Level stuck where the threads left them) is tens of millivolts off.
    EXPECT_LE(largestDifference(output, expected, static_cast<std::size_t>(0.45 * rate)), 1e-3);
}
