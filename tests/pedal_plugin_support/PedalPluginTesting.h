#pragma once

// Helpers of the pedal plug-in tests: the plug-ins driven through the offline host's loader as
// a host drives them, and the small-signal responses of the pedals' circuits evaluated directly
// from their schematics (the oracles of the gain tests).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "tests/pedals_support/TestSignals.h"
#include "tools/vsthost/HostedPlugin.h"

namespace PedalPluginTesting
{

using PedalTestSignals::pi;

// Loads the module and starts it the usual way: open, sample rate, block size, resume.
inline std::unique_ptr<HostedPlugin> start(const std::string& path, float rate = 44100.0f, VstInt32 block = 512,
                                           bool doublePrecision = false)
{
    std::string error;
    std::unique_ptr<HostedPlugin> plugin = HostedPlugin::load(path, error);
    EXPECT_TRUE(plugin) << error;
    if (!plugin)
        return plugin;
    plugin->open();
    plugin->setSampleRate(rate);
    plugin->setBlockSize(block);
    if (doublePrecision)
    {
        EXPECT_TRUE(plugin->setDoublePrecision(true));
    }
    plugin->resume();
    return plugin;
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
    std::size_t done = 0;
    for (std::size_t k = 0; done < frames; ++k)
    {
        const VstInt32 n = static_cast<VstInt32>(
            std::min<std::size_t>(static_cast<std::size_t>(blocks[k % blocks.size()]), frames - done));
        Sample* ins[2] = {input[0].data() + done, input[1].data() + done};
        Sample* outs[2] = {output[0].data() + done, output[1].data() + done};
        plugin.process(ins, outs, n);
        done += static_cast<std::size_t>(n);
    }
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

} // namespace SmallSignal

} // namespace PedalPluginTesting
