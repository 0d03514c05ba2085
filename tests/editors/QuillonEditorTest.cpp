// Quillon's editor on its effect, in this process, drawn offscreen: its layout (mouse areas in
// editor coordinates), the tube menu, and the meters with their latching clip LEDs fed by the
// effect's peak detectors. The behaviour all earlier editors share is tested on Ferrick's.
#include <gtest/gtest.h>

#include <memory>

#include "poweramp/QLLN_GUI.h"
#include "poweramp/effect/VST_QLLN.h"
#include "tests/editors/PanelEditorTesting.h"

using namespace VSTGUI;
using namespace editortest;
using guitest::click;

namespace
{
const std::string kResources = QUILLON_RESOURCES;
constexpr int kNumParams = 13;

class QuillonEditor : public EditorOnEffect<VST_QLLN, QLLN_GUI>
{
protected:
    QuillonEditor() : EditorOnEffect(kResources) {}
    COptionMenu* menu() const { return dynamic_cast<COptionMenu*>(gui->controlOf(5)); }
};
}  // namespace

TEST_F(QuillonEditor, SizeLayoutAndPanels)
{
    ASSERT_NO_FATAL_FAILURE(openWithSize(890, 162));
    const CRect all;
    const std::vector<Placed> rows = {
        {0, "SmallPlasticKnob.png", 99, 795, 29, CRect(805, 39, 825, 59), Placed::back},
        {2, "MetalKnob.png", 99, 325, 77, CRect(345, 97, 385, 137), Placed::front},
        {3, "MetalKnob.png", 99, 405, 77, CRect(425, 97, 465, 137), Placed::front},
        {1, "MetalKnob.png", 99, 485, 77, CRect(505, 97, 545, 137), Placed::front},
        {4, "MetalKnob.png", 99, 528, 12, CRect(548, 32, 588, 72), Placed::back},
        {8, "MetalKnob.png", 99, 603, 12, CRect(623, 32, 663, 72), Placed::back},
        {6, "MetalKnob.png", 99, 528, 88, CRect(548, 108, 588, 148), Placed::back},
        {7, "MetalKnob.png", 99, 603, 88, CRect(623, 108, 663, 148), Placed::back},
        {9, "MetalKnob.png", 99, 678, 88, CRect(698, 108, 738, 148), Placed::back},
        {10, "OversamplingLeds.png", 3, 359, 9, CRect(404, 54, 494, 64), Placed::back},
        {11, "StereoSwitch.png", 2, 209, 98, CRect(247, 98, 285, 136), Placed::front},
        {12, "PowerSwitch.png", 2, 605, 98, CRect(605, 98, 643, 136), Placed::front},
        {1000, "PanelSwitch.png", 2, 870, 72, all, Placed::both},
    };
    expectPlacement(*gui, kResources, rows);
    // Knob defaults: Sagging 0.25, Feedback 1, Speaker Resonance 0, the others the kit's.
    EXPECT_FLOAT_EQ(gui->controlOf(8)->getDefaultValue(), 0.25f);
    EXPECT_FLOAT_EQ(gui->controlOf(6)->getDefaultValue(), 1.0f);
    EXPECT_FLOAT_EQ(gui->controlOf(7)->getDefaultValue(), 0.0f);
    EXPECT_FLOAT_EQ(gui->controlOf(9)->getDefaultValue(), 0.5f);

    // The menu: no image, its rectangle, three tubes, a wider mouse area; back panel.
    ASSERT_NE(menu(), nullptr);
    EXPECT_EQ(menu()->getViewSize(), CRect(711, 43, 739, 59));
    EXPECT_EQ(menu()->getMouseableArea(), CRect(694, 42, 742, 59));
    ASSERT_EQ(menu()->getNbEntries(), 3);
    EXPECT_STREQ(menu()->getEntry(0)->getTitle(), "EL34");
    EXPECT_STREQ(menu()->getEntry(1)->getTitle(), "6L6");
    EXPECT_STREQ(menu()->getEntry(2)->getTitle(), "KT88");
    EXPECT_EQ(menu()->getBackColor(), kTransparentCColor);
    EXPECT_EQ(menu()->getFrameColor(), kTransparentCColor);

    // Meters and clip LEDs on the back panel; each LED's bottom 2 pixels above its meter.
    const CPoint meter = imageSize(kResources, "SimpleMeter.png");
    const CPoint led = imageSize(kResources, "ClippingIndicator.png");
    gui->switchPanel(true);
    CControl* parts[4] = {gui->leftMeter(), gui->rightMeter(), gui->leftClip(), gui->rightClip()};
    const CRect expected[4] = {CRect(841, 23, 841 + meter.x, 23 + meter.y / 100),
                               CRect(850, 23, 850 + meter.x, 23 + meter.y / 100),
                               CRect(841, 21 - led.y / 2, 841 + led.x, 21),
                               CRect(850, 21 - led.y / 2, 850 + led.x, 21)};
    for (int k = 0; k < 4; ++k)
    {
        ASSERT_NE(parts[k], nullptr);
        EXPECT_EQ(parts[k]->getViewSize(), expected[k]) << k;
        EXPECT_EQ(parts[k]->getTag(), k < 2 ? QLLN_GUI::kMeterTag : QLLN_GUI::kClipTag);
        EXPECT_FALSE(parts[k]->isVisible()) << "back panel only";
    }
    EXPECT_NE(dynamic_cast<CMovieBitmap*>(gui->leftMeter()), nullptr);
    EXPECT_STREQ(gui->getVersionLabel()->getText(), "VERSION 1.0.1 x64");
    EXPECT_EQ(gui->getVersionLabel()->getViewSize(), CRect(191, 138, 347, 153));
}

