/*
 * Checks how parameters turn a normalised value into a plain value and into texts. Plain Parameter
 * keeps the normalised value as its value; ParameterContinuous maps it through a list of segments,
 * each with an optional curve; ParameterStepped picks one of its step names. The value text uses
 * the parameter's printf format when that takes exactly one floating number and falls back to "%f"
 * otherwise. Display texts add the unit and, on request, a plus sign, and registered texts replace
 * the number at their exact value.
 */
#include "application/Parameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "TextOf.h"

namespace {

// These helpers build the library's Array from brace lists, as the parameter constructors take
// Arrays.
Array<Segment<float>> segments(std::initializer_list<Segment<float>> list)
{
    Array<Segment<float>> out;
    for (const Segment<float>& s : list)
        out.insertLast(s);
    return out;
}

Array<String> steps(std::initializer_list<const char*> names)
{
    Array<String> out;
    for (const char* n : names)
        out.insertLast(String(n));
    return out;
}

// The application's level parameter: -18..+18 dB over 0..1, two decimals.
ParameterContinuous<float> inputLevel()
{
    // A segment reads as plain start, plain end, curve, normalised start and normalised end, so
    // 0..1 maps linearly onto -18..+18.
    return ParameterContinuous<float>(String("Input level"), String("dB"), 2, 0.5f, segments({{-18.0f, 18.0f, 0, 0.0f, 1.0f}}));
}

} // namespace

TEST(Parameter, LevelTextsAtTheTypicalSettings)
{
    ParameterContinuous<float> level = inputLevel();
    EXPECT_EQ(textOf(level.getFormat()), "%.2f");
    struct Case
    {
        float normalised;
        float plain;
        const char* valueText;
        const char* withSign;
        const char* withoutSign;
    };
    // Zero prints as "0", not "0.00", and the plus sign appears only with getDisplayText(true) and
    // only for positive values: 0.75 gives 9, then "9.00" and "+9.00 dB".
    const Case cases[] = {
        {0.5f, 0.0f, "0", "0 dB", "0 dB"},
        {0.75f, 9.0f, "9.00", "+9.00 dB", "9.00 dB"},
        {0.25f, -9.0f, "-9.00", "-9.00 dB", "-9.00 dB"},
        {1.0f, 18.0f, "18.00", "+18.00 dB", "18.00 dB"},
        {0.0f, -18.0f, "-18.00", "-18.00 dB", "-18.00 dB"},
    };
    for (const Case& c : cases)
    {
        level.setNormalizedValue(c.normalised);
        EXPECT_EQ(level.getValue(), c.plain) << c.normalised;
        EXPECT_EQ(textOf(level.getValueText()), c.valueText) << c.normalised;
        EXPECT_EQ(textOf(level.getDisplayText(true)), c.withSign) << c.normalised;
        EXPECT_EQ(textOf(level.getDisplayText(false)), c.withoutSign) << c.normalised;
    }
    EXPECT_EQ(level.getDefaultValue(), 0.5f);
    // A format passed in overrides the two-decimal one; the value is still -18 from the last case.
    EXPECT_EQ(textOf(level.getValueText("%.1f")), "-18.0");
    // A normalised value of 0 prints as "0", like a plain zero.
    EXPECT_EQ(textOf(level.getNormalizedValueText()), "0");
}

TEST(Parameter, NumberTextsOutsideTheFormatRangeUseExponents)
{
    // Without segments the value is the normalised value; an empty unit still leaves the space
    // after the number.
    Parameter<float> p(String("Raw"), String(""), 2, 0.5f);
    EXPECT_EQ(textOf(p.getDisplayText(false)), "0.50 ");
    EXPECT_EQ(textOf(p.getDisplayText(true)), "+0.50 ");
    struct Case
    {
        float value;
        const char* text;
    };
    // Magnitudes below 1e-6 or from 1e6 up switch to "%e" with six digits, whatever the format;
    // zero prints "0", and NaN and infinity print as "nan" and "inf".
    const Case cases[] = {
        {5e-7f, "5.000000e-07"},
        {-5e-7f, "-5.000000e-07"},
        {1e-6f, "1.000000e-06"}, // 1e-6 in float lies just below 1e-6
        {2e-6f, "0.00"},
        {999999.0f, "999999.00"},
        {1e6f, "1.000000e+06"},
        {-3e7f, "-3.000000e+07"},
        {0.0f, "0"},
        {std::numeric_limits<float>::quiet_NaN(), "nan"},
        {std::numeric_limits<float>::infinity(), "inf"},
    };
    for (const Case& c : cases)
    {
        p.setNormalizedValue(c.value);
        EXPECT_EQ(textOf(p.getValueText()), c.text) << c.value;
        // The normalised text follows the same rule, since here it is the same number.
        EXPECT_EQ(textOf(p.getNormalizedValueText()), c.text) << c.value;
    }
}

