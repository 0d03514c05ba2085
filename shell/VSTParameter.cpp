/*
 * Gives parameters their host texts and DSP numbers. The base reports its stored normalised value,
 * a slider maps that value onto its range through a taper, and a switch splits 0..1 into equal
 * shares, one per item.
 */
#include "shell/VSTParameter.h"

#include "platform/vst/VstText.h"

#include <cmath>
#include <cstdio>

VSTParameter::VSTParameter(const std::string& name_, const std::string& label_, double value_)
    : value(value_), name(name_), label(label_)
{
}

VSTParameter::~VSTParameter() = default;

void VSTParameter::printLabel(char* text)
{
    copyTextBounded(text, label.c_str(), textSize);
}

void VSTParameter::printName(char* text)
{
    copyTextBounded(text, name.c_str(), textSize);
}

void VSTParameter::printValue(char* text)
{
    // For example, 0.5 is written as "0.500000" and cut to textSize bytes.
    if (text != nullptr)
        std::snprintf(text, textSize, "%f", getValue());
}

double VSTParameter::getValue()
{
    // Goes through float, so the result carries single-precision rounding; the slider reads the
    // double directly.
    return static_cast<double>(getRawValue());
}

int VSTParameter::getIndexValue()
{
    return 0;
}

VSTParameterSlider::VSTParameterSlider(const std::string& name_, const std::string& label_, double value_,
                                       Range<double> range_, Scale scale_)
    : VSTParameter(name_, label_, value_), range(range_), scale(scale_)
{
}

namespace
{
// Rises slowly at first: slope 1/9 at 0 and 9 at 1.
double slowStart(double v)
{
    // Worked values: 0 gives 0, 0.5 gives 0.1 and 1 gives 1.
    return v / (9.0 - 8.0 * v);
}

// Rises fast at first: the inverse of slowStart.
double fastStart(double v)
{
    // Worked values: 0.5 gives 0.9, and 0.1 gives back 0.5.
    return 9.0 * v / (8.0 * v + 1.0);
}
} // namespace

double VSTParameterSlider::getValue()
{
    const double v = value.load(std::memory_order_relaxed);
    double t;
    switch (scale)
    {
    case ScaleSlowStart:
        t = slowStart(v);
        break;
    case ScaleFastStart:
        t = fastStart(v);
        break;
    case ScaleFlatEnds:
        // Each half is a scaled copy, and the two halves meet at 0.5; v = 0.25 gives 0.05 and v =
        // 0.75 gives 0.95.
        t = v < 0.5 ? 0.5 * slowStart(2.0 * v) : 0.5 * (1.0 + fastStart(2.0 * v - 1.0));
        break;
    case ScaleSteepEnds:
        t = v < 0.5 ? 0.5 * fastStart(2.0 * v) : 0.5 * (1.0 + slowStart(2.0 * v - 1.0));
        break;
    default:
        t = v;
        break;
    }
    // Example: range 20..20000 with slow start at v = 0.5 gives 20 + 19980 * 0.1 = 2018.
    return range.min + (range.max - range.min) * t;
}

VSTParameterSwitch::VSTParameterSwitch(const std::string& name_, const std::string& label_,
                                       const char* const* items_, int count_, double value_)
    : VSTParameter(name_, label_, value_), count(count_ >= 1 && items_ != nullptr ? count_ : 1)
{
    items.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        items.emplace_back(items_ != nullptr && items_[i] != nullptr ? items_[i] : "");
}

VSTParameterSwitch::VSTParameterSwitch(const std::string& name_, const std::string& label_,
                                       const char* const* items_, double value_)
    : VSTParameterSwitch(name_, label_, items_, 1, value_)
{
}

void VSTParameterSwitch::printValue(char* text)
{
    copyTextBounded(text, items[static_cast<std::size_t>(getIndexValue())].c_str(), textSize);
}

int VSTParameterSwitch::getIndexValue()
{
    // Worked out in double precision so that no value, however far outside
    // 0..1, reaches the integer conversion out of range.
    const double scaled = count * value.load(std::memory_order_relaxed);
    if (!(scaled > 0.0))
        return 0; // below 0, and NaN
    // Example with 3 items: 0.5 scales to 1.5 and selects item 1, 1.0 scales to 3 and is held to
    // item 2, and -0.2 selects item 0.
    if (scaled >= count)
        return count - 1;
    return static_cast<int>(scaled);
}

std::string VSTParameterSwitch::getValueAsString()
{
    return items[static_cast<std::size_t>(getIndexValue())];
}
