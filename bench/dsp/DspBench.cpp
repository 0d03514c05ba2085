// Costs of the circuit DSP library's hot paths: triode model evaluation, running a section cascade, rooting
// a transfer function and rebuilding a cascade on the audio thread.

#include "dsp/FilterFactorizer.h"
#include "dsp/Polynomial.h"
#include "dsp/TriodeModels.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr double kRate = 48000.0;

// ---- Triode models ----------------------------------------------------------------------------------------

struct Voltages
{
    // Absolute node voltages in volts for grid, cathode and plate; the model is always called with
    // all three.
    double vg, vk, vp;
};

// Operating points of a preamp triode: grid -4..+1 V against the cathode, plate 50..300 V.
const std::vector<Voltages>& operatingPoints()
{
    // Built once on first use and shared by every plate-model benchmark; the fixed seed 1 makes
    // each model see the same 1024 points in the same order.
    static const std::vector<Voltages> points = [] {
        std::vector<Voltages> v;
        std::mt19937 g(1);
        std::uniform_real_distribution<double> grid(-4.0, 1.0);
        std::uniform_real_distribution<double> plate(50.0, 300.0);
        for (int i = 0; i < 1024; ++i)
            v.push_back({1.5 + grid(g), 1.5, 1.5 + plate(g)});
        return v;
    }();
    return points;
}

