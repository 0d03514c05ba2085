#pragma once

#include <vector>

#include <benchmark/benchmark.h>

#include "tests/pedals_support/TestSignals.h"

// Runs a per-sample stage over a fixed input and reports its cost: time per sample, and the
// real-time factor (CPU seconds per second of stereo audio, shown in seconds) with the stage
// running at the 2x and at the 8x oversampled rate of a 44.1 kHz host.
template <typename Process>
void runPerSample(benchmark::State& state, const std::vector<double>& input, Process&& process)
{
    double sink = 0.0;
    for (auto _ : state)
    {
        for (double x : input)
            sink += process(x);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(sink);
    const double samples = double(state.iterations()) * double(input.size());
    const auto perSample = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;
    state.counters["time_per_sample"] = benchmark::Counter(samples, perSample);
    state.counters["rtf_stereo_2x"] = benchmark::Counter(samples / (2.0 * 88200.0), perSample);
    state.counters["rtf_stereo_8x"] = benchmark::Counter(samples / (2.0 * 352800.0), perSample);
}

// The benchmarks' inputs: 0.1 s of guitar-like notes at the 2x rate, at a playing level and at
// twice full scale.
inline const std::vector<double>& playingSignal()
{
    static const std::vector<double> x = PedalTestSignals::guitarNotes(0.5, 88200.0, 8820);
    return x;
}

inline const std::vector<double>& hotSignal()
{
    static const std::vector<double> x = PedalTestSignals::guitarNotes(2.0, 88200.0, 8820);
    return x;
}
