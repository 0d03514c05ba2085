// Kestrin's editor on its effect, in this process, drawn offscreen: its layout and what tells
// it from the other editors (the foot switch's area, knobs against the top edge, the panel
// switch showing the panel). The behaviour all earlier editors share is tested on Ferrick's.
#include <gtest/gtest.h>

#include <memory>

#include "pedals/kestrin/KSTN_GUI.h"
#include "pedals/kestrin/VST_KSTN.h"
#include "tests/editors/PanelEditorTesting.h"

using namespace VSTGUI;
using namespace editortest;
using guitest::click;

namespace
{
// The fixture's SetUp makes this the bitmap resource folder, and the layout tests read image sizes
// from it, so expected rectangles follow the generated images.
const std::string kResources = KESTRIN_RESOURCES;

// Each test starts with a fresh VST_KSTN on the recording host, its editor closed and the host's
// event list cleared.
class KestrinEditor : public EditorOnEffect<VST_KSTN, KSTN_GUI>
{
protected:
    KestrinEditor() : EditorOnEffect(kResources) {}
};
}  // namespace

TEST_F(KestrinEditor, SizeLayoutAndPanels)
{
    // openWithSize checks the announced rectangle and the opened frame's size; the wrapper stops
    // the test if the rectangle query or the open failed, so no later line runs without a frame.
    ASSERT_NO_FATAL_FAILURE(openWithSize(263, 350));
    // An empty rectangle tells expectPlacement that the mouse area is the control's whole view.
    const CRect all;
    // A row's height is image height divided by picture count. The knobs sit at y 0 but take the
    // mouse 25 pixels lower: knob 1 at x 3 has its area from 28 to 78.
    const std::vector<Placed> rows = {
        {5, "MetalSwitch.png", 2, 78, 97, all, Placed::front},
        {4, "MetalSwitch.png", 2, 159, 97, all, Placed::front},
        {9, "FootSwitch.png", 2, 0, 0, CRect(119, 275, 145, 302), Placed::front},
        {8, "PlasticSwitch.png", 2, 218, 317, all, Placed::front},
        {1000, "PanelSwitch.png", 2, 123, 317, all, Placed::both},
        {10, "PlasticSwitch3Pos.png", 3, 111, 212, all, Placed::back},
        {6, "PlasticSwitch.png", 2, 68, 251, all, Placed::back},
        {7, "PlasticSwitch.png", 2, 171, 251, all, Placed::back},
        {1, "PlasticKnob.png", 99, 3, 0, CRect(28, 25, 78, 75), Placed::front},
        {2, "PlasticKnob.png", 99, 81, 0, CRect(106, 25, 156, 75), Placed::front},
        {3, "PlasticKnob.png", 99, 159, 0, CRect(184, 25, 234, 75), Placed::front},
        {0, "FaderBody.png", 1, 65, 283, all, Placed::back},
    };
    // expectPlacement shows the front panel, then the back one, and leaves the back panel shown.
    expectPlacement(*gui, kResources, rows);
    for (int index = 0; index < VST_KSTN::kNumParams; ++index)
        EXPECT_EQ(gui->controlOf(index), gui->controlWithTag(index)) << index;

    auto* fader = dynamic_cast<CHorizontalSlider*>(gui->controlOf(VST_KSTN::kInputLevel));
    ASSERT_NE(fader, nullptr);
    const CPoint body = imageSize(kResources, "FaderBody.png");
    const CPoint handle = imageSize(kResources, "FaderHead.png");
    // At 0 the handle's left edge is the fader's x; at 1 it has travelled body width minus handle
    // width minus one.
    EXPECT_EQ(fader->handlePosition(0.0f), 65);
    EXPECT_EQ(fader->handlePosition(1.0f), static_cast<int>(65 + body.x - handle.x - 1));
    EXPECT_EQ(fader->getOffsetHandle(), CPoint(0, 1));
    EXPECT_FALSE(fader->getFreeClick());
    EXPECT_FLOAT_EQ(fader->getDefaultValue(), 0.5f) << "no default of its own";
    EXPECT_STREQ(gui->getVersionLabel()->getText(), "VERSION 1.5.2");
    EXPECT_EQ(gui->getVersionLabel()->getViewSize(), CRect(0, 107, 263, 122));
    EXPECT_EQ(gui->getVersionLabel()->getFont(), kNormalFontSmaller);
}

