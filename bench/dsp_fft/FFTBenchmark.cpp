// Our real FFT against FFTW's real-to-complex and complex-to-real transforms, n = 64 .. 4096.
// FFTW plans with FFTW_MEASURE on arrays of its own allocation; both sides run out of place.

#include "dsp/RealFFTProcessor.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{

std::vector<double> noise(size_t n)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> x(n);
    for (double& v : x)
        v = uniform(rng);
    return x;
}

// Time per transform and per transformed sample, shown as seconds with an SI prefix (e.g. "1.2us").
void setCounters(benchmark::State& state, size_t n)
{
    const auto perIteration = benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
    state.counters["per_call"] = benchmark::Counter(1.0, perIteration);
    state.counters["per_sample"] = benchmark::Counter(double(n), perIteration);
}

void BM_RealFFTProcessorForward(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    RealFFTProcessor fft(n);
    const std::vector<double> x = noise(n);
    std::vector<double> re(n / 2 + 1), im(n / 2 + 1);
    for (auto _ : state)
    {
        fft.forwardTransform(x.data(), re.data(), im.data());
        benchmark::DoNotOptimize(re.data());
        benchmark::DoNotOptimize(im.data());
    }
    setCounters(state, n);
}

void BM_FFTWForward(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    double* x = fftw_alloc_real(n);
    fftw_complex* spectrum = fftw_alloc_complex(n / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(int(n), x, spectrum, FFTW_MEASURE);
    const std::vector<double> input = noise(n);
    std::copy(input.begin(), input.end(), x);
    for (auto _ : state)
    {
        fftw_execute(plan);
        benchmark::DoNotOptimize(spectrum);
    }
    setCounters(state, n);
    fftw_destroy_plan(plan);
    fftw_free(spectrum);
    fftw_free(x);
}

void BM_RealFFTProcessorInverse(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    RealFFTProcessor fft(n);
    const std::vector<double> x = noise(n);
    std::vector<double> re(n / 2 + 1), im(n / 2 + 1), y(n);
    fft.forwardTransform(x.data(), re.data(), im.data());
    for (auto _ : state)
    {
        fft.inverseTransform(y.data(), re.data(), im.data());
        benchmark::DoNotOptimize(y.data());
    }
    setCounters(state, n);
}

// FFTW's complex-to-real transform destroys its input, so each call starts from a fresh copy; the
// copy is timed with it (it is small beside the transform and our inverse copies its input too).
void BM_FFTWInverse(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    double* y = fftw_alloc_real(n);
    fftw_complex* spectrum = fftw_alloc_complex(n / 2 + 1);
    fftw_complex* source = fftw_alloc_complex(n / 2 + 1);
    fftw_plan plan = fftw_plan_dft_c2r_1d(int(n), spectrum, y, FFTW_MEASURE);
    const std::vector<double> input = noise(n);
    std::copy(input.begin(), input.end(), y);
    fftw_plan forwardPlan = fftw_plan_dft_r2c_1d(int(n), y, source, FFTW_ESTIMATE);
    std::copy(input.begin(), input.end(), y);
    fftw_execute(forwardPlan);
    for (auto _ : state)
    {
        std::memcpy(spectrum, source, (n / 2 + 1) * sizeof(fftw_complex));
        fftw_execute(plan);
        benchmark::DoNotOptimize(y);
    }
    setCounters(state, n);
    fftw_destroy_plan(forwardPlan);
    fftw_destroy_plan(plan);
    fftw_free(source);
    fftw_free(spectrum);
    fftw_free(y);
}

}  // namespace

BENCHMARK(BM_RealFFTProcessorForward)->RangeMultiplier(2)->Range(64, 4096);
BENCHMARK(BM_FFTWForward)->RangeMultiplier(2)->Range(64, 4096);
BENCHMARK(BM_RealFFTProcessorInverse)->RangeMultiplier(2)->Range(64, 4096);
BENCHMARK(BM_FFTWInverse)->RangeMultiplier(2)->Range(64, 4096);
