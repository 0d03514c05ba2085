// Costs of the equaliser sections at 44.1 kHz: ns per sample of each section in its steady state and during a
// cross-fade (both cascades running), microseconds per refactorisation after a knob move (on the audio thread)
// and the knob move itself (on the user-interface thread), and the three sections together in stereo as the
// application runs them, against LSP's 16-band stereo parametric equaliser loaded through the offline host's
// loader and run on the same signal in the same run.
//
// LSP's equaliser passes audio unfiltered while its bands are off, so it runs with its bands on: every band a
// "Bell" (one second-order section per band and channel at slope x1, IIR mode) with +7.2 dB and Q 0.7 at its
// default frequency. Our three sections run about nine sections per channel (RAD-5 three biquads, VOR-1E two
// and a first-order one, DIV-3U three with its high-pass in), so LSP is measured with all 16 bands and with 9.

#include "equaliser/EqualiserSections.h"
#include "tools/vsthost/AudioFile.h"
#include "tools/vsthost/HostedPlugin.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 512;
const char* const kLspEqualiser = "/usr/lib/vst/lsp-plugins/para-equalizer-x16-stereo.so";

const std::vector<double>& noiseBlock()
{
    static const std::vector<double> block = [] {
        std::vector<double> v(kBlock);
        unsigned state = 1;
        for (double& x : v)
        {
            state = state * 1664525u + 1013904223u;
            x = static_cast<double>(state) / 4294967296.0 - 0.5;
        }
        return v;
    }();
    return block;
}

// Settings under which every section filters (DIV-3U with both its high-pass and low-pass in).
void applySettings(RAD5& s)
{
    const float values[] = {1.0f, 0.6f, 0.4f, 0.5f, 0.3f, 0.5f, 0.7f};
    for (int i = 0; i < 7; ++i)
        s.applyParameter(i, values[i]);
}
void applySettings(VOR1E& s)
{
    const float values[] = {1.0f, 0.6f, 0.3f, 0.5f, 0.5f, 0.4f, 0.5f, 0.3f, 0.5f};
    for (int i = 0; i < 9; ++i)
        s.applyParameter(i, values[i]);
}
void applySettings(DIV3U& s)
{
    const float values[] = {1.0f, 0.3f, 0.75f};
    for (int i = 0; i < 3; ++i)
        s.applyParameter(i, values[i]);
}

// Runs the pending refactorisation and lets any fade end.
template <class Section>
void settle(Section& s)
{
    s.model.crossfadeLength = 1;
    double x = 0.0;
    s.process(&x, &x, 1);
    s.process(&x, &x, 1);
}

