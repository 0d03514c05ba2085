#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "application/SolvaneApplication.h"
#include "tests/pedals_support/TestSignals.h"

// The application's audio chain as a host drives it: stereo float blocks through processReplacing, with
// the default program (VOR-1E and RAD-5 on, DIV-3U passing through with both filters "Off", the ECC88
// tube stage on), at 44.1 kHz; and the same chain with sections that pass their input on, which shows
// what the sections cost.
// Arguments: oversampling 0 ("Off") or 1 ("2x"); the host block length in frames.
// Counters: time per stereo frame and the real-time factor (processing time over the audio's duration).
namespace {

constexpr double rate = 44100.0;

// Equaliser sections that pass their input on: the chain without their cost (tube stage, oversampler,
// levels, routing and the recovery check).
class PassSection
{
public:
    explicit PassSection(float) {}
    void setSampleRate(float) {}
    void applyParameter(int, float) {}
    void reset() {}
    void process(const double* in, double* out, int n)
    {
        if (in != out)
            std::copy(in, in + n, out);
    }
};

template <class Application>
void ApplicationBlocks(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(1));
    Application app;
    app.setSampleRate(static_cast<float>(rate));
    app.setBlockSize(block);
    const float oversampling = static_cast<float>(state.range(0));
    app.parameters[23]->setNormalizedValue(oversampling);
    app.setParameter(23, oversampling);

    // One second of notes, the right channel a quarter of a second behind the left.
    const std::vector<double> notes = PedalTestSignals::guitarNotes(0.5, rate, static_cast<std::size_t>(rate));
    const std::vector<float> input(notes.begin(), notes.end());
    const std::size_t length = input.size() - input.size() / 4 - static_cast<std::size_t>(block);
    std::vector<float> outLeft(block), outRight(block);
    float* outs[2] = {outLeft.data(), outRight.data()};
    std::size_t position = 0;
    long long frames = 0;
    for (auto _ : state)
    {
        if (position > length)
            position = 0;
        float* ins[2] = {const_cast<float*>(input.data()) + input.size() / 4 + position,
                         const_cast<float*>(input.data()) + position};
        MultichannelAudioBuffer<float> buffer(2, 2, block, ins, outs);
        app.processReplacing(buffer);
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::DoNotOptimize(outRight.data());
        benchmark::ClobberMemory();
        position += static_cast<std::size_t>(block);
        frames += block;
    }
    const auto perFrame = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;
    state.counters["time_per_frame"] = benchmark::Counter(double(frames), perFrame);
    state.counters["rtf"] = benchmark::Counter(double(frames) / rate, perFrame);
}

using ChainWithoutSections = TSolvaneApplication<PassSection, PassSection, PassSection>;

// What a host pays for creating the application while it scans its plug-ins.
void ApplicationConstruction(benchmark::State& state)
{
    for (auto _ : state)
    {
        SolvaneApplication app;
        benchmark::DoNotOptimize(&app);
    }
}

} // namespace

BENCHMARK_TEMPLATE(ApplicationBlocks, SolvaneApplication)
    ->ArgNames({"oversampling", "block"})
    ->ArgsProduct({{0, 1}, {64, 512}});
BENCHMARK_TEMPLATE(ApplicationBlocks, ChainWithoutSections)
    ->ArgNames({"oversampling", "block"})
    ->ArgsProduct({{0, 1}, {64, 512}});
BENCHMARK(ApplicationConstruction)->Unit(benchmark::kMillisecond);