// No caption runs into another or under a control, on either panel.
TEST_F(QuillonEditor, CaptionsStandClear)
{
    openEditor();
    expectCaptionsStandClear(*gui, "Quillon");
}

TEST_F(QuillonEditor, TheTubeMenuMapsThirdsBothWays)
{
    openEditor();
    const struct
    {
        float value;
        int entry;
    } cases[] = {{0.5f, 1}, {1.0f, 2}, {0.0f, 0}, {0.3333f, 0}, {0.34f, 1}, {0.6667f, 2}};
    for (const auto& c : cases)
    {
        effect->setParameter(5, c.value);
        gui->idle();
        EXPECT_EQ(menu()->getCurrentIndex(), c.entry) << c.value;
    }
    // Choosing KT88 sends 2/3 in single precision.
    menu()->setCurrent(2);
    gui->valueChanged(menu());
    ASSERT_EQ(automations().size(), 1u);
    EXPECT_EQ(automations()[0], std::make_pair(VstInt32{5}, 2.0f / 3.0f));
    EXPECT_EQ(effect->getParameter(5), 2.0f / 3.0f);
}

TEST_F(QuillonEditor, MetersShowTheLevelsAndClipLedsLatchUntilClicked)
{
    openEditor();
    click(frame(), 878, 80);
    ASSERT_FALSE(gui->isFrontPanelShown());
    gui->showLevels(1.3, 0.99);
    EXPECT_FLOAT_EQ(gui->leftMeter()->getValue(), 1.0f) << "the top picture";
    EXPECT_FLOAT_EQ(gui->rightMeter()->getValue(), 0.99f);
    EXPECT_FLOAT_EQ(gui->leftClip()->getValue(), 1.0f);
    EXPECT_FLOAT_EQ(gui->rightClip()->getValue(), 0.0f);
    // Lower levels leave the LED lit; a NaN shows as silence.
    gui->showLevels(0.1, std::numeric_limits<double>::quiet_NaN());
    EXPECT_FLOAT_EQ(gui->leftClip()->getValue(), 1.0f);
    EXPECT_FLOAT_EQ(gui->rightMeter()->getValue(), 0.0f);
    gui->showLevels(0.2, 1.0);
    EXPECT_FLOAT_EQ(gui->rightClip()->getValue(), 1.0f);
    // A click on either LED turns both off, and automates nothing.
    for (CControl* led : {gui->leftClip(), gui->rightClip()})
    {
        gui->showLevels(1.0, 1.0);
        const CRect area = led->getViewSize();
        click(frame(), area.left + 1, area.top + 1);
        EXPECT_FLOAT_EQ(gui->leftClip()->getValue(), 0.0f);
        EXPECT_FLOAT_EQ(gui->rightClip()->getValue(), 0.0f);
    }
    EXPECT_TRUE(automations().empty());
    // Lit again, then reopened: the LEDs start off.
    gui->showLevels(2.0, 2.0);
    dispatch(effEditClose);
    gui->showLevels(2.0, 2.0);
    openEditor();
    EXPECT_FLOAT_EQ(gui->leftClip()->getValue(), 0.0f);
    EXPECT_FLOAT_EQ(gui->rightClip()->getValue(), 0.0f);
}

