#pragma once

#include "platform/vst/AudioEffect.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// A closed range of values: the value at normalised 0 and the value at 1.
template <typename T>
struct Range
{
    T min;
    T max;
};

// Taper of a slider: how a normalised value v in 0..1 maps onto its range.
// Any number other than 1 to 4 maps linearly.
enum Scale : std::int32_t
{
    ScaleLinear = 0,
    ScaleSlowStart = 1, // v / (9 - 8v): slope 1/9 at 0, 9 at 1
    ScaleFastStart = 2, // 9v / (8v + 1), the inverse of ScaleSlowStart
    ScaleFlatEnds = 3,  // slow start over the first half, fast start over the second
    ScaleSteepEnds = 4  // fast start over the first half, slow start over the second
};

// One host parameter: its normalised value (0..1), name and unit label. The value is written
// by whichever thread sets the parameter (the host's user-interface thread, its audio thread
// when it applies automation) and read by others: an atomic double, loaded and stored relaxed
// (plain moves on x86-64).
class VSTParameter
{
public:
    // Size in bytes, terminator included, of every text written into a caller's
    // buffer: what the host boundary hands on. Texts are cut on a character boundary.
    static constexpr std::size_t textSize = AudioEffect::kHostTextSize;

    VSTParameter(const std::string& name, const std::string& label, double value);
    virtual ~VSTParameter();

    // Stores the host's normalised value (any thread; hosts may set one parameter from two).
    void setValue(float v) { value.store(v, std::memory_order_relaxed); }
    // The stored value as the host sees it, in single precision.
    float getRawValue() const { return static_cast<float>(value.load(std::memory_order_relaxed)); }

    // Writes the unit label into text (at most textSize bytes).
    virtual void printLabel(char* text);
    // Writes the name into text (at most textSize bytes).
    virtual void printName(char* text);
    // Writes getValue() as "%f" into text (at most textSize bytes).
    virtual void printValue(char* text);
    // The number the DSP uses: here the normalised value through single precision.
    virtual double getValue();
    // The item number of a switch; 0 for other parameters.
    virtual int getIndexValue();

    // Written whole by any thread, read whole by any other.
    std::atomic<double> value;
    std::string name;
    std::string label;
};

// A parameter mapped onto a range through one of five tapers.
class VSTParameterSlider : public VSTParameter
{
public:
    VSTParameterSlider(const std::string& name, const std::string& label, double value, Range<double> range,
                       Scale scale);

    // min + (max - min) * t(value) for the slider's taper, in double precision.
    double getValue() override;

    Range<double> range;
    Scale scale;
};

// A parameter that selects one of count named items, each covering an equal
// share of the normalised range.
class VSTParameterSwitch : public VSTParameter
{
public:
    // Copies the first count item texts; with no items (count < 1 or none
    // given) the switch has one empty item.
    VSTParameterSwitch(const std::string& name, const std::string& label, const char* const* items, int count,
                       double value);
    // A switch of one item.
    VSTParameterSwitch(const std::string& name, const std::string& label, const char* const* items, double value);

    // Writes the selected item's text into text (at most textSize bytes).
    void printValue(char* text) override;
    // trunc(count * value), kept within 0 .. count - 1; a NaN selects item 0.
    int getIndexValue() override;
    // A copy of the selected item's text.
    std::string getValueAsString();

    int count;
    std::vector<std::string> items;
};
