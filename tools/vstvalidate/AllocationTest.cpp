#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tools/vstvalidate/AllocationCounting.h"
#include "tools/vstvalidate/Tests.h"

namespace vstvalidate
{
namespace
{
// Allocations on the processing thread, by where they happened.
struct Counts
{
    std::size_t steady = 0;       // in process calls with steady settings
    std::size_t moving = 0;       // in process calls while parameters move
    std::size_t automation = 0;   // in setParameter calls on the processing thread
    std::size_t fromOtherThread = 0; // in process calls while another thread sets parameters
    long blocks = 0;
};

// The processing thread's buffers, sized before anything is counted.
class Blocks
{
public:
    explicit Blocks(Instance& instance) : instance(instance)
    {
        const std::size_t numInputs = static_cast<std::size_t>(instance.inputs());
        const std::size_t numOutputs = static_cast<std::size_t>(instance.outputs());
        in.assign(numInputs, std::vector<float>(kBlock));
        out.assign(numOutputs, std::vector<float>(kBlock));
        inPointers.resize(numInputs + 1);
        outPointers.resize(numOutputs + 1);
        for (std::size_t c = 0; c < numInputs; ++c)
            inPointers[c] = in[c].data();
        for (std::size_t c = 0; c < numOutputs; ++c)
            outPointers[c] = out[c].data();
    }

    // One block of the signal through the plug-in; answers the allocations the call made.
    std::size_t process()
    {
        for (std::vector<float>& channel : in)
            for (VstInt32 i = 0; i < kBlock; ++i)
                channel[static_cast<std::size_t>(i)] = signal[(position + static_cast<std::size_t>(i)) % signal.size()];
        position += kBlock;
        allocations::Counting counting;
        instance->process(inPointers.data(), outPointers.data(), kBlock);
        return counting.count();
    }

    static constexpr VstInt32 kBlock = 512;

private:
    Instance& instance;
    const std::vector<float> signal = musicSignal(44100.0, 44100);
    std::size_t position = 0;
    std::vector<std::vector<float>> in;
    Audio out;
    std::vector<float*> inPointers;
    std::vector<float*> outPointers;
};
} // namespace

void testAllocation(Context& context, Outcome& outcome)
{
    if (!allocations::available())
    {
        outcome.skip("allocations cannot be counted in a sanitizer build (the sanitizer owns the allocator)");
        return;
    }
    setPhase("starting the plug-in");
    Instance instance(context.settings);
    instance.start();
    const VstInt32 numParams = instance->numParams();
    Counts counts;
    const int steadyBlocks = context.scaled(200);
    // The processing runs on a thread of its own, started once the plug-in is built, as a host's audio
    // thread is: a module's thread-local storage is allocated at each thread's first use of it, which
    // the thread that built the plug-in has made already.
    std::thread processing([&] {
        Blocks blocks(instance);

        // Warm-up: first blocks may size what they use.
        setPhase("processing the first blocks");
        for (int k = 0; k < 16; ++k)
            blocks.process();

        setPhase("counting allocations in steady processing");
        for (int k = 0; k < steadyBlocks; ++k)
            counts.steady += blocks.process();

        setPhase("counting allocations while parameters move on the processing thread");
        std::mt19937_64 random(context.random());
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        for (int k = 0; k < steadyBlocks && numParams > 0; ++k)
        {
            {
                const VstInt32 index = static_cast<VstInt32>(k % numParams);
                const float v = value(random);
                allocations::Counting counting;
                instance->setParameter(index, v);
                instance->getParameter(index);
                counts.automation += counting.count();
            }
            counts.moving += blocks.process();
        }

        setPhase("counting allocations while another thread sets parameters");
        std::atomic<bool> stop{false};
        std::thread other([&instance, &stop, numParams, seed = context.random()] {
            std::mt19937_64 otherRandom(seed);
            std::uniform_real_distribution<float> otherValue(0.0f, 1.0f);
            while (!stop.load() && numParams > 0)
            {
                instance->setParameter(static_cast<VstInt32>(otherRandom() % static_cast<unsigned>(numParams)),
                                       otherValue(otherRandom));
                std::this_thread::yield();
            }
        });
        for (int k = 0; k < steadyBlocks; ++k)
            counts.fromOtherThread += blocks.process();
        stop.store(true);
        other.join();
    });
    processing.join();

    const bool setterAllowed = context.settings.allowSetParameterAllocation;
    const std::size_t total =
        counts.steady + counts.moving + (setterAllowed ? 0 : counts.automation) + counts.fromOtherThread;
    const std::string report = std::to_string(counts.steady) + " in " + std::to_string(steadyBlocks) +
                               " steady blocks, " + std::to_string(counts.moving) +
                               " in blocks while parameters moved, " + std::to_string(counts.automation) +
                               " in setParameter on the processing thread, " + std::to_string(counts.fromOtherThread) +
                               " in blocks while another thread set parameters";
    if (total == 0 && counts.automation > 0)
        outcome.note("no allocation in " + std::to_string(3 * steadyBlocks) + " blocks; " +
                     std::to_string(counts.automation) + " in setParameter on the processing thread (allowed)");
    else if (total == 0)
        outcome.note("no allocation on the processing thread (" + std::to_string(3 * steadyBlocks) + " blocks)");
    else if (context.settings.strictness >= 5)
        outcome.fail("allocations on the processing thread: " + report);
    else
        outcome.note("allocations on the processing thread (a failure from strictness 5): " + report);
}
} // namespace vstvalidate
