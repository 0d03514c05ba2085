/*
 * Exercises an instance's life: creating and destroying, processing before resume, suspending
 * between blocks, two instances on two threads, every common rate, and nonsense rates.
 * testLifecycle runs these in a fixed order, and each builds its own Instances from
 * context.settings and reports into the shared Outcome. Where output must match, a reference
 * instance and a second fresh one render the same signal first. Their difference measures how much
 * the plug-in varies by itself, and comparisonTolerance widens the allowed difference by it.
 * setPhase names each step so a crash can be placed.
 */
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tools/vstvalidate/Tests.h"

namespace vstvalidate
{
namespace
{
// Every common sample rate, Hz.
const double kRates[] = {8000,   11025,  16000,  22050,  32000,  44100,  48000, 88200,
                         96000,  176400, 192000, 352800, 384000, 705600, 768000};

// Rates are shown as number's text followed by " Hz".
std::string rateText(double rate)
{
    return number(rate) + " Hz";
}

// Creates and destroys instances: the module loaded once for all of them (another instance
// holds it), then loaded and unloaded with each.
void openAndClose(Context& context, Outcome& outcome)
{
    // The loop stops at the first recorded failure, so later cycles never pile up repeats of one
    // fault.
    const int cycles = context.scaled(20);
    const std::vector<float> signal = musicSignal(44100.0, 512);
    for (int cycle = 0; cycle < cycles && outcome.failures.empty(); ++cycle)
    {
        setPhase("open/close cycle " + std::to_string(cycle + 1));
        std::unique_ptr<Instance> anchor;
        // In the first half of the cycles an anchor instance is created before the tested one and
        // destroyed after it, so the module stays loaded. With 20 cycles, cycles 0..9 are anchored
        // and 10..19 load and unload the module each time.
        if (cycle < cycles / 2)
            anchor.reset(new Instance(context.settings));
        Instance instance(context.settings);
        // Every third cycle (2, 5, 8, ...) starts without resume, and only cycles 0, 3, 6, ...
        // render. Of the cycles suspended before destruction (1, 5, 9, 13, 17), cycles 5 and 17
        // were never resumed.
        instance.start(44100.0, 512, cycle % 3 != 2);
        if (cycle % 3 == 0)
        {
            const std::string bad = describeBadOutput(instance.render(signal, {512}), outputBound(0.5), 44100.0);
            outcome.expect(bad.empty(), "open/close cycle " + std::to_string(cycle + 1) + ": " + bad);
        }
        if (cycle % 4 == 1)
            instance->suspend();
    }
    outcome.note(std::to_string(cycles) + " open/close cycles");

    setPhase("closing an instance that was never opened");
    Instance unopened(context.settings);
    // Closing a plug-in that was never opened must not crash.
    unopened->close();
}

// Blocks before resume are answered safely (silence or audio, finite); after resume the
// plug-in works.
void processBeforeResume(Context& context, Outcome& outcome)
{
    setPhase("processing before resume");
    Instance instance(context.settings);
    instance.start(44100.0, 512, false);
    const std::vector<float> signal = musicSignal(44100.0, 2048);
    const Peak before = peakOf(instance.render(signal, {512}));
    // The Peak given to describeBadOutput keeps only value and nonFinite, with -1 in its last
    // field. Before resume only a non-finite or over-bound sample fails, so untouched output is
    // accepted.
    outcome.expect(before.nonFinite < 0 && before.value <= outputBound(0.5),
                   "before resume: " + describeBadOutput(Peak{before.value, before.nonFinite, -1}, outputBound(0.5),
                                                         44100.0));
    instance->resume();
    const std::string after = describeBadOutput(instance.render(signal, {512}), outputBound(0.5), 44100.0);
    outcome.expect(after.empty(), "after processing before resume, then resuming: " + after);
}

// Suspend and resume between blocks: output stays sound, and a steady tone comes out at the
// same level as before.
void suspendAndResume(Context& context, Outcome& outcome)
{
    setPhase("suspending and resuming between blocks");
    Instance instance(context.settings);
    instance.start(44100.0, 512);
    const double rate = 44100.0;
    // At 44100 Hz, 22050 frames last 0.5 s. The level is measured over the last 4410 frames, which
    // hold exactly 44 periods of the 441 Hz tone (100 frames each), so the RMS does not depend on
    // the phase.
    const std::size_t frames = 22050;
    const std::vector<float> tone = sineSignal(rate, frames, 441.0, 0.3);
    const Audio first = instance.render(tone, {512});
    std::string bad = describeBadOutput(first, outputBound(0.3), rate);
    const std::size_t tail = frames - 4410;
    const double levelBefore = rmsOf(first, tail, frames);

    // Every few blocks suspended and resumed.
    const Audio toggled = instance.render(tone, {512}, [&instance](std::size_t block, std::size_t) {
        // The suspend and resume run on blocks 2, 5, 8, ... of the render.
        if (block % 3 == 2)
        {
            instance->suspend();
            instance->resume();
        }
    });
    // Only the first problem found is kept and reported.
    if (bad.empty())
        bad = describeBadOutput(toggled, outputBound(0.3), rate);
    instance->suspend();
    instance->resume();
    const Audio last = instance.render(tone, {512});
    if (bad.empty())
        bad = describeBadOutput(last, outputBound(0.3), rate);
    outcome.expect(bad.empty(), "with suspend and resume between blocks: " + bad);
    const double levelAfter = rmsOf(last, tail, frames);
    // Near-silent output (RMS up to 1e-4) is not compared. The max with 1e-30 keeps log10 off
    // zero; output at half the level gives about -6.02 dB and fails the 1 dB limit.
    if (bad.empty() && levelBefore > 1e-4)
    {
        const double change = 20.0 * std::log10(std::max(levelAfter, 1e-30) / levelBefore);
        outcome.expect(std::fabs(change) <= 1.0, "a steady tone comes out " + number(change) +
                                                     " dB apart after a suspend and resume");
    }
}

// Two instances render at once on two threads; each gives what one instance gives alone.
void twoInstancesAtOnce(Context& context, Outcome& outcome)
{
    setPhase("running two instances at once in two threads");
    const double rate = 44100.0;
    const std::vector<float> signal = musicSignal(rate, 22050);
    Instance reference(context.settings), again(context.settings);
    reference.start(rate, 512);
    again.start(rate, 512);
    const Audio expected = reference.render(signal, {512});
    // The gap between two fresh instances given the same input measures how much the plug-in
    // varies by itself.
    const double variation = differenceOf(again.render(signal, {512}), expected).value;

    Instance a(context.settings), b(context.settings);
    a.start(rate, 512);
    b.start(rate, 512);
    Audio outputA, outputB;
    std::atomic<int> ready{0};
    // Each thread counts itself in and spins until both have, so the two renders overlap. They use
    // a different block list from the reference's, so the audio must also not depend on block
    // sizes.
    auto run = [&ready, &signal](Instance& instance, Audio& output) {
        ready.fetch_add(1);
        while (ready.load() < 2)
            std::this_thread::yield();
        output = instance.render(signal, {64, 512, 128});
    };
    std::thread threadA(run, std::ref(a), std::ref(outputA));
    std::thread threadB(run, std::ref(b), std::ref(outputB));
    threadA.join();
    threadB.join();
    const double tolerance = comparisonTolerance(1e-4, peakOf(expected).value, variation);
    for (const Audio* output : {&outputA, &outputB})
    {
        const Difference d = differenceOf(*output, expected);
        // Written as !(<=) so a NaN difference also fails; only the first differing output is
        // reported.
        if (!(d.value <= tolerance))
        {
            outcome.fail("two instances running at once in two threads give other audio than one alone (" +
                         number(d.value) + " apart at frame " + std::to_string(d.frame) + ")");
            break;
        }
    }
}

// Every common rate with every oversampling choice: output finite and bounded.
void everyRate(Context& context, Outcome& outcome)
{
    std::vector<SettingChoices> choices;
    {
        // The probe is started without resume and destroyed before the runs begin.
        Instance probe(context.settings);
        probe.start(44100.0, 512, false);
        choices = oversamplingChoices(probe.plugin());
    }
    // One pass with the defaults when there is no oversampling parameter.
    struct Setting
    {
        VstInt32 index;
        float value;
        std::string text;
    };
    std::vector<Setting> settings;
    for (const SettingChoices& choice : choices)
        for (std::size_t k = 0; k < choice.values.size(); ++k)
            settings.push_back({choice.index, choice.values[k], choice.name + " " + choice.texts[k]});
    // Index -1 marks the default pass, and setParameter is skipped for it.
    if (settings.empty())
        settings.push_back({-1, 0.0f, "default settings"});

    int runs = 0;
    std::vector<std::string> bad;
    for (const double rate : kRates)
        for (const Setting& setting : settings)
        {
            setPhase("running at " + rateText(rate) + " with " + setting.text);
            Instance instance(context.settings);
            instance.start(rate, 512);
            if (setting.index >= 0)
                instance->setParameter(setting.index, setting.value);
            // When the scale leaves 0.15 s unchanged, 8000 Hz would give 1200 frames, so the
            // 2048-frame floor applies there; 44100 Hz gives 6615 frames.
            const std::size_t frames = std::max<std::size_t>(2048, static_cast<std::size_t>(context.scaled(0.15) * rate));
            const std::string problem =
                describeBadOutput(instance.render(musicSignal(rate, frames), {512}), outputBound(0.5), rate);
            if (!problem.empty())
                bad.push_back(rateText(rate) + " with " + setting.text + ": " + problem);
            ++runs;
        }
    // At most four problems are failed by name; with seven, the last three are summed up as "and 3
    // more".
    for (std::size_t k = 0; k < bad.size() && k < 4; ++k)
        outcome.fail(bad[k]);
    if (bad.size() > 4)
        outcome.fail("and " + std::to_string(bad.size() - 4) + " more rates and settings");
    // Only the first oversampling parameter's name appears in the note.
    outcome.note(std::to_string(runs) + " rates and settings from 8 to 768 kHz" +
                 (choices.empty() ? std::string() : " (every choice of " + choices[0].name + ")"));
}

// Nonsense rates are ignored (the audio is that of the rate before) or refused (silence),
// never used; given before any sound rate, the output is still sound.
void nonsenseRates(Context& context, Outcome& outcome)
{
    const double rate = 44100.0;
    const std::vector<float> signal = musicSignal(rate, 11025);
    Instance reference(context.settings), again(context.settings);
    reference.start(rate, 512);
    again.start(rate, 512);
    const Audio expected = reference.render(signal, {512});
    const double variation = differenceOf(again.render(signal, {512}), expected).value;
    const double tolerance = comparisonTolerance(1e-4, peakOf(expected).value, variation);
    const float rates[] = {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 1e-30f,
                           std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    for (const float nonsense : rates)
    {
        const std::string name = number(nonsense);
        setPhase("setting the sample rate " + name + " after 44100 Hz");
        {
            Instance instance(context.settings);
            // The nonsense rate arrives while the instance is started but not yet resumed, the
            // point where a host changes the rate.
            instance.start(rate, 512, false);
            instance->dispatch(effSetSampleRate, 0, 0, nullptr, nonsense);
            instance->resume();
            const Audio output = instance.render(signal, {512});
            const Peak peak = peakOf(output);
            // Ignored means the audio matches the 44100 Hz reference within the tolerance. Refused
            // means every sample is written, finite and exactly zero.
            const bool ignored = differenceOf(output, expected).value <= tolerance;
            const bool refused = peak.nonFinite < 0 && peak.unwritten < 0 && peak.value == 0.0;
            outcome.expect(ignored || refused, "the sample rate " + name +
                                                   " after 44100 Hz is used (the audio changes)" +
                                                   (describeBadOutput(peak, outputBound(0.5), rate).empty()
                                                        ? std::string()
                                                        : ": " + describeBadOutput(peak, outputBound(0.5), rate)));
        }
        setPhase("setting the sample rate " + name + " first");
        {
            Instance instance(context.settings);
            // Here no sound rate is ever set, so there is no reference to match. The output only
            // has to be finite and bounded.
            instance->open();
            instance->dispatch(effSetSampleRate, 0, 0, nullptr, nonsense);
            instance->setBlockSize(512);
            instance->resume();
            const std::string bad = describeBadOutput(instance.render(signal, {512}), outputBound(0.5), rate);
            outcome.expect(bad.empty(), "with the sample rate " + name + " set first: " + bad);
        }
    }
}
} // namespace

// The sub-tests run in this order, and each runs even if an earlier one failed.
void testLifecycle(Context& context, Outcome& outcome)
{
    openAndClose(context, outcome);
    processBeforeResume(context, outcome);
    suspendAndResume(context, outcome);
    twoInstancesAtOnce(context, outcome);
    everyRate(context, outcome);
    nonsenseRates(context, outcome);
}
} // namespace vstvalidate
