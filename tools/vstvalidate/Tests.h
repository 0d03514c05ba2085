// The validation tests, in the order they run. Each reports into its Outcome and may throw
// Stop to end at once.
#pragma once

#include "tools/vstvalidate/Validation.h"

namespace vstvalidate
{
struct Test
{
    const char* name;
    const char* summary;
    void (*run)(Context&, Outcome&);
};

// Magic, channel counts, flags against the opcodes answered, unique ID, names, every text
// query for every index inside its buffer, out-of-range indices answered safely.
void testIdentity(Context& context, Outcome& outcome);
// Open and close many times, close without open, processing before resume, suspend and resume
// between blocks, two instances at once in two threads, every common sample rate with every
// oversampling choice, nonsense rates.
void testLifecycle(Context& context, Outcome& outcome);
// Block sizes 0, 1, odd, large and longer than announced; one long render equals the same
// render in random blocks, in place, and (when offered) in double precision.
void testBlocks(Context& context, Outcome& outcome);
// Randomised parameters saved and restored into a fresh instance give the same parameters and
// the same audio; program switching and names.
void testState(Context& context, Outcome& outcome);
// After setParameter, getParameter answers the value set (for a stepped parameter, a value in
// the same step); some parameter changes the sound.
void testParameters(Context& context, Outcome& outcome);
// Every parameter re-sent at its current value before every block gives the same output as no
// re-sends, at the defaults and at random settings.
void testResend(Context& context, Outcome& outcome);
// Non-finite, denormal, huge (single samples of every decade, in float and double), over-full-scale
// and DC input: finite, bounded output, and back to a fresh instance's output within half a second.
void testBadInput(Context& context, Outcome& outcome);
// Automation on the audio thread while the user-interface thread sets parameters, programs and
// reads texts and a chunk thread gets and sets chunks; two threads setting parameters at once;
// no lock the audio thread takes is taken by another thread; no state lost afterwards.
void testThreads(Context& context, Outcome& outcome);
// Heap allocations on the processing thread, steady and while parameters move.
void testAllocation(Context& context, Outcome& outcome);
// Truncated, mutated, random and empty chunks: refused or taken, never a crash or a corrupted
// state.
void testChunks(Context& context, Outcome& outcome);
// The editor opened into a window, idled, closed and opened again.
void testEditor(Context& context, Outcome& outcome);
// Instantiation time and the real-time factor at default settings.
void testSpeed(Context& context, Outcome& outcome);

// Every test, in order.
const std::vector<Test>& allTests();
} // namespace vstvalidate
