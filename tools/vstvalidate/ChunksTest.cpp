/*
 * Hands damaged chunks to the plug-in through effSetChunk and checks that it stays sound. When the
 * plug-in keeps chunks, the test takes its own bank and program chunks and then sets the bank
 * again to learn whether a nonzero answer means the chunk was taken. A scaled number of rounds
 * then alternates between bank and program. Each round sends an empty chunk, a truncated or
 * mutated copy of the valid chunk, or random bytes, and passes non-empty data in guarded memory.
 * Afterwards every parameter must lie in [0, 1], a refused chunk must leave the parameters
 * unchanged, and every sixteenth round the output must be sound; at the end the original bank must
 * restore every parameter.
 */
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tools/vstvalidate/Tests.h"

namespace vstvalidate
{
namespace
{
// Seconds on the monotonic clock, used only as differences to time each effSetChunk call.
double now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Bytes handed to the plug-in that end where a page no one may read begins: a read past the
// end of a chunk crashes at once, every time, not only when the memory after it happens to be
// unmapped. (They start as aligned as their size allows: a chunk of a multiple of 16 bytes is as
// aligned as a host's allocation.)
class GuardedBytes
{
public:
    explicit GuardedBytes(const std::vector<char>& bytes)
    {
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        // Whole pages for the bytes plus one guard page: with 4096-byte pages, 5000 bytes give
        // (5000 + 4095) / 4096 = 2 pages, plus 1, so 12288 bytes. Empty bytes get the guard page
        // alone.
        length = ((bytes.size() + page - 1) / page + 1) * page;
        void* mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw Stop("cannot map memory for a chunk");
        base = static_cast<char*>(mapped);
        // The constructor throws here, so the destructor never runs; the mapping must be released
        // before the throw.
        if (mprotect(base + length - page, page, PROT_NONE) != 0)
        {
            munmap(base, length);
            throw Stop("cannot protect the page after a chunk");
        }
        // The data ends exactly where the guard page begins. For empty bytes this points at the
        // guard page itself and nothing is copied.
        start = base + length - page - bytes.size();
        if (!bytes.empty())
            std::memcpy(start, bytes.data(), bytes.size());
    }
    // The whole mapping, guard page included, is released at once. Copying is deleted so that two
    // objects never unmap the same range.
    ~GuardedBytes() { munmap(base, length); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    char* data() { return start; }

private:
    char* base = nullptr;
    char* start = nullptr;
    std::size_t length = 0;
};

std::vector<char> randomBytes(Context& context, std::size_t size)
{
    std::vector<char> bytes(size);
    for (char& byte : bytes)
        byte = static_cast<char>(context.between(0, 255));
    return bytes;
}

// A damaged copy of a chunk: bytes changed, bits flipped, bytes cut out or put in.
std::vector<char> mutated(Context& context, std::vector<char> chunk)
{
    // Between one and eight changes, each of one of four kinds chosen at random.
    const int changes = context.between(1, 8);
    for (int k = 0; k < changes; ++k)
    {
        const int kind = context.between(0, 3);
        // Checked before every change, since a cut can empty the chunk. Without a byte, the
        // position below would be drawn from 0 to -1.
        if (chunk.empty())
            chunk.push_back(static_cast<char>(context.between(0, 255)));
        const std::size_t at = static_cast<std::size_t>(context.between(0, static_cast<int>(chunk.size()) - 1));
        if (kind == 0)
            chunk[at] = static_cast<char>(context.between(0, 255));
        else if (kind == 1)
            chunk[at] = static_cast<char>(chunk[at] ^ (1 << context.between(0, 7)));
        else if (kind == 2)
            chunk.erase(chunk.begin() + static_cast<long>(at));
        else
            chunk.insert(chunk.begin() + static_cast<long>(at), static_cast<char>(context.between(0, 255)));
    }
    return chunk;
}
} // namespace

void testChunks(Context& context, Outcome& outcome)
{
    setPhase("starting the plug-in");
    Instance instance(context.settings);
    instance.start();
    HostedPlugin& plugin = instance.plugin();
    // Without the flag both chunks stay empty, so the truncated and mutated picks below fall
    // through to random bytes.
    const bool chunks = plugin.hasFlag(effFlagsProgramChunks);
    const std::vector<float> original = instance.parameterValues();
    const std::vector<char> bank = chunks ? plugin.getChunk(false) : std::vector<char>();
    const std::vector<char> program = chunks ? plugin.getChunk(true) : std::vector<char>();
    // Whether the answer to effSetChunk tells taken from refused: a valid chunk is answered 1.
    bool answerMeansTaken = false;
    // Setting the plug-in's own valid bank shows whether it answers 1 for a taken chunk. If it
    // answers 0 even here, a 0 cannot be read as a refusal.
    if (!bank.empty())
        answerMeansTaken = plugin.setChunk(bank, false) != 0;

    const std::vector<float> signal = musicSignal(44100.0, 2048);
    // A fixed number of chunks, however long they take: a call that never returns is the
    // test's timeout (the phase names the chunk); the slowest call is reported, not judged.
    const int inputs = context.scaled(400);
    double slowest = 0.0;
    int tried = 0, taken = 0;
    for (int k = 0; k < inputs; ++k)
    {
        // Even rounds use the bank, odd rounds the program.
        const bool isProgram = k % 2 == 1;
        const std::vector<char>& valid = isProgram ? program : bank;
        std::vector<char> data;
        std::string kind;
        // pick 0 gives an empty chunk, 1–2 a truncated one, 3–5 a mutated one and 6–7 random bytes
        // (also when there is no valid chunk). A truncation keeps 0 to size - 1 bytes, so it is
        // always shorter than the original.
        const int pick = k % 8;
        if (pick == 0)
        {
            kind = "an empty chunk";
        }
        else if (pick <= 2 && !valid.empty())
        {
            kind = "a truncated chunk";
            data.assign(valid.begin(), valid.begin() + context.between(0, static_cast<int>(valid.size()) - 1));
        }
        else if (pick <= 5 && !valid.empty())
        {
            kind = "a mutated chunk";
            data = mutated(context, valid);
        }
        else
        {
            kind = "random bytes";
            // When k is a multiple of 3 the bytes are short (1 to 16), otherwise 1 to 4096.
            data = randomBytes(context, static_cast<std::size_t>(context.between(1, k % 3 == 0 ? 16 : 4096)));
        }
        setPhase("handing " + kind + " of " + std::to_string(data.size()) + " bytes to effSetChunk (" +
                 (isProgram ? "program" : "bank") + ")");
        const std::vector<float> before = instance.parameterValues();
        const double callStart = now();
        VstIntPtr answer;
        // k % 16 == 0 implies pick 0, so the data is empty. For k = 0, 16, 32… the size is 0 but
        // the pointer is non-null; for k = 8, 24… the empty vector goes through setChunk.
        if (data.empty() && k % 16 == 0)
        {
            // Size 0 with a pointer to something.
            char scratch[8] = {};
            answer = plugin.dispatch(effSetChunk, isProgram ? 1 : 0, 0, scratch);
        }
        else if (data.empty())
            answer = plugin.setChunk(data, isProgram);
        else
        {
            // The guarded copy lives until the end of this block, so it outlives the call and is
            // unmapped before the next round.
            GuardedBytes guarded(data);
            answer = plugin.dispatch(effSetChunk, isProgram ? 1 : 0, static_cast<VstIntPtr>(data.size()),
                                     guarded.data());
        }
        const double took = now() - callStart;
        slowest = std::max(slowest, took);
        ++tried;
        if (answer != 0)
            ++taken;
        const std::string what = kind + " of " + std::to_string(data.size()) + " bytes";
        const std::vector<float> after = instance.parameterValues();
        bool sound = true;
        for (std::size_t p = 0; p < after.size() && sound; ++p)
            sound = outcome.expect(after[p] >= 0.0f && after[p] <= 1.0f,
                                   what + " left parameter " + std::to_string(p) + " at " + number(after[p]));
        if (!sound)
            break;
        // An unchanged state is demanded only when a 0 answer surely means refused: when the
        // plug-in answered nonzero for its own bank, or when it keeps no chunks.
        if (answer == 0 && (answerMeansTaken || !chunks))
        {
            // Refused: the state is as it was.
            bool unchanged = true;
            for (std::size_t p = 0; p < after.size() && unchanged; ++p)
                unchanged = outcome.expect(after[p] == before[p], what + " was refused but changed parameter " +
                                                                      std::to_string(p) + " from " + number(before[p]) +
                                                                      " to " + number(after[p]));
            if (!unchanged)
                break;
        }
        // Rounds 15, 31, 47… render 2048 frames in 512-frame blocks to catch a state damaged
        // quietly.
        if (k % 16 == 15)
        {
            const std::string bad = describeBadOutput(instance.render(signal, {512}), outputBound(0.5), 44100.0);
            if (!outcome.expect(bad.empty(), "after " + what + ": " + bad))
                break;
        }
    }

    // The valid state still comes back whole.
    setPhase("restoring the original chunk");
    if (!bank.empty())
    {
        // Parameters must come back within 1e-4 of their values before the damaged chunks.
        plugin.setChunk(bank, false);
        const std::vector<float> restored = instance.parameterValues();
        for (std::size_t p = 0; p < restored.size(); ++p)
            if (!outcome.expect(std::fabs(restored[p] - original[p]) <= 1e-4f,
                                "after the damaged chunks, the original chunk no longer restores parameter " +
                                    std::to_string(p) + " (" + number(restored[p]) + " instead of " +
                                    number(original[p]) + ")"))
                break;
    }
    // Rendered even when there is no bank to restore, so every plug-in ends with one last output
    // check.
    const std::string bad = describeBadOutput(instance.render(signal, {512}), outputBound(0.5), 44100.0);
    outcome.expect(bad.empty(), "after the damaged chunks: " + bad);
    outcome.note(std::to_string(tried) + " damaged chunks, " + std::to_string(taken) + " taken, slowest call " +
                 milliseconds(slowest) + (chunks ? std::string() : " (the plug-in keeps no chunks)"));
}
} // namespace vstvalidate
