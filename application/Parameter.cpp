/*
 * Implements the parameter texts and value maps. The base parameter prints its plain value through
 * a printf-style format that is checked first, and registered texts can stand in for that number.
 * The continuous parameter maps the normalised value through the first segment that holds it and
 * reshapes it with that segment's curve. The stepped parameter cuts 0..1 into equal steps, and the
 * step names take the place of the number. Only float instances are built, at the end.
 */
#include "application/Parameter.h"

#include <cstring>

namespace {

// True when format holds exactly one conversion and it takes a double ("%.2f", "%e", "%g",
// with flags, width and precision), apart from any "%%". Printing a double through any other
// format ("%s", "%i", "%*f") would read an argument that is not there.
bool takesOneDouble(const char* format)
{
    // A null format counts as unusable, so numberText falls back to "%f".
    if (format == nullptr)
        return false;
    int conversions = 0;
    for (const char* p = format; *p != 0; ++p)
    {
        if (*p != '%')
            continue;
        // Steps past the '%'. A trailing '%' leaves p on the terminator, which the conversion test
        // below rejects before the loop could step beyond it.
        ++p;
        if (*p == '%')
            continue;
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0')
            ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        if (*p == '.')
        {
            ++p;
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        // One 'l' is allowed, as in "%lf". For example, "%5.1f%%" passes with one conversion,
        // "%.2f / %.2f" fails with two, and "%d" fails on 'd'.
        if (*p == 'l')
            ++p;
        if (*p == 0 || std::strchr("fFeEgGaA", *p) == nullptr)
            return false;
        ++conversions;
    }
    return conversions == 1;
}

// The number text of value: "0" for zero, format inside 1e-6 < |value| < 1e6, "%e" outside
// (NaN included). A format that does not take one double prints with "%f" instead.
String numberText(double value, const char* format)
{
    // The format is checked again here, so a caller's "%s" or the "%s" given to the stepped
    // constructor still prints as "%f".
    return String(CharPointer<EncodingUTF8>::fromDouble(value, takesOneDouble(format) ? format : "%f"));
}

// Precision 3 gives "%.3f". A negative precision gives a format such as "%.-1f", which
// takesOneDouble rejects, so the number then prints with "%f".
String formatForPrecision(int precision)
{
    return String("%.").concat(String(CharPointer<EncodingUTF8>::fromInteger(precision, "%i"))).concat(String("f"));
}

} // namespace

// The default is a normalised value, and it is also the starting value.
template <typename T>
Parameter<T>::Parameter(const String& name_, const String& unit_, int precision, T defaultValue_)
    : normalizedValue(defaultValue_),
      defaultValue(defaultValue_),
      name(name_),
      unit(unit_),
      format(formatForPrecision(precision)),
      displayTexts(16)
{
}

template <typename T>
Parameter<T>::Parameter(const String& name_, const String& unit_, const char* format_, T defaultValue_)
    : normalizedValue(defaultValue_), defaultValue(defaultValue_), name(name_), unit(unit_), format(format_), displayTexts(16)
{
}

template <typename T>
String Parameter<T>::getValueText(const char* format_) const
{
    return numberText(static_cast<double>(getValue()), format_ != nullptr ? format_ : utf8Of(format));
}

template <typename T>
String Parameter<T>::getNormalizedValueText(const char* format_) const
{
    return numberText(static_cast<double>(getNormalizedValue()), format_ != nullptr ? format_ : utf8Of(format));
}

template <typename T>
String Parameter<T>::getDisplayText(bool withSign) const
{
    // The lookup compares the normalised value exactly, so a text registered for 0.5 is not shown
    // at 0.5000001.
    const T v = getNormalizedValue();
    for (int i = 0; i < displayTexts.getSize(); ++i)
        if (displayTexts[i].value == v)
            return displayTexts[i].text;
    const T plain = getValue();
    String text = numberText(static_cast<double>(plain), utf8Of(format));
    // Only a positive plain value gets the "+": value 3.5 with format "%.2f" and unit "dB" gives
    // "+3.50 dB", while zero stays unsigned.
    if (withSign && plain > 0)
        text = String("+").concat(text);
    return text.concat(String(" ")).concat(unit);
}

template <typename T>
void Parameter<T>::addDisplayText(const DisplayText& entry)
{
    // At most one entry per value is kept, found by a linear scan, so a later registration for the
    // same value overwrites the text in place and keeps its position.
    for (int i = 0; i < displayTexts.getSize(); ++i)
    {
        if (displayTexts[i].value == entry.value)
        {
            displayTexts[i].text = entry.text;
            return;
        }
    }
    displayTexts.insertLast(entry);
}

template <typename T>
ParameterContinuous<T>::ParameterContinuous(const String& name_, const String& unit_, int precision, T defaultValue_,
                                            const Array<Segment<T>>& segments_)
    : Parameter<T>(name_, unit_, precision, defaultValue_), segments(16)
{
    // Segment order matters, because getValue takes the first segment that holds the value.
    for (int i = 0; i < segments_.getSize(); ++i)
        segments.insertLast(segments_[i]);
}

template <typename T>
T ParameterContinuous<T>::getValue() const
{
    const T v = this->normalizedValue.load(std::memory_order_relaxed);
    const int n = segments.getSize();
    if (n < 1)
        return v;
    const Segment<T>* chosen = nullptr;
    for (int i = 0; i < n && chosen == nullptr; ++i)
    {
        const Segment<T>& s = segments[i];
        // Segments are half-open [x0, x1) except the last, which also takes x1. With segments
        // 0..0.5 and 0.5..1, both v = 0.5 and v = 1 fall in the second.
        if (s.x0 <= v && (v < s.x1 || (i == n - 1 && v == s.x1)))
            chosen = &s;
    }
    if (chosen == nullptr)
        return v;
    // t is the position inside the segment, 0 at x0 and 1 at x1; the curve reshapes it before the
    // linear map to y0..y1.
    const T t = (v - chosen->x0) / (chosen->x1 - chosen->x0);
    // slow(u) = u / (9 - 8u) starts flat (slow(0.5) = 0.1); fast(u) = 9u / (8u + 1) starts
    // steep (fast(0.5) = 0.9). Both map 0 to 0 and 1 to 1.
    const auto slow = [](T u) { return u / (T(-8) * u + T(9)); };
    const auto fast = [](T u) { return T(9) * u / (T(8) * u + T(1)); };
    T shaped = t;
    switch (chosen->curve)
    {
    case 1:
        shaped = slow(t);
        break;
    case 2:
        shaped = fast(t);
        break;
    case 3:
        // Slow on the first half and fast on the second makes the curve flat at both ends and
        // steep at 0.5: t = 0.25 gives slow(0.5) * 0.5 = 0.05, and t = 0.75 gives (fast(0.5) + 1)
        // * 0.5 = 0.95.
        shaped = t < T(0.5) ? slow(T(2) * t) * T(0.5) : (fast(T(2) * t - T(1)) + T(1)) * T(0.5);
        break;
    case 4:
        // Fast then slow makes the curve steep at both ends and flat at 0.5: t = 0.25 gives
        // fast(0.5) * 0.5 = 0.45.
        shaped = t < T(0.5) ? fast(T(2) * t) * T(0.5) : (slow(T(2) * t - T(1)) + T(1)) * T(0.5);
        break;
    default:
        break;
    }
    // For y0 = 10, y1 = 100 and shaped 0.1, the plain value is 19.
    return chosen->y0 + (chosen->y1 - chosen->y0) * shaped;
}

template <typename T>
ParameterStepped<T>::ParameterStepped(const String& name_, const String& unit_, const char* format_, T defaultValue_,
                                      const Array<String>& stepNames_)
    : Parameter<T>(name_, unit_, format_, defaultValue_), stepNames(stepNames_)
{
}

template <typename T>
String ParameterStepped<T>::getValueText(const char* format_) const
{
    (void)format_;
    // Without names there is no step to name, so the text is empty.
    if (stepNames.getSize() < 1)
        return String("");
    return stepNames[getStepIndex()];
}

template <typename T>
int ParameterStepped<T>::getStepIndex() const
{
    const int n = stepNames.getSize();
    const T v = this->normalizedValue.load(std::memory_order_relaxed);
    // Outside 0..1 the product could exceed the int range; NaN fails the first test.
    if (n < 1 || !(v > T(0)))
        return 0;
    if (v >= T(1))
        return n - 1;
    // For 3 steps and v = 0.5, the product 1.5 truncates to step 1.
    const int i = static_cast<int>(static_cast<T>(n) * v);
    // When v lies just under 1, the product can round up to n in T; this guard keeps the index on
    // the last step.
    return i >= n ? i - 1 : i;
}

template <typename T>
String ParameterStepped<T>::getDisplayText(bool withSign) const
{
    (void)withSign;
    // This calls the stepped getValueText, so the text is the step name, then a blank, then the
    // unit.
    return getValueText().concat(String(" ")).concat(this->unit);
}

// Only float is built here; the header's extern declarations stop other files from building their
// own copies.
template class Parameter<float>;
template class ParameterContinuous<float>;
template class ParameterStepped<float>;
