#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tools/vstvalidate/LockCounting.h"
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

// Threads that run together until every one has done its share of calls, however fast each
// goes: each counts its calls with done(), and all go on while any has not done its share.
class Shares
{
public:
    explicit Shares(int threads) : pending(threads) {}
    // True while some thread has not done its share.
    bool goOn() const { return pending.load(std::memory_order_relaxed) > 0; }
    // A thread has made its n-th call (counted from 1) of a share of `share` calls.
    void done(long n, long share)
    {
        if (n == share)
            pending.fetch_sub(1, std::memory_order_relaxed);
    }

private:
    std::atomic<int> pending;
};

// The audio thread of a host: blocks of the signal, with automation (parameters set and read)
// between blocks, at least `share` blocks and on while the other threads go on. Remembers the
// first output that is not finite.
class AudioThread
{
public:
    AudioThread(Instance& instance, std::uint64_t seed, Shares& shares, long share)
        : instance(instance), random(seed), shares(shares), share(share)
    {
    }

    void run()
    {
        const locks::Thread named(locks::Role::audio);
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
        while (shares.goOn())
        {
            for (std::size_t c = 0; c < numInputs; ++c)
                for (VstInt32 i = 0; i < block; ++i)
                    in[c][static_cast<std::size_t>(i)] = signal[(position + static_cast<std::size_t>(i)) % signal.size()];
            position += block;
            if (numParams > 0 && random() % 4 == 0)
            {
                const VstInt32 index = static_cast<VstInt32>(random() % static_cast<unsigned>(numParams));
                const float value = std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
                {
                    const locks::InCall in(locks::Call::setParameter);
                    instance->setParameter(index, value);
                }
                const locks::InCall in(locks::Call::getParameter);
                instance->getParameter(static_cast<VstInt32>(random() % static_cast<unsigned>(numParams)));
            }
            {
                const locks::InCall in(locks::Call::process);
                instance->process(inPointers.data(), outPointers.data(), block);
            }
            shares.done(++blocks, share);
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
    Shares& shares;
    const long share;
    std::string problem;
    long blocks = 0;
};

// A user-interface thread of a host: sets parameters (often the switches), selects programs and
// reads parameter texts and values, at least `share` calls and on while the other threads go on.
void userInterfaceThread(Instance& instance, std::uint64_t seed, Shares& shares, long share,
                         const std::vector<VstInt32>& switches, bool programs, long& calls)
{
    const locks::Thread named(locks::Role::userInterface);
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    const VstInt32 numParams = instance->numParams();
    const VstInt32 numPrograms = instance->numPrograms();
    if (numParams == 0)
    {
        shares.done(share, share);
        return;
    }
    while (shares.goOn())
    {
        const unsigned action = static_cast<unsigned>(random() % 10);
        const VstInt32 index = static_cast<VstInt32>(random() % static_cast<unsigned>(numParams));
        if (action < 4)
        {
            const locks::InCall in(locks::Call::setParameter);
            instance->setParameter(index, value(random));
        }
        else if (action < 6 && !switches.empty())
        {
            const locks::InCall in(locks::Call::setParameter);
            instance->setParameter(switches[random() % switches.size()], value(random));
        }
        else if (action == 6 && programs && numPrograms > 0)
        {
            const locks::InCall in(locks::Call::setProgram);
            instance->dispatch(effSetProgram, 0, static_cast<VstIntPtr>(random() % static_cast<unsigned>(numPrograms)));
        }
        else
        {
            const locks::InCall in(locks::Call::texts);
            char text[256] = {};
            instance->dispatch(effGetParamDisplay, index, 0, text);
            instance->dispatch(effGetParamName, index, 0, text);
            instance->dispatch(effGetParamLabel, index, 0, text);
            instance->getParameter(index);
        }
        shares.done(++calls, share);
    }
}

// A host's thread saving and restoring the plug-in's state (a project saved, an undo, a preset
// browser): the program chunk and the bank chunk, each got and set back as it was got, back to
// back, at least `share` calls and on while the other threads go on.
void chunkThread(Instance& instance, Shares& shares, long share, long& calls)
{
    const locks::Thread named(locks::Role::chunks);
    HostedPlugin& plugin = instance.plugin();
    while (shares.goOn())
        for (const bool program : {true, false})
        {
            std::vector<char> chunk;
            {
                const locks::InCall in(locks::Call::getChunk);
                chunk = plugin.getChunk(program);
            }
            shares.done(++calls, share);
            if (chunk.empty())
                continue;
            const locks::InCall in(locks::Call::setChunk);
            plugin.setChunk(std::move(chunk), program);
            shares.done(++calls, share);
        }
}

struct Run
{
    long blocks = 0;
    long calls = 0;
    long chunkCalls = 0;
};

// Each thread's share of calls in one run, at strictness 5: the run goes on until every thread
// has made its share (the fastest make many more meanwhile), whatever the machine's speed.
constexpr int kBlocksShare = 1000;
constexpr int kUserCallsShare = 4000;
constexpr int kChunkCallsShare = 400;

// The audio thread, `userThreads` user-interface threads (setting `switches` often) and, when
// `chunks`, the chunk thread at once, until each has made its share of calls.
Run runTogether(Context& context, Outcome& outcome, Instance& instance, const std::vector<VstInt32>& switches,
                int userThreads, bool chunks, const std::string& what)
{
    Shares shares(1 + userThreads + (chunks ? 1 : 0));
    AudioThread audio(instance, context.random(), shares, context.scaled(kBlocksShare));
    std::vector<long> calls(static_cast<std::size_t>(userThreads), 0);
    Run run;
    std::vector<std::thread> threads;
    threads.emplace_back([&audio] { audio.run(); });
    for (int k = 0; k < userThreads; ++k)
        threads.emplace_back(userInterfaceThread, std::ref(instance), context.random(), std::ref(shares),
                             static_cast<long>(context.scaled(kUserCallsShare)), std::cref(switches), k == 0,
                             std::ref(calls[static_cast<std::size_t>(k)]));
    if (chunks)
        threads.emplace_back(chunkThread, std::ref(instance), std::ref(shares),
                             static_cast<long>(context.scaled(kChunkCallsShare)), std::ref(run.chunkCalls));
    for (std::thread& thread : threads)
        thread.join();
    outcome.expect(audio.problem.empty(), what + ": " + audio.problem);
    run.blocks = audio.blocks;
    for (long c : calls)
        run.calls += c;
    return run;
}

// The other threads that took a lock, with the calls they were in: "the chunk thread (in
// effGetChunk and effSetChunk) and a user-interface thread (in setParameter)".
std::string takersOf(std::uint32_t others)
{
    static const char* const roles[locks::kRoles] = {"a thread the host did not start", "the audio thread",
                                                     "a user-interface thread", "the chunk thread"};
    std::vector<std::string> takers;
    for (unsigned role = 0; role < locks::kRoles; ++role)
    {
        std::vector<std::string> calls;
        bool any = false;
        for (unsigned call = 0; call < locks::kCalls; ++call)
            if ((others >> (locks::kCalls * role + call)) & 1u)
            {
                any = true;
                if (call != 0)
                    calls.push_back(locks::callName(static_cast<locks::Call>(call)));
            }
        if (any)
            takers.push_back(roles[role] + (calls.empty() ? std::string() : " (in " + listed(calls) + ")"));
    }
    return listed(takers);
}

// The audio thread's calls in which it took a lock: "in setParameter 812 times and in process
// 3 times".
std::string audioCallsOf(const std::size_t (&counts)[locks::kCalls])
{
    std::vector<std::string> calls;
    for (unsigned call = 0; call < locks::kCalls; ++call)
        if (counts[call] > 0)
            calls.push_back(std::string(locks::callName(static_cast<locks::Call>(call))) + " " +
                            std::to_string(counts[call]) + (counts[call] == 1 ? " time" : " times"));
    return "in " + listed(calls);
}

// The audio thread never waits on a lock another thread holds: its locks as the watch saw them,
// the faults gathered by the place the audio thread locks them (a class's lock, one per object,
// is many locks taken in one place).
void reportLocks(const locks::Watch& watch, Outcome& outcome)
{
    struct Site
    {
        locks::Finding all;
        std::size_t locks = 0;
    };
    std::vector<Site> sites;
    std::size_t ownLocks = 0, ownTakes = 0;
    for (const locks::Finding& finding : watch.findings())
    {
        if (!finding.fault)
        {
            if (finding.inPlugin)
            {
                ++ownLocks;
                ownTakes += finding.allTakes();
            }
            continue;
        }
        auto site = std::find_if(sites.begin(), sites.end(), [&](const Site& known) {
            return known.all.where == finding.where && known.all.inPlugin == finding.inPlugin;
        });
        if (site == sites.end())
            sites.push_back(Site{finding, 1});
        else
        {
            site->all.add(finding);
            ++site->locks;
        }
    }
    // The places where it waited most, then where it locks most, tell the story first.
    std::sort(sites.begin(), sites.end(), [](const Site& a, const Site& b) {
        return std::make_pair(a.all.allFoundTaken(), a.all.allTakes()) >
               std::make_pair(b.all.allFoundTaken(), b.all.allTakes());
    });
    constexpr std::size_t kReported = 4;
    for (std::size_t k = 0; k < sites.size() && k < kReported; ++k)
    {
        const locks::Finding& all = sites[k].all;
        const bool one = sites[k].locks == 1;
        const std::string locksText = one ? "a lock" : std::to_string(sites[k].locks) + " locks";
        const std::string site = all.where.empty() ? std::string() : " (at " + all.where + ")";
        if (all.inPlugin)
            outcome.fail("the audio thread locks " + locksText + " also taken by " + takersOf(all.others) + ": " +
                         audioCallsOf(all.takes) + ", finding " + (one ? "it" : "them") + " taken " +
                         std::to_string(all.allFoundTaken()) + " times" + site);
        else
            outcome.fail("the audio thread waited for " + locksText + " of a library the plug-in calls, held by " +
                         takersOf(all.others) + ": " + audioCallsOf(all.foundTaken) + site);
    }
    if (sites.size() > kReported)
        outcome.fail("and in " + std::to_string(sites.size() - kReported) +
                     (sites.size() - kReported == 1 ? " more place" : " more places") +
                     " the audio thread locks what other threads take");
    if (watch.overflowed())
        outcome.note("more locks were taken than the watch tells apart: some were not watched");
    if (ownLocks > 0 || watch.audioTries() > 0)
        outcome.note("the audio thread took " + std::to_string(ownLocks) + " lock(s) no other thread takes (" +
                     std::to_string(ownTakes) + " times) and tried locks " + std::to_string(watch.audioTries()) +
                     " times (a try never waits)");
}
} // namespace

void testThreads(Context& context, Outcome& outcome)
{
    setPhase("starting the plug-in");
    Instance subject(context.settings);
    subject.start();
    const bool chunks = subject->hasFlag(effFlagsProgramChunks);
    const std::vector<VstInt32> switches = switchParameters(subject.plugin());

    if (!locks::Watch::available())
        outcome.fail("the validator's lock functions are not the ones the plug-in calls: locks not watched");
    Run one, two;
    {
        // Which locks the audio thread takes, and which of them the other threads take too.
        const locks::Watch watch(reinterpret_cast<const void*>(subject->effect()->dispatcher));
        const std::string first = chunks ? "processing with automation while the user-interface thread sets "
                                           "parameters and the chunk thread gets and sets chunks"
                                         : "processing with automation while the user-interface thread sets parameters";
        setPhase(first);
        one = runTogether(context, outcome, subject, switches, 1, chunks, first);
        setPhase("processing while two threads set parameters at once");
        two = runTogether(context, outcome, subject, switches, 2, false,
                          "processing while two threads set parameters");
        reportLocks(watch, outcome);
    }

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
                 " user-interface calls" +
                 (chunks ? " and " + std::to_string(one.chunkCalls) + " chunk calls" : std::string()) +
                 " in two runs, each until every thread had made its share (" +
                 std::to_string(context.scaled(kBlocksShare)) + " blocks, " +
                 std::to_string(context.scaled(kUserCallsShare)) + " calls of each user-interface thread" +
                 (chunks ? ", " + std::to_string(context.scaled(kChunkCallsShare)) + " chunk calls" : std::string()) +
                 ")");
}
} // namespace vstvalidate
