#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tools/vstvalidate/Tests.h"

namespace vstvalidate
{
namespace
{
// Parameters a user-interface thread switches often: modes, oversampling, bypass.
std::vector<VstInt32> switchParameters(HostedPlugin& plugin)
{
    std::vector<VstInt32> found;
    for (VstInt32 index = 0; index < plugin.numParams(); ++index)
    {
        std::string name = plugin.parameterName(index);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (name.find("oversampl") != std::string::npos || name.find("mode") != std::string::npos ||
            name.find("bypass") != std::string::npos)
            found.push_back(index);
    }
    return found;
}

// The audio thread of a host: blocks of the signal, with automation (parameters set and read)
// between blocks, until told to stop. Remembers the first output that is not finite.
class AudioThread
{
public:
    AudioThread(Instance& instance, std::uint64_t seed, const std::atomic<bool>& stop)
        : instance(instance), random(seed), stop(stop)
    {
    }

    void run()
    {
        const std::size_t numInputs = static_cast<std::size_t>(instance.inputs());
        const std::size_t numOutputs = static_cast<std::size_t>(instance.outputs());
        const VstInt32 block = 512;
        const std::vector<float> signal = musicSignal(44100.0, 44100);
        std::vector<std::vector<float>> in(numInputs, std::vector<float>(block));
        Audio out(numOutputs, std::vector<float>(block));
        std::vector<float*> inPointers(numInputs + 1), outPointers(numOutputs + 1);
        for (std::size_t c = 0; c < numInputs; ++c)
            inPointers[c] = in[c].data();
        for (std::size_t c = 0; c < numOutputs; ++c)
            outPointers[c] = out[c].data();
        const VstInt32 numParams = instance->numParams();
        std::size_t position = 0;
        while (!stop.load(std::memory_order_relaxed))
        {
            for (std::size_t c = 0; c < numInputs; ++c)
                for (VstInt32 i = 0; i < block; ++i)
                    in[c][static_cast<std::size_t>(i)] = signal[(position + static_cast<std::size_t>(i)) % signal.size()];
            position += block;
            if (numParams > 0 && random() % 4 == 0)
            {
                const VstInt32 index = static_cast<VstInt32>(random() % static_cast<unsigned>(numParams));
                instance->setParameter(index, std::uniform_real_distribution<float>(0.0f, 1.0f)(random));
                instance->getParameter(static_cast<VstInt32>(random() % static_cast<unsigned>(numParams)));
            }
            instance->process(inPointers.data(), outPointers.data(), block);
            ++blocks;
            // Settings are random: a plug-in with gain controls may be loud, but never NaN.
            if (problem.empty())
            {
                const std::string bad =
                    describeBadOutput(out, std::numeric_limits<double>::infinity(), 44100.0);
                if (!bad.empty())
                    problem = "block " + std::to_string(blocks) + ": " + bad;
            }
        }
    }

    Instance& instance;
    std::mt19937_64 random;
    const std::atomic<bool>& stop;
    std::string problem;
    long blocks = 0;
};

// A user-interface thread of a host: sets parameters (often the switches), selects programs and
// reads parameter texts and values, until told to stop.
void userInterfaceThread(Instance& instance, std::uint64_t seed, const std::atomic<bool>& stop,
                         const std::vector<VstInt32>& switches, bool programs, long& calls)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    const VstInt32 numParams = instance->numParams();
    const VstInt32 numPrograms = instance->numPrograms();
    if (numParams == 0)
        return;
    while (!stop.load(std::memory_order_relaxed))
    {
        const unsigned action = static_cast<unsigned>(random() % 10);
        const VstInt32 index = static_cast<VstInt32>(random() % static_cast<unsigned>(numParams));
        if (action < 4)
            instance->setParameter(index, value(random));
        else if (action < 6 && !switches.empty())
            instance->setParameter(switches[random() % switches.size()], value(random));
        else if (action == 6 && programs && numPrograms > 0)
            instance->dispatch(effSetProgram, 0, static_cast<VstIntPtr>(random() % static_cast<unsigned>(numPrograms)));
        else
        {
            char text[256] = {};
            instance->dispatch(effGetParamDisplay, index, 0, text);
            instance->dispatch(effGetParamName, index, 0, text);
            instance->dispatch(effGetParamLabel, index, 0, text);
            instance->getParameter(index);
        }
        ++calls;
    }
}

struct Run
{
    long blocks = 0;
    long calls = 0;
};

// The audio thread and `userThreads` user-interface threads at once for `seconds`.
Run runTogether(Context& context, Outcome& outcome, Instance& instance, int userThreads, double seconds,
                const std::string& what)
{
    const std::vector<VstInt32> switches = switchParameters(instance.plugin());
    std::atomic<bool> stop{false};
    AudioThread audio(instance, context.random(), stop);
    std::vector<long> calls(static_cast<std::size_t>(userThreads), 0);
    std::vector<std::thread> threads;
    threads.emplace_back([&audio] { audio.run(); });
    for (int k = 0; k < userThreads; ++k)
        threads.emplace_back(userInterfaceThread, std::ref(instance), context.random(), std::cref(stop),
                             std::cref(switches), k == 0, std::ref(calls[static_cast<std::size_t>(k)]));
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop.store(true);
    for (std::thread& thread : threads)
        thread.join();
    outcome.expect(audio.problem.empty(), what + ": " + audio.problem);
    Run run;
    run.blocks = audio.blocks;
    for (long c : calls)
        run.calls += c;
    return run;
}
} // namespace

