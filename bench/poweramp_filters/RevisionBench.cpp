// Costs of the power amplifier's filter revision: one dewarp of a section, building the dewarper
// set (paid once at load time), a steady block through an order-4 factorised cascade (ns per
// sample and real-time factor at 4x 44.1 kHz), an update with dewarping at the start of a block,
// and a faded block.

#include "poweramp/filters/Dewarpers.h"
#include "poweramp/filters/FilterFactorizer.h"
#include "src/filters/FilterWrapper.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <vector>

namespace
{
using Complex = std::complex<double>;
constexpr double rate = 4.0 * 44100.0;
constexpr int block = 64;

// An order-4 model given by its roots: zeros at DC and a notch, two real poles and a resonance.
class Model : public FilterWrapper<4, 0>, public FilterFactorizer<Model>
{
public:
    explicit Model(bool dewarpSections) : FilterWrapper<4, 0>(rate), FilterFactorizer<Model>(1, 0, 0, 1, 1000.0, dewarpSections)
    {
        set(1.0);
        factorize();
    }

    // Moves the resonance by `scale` and raises the request.
    void set(double scale)
    {
        const Complex pole = std::polar(2.0 * M_PI * 3000.0 * scale, M_PI - std::acos(0.25));
        const Complex zero(-200.0, 2.0 * M_PI * 1500.0);
        const std::vector<Complex> zeros{0.0, -150.0, zero, std::conj(zero)};
        const std::vector<Complex> poles{-2.0 * M_PI * 80.0, -2.0 * M_PI * 9000.0, pole, std::conj(pole)};
        expand(zeros, 3.0, analogNum);
        expand(poles, 1.0, analogDen);
        changed = true;
    }

    void updateCoefficients() override {}

private:
    static void expand(const std::vector<Complex>& roots, double lead, double* out)
    {
        std::vector<Complex> c{lead};
        for (const Complex& r : roots)
        {
            std::vector<Complex> next(c.size() + 1, 0.0);
            for (size_t j = 0; j < c.size(); ++j)
            {
                next[j + 1] += c[j];
                next[j] -= r * c[j];
            }
            c = next;
        }
        for (int k = 0; k <= 4; ++k)
            out[k] = c[k].real();
    }
};

std::vector<double> signal()
{
    std::vector<double> s(block);
    for (int i = 0; i < block; ++i)
        s[i] = std::sin(0.05 * i);
    return s;
}

void perSample(benchmark::State& state, double samplesPerIteration)
{
    const double samples = static_cast<double>(state.iterations()) * samplesPerIteration;
    state.counters["ns_per_sample"] =
        benchmark::Counter(samples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Seconds of processing per second of audio at the oversampled rate.
    state.counters["rt_factor"] =
        benchmark::Counter(samples / rate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void dewarpPeakSection(benchmark::State& state)
{
    const double w0 = 2.0 * M_PI * 5000.0;
    BiquadraticFilter s;
    for (auto _ : state)
    {
        s.analogDen[0] = w0 * w0;
        s.analogDen[1] = 0.5 * w0;
        s.analogDen[2] = 1.0;
        s.analogNum[0] = w0 * w0;
        s.analogNum[1] = 0.8 * w0;
        s.analogNum[2] = 2.0;
        peakDewarper.dewarp(s, rate);
        benchmark::DoNotOptimize(s.analogNum[1]);
    }
}
BENCHMARK(dewarpPeakSection);

void dewarpLowPassSection(benchmark::State& state)
{
    const double w0 = 2.0 * M_PI * 5000.0;
    BiquadraticFilter s;
    for (auto _ : state)
    {
        s.analogDen[0] = w0 * w0;
        s.analogDen[1] = 0.5 * w0;
        s.analogDen[2] = 1.0;
        s.analogNum[0] = w0 * w0;
        s.analogNum[1] = 0.0;
        s.analogNum[2] = 0.0;
        lpfDewarper.dewarp(s, rate);
        benchmark::DoNotOptimize(s.analogNum[1]);
    }
}
BENCHMARK(dewarpLowPassSection);

// What the load time of the library pays for the seven table-driven dewarpers.
void buildDewarperSet(benchmark::State& state)
{
    for (auto _ : state)
    {
        BPFDewarper bpf;
        BSFDewarper bsf;
        HPFDewarper hpf;
        LPFDewarper lpf;
        Other1Dewarper other1;
        Other2Dewarper other2;
        PeakDewarper peak;
        benchmark::DoNotOptimize(peak.frequencyTable);
    }
    state.SetLabel("one set");
}
BENCHMARK(buildDewarperSet)->Unit(benchmark::kMillisecond);

void steadyCascade(benchmark::State& state)
{
    Model m(true);
    std::vector<double> buffer = signal();
    m.processAsCascade(buffer.data(), buffer.data(), block);
    for (auto _ : state)
    {
        m.processAsCascade(buffer.data(), buffer.data(), block);
        buffer[0] = std::sin(buffer[0]);
        benchmark::DoNotOptimize(buffer.data());
    }
    perSample(state, block);
}
BENCHMARK(steadyCascade);

// A block that starts with an update (with dewarping) whose change does not fade.
void updateAndBlock(benchmark::State& state)
{
    std::srand(1);
    Model m(true);
    std::vector<double> buffer = signal();
    int step = 0;
    for (auto _ : state)
    {
        m.set(1.0 + 0.001 * (step++ % 4));
        m.processAsCascade(buffer.data(), buffer.data(), block);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["us_per_block"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(updateAndBlock);

// A block that starts with an update whose resonance jumps: both cascades run, faded.
void updateAndFadedBlock(benchmark::State& state)
{
    std::srand(1);
    Model m(true);
    std::vector<double> buffer = signal();
    int step = 0;
    for (auto _ : state)
    {
        m.set(step++ % 2 == 0 ? 1.3 : 1.0);
        m.processAsCascade(buffer.data(), buffer.data(), block);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["us_per_block"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(updateAndFadedBlock);
} // namespace
