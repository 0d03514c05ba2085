// Solvane's selectors as a host turns them, through the module's setParameter: every position of every
// frequency selector, of the tube menu and of the oversampling choice, each reached by a small move across
// its edge, shown with its step text and heard in the response. The response a host hears is checked against
// the section's network solved directly from its schematic and component tables, and for the tubes against
// the stage's circuit solved from each tube's published plate law (linearised, for the oversampling choice),
// so that a wrong component, a wrong position count or a selector change that never reaches the audio fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/equaliser_sections/NetworkOracles.h"
#include "tests/equaliser_srpp/SRPPReference.h"
#include "tests/solvane_vst/SolvaneParameterIndices.h"
#include "tests/support/HostedPluginTesting.h"

namespace {

constexpr float kRate = 44100.0f;
constexpr VstInt32 kBlock = 512;

using testsupport::Complex;
using Stereo = std::vector<std::vector<float>>;

using namespace solvaneparameters;

using Settings = std::vector<std::pair<VstInt32, float>>;

std::unique_ptr<HostedPlugin> start(const Settings& settings)
{
    std::unique_ptr<HostedPlugin> plugin = testsupport::startPlugin(SOLVANE_PLUGIN, kRate, kBlock);
    if (plugin)
        for (const auto& setting : settings)
            plugin->setParameter(setting.first, setting.second);
    return plugin;
}

// Runs both channels of `input` through the plug-in in host blocks.
Stereo play(HostedPlugin& plugin, Stereo input)
{
    Stereo output(2, std::vector<float>(input[0].size()));
    testsupport::processStereoInBlocks(plugin, input, output, {kBlock});
    return output;
}

// The magnitude at each frequency of a response held in h (which has died away within it), by Goertzel's
// recursion.
std::vector<double> magnitudes(const std::vector<float>& h, const std::vector<double>& frequencies)
{
    std::vector<double> result;
    for (double f : frequencies)
    {
        const double c = 2.0 * std::cos(2.0 * M_PI * f / kRate);
        double s1 = 0.0, s2 = 0.0;
        for (float v : h)
        {
            const double s0 = static_cast<double>(v) + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        result.push_back(std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2)));
    }
    return result;
}

// What a host hears after a change: `settle` samples of silence (any fade between the old and the new network
// ends in them), then a unit impulse in both channels; the magnitude of the response, which both channels
// give alike.
std::vector<double> heardResponse(HostedPlugin& plugin, int settle, const std::vector<double>& frequencies)
{
    const int length = 8192;
    Stereo input(2, std::vector<float>(static_cast<size_t>(settle + length), 0.0f));
    input[0][static_cast<size_t>(settle)] = input[1][static_cast<size_t>(settle)] = 1.0f;
    const Stereo output = play(plugin, input);
    EXPECT_EQ(output[1], output[0]);
    return magnitudes(std::vector<float>(output[0].begin() + settle, output[0].end()), frequencies);
}

const std::vector<double> kFrequencies = testsupport::logFrequencies(25.0, 14000.0, 28);

// The largest magnitude difference over the frequencies, relative to the largest magnitude of `reference`.
double largestDeviation(const std::vector<double>& a, const std::vector<double>& reference)
{
    double largest = 0.0, deviation = 0.0;
    for (size_t k = 0; k < a.size(); ++k)
    {
        largest = std::max(largest, reference[k]);
        deviation = std::max(deviation, std::fabs(a[k] - reference[k]));
    }
    return deviation / largest;
}

// A frequency selector of an equaliser section: its parameter, its step texts (one per position), the other
// settings that make every position audible, the fade a change starts, the section's response (make-up gain
// included) with the selector's stored setting s, and how closely the digital sections follow the network
// (relative to its largest magnitude from 25 Hz to 14 kHz; the warping correction leaves most near the top of
// the band, where the highest VOR-1E resonances and the DIV-3U corners lie).
struct Selector
{
    const char* name;
    VstInt32 index;
    std::vector<const char*> steps;
    Settings section;
    int settle;
    std::function<double(double s, double hz)> network;
    double tolerance;
};

// A control's stored setting through the taper v / (5.5 - 4.5 v), in single precision as the models store it;
// and a setting as stored, limited to 0.005..0.995.
double falling(float v)
{
    return static_cast<float>(v / (-4.5f * v + 5.5f));
}
double stored(double v)
{
    return std::min(0.995, std::max(0.005, v));
}

// Only the section under test acts: the other two sections and the tube stage off.
Settings alone(VstInt32 power, Settings controls)
{
    Settings all = {{kVORPower, 0.0f}, {kRADPower, 0.0f}, {kDIVPower, 0.0f}, {kTubeStage, 0.0f}, {power, 1.0f}};
    all.insert(all.end(), controls.begin(), controls.end());
    return all;
}

