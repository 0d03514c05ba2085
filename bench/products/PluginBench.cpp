// Each product plug-in loaded through the offline host's loader and run as a host runs it:
// stereo audio at 44.1 kHz in blocks of 512 frames, single precision. Reports the time per
// stereo frame and the real-time factor (CPU seconds per second of stereo audio) at the
// default settings (the Init program: mono, 2x oversampling; Dovrel's and Quillon's 4x), at the heaviest
// oversampling (8x), and both again in stereo mode, where each channel runs its own engine.
// Dovrel is also run at each of its factors, Quillon at each factor with each of its tube types,
// Zorvat on each of its three channels at each factor (its default: Clean at 4x), and their
// construction (what a host pays for each instance while scanning) is timed.
//
// Each product is compared, in the same run, with the plug-in a user would load in its place
// (the peer): Debian's ZamTube for the amplifiers and pedals (a mono tube stage with a
// tonestack, run as two instances for stereo), for Solvane both ZamTube (its tube stage) and
// LSP's 16-band parametric equaliser with its bands on. A benchmark whose peer is installed
// also reports the peer's real-time factor ("peer_rtf") and "vs_peer": its real-time factor
// divided by the peer's, both measured in the same loop, block for block, on the same signal.
// Each product's heaviest stereo setting against ZamTube (the README's figures): the rows
// matching 'stereo_8x|stereo_Lead_8x|every_section_ECC83_2x_stereo$'. Solvane's instantiation
// (what a scanning host pays) is measured too.
//
// The first instance, module load included, is what a host pays for every plug-in it scans and for
// every project it opens: FirstInstance_<product> runs it as a process of its own (the
// first_instance_probe beside this program: load, entry, open, close, unload), each time right
// before the same process with ZamTube, and reports both medians of the processes' CPU time
// (user and system) and their ratio, "vs_peer".
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <map>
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

// The peers, as Debian installs them.
const char* const kZamTube = "/usr/lib/vst/ZamTube-vst.so";
const char* const kLspEqualiser = "/usr/lib/vst/lsp-plugins/para-equalizer-x16-stereo.so";

// One or more instances of a plug-in (a mono peer runs twice for stereo), started as a host
// starts them. Empty, with the reason in error, when the module cannot be loaded or a setting
// names no parameter.
std::vector<std::unique_ptr<HostedPlugin>> startInstances(const std::string& path, const Settings& settings,
                                                          std::string& error)
{
    std::vector<std::unique_ptr<HostedPlugin>> instances;
    HostedPlugin::Options options;
    options.sampleRate = kRate;
    options.blockSize = kBlock;
    do
    {
        std::unique_ptr<HostedPlugin> plugin = HostedPlugin::load(path, options, error);
        if (!plugin)
            return {};
        plugin->open();
        plugin->setSampleRate(static_cast<float>(kRate));
        plugin->setBlockSize(kBlock);
        for (const auto& setting : settings)
        {
            const VstInt32 index = plugin->findParameter(setting.first);
            if (index < 0)
            {
                error = "no parameter named " + setting.first;
                return {};
            }
            plugin->setParameter(index, setting.second);
        }
        plugin->resume();
        instances.push_back(std::move(plugin));
    } while (instances.back()->numInputs() < 2 && instances.size() < 2);
    return instances;
}

// Processes one stereo block at position through the instances (one instance per channel
// for a mono plug-in).
void processBlock(std::vector<std::unique_ptr<HostedPlugin>>& instances, std::vector<std::vector<float>>& input,
                  std::vector<std::vector<float>>& output, std::size_t position)
{
    if (instances.size() == 1)
    {
        float* ins[2] = {input[0].data() + position, input[1].data() + position};
        float* outs[2] = {output[0].data(), output[1].data()};
        instances[0]->process(ins, outs, kBlock);
        return;
    }
    for (std::size_t channel = 0; channel < 2; ++channel)
    {
        float* ins[1] = {input[channel].data() + position};
        float* outs[1] = {output[channel].data()};
        instances[channel]->process(ins, outs, kBlock);
    }
}

