// Reading and writing program banks as JSON. A bank of 128 programs x 25 values and one
// ten times larger: the reader is linear when the larger costs about ten times as much.

#include <benchmark/benchmark.h>

#include "foundation/JSON.h"
#include "tests/foundation/BankDocument.h"

namespace
{

void parseBank(benchmark::State& state)
{
    const int programs = static_cast<int>(state.range(0));
    const String text = bankDocument(programs, 25);
    const double bytes = static_cast<double>(text.text->byteCount(false));
    for (auto _ : state)
    {
        Variant tree;
        const Result result = JSON::parse(text, tree);
        benchmark::DoNotOptimize(result.ok);
        // Freeing the tree is the Variant's cost, not the reader's.
        state.PauseTiming();
        tree = Variant::null;
        state.ResumeTiming();
    }
    state.counters["bytes"] = bytes;
    state.counters["ns_per_value"] = benchmark::Counter(static_cast<double>(programs) * 25.0,
                                                        benchmark::Counter::kIsIterationInvariantRate
                                                            | benchmark::Counter::kInvert);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void writeBank(benchmark::State& state)
{
    const int programs = static_cast<int>(state.range(0));
    Variant tree;
    JSON::parse(bankDocument(programs, 25), tree);
    for (auto _ : state)
    {
        const String text = JSON::toString(tree);
        benchmark::DoNotOptimize(text.length);
    }
    state.counters["ns_per_value"] = benchmark::Counter(static_cast<double>(programs) * 25.0,
                                                        benchmark::Counter::kIsIterationInvariantRate
                                                            | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(parseBank)->Arg(128)->Arg(1280)->Unit(benchmark::kMicrosecond);
BENCHMARK(writeBank)->Arg(128)->Arg(1280)->Unit(benchmark::kMicrosecond);
