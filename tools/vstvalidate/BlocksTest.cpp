#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tools/vstvalidate/Tests.h"

namespace vstvalidate
{
namespace
{
std::string where(const Difference& d, double rate)
{
    return number(d.value) + " apart at frame " + std::to_string(d.frame) + " (" +
           milliseconds(static_cast<double>(d.frame) / rate) + ")";
}
} // namespace

void testBlocks(Context& context, Outcome& outcome)
{
    const double rate = 44100.0;
    const VstInt32 largest = 4096;
    const std::size_t frames = static_cast<std::size_t>(context.scaled(1.0) * rate);
    const std::vector<float> signal = musicSignal(rate, frames);

    // Single blocks of every kind in a row: 0 frames (nothing happens), 1, odd sizes, the
    // announced size, then blocks longer than announced.
    setPhase("processing blocks of 0, 1, 7, 333, 512 and 4096 frames (512 announced)");
    {
        Instance instance(context.settings);
        instance.start(rate, 512);
        const std::vector<float> shortSignal(signal.begin(), signal.begin() + std::min<std::size_t>(frames, 44100));
        const Audio output = instance.render(shortSignal, {0, 1, 7, 333, 0, 512, 4096, 1, 4096});
        outcome.expect(describeBadOutput(output, outputBound(0.5), rate).empty(),
                       "blocks of 0, 1, 7, 333, 512 and 4096 frames (512 announced): " +
                           describeBadOutput(output, outputBound(0.5), rate));
    }

    // The same render, in one long block after another and in random block sizes. Every
    // instance first takes one block of silence: some plug-ins report their latency only once
    // they process.
    const std::vector<float> silence(64, 0.0f);
    auto started = [&context, &silence](double rate, VstInt32 announced, bool doublePrecision = false) {
        std::unique_ptr<Instance> instance(new Instance(context.settings));
        instance->start(rate, announced, true, doublePrecision);
        if (doublePrecision)
            instance->renderDouble(silence, {64});
        else
            instance->render(silence, {64});
        return instance;
    };
    setPhase("rendering in blocks of 4096 frames");
    std::unique_ptr<Instance> referenceInstance = started(rate, largest);
    Instance& reference = *referenceInstance;
    const VstInt32 latency = reference->initialDelay();
    const Audio expected = reference.render(signal, {largest});
    const std::string bad = describeBadOutput(expected, outputBound(0.5), rate);
    if (!bad.empty())
    {
        outcome.fail("blocks of 4096 frames: " + bad);
        return;
    }
    if (reference->initialDelay() != latency)
    {
        outcome.note("latency changed while rendering (" + std::to_string(latency) + " -> " +
                     std::to_string(reference->initialDelay()) + "): block invariance not checked");
        return;
    }
    // Equal up to rounding: a plug-in may sum in another order when it is handed other block
    // sizes (-80 dB of the peak allows for that; a state or setting lost at a block boundary is
    // far louder).
    const double variation = differenceOf(started(rate, largest)->render(signal, {largest}), expected).value;
    const double tolerance = comparisonTolerance(1e-4, peakOf(expected).value, variation);
    const std::vector<VstInt32> blocks = randomBlocks(context, frames, largest, true);

    setPhase("rendering in random block sizes");
    {
        const Difference d = differenceOf(started(rate, largest)->render(signal, blocks), expected);
        outcome.expect(d.value <= tolerance, "random block sizes (0 to 4096) give other audio than blocks of 4096: " +
                                                 where(d, rate));
    }
    setPhase("rendering in blocks longer than announced");
    {
        const Difference d = differenceOf(started(rate, 256)->render(signal, {largest, 1000, 3000}), expected);
        outcome.expect(d.value <= tolerance,
                       "blocks longer than announced (256) give other audio than announced ones: " + where(d, rate));
    }
    setPhase("rendering in place");
    {
        const Difference d = differenceOf(started(rate, largest)->render(signal, blocks, true), expected);
        outcome.expect(d.value <= tolerance, "processing in place (outputs over the inputs) gives other audio: " +
                                                 where(d, rate));
    }
    if (reference->hasFlag(effFlagsCanDoubleReplacing))
    {
        setPhase("rendering in double precision");
        const Channels<double> output = started(rate, largest, true)->renderDouble(signal, blocks);
        const std::string badDouble = describeBadOutput(output, outputBound(0.5), rate);
        const Difference d = differenceOf(output, expected);
        // Single and double precision differ by rounding only.
        if (!badDouble.empty())
            outcome.fail("double precision: " + badDouble);
        else
            outcome.expect(d.value <= tolerance,
                           "double precision gives other audio than single precision: " + where(d, rate));
    }
    outcome.note(std::to_string(blocks.size()) + " random blocks" +
                 (reference->hasFlag(effFlagsCanDoubleReplacing) ? ", single and double precision" : ""));
}
} // namespace vstvalidate
