/*
 * Lists every validation test once, each with its name, a one-line summary and the function that
 * runs it, in a fixed order that callers of allTests see.
 */
#include "tools/vstvalidate/Tests.h"

namespace vstvalidate
{
const std::vector<Test>& allTests()
{
    // As a function-local static, the table is built once, on the first call, and the language
    // guards its initialisation against concurrent first calls.
    static const std::vector<Test> tests = {
        {"identity", "names, flags and every text query inside its buffer; out-of-range indices", testIdentity},
        {"lifecycle", "open/close, two instances at once, suspend/resume, every rate and oversampling", testLifecycle},
        {"blocks", "block sizes 0 to 4096 and longer than announced give the same audio", testBlocks},
        {"state", "randomised state saved and restored into a fresh instance; programs", testState},
        {"parameters", "values set are answered (stepped ones within their step); some parameter changes the sound",
         testParameters},
        {"resend", "every parameter re-sent at its own value before every block changes nothing", testResend},
        {"bad-input", "NaN, Inf, denormals, spikes to 1e38/1e300, overload and DC: sound output, back within 0.5 s",
         testBadInput},
        {"threads", "audio, user-interface and chunk threads at once; the audio thread never waits on their locks",
         testThreads},
        {"allocation", "no heap allocation on the processing thread", testAllocation},
        {"chunks", "truncated, mutated, random and empty chunks", testChunks},
        {"editor", "the editor opened, idled, closed and opened again", testEditor},
        {"speed", "instantiation time and real-time factor", testSpeed},
    };
    // The reference stays valid for the rest of the program, so callers may keep it.
    return tests;
}
} // namespace vstvalidate
