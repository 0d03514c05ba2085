// Cost of a lookup in the earlier generation's interpolators: the tube stages' constant-step
// spline (per oversampled sample, several times), an arbitrary-knot row and a four-dimensional grid.

#include "src/interpolation/Interpolators.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// A tube-stage-like table: -15 .. 15 V in steps of 0.1.
struct StageTable
{
    std::vector<double> x, y;
    StageTable()
    {
        // 301 points from -15 to 15, the count the interpolators below are given.
        for (int i = 0; i <= 300; ++i)
        {
            x.push_back(-15.0 + 0.1 * i);
            y.push_back(100.0 * std::tanh(0.2 * x.back()));
        }
    }
};

// Arguments sweeping the table and a little beyond it.
template <class Lookup>
void sweep(benchmark::State& state, Lookup lookup)
{
    // Runs from -16 to 16, past both ends of the table, so lookups outside it are timed too;
    // 0.0137 is not a multiple of the 0.1 step, so successive points fall at different places
    // within their intervals.
    double v = -16.0, sum = 0.0;
    for (auto _ : state)
    {
        sum += lookup(v);
        v += 0.0137;
        if (v > 16.0)
            v = -16.0;
    }
    benchmark::DoNotOptimize(sum);
    state.counters["ns_per_lookup"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void cubicConstantStep(benchmark::State& state)
{
    const StageTable t;
    const CubicConstantStepInterpolator table(t.x.data(), t.y.data(), 301, 0.0, BorrowVectors);
    sweep(state, [&](double v) { return table.interpolate(v); });
}
BENCHMARK(cubicConstantStep);

void linearRandomStep(benchmark::State& state)
{
    const StageTable t;
    const LinearRandomStepInterpolator table(t.x.data(), t.y.data(), 301, BorrowVectors);
    sweep(state, [&](double v) { return table.interpolate(v); });
}
BENCHMARK(linearRandomStep);

void fourDimensionalGrid(benchmark::State& state)
{
    // A 26 x 25 x 13 x 13 grid, 109850 values, filled with the first axis outermost and the fourth
    // innermost.
    std::vector<double> a(26), b(25), c(13), data;
    for (int i = 0; i < 26; ++i)
        a[i] = 0.04 * i;
    for (int i = 0; i < 25; ++i)
        b[i] = -24.0 + 2.0 * i;
    for (int i = 0; i < 13; ++i)
        c[i] = 0.1 * i;
    for (double va : a)
        for (double vb : b)
            for (double vc : c)
                for (double vd : c)
                    data.push_back(1.0 + 0.1 * va - 0.01 * vb + vc * vd);
    const FourDimensionalInterpolator<LinearRandomStepInterpolator> grid(a.data(), b.data(), c.data(), c.data(), 26, 25,
                                                                         13, 13, data.data());
    // Each argument stays inside its axis over the sweep: for v from -16 to 16 the first runs 0.02
    // to 0.98, the second is v within -24 to 24, the third 0.28 to 0.92 and the fourth 0.98 to
    // 0.02.
    sweep(state, [&](double v) { return grid.interpolate(0.5 + 0.03 * v, v, 0.6 + 0.02 * v, 0.5 - 0.03 * v); });
}
BENCHMARK(fourDimensionalGrid);
} // namespace