double rad5(std::array<double, 6> s, int selector, double value, double hz)
{
    s[static_cast<size_t>(selector)] = value;
    return std::abs(oracle::rad5Circuit(oracle::rad5Values(s)).voltageAtHz("out", hz)) * 16.277961;
}

double vor1e(std::array<double, 8> s, int selector, double value, double hz)
{
    s[static_cast<size_t>(selector)] = value;
    return std::abs(oracle::vor1eCircuit(oracle::vor1eValues(s)).voltageAtHz("out", hz)) * 15.186231;
}

double div3u(double highPass, double lowPass, double hz)
{
    return 2.0 * std::abs(oracle::div3uCircuit(oracle::div3uValues(highPass, lowPass, true)).voltageAtHz("out", hz));
}

std::vector<Selector> selectors()
{
    // RAD-5 with all three pots up: Lo Boost, Mid Cut (stored through its taper) and Hi Boost at 0.995, the
    // selectors in the middle. Its changes fade over 8820 samples.
    const Settings radControls = {{kRADLoBoost, 1.0f},     {kRADMidCut, 1.0f},     {kRADHiBoost, 1.0f},
                                  {kRADLoBoostFreq, 0.5f}, {kRADMidCutFreq, 0.5f}, {kRADHiBoostFreq, 0.5f}};
    const std::array<double, 6> rad = {0.995, 0.995, 0.995, 0.5, 0.5, 0.5};
    // VOR-1E with the controls of one selector up and the others down: Hi Boost at 0.995 with Hi Q 0.3, Hi Cut
    // at 0.995, or Lo Boost at 0.995 with Lo Cut 0.5 (through its taper); the selectors in the middle.
    auto vorControls = [](Settings up) {
        Settings all = {{kVORHiBoost, 0.0f},     {kVORHiCut, 0.0f},     {kVORHiQ, 0.3f},
                        {kVORLoBoost, 0.0f},     {kVORLoCut, 0.0f},     {kVORHiBoostFreq, 0.5f},
                        {kVORHiCutFreq, 0.5f},   {kVORLoFreq, 0.5f}};
        all.insert(all.end(), up.begin(), up.end());
        return alone(kVORPower, all);
    };
    const std::array<double, 8> hiBoost = {0.995, 0.005, 0.5, 0.5, 0.3f, 0.005, 0.005, 0.5};
    const std::array<double, 8> hiCut = {0.005, 0.995, 0.5, 0.5, 0.3f, 0.005, 0.005, 0.5};
    const std::array<double, 8> lo = {0.005, 0.005, 0.5, 0.5, 0.3f, 0.995, falling(0.5f), 0.5};
    return {
        {"RAD Lo Boost Freq.", kRADLoBoostFreq, {"200", "300", "500", "700", "1000"}, alone(kRADPower, radControls),
         10240, [rad](double s, double hz) { return rad5(rad, 3, s, hz); }, 0.01},
        {"RAD Mid Cut Freq.", kRADMidCutFreq,
         {"200", "300", "500", "700", "1000", "1500", "2000", "3000", "4000", "5000", "7000"},
         alone(kRADPower, radControls), 10240, [rad](double s, double hz) { return rad5(rad, 4, s, hz); }, 0.01},
        {"RAD Hi Boost Freq.", kRADHiBoostFreq, {"1.5", "2.0", "3.0", "4.0", "5.0"}, alone(kRADPower, radControls),
         10240, [rad](double s, double hz) { return rad5(rad, 5, s, hz); }, 0.01},
        {"VOR Hi Boost Freq.", kVORHiBoostFreq, {"3", "4", "5", "6", "10", "12", "16"},
         vorControls({{kVORHiBoost, 1.0f}}), 2048,
         [hiBoost](double s, double hz) { return vor1e(hiBoost, 2, s, hz); }, 0.07},
        {"VOR Hi Cut Freq.", kVORHiCutFreq, {"5", "6", "8", "10", "15", "20"}, vorControls({{kVORHiCut, 1.0f}}), 2048,
         [hiCut](double s, double hz) { return vor1e(hiCut, 3, s, hz); }, 0.025},
        {"VOR Lo Freq.", kVORLoFreq, {"20", "30", "45", "60", "100", "150"},
         vorControls({{kVORLoBoost, 1.0f}, {kVORLoCut, 0.5f}}), 2048,
         [lo](double s, double hz) { return vor1e(lo, 7, s, hz); }, 0.01},
        // DIV-3U: the high-pass swept with the low-pass at 6.3 kHz, the low-pass with the high-pass at 100 Hz.
        // Its changes fade over 882 samples.
        {"DIV HP Freq.", kDIVHiPassFreq,
         {"Off", "50", "80", "100", "150", "250", "500", "750", "1000", "1500", "2000"},
         alone(kDIVPower, {{kDIVLoPassFreq, 0.5f}}), 2048, [](double s, double hz) { return div3u(s, 0.5, hz); }, 0.04},
        {"DIV LP Freq.", kDIVLoPassFreq,
         {"1.5", "2.0", "3.0", "4.0", "5.0", "6.0", "8.0", "10.0", "12.0", "15.0", "Off"},
         alone(kDIVPower, {{kDIVHiPassFreq, 0.3f}}), 2048, [](double s, double hz) { return div3u(0.3, s, hz); }, 0.05},
    };
}

