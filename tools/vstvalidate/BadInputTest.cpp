#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tools/vstvalidate/Tests.h"

namespace vstvalidate
{
namespace
{
constexpr double kRate = 44100.0;
constexpr VstInt32 kBlock = 512;
// Where the disturbance starts: on a block boundary plus a few frames, after the plug-in settled.
constexpr std::size_t kStart = 20 * kBlock + 100;
// Longest a plug-in may take to return to a fresh instance's output after the disturbance.
constexpr double kLongestRecovery = 1.0;

struct Disturbance
{
    const char* name;
    bool finite;
    std::size_t frames; // how long it replaces the signal
    // The value at frame i of the disturbance (i < frames).
    float (*value)(std::size_t i);
};

float nan(std::size_t) { return std::numeric_limits<float>::quiet_NaN(); }
float plusInf(std::size_t) { return std::numeric_limits<float>::infinity(); }
float minusInf(std::size_t) { return -std::numeric_limits<float>::infinity(); }
float denormal(std::size_t i) { return (i % 2 ? 1 : -1) * 1e-39f * static_cast<float>(1 + i % 7); }
float impulse1e3(std::size_t) { return 1e3f; }
float impulse1e6(std::size_t) { return -1e6f; }
float impulse1e30(std::size_t) { return 1e30f; }
// Square waves at 441 Hz (50 samples up, 50 down).
float squareFull(std::size_t i) { return (i / 50) % 2 ? -1.0f : 1.0f; }
float squareTenTimes(std::size_t i) { return (i / 50) % 2 ? -10.0f : 10.0f; }
float dc(std::size_t) { return 1.0f; }

const Disturbance kDisturbances[] = {
    {"a NaN sample", false, 1, nan},
    {"a +Inf sample", false, 1, plusInf},
    {"a -Inf sample", false, 1, minusInf},
    {"a block of NaN", false, kBlock, nan},
    {"denormals for 0.1 s", true, 4410, denormal},
    {"one sample of 1e3", true, 1, impulse1e3},
    {"one sample of -1e6", true, 1, impulse1e6},
    {"one sample of 1e30", true, 1, impulse1e30},
    {"a full-scale square wave for 0.1 s", true, 4410, squareFull},
    {"a square wave 10x over full scale for 0.1 s", true, 4410, squareTenTimes},
    {"DC at full scale for 0.1 s", true, 4410, dc},
};
} // namespace

void testBadInput(Context& context, Outcome& outcome)
{
    // A fresh instance's output of the undisturbed signal is what every disturbed one returns to.
    const std::size_t frames = kStart + 4410 + static_cast<std::size_t>((kLongestRecovery + 0.25) * kRate);
    const std::vector<float> signal = musicSignal(kRate, frames);
    setPhase("rendering the undisturbed signal");
    Instance reference(context.settings);
    reference.start(kRate, kBlock);
    const Audio expected = reference.render(signal, {kBlock});
    const std::string badReference = describeBadOutput(expected, outputBound(0.5), kRate);
    if (!badReference.empty())
    {
        outcome.fail("the undisturbed signal: " + badReference);
        return;
    }
    // Back means within 1 % (-40 dB) of the peak of the fresh instance's output: far closer than
    // any lasting change of level or tone, and reached by sound circuits with slow modes (or
    // within the plug-in's own variation from instance to instance).
    Instance twin(context.settings);
    twin.start(kRate, kBlock);
    const double variation = differenceOf(twin.render(signal, {kBlock}), expected).value;
    const double tolerance = comparisonTolerance(1e-2, peakOf(expected).value, variation);

    double slowest = 0.0;
    std::string slowestName;
    for (const Disturbance& disturbance : kDisturbances)
    {
        setPhase(std::string("processing ") + disturbance.name);
        std::vector<float> input = signal;
        double inputPeak = 0.5;
        for (std::size_t i = 0; i < disturbance.frames; ++i)
        {
            input[kStart + i] = disturbance.value(i);
            if (std::isfinite(input[kStart + i]))
                inputPeak = std::max(inputPeak, static_cast<double>(std::fabs(input[kStart + i])));
        }
        Instance instance(context.settings);
        instance.start(kRate, kBlock);
        const Audio output = instance.render(input, {kBlock});
        const std::size_t end = kStart + disturbance.frames;
        const std::string what = std::string("after ") + disturbance.name;

        // Sound output throughout (within 60 dB over the input's peak).
        const std::string bad = describeBadOutput(output, outputBound(inputPeak), kRate);
        if (!outcome.expect(bad.empty(), what + ": " + bad))
            continue;
        if (!disturbance.finite)
        {
            // The block after the one that held the bad samples is normal: sound and not silent.
            const std::size_t next = (end + kBlock - 1) / kBlock * kBlock;
            const double level = rmsOf(output, next, next + kBlock);
            const double expectedLevel = rmsOf(expected, next, next + kBlock);
            if (!outcome.expect(expectedLevel < 1e-6 || level >= 0.01 * expectedLevel,
                                what + ": the next block is silent (" + number(level) + " rms against " +
                                    number(expectedLevel) + ")"))
                continue;
        }
        // Back to a fresh instance's output within a second, and no lasting change.
        const std::size_t settled = settledFrom(output, expected, end, tolerance);
        const double recovery = static_cast<double>(settled - end) / kRate;
        if (settled >= output[0].size())
        {
            const Difference d = differenceOf(output, expected, output[0].size() - 4410);
            const double levelChange =
                20.0 * std::log10(std::max(rmsOf(output, output[0].size() - 4410, output[0].size()), 1e-30) /
                                  std::max(rmsOf(expected, output[0].size() - 4410, output[0].size()), 1e-30));
            outcome.fail(what + ": the output never returns to a fresh instance's (still " + number(d.value) +
                         " apart after " + milliseconds(static_cast<double>(output[0].size() - end) / kRate) +
                         ", level " + number(levelChange) + " dB)");
            continue;
        }
        if (!outcome.expect(recovery <= kLongestRecovery, what + ": the output returns to a fresh instance's only after " +
                                                              milliseconds(recovery)))
            continue;
        if (recovery >= slowest)
        {
            slowest = recovery;
            slowestName = disturbance.name;
        }
        if (context.settings.verbose)
            outcome.note(what + ": back within " + milliseconds(recovery));
    }
    outcome.note(std::to_string(sizeof kDisturbances / sizeof kDisturbances[0]) +
                 " disturbances; slowest return to a fresh instance's output " + milliseconds(slowest) + " (after " +
                 slowestName + ")");
}
} // namespace vstvalidate
