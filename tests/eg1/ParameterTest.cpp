/*
 * Tests the parameter objects a host reads and writes: the plain parameter, the slider that maps
 * its normalised value through a taper onto a range, the switch that picks one of its items, and
 * the program that holds a value per parameter. Text is printed into HostBuffer, whose guard bytes
 * show whether a print wrote past its field; printed wraps this for value text and checks the
 * guard at textSize. The tests cover float rounding of values, bounded cuts that never split a
 * character, taper shapes and their inverses, item choice for any input including NaN and
 * infinities, item copying, and use through base pointers.
 */
#include "shell/VSTParameter.h"
#include "shell/VSTProgram.h"

#include "tests/eg1/support/HostBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
const double notANumber = std::numeric_limits<double>::quiet_NaN();

using eg1test::HostBuffer;

std::string printed(VSTParameter& p)
{
    HostBuffer b;
    p.printValue(b.bytes);
    // The display text must stay within textSize bytes, terminator included.
    EXPECT_TRUE(b.guardIntact(VSTParameter::textSize));
    return b.text();
}
} // namespace

TEST(EarlierParameter, PlainParameterAnswersThroughSinglePrecision)
{
    VSTParameter p("Level", "dB", 0.3);
    EXPECT_EQ(p.value, 0.3);
    // getValue hands back the stored double narrowed to float, so 0.3 returns as 0.3f widened, not
    // as 0.3.
    EXPECT_EQ(p.getValue(), static_cast<double>(0.3f));
    EXPECT_NE(p.getValue(), 0.3);
    EXPECT_EQ(p.getRawValue(), 0.3f);
    // A plain parameter has no items and answers index 0.
    EXPECT_EQ(p.getIndexValue(), 0);
    // Values print with six decimals.
    EXPECT_EQ(printed(p), "0.300000");
    p.setValue(0.75f);
    EXPECT_EQ(p.value, 0.75);
    EXPECT_EQ(printed(p), "0.750000");

    HostBuffer name, label;
    p.printName(name.bytes);
    p.printLabel(label.bytes);
    EXPECT_EQ(name.text(), "Level");
    EXPECT_EQ(label.text(), "dB");
}

TEST(EarlierParameter, TextsIntoHostBuffersAreBounded)
{
    const std::string longName(100, 'n');
    // A range reaching 1e300 makes the printed value far longer than the field, forcing a cut of
    // the display text too.
    VSTParameterSlider huge(longName, std::string(80, 'l'), 1.0, {0.0, 1e300}, ScaleLinear);
    HostBuffer name, label, display;
    huge.printName(name.bytes);
    huge.printLabel(label.bytes);
    huge.printValue(display.bytes);
    // Cut to textSize - 1 bytes, leaving the last byte for the terminator.
    EXPECT_EQ(name.text(), longName.substr(0, VSTParameter::textSize - 1));
    EXPECT_EQ(label.text().size(), VSTParameter::textSize - 1);
    EXPECT_EQ(display.text().size(), VSTParameter::textSize - 1);
    EXPECT_TRUE(name.guardIntact(VSTParameter::textSize));
    EXPECT_TRUE(label.guardIntact(VSTParameter::textSize));
    EXPECT_TRUE(display.guardIntact(VSTParameter::textSize));

    // Names as long as the guitar preamplifier's longest (13 characters) come back whole.
    VSTParameter thirteen("Rhythm Treble", "", 0.5);
    HostBuffer b;
    thirteen.printName(b.bytes);
    EXPECT_EQ(b.text(), "Rhythm Treble");

    const std::string longItem(90, 'i');
    const char* items[] = {longItem.c_str()};
    VSTParameterSwitch s("Mode", "", items, 0.0);
    EXPECT_EQ(printed(s), longItem.substr(0, VSTParameter::textSize - 1));

    // A cut never leaves half of a character: an e-acute is two bytes and would
    // straddle the last byte of the buffer here.
    const std::string accented = std::string(VSTParameter::textSize - 2, 'a') + "\xc3\xa9";
    VSTParameter p(accented, "", 0.0);
    HostBuffer cut;
    p.printName(cut.bytes);
    // The whole two-byte character is dropped, so one byte less than the cut limit is kept.
    EXPECT_EQ(cut.text(), std::string(VSTParameter::textSize - 2, 'a'));
}