TEST(Parameter, FormatsThatDoNotTakeOneNumberPrintWithThePlainFormat)
{
    // Zero decimals gives "%.0f", so 0.75 prints "1".
    EXPECT_EQ(textOf(Parameter<float>(String("P"), String(""), 0, 0.5f).getFormat()), "%.0f");
    EXPECT_EQ(textOf(Parameter<float>(String("P"), String(""), 0, 0.5f).getValueText()), "0");
    EXPECT_EQ(textOf(Parameter<float>(String("P"), String(""), 0, 0.75f).getValueText()), "1");

    // "%s", "%i", "%*f" or two conversions would read arguments that are not there.
    for (const char* format : {"%s", "%i", "%d", "%*f", "%f %f", "%.2f%s", "%Lf", "", "no number", "%", "%.-1f"})
    {
        // This constructor takes a format string; a format that is not one plain floating
        // conversion is replaced by "%f" for the value text, the display text and the normalised
        // text alike.
        Parameter<float> p(String("P"), String("x"), format, 0.25f);
        EXPECT_EQ(textOf(p.getValueText()), "0.250000") << format;
        EXPECT_EQ(textOf(p.getDisplayText(false)), "0.250000 x") << format;
        EXPECT_EQ(textOf(p.getNormalizedValueText(format)), "0.250000") << format;
    }
    // A negative number of decimals also falls back to "%f".
    EXPECT_EQ(textOf(Parameter<float>(String("P"), String(""), -1, 0.25f).getValueText()), "0.250000");
    // Formats with one double conversion, with flags, width, "%%" literals or the 'l' modifier,
    // are used as given, so snprintf with the same format gives the expected text.
    for (const char* format : {"%.3f", "%g", "%+.1e", "%8.2f", "%% %.1f %%", "%lf"})
    {
        char expected[64];
        snprintf(expected, sizeof(expected), format, 0.25);
        EXPECT_EQ(textOf(Parameter<float>(String("P"), String(""), format, 0.25f).getValueText()), expected) << format;
    }
}