// Reports the time per sample of `state`'s blocks in ns.
void reportPerSample(benchmark::State& state)
{
    state.counters["ns_per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock * 1e-9,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class Section>
void BM_SectionSteady(benchmark::State& state)
{
    Section section(kRate);
    applySettings(section);
    settle(section);
    const std::vector<double>& input = noiseBlock();
    std::vector<double> output(kBlock);
    for (auto _ : state)
    {
        section.process(input.data(), output.data(), kBlock);
        benchmark::DoNotOptimize(output.data());
    }
    reportPerSample(state);
}

// A fade that never ends: the change moves the roots far enough to fade, and the fade is made endless first.
template <class Section>
void BM_SectionDuringCrossfade(benchmark::State& state, int index, float value)
{
    Section section(kRate);
    applySettings(section);
    settle(section);
    section.model.crossfadeLength = INT_MAX;
    section.applyParameter(index, value);
    const std::vector<double>& input = noiseBlock();
    std::vector<double> output(kBlock);
    section.process(input.data(), output.data(), kBlock);
    if (!section.model.crossfading)
    {
        state.SkipWithError("the change did not start a cross-fade");
        return;
    }
    for (auto _ : state)
    {
        section.process(input.data(), output.data(), kBlock);
        benchmark::DoNotOptimize(output.data());
    }
    reportPerSample(state);
}

// The audio thread's cost of the first sample after a knob move: the refactorisation and one sample.
template <class Section>
void BM_Refactorisation(benchmark::State& state, int index, float a, float b)
{
    Section section(kRate);
    applySettings(section);
    settle(section);
    bool flip = false;
    double x = 0.1;
    for (auto _ : state)
    {
        section.applyParameter(index, flip ? a : b);
        flip = !flip;
        const auto start = std::chrono::steady_clock::now();
        section.process(&x, &x, 1);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        // End a fade the change started, so that the next change refactorises at once.
        section.model.crossfading = false;
        section.model.crossfadePosition = 0.0;
        x = 0.1;
    }
}

// The user-interface thread's cost of a knob move: taper, store, coefficients under the mutex.
template <class Section>
void BM_KnobMove(benchmark::State& state, int index, float a, float b)
{
    Section section(kRate);
    applySettings(section);
    bool flip = false;
    for (auto _ : state)
    {
        section.applyParameter(index, flip ? a : b);
        flip = !flip;
    }
}

// ---- The three sections in stereo against LSP's equaliser -------------------------------------------------------

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The demonstration signal, 5 s of stereo, as a host hands it over (single precision).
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

// Two channels of RAD-5, VOR-1E and DIV-3U in the application's order, with its conversions: the host's floats
// to double, RAD-5 and VOR-1E in place, DIV-3U into the output buffer, back to float.
class ThreeSectionsStereo
{
public:
    ThreeSectionsStereo()
    {
        for (int c = 0; c < 2; ++c)
        {
            rad5[c].reset(new RAD5(kRate));
            vor1e[c].reset(new VOR1E(kRate));
            div3u[c].reset(new DIV3U(kRate));
            applySettings(*rad5[c]);
            applySettings(*vor1e[c]);
            applySettings(*div3u[c]);
            settle(*rad5[c]);
            settle(*vor1e[c]);
            settle(*div3u[c]);
        }
    }

    void process(const float* const* in, float* const* out, int n)
    {
        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < n; ++i)
                work[i] = in[c][i];
            rad5[c]->process(work, work, n);
            vor1e[c]->process(work, work, n);
            div3u[c]->process(work, result, n);
            for (int i = 0; i < n; ++i)
                out[c][i] = static_cast<float>(result[i]);
        }
    }

private:
    std::unique_ptr<RAD5> rad5[2];
    std::unique_ptr<VOR1E> vor1e[2];
    std::unique_ptr<DIV3U> div3u[2];
    double work[kBlock];
    double result[kBlock];
};

// LSP's equaliser with `bands` bands on, started as a host starts it. Null when it is not installed.
std::unique_ptr<HostedPlugin> startLsp(int bands, std::string& error)
{
    HostedPlugin::Options options;
    options.sampleRate = kRate;
    options.blockSize = kBlock;
    std::unique_ptr<HostedPlugin> plugin = HostedPlugin::load(kLspEqualiser, options, error);
    if (!plugin)
        return nullptr;
    plugin->open();
    plugin->setSampleRate(kRate);
    plugin->setBlockSize(kBlock);
    for (int k = 0; k < bands; ++k)
    {
        // Filter type "Bell", gain +7.2 dB, Q 0.7.
        const std::pair<std::string, float> settings[] = {
            {"ft_" + std::to_string(k), 0.175f}, {"g_" + std::to_string(k), 0.6f}, {"q_" + std::to_string(k), 0.007f}};
        for (const auto& s : settings)
        {
            const VstInt32 index = plugin->findParameter(s.first);
            if (index < 0)
            {
                error = "no parameter named " + s.first;
                return nullptr;
            }
            plugin->setParameter(index, s.second);
        }
    }
    plugin->resume();
    return plugin;
}

// CPU seconds per second of audio for process(in, out, n) over the demonstration signal, best of three passes.
template <class Process>
double realTimeFactor(Process process)
{
    std::vector<std::vector<float>> input = demoSignal();
    std::vector<std::vector<float>> output(2, std::vector<float>(kBlock));
    const size_t blocks = input[0].size() / kBlock;
    double best = 0.0;
    for (int pass = 0; pass < 3; ++pass)
    {
        const double start = cpuSeconds();
        for (size_t b = 0; b < blocks; ++b)
        {
            float* ins[2] = {input[0].data() + b * kBlock, input[1].data() + b * kBlock};
            float* outs[2] = {output[0].data(), output[1].data()};
            process(ins, outs, kBlock);
        }
        const double rtf = (cpuSeconds() - start) / (static_cast<double>(blocks * kBlock) / kRate);
        best = pass == 0 ? rtf : std::min(best, rtf);
    }
    return best;
}