TEST_F(QuillonEditor, TheMetersFollowTheEffectsPeakDetectors)
{
    openEditor();
    effect->peakDetector[0]->setEnvelope(1.3);
    effect->peakDetector[1]->setEnvelope(0.5);
    dispatch(effEditIdle);
    EXPECT_FLOAT_EQ(gui->leftMeter()->getValue(), 1.0f);
    EXPECT_FLOAT_EQ(gui->rightMeter()->getValue(), 0.5f);
    EXPECT_FLOAT_EQ(gui->leftClip()->getValue(), 1.0f);
    EXPECT_FLOAT_EQ(gui->rightClip()->getValue(), 0.0f);
    // A block of audio through the effect: the meters show its peak after the input gain.
    effect->setParameter(VST_QLLN::kInputLevel, 0.5f);
    dispatch(effMainsChanged, 1);
    std::vector<float> left(512, 0.0f), right(512, 0.0f), outLeft(512), outRight(512);
    left[100] = 0.25f;
    float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    effect->getAeffect()->processReplacing(effect->getAeffect(), inputs, outputs, 512);
    dispatch(effEditIdle);
    const double envelope = effect->peakDetector[0]->getEnvelope();
    EXPECT_GT(envelope, 0.0);
    EXPECT_LT(envelope, 1.0);
    EXPECT_FLOAT_EQ(gui->leftMeter()->getValue(), static_cast<float>(envelope));
    EXPECT_FLOAT_EQ(gui->rightMeter()->getValue(), 0.0f) << "mono: the right meter reads 0";
    EXPECT_FLOAT_EQ(gui->leftClip()->getValue(), 1.0f) << "the clip LED stays lit";
}

TEST_F(QuillonEditor, PowerSwitchFollowsIndex12AndIndex13IsIgnored)
{
    openEditor();
    EXPECT_FLOAT_EQ(gui->controlOf(12)->getValue(), 0.0f);
    // Power and stereo switches take clicks in their areas only.
    click(frame(), 244, 110);
    EXPECT_TRUE(automations().empty());
    click(frame(), 250, 110);
    click(frame(), 620, 110);
    const auto automated = automations();
    ASSERT_EQ(automated.size(), 2u);
    EXPECT_EQ(automated[0], std::make_pair(VstInt32{11}, 1.0f));
    EXPECT_EQ(automated[1], std::make_pair(VstInt32{12}, 1.0f));
    EXPECT_FLOAT_EQ(effect->getParameter(12), 1.0f);
    // The host turns it back; index 13 is none.
    AEffect* record = effect->getAeffect();
    record->setParameter(record, 12, 0.0f);
    gui->setParameter(13, 1.0f);
    dispatch(effEditIdle);
    EXPECT_FLOAT_EQ(gui->controlOf(12)->getValue(), 0.0f);
    for (int index = 0; index < kNumParams; ++index)
        EXPECT_FLOAT_EQ(gui->controlOf(index)->getValue(), index == 5 ? 1.0f : effect->getParameter(index)) << index;
}
