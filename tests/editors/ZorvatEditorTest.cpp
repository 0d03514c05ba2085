// Zorvat's editor on its effect, in this process, drawn offscreen: its layout and what tells it
// from the other editors (the red version label, the panel switch keeping a new control's value,
// mouse areas inside large pictures). The behaviour all earlier editors share is tested on
// Ferrick's.
#include <gtest/gtest.h>

#include <memory>

#include "guitaramp/VST_ZRVT.h"
#include "guitaramp/ZRVT_GUI.h"
#include "tests/editors/PanelEditorTesting.h"

using namespace VSTGUI;
using namespace editortest;
using guitest::click;

namespace
{
const std::string kResources = ZORVAT_RESOURCES;
constexpr int kNumParams = 27;

class ZorvatEditor : public EditorOnEffect<VST_ZRVT, ZRVT_GUI>
{
protected:
    ZorvatEditor() : EditorOnEffect(kResources) {}
};
}  // namespace

TEST_F(ZorvatEditor, SizeLayoutAndPanels)
{
    ASSERT_NO_FATAL_FAILURE(openWithSize(890, 162));
    const CRect all;
    auto knob = [](int32 tag, CCoord x, CCoord y, Placed::Panel panel) {
        return Placed{tag, "PlasticKnob.png", 99, x, y, CRect(x + 20, y + 20, x + 60, y + 60), panel};
    };
    auto toggle = [](int32 tag, CCoord x, CCoord y) {
        return Placed{tag, "MetalSwitch.png", 2, x, y, CRect(x, y, x + 18, y + 18), Placed::front};
    };
    const std::vector<Placed> rows = {
        {26, "PowerSwitch.png", 2, 771, 59, CRect(784, 98, 810, 125), Placed::front},
        {1000, "PanelSwitch.png", 2, 870, 72, all, Placed::both},
        toggle(3, 216, 34),
        toggle(9, 394, 34),
        toggle(10, 426, 34),
        toggle(16, 604, 34),
        toggle(17, 664, 34),
        toggle(25, 787, 40),
        {24, "OversamplingLeds.png", 3, 549, 2, CRect(594, 47, 684, 57), Placed::back},
        knob(2, 125, 10, Placed::front),
        knob(8, 320, 10, Placed::front),
        knob(15, 515, 10, Placed::front),
        knob(7, 245, 10, Placed::front),
        knob(14, 440, 10, Placed::front),
        knob(22, 695, 10, Placed::front),
        knob(4, 125, 70, Placed::front),
        knob(5, 185, 70, Placed::front),
        knob(6, 245, 70, Placed::front),
        knob(11, 320, 70, Placed::front),
        knob(12, 380, 70, Placed::front),
        knob(13, 440, 70, Placed::front),
        knob(18, 515, 70, Placed::front),
        knob(19, 575, 70, Placed::front),
        knob(20, 635, 70, Placed::front),
        knob(21, 695, 70, Placed::front),
        knob(0, 720, 15, Placed::back),
        knob(23, 785, 15, Placed::back),
        {1, "ChannelLeds.png", 3, 165, 18, CRect(221, 74, 649, 83), Placed::front},
    };
    expectPlacement(*gui, kResources, rows);
    for (int index = 0; index < kNumParams; ++index)
    {
        ASSERT_NE(gui->controlOf(index), nullptr) << index;
        EXPECT_EQ(gui->controlOf(index)->getTag(), index);
        EXPECT_FLOAT_EQ(gui->controlOf(index)->getValue(), effect->getParameter(index)) << index;
    }
    EXPECT_NE(dynamic_cast<CHorizontalSwitch*>(gui->controlOf(1)), nullptr);
    CTextLabel* label = gui->getVersionLabel();
    EXPECT_STREQ(label->getText(), "VERSION 2.0.0 x64");
    EXPECT_EQ(label->getViewSize(), CRect(158, 138, 314, 153));
    EXPECT_EQ(label->getFontColor(), kRedCColor);
    EXPECT_EQ(label->getFont(), kNormalFontSmall);
    EXPECT_EQ(gui->getKnobMode(), CKnob::kLinearMode);
}

// No caption runs into another or under a control, on either panel.
TEST_F(ZorvatEditor, CaptionsStandClear)
{
    openEditor();
    expectCaptionsStandClear(*gui, "Zorvat");
}

