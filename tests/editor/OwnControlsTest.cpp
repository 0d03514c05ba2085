// The editors' own controls: what each changes about its kit base, seen in what it draws and how
// it maps values.

#include <cmath>
#include <limits>

#include "application/SolvaneParameters.h"
#include "tests/editor/EditorTesting.h"

using namespace editortest;
using guitest::numberedFilmstrip;

namespace
{
// A frame of its own with one control in it; the control's drawing is read back from snapshots.
struct OneControlFrame
{
    guitest::EditorStub editor;
    CFrame* frame;

    explicit OneControlFrame(CControl* control, CCoord width = 200, CCoord height = 200)
        : frame(new CFrame(CRect(0, 0, width, height), &editor))
    {
        frame->open(nullptr);
        frame->addView(control);
    }
    ~OneControlFrame() { frame->close(); }
};

ParameterStepped<float>* steppedParameter(std::initializer_list<const char*> names)
{
    Array<String> steps;
    for (const char* name : names)
        steps.add(String(name));
    return new ParameterStepped<float>(String("Steps"), String(""), "%s", 0.0f, steps);
}
}  // namespace

// Entry int(n v) of n, the last one for 1; outside 0..1 the nearest end; NaN changes nothing.
TEST(OwnControls, OptionMenuSelectsTheStepOfTheNormalisedValue)
{
    OptionMenu* menu = new OptionMenu(CRect(0, 0, 60, 16), nullptr, 1, nullptr, nullptr, 0);
    menu->setValueNormalized(0.5f); // no entries yet: nothing to select
    EXPECT_EQ(menu->getCurrentIndex(), -1);
    for (const char* title : {"A", "B", "C", "D"})
        menu->addEntry(title);
    const struct
    {
        float value;
        int entry;
    } cases[] = {{0.0f, 0}, {0.24f, 0}, {0.25f, 1}, {0.5f, 2}, {0.74f, 2}, {0.99f, 3}, {1.0f, 3}, {-0.5f, 0},
                 {1.5f, 3}, {-std::numeric_limits<float>::infinity(), 0}, {std::numeric_limits<float>::infinity(), 3}};
    for (const auto& c : cases)
    {
        menu->setValueNormalized(c.value);
        EXPECT_EQ(menu->getCurrentIndex(), c.entry) << c.value;
        EXPECT_EQ(menu->getValue(), static_cast<float>(c.entry)) << c.value;
    }
    menu->setValueNormalized(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(menu->getCurrentIndex(), 3);

    // A user's choice k reports k / (n - 1); that value selects k again, and a stepped parameter of n
    // steps reads it as step k.
    std::unique_ptr<ParameterStepped<float>> steps(steppedParameter({"a", "b", "c", "d"}));
    for (int k = 0; k < 4; ++k)
    {
        menu->setValue(static_cast<float>(k));
        const float reported = menu->getValueNormalized();
        EXPECT_FLOAT_EQ(reported, k / 3.0f);
        menu->setValueNormalized(0.0f);
        menu->setValueNormalized(reported);
        EXPECT_EQ(menu->getCurrentIndex(), k);
        steps->setNormalizedValue(reported);
        EXPECT_EQ(steps->getStepIndex(), k);
    }
    menu->forget();
}

TEST(OwnControls, MultipleCheckMenuTogglesTheSelectedEntry)
{
    OptionMenu* menu = new OptionMenu(CRect(0, 0, 60, 16), nullptr, 1, nullptr, nullptr, COptionMenu::kMultipleCheckStyle);
    menu->addEntry("A");
    menu->addEntry("B");
    menu->setValueNormalized(0.9f);
    EXPECT_TRUE(menu->isCheckEntry(1));
    menu->setValueNormalized(0.9f);
    EXPECT_FALSE(menu->isCheckEntry(1));
    EXPECT_FALSE(menu->isCheckEntry(0));
    menu->forget();
}

TEST(OwnControls, StepNamesBecomeUpperCaseEntriesInOrder)
{
    std::unique_ptr<ParameterStepped<float>> steps(steppedParameter({"ecc81", "Off", "x2 über", "ECC88"}));
    OptionMenu* menu = new OptionMenu(CRect(0, 0, 60, 16), nullptr, 1, nullptr, nullptr, 0);
    menu->addStepNames(steps.get());
    menu->addStepNames(nullptr);
    ASSERT_EQ(menu->getNbEntries(), 4);
    EXPECT_STREQ(menu->getEntry(0)->getTitle(), "ECC81");
    EXPECT_STREQ(menu->getEntry(1)->getTitle(), "OFF");
    EXPECT_STREQ(menu->getEntry(2)->getTitle(), "X2 \xC3\x9C" "BER");
    EXPECT_STREQ(menu->getEntry(3)->getTitle(), "ECC88");
    // The menus take the style's font and colours.
    EXPECT_EQ(menu->getFont(), controlStyle.menuFont);
    EXPECT_EQ(menu->getFontColor(), CColor(255, 255, 255, 255));
    EXPECT_EQ(menu->getFrameColor(), CColor(127, 127, 127, 255));
    EXPECT_EQ(controlStyle.menuFont->getSize(), 10);
    menu->forget();
}

// Any value from 0.5 up shows the lower (on) picture; the kit's own button only at its maximum.
TEST(OwnControls, OnOffSwitchReadsTheUpperHalfAsOn)
{
    SharedPointer<CBitmap> strip(numberedFilmstrip(20, 10, 2), false);
    OnOffSwitch* own = new OnOffSwitch(CRect(10, 10, 30, 20), nullptr, 0, strip, 0);
    COnOffButton* kit = new COnOffButton(CRect(50, 10, 70, 20), nullptr, 1, strip, 0);
    OneControlFrame view(own);
    view.frame->addView(kit);
    const struct
    {
        float value;
        int ownPicture;
        int kitPicture;
    } cases[] = {{0.0f, 0, 0}, {0.49f, 0, 0}, {0.5f, 1, 0}, {0.7f, 1, 0}, {1.0f, 1, 1}};
    for (const auto& c : cases)
    {
        own->setValueNormalized(c.value);
        kit->setValueNormalized(c.value);
        EXPECT_EQ(guitest::shownPicture(view.frame, own), c.ownPicture) << c.value;
        EXPECT_EQ(guitest::shownPicture(view.frame, kit), c.kitPicture) << c.value;
    }
}

// Every picture an equal share: picture k for k/N <= v < (k+1)/N, the last for 1.
TEST(OwnControls, FilmstripKnobGivesEveryPictureAnEqualShare)
{
    SharedPointer<CBitmap> strip(numberedFilmstrip(20, 10, 7), false);
    FilmstripKnob* knob = new FilmstripKnob(CRect(10, 10, 30, 20), nullptr, 0, strip, CPoint(0, 0));
    OneControlFrame view(knob);
    ASSERT_EQ(knob->getNumSubPixmaps(), 7);
    const struct
    {
        float value;
        int picture;
    } cases[] = {{0.0f, 0}, {0.14f, 0}, {0.143f, 1}, {0.5f, 3}, {0.857f, 5}, {0.858f, 6}, {0.999f, 6}, {1.0f, 6}};
    for (const auto& c : cases)
    {
        knob->setValueNormalized(c.value);
        EXPECT_EQ(guitest::shownPicture(view.frame, knob), c.picture) << c.value;
        EXPECT_EQ(knob->pictureFor(c.value), c.picture) << c.value;
    }
    // Values beyond the range show the ends; reversed, the first picture shows at 1.
    knob->setValue(3.0f);
    EXPECT_EQ(guitest::shownPicture(view.frame, knob), 6);
    EXPECT_EQ(knob->pictureFor(-0.5f), 0);
    knob->setInverseBitmap(true);
    EXPECT_EQ(knob->pictureFor(1.0f), 0);
    EXPECT_EQ(knob->pictureFor(0.0f), 6);
}

// The pointer runs from the start angle at the minimum to start plus range at the maximum, and is
// drawn in white over the circle.
TEST(OwnControls, VectorSimpleKnobPointsAtTheValuesAngle)
{
    VectorSimpleKnob* knob = new VectorSimpleKnob(CRect(20, 20, 60, 60), nullptr, 0);
    OneControlFrame view(knob, 80, 80);
    EXPECT_EQ(knob->lineWidth, 2.0);
    for (float v : {0.0f, 0.5f, 1.0f})
    {
        knob->setValueNormalized(v);
        CPoint inner, outer;
        knob->pointerEnds(inner, outer);
        const double expected = knob->getStartAngle() + v * knob->getRangeAngle();
        const double angle = std::atan2(outer.y - inner.y, outer.x - inner.x);
        EXPECT_NEAR(std::remainder(angle - expected, 2 * M_PI), 0.0, 1e-6) << v;
        EXPECT_NEAR(outer.x, 40 + 19 * std::cos(expected) - 0.5, 1e-4);
        EXPECT_NEAR(outer.y, 40 + 19 * std::sin(expected), 1e-4);
        cairo_surface_t* image = view.frame->renderSnapshot();
        // Between the pointer's ends: white; the centre of the knob: background.
        const CPoint along(inner.x + 0.6 * (outer.x - inner.x), inner.y + 0.6 * (outer.y - inner.y));
        int brightest = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                brightest = std::max(brightest, guitest::red(guitest::pixel(image, int(std::lround(along.x)) + dx,
                                                                            int(std::lround(along.y)) + dy)));
        EXPECT_GT(brightest, 200) << v;
        EXPECT_EQ(guitest::red(guitest::pixel(image, 40, 40)), 0) << v;
        cairo_surface_destroy(image);
    }
}

TEST(OwnControls, TextButtonTakesTheControlStyle)
{
    TextButton* button = new TextButton(CRect(0, 0, 40, 16), nullptr, 6000, String("Load"), CTextButton::kKickStyle);
    EXPECT_STREQ(button->getTitle(), "Load");
    EXPECT_EQ(button->getFont(), controlStyle.buttonFont);
    EXPECT_EQ(button->getRoundRadius(), 0.0);
    EXPECT_EQ(button->getStyle(), CTextButton::kKickStyle);
    button->forget();
    TextButton* toggle = new TextButton(CRect(0, 0, 40, 16), nullptr, 1, String(), CTextButton::kOnOffStyle);
    EXPECT_STREQ(toggle->getTitle(), "");
    EXPECT_EQ(toggle->getStyle(), CTextButton::kOnOffStyle);
    toggle->forget();
}

// Mouse events inside the area go to the listener, captured from the press to the release; with an
// empty area everything is the kit container's.
TEST(OwnControls, ViewContainerHandsItsAreasMouseToTheEditor)
{
    struct MouseLog : public GUIEditor
    {
        MouseLog() : GUIEditor(0, nullptr, 0) {}
        void onMouseDown(ViewContainer*, CPoint& where, const CButtonState&) override { log.push_back("down " + at(where)); }
        void onMouseMoved(ViewContainer*, CPoint& where, const CButtonState&) override { log.push_back("move " + at(where)); }
        void onMouseUp(ViewContainer*, CPoint& where, const CButtonState&) override { log.push_back("up " + at(where)); }
        static std::string at(const CPoint& p) { return std::to_string(int(p.x)) + "," + std::to_string(int(p.y)); }
        std::vector<std::string> log;
    } listener;
    guitest::Recorder recorder;
    guitest::EditorStub stub;
    CFrame* frame = new CFrame(CRect(0, 0, 200, 200), &stub);
    frame->open(nullptr);
    ViewContainer* box = new ViewContainer(CRect(50, 50, 150, 150), &listener);
    COnOffButton* button = new COnOffButton(CRect(0, 0, 20, 20), &recorder, 4, nullptr, 0);
    box->addView(button);
    frame->addView(box);

    guitest::click(frame, 55, 55); // empty area: the button below takes it
    EXPECT_TRUE(listener.log.empty());
    EXPECT_EQ(button->getValue(), 1.0f);

    box->mouseArea = CRect(50, 50, 100, 100);
    guitest::press(frame, 55, 55);
    guitest::drag(frame, 60, 61);
    guitest::drag(frame, 61, 62, kRButton);          // not the left button alone: the kit's
    guitest::drag(frame, 62, 63, kLButton | kShift); // modifiers do not matter
    guitest::release(frame, 120, 130);
    EXPECT_EQ(listener.log, (std::vector<std::string>{"down 55,55", "move 60,61", "move 62,63", "up 120,130"}));
    EXPECT_EQ(button->getValue(), 1.0f);
    guitest::click(frame, 120, 120); // outside the area
    EXPECT_EQ(listener.log.size(), 4u);
    box->mouseListenerEnabled = false;
    guitest::click(frame, 55, 55);
    EXPECT_EQ(listener.log.size(), 4u);
    EXPECT_EQ(button->getValue(), 0.0f);

    // A resize moves the area with the rectangle's corner.
    box->setViewSize(CRect(20, 30, 140, 160));
    EXPECT_EQ(box->mouseArea, CRect(20, 30, 70, 80));
    EXPECT_EQ(box->getMouseableArea(), CRect(20, 30, 140, 160));
    frame->close();
}