// The host values of a sweep over n positions: from 0 up across every edge by a small step each (k/n - d to
// k/n + d), then back down the same way. Each value that crosses an edge comes with the position it enters.
struct Move
{
    float value;
    int position; // -1: the move stays on its position
};

std::vector<Move> sweep(int n)
{
    const double d = 1e-4;
    std::vector<Move> moves = {{0.0f, 0}};
    for (int k = 1; k < n; ++k)
    {
        moves.push_back({static_cast<float>(static_cast<double>(k) / n - d), -1});
        moves.push_back({static_cast<float>(static_cast<double>(k) / n + d), k});
    }
    for (int k = n - 1; k >= 1; --k)
    {
        moves.push_back({static_cast<float>(static_cast<double>(k) / n + d), -1});
        moves.push_back({static_cast<float>(static_cast<double>(k) / n - d), k - 1});
    }
    return moves;
}

// Turns parameter `index` through the sweep of its positions as a host does, one setParameter a move: after
// every move the display names the position (`steps`, one text a position), and after every move into
// another position heard(host value, position, the position before) checks what is heard.
void turnThroughEveryPosition(HostedPlugin& plugin, VstInt32 index, const std::vector<const char*>& steps,
                              const std::function<void(float value, int position, int previous)>& heard)
{
    int previous = -1;
    for (const Move& move : sweep(static_cast<int>(steps.size())))
    {
        plugin.setParameter(index, move.value);
        const int position = move.position < 0 ? previous : move.position;
        SCOPED_TRACE(testing::Message() << "host value " << move.value << ", " << steps[static_cast<size_t>(position)]);
        EXPECT_EQ(plugin.parameterDisplay(index), steps[static_cast<size_t>(position)]);
        if (move.position < 0)
            continue;
        heard(move.value, move.position, previous);
        previous = move.position;
    }
}

} // namespace

// Each frequency selector of the three sections, position by position as a host turns it: the display names
// the position, and what is heard is that position's network within the selector's tolerance, while the
// position it came from differs from it by more than twice as much.
TEST(SolvaneSelectors, EveryPositionOfEveryFrequencySelectorIsShownAndHeard)
{
    for (const Selector& selector : selectors())
    {
        SCOPED_TRACE(selector.name);
        auto plugin = start(selector.section);
        ASSERT_TRUE(plugin);
        const int n = static_cast<int>(selector.steps.size());
        // Settle the construction's and the set-up's changes (each may wait for the fade before it).
        heardResponse(*plugin, 4 * selector.settle, {});
        turnThroughEveryPosition(*plugin, selector.index, selector.steps, [&](float value, int, int previous) {
            std::vector<double> expected, neighbour;
            for (double hz : kFrequencies)
            {
                expected.push_back(selector.network(stored(value), hz));
                if (previous >= 0)
                    neighbour.push_back(selector.network((previous + 0.5) / n, hz));
            }
            EXPECT_LT(largestDeviation(heardResponse(*plugin, selector.settle, kFrequencies), expected),
                      selector.tolerance);
            if (previous >= 0)
            {
                EXPECT_GT(largestDeviation(neighbour, expected), 2.0 * selector.tolerance) << "from position " << previous;
            }
        });
    }
}