TEST_F(ZorvatEditor, TheChannelSelectorAndBypassTakeClicksInTheirAreas)
{
    openEditor();
    // The channel LEDs' picture is large; only its strip (221, 74)-(649, 83) is live. Outside
    // it the click lands on whatever lies below (here the panel) and changes nothing.
    click(frame(), 300, 73);
    click(frame(), 300, 83);
    EXPECT_TRUE(automations().empty());
    click(frame(), 640, 78);
    ASSERT_EQ(automations().size(), 1u);
    EXPECT_EQ(automations()[0], std::make_pair(VstInt32{1}, 1.0f)) << "the right end chooses Lead";
    hostEvents().clear();
    click(frame(), 783, 110);
    EXPECT_TRUE(automations().empty());
    click(frame(), 797, 110);
    ASSERT_EQ(automations().size(), 1u);
    EXPECT_EQ(automations()[0], std::make_pair(VstInt32{26}, 1.0f));
}

// Each channel's LED, found where its picture shows it lit, takes the click that selects that
// channel.
TEST_F(ZorvatEditor, AClickOnAChannelsLedSelectsIt)
{
    openEditor();
    std::string error;
    cairo_surface_t* leds = readImageFile(kResources + "/ChannelLeds.png", &error);
    ASSERT_NE(leds, nullptr) << error;
    const int width = cairo_image_surface_get_width(leds);
    const int pictureHeight = cairo_image_surface_get_height(leds) / 3;
    gui->controlOf(1)->setValue(0.5f);
    for (int channel : {2, 0, 1})
    {
        SCOPED_TRACE(channel);
        // The lit LED's pixels: full red, and far from the dark red of an unlit one.
        double sumX = 0, sumY = 0, count = 0;
        for (int y = 0; y < pictureHeight; ++y)
            for (int x = 0; x < width; ++x)
            {
                const uint32_t argb = guitest::pixel(leds, x, channel * pictureHeight + y);
                if ((argb >> 24) == 255 && ((argb >> 16) & 0xff) >= 250)
                {
                    sumX += x;
                    sumY += y;
                    ++count;
                }
            }
        ASSERT_GT(count, 20);
        hostEvents().clear();
        click(frame(), 165 + static_cast<int>(sumX / count), 18 + static_cast<int>(sumY / count));
        ASSERT_EQ(automations().size(), 1u);
        EXPECT_EQ(automations()[0], std::make_pair(VstInt32{1}, channel / 2.0f));
    }
    cairo_surface_destroy(leds);
}

TEST_F(ZorvatEditor, ThePanelSwitchKeepsANewControlsValueOnTheBackPanel)
{
    openEditor();
    click(frame(), 878, 80);
    ASSERT_FALSE(gui->isFrontPanelShown());
    EXPECT_TRUE(gui->getVersionLabel()->isVisible());
    dispatch(effEditClose);
    openEditor();
    EXPECT_EQ(frame()->getBackground(), gui->getBackPanelImage());
    EXPECT_FLOAT_EQ(gui->controlWithTag(PanelEditor::kPanelSwitchTag)->getValue(), 0.0f);
    EXPECT_EQ(attachedPlaceholders(*gui), 1);
    // One click still goes back to the front.
    click(frame(), 878, 80);
    EXPECT_TRUE(gui->isFrontPanelShown());
    EXPECT_EQ(attachedPlaceholders(*gui), 1);
}

TEST_F(ZorvatEditor, HostValuesAreShownAtIdleAndIndicesBeyondTheParametersIgnored)
{
    openEditor();
    for (VstInt32 index : {27, 1000, -1})
        gui->setParameter(index, 0.9f);
    AEffect* record = effect->getAeffect();
    record->setParameter(record, 26, 1.0f);
    EXPECT_FLOAT_EQ(gui->controlOf(26)->getValue(), 0.0f) << "shown at idle, not before";
    dispatch(effEditIdle);
    EXPECT_FLOAT_EQ(gui->controlOf(26)->getValue(), 1.0f);
    for (int index = 0; index < kNumParams; ++index)
        EXPECT_FLOAT_EQ(gui->controlOf(index)->getValue(), effect->getParameter(index)) << index;
    char text[AudioEffect::kHostTextSize] = {};
    effect->getParameterDisplay(26, text);
    EXPECT_STREQ(text, "On");
}
