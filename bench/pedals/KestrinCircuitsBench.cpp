/*
 * Times a stored order-4 TDFII filter and the Kestrin tone/level circuit one sample at a time at
 * 88.2 kHz, and the whole Kestrin channel engine through runChannel, with drive at maximum in its
 * hot rows.
 */
#include "bench/pedals/PedalBench.h"
#include "pedals/kestrin/KSTN.h"
#include "pedals/kestrin/KSTNToneLevelCircuit.h"
#include "pedals/shared/tdfii/TDFII.h"

namespace
{
const double fs = 88200.0;

void StoredTDFIIOrder4(benchmark::State& state)
{
    TDFII filter(4);
    // Order 4 takes five coefficients per polynomial, indices 0 to 4.
    const double a[] = {1.0, -3.2, 3.86, -2.08, 0.42}, b[] = {0.01, 0.0, -0.02, 0.0, 0.01};
    filter.setCoefficients(a, b);
    runPerSample(state, playingSignal(), [&](double x) { return filter.process(x); });
}

// Argument: 0 settled controls, 1 controls moving all the time (coefficients recomputed every
// smoothing period).
void KSTNToneLevel(benchmark::State& state)
{
    KSTNToneLevelCircuit circuit(fs);
    circuit.setSampleRate(fs);
    const bool moving = state.range(0) != 0;
    double tone = 0.2;
    runPerSample(state, playingSignal(), [&](double x) {
        // A new tone is set only after smoothing ends, so every change runs a full smoothing
        // period; tone alternates 0.2 and 0.8.
        if (moving && !circuit.isSmoothing())
        {
            tone = 1.0 - tone;
            circuit.setSettings(tone, 0.7);
        }
        return circuit.process(x);
    });
}
} // namespace

BENCHMARK(StoredTDFIIOrder4);
BENCHMARK(KSTNToneLevel)->ArgName("moving")->Arg(0)->Arg(1);

namespace
{
void KSTNChannel(benchmark::State& state)
{
    runChannel<KSTN>(state, [](KSTN& engine) { engine.setParameterDrive(1.0f); });
}
} // namespace

// Six rows: ways 0 to 2 (per sample, one channel's block, both channels' blocks), each at playing
// level and hot.
BENCHMARK(KSTNChannel)->ArgNames({"way", "hot"})->ArgsProduct({{0, 1, 2}, {0, 1}});