TEST(EarlierParameter, SliderTapers)
{
    struct Case
    {
        Scale scale;
        double v;
        double t; // expected share of the range
    };
    // Each case gives the share of the range the taper maps v to, e.g. slow start turns 0.5 into
    // 0.1, and flat ends turn 0.25 into 0.05; values outside the enum, Scale(7) and Scale(-1),
    // behave as linear.
    const Case cases[] = {
        {ScaleLinear, 0.25, 0.25},   {ScaleLinear, 0.0, 0.0},        {ScaleLinear, 1.0, 1.0},
        {ScaleSlowStart, 0.5, 0.1},  {ScaleSlowStart, 0.0, 0.0},     {ScaleSlowStart, 1.0, 1.0},
        {ScaleFastStart, 0.5, 0.9},  {ScaleFastStart, 0.0, 0.0},     {ScaleFastStart, 1.0, 1.0},
        {ScaleFlatEnds, 0.5, 0.5},   {ScaleFlatEnds, 0.25, 0.05},    {ScaleFlatEnds, 0.75, 0.95},
        {ScaleFlatEnds, 0.0, 0.0},   {ScaleFlatEnds, 1.0, 1.0},      {ScaleSteepEnds, 0.5, 0.5},
        {ScaleSteepEnds, 0.25, 0.45}, {ScaleSteepEnds, 0.75, 0.55},  {ScaleSteepEnds, 0.0, 0.0},
        {ScaleSteepEnds, 1.0, 1.0},  {Scale(7), 0.25, 0.25},         {Scale(-1), 0.8, 0.8},
    };
    for (const Case& c : cases)
    {
        VSTParameterSlider s("Drive", "", c.v, {-10.0, 30.0}, c.scale);
        // Range -10 to 30 is 40 wide, so slow start at 0.5 gives -10 + 40 * 0.1 = -6.
        EXPECT_NEAR(s.getValue(), -10.0 + 40.0 * c.t, 1e-12) << "scale " << c.scale << " at " << c.v;
    }

    VSTParameterSlider linear("Bass", "", 0.25, {0.0, 10.0}, ScaleLinear);
    EXPECT_EQ(linear.getValue(), 2.5);
    EXPECT_EQ(printed(linear), "2.500000");
    EXPECT_EQ(linear.getIndexValue(), 0);

    // Computed from the double value, without a round trip through float.
    VSTParameterSlider fine("Fine", "", 0.1, {0.0, 1.0}, ScaleLinear);
    // Exactly the double 0.1, which a pass through float would lose.
    EXPECT_EQ(fine.getValue(), 0.1);
}

TEST(EarlierParameter, SliderTapersAreMonotonicAndMirrorEachOther)
{
    // 201 evenly spaced points across 0..1.
    for (int i = 0; i <= 200; ++i)
    {
        const double v = i / 200.0;
        VSTParameterSlider slow("s", "", v, {0.0, 1.0}, ScaleSlowStart);
        // Fast start applied to slow start's output must give v back, so each taper inverts the
        // other on 0..1.
        VSTParameterSlider fast("f", "", slow.getValue(), {0.0, 1.0}, ScaleFastStart);
        EXPECT_NEAR(fast.getValue(), v, 1e-12) << "slow then fast is the identity at " << v;
        VSTParameterSlider flat("a", "", v, {0.0, 1.0}, ScaleFlatEnds);
        VSTParameterSlider steep("b", "", flat.getValue(), {0.0, 1.0}, ScaleSteepEnds);
        EXPECT_NEAR(steep.getValue(), v, 1e-12) << "flat-ended then steep-ended is the identity at " << v;
        if (i > 0)
        {
            VSTParameterSlider before("p", "", (i - 1) / 200.0, {0.0, 1.0}, ScaleFlatEnds);
            // Strictly increasing: no two neighbouring points of the flat-ended taper map to the
            // same value.
            EXPECT_LT(before.getValue(), flat.getValue());
        }
    }
    // A NaN takes the second half's branch and gives NaN, not a crash.
    VSTParameterSlider s("n", "", notANumber, {0.0, 1.0}, ScaleFlatEnds);
    EXPECT_TRUE(std::isnan(s.getValue()));
    // The printed text carries "nan" rather than an arbitrary number.
    EXPECT_EQ(printed(s).find("nan") != std::string::npos, true);
}

