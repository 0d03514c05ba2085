// The guitar amplifier's tube stages: what building each one costs (a host pays it twice, once per
// engine, while it scans the plug-in), and the cost of a sample once built, at the engine's default
// rate (4x a 44.1 kHz host) on a guitar-like signal at the level each stage sees when driven hard.
//
// Construction prints to standard output; here it goes to a stream that discards it, so the
// figures hold the formatting but no terminal.

#include "guitaramp/stages/BypassedCathodeTriodeStage.h"
#include "guitaramp/stages/CathodeFollowerStages.h"
#include "guitaramp/stages/UnbypassedCathodeTriodeStage.h"
#include "tests/pedals_support/TestSignals.h"
#include "tests/zorvat_stages/EngineRecords.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <streambuf>
#include <vector>

namespace
{
constexpr double engineRate = 176400.0;

// Standard output, discarded while it lives.
class QuietOutput
{
public:
    QuietOutput() : saved(std::cout.rdbuf(&discard)) {}
    ~QuietOutput() { std::cout.rdbuf(saved); }

private:
    struct Discard : std::streambuf
    {
        int overflow(int c) override { return c; }
    } discard;
    std::streambuf* saved;
};

// Output impedances of the engine's stages that the later records take (ohms).
constexpr double stage1Zo = 48672.566371681416;
constexpr double stage2LeadZo = 41095.890410958906;
constexpr double stage3LeadZo = 116298.97533039649;

std::unique_ptr<CathodeFollowerUnbypassedCathodeInputStage> recoveryWithEngineCurve()
{
    auto stage = std::make_unique<CathodeFollowerUnbypassedCathodeInputStage>(
        &compositeModel, enginerecords::tonestackRecovery(), engineRate, false);
    double* x = new double[enginerecords::recoveryCurvePoints];
    double* y = new double[enginerecords::recoveryCurvePoints];
    for (int i = 0; i < enginerecords::recoveryCurvePoints; ++i)
    {
        x[i] = enginerecords::recoveryCurveFirstInput + i;
        y[i] = enginerecords::recoveryCurve[i];
    }
    stage->createPlateVoltageInterpolator(x, y, enginerecords::recoveryCurvePoints);
    return stage;
}

// The stages of one engine, as its constructor builds them.
enum Built
{
    Stage1,
    Stage2Lead,
    Stage2CleanRhythm,
    Stage3Lead,
    TonestackDriver,
    TonestackRecovery,
    RecoveryComputingItsCurve,
    AllOfOneEngine
};

void build(Built which)
{
    switch (which)
    {
    case Stage1:
        FullyBypassedCathodeTriodeStage(&compositeModel, enginerecords::stage1(), engineRate);
        break;
    case Stage2Lead:
        FullyBypassedCathodeTriodeStage(&compositeModel, enginerecords::stage2Lead(stage1Zo), engineRate);
        break;
    case Stage2CleanRhythm:
        FullyBypassedCathodeTriodeStage(&compositeModel, enginerecords::stage2CleanRhythm(stage1Zo), engineRate);
        break;
    case Stage3Lead:
        UnbypassedCathodeTriodeStage(&compositeModel, enginerecords::stage3Lead(stage2LeadZo), engineRate);
        break;
    case TonestackDriver:
        CathodeFollowerBypassedCathodeInputStage(&compositeModel, enginerecords::tonestackDriver(stage3LeadZo),
                                                 engineRate);
        break;
    case TonestackRecovery:
        recoveryWithEngineCurve();
        break;
    case RecoveryComputingItsCurve:
        CathodeFollowerUnbypassedCathodeInputStage(&compositeModel, enginerecords::tonestackRecovery(), engineRate,
                                                   true);
        break;
    case AllOfOneEngine:
        for (Built each : {Stage1, Stage2Lead, Stage2CleanRhythm, Stage3Lead, TonestackDriver, TonestackRecovery})
            build(each);
        break;
    }
}

void Construction(benchmark::State& state)
{
    QuietOutput quiet;
    for (auto _ : state)
        build(static_cast<Built>(state.range(0)));
}

// ns per sample of one stage over blocks of 512 samples of a guitar phrase at the given peak (V).
template <typename Stage> void perSample(benchmark::State& state, Stage& stage, double peak)
{
    const std::vector<double> input = PedalTestSignals::guitarNotes(peak, engineRate, std::size_t(engineRate));
    std::vector<double> out(512);
    std::size_t position = 0;
    long long samples = 0;
    for (auto _ : state)
    {
        if (position + out.size() > input.size())
            position = 0;
        stage.process(input.data() + position, out.data(), static_cast<int>(out.size()));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        position += out.size();
        samples += static_cast<long long>(out.size());
    }
    state.counters["time_per_sample"] =
        benchmark::Counter(double(samples), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Processing(benchmark::State& state)
{
    QuietOutput quiet;
    const int which = static_cast<int>(state.range(0));
    const double peak = static_cast<double>(state.range(1));
    if (which <= Stage2CleanRhythm)
    {
        FullyBypassedCathodeTriodeStage stage(&compositeModel,
                                              which == Stage1       ? enginerecords::stage1()
                                              : which == Stage2Lead ? enginerecords::stage2Lead(stage1Zo)
                                                                    : enginerecords::stage2CleanRhythm(stage1Zo),
                                              engineRate);
        perSample(state, stage, peak);
    }
    else if (which == Stage3Lead)
    {
        UnbypassedCathodeTriodeStage stage(&compositeModel, enginerecords::stage3Lead(stage2LeadZo), engineRate);
        perSample(state, stage, peak);
    }
    else if (which == TonestackDriver)
    {
        CathodeFollowerBypassedCathodeInputStage stage(&compositeModel, enginerecords::tonestackDriver(stage3LeadZo),
                                                       engineRate);
        perSample(state, stage, peak);
    }
    else
    {
        auto stage = recoveryWithEngineCurve();
        perSample(state, *stage, peak);
    }
}
} // namespace

BENCHMARK(Construction)
    ->ArgName("stage")
    ->DenseRange(Stage1, AllOfOneEngine)
    ->Unit(benchmark::kMillisecond);
// Stage and peak input (V): quiet and driven into grid current.
BENCHMARK(Processing)
    ->ArgNames({"stage", "peak"})
    ->Args({Stage1, 1})
    ->Args({Stage1, 10})
    ->Args({Stage2Lead, 40})
    ->Args({Stage3Lead, 150})
    ->Args({TonestackDriver, 2})
    ->Args({TonestackDriver, 40})
    ->Args({TonestackRecovery, 60});
