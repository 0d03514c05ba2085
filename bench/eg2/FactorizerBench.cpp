// Cost of re-factorising a circuit model on the audio thread (it falls on one sample at the
// oversampled rate) and of running a factorised cascade per sample.

#include "tests/eg2/support/ToyCircuits.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
constexpr double oversampledRate = 8.0 * 44100.0;

template <class Model>
void reportUpdates(benchmark::State& state)
{
    const double updates = static_cast<double>(state.iterations());
    state.counters["us_per_update"] =
        benchmark::Counter(updates * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // How many samples of the oversampled rate one update costs.
    state.counters["samples_per_update"] =
        benchmark::Counter(updates / oversampledRate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One knob movement, then the owner's step: re-factorise, carry the state over, exchange.
template <class Model>
void update(benchmark::State& state)
{
    std::srand(1);
    Model model(oversampledRate, 0.5, 0.1, 0.1);
    for (int i = 0; i < 64; ++i)
        eg2test::runCascade(model.filters, model.filterCount, std::sin(0.01 * i));
    int step = 0;
    for (auto _ : state)
    {
        const double treble = 0.1 + 0.01 * (step++ % 8);
        model.setSettings(0.5, 0.1, treble);
        model.applyPendingUpdate();
        benchmark::DoNotOptimize(model.filters);
    }
    reportUpdates<Model>(state);
}

class FiveStage : public eg2test::ToyFive
{
public:
    FiveStage(double fs, double s0, double s1, double s2) : eg2test::ToyFive(fs, 1.0, s0, s1, s2) {}
};

void updateOrder5(benchmark::State& state)
{
    update<FiveStage>(state);
}

void updateOrder6(benchmark::State& state)
{
    update<eg2test::ToySix>(state);
}

// Three sections (first order, two second order), per sample through the virtual process.
void threeSectionCascade(benchmark::State& state)
{
    std::srand(1);
    eg2test::ToyFive model(oversampledRate, 1.0, 0.5, 0.1, 0.1);
    constexpr int blockSize = 512;
    std::vector<double> block(blockSize);
    for (int i = 0; i < blockSize; ++i)
        block[i] = std::sin(0.05 * i);
    for (auto _ : state)
    {
        for (double& x : block)
        {
            model.applyPendingUpdate();
            x = eg2test::runCascade(model.filters, model.filterCount, x);
        }
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    const double samples = static_cast<double>(state.iterations()) * blockSize;
    state.counters["sections"] = model.filterCount;
    state.counters["time_per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor_at_352k8"] = benchmark::Counter(samples / oversampledRate, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK(updateOrder5)->Unit(benchmark::kMicrosecond);
BENCHMARK(updateOrder6)->Unit(benchmark::kMicrosecond);
BENCHMARK(threeSectionCascade);