TEST(EarlierParameter, SwitchSelectsEqualSharesAndAlwaysAValidItem)
{
    const char* items[] = {"Clean", "Rhythm", "Lead"};
    struct Case
    {
        double value;
        int index;
    };
    // Three equal shares: 1/3 already selects item 1 and 2/3 item 2; 1.0 and anything above select
    // the last item, anything below 0 and NaN the first.
    const Case cases[] = {
        {0.0, 0}, {0.2, 0}, {1.0 / 3.0, 1}, {0.5, 1}, {2.0 / 3.0, 2}, {0.9, 2}, {1.0, 2},
        // Outside 0..1 and NaN: still an item of the switch.
        {1.5, 2}, {1e300, 2}, {-0.1, 0}, {-1e300, 0}, {notANumber, 0},
        {std::numeric_limits<double>::infinity(), 2}, {-std::numeric_limits<double>::infinity(), 0},
    };
    for (const Case& c : cases)
    {
        // Count given explicitly; the constructor without a count, used elsewhere here, takes one
        // item.
        VSTParameterSwitch s("Channel", "", items, 3, c.value);
        EXPECT_EQ(s.getIndexValue(), c.index) << c.value;
        EXPECT_EQ(printed(s), items[c.index]) << c.value;
        EXPECT_EQ(s.getValueAsString(), items[c.index]) << c.value;
    }
    VSTParameterSwitch s("Channel", "", items, 3, 0.0);
    s.setValue(0.5f);
    // A switch's getValue is its normalised value, not its index; 0.5 survives the float exactly.
    EXPECT_EQ(s.getValue(), 0.5) << "a switch answers with its normalised value";
}

TEST(EarlierParameter, SwitchCopiesItsItems)
{
    // Writable arrays altered after construction: the switch still shows the old texts, so it
    // holds its own copies.
    char first[] = "Off";
    char second[] = "On";
    const char* items[] = {first, second};
    VSTParameterSwitch s("Bright", "", items, 2, 1.0);
    first[0] = 'X';
    second[0] = 'X';
    EXPECT_EQ(s.count, 2);
    EXPECT_EQ(s.getValueAsString(), "On");
    s.setValue(0.0f);
    EXPECT_EQ(s.getValueAsString(), "Off");
}

TEST(EarlierParameter, SwitchOfOneItemAlwaysShowsIt)
{
    // Without a count only the first item is taken, so "Ignored" never shows.
    const char* items[] = {"Only", "Ignored"};
    for (double v : {0.0, 0.5, 1.0, -3.0, notANumber})
    {
        VSTParameterSwitch single("Single", "", items, v);
        EXPECT_EQ(single.count, 1);
        EXPECT_EQ(printed(single), "Only");
    }
    // No items given: one empty item rather than a read of nothing.
    VSTParameterSwitch none("None", "", nullptr, 4, 0.9);
    EXPECT_EQ(none.count, 1);
    EXPECT_EQ(printed(none), "");
    // A count of 0 still yields one item, the first of the array.
    VSTParameterSwitch zero("Zero", "", items, 0, 0.9);
    EXPECT_EQ(zero.count, 1);
    EXPECT_EQ(printed(zero), "Only");
}

TEST(EarlierParameter, ObjectsAreUsedThroughTheBase)
{
    const char* items[] = {"x2", "x4", "x8"};
    // Each object is built and deleted through VSTParameter*, so printing and index queries go to
    // the derived type.
    std::vector<VSTParameter*> parameters = {
        new VSTParameter("Plain", "", 0.5),
        new VSTParameterSlider("Slider", "Hz", 0.5, {20.0, 20000.0}, ScaleSlowStart),
        new VSTParameterSwitch("Switch", "", items, 3, 1.0),
    };
    EXPECT_EQ(printed(*parameters[0]), "0.500000");
    // Slow start maps 0.5 to 0.1 of the range: 20 + 19980 * 0.1 = 2018.
    EXPECT_EQ(printed(*parameters[1]), "2018.000000");
    EXPECT_EQ(printed(*parameters[2]), "x8");
    // Value 1.0 selects the last of three items, index 2.
    EXPECT_EQ(parameters[2]->getIndexValue(), 2);
    for (VSTParameter* p : parameters)
        delete p;
}

TEST(EarlierProgram, NewProgramHoldsHalvesAndNoName)
{
    // Each of the five values starts at 0.5f and the name is empty; a count of zero or below gives
    // a count of 0.
    VSTProgram p(5);
    EXPECT_EQ(p.count, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(p.values[i], 0.5f);
    EXPECT_EQ(p.name[0], '\0');
    VSTProgram empty(0), negative(-3);
    EXPECT_EQ(empty.count, 0);
    EXPECT_EQ(negative.count, 0);
}