// CPU seconds this thread has run.
double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// One benchmark: the plug-in at path with settings, and its ratio to the peer with its settings
// (or none). The peer runs in the same loop, a block of the peer after each block of the plug-in
// on the same signal, each block's CPU time taken apart: a machine whose load changes while the
// benchmark runs (other programs, the clock speed) changes both alike, so the ratio holds where
// either time alone would not.
void runPluginAgainst(benchmark::State& state, const std::string& path, const Settings& settings, const char* peer,
                      const Settings& peerSettings)
{
    std::string error;
    std::vector<std::unique_ptr<HostedPlugin>> instances = startInstances(path, settings, error);
    if (instances.empty())
    {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<std::unique_ptr<HostedPlugin>> peers;
    if (peer)
        peers = startInstances(peer, peerSettings, error); // none when the peer is not installed

    std::vector<std::vector<float>> input = demoSignal();
    std::vector<std::vector<float>> output(2, std::vector<float>(kBlock));
    const std::size_t frames = input[0].size();
    std::size_t position = 0;
    double cpu = 0.0;
    double peerCpu = 0.0;
    for (auto _ : state)
    {
        if (position + kBlock > frames)
            position = 0;
        const double start = threadCpuSeconds();
        processBlock(instances, input, output, position);
        benchmark::ClobberMemory();
        const double end = threadCpuSeconds();
        cpu += end - start;
        if (!peers.empty())
        {
            processBlock(peers, input, output, position);
            benchmark::ClobberMemory();
            peerCpu += threadCpuSeconds() - end;
        }
        position += kBlock;
    }
    const double seconds = static_cast<double>(state.iterations()) * kBlock / kRate;
    if (seconds <= 0.0)
        return;
    state.counters["time_per_frame"] = cpu / (seconds * kRate);
    state.counters["rtf"] = cpu / seconds;
    if (peerCpu > 0.0)
    {
        state.counters["peer_rtf"] = peerCpu / seconds;
        state.counters["vs_peer"] = cpu / peerCpu;
    }
}

// The same against a peer at its default settings.
void runPlugin(benchmark::State& state, const std::string& path, const Settings& settings, const char* peer)
{
    runPluginAgainst(state, path, settings, peer, {});
}

// What a host pays for each instance while it scans: loading the module, creating and opening the
// effect, closing it and unloading the module.
void instantiate(benchmark::State& state, const std::string& path)
{
    for (auto _ : state)
    {
        std::string error;
        std::unique_ptr<HostedPlugin> plugin = HostedPlugin::load(path, error);
        if (!plugin)
        {
            state.SkipWithError(error.c_str());
            return;
        }
        plugin->open();
        plugin->close();
    }
}

const Settings kDefault = {};
const Settings kHeaviest = {{"Oversampling", 1.0f}};

// Solvane with every section working (VOR-1E and RAD-5 boosting and cutting, DIV-3U's high-pass at
// 80 Hz and low-pass at 10 kHz), the tube stage on with an ECC83 pair, 2x oversampling, stereo.
const Settings kSolvaneEverySection = {
    {"VOR Power", 1.0f},   {"VOR Hi Boost", 0.6f},  {"VOR Hi Cut", 0.2f},   {"VOR Lo Boost", 0.5f},
    {"VOR Lo Cut", 0.1f},  {"RAD Power", 1.0f},     {"RAD Lo Boost", 0.5f}, {"RAD Mid Cut", 0.3f},
    {"RAD Hi Boost", 0.4f}, {"DIV Power", 1.0f},    {"DIV HP Freq.", 0.2f}, {"DIV LP Freq.", 0.7f},
    {"Tube Stage", 1.0f},  {"Triode Type", 0.5f},   {"Oversampling", 1.0f}, {"Mode", 1.0f}};

// LSP's equaliser passes audio unfiltered while its bands are off: all 16 bands on, each a "Bell"
// (one second-order section per band and channel) with +7.2 dB and Q 0.7 at its default frequency.
Settings lspBandsOn()
{
    Settings settings;
    for (int k = 0; k < 16; ++k)
    {
        settings.push_back({"ft_" + std::to_string(k), 0.175f});
        settings.push_back({"g_" + std::to_string(k), 0.6f});
        settings.push_back({"q_" + std::to_string(k), 0.007f});
    }
    return settings;
}
} // namespace

