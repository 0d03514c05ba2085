#include "bench/pedals/PedalBench.h"
#include "pedals/ferrick/Booster.h"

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
