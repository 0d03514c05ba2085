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

// Runs a channel engine at the 8x rate of a 44.1 kHz host over a guitar-like input, in one of
// three ways (argument 0): 0 per sample (process), 1 as one channel's block (processBlock),
// 2 as both channels' blocks at once (processPair, the effect's stereo path). Argument 1: 0 the
// product's first settings and a playing level, 1 drive at maximum and twice full scale
// (setHot applies the drive). Reports the time per channel sample and the real-time factor of
// stereo audio at 8x (the product's heaviest load from its engines alone).
template <class Engine, class SetHot>
void runChannel(benchmark::State& state, SetHot&& setHot)
{
    const double fs = 8.0 * 44100.0;
    const bool hot = state.range(1) != 0;
    const std::vector<double> left = PedalTestSignals::guitarNotes(hot ? 2.0 : 0.5, fs, 4096);
    const std::vector<double> right = PedalTestSignals::guitarNotes(hot ? 1.6 : 0.4, fs, 4096);
    Engine leftEngine(fs), rightEngine(fs);
    leftEngine.setSampleRate(fs);
    rightEngine.setSampleRate(fs);
    if (hot)
    {
        setHot(leftEngine);
        setHot(rightEngine);
    }
    std::vector<double> l(left.size()), r(right.size());
    const int n = static_cast<int>(left.size());
    const int mode = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        if (mode == 0)
            for (int i = 0; i < n; ++i)
                l[i] = leftEngine.process(left[i]);
        else if (mode == 1)
            leftEngine.processBlock(left.data(), l.data(), n);
        else
        {
            l = left;
            r = right;
            Engine::processPair(leftEngine, rightEngine, l.data(), r.data(), n);
        }
        benchmark::DoNotOptimize(l.data());
        benchmark::ClobberMemory();
    }
    const double samples = double(state.iterations()) * double(n) * (mode == 2 ? 2.0 : 1.0);
    const auto perSample = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;
    state.counters["time_per_sample"] = benchmark::Counter(samples, perSample);
    state.counters["rtf_stereo_8x"] = benchmark::Counter(samples / (2.0 * fs), perSample);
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