// No caption runs into another or under a control, on either panel.
TEST_F(KestrinEditor, CaptionsStandClear)
{
    openEditor();
    expectCaptionsStandClear(*gui, "Kestrin");
}

TEST_F(KestrinEditor, TheFootSwitchTakesClicksOnlyInItsArea)
{
    openEditor();
    // Each of the first four points lies one pixel outside the area 119..145 by 275..302, whose
    // right and bottom edges are excluded.
    for (const CPoint& where : {CPoint(118, 290), CPoint(145, 290), CPoint(130, 274), CPoint(130, 302),
                                CPoint(30, 200), CPoint(240, 150)})
        click(frame(), where.x, where.y);
    EXPECT_TRUE(automations().empty());
    // The area's first and last pixels both take the click: bypass goes on, then off again.
    click(frame(), 119, 275);
    click(frame(), 144, 301);
    const auto automated = automations();
    ASSERT_EQ(automated.size(), 2u);
    EXPECT_EQ(automated[0], std::make_pair(VstInt32{VST_KSTN::kBypass}, 1.0f));
    EXPECT_EQ(automated[1], std::make_pair(VstInt32{VST_KSTN::kBypass}, 0.0f));
    char text[AudioEffect::kHostTextSize] = {};
    effect->getParameterDisplay(VST_KSTN::kBypass, text);
    EXPECT_STREQ(text, "Off");
}

TEST_F(KestrinEditor, KnobsAtTheTopEdgeTakeTheMouse25PixelsBelowIt)
{
    openEditor();
    // Above the area nothing happens; inside it a drag automates Tone.
    guitest::press(frame(), 130, 24);
    guitest::drag(frame(), 130, 14);
    guitest::release(frame(), 130, 14);
    EXPECT_TRUE(automations().empty());
    guitest::press(frame(), 130, 25);
    guitest::drag(frame(), 130, 15);
    guitest::release(frame(), 130, 15);
    // The upward drag inside the area must raise Tone above 0.5.
    ASSERT_EQ(automations().size(), 1u);
    EXPECT_EQ(automations()[0].first, VST_KSTN::kTone);
    EXPECT_GT(automations()[0].second, 0.5f);
}

TEST_F(KestrinEditor, OpeningOnTheBackPanelShowsThePanelSwitchOn)
{
    openEditor();
    CControl* panelSwitch = gui->controlWithTag(PanelEditor::kPanelSwitchTag);
    EXPECT_FLOAT_EQ(panelSwitch->getValue(), 0.0f);
    // This point lies inside the panel switch's rectangle, which starts at 123, 317.
    click(frame(), 131, 325);
    ASSERT_FALSE(gui->isFrontPanelShown());
    EXPECT_TRUE(gui->controlOf(VST_KSTN::kInBuffer)->isVisible());
    EXPECT_FALSE(gui->controlOf(VST_KSTN::kFat)->isVisible());
    dispatch(effEditClose);
    // Reopened after closing on the back panel, the switch reads 1, the back image is the
    // background and only one placeholder is attached.
    openEditor();
    EXPECT_FLOAT_EQ(gui->controlWithTag(PanelEditor::kPanelSwitchTag)->getValue(), 1.0f);
    EXPECT_EQ(frame()->getBackground(), gui->getBackPanelImage());
    EXPECT_EQ(attachedPlaceholders(*gui), 1);
}

TEST_F(KestrinEditor, EveryParameterIsShownAndIndex11Ignored)
{
    openEditor();
    AEffect* record = effect->getAeffect();
    // Values go in through the AEffect record as a host sends them: even indices 1, odd 0.
    for (int index = 0; index < VST_KSTN::kNumParams; ++index)
        record->setParameter(record, index, index % 2 == 0 ? 1.0f : 0.0f);
    gui->setParameter(11, 0.7f);
    // A single idle must carry every queued value to its control, while index 11 changes none.
    dispatch(effEditIdle);
    for (int index = 0; index < VST_KSTN::kNumParams; ++index)
        EXPECT_FLOAT_EQ(gui->controlOf(index)->getValue(), index % 2 == 0 ? 1.0f : 0.0f) << index;
}