namespace {

// The complex gain at 1 kHz a host hears on both channels: a 0.01 sine, 0.3 s for the stage to settle on it,
// then 100 periods measured.
std::array<Complex, 2> heardGainAt1kHz(HostedPlugin& plugin)
{
    const double f = 1000.0;
    const size_t settle = 13230, measured = 4410;
    Stereo input(2, std::vector<float>(settle + measured));
    for (size_t i = 0; i < input[0].size(); ++i)
        input[0][i] = input[1][i] = static_cast<float>(0.01 * std::sin(2.0 * M_PI * f * static_cast<double>(i) / kRate));
    const Stereo output = play(plugin, input);
    std::array<Complex, 2> gain;
    for (int c = 0; c < 2; ++c)
    {
        Complex in = 0.0, out = 0.0;
        for (size_t i = settle; i < settle + measured; ++i)
        {
            const Complex phasor = std::polar(1.0, -2.0 * M_PI * f * static_cast<double>(i) / kRate);
            in += static_cast<double>(input[static_cast<size_t>(c)][i]) * phasor;
            out += static_cast<double>(output[static_cast<size_t>(c)][i]) * phasor;
        }
        gain[static_cast<size_t>(c)] = out / in;
    }
    return gain;
}

// The tube stage's gain at 1 kHz with ECC88 running at `rate`: the input scale 0.065849, the circuit
// linearised at the tube's operating point, its level (-4 dB) and the inversion undone; `delay` samples of the
// host rate later.
Complex ecc88Gain(double rate, int delay)
{
    const double f = 1000.0;
    const Complex circuit =
        srppreference::linearisedCircuit(3).voltageAtHz("out", srppreference::warpedFrequency(f, rate));
    return -0.065849 * std::pow(10.0, -4.0 / 20.0) * circuit * std::polar(1.0, -2.0 * M_PI * f * delay / kRate);
}

// A hot 441 Hz tone, six periods, that drives the tubes into their curvature.
std::vector<float> hotTone()
{
    std::vector<float> x(600);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(8.0 * std::sin(2.0 * M_PI * 441.0 * static_cast<double>(i) / kRate));
    return x;
}

// The tube stage with the given type (0 ECC81 .. 3 ECC88) from its operating point on `x` at the host rate,
// solved from the tube's published plate law: the input scale 0.065849, the circuit, the type's level (-2,
// 6.5, 2.1 and -4 dB) with the inversion undone.
std::vector<double> tubeStage(int type, const std::vector<float>& x)
{
    const double levels[4] = {-2.0, 6.5, 2.1, -4.0};
    srppreference::TransientReference circuit(type, kRate, srppreference::operatingPoint(type));
    std::vector<double> y;
    for (float v : x)
        y.push_back(-std::pow(10.0, levels[type] / 20.0) * static_cast<double>(circuit.process(0.065849 * v)));
    return y;
}

// The largest difference between two signals relative to the largest magnitude of `reference`.
double largestDeviation(const std::vector<float>& a, const std::vector<double>& reference)
{
    double largest = 0.0, deviation = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        largest = std::max(largest, std::fabs(reference[i]));
        deviation = std::max(deviation, std::fabs(static_cast<double>(a[i]) - reference[i]));
    }
    return deviation / largest;
}

} // namespace

// The tube menu position by position as a host turns it (the tube stage alone, without oversampling): the
// display names the tube, and a hot tone played right after the move is heard as that tube's circuit from its
// operating point within 0.2 % of the tone's peak, while the tube it came from differs by 0.5 % or more.
TEST(SolvaneSelectors, EveryTubeOfTheMenuIsShownAndHeard)
{
    auto plugin = start(alone(kTubeStage, {{kOversampling, 0.0f}, {kTriodeType, 0.5f}}));
    ASSERT_TRUE(plugin);
    const std::vector<float> tone = hotTone();
    turnThroughEveryPosition(*plugin, kTriodeType, {"ECC81", "ECC82", "ECC83", "ECC88"}, [&](float, int type, int previous) {
        const Stereo heard = play(*plugin, {tone, tone});
        const std::vector<double> expected = tubeStage(type, tone);
        for (int c = 0; c < 2; ++c)
            EXPECT_LT(largestDeviation(heard[static_cast<size_t>(c)], expected), 0.002) << "channel " << c;
        if (previous >= 0)
        {
            EXPECT_GT(largestDeviation(heard[0], tubeStage(previous, tone)), 0.005) << "from type " << previous;
        }
    });
}

// The oversampling choice on both sides of its edge: "Off" runs the tube stage at the host rate without
// delay, "2x" at twice the rate, heard as the stage at that rate the reported latency later.
TEST(SolvaneSelectors, BothOversamplingChoicesAreShownAndHeard)
{
    auto plugin = start(alone(kTubeStage, {{kTriodeType, 1.0f}, {kOversampling, 0.0f}}));
    ASSERT_TRUE(plugin);
    turnThroughEveryPosition(*plugin, kOversampling, {"Off", "2x"}, [&](float, int choice, int) {
        const VstInt32 reported = plugin->initialDelay();
        if (choice == 0)
        {
            EXPECT_EQ(reported, 0);
        }
        else
        {
            EXPECT_GT(reported, 0);
        }
        const Complex expected = ecc88Gain(kRate * (choice + 1), reported);
        for (const Complex& heard : heardGainAt1kHz(*plugin))
            EXPECT_LT(std::abs(heard / expected - 1.0), 0.005) << heard;
    });
}
