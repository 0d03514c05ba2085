// Cost of the power amplifier's output tubes on the audio path: a stage's table lookup, the
// push-pull pair's block process per tube type, the block oversampler with and without the pair,
// and the polyphase filter's vector and portable forms; and at construction, solving one stage and
// building an effect instance's two pairs once the tables are there.

#include "poweramp/oversampling/HBOversampler.h"
#include "poweramp/tubes/PentodePair.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int blockSize = 512;
constexpr double hostRate = 44100.0;

void perSampleCounters(benchmark::State& state, double samplesPerIteration, double rate)
{
    const double samples = static_cast<double>(state.iterations()) * samplesPerIteration;
    state.counters["time_per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter(samples / rate, benchmark::Counter::kIsRate);
}

// A guitar-like signal at the pair's input after the power amplifier's network: a few tens of
// volts.
std::vector<double> drive(int n, double volts)
{
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = volts * std::sin(0.031 * i) * (0.6 + 0.4 * std::sin(0.0007 * i));
    return x;
}

void stageLookup(benchmark::State& state)
{
    const PushPullPentodeStage stage(pentodeModel6L6_A, QLLNPentodePair::stageComponents, hostRate);
    const std::vector<double> x = drive(blockSize, 40.0);
    for (auto _ : state)
    {
        double sum = 0.0;
        for (double v : x)
            sum += stage.processDC(v - 45.0);
        benchmark::DoNotOptimize(sum);
    }
    perSampleCounters(state, blockSize, hostRate);
}

void pairBlock(benchmark::State& state)
{
    QLLNPentodePair pair(static_cast<PentodeType>(state.range(0)), -45.0, -1.020117, hostRate);
    const std::vector<double> x = drive(blockSize, 40.0);
    std::vector<double> y(blockSize);
    for (auto _ : state)
    {
        pair.process(x.data(), y.data(), blockSize);
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    perSampleCounters(state, blockSize, hostRate);
}

// One channel of the effect's oversampled section: the pair (6L6) at 2, 4 or 8 times the host rate,
// per host sample.
void oversampledPair(benchmark::State& state)
{
    QLLNPentodePair pair(GC6L6, -45.0, -1.020117, hostRate);
    HBOversampler<QLLNPentodePair> oversampler(&pair, 8, 12, false, hostRate);
    oversampler.allocateBuffers(blockSize);
    oversampler.setOversamplingFactor(static_cast<unsigned>(state.range(0)));
    const std::vector<double> x = drive(blockSize, 40.0);
    std::vector<double> y(blockSize);
    for (auto _ : state)
    {
        y = x;
        oversampler.processOversampled(y.data(), y.data(), blockSize, oversampler.factor, 0);
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    perSampleCounters(state, blockSize, hostRate);
}

// What the oversampling itself costs around a processor that only copies.
struct CopyProcessor
{
    void process(const double* in, double* out, int n)
    {
        for (int i = 0; i < n; ++i)
            out[i] = in[i];
    }
    void setSampleRate(double) {}
    void resetFilters() {}
};

void oversamplingAlone(benchmark::State& state)
{
    CopyProcessor copy;
    HBOversampler<CopyProcessor> oversampler(&copy, 8, 12, false, hostRate);
    oversampler.allocateBuffers(blockSize);
    oversampler.setOversamplingFactor(static_cast<unsigned>(state.range(0)));
    const std::vector<double> x = drive(blockSize, 0.5);
    std::vector<double> y(blockSize);
    for (auto _ : state)
    {
        y = x;
        oversampler.processOversampled(y.data(), y.data(), blockSize, oversampler.factor, 0);
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    perSampleCounters(state, blockSize, hostRate);
}

// One upsampling and one downsampling of a block (per input sample), vector form (0) or portable
// form (1).
void polyphase(benchmark::State& state)
{
    const bool portable = state.range(0) == 1;
    PolyphaseFilter up(PolyphaseFilter::defaultA, PolyphaseFilter::defaultB, PolyphaseFilter::defaultCount);
    PolyphaseFilter down(PolyphaseFilter::defaultA, PolyphaseFilter::defaultB, PolyphaseFilter::defaultCount);
    const std::vector<double> x = drive(blockSize, 0.5);
    std::vector<double> doubled(2 * blockSize), y(blockSize);
    for (auto _ : state)
    {
        if (portable)
        {
            up.upsampleScalar(x.data(), doubled.data(), blockSize);
            down.downsampleScalar(doubled.data(), y.data(), 2 * blockSize);
        }
        else
        {
            up.upsample(x.data(), doubled.data(), blockSize);
            down.downsample(doubled.data(), y.data(), 2 * blockSize);
        }
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    perSampleCounters(state, blockSize, hostRate);
}

// Solving one stage (its model copied, so that no shared tables are found): what each of the six
// distinct stages costs the first instance of a process.
void stageSolve(benchmark::State& state)
{
    const PentodeModel* tubes[] = {&pentodeModelEL34_A, &pentodeModel6L6_A, &pentodeModelKT88_A,
                                   &pentodeModelEL34_B, &pentodeModel6L6_B, &pentodeModelKT88_B};
    const PentodeModel copy = *tubes[state.range(0)];
    for (auto _ : state)
    {
        PushPullPentodeStage stage(copy, QLLNPentodePair::stageComponents, hostRate);
        benchmark::DoNotOptimize(stage.outputInterpolator);
    }
    state.SetLabel("EL34 A, 6L6 A, KT88 A, EL34 B, 6L6 B, KT88 B");
}

// An effect instance's two pairs (left and right) once the process holds the tables: charging the
// output filters and the stages' idle and cut-off points.
void instancePairs(benchmark::State& state)
{
    QLLNPentodePair warm(GC6L6, -45.0, -1.020117, hostRate);
    for (auto _ : state)
    {
        QLLNPentodePair left(GC6L6, -45.0, -1.020117, hostRate), right(GC6L6, -45.0, -1.020117, hostRate);
        benchmark::DoNotOptimize(left.pairs[0]);
        benchmark::DoNotOptimize(right.pairs[0]);
    }
}
} // namespace

BENCHMARK(stageLookup);
BENCHMARK(pairBlock)->ArgName("type")->Arg(EL34)->Arg(GC6L6)->Arg(KT88);
BENCHMARK(oversampledPair)->ArgName("factor")->Arg(2)->Arg(4)->Arg(8);
BENCHMARK(oversamplingAlone)->ArgName("factor")->Arg(2)->Arg(4)->Arg(8);
BENCHMARK(polyphase)->ArgName("portable")->Arg(0)->Arg(1);
BENCHMARK(stageSolve)->ArgName("tube")->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(instancePairs)->Unit(benchmark::kMillisecond);