TEST(Parameter, SteppedIndicesTextsAndLimits)
{
    // With seven steps the index is the value times 7, rounded down and held in 0..6: 0.142 gives
    // 0.994, step 0; 0.143 gives 1.001, step 1; 1.0 gives 7, held at 6; NaN gives step 0.
    ParameterStepped<float> seven(String("Steps"), String("KHz"), "%s", 0.0f,
                                  steps({"3", "4", "5", "6", "10", "12", "16"}));
    EXPECT_EQ(textOf(seven.getFormat()), "%s");
    struct Case
    {
        float value;
        int step;
    };
    const Case cases[] = {
        {0.0f, 0},
        {0.142f, 0},
        {0.143f, 1},
        {0.5f, 3},
        {0.999f, 6},
        {1.0f, 6},
        {-0.5f, 0},
        {7.5f, 6},
        {1e30f, 6},
        {-1e30f, 0},
        {std::numeric_limits<float>::infinity(), 6},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases)
    {
        seven.setNormalizedValue(c.value);
        EXPECT_EQ(seven.getStepIndex(), c.step) << c.value;
        // The stored value stays as set, even outside 0..1 (7.5 stays 7.5); NaN is skipped because
        // it never compares equal.
        if (!std::isnan(c.value))
        {
            EXPECT_EQ(seven.getValue(), c.value) << c.value;
        }
    }
    seven.setNormalizedValue(0.6f);
    // 0.6 times 7 is 4.2, so step 4, "10"; a stepped parameter ignores a format passed in and
    // never adds a sign.
    EXPECT_EQ(textOf(seven.getValueText()), "10");
    EXPECT_EQ(textOf(seven.getValueText("%.2f")), "10");
    EXPECT_EQ(textOf(seven.getDisplayText(true)), "10 KHz");
    EXPECT_EQ(textOf(seven.getDisplayText(false)), "10 KHz");
    // The stepped format "%s" takes no number: the normalised text falls back to "%f".
    EXPECT_EQ(textOf(seven.getNormalizedValueText()), "0.600000");

    // With two steps, 0.49 gives 0.98, "Off", and 0.5 gives exactly 1, "On"; the empty unit leaves
    // a trailing space.
    ParameterStepped<float> power(String("Power"), String(""), "%s", 1.0f, steps({"Off", "On"}));
    const std::vector<std::pair<float, std::string>> onOff{{0.0f, "Off"}, {0.49f, "Off"}, {0.5f, "On"}, {1.0f, "On"}};
    for (const auto& c : onOff)
    {
        power.setNormalizedValue(c.first);
        EXPECT_EQ(textOf(power.getValueText()), c.second) << c.first;
        EXPECT_EQ(textOf(power.getDisplayText(true)), c.second + " ") << c.first;
    }
    // A display text registered on a stepped parameter is not consulted.
    power.addDisplayText(1.0f, String("Engaged"));
    EXPECT_EQ(textOf(power.getDisplayText(false)), "On ");

    // With no steps the index is 0 and the value text is empty, so the display text is only the
    // space and the unit.
    ParameterStepped<float> none(String("None"), String("u"), "%s", 0.5f, Array<String>());
    EXPECT_EQ(none.getStepIndex(), 0);
    EXPECT_EQ(textOf(none.getValueText()), "");
    EXPECT_EQ(textOf(none.getDisplayText(false)), " u");
}

TEST(Parameter, SegmentsAreSearchedInOrderWithTheLaterOneOnABoundary)
{
    // [0, 0.5) from 0 to 10 and [0.5, 1] from 100 to 200: 0.5 belongs to the second piece.
    ParameterContinuous<float> two(String("Two"), String(""), 2, 0.0f,
                                   segments({{0.0f, 10.0f, 0, 0.0f, 0.5f}, {100.0f, 200.0f, 0, 0.5f, 1.0f}}));
    // 0.25 lies in the first piece: 0 + 10 × 0.25 / 0.5 = 5; 0.75 lies in the second: 100 + 100 ×
    // 0.25 / 0.5 = 150.
    const std::vector<std::pair<float, float>> cases{{0.0f, 0.0f}, {0.25f, 5.0f}, {0.5f, 100.0f}, {0.75f, 150.0f}, {1.0f, 200.0f}};
    for (const auto& c : cases)
    {
        two.setNormalizedValue(c.first);
        EXPECT_FLOAT_EQ(two.getValue(), c.second) << c.first;
    }

    // A gap between the pieces, and values outside every piece, give the normalised value.
    ParameterContinuous<float> gap(String("Gap"), String(""), 2, 0.0f,
                                   segments({{0.0f, 10.0f, 0, 0.0f, 0.25f}, {100.0f, 200.0f, 0, 0.75f, 1.0f}}));
    // 0.25 ends the first piece but is not in it, so the end of each piece before the last is
    // excluded, while 1.0 above fell in the last piece.
    for (float v : {0.25f, 0.5f, 0.7f, -0.5f, 1.5f})
    {
        gap.setNormalizedValue(v);
        EXPECT_EQ(gap.getValue(), v);
    }
    // With no segments the default normalised value, 0.3, is the value.
    ParameterContinuous<float> empty(String("Empty"), String(""), 2, 0.3f, Array<Segment<float>>());
    EXPECT_EQ(empty.getValue(), 0.3f);
}

