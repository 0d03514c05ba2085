#include <iostream>
#include <streambuf>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/pedals/PedalBench.h"
#include "tests/dovrel_stages/DovrelStages.h"
#include "tests/pedals_support/TestSignals.h"

namespace
{
// The engine's rate at the effect's initial factor (4 x 44.1 kHz).
const double fs = 176400.0;

// Discards what the stages print while they are built, so that the numbers are the stages'
// own work (a host scanning plug-ins usually sends standard output to a pipe or a file).
class Silence
{
public:
    Silence() : previous(std::cout.rdbuf(&sink)) {}
    ~Silence() { std::cout.rdbuf(previous); }

private:
    struct NullBuffer : std::streambuf
    {
        int overflow(int c) override { return c; }
    } sink;
    std::streambuf* previous;
};

// Construction of one stage with its tables (argument: stage number 1..6), as the engine does it,
// in milliseconds.
void Construct(benchmark::State& state)
{
    Silence silence;
    const int which = int(state.range(0));
    for (auto _ : state)
    {
        std::unique_ptr<TriodeGainStage> stage;
        switch (which)
        {
        case 1: stage = DovrelStages::stage1(); break;
        case 2: stage = DovrelStages::stage2(); break;
        case 3: stage = DovrelStages::stage3(); break;
        case 4: stage = DovrelStages::stage4(); break;
        case 5: stage = DovrelStages::stage5(); break;
        default: stage = DovrelStages::stage6(); break;
        }
        benchmark::DoNotOptimize(stage.get());
    }
}

// All six stages, as one engine builds them.
void ConstructAllSix(benchmark::State& state)
{
    Silence silence;
    for (auto _ : state)
    {
        auto s1 = DovrelStages::stage1();
        auto s2 = DovrelStages::stage2();
        auto s3 = DovrelStages::stage3();
        auto s4 = DovrelStages::stage4();
        auto s5 = DovrelStages::stage5();
        auto s6 = DovrelStages::stage6();
        benchmark::DoNotOptimize(s6.get());
    }
}

// The clones of all six, as the effect's right engine is built.
void CloneAllSix(benchmark::State& state)
{
    Silence silence;
    auto s1 = DovrelStages::stage1();
    auto s2 = DovrelStages::stage2();
    auto s3 = DovrelStages::stage3();
    auto s4 = DovrelStages::stage4();
    auto s5 = DovrelStages::stage5();
    auto s6 = DovrelStages::stage6();
    for (auto _ : state)
    {
        std::unique_ptr<TriodeGainStage> c[6] = {std::unique_ptr<TriodeGainStage>(s1->clone()),
                                                 std::unique_ptr<TriodeGainStage>(s2->clone()),
                                                 std::unique_ptr<TriodeGainStage>(s3->clone()),
                                                 std::unique_ptr<TriodeGainStage>(s4->clone()),
                                                 std::unique_ptr<TriodeGainStage>(s5->clone()),
                                                 std::unique_ptr<TriodeGainStage>(s6->clone())};
        benchmark::DoNotOptimize(c[5].get());
    }
}

// A Gain change of stage 2 (19 fit evaluations and a 20-knot spline solve), in microseconds.
void Stage2GainChange(benchmark::State& state)
{
    Silence silence;
    auto s2 = DovrelStages::stage2();
    int i = 0;
    for (auto _ : state)
        s2->setGridResistance(++i % 2 ? 130000.0 : 180000.0);
}

// A bass line around the given level and offset, at the engine's rate.
std::vector<double> signal(double amplitude, double offset)
{
    std::vector<double> x = PedalTestSignals::guitarNotes(amplitude, fs, 8192);
    for (double& v : x)
        v += offset;
    return x;
}

// Each stage's per-sample operation in the engine, at a playing level (argument 0) or driven
// into grid current (argument 1).
void Stage1ProcessWithoutZo(benchmark::State& state)
{
    Silence silence;
    auto s = DovrelStages::stage1(fs);
    runPerSample(state, signal(state.range(0) ? 8.0 : 1.0, 0.0), [&](double x) { return s->processWithoutZo(x); });
}
void Stage2ProcessWithoutMiller(benchmark::State& state)
{
    Silence silence;
    auto s = DovrelStages::stage2(fs);
    runPerSample(state, signal(state.range(0) ? 60.0 : 3.0, 0.0), [&](double x) { return s->processWithoutMiller(x); });
}
void Stage3ProcessDCCoupledWithoutMiller(benchmark::State& state)
{
    Silence silence;
    auto s = DovrelStages::stage3(fs);
    runPerSample(state, signal(state.range(0) ? 30.0 : 2.0, 0.0),
              [&](double x) { return s->processDCCoupledWithoutMiller(x); });
}
void Stage4Process(benchmark::State& state)
{
    Silence silence;
    auto s = DovrelStages::stage4(fs);
    runPerSample(state, signal(state.range(0) ? 150.0 : 40.0, 238.0), [&](double x) { return s->process(x); });
}
void Stage5ProcessDCCoupled(benchmark::State& state)
{
    Silence silence;
    auto s = DovrelStages::stage5(fs);
    runPerSample(state, signal(state.range(0) ? 20.0 : 1.0, 0.0), [&](double x) { return s->processDCCoupled(x); });
}
void Stage6Process(benchmark::State& state)
{
    Silence silence;
    auto s = DovrelStages::stage6(fs);
    runPerSample(state, signal(state.range(0) ? 150.0 : 40.0, 184.0), [&](double x) { return s->process(x); });
}

// The six stages in a row with rough fixed scaling between them in place of the networks: the
// stages' share of one engine sample, and of the engine's 150000-sample capacitor charge.
void SixStagesInARow(benchmark::State& state)
{
    Silence silence;
    auto s1 = DovrelStages::stage1(fs);
    auto s2 = DovrelStages::stage2(fs);
    auto s3 = DovrelStages::stage3(fs);
    auto s4 = DovrelStages::stage4(fs);
    auto s5 = DovrelStages::stage5(fs);
    auto s6 = DovrelStages::stage6(fs);
    runPerSample(state, signal(state.range(0) ? 4.0 : 0.5, 0.0), [&](double x) {
        x = s1->processWithoutZo(x) * 0.14;
        x = s2->processWithoutMiller(x) * 0.5;
        x = s3->processDCCoupledWithoutMiller(x);
        x = s4->process(x) * 0.3;
        x = s5->processDCCoupled(x);
        return s6->process(x);
    });
}
} // namespace

BENCHMARK(Construct)->ArgName("stage")->DenseRange(1, 6)->Unit(benchmark::kMillisecond);
BENCHMARK(ConstructAllSix)->Unit(benchmark::kMillisecond);
BENCHMARK(CloneAllSix)->Unit(benchmark::kMillisecond);
BENCHMARK(Stage2GainChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(Stage1ProcessWithoutZo)->ArgName("hot")->Arg(0)->Arg(1);
BENCHMARK(Stage2ProcessWithoutMiller)->ArgName("hot")->Arg(0)->Arg(1);
BENCHMARK(Stage3ProcessDCCoupledWithoutMiller)->ArgName("hot")->Arg(0)->Arg(1);
BENCHMARK(Stage4Process)->ArgName("hot")->Arg(0)->Arg(1);
BENCHMARK(Stage5ProcessDCCoupled)->ArgName("hot")->Arg(0)->Arg(1);
BENCHMARK(Stage6Process)->ArgName("hot")->Arg(0)->Arg(1);
BENCHMARK(SixStagesInARow)->ArgName("hot")->Arg(0)->Arg(1);
