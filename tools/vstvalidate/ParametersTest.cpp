#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tools/vstvalidate/Tests.h"

namespace vstvalidate
{
namespace
{
constexpr double kRate = 44100.0;
constexpr VstInt32 kBlock = 512;
// Largest normalised difference between a value set and the answer for a continuous parameter
// (a plug-in may keep values in its own units and convert back).
constexpr float kTolerance = 1e-4f;
// Points a parameter's range is looked at when telling its steps apart.
constexpr int kSweep = 64;

// Whether `answer`, given for `value`, is in the same step of a stepped parameter: both show the
// same text, every point between them shows it too, the answer set again shows it and is answered
// again, and the range shows some other text (so that the parameter has steps, and a plug-in that
// ignores values does not pass for one with a single step).
bool sameStep(HostedPlugin& plugin, VstInt32 index, float value, float answer)
{
    plugin.setParameter(index, value);
    const std::string text = plugin.parameterDisplay(index);
    plugin.setParameter(index, answer);
    if (plugin.parameterDisplay(index) != text || !(std::fabs(plugin.getParameter(index) - answer) <= kTolerance))
        return false;
    const float low = std::min(value, answer);
    const float high = std::max(value, answer);
    bool otherText = false;
    for (int k = 0; k <= kSweep; ++k)
    {
        const float x = static_cast<float>(k) / kSweep;
        plugin.setParameter(index, x);
        const bool same = plugin.parameterDisplay(index) == text;
        if (!same && x > low && x < high)
            return false;
        otherText = otherText || !same;
    }
    return otherText;
}

// The first frame from `from` on where a and b lie more than `tolerance` apart; SIZE_MAX when none.
std::size_t firstDifference(const Audio& a, const Audio& b, std::size_t from, double tolerance)
{
    std::size_t first = SIZE_MAX;
    for (std::size_t c = 0; c < a.size() && c < b.size(); ++c)
        for (std::size_t i = from; i < a[c].size() && i < b[c].size() && i < first; ++i)
            if (!(std::fabs(static_cast<double>(a[c][i]) - static_cast<double>(b[c][i])) <= tolerance))
                first = i;
    return first;
}
} // namespace

void testParameters(Context& context, Outcome& outcome)
{
    setPhase("starting the plug-in");
    Instance instance(context.settings);
    instance.start(kRate, kBlock);
    HostedPlugin& plugin = instance.plugin();
    const VstInt32 numParams = plugin.numParams();
    if (numParams == 0)
    {
        outcome.skip("the plug-in has no parameters");
        return;
    }
    const std::vector<float> defaults = instance.parameterValues();

    // Taken: each parameter at 0, 1 and random values between answers what it was given (or, when
    // stepped, a value in the same step).
    std::vector<std::string> notTaken;
    const int randomValues = context.scaled(3);
    for (VstInt32 index = 0; index < numParams; ++index)
    {
        setPhase("setting parameter " + std::to_string(index) + " and asking for it");
        std::vector<float> values = {0.0f, 1.0f};
        for (int k = 0; k < randomValues; ++k)
            values.push_back(static_cast<float>(context.uniform()));
        for (const float value : values)
        {
            plugin.setParameter(index, value);
            const float answer = plugin.getParameter(index);
            if (std::fabs(answer - value) <= kTolerance || sameStep(plugin, index, value, answer))
                continue;
            plugin.setParameter(index, value);
            notTaken.push_back("after setParameter(" + std::to_string(index) + ", " + number(value) +
                               "), parameter " + std::to_string(index) + " (" + plugin.parameterName(index) +
                               ") answers " + number(answer) + " (\"" + plugin.parameterDisplay(index) + "\")");
            break;
        }
        plugin.setParameter(index, defaults[static_cast<std::size_t>(index)]);
    }
    for (std::size_t k = 0; k < notTaken.size() && k < 3; ++k)
        outcome.fail(notTaken[k]);
    if (notTaken.size() > 3)
        outcome.fail("and " + std::to_string(notTaken.size() - 3) + " more parameters do not answer the values set");

    // Some parameter changes the sound: from the defaults, each parameter in turn is set to the
    // end of its range away from its default, a few blocks apart, while a twin keeps the defaults.
    setPhase("setting one parameter after another to the far end of its range");
    const std::size_t lead = 4 * kBlock;
    const std::size_t segment = 4 * kBlock;
    const std::size_t frames =
        lead + static_cast<std::size_t>(numParams) * segment + static_cast<std::size_t>(0.25 * kRate);
    const std::vector<float> signal = musicSignal(kRate, frames);
    auto fresh = [&context]() {
        std::unique_ptr<Instance> started(new Instance(context.settings));
        started->start(kRate, kBlock);
        return started;
    };
    const Audio expected = fresh()->render(signal, {kBlock});
    std::unique_ptr<Instance> changed = fresh();
    HostedPlugin& changing = changed->plugin();
    const Audio output = changed->render(signal, {kBlock}, [&](std::size_t, std::size_t first) {
        if (first >= lead && (first - lead) % segment == 0 && (first - lead) / segment < defaults.size())
        {
            const std::size_t k = (first - lead) / segment;
            changing.setParameter(static_cast<VstInt32>(k), defaults[k] < 0.5f ? 1.0f : 0.0f);
        }
    });
    std::size_t first = firstDifference(output, expected, lead, 0.0);
    if (first != SIZE_MAX)
    {
        // Beyond the plug-in's own variation from instance to instance.
        const double variation = differenceOf(fresh()->render(signal, {kBlock}), expected).value;
        first = firstDifference(output, expected, lead, comparisonTolerance(0.0, 0.0, variation));
    }
    if (!outcome.expect(first != SIZE_MAX, "no parameter changes the sound: set one after another to the far end of "
                                           "its range, the output stays a fresh instance's at the defaults"))
        return;
    const VstInt32 changer = static_cast<VstInt32>(std::min<std::size_t>((first - lead) / segment, numParams - 1));
    outcome.note(std::to_string(numParams - static_cast<VstInt32>(notTaken.size())) + " of " +
                 std::to_string(numParams) + " parameters answer the values set (" + std::to_string(2 + randomValues) +
                 " values each); the sound changes once parameter " + std::to_string(changer) + " (" +
                 changing.parameterName(changer) + ") is set");
}
} // namespace vstvalidate
