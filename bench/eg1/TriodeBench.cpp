// Cost of the shared tube's models as the stages call them: through the
// model interfaces, over a sweep of operating points.

#include "src/filters/TriodeModel.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
struct Point
{
    double vg, vk, vp;
};

std::vector<Point> sweep()
{
    std::vector<Point> points;
    for (int i = 0; i < 256; ++i)
        points.push_back({-3.0 + 3.5 * i / 255.0, 1.2, 120.0 + 150.0 * (i % 16) / 15.0});
    return points;
}

void perCall(benchmark::State& state, double callsPerPoint)
{
    const double calls = static_cast<double>(state.iterations()) * 256.0 * callsPerPoint;
    state.counters["time_per_call"] =
        benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The plate current alone.
void plateCurrent(benchmark::State& state)
{
    const TriodePlateCurrentModel* plate = compositeModel.plateModel;
    const std::vector<Point> points = sweep();
    for (auto _ : state)
        for (const Point& p : points)
            benchmark::DoNotOptimize(plate->calculatePlateCurrent(p.vg, p.vk, p.vp));
    perCall(state, 1.0);
}

// The plate current and its three derivatives: one operating-point
// evaluation of a stage; time_per_call is per such evaluation.
void plateCurrentWithDerivatives(benchmark::State& state)
{
    const TriodePlateCurrentModel* plate = compositeModel.plateModel;
    const std::vector<Point> points = sweep();
    for (auto _ : state)
        for (const Point& p : points)
        {
            benchmark::DoNotOptimize(plate->calculatePlateCurrent(p.vg, p.vk, p.vp));
            benchmark::DoNotOptimize(plate->calculatePlateCurrent1stDerivativeByVg(p.vg, p.vk, p.vp));
            benchmark::DoNotOptimize(plate->calculatePlateCurrent1stDerivativeByVp(p.vg, p.vk, p.vp));
            benchmark::DoNotOptimize(plate->calculatePlateCurrent1stDerivativeByVk(p.vg, p.vk, p.vp));
        }
    perCall(state, 1.0);
}

// The per-sample grid solution of a conducting grid.
void gridCurrentDirect(benchmark::State& state)
{
    const TriodeGridCurrentModel* grid = compositeModel.gridModel;
    const std::vector<Point> points = sweep();
    for (auto _ : state)
        for (const Point& p : points)
        {
            double vg = p.vk + 0.1 + 0.01 * p.vp;
            benchmark::DoNotOptimize(grid->calculateGridCurrentDirect(vg, p.vk, 68e3, 1.0 / 68e3));
            benchmark::DoNotOptimize(vg);
        }
    perCall(state, 1.0);
}
} // namespace

BENCHMARK(plateCurrent);
BENCHMARK(plateCurrentWithDerivatives);
BENCHMARK(gridCurrentDirect);
