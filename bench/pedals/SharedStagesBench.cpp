/*
 * Times the stages the pedals share, one sample at a time at 88.2 kHz. It covers the analog high-
 * and low-pass filters under each discretisation, and the diode-clipping op-amp stage across
 * drive, level, clipping type and estimate. It also covers the emitter-follower input and output
 * buffers at playing and hot levels.
 */
#include "bench/pedals/PedalBench.h"
#include "pedals/shared/AnalogHPF.h"
#include "pedals/shared/AnalogLPF.h"
#include "pedals/shared/DiodeClippingOpAmpStage.h"
#include "pedals/shared/TransistorBuffers.h"

namespace
{
const double fs = 88200.0;

void AnalogHPFTrapezoidal(benchmark::State& state)
{
    AnalogHPF hp(1000.0, 1e-5, fs);
    runPerSample(state, playingSignal(), [&](double x) { return hp.processTrapezoidal(x); });
}

// Same component values as the trapezoidal run, so the two rows differ only in the discretisation.
void AnalogHPFBackwardEuler(benchmark::State& state)
{
    AnalogHPF hp(1000.0, 1e-5, fs);
    runPerSample(state, playingSignal(), [&](double x) { return hp.processBackwardEuler(x); });
}

void AnalogLPFTrapezoidal(benchmark::State& state)
{
    AnalogLPF lp(10000.0, 1e-8, fs);
    runPerSample(state, playingSignal(), [&](double x) { return lp.processTrapezoidal(x); });
}

// Arguments: drive (0 minimum, 1 maximum), signal (0 playing level, 1 twice full scale),
// clipping type, estimate (0 as in Ferrick, 1 rail-limited as in Kestrin).
void DiodeClipping(benchmark::State& state)
{
    // Rg is 51000 at minimum drive and 1051000 at maximum, 1000000 more.
    const double Rg = state.range(0) ? 1051000.0 : 51000.0;
    const auto estimate = state.range(3) ? DiodeClippingOpAmpStage::railLimitedEstimate
                                         : DiodeClippingOpAmpStage::unlimitedEstimate;
    DiodeClippingOpAmpStage stage(Rg, 4700.0, 4.7e-8, 5.1e-11, fs, estimate);
    stage.setClippingType(state.range(2) ? DiodeClippingOpAmpStage::asymmetric : DiodeClippingOpAmpStage::symmetric);
    runPerSample(state, state.range(1) ? hotSignal() : playingSignal(), [&](double x) { return stage.process(x); });
}

void InputBuffer(benchmark::State& state)
{
    EmitterFollowerInputBuffer buffer(fs);
    runPerSample(state, state.range(0) ? hotSignal() : playingSignal(), [&](double x) { return buffer.process(x); });
}

void OutputBuffer(benchmark::State& state)
{
    EmitterFollowerOutputBuffer buffer(fs);
    // Each input is shifted up by 4.5, so the buffer sees the signal around that offset rather
    // than around zero.
    runPerSample(state, state.range(0) ? hotSignal() : playingSignal(),
                 [&](double x) { return buffer.process(x + 4.5); });
}
} // namespace

BENCHMARK(AnalogHPFTrapezoidal);
BENCHMARK(AnalogHPFBackwardEuler);
BENCHMARK(AnalogLPFTrapezoidal);
// Six of the sixteen combinations are run. Minimum drive appears only with the playing signal and
// maximum drive only with the hot one. Asymmetric clipping appears only at maximum drive, and each
// set runs under both estimates.
BENCHMARK(DiodeClipping)
    ->ArgNames({"drive", "hot", "asym", "railLimited"})
    ->Args({0, 0, 0, 0})
    ->Args({1, 1, 0, 0})
    ->Args({1, 1, 1, 0})
    ->Args({0, 0, 0, 1})
    ->Args({1, 1, 0, 1})
    ->Args({1, 1, 1, 1});
BENCHMARK(InputBuffer)->ArgName("hot")->Arg(0)->Arg(1);
BENCHMARK(OutputBuffer)->ArgName("hot")->Arg(0)->Arg(1);