void testThreads(Context& context, Outcome& outcome)
{
    setPhase("starting the plug-in");
    Instance subject(context.settings);
    subject.start();
    const double seconds = context.scaled(0.4);

    setPhase("processing with automation while the user-interface thread sets parameters");
    const Run one = runTogether(context, outcome, subject, 1, seconds,
                                "processing with automation while the user-interface thread sets parameters");
    setPhase("processing while two threads set parameters at once");
    const Run two = runTogether(context, outcome, subject, 2, seconds, "processing while two threads set parameters");

    // Nothing lost: set from one thread, every parameter takes effect as in a fresh instance.
    setPhase("setting every parameter from one thread after the threads");
    Instance reference(context.settings);
    reference.start();
    // A second fresh instance taken the same way as the reference: how far two runs of one
    // history lie apart.
    Instance twin(context.settings);
    twin.start();
    const std::vector<float> defaults = reference.parameterValues();
    const std::size_t frames = static_cast<std::size_t>(44100);
    const std::vector<float> signal = musicSignal(44100.0, frames);
    if (subject->numPrograms() > 0)
        for (Instance* instance : {&subject, &reference, &twin})
            (*instance)->dispatch(effSetProgram, 0, reference->currentProgram());
    // A plug-in may smooth a setting towards its value and stop close to it without snapping (as
    // circuit models' glides do): where it settles then depends on where it came from, by up to
    // the glide's last step, and the threads leave it anywhere. So every instance first comes
    // from one place far from the defaults: each parameter but the switches (which may stop the
    // processing, and with it the glides) at the end of its range away from its default, run
    // for half a second. From there all glide alike to the defaults, and what remains of the
    // threads' history is that last step scaled down by the length of the glide.
    const std::vector<VstInt32> switches = switchParameters(subject.plugin());
    const std::vector<float> away(signal.begin(), signal.begin() + static_cast<std::ptrdiff_t>(frames / 2));
    for (Instance* instance : {&subject, &reference, &twin})
    {
        for (std::size_t k = 0; k < defaults.size(); ++k)
        {
            const VstInt32 index = static_cast<VstInt32>(k);
            const bool isSwitch = std::find(switches.begin(), switches.end(), index) != switches.end();
            (*instance)->setParameter(index, isSwitch ? defaults[k] : (defaults[k] < 0.5f ? 1.0f : 0.0f));
        }
        instance->render(away, {512});
    }
    for (std::size_t k = 0; k < defaults.size(); ++k)
    {
        subject->setParameter(static_cast<VstInt32>(k), static_cast<float>(context.uniform()));
        for (Instance* instance : {&subject, &reference, &twin})
            (*instance)->setParameter(static_cast<VstInt32>(k), defaults[k]);
    }
    for (Instance* instance : {&subject, &reference, &twin})
    {
        instance->plugin().suspend();
        instance->plugin().resume();
    }
    const Audio expected = reference.render(signal, {512});
    const Audio output = subject.render(signal, {512});
    const std::size_t from = frames * 3 / 4;
    const Difference d = differenceOf(output, expected, from);
    const double variation = differenceOf(twin.render(signal, {512}), expected, from).value;
    const double tolerance = comparisonTolerance(1e-2, peakOf(expected, from).value, variation);
    outcome.expect(d.value <= tolerance, "after the threads, the plug-in set to its defaults gives other audio than a "
                                         "fresh instance (" + number(d.value) + " apart at frame " +
                                             std::to_string(d.frame) + "): a setting was lost");
    outcome.note(std::to_string(one.blocks + two.blocks) + " blocks and " + std::to_string(one.calls + two.calls) +
                 " user-interface calls over " + number(2 * seconds) + " s");
}
} // namespace vstvalidate