double lspRealTimeFactor(int bands)
{
    std::string error;
    std::unique_ptr<HostedPlugin> lsp = startLsp(bands, error);
    if (!lsp)
        return 0.0;
    return realTimeFactor([&](float** in, float** out, int n) { lsp->process(in, out, n); });
}

void BM_ThreeSectionsStereo(benchmark::State& state)
{
    ThreeSectionsStereo sections;
    // Measured in this run, before ours, on the same signal.
    static const double lsp16 = lspRealTimeFactor(16);
    static const double lsp9 = lspRealTimeFactor(9);

    std::vector<std::vector<float>> input = demoSignal();
    std::vector<std::vector<float>> output(2, std::vector<float>(kBlock));
    const size_t frames = input[0].size();
    size_t position = 0;
    for (auto _ : state)
    {
        if (position + kBlock > frames)
            position = 0;
        const float* ins[2] = {input[0].data() + position, input[1].data() + position};
        float* outs[2] = {output[0].data(), output[1].data()};
        sections.process(ins, outs, kBlock);
        benchmark::ClobberMemory();
        position += kBlock;
    }
    const double ours =
        realTimeFactor([&](float** in, float** out, int n) { sections.process(in, out, n); });
    const double processed = static_cast<double>(state.iterations()) * kBlock;
    const auto perUnit = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;
    state.counters["time_per_frame"] = benchmark::Counter(processed, perUnit);
    state.counters["rtf"] = ours;
    if (lsp16 > 0.0)
    {
        state.counters["lsp16_rtf"] = lsp16;
        state.counters["vs_lsp16"] = ours / lsp16;
    }
    if (lsp9 > 0.0)
    {
        state.counters["lsp9_rtf"] = lsp9;
        state.counters["vs_lsp9"] = ours / lsp9;
    }
}

} // namespace

BENCHMARK_TEMPLATE(BM_SectionSteady, RAD5);
BENCHMARK_TEMPLATE(BM_SectionSteady, VOR1E);
BENCHMARK_TEMPLATE(BM_SectionSteady, DIV3U);

namespace {

// The benchmarks with arguments, registered by name.
const int registered = [] {
    using benchmark::RegisterBenchmark;
    using benchmark::State;
    // Each change moves a resonance or a corner far enough to cross-fade.
    RegisterBenchmark("BM_SectionDuringCrossfade<RAD5>/mid_frequency",
                      [](State& s) { BM_SectionDuringCrossfade<RAD5>(s, 5, 0.9f); });
    RegisterBenchmark("BM_SectionDuringCrossfade<VOR1E>/boost_frequency",
                      [](State& s) { BM_SectionDuringCrossfade<VOR1E>(s, 3, 0.9f); });
    RegisterBenchmark("BM_SectionDuringCrossfade<DIV3U>/low_pass_step",
                      [](State& s) { BM_SectionDuringCrossfade<DIV3U>(s, 2, 0.95f); });
    // A pot on each (a selector on DIV-3U, which has no pot).
    RegisterBenchmark("BM_Refactorisation<RAD5>/lo_boost", [](State& s) { BM_Refactorisation<RAD5>(s, 1, 0.3f, 0.7f); })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    RegisterBenchmark("BM_Refactorisation<VOR1E>/hi_boost", [](State& s) { BM_Refactorisation<VOR1E>(s, 1, 0.3f, 0.7f); })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    RegisterBenchmark("BM_Refactorisation<DIV3U>/low_pass_step",
                      [](State& s) { BM_Refactorisation<DIV3U>(s, 2, 0.5f, 0.75f); })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    RegisterBenchmark("BM_KnobMove<RAD5>/lo_boost", [](State& s) { BM_KnobMove<RAD5>(s, 1, 0.3f, 0.7f); });
    RegisterBenchmark("BM_KnobMove<VOR1E>/hi_boost", [](State& s) { BM_KnobMove<VOR1E>(s, 1, 0.3f, 0.7f); });
    RegisterBenchmark("BM_KnobMove<DIV3U>/low_pass_step", [](State& s) { BM_KnobMove<DIV3U>(s, 2, 0.5f, 0.75f); });
    RegisterBenchmark("BM_ThreeSectionsStereo", BM_ThreeSectionsStereo)->Unit(benchmark::kMicrosecond);
    return 0;
}();

} // namespace
