/*
 * Defines each section's parameter records, the shared section template and the three concrete
 * sections. The constructor registers the records with the parametric processor. applyParameter
 * sends record 0 to the atomic status and every other record to model setting index - 1. Block
 * processing reads the status once and either runs the model's cascade with the make-up gain or
 * copies the input. DIV3U re-derives its status after every applied change. The explicit
 * instantiations at the end supply the template versions the header declares extern.
 */
#include "equaliser/EqualiserSections.h"

#include <cmath>
#include <cstring>

namespace {

const SectionParameter kRAD5Parameters[] = {
    {"Status", 1.0f},           {"Lo Boost", 0.0f},           {"Mid Cut", 0.0f},
    {"Hi Boost", 0.0f},         {"Lo Boost Frequency", 0.0f}, {"Mid Cut Frequency", 0.0f},
    {"Hi Boost Frequency", 0.0f},
};

const SectionParameter kVOR1EParameters[] = {
    {"Status", 1.0f},   {"Hi Boost", 0.0f}, {"Hi Cut", 0.0f},  {"Hi Boost Frequency", 0.0f},
    {"Hi Cut Frequency", 0.0f}, {"Hi Q", 0.0f}, {"Lo Boost", 0.0f}, {"Lo Cut", 0.0f},
    {"Lo Frequency", 0.0f},
};

// These defaults only fill the records; the constructor hands none of them to the model, which
// starts from its own settings.
const SectionParameter kDIV3UParameters[] = {
    {"Status", 1.0f},
    {"Hi Pass Frequency", 1.0f},
    {"Lo Pass Frequency", 0.0f},
};

// The count is deduced from the array's type, so it always matches the table's length.
template <size_t N>
constexpr int countOf(const SectionParameter (&)[N])
{
    return static_cast<int>(N);
}

} // namespace

template <class Model>
EqualiserSection<Model>::EqualiserSection(float rate, const char* componentName, const SectionParameter* table,
                                          int count, double gain)
    : ParametricAudioProcessor<double>(rate, count, 0.5f), model(rate), status(1), makeUpGain(gain)
{
    name = String(componentName);
    for (int i = 0; i < count; ++i)
        defineParameter(i, String(table[i].name), table[i].defaultValue);
    tagB = 0;
}

template <class Model>
void EqualiserSection<Model>::setSampleRate(float rate)
{
    AudioComponent::setSampleRate(rate);
    model.setSampleRate(rate);
}

template <class Model>
void EqualiserSection<Model>::process(const double* in, double* out, int n)
{
    // One relaxed load per block, so a status change made mid-block takes effect from the next
    // block.
    if (status.load(std::memory_order_relaxed) == 1)
    {
        model.processAsCascade(in, out, n);
        // DIV3U's gain of 2 gives out + out exactly.
        for (int i = 0; i < n; ++i)
            out[i] *= makeUpGain;
    }
    else if (n > 0 && in != out)
    {
        // When in equals out the samples are already in place, so nothing is copied.
        std::memmove(out, in, sizeof(double) * static_cast<size_t>(n));
    }
}

template <class Model>
double EqualiserSection<Model>::process(double x)
{
    if (status.load(std::memory_order_relaxed) == 1)
        return makeUpGain * model.processAsCascade(x);
    return x;
}

template <class Model>
void EqualiserSection<Model>::applyParameter(int index, float value)
{
    if (index < 0 || index >= parameters.items.getSize())
        return;
    parameters.items[index].value = value;
    if (index == 0)
        status.store(statusFromValue(value), std::memory_order_relaxed);
    else
        model.setParameter(index - 1, value);
}

template <class Model>
void EqualiserSection<Model>::reset()
{
    // Both the current and previous cascades are cleared, so a running cross-fade does not mix in
    // old history.
    for (int i = 0; i < model.filters.getSize(); ++i)
        model.filters[i]->resetMemory();
    for (int i = 0; i < model.previousFilters.getSize(); ++i)
        model.previousFilters[i]->resetMemory();
}

template <class Model>
int EqualiserSection<Model>::statusFromValue(float value)
{
    // t = trunc(2 v) in single precision, 2 counting as 1; the value is held to 0..1 first (NaN ending at 1),
    // so that no value leaves the section without a status that writes its output.
    const float v = std::fmax(std::fmin(value, 1.0f), 0.0f);
    const int t = static_cast<int>(2.0f * v);
    // For example, 0.49 gives trunc(0.98) = 0, 0.7 gives trunc(1.4) = 1, and 1.0 gives 2, which is
    // reduced to 1.
    return t > 1 ? t - 1 : t;
}

template class EqualiserSection<RAD5Filter>;
template class EqualiserSection<VOR1EFilter>;
template class EqualiserSection<DIV3UFilter>;

RAD5::RAD5(float sampleRate)
    : EqualiserSection<RAD5Filter>(sampleRate, "RAD-5", kRAD5Parameters, countOf(kRAD5Parameters), 16.277961)
{
}

VOR1E::VOR1E(float sampleRate)
    : EqualiserSection<VOR1EFilter>(sampleRate, "VOR-1E", kVOR1EParameters, countOf(kVOR1EParameters), 15.186231)
{
}

DIV3U::DIV3U(float sampleRate)
    : EqualiserSection<DIV3UFilter>(sampleRate, "DIV-3U", kDIV3UParameters, countOf(kDIV3UParameters), 2.0)
{
}

void DIV3U::applyParameter(int index, float value)
{
    // This check is repeated so that an out-of-range index also leaves the status untouched.
    if (index < 0 || index >= parameters.items.getSize())
        return;
    EqualiserSection<DIV3UFilter>::applyParameter(index, value);
    // Runs after every change, so moving either selector off "Off" restores what "Status" asks
    // for, and returning both selectors to "Off" forces status 0.
    status.store(model.isBypassed() ? 0 : statusFromValue(parameters.items[0].value), std::memory_order_relaxed);
}