TEST(Parameter, CurvedSegmentsFollowTheirShapes)
{
    // slow(u) = u / (9 - 8u), fast(u) = 9u / (8u + 1), evaluated here in double.
    const auto slow = [](double u) { return u / (9.0 - 8.0 * u); };
    const auto fast = [](double u) { return 9.0 * u / (8.0 * u + 1.0); };
    // Curve 3 runs slow on the first half and fast on the second, flat at both ends and steep in
    // the middle; curve 4 is the reverse. Any other curve number (0, 5, -1) is linear.
    const auto shape = [&](int curve, double t) {
        switch (curve)
        {
        case 1:
            return slow(t);
        case 2:
            return fast(t);
        case 3:
            return t < 0.5 ? 0.5 * slow(2 * t) : 0.5 * (fast(2 * t - 1) + 1);
        case 4:
            return t < 0.5 ? 0.5 * fast(2 * t) : 0.5 * (slow(2 * t - 1) + 1);
        default:
            return t;
        }
    };
    for (int curve : {0, 1, 2, 3, 4, 5, -1})
    {
        // From 20 to 220 over 0.2..0.6 of the normalised range.
        ParameterContinuous<float> p(String("Curve"), String(""), 2, 0.0f, segments({{20.0f, 220.0f, curve, 0.2f, 0.6f}}));
        for (double t : {0.0, 0.125, 0.25, 0.49, 0.5, 0.51, 0.75, 1.0})
        {
            // v is rounded to float, so tf recovers the position from the floats actually set
            // rather than from t; curve 1 at t = 0.25 gives slow(0.25) = 0.25 / 7, about 27.14.
            const float v = static_cast<float>(0.2 + 0.4 * t);
            p.setNormalizedValue(v);
            const double tf = (static_cast<double>(v) - static_cast<double>(0.2f)) / (static_cast<double>(0.6f) - static_cast<double>(0.2f));
            EXPECT_NEAR(p.getValue(), 20.0 + 200.0 * shape(curve, tf), 2e-4) << "curve " << curve << " t " << t;
        }
    }
    // The published points of the two S-curves.
    const std::vector<std::pair<float, float>> s3{{0.25f, 0.05f}, {0.5f, 0.5f}, {0.75f, 0.95f}};
    const std::vector<std::pair<float, float>> s4{{0.25f, 0.45f}, {0.5f, 0.5f}, {0.75f, 0.55f}};
    ParameterContinuous<float> c3(String("S"), String(""), 2, 0.0f, segments({{0.0f, 1.0f, 3, 0.0f, 1.0f}}));
    ParameterContinuous<float> c4(String("S"), String(""), 2, 0.0f, segments({{0.0f, 1.0f, 4, 0.0f, 1.0f}}));
    // Curve 3 at 0.25 is 0.5 × slow(0.5) = 0.5 × 0.5 / 5 = 0.05, and at 0.75 it is 0.5 ×
    // (fast(0.5) + 1) = 0.5 × 1.9 = 0.95; curve 4 at 0.25 is 0.5 × fast(0.5) = 0.45.
    for (const auto& c : s3)
    {
        c3.setNormalizedValue(c.first);
        EXPECT_NEAR(c3.getValue(), c.second, 1e-6f);
    }
    for (const auto& c : s4)
    {
        c4.setNormalizedValue(c.first);
        EXPECT_NEAR(c4.getValue(), c.second, 1e-6f);
    }
}

TEST(Parameter, DisplayTextsReplaceTheNumberAtTheirExactValue)
{
    ParameterContinuous<float> level = inputLevel();
    // A second text at an existing value replaces the first, so two entries remain and "Centre"
    // wins.
    level.addDisplayText(0.5f, String("Unity"));
    level.addDisplayText(Parameter<float>::DisplayText{0.5f, String("Centre")});
    level.addDisplayText(0.0f, String("Min"));
    ASSERT_EQ(level.displayTexts.getSize(), 2);
    level.setNormalizedValue(0.5f);
    EXPECT_EQ(textOf(level.getDisplayText(true)), "Centre");
    // The match is exact: the next float above 0.5 shows the number again, and its tiny positive
    // value prints as "+0.00".
    level.setNormalizedValue(std::nextafter(0.5f, 1.0f));
    EXPECT_EQ(textOf(level.getDisplayText(true)), "+0.00 dB");
    level.setNormalizedValue(0.0f);
    EXPECT_EQ(textOf(level.getDisplayText(false)), "Min");
    // NaN never equals itself, so a text keyed on NaN is never found, and the number prints as
    // "nan".
    level.addDisplayText(std::numeric_limits<float>::quiet_NaN(), String("Never"));
    level.setNormalizedValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(textOf(level.getDisplayText(false)), "nan dB");
}