void runPlateModel(benchmark::State& state, const TriodePlateCurrentModel& model)
{
    const std::vector<Voltages>& points = operatingPoints();
    size_t i = 0;
    for (auto _ : state)
    {
        // Masking with 1023 wraps the index over the 1024 points because 1024 is a power of two;
        // for example i = 1025 reads point 1.
        const Voltages& v = points[i++ & 1023];
        double ip, dg, dk, dp;
        model.calculatePlateCurrentAndDerivatives(&ip, &dg, &dk, &dp, v.vg, v.vk, v.vp);
        benchmark::DoNotOptimize(ip);
        benchmark::DoNotOptimize(dg);
        benchmark::DoNotOptimize(dk);
        benchmark::DoNotOptimize(dp);
    }
    // Inverting a rate of iterations times 1e-9 gives elapsed time divided by that product, so the
    // counter reads in nanoseconds per call.
    state.counters["ns_per_call"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_KorenPlateCurrentAndDerivatives(benchmark::State& state)
{
    // Static, so the model is built once and its construction stays out of every timed run.
    static const KorenTriodePlateCurrentModel model({100.0, 1.4, 1060.0, 600.0, 300.0, 0.5});
    runPlateModel(state, model);
}

void BM_CohenPlateCurrentAndDerivatives(benchmark::State& state)
{
    static const CohenTriodePlateCurrentModel model({100.0, 1.4, 1060.0, 600.0, 300.0, 0.5, 12.0});
    runPlateModel(state, model);
}

void BM_ZoelzerPlateCurrentAndDerivatives(benchmark::State& state)
{
    static const ZoelzerTriodePlateCurrentModel model({100.0, 1.4, 2.242e-3, 3.40});
    runPlateModel(state, model);
}

void BM_VorlanPlateCurrentAndDerivatives(benchmark::State& state)
{
    static const VorlanTriodePlateCurrentModel model({96.0, 1.5e-7, 18.0, 3.1e-6, 4.0, 0.35});
    runPlateModel(state, model);
}

BENCHMARK(BM_KorenPlateCurrentAndDerivatives);
BENCHMARK(BM_CohenPlateCurrentAndDerivatives);
BENCHMARK(BM_ZoelzerPlateCurrentAndDerivatives);
BENCHMARK(BM_VorlanPlateCurrentAndDerivatives);

// ---- Models -----------------------------------------------------------------------------------------------

using Poly = std::vector<double>;

Poly multiply(const Poly& a, const Poly& b)
{
    // Plain convolution: the product of a size-3 and a size-2 polynomial has size 4, and term i of
    // a meets term j of b at index i + j.
    Poly c(a.size() + b.size() - 1, 0.0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j)
            c[i + j] += a[i] * b[j];
    return c;
}

double w(double hz)
{
    // Converts hertz to angular frequency in radians per second.
    return 2.0 * M_PI * hz;
}

// A chain of `count` resonances (an equaliser-like network of order 2 * count); p moves the centres.
void resonanceChain(int count, double p, Poly& num, Poly& den)
{
    num = {1.0};
    den = {1.0};
    for (int i = 0; i < count; ++i)
    {
        // Centres step by factors of three and p scales them from 0.7 to 1.3 times; at p = 0.5 the
        // three centres of an order-6 chain are 80, 240 and 720 Hz.
        const double f = 80.0 * std::pow(3.0, i) * (0.7 + 0.6 * p);
        const double q = 0.8 + 0.5 * i;
        // Coefficients run in ascending powers of s. Even resonances take a peaking numerator of
        // degree 2 and odd ones a band-pass numerator (w/q)s of degree 1, so the numerator ends up
        // shorter than the denominator.
        num = multiply(num, i % 2 == 0 ? Poly{w(f) * w(f), 1.5 * w(f) / q, 1.0} : Poly{0.0, w(f) / q});
        den = multiply(den, Poly{w(f) * w(f), w(f) / q, 1.0});
    }
}

// Order-6 network as the equaliser models have: three resonances with peaking and band-pass numerators.
template <int ORDER>
class BenchModel : public FilterWrapper<double, ORDER, 1>, public FilterFactorizer<BenchModel<ORDER>, double>
{
public:
    BenchModel()
        : FilterWrapper<double, ORDER, 1>(static_cast<float>(kRate)),
          FilterFactorizer<BenchModel<ORDER>, double>(1, 0, 0, 1, true, 1000.0)
    {
        this->coefficientsChanged = true;
        updateCoefficients();
        // Aborts rather than time a cascade whose section count is not ORDER / 2, so every result
        // comes from the intended number of second-order sections.
        if (!this->factorize() || this->filters.getSize() != ORDER / 2)
            std::abort();
    }
    void updateCoefficients() override
    {
        Poly num;
        Poly den;
        resonanceChain(ORDER / 2, this->parameters[0], num, den);
        // Takes the shared mutex while the coefficients are written, so any other holder of it
        // sees either the old set or the new one, not a mix.
        std::lock_guard<std::mutex> lock(this->mutex);
        for (int i = 0; i <= ORDER; ++i)
        {
            // Missing numerator terms are written as zero; for ORDER 6 the numerator has only 6
            // coefficients against the denominator's 7.
            this->transferFunction.analogNum[i] = i < static_cast<int>(num.size()) ? num[i] : 0.0;
            this->transferFunction.analogDen[i] = den[i];
        }
    }
    void setParameter(float value)
    {
        this->parameters[0] = value;
        updateCoefficients();
        // The flag is raised only after the new coefficients are in place.
        this->coefficientsChanged = true;
    }
};

void reportPerSample(benchmark::State& state, long samples)
{
    state.SetItemsProcessed(samples);
    state.counters["ns_per_sample"] =
        benchmark::Counter(static_cast<double>(samples) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Real-time factor at 48 kHz: seconds of audio per second of processing.
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(samples) / kRate, benchmark::Counter::kIsRate);
}

// Six second-order sections (an order-12 network), blocks of 64 samples.
void BM_SixSectionCascadeBlock(benchmark::State& state)
{
    BenchModel<12> model;
    model.processAsCascade(0.0);
    std::vector<double> buffer(64, 0.0);
    std::mt19937 g(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (double& v : buffer)
        v = u(g);
    long samples = 0;
    for (auto _ : state)
    {
        model.processAsCascade(buffer.data(), buffer.data(), 64);
        benchmark::DoNotOptimize(buffer.data());
        // Replacing one sample per block keeps the in-place input from settling into a fixed
        // pattern.
        buffer[0] = u(g);
        samples += 64;
    }
    reportPerSample(state, samples);
}
BENCHMARK(BM_SixSectionCascadeBlock);

// The same cascade one sample per call.
void BM_SixSectionCascadeSample(benchmark::State& state)
{
    BenchModel<12> model;
    model.processAsCascade(0.0);
    double x = 0.25;
    long samples = 0;
    for (auto _ : state)
    {
        // Feeding each output into the next input chains the calls, so each one has to wait for
        // the one before it.
        x = model.processAsCascade(x) * 0.5 + 0.1;
        benchmark::DoNotOptimize(x);
        ++samples;
    }
    reportPerSample(state, samples);
}
BENCHMARK(BM_SixSectionCascadeSample);

// ---- Roots ------------------------------------------------------------------------------------------------

void BM_RootDegree6Polynomial(benchmark::State& state)
{
    Poly num;
    Poly den;
    resonanceChain(3, 0.5, num, den);
    for (auto _ : state)
    {
        int status = 0;
        // The returned array is allocated with new[] and freed just below; status is not checked.
        ComplexNumber* roots = findRootsAsComplexNumbers(den.data(), 6, &status);
        benchmark::DoNotOptimize(roots);
        delete[] roots;
    }
    // Same inversion as the other counters, scaled to microseconds per call.
    state.counters["us_per_call"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RootDegree6Polynomial);

// ---- Refactorisation --------------------------------------------------------------------------------------

// The audio-thread cost of one rebuild of an order-6 model with warping correction (roots, association,
// sections, gain, correction, transform, state transfer), over a sweep of settings; reports the median and
// the worst rebuild against the duration of a 64-sample block at 48 kHz.
void BM_RefactoriseOrder6Dewarped(benchmark::State& state)
{
    BenchModel<6> model;
    model.processAsCascade(0.0);
    std::vector<double> times;
    int step = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Cycles the setting from 0 to 1 in 200 steps: step 0 gives 0, step 199 gives 1 and step
        // 200 starts over at 0.
        model.setParameter(static_cast<float>((step++ % 200) / 199.0));
        // Both flags are set outside the timed region, so each timed rebuild starts from the same
        // state.
        model.crossfading = false;
        model.coefficientsChanged = false;
        state.ResumeTiming();
        // Each rebuild is also timed on its own, so the median and the worst case can be reported
        // as well as the framework's mean.
        const auto start = std::chrono::steady_clock::now();
        model.updateFactorization();
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    // With 2000 iterations the median is element 1000 of the sorted times.
    state.counters["median_us"] = times[times.size() / 2];
    state.counters["worst_us"] = times.back();
    // 64 samples at 48 kHz last about 1333.3 microseconds, the budget a rebuild is compared
    // against.
    state.counters["block64_at_48k_us"] = 64.0 / kRate * 1e6;
}
// A fixed 2000 iterations run the 200-setting sweep ten times over.
BENCHMARK(BM_RefactoriseOrder6Dewarped)->Iterations(2000);

} // namespace
