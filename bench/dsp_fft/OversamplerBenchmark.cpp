// Cost of the stereo FIR oversampler at 2x with an identity processor at the high rate, per host
// frame (one sample of each channel), for several host block lengths. Each call of the convolvers
// pays a full transform pair whatever its length, so short host blocks cost more per frame.

#include "dsp/FFTConvolutionFIROversampler.h"
#include "dsp/WindowFunctions.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{

struct IdentityStage
{
    void process(double* in, double* out, int n) { std::copy(in, in + n, out); }
};

void BM_StereoOversamplerIdentity2x(benchmark::State& state)
{
    const int block = int(state.range(0));
    const int firSpec[4] = {129, 129, windowKaiser, windowKaiser};
    FFTConvolutionFIROversampler<double> oversampler(2, firSpec, 44100.0f);
    oversampler.setBlockSize(block);
    IdentityStage left, right;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> l(static_cast<size_t>(block)), r(static_cast<size_t>(block));
    for (size_t i = 0; i < l.size(); ++i)
    {
        l[i] = uniform(rng);
        r[i] = uniform(rng);
    }
    for (auto _ : state)
    {
        oversampler.processOversampled(&left, &IdentityStage::process, &right, &IdentityStage::process, l.data(),
                                       r.data(), l.data(), r.data(), block);
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
    }
    const auto perIteration = benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
    state.counters["per_frame"] = benchmark::Counter(double(block), perIteration);
    // How many times faster than real time at 44.1 kHz.
    state.counters["realtime_x"] =
        benchmark::Counter(double(block) / 44100.0, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_StereoOversamplerIdentity2x)->Arg(32)->Arg(64)->Arg(256)->Arg(512)->Arg(4096);