// The peers on their own, for reference.
BENCHMARK_CAPTURE(runPlugin, ZamTube_two_mono, kZamTube, kDefault, nullptr)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runPlugin, LspParametricEqualiser16_stereo, kLspEqualiser, kDefault, nullptr)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runPlugin, LspParametricEqualiser16_stereo_bands_on, kLspEqualiser, lspBandsOn(), nullptr)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(runPlugin, Solvane_default, SOLVANE_PLUGIN, kDefault, kZamTube)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runPlugin, Solvane_every_section_ECC83_2x_stereo, SOLVANE_PLUGIN, kSolvaneEverySection, kZamTube)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runPluginAgainst, Solvane_every_section_ECC83_2x_stereo_vs_LSP16, SOLVANE_PLUGIN,
                  kSolvaneEverySection, kLspEqualiser, lspBandsOn())
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(instantiate, Solvane_instantiation, SOLVANE_PLUGIN)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(runPlugin, Ferrick_default, FERRICK_PLUGIN, kDefault, kZamTube)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runPlugin, Ferrick_8x, FERRICK_PLUGIN, kHeaviest, kZamTube)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runPlugin, Ferrick_stereo, FERRICK_PLUGIN, Settings{{"Mode", 1.0f}}, kZamTube)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runPlugin, Ferrick_stereo_8x, FERRICK_PLUGIN, Settings{{"Mode", 1.0f}, {"Oversampling", 1.0f}},
                  kZamTube)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runPlugin, Kestrin_default, KESTRIN_PLUGIN, kDefault, kZamTube)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runPlugin, Kestrin_8x, KESTRIN_PLUGIN, kHeaviest, kZamTube)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runPlugin, Kestrin_stereo, KESTRIN_PLUGIN, Settings{{"Plugin Mode", 1.0f}}, kZamTube)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runPlugin, Kestrin_stereo_8x, KESTRIN_PLUGIN,
                  Settings{{"Plugin Mode", 1.0f}, {"Oversampling", 1.0f}}, kZamTube)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(runPlugin, Dovrel_default, DOVREL_PLUGIN, kDefault, kZamTube)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runPlugin, Dovrel_2x, DOVREL_PLUGIN, Settings{{"Oversampling", 0.0f}}, kZamTube)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runPlugin, Dovrel_8x, DOVREL_PLUGIN, kHeaviest, kZamTube)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runPlugin, Dovrel_stereo, DOVREL_PLUGIN, Settings{{"Plugin Mode", 1.0f}}, kZamTube)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runPlugin, Dovrel_stereo_2x, DOVREL_PLUGIN,
                  Settings{{"Plugin Mode", 1.0f}, {"Oversampling", 0.0f}}, kZamTube)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runPlugin, Dovrel_stereo_8x, DOVREL_PLUGIN,
                  Settings{{"Plugin Mode", 1.0f}, {"Oversampling", 1.0f}}, kZamTube)
    ->Unit(benchmark::kMicrosecond);

// Quillon at each factor with each tube type (mono, as its Init program), and in stereo.
BENCHMARK_CAPTURE(runPlugin, Quillon_default, QUILLON_PLUGIN, kDefault, kZamTube)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runPlugin, Quillon_2x, QUILLON_PLUGIN, Settings{{"Oversampling", 0.0f}}, kZamTube)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runPlugin, Quillon_8x, QUILLON_PLUGIN, kHeaviest, kZamTube)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runPlugin, Quillon_EL34_2x, QUILLON_PLUGIN, Settings{{"Tubes", 0.0f}, {"Oversampling", 0.0f}},
                  kZamTube)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runPlugin, Quillon_EL34_4x, QUILLON_PLUGIN, Settings{{"Tubes", 0.0f}}, kZamTube)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runPlugin, Quillon_EL34_8x, QUILLON_PLUGIN, Settings{{"Tubes", 0.0f}, {"Oversampling", 1.0f}},
                  kZamTube)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runPlugin, Quillon_KT88_2x, QUILLON_PLUGIN, Settings{{"Tubes", 1.0f}, {"Oversampling", 0.0f}},
                  kZamTube)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runPlugin, Quillon_KT88_4x, QUILLON_PLUGIN, Settings{{"Tubes", 1.0f}}, kZamTube)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runPlugin, Quillon_KT88_8x, QUILLON_PLUGIN, Settings{{"Tubes", 1.0f}, {"Oversampling", 1.0f}},
                  kZamTube)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runPlugin, Quillon_stereo, QUILLON_PLUGIN, Settings{{"Mode", 1.0f}}, kZamTube)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runPlugin, Quillon_stereo_2x, QUILLON_PLUGIN, Settings{{"Mode", 1.0f}, {"Oversampling", 0.0f}},
                  kZamTube)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runPlugin, Quillon_stereo_8x, QUILLON_PLUGIN, Settings{{"Mode", 1.0f}, {"Oversampling", 1.0f}},
                  kZamTube)
    ->Unit(benchmark::kMicrosecond);

