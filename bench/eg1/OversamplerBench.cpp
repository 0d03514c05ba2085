// Cost of the per-sample half-band oversampler around an engine that does
// nothing: what the oversampling itself adds per host sample.

#include "src/oversampling/HBOversampler.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
struct IdentityEngine
{
    double process(double x) { return x; }
    void setSampleRate(double) {}
};

constexpr int blockSize = 512;
constexpr double hostRate = 44100.0;

void oversampler(benchmark::State& state)
{
    const unsigned factor = static_cast<unsigned>(state.range(0));
    IdentityEngine engine;
    // The configuration every product uses: maximum 8, order 12, not steep.
    HBOversampler<IdentityEngine> o(&engine, 8, 12, false, hostRate);
    o.factor = factor;
    std::vector<double> block(blockSize);
    for (int i = 0; i < blockSize; ++i)
        block[i] = std::sin(0.05 * i);
    for (auto _ : state)
    {
        for (double& x : block)
            x = o.processOversampled(x, o.factor, 0);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    const double samples = static_cast<double>(state.iterations()) * blockSize;
    state.counters["time_per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter(samples / hostRate, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK(oversampler)->ArgName("factor")->Arg(2)->Arg(4)->Arg(8);
