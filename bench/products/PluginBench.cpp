// Each product plug-in loaded through the offline host's loader and run as a host runs it:
// stereo audio at 44.1 kHz in blocks of 512 frames, single precision. Reports the time per
// stereo frame and the real-time factor (CPU seconds per second of stereo audio) at the
// default settings (the Init program: mono, 2x oversampling), at the heaviest oversampling
// (8x), and both again in stereo mode, where each channel runs its own engine.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/vsthost/AudioFile.h"
#include "tools/vsthost/HostedPlugin.h"

namespace
{
constexpr double kRate = 44100.0;
constexpr VstInt32 kBlock = 512;

// The guitar-like demonstration signal, 5 s, as the host hands it over.
const std::vector<std::vector<float>>& demoSignal()
{
    static const std::vector<std::vector<float>> signal = [] {
        const AudioData demo = makeDemoSignal(5.0, kRate);
        std::vector<std::vector<float>> channels;
        for (const auto& channel : demo.channels)
            channels.emplace_back(channel.begin(), channel.end());
        return channels;
    }();
    return signal;
}

// Parameters by name and normalised value, applied after the Init program.
using Settings = std::vector<std::pair<std::string, float>>;

void runPlugin(benchmark::State& state, const std::string& path, const Settings& settings)
{
    std::string error;
    HostedPlugin::Options options;
    options.sampleRate = kRate;
    options.blockSize = kBlock;
    std::unique_ptr<HostedPlugin> plugin = HostedPlugin::load(path, options, error);
    if (!plugin)
    {
        state.SkipWithError(error.c_str());
        return;
    }
    plugin->open();
    plugin->setSampleRate(static_cast<float>(kRate));
    plugin->setBlockSize(kBlock);
    for (const auto& setting : settings)
    {
        const VstInt32 index = plugin->findParameter(setting.first);
        if (index < 0)
        {
            state.SkipWithError(("no parameter named " + setting.first).c_str());
            return;
        }
        plugin->setParameter(index, setting.second);
    }
    plugin->resume();

    std::vector<std::vector<float>> input = demoSignal();
    std::vector<std::vector<float>> output(2, std::vector<float>(kBlock));
    const std::size_t frames = input[0].size();
    std::size_t position = 0;
    for (auto _ : state)
    {
        if (position + kBlock > frames)
            position = 0;
        float* ins[2] = {input[0].data() + position, input[1].data() + position};
        float* outs[2] = {output[0].data(), output[1].data()};
        plugin->process(ins, outs, kBlock);
        benchmark::ClobberMemory();
        position += kBlock;
    }
    const double processed = static_cast<double>(state.iterations()) * kBlock;
    const auto perUnit = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;
    state.counters["time_per_frame"] = benchmark::Counter(processed, perUnit);
    state.counters["rtf"] = benchmark::Counter(processed / kRate, perUnit);
}

const Settings kDefault = {};
const Settings kHeaviest = {{"Oversampling", 1.0f}};
} // namespace

BENCHMARK_CAPTURE(runPlugin, Ferrick_default, FERRICK_PLUGIN, kDefault)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runPlugin, Ferrick_8x, FERRICK_PLUGIN, kHeaviest)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runPlugin, Ferrick_stereo, FERRICK_PLUGIN, Settings{{"Mode", 1.0f}})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runPlugin, Ferrick_stereo_8x, FERRICK_PLUGIN, Settings{{"Mode", 1.0f}, {"Oversampling", 1.0f}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runPlugin, Kestrin_default, KESTRIN_PLUGIN, kDefault)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runPlugin, Kestrin_8x, KESTRIN_PLUGIN, kHeaviest)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runPlugin, Kestrin_stereo, KESTRIN_PLUGIN, Settings{{"Plugin Mode", 1.0f}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runPlugin, Kestrin_stereo_8x, KESTRIN_PLUGIN,
                  Settings{{"Plugin Mode", 1.0f}, {"Oversampling", 1.0f}})
    ->Unit(benchmark::kMicrosecond);
