/*
 * Times the Ferrick booster and tone/level circuit one sample at a time at 88.2 kHz, the 2x rate
 * of a 44.1 kHz host, and the whole channel engine through runChannel. Each stage is built before
 * the timed loop, so only processing is counted.
 */
#include "bench/pedals/PedalBench.h"
#include "pedals/ferrick/Booster.h"
#include "pedals/ferrick/FRCK.h"
#include "pedals/ferrick/FRCKToneLevelCircuit.h"

namespace
{
const double fs = 88200.0;

void BoosterStage(benchmark::State& state)
{
    Booster booster(fs);
    runPerSample(state, state.range(0) ? hotSignal() : playingSignal(), [&](double x) { return booster.process(x); });
}
} // namespace

BENCHMARK(BoosterStage)->ArgName("hot")->Arg(0)->Arg(1);

namespace
{
// Argument: 0 settled controls, 1 controls moving all the time (coefficients recomputed every
// smoothing period).
void FRCKToneLevel(benchmark::State& state)
{
    FRCKToneLevelCircuit circuit(fs);
    const bool moving = state.range(0) != 0;
    double tone = 0.2;
    runPerSample(state, playingSignal(), [&](double x) {
        // A new setting is applied only once smoothing has finished, so each change runs a full
        // smoothing period; tone flips between 0.2 and 0.8.
        if (moving && !circuit.smoothing)
        {
            tone = 1.0 - tone;
            circuit.setSettings(0.5, tone, 0.7);
        }
        return circuit.process(x);
    });
}
} // namespace

BENCHMARK(FRCKToneLevel)->ArgName("moving")->Arg(0)->Arg(1);

namespace
{
void FRCKChannel(benchmark::State& state)
{
    runChannel<FRCK>(state, [](FRCK& engine) { engine.setParameterDrive(1.0f); });
}
} // namespace

// Six rows: ways 0 to 2, each at playing level and hot.
BENCHMARK(FRCKChannel)->ArgNames({"way", "hot"})->ArgsProduct({{0, 1, 2}, {0, 1}});
