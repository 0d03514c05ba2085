#pragma once

// The host parameters of the equaliser. A parameter holds its current value in normalised
// form (0..1, as the host exchanges it), knows its name, unit and number format, and turns
// the normalised value into the plain value the audio code uses and into the texts the host
// and the editor show. A continuous parameter maps the normalised value through linear or
// curved segments; a stepped one divides 0..1 into equal named steps.
//
// Parameters take no lock: the control side writes them (wrapper calls, editor events, program
// selection, bank loading, one thread at a time), and the normalised value is one atomic word, which a
// host may read from any thread at any time. The audio path never reads them.

#include <atomic>

#include "foundation/Array.h"
#include "foundation/String.h"

// One piece of a continuous parameter's value map: from (x0, y0) to (x1, y1), normalised to
// plain, shaped by curve (0 linear, 1 slow start, 2 fast start, 3 S-curve, 4 inverse S-curve;
// any other value is linear).
template <typename T>
struct Segment
{
    T y0;
    T y1;
    int32_t curve;
    T x0;
    T x1;

    bool operator==(const Segment& other) const
    {
        return y0 == other.y0 && y1 == other.y1 && curve == other.curve && x0 == other.x0 && x1 == other.x1;
    }
};

template <typename T>
class Parameter
{
public:
    // A text shown instead of the number and unit when the normalised value equals value
    // exactly.
    struct DisplayText
    {
        T value;
        String text;

        bool operator==(const DisplayText& other) const { return value == other.value && text == other.text; }
    };

    // The number format is "%." + precision + "f" ("%.2f" for precision 2).
    Parameter(const String& name, const String& unit, int precision, T defaultValue);
    // The number format is a copy of format, which should take one floating-point argument.
    Parameter(const String& name, const String& unit, const char* format, T defaultValue);
    virtual ~Parameter() {}

    virtual T getNormalizedValue() const { return normalizedValue.load(std::memory_order_relaxed); }
    virtual T getDefaultValue() const { return defaultValue; }
    // The plain value; here the normalised value itself.
    virtual T getValue() const { return getNormalizedValue(); }
    // The number text of getValue(), printed with format or, when it is null, the parameter's
    // own format.
    virtual String getValueText(const char* format = nullptr) const;
    // The number text of the normalised value, printed the same way.
    virtual String getNormalizedValueText(const char* format = nullptr) const;
    // The step of the current value; 0 for a parameter without steps.
    virtual int getStepIndex() const { return 0; }
    virtual const String& getName() const { return name; }
    virtual const String& getUnit() const { return unit; }
    // The registered text for the exact normalised value, or the value text (with "+" before
    // a positive value when withSign is set), a blank and the unit.
    virtual String getDisplayText(bool withSign) const;
    virtual const String& getFormat() const { return format; }
    // Stores value as the normalised value; no clamping, no notification.
    virtual void setNormalizedValue(const T& value) { normalizedValue.store(value, std::memory_order_relaxed); }
    // Replaces the text of the entry for the same value, or appends the entry.
    virtual void addDisplayText(const DisplayText& entry);
    virtual void addDisplayText(T value, const String& text) { addDisplayText(DisplayText{value, text}); }

    std::atomic<T> normalizedValue;
    T defaultValue;
    String name;
    String unit;
    String format;
    Array<DisplayText> displayTexts;
};

template <typename T>
class ParameterContinuous : public Parameter<T>
{
public:
    // The application passes precision 2 and one linear segment over 0..1.
    ParameterContinuous(const String& name, const String& unit, int precision, T defaultValue,
                        const Array<Segment<T>>& segments);
    ~ParameterContinuous() override {}

    // The plain value through the first segment that holds the normalised value (the later
    // segment on a shared boundary; the last one also holds its end). A value that no segment
    // holds is returned as it is.
    T getValue() const override;

    Array<Segment<T>> segments;
};

template <typename T>
class ParameterStepped : public Parameter<T>
{
public:
    // The application passes the format "%s", which the step texts do not use.
    ParameterStepped(const String& name, const String& unit, const char* format, T defaultValue,
                     const Array<String>& stepNames);
    ~ParameterStepped() override {}

    // The name of the current step (the format is ignored); empty when there are no steps.
    String getValueText(const char* format = nullptr) const override;
    // trunc(n * v) for n steps, the last step for v = 1. Values below 0 (and NaN) give the
    // first step, values above 1 the last.
    int getStepIndex() const override;
    // The step name, a blank and the unit; no sign and no display-text lookup.
    String getDisplayText(bool withSign) const override;

    // One name per step, in step order; the editor's option menus read it directly.
    Array<String> stepNames;
};

extern template class Parameter<float>;
extern template class ParameterContinuous<float>;
extern template class ParameterStepped<float>;
