// Ferrick and Kestrin driven through the offline host's loader the way a hostile host drives
// them: absurd samples, very high rates with every oversampling factor, and parameters set from
// several threads at once. Each test holds one mended fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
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

class HostileHost : public ::testing::TestWithParam<Pedal>
{
};
} // namespace

INSTANTIATE_TEST_SUITE_P(Pedals, HostileHost, ::testing::ValuesIn(kPedals),
                         [](const ::testing::TestParamInfo<Pedal>& info) { return std::string(info.param.name); });

// One absurd input sample (1e26 V and up, the largest float) used to charge the circuit beyond
// recovery: a lasting level drop of about 4 dB after 1e26, outputs near 1e12 V for seconds after
// 1e30. Now the circuit sees the input limit: the output stays within the pedal's supply and
// returns to a fresh instance's within a few of the circuit's time constants, for good.
TEST_P(HostileHost, AbsurdSamplesLeaveNoLastingChange)
{
    const double rate = 44100.0;
    const std::size_t frames = static_cast<std::size_t>(1.5 * rate);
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
        // Back to a fresh instance's output within 0.25 s (to 1e-4 V), and the level unchanged.
        EXPECT_LE(largestDifference(output, expected, spike + static_cast<std::size_t>(0.25 * rate)), 1e-4);
        const std::size_t tail = frames - static_cast<std::size_t>(0.25 * rate);
        EXPECT_NEAR(20.0 * std::log10(rmsOf(output, tail, frames) / rmsOf(expected, tail, frames)), 0.0, 1e-3);
    }
}
