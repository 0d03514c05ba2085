#include <chrono>

#include "bench/pedals/PedalBench.h"
#include "guitaramp/ZRVTNetworks.h"
#include "guitaramp/ZRVTTonestacks.h"

// Stage values of the order the engine passes (kOhm source impedances, tens to hundreds of pF);
// every network runs at the 2x rate of a 44.1 kHz host.
namespace
{
const double fs = 88200.0;

template <class Net>
void FixedNetwork(benchmark::State& state)
{
    Net net(40000.0, 1.5e-10, fs);
    runPerSample(state, playingSignal(), [&](double x) { return net.tdfii.process(x, net.a, net.b); });
}

void InputFilter(benchmark::State& state)
{
    ZRVTInputFilter net(5000.0, 1.5e-10, fs);
    runPerSample(state, playingSignal(), [&](double x) { return net.tdfii.process(x, net.a, net.b); });
}

void OutputFilter(benchmark::State& state)
{
    ZRVTOutputFilter net(1000.0, fs);
    runPerSample(state, playingSignal(), [&](double x) { return net.tdfii.process(x, net.a, net.b); });
}

// Argument: 0 settled, 1 gliding all the time (a new gain target whenever the last glide ends,
// so the coefficients are recomputed every smoothing period).
template <class Net>
void GainNetwork(benchmark::State& state)
{
    Net net(40000.0, 1.5e-10, fs);
    const bool gliding = state.range(0) != 0;
    double gain = 0.2;
    runPerSample(state, playingSignal(), [&](double x) {
        if (gliding && !net.smoothing)
        {
            gain = 1.0 - gain;
            net.setSettings(gain, gain > 0.5 ? 1.0 : 0.0);
        }
        net.smoothParameters();
        return net.tdfii.process(x, net.a, net.b);
    });
}

// Knob positions that the moving benchmarks alternate between.
void turn(FactorizedZRVTTonestackClean& ts, bool up) { ts.setSettings(up ? 0.8 : 0.2, 0.5, up ? 0.3 : 0.7, 0.9); }
void turn(FactorizedZRVTTonestackRhythm& ts, bool up) { ts.setSettings(up ? 0.8 : 0.2, 0.5, up ? 0.3 : 0.7, 0.9); }
void turn(FactorizedZRVTTonestackLead& ts, bool up)
{
    ts.setSettings(up ? 1.0 : 0.0, up ? 0.8 : 0.2, 0.5, up ? 0.3 : 0.7, up ? 0.9 : 0.1, 0.9);
}

// Argument: 0 settled; n > 0: a knob moves every n samples (automation), each move a rebuild
// at the next sample.
template <class Tonestack>
void TonestackStep(benchmark::State& state)
{
    Tonestack ts(1000.0, 1e-10, fs);
    const long every = state.range(0);
    long n = 0;
    bool up = false;
    runPerSample(state, playingSignal(), [&](double x) {
        if (every > 0 && ++n % every == 0)
            turn(ts, up = !up);
        return ts.process(x);
    });
}

// One knob change: the setter (coefficients and their publication) and the tonestack step that
// rebuilds the cascade from them (the audio thread's share), per iteration.
template <class Tonestack>
void TonestackRebuild(benchmark::State& state)
{
    Tonestack ts(1000.0, 1e-10, fs);
    bool up = false;
    double sink = 0.0;
    for (auto _ : state)
    {
        turn(ts, up = !up);
        sink += ts.process(0.0);
    }
    benchmark::DoNotOptimize(sink);
}

// The audio thread's share of a knob change alone: the tonestack step that rebuilds the cascade
// (timed by hand around it; the setter runs outside the timing).
template <class Tonestack>
void TonestackRebuildOnTheAudioThread(benchmark::State& state)
{
    Tonestack ts(1000.0, 1e-10, fs);
    bool up = false;
    double sink = 0.0;
    for (auto _ : state)
    {
        turn(ts, up = !up);
        const auto start = std::chrono::steady_clock::now();
        sink += ts.process(0.0);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    benchmark::DoNotOptimize(sink);
}

// The setter alone (coefficients and their publication).
template <class Tonestack>
void TonestackSetSettings(benchmark::State& state)
{
    Tonestack ts(1000.0, 1e-10, fs);
    bool up = false;
    for (auto _ : state)
        turn(ts, up = !up);
    benchmark::DoNotOptimize(ts.analogDen);
}
} // namespace

BENCHMARK(InputFilter);
BENCHMARK(OutputFilter);
BENCHMARK_TEMPLATE(FixedNetwork, ZRVTInterstage23Clean);
BENCHMARK_TEMPLATE(FixedNetwork, ZRVTInterstage23Rhythm);
BENCHMARK_TEMPLATE(FixedNetwork, ZRVTInterstage23Lead);
BENCHMARK_TEMPLATE(FixedNetwork, ZRVTInterstage34Lead);
BENCHMARK_TEMPLATE(GainNetwork, ZRVTInterstage12Clean)->ArgName("gliding")->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(GainNetwork, ZRVTInterstage12Rhythm)->ArgName("gliding")->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(GainNetwork, ZRVTInterstage12Lead)->ArgName("gliding")->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(TonestackStep, FactorizedZRVTTonestackClean)->ArgName("moveEvery")->Arg(0)->Arg(64)->Arg(512);
BENCHMARK_TEMPLATE(TonestackStep, FactorizedZRVTTonestackRhythm)->ArgName("moveEvery")->Arg(0)->Arg(64)->Arg(512);
BENCHMARK_TEMPLATE(TonestackStep, FactorizedZRVTTonestackLead)->ArgName("moveEvery")->Arg(0)->Arg(64)->Arg(512);
BENCHMARK_TEMPLATE(TonestackRebuild, FactorizedZRVTTonestackClean)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(TonestackRebuild, FactorizedZRVTTonestackRhythm)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(TonestackRebuild, FactorizedZRVTTonestackLead)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(TonestackRebuildOnTheAudioThread, FactorizedZRVTTonestackClean)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(TonestackRebuildOnTheAudioThread, FactorizedZRVTTonestackRhythm)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(TonestackRebuildOnTheAudioThread, FactorizedZRVTTonestackLead)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(TonestackSetSettings, FactorizedZRVTTonestackClean)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(TonestackSetSettings, FactorizedZRVTTonestackRhythm)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(TonestackSetSettings, FactorizedZRVTTonestackLead)->Unit(benchmark::kMicrosecond);
