#include <benchmark/benchmark.h>

#include <vector>

#include "equaliser/SRPPStage.h"
#include "tests/equaliser_srpp/NewtonIterations.h"
#include "tests/pedals_support/TestSignals.h"

// One tube stage processing blocks of 512 host frames (1024 samples at 2x), as the application runs it.
// Arguments: tube type 0..3 (ECC81, ECC82, ECC83, ECC88); oversampling factor 1 or 2 of a 44.1 kHz host;
// level 0 a guitar phrase peaking near full scale, 1 the same 12 dB hotter, 2 24 dB hotter.
// Counters: time per sample, the real-time factor of the two stages of stereo audio at that rate, and the
// mean and largest number of Newton iterations per sample over the same input (counted in a separate run).
namespace {

void SRPPStageBlocks(benchmark::State& state)
{
    const int type = static_cast<int>(state.range(0));
    const double fs = 44100.0 * double(state.range(1));
    const double amplitudes[] = {1.0, 4.0, 16.0};
    const std::vector<double> input = PedalTestSignals::guitarNotes(amplitudes[state.range(2)], fs, std::size_t(fs));
    const int block = 512 * static_cast<int>(state.range(1));

    {
        std::vector<double> grid = input;
        for (double& x : grid)
            x *= SRPPStage::inputScale;
        srppreference::CountedCircuit counted(type, fs);
        const srppreference::IterationHistogram h = counted.run(grid);
        state.counters["iterations_mean"] = h.mean;
        state.counters["iterations_max"] = h.largest;
    }

    SRPPStage stage(static_cast<float>(fs));
    stage.setSampleRate(static_cast<float>(fs));
    stage.applyParameter(1, 0.25f * float(type) + 0.1f);
    std::vector<double> in(static_cast<std::size_t>(block)), out(in.size());
    std::size_t position = 0;
    long long samples = 0;
    for (auto _ : state)
    {
        if (position + in.size() > input.size())
            position = 0;
        std::copy(input.begin() + long(position), input.begin() + long(position + in.size()), in.begin());
        position += in.size();
        stage.process(in.data(), out.data(), block);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        samples += block;
    }
    const auto perSample = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;
    state.counters["time_per_sample"] = benchmark::Counter(double(samples), perSample);
    state.counters["rtf_stereo"] = benchmark::Counter(double(samples) / (2.0 * fs), perSample);
}

// Two stages of the type as the application runs them in stereo: both channels' circuits solved side by side
// (the right channel a quarter of a second behind the left). Counters per stereo frame.
void SRPPStagePairBlocks(benchmark::State& state)
{
    const int type = static_cast<int>(state.range(0));
    const double fs = 44100.0 * double(state.range(1));
    const double amplitudes[] = {1.0, 4.0, 16.0};
    const std::vector<double> input = PedalTestSignals::guitarNotes(amplitudes[state.range(2)], fs, std::size_t(fs));
    const int block = 512 * static_cast<int>(state.range(1));
    const std::size_t lag = static_cast<std::size_t>(fs / 4.0);

    SRPPStage left(static_cast<float>(fs)), right(static_cast<float>(fs));
    for (SRPPStage* stage : {&left, &right})
    {
        stage->setSampleRate(static_cast<float>(fs));
        stage->applyParameter(1, 0.25f * float(type) + 0.1f);
    }
    std::vector<double> inL(static_cast<std::size_t>(block)), inR(inL.size()), outL(inL.size()), outR(inL.size());
    std::size_t position = 0;
    long long frames = 0;
    for (auto _ : state)
    {
        if (position + lag + inL.size() > input.size())
            position = 0;
        std::copy(input.begin() + long(position + lag), input.begin() + long(position + lag + inL.size()),
                  inL.begin());
        std::copy(input.begin() + long(position), input.begin() + long(position + inR.size()), inR.begin());
        position += inL.size();
        SRPPStage::processPair(left, right, inL.data(), inR.data(), outL.data(), outR.data(), block);
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
        benchmark::ClobberMemory();
        frames += block;
    }
    const auto perFrame = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;
    state.counters["time_per_frame"] = benchmark::Counter(double(frames), perFrame);
    state.counters["rtf_stereo"] = benchmark::Counter(double(frames) / fs, perFrame);
}

} // namespace

BENCHMARK(SRPPStagePairBlocks)->ArgNames({"type", "factor", "level"})->ArgsProduct({{0, 1, 2, 3}, {1, 2}, {0, 1, 2}});
BENCHMARK(SRPPStageBlocks)->ArgNames({"type", "factor", "level"})->ArgsProduct({{0, 1, 2, 3}, {1, 2}, {0, 1, 2}});
