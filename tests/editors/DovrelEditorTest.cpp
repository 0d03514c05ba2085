// Dovrel's editor on its effect, in this process, drawn offscreen: its layout and what tells it
// from the other editors. The behaviour all earlier editors share is tested on Ferrick's.
#include <gtest/gtest.h>

#include <memory>

#include "pedals/dovrel/DVRL_GUI.h"
#include "pedals/dovrel/VST_DVRL.h"
#include "tests/editors/PanelEditorTesting.h"

using namespace VSTGUI;
using namespace editortest;
using guitest::click;

namespace
{
const std::string kResources = DOVREL_RESOURCES;
// Parameters 0 through 13; the loops below check each of them, and index 14 in the automation test
// lies one past the last.
constexpr int kNumParams = 14;

// Fixture that builds a VST_DVRL effect with a DVRL_GUI editor on it, reading images from the
// Dovrel resource folder.
class DovrelEditor : public EditorOnEffect<VST_DVRL, DVRL_GUI>
{
protected:
    DovrelEditor() : EditorOnEffect(kResources) {}
};
}  // namespace

TEST_F(DovrelEditor, SizeLayoutAndPanels)
{
    // Wrapped in ASSERT_NO_FATAL_FAILURE so that a size mismatch inside the helper stops this test
    // before the placement checks run.
    ASSERT_NO_FATAL_FAILURE(openWithSize(890, 162));
    // Default-constructed rectangle, given below as the panel switch's expected area.
    const CRect all;
    // Each knob uses a 99-frame strip, and its expected area is the 40-by-40 square inset 20
    // pixels from its origin; for tag 5 at (220, 70) that is (240, 90) to (280, 130).
    auto knob = [](int32 tag, CCoord x, CCoord y, Placed::Panel panel) {
        return Placed{tag, "MetalKnob.png", 99, x, y, CRect(x + 20, y + 20, x + 60, y + 60), panel};
    };
    // Toggles use a two-frame strip and an 18-by-18 area starting at their origin, and all of them
    // sit on the front panel.
    auto toggle = [](int32 tag, CCoord x, CCoord y) {
        return Placed{tag, "MetalSwitch.png", 2, x, y, CRect(x, y, x + 18, y + 18), Placed::front};
    };
    // Each row holds tag, image, frame count, position, expected area and panel; tags 11 and 12
    // and the oversampling control 13 are on the back panel only, and tag 1000 is on both.
    const std::vector<Placed> rows = {
        {4, "PowerSwitch.png", 2, 736, 9, CRect(749, 48, 775, 75), Placed::front},
        {1000, "PanelSwitch.png", 2, 870, 72, all, Placed::both},
        toggle(0, 153, 42),
        toggle(1, 114, 42),
        toggle(2, 192, 42),
        toggle(3, 686, 42),
        {13, "OversamplingLeds.png", 3, 359, 9, CRect(404, 54, 494, 64), Placed::back},
        knob(5, 220, 70, Placed::front),
        knob(6, 595, 70, Placed::front),
        knob(7, 295, 70, Placed::front),
        knob(8, 370, 70, Placed::front),
        knob(9, 445, 70, Placed::front),
        knob(10, 520, 70, Placed::front),
        knob(11, 528, 20, Placed::back),
        knob(12, 604, 20, Placed::back),
    };
    expectPlacement(*gui, kResources, rows);
    for (int index = 0; index < kNumParams; ++index)
    {
        // The control found by parameter index must be the same one that carries that index as its
        // tag.
        EXPECT_EQ(gui->controlOf(index), gui->controlWithTag(index)) << index;
        // Each control starts at the effect's current value.
        EXPECT_FLOAT_EQ(gui->controlOf(index)->getValue(), effect->getParameter(index)) << index;
    }
    CTextLabel* label = gui->getVersionLabel();
    EXPECT_STREQ(label->getText(), "VERSION 1.0.0");
    EXPECT_EQ(label->getViewSize(), CRect(191, 138, 347, 153));
    EXPECT_EQ(label->getFont(), kNormalFontSmaller);
}

// No caption runs into another or under a control, on either panel.
TEST_F(DovrelEditor, CaptionsStandClear)
{
    openEditor();
    expectCaptionsStandClear(*gui, "Dovrel");
}

TEST_F(DovrelEditor, ControlsAutomateTheirParametersAndIndex14IsIgnored)
{
    openEditor();
    // These points fall inside toggle 0's area from (153, 42) and the power switch area (749, 48)
    // to (775, 75).
    click(frame(), 160, 50);   // Bright
    click(frame(), 760, 60);   // Bypass
    // Press inside knob 5's area, (240, 90) to (280, 130), and drag 20 pixels up before releasing.
    guitest::press(frame(), 260, 110);
    guitest::drag(frame(), 260, 90);
    guitest::release(frame(), 260, 90);
    const auto automated = automations();
    // Exactly three automations come back, one per click and one for the drag, in that order.
    ASSERT_EQ(automated.size(), 3u);
    EXPECT_EQ(automated[0], std::make_pair(VstInt32{0}, 1.0f));
    EXPECT_EQ(automated[1], std::make_pair(VstInt32{4}, 1.0f));
    EXPECT_EQ(automated[2].first, 5);
    EXPECT_NEAR(automated[2].second, 0.6f, 1e-4f) << "20 pixels up of 200 for the range";
    // The effect took them, as its texts show.
    char text[AudioEffect::kHostTextSize] = {};
    effect->getParameterDisplay(4, text);
    EXPECT_STREQ(text, "On");
    EXPECT_NEAR(effect->getParameter(5), 0.6f, 1e-4f);
    // Host values reach the controls at the next idle; index 14 is none.
    AEffect* record = effect->getAeffect();
    // Set through the AEffect record as a host would, for the back-panel control 13; the editor
    // shows it only after the idle below.
    record->setParameter(record, 13, 1.0f);
    // One past the last parameter; the loop afterwards checks that all 14 controls still match the
    // effect.
    gui->setParameter(14, 0.0f);
    dispatch(effEditIdle);
    EXPECT_FLOAT_EQ(gui->controlOf(13)->getValue(), 1.0f);
    for (int index = 0; index < kNumParams; ++index)
        EXPECT_FLOAT_EQ(gui->controlOf(index)->getValue(), effect->getParameter(index)) << index;
}

TEST_F(DovrelEditor, OpeningOnTheBackPanelLeavesThePanelSwitchAtItsInitialValue)
{
    openEditor();
    // The panel switch at (870, 72) plus 8 pixels each way; this turns to the back panel before
    // the editor is closed.
    click(frame(), 878, 80);
    dispatch(effEditClose);
    openEditor();
    // Reopening keeps the back panel, yet the switch's own value is back at 0.
    EXPECT_FALSE(gui->isFrontPanelShown());
    EXPECT_EQ(frame()->getBackground(), gui->getBackPanelImage());
    EXPECT_FLOAT_EQ(gui->controlWithTag(PanelEditor::kPanelSwitchTag)->getValue(), 0.0f);
    // Back-panel knob 11 is shown and front-panel knob 5 is hidden.
    EXPECT_TRUE(gui->controlOf(11)->isVisible());
    EXPECT_FALSE(gui->controlOf(5)->isVisible());
    EXPECT_EQ(attachedPlaceholders(*gui), 1);
}
