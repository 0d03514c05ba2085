// Cost of a lookup in the build of the constant-step spline that takes over its arrays (the guitar
// amplifier's stage tables).

#include "src/interpolation/owning/Interpolators.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
void cubicConstantStepOwning(benchmark::State& state)
{
    double* x = new double[301];
    double* y = new double[301];
    double v = -15.0;
    for (int i = 0; i <= 300; ++i, v += 0.1)
    {
        x[i] = v;
        y[i] = 100.0 * std::tanh(0.2 * v);
    }
    const CubicConstantStepInterpolator table(x, y, 301, 0.0);
    double at = -16.0, sum = 0.0;
    for (auto _ : state)
    {
        sum += table.interpolate(at);
        at += 0.0137;
        if (at > 16.0)
            at = -16.0;
    }
    benchmark::DoNotOptimize(sum);
    state.counters["ns_per_lookup"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(cubicConstantStepOwning);
} // namespace
