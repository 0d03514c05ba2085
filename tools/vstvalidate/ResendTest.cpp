/*
 * Checks that setting each parameter to the value it already answers, before every block, leaves a
 * plug-in's audio unchanged. setUp builds and starts an instance with the given values, and
 * withResends renders through one that gets the re-sends from the render callback. testResend
 * compares that output with an untouched instance's, first at the defaults and then at random
 * values. It allows for output that differs between instances set up alike, and when the
 * difference is still too large it re-sends parameters one at a time to name those that cause it.
 */
#include <memory>
#include <string>
#include <vector>

#include "tools/vstvalidate/Tests.h"

namespace vstvalidate
{
namespace
{
constexpr double kRate = 44100.0;

// A fresh instance given `values` (none: its defaults), as hosts set up a project.
std::unique_ptr<Instance> setUp(Context& context, const std::vector<float>& values)
{
    std::unique_ptr<Instance> instance(new Instance(context.settings));
    // The 1024 announced here is the largest block that randomBlocks draws in testResend, so the
    // two must change together.
    instance->start(kRate, 1024);
    // An empty vector sets nothing and leaves the plug-in at its own defaults.
    for (std::size_t k = 0; k < values.size(); ++k)
        (*instance)->setParameter(static_cast<VstInt32>(k), values[k]);
    return instance;
}

// The signal through an instance set up with `values` that gets the parameters `resent` set to
// the values it answers for them before every block, as hosts send automation.
Audio withResends(Context& context, const std::vector<float>& values, const std::vector<VstInt32>& resent,
                  const std::vector<float>& signal, const std::vector<VstInt32>& blocks)
{
    std::unique_ptr<Instance> instance = setUp(context, values);
    HostedPlugin& plugin = instance->plugin();
    // Both captures are references, and plugin and resent live until render returns. Because
    // getParameter's answer is fed straight back, any change in output comes from the plug-in
    // treating a same-value set as a change.
    return instance->render(signal, blocks, [&plugin, &resent](std::size_t, std::size_t) {
        for (const VstInt32 index : resent)
            plugin.setParameter(index, plugin.getParameter(index));
    });
}
} // namespace

void testResend(Context& context, Outcome& outcome)
{
    setPhase("reading the parameters");
    // probe is kept to the end because its parameterName answers label the culprits.
    const std::unique_ptr<Instance> probe = setUp(context, {});
    const VstInt32 numParams = (*probe)->numParams();
    if (numParams == 0)
    {
        outcome.skip("the plug-in has no parameters");
        return;
    }
    std::vector<VstInt32> all;
    std::vector<float> drawn;
    for (VstInt32 index = 0; index < numParams; ++index)
    {
        all.push_back(index);
        drawn.push_back(static_cast<float>(context.uniform()));
    }
    // For example, a scaled length of 0.5 s gives 22050 frames.
    const std::size_t frames = static_cast<std::size_t>(context.scaled(0.5) * kRate);
    const std::vector<float> signal = musicSignal(kRate, frames);
    // Blocks of every size up to the announced 1024, with empty ones among them.
    const std::vector<VstInt32> blocks = randomBlocks(context, frames, 1024, true);

    const std::vector<float> defaults;
    // The values members refer to defaults and drawn, which are declared first and so outlive the
    // loop.
    const struct
    {
        const char* name;
        const std::vector<float>& values;
    } settings[] = {{"at the defaults", defaults}, {"with every parameter at a random value", drawn}};
    for (const auto& setting : settings)
    {
        setPhase(std::string("re-sending every parameter's value before every block, ") + setting.name);
        const Audio untouched = setUp(context, setting.values)->render(signal, blocks);
        const Difference d = differenceOf(withResends(context, setting.values, all, signal, blocks), untouched);
        // An exact match skips rendering a third instance.
        if (d.value == 0.0)
            continue;
        // Identical, unless the plug-in's output varies between instances given the same settings.
        const double variation = differenceOf(setUp(context, setting.values)->render(signal, blocks), untouched).value;
        const double tolerance = comparisonTolerance(0.0, 0.0, variation);
        if (variation > 0.0)
            outcome.note("the output varies between instances with the same settings (up to " + number(variation) +
                         ")");
        if (d.value <= tolerance)
            continue;
        setPhase(std::string("re-sending one parameter at a time, ") + setting.name);
        std::vector<std::string> alone;
        for (const VstInt32 index : all)
        {
            // Each index renders one more fresh instance, and only indices above the tolerance set
            // for the whole comparison are listed.
            const Audio resent = withResends(context, setting.values, {index}, signal, blocks);
            if (differenceOf(resent, untouched).value > tolerance)
                alone.push_back(std::to_string(index) + " (" + (*probe)->parameterName(index) + ")");
        }
        const std::string culprits = listed(alone);
        outcome.fail(std::string(setting.name) + ", re-sending the parameters' own values before every block changes "
                     "the output (" + number(d.value) + " apart at frame " + std::to_string(d.frame) + "); " +
                     (alone.empty()      ? std::string("no parameter does it alone")
                      : alone.size() == 1 ? "re-sent alone, parameter " + culprits + " changes it"
                                          : "re-sent alone, parameters " + culprits + " each change it"));
    }
    outcome.note(std::to_string(numParams) + " parameters re-sent before each of " + std::to_string(blocks.size()) +
                 " blocks, at the defaults and at random values");
}
} // namespace vstvalidate