// Zorvat: each channel (the Init program selects Clean) at 2x, 4x (the default) and 8x, in mono;
// the default and the heaviest setting again in stereo.
#define ZORVAT_ROW(name, ...)                                                                                     \
    BENCHMARK_CAPTURE(runPlugin, Zorvat_##name, ZORVAT_PLUGIN, Settings __VA_ARGS__, kZamTube)                     \
        ->Unit(benchmark::kMicrosecond)
ZORVAT_ROW(Clean_2x, {{"Oversampling", 0.0f}});
ZORVAT_ROW(Clean_4x_default, {});
ZORVAT_ROW(Clean_8x, {{"Oversampling", 1.0f}});
ZORVAT_ROW(Rhythm_2x, {{"Channel", 0.5f}, {"Oversampling", 0.0f}});
ZORVAT_ROW(Rhythm_4x, {{"Channel", 0.5f}});
ZORVAT_ROW(Rhythm_8x, {{"Channel", 0.5f}, {"Oversampling", 1.0f}});
ZORVAT_ROW(Lead_2x, {{"Channel", 1.0f}, {"Oversampling", 0.0f}});
ZORVAT_ROW(Lead_4x, {{"Channel", 1.0f}});
ZORVAT_ROW(Lead_8x, {{"Channel", 1.0f}, {"Oversampling", 1.0f}});
ZORVAT_ROW(stereo_Clean_4x, {{"Mode", 1.0f}});
ZORVAT_ROW(stereo_Lead_8x, {{"Mode", 1.0f}, {"Channel", 1.0f}, {"Oversampling", 1.0f}});
#undef ZORVAT_ROW

namespace
{
// One instance created and deleted as a scanning host does (load once, then open, set the rate
// and block size, close): milliseconds per instance.
void constructPlugin(benchmark::State& state, const std::string& path)
{
    HostedPlugin::Options options;
    options.sampleRate = kRate;
    options.blockSize = kBlock;
    for (auto _ : state)
    {
        std::string error;
        std::unique_ptr<HostedPlugin> plugin = HostedPlugin::load(path, options, error);
        if (!plugin)
        {
            state.SkipWithError(error.c_str());
            return;
        }
        plugin->open();
        plugin->setSampleRate(static_cast<float>(kRate));
        plugin->setBlockSize(kBlock);
    }
}
} // namespace

BENCHMARK_CAPTURE(constructPlugin, Dovrel_instance, DOVREL_PLUGIN)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(constructPlugin, Quillon_instance, QUILLON_PLUGIN)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(constructPlugin, Zorvat_instance, ZORVAT_PLUGIN)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(constructPlugin, ZamTube_instance, kZamTube)->Unit(benchmark::kMillisecond);

namespace
{
extern "C" char** environ;

// CPU seconds (user and system) of one run of the probe on the module, as a process of its own;
// negative when it could not run or failed.
double probeProcessSeconds(const char* module)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The modules' diagnostics are not the benchmark's output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* const arguments[] = {const_cast<char*>(FIRST_INSTANCE_PROBE), const_cast<char*>(module), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, FIRST_INSTANCE_PROBE, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1.0;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The product's first instance as a process of its own, each run followed by the peer's.
void firstInstance(benchmark::State& state, const char* path)
{
    std::vector<double> own;
    std::vector<double> peer;
    for (auto _ : state)
    {
        const double product = probeProcessSeconds(path);
        const double zamTube = probeProcessSeconds(kZamTube);
        if (product < 0.0 || zamTube < 0.0)
        {
            state.SkipWithError(product < 0.0 ? "the module does not load, open and close" : "ZamTube not installed");
            return;
        }
        state.SetIterationTime(product);
        own.push_back(product);
        peer.push_back(zamTube);
    }
    state.counters["cpu_ms"] = 1e3 * median(own);
    state.counters["peer_cpu_ms"] = 1e3 * median(peer);
    state.counters["vs_peer"] = median(own) / median(peer);
}
} // namespace

// Whole processes: enough runs of each for steady medians on a loaded machine.
#define FIRST_INSTANCE(name, path)                                                                             \
    BENCHMARK_CAPTURE(firstInstance, FirstInstance_##name, path)                                               \
        ->UseManualTime()                                                                                     \
        ->Iterations(40)                                                                                      \
        ->Unit(benchmark::kMillisecond)
FIRST_INSTANCE(Solvane, SOLVANE_PLUGIN);
FIRST_INSTANCE(Ferrick, FERRICK_PLUGIN);
FIRST_INSTANCE(Kestrin, KESTRIN_PLUGIN);
FIRST_INSTANCE(Zorvat, ZORVAT_PLUGIN);
FIRST_INSTANCE(Quillon, QUILLON_PLUGIN);
FIRST_INSTANCE(Dovrel, DOVREL_PLUGIN);
#undef FIRST_INSTANCE
