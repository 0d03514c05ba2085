// Ferrick's editor on its effect, in this process, drawn offscreen: the layout, and through it
// the behaviour every earlier editor shares (panels, placeholders, automation, values shown,
// images, open and close in any order, values arriving from other threads).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "pedals/ferrick/FRCK_GUI.h"
#include "pedals/ferrick/VST_FRCK.h"
#include "tests/editors/PanelEditorTesting.h"
#include "tests/support/AllocationCounter.h"

using namespace VSTGUI;
using namespace editortest;
using guitest::click;

namespace
{
const std::string kResources = FERRICK_RESOURCES;

class FerrickEditor : public EditorOnEffect<VST_FRCK, FRCK_GUI>
{
protected:
    FerrickEditor() : EditorOnEffect(kResources) {}
};
}  // namespace

TEST_F(FerrickEditor, TheEffectHasAnEditorOfTheGivenSize)
{
    EXPECT_NE(effect->getAeffect()->flags & effFlagsHasEditor, 0);
    ERect* rect = nullptr;
    ASSERT_EQ(dispatch(effEditGetRect, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->right, 309);
    EXPECT_EQ(rect->bottom, 411);
    // Built closed: no frame, no image.
    EXPECT_EQ(frame(), nullptr);
    EXPECT_FALSE(gui->arePanelImagesLoaded());
    EXPECT_TRUE(gui->isFrontPanelShown());
}

// No caption runs into another or under a control, on either panel.
TEST_F(FerrickEditor, CaptionsStandClear)
{
    openEditor();
    expectCaptionsStandClear(*gui, "Ferrick");
}

TEST_F(FerrickEditor, ControlsLieWhereTheLayoutPutsThemOnTheirPanels)
{
    openEditor();
    EXPECT_EQ(frame()->getViewSize(), CRect(0, 0, 309, 411));
    // Mouse areas in editor coordinates; empty: the whole control.
    const CRect all;
    const std::vector<Placed> rows = {
        {9, "PowerSwitch.png", 2, 0, 0, CRect(28, 343, 62, 376), Placed::front},
        {5, "BoostSwitch.png", 2, 0, 0, CRect(247, 343, 281, 376), Placed::front},
        {8, "PlasticSwitch.png", 2, 281, 150, all, Placed::front},
        {1000, "PanelSwitch.png", 2, 146, 387, all, Placed::both},
        {7, "PlasticSwitch3Pos.png", 3, 134, 243, all, Placed::back},
        {1, "MetalKnob.png", 99, -6, 12, CRect(19, 37, 69, 87), Placed::front},
        {2, "MetalKnob.png", 99, 68, 12, CRect(93, 37, 143, 87), Placed::front},
        {3, "MetalKnob.png", 99, 139, 12, CRect(164, 37, 214, 87), Placed::front},
        {4, "MetalKnob.png", 99, 214, 12, CRect(239, 37, 289, 87), Placed::front},
        {0, "FaderBody.png", 1, 88, 292, all, Placed::back},
        {6, "FaderBody.png", 1, 88, 334, all, Placed::back},
    };
    expectPlacement(*gui, kResources, rows);
    // The kinds of control the layout uses.
    EXPECT_NE(dynamic_cast<CAnimKnob*>(gui->controlOf(1)), nullptr);
    EXPECT_NE(dynamic_cast<COnOffButton*>(gui->controlOf(9)), nullptr);
    EXPECT_NE(dynamic_cast<CHorizontalSwitch*>(gui->controlOf(7)), nullptr);
    auto* inputFader = dynamic_cast<CHorizontalSlider*>(gui->controlOf(0));
    auto* boostFader = dynamic_cast<CHorizontalSlider*>(gui->controlOf(6));
    ASSERT_NE(inputFader, nullptr);
    ASSERT_NE(boostFader, nullptr);
    // Each entry of the parameter table is the control with that tag.
    for (int index = 0; index < VST_FRCK::kNumParams; ++index)
        EXPECT_EQ(gui->controlOf(index), gui->controlWithTag(index)) << index;
    EXPECT_EQ(gui->controlOf(10), nullptr);

    // The faders' handle travels from x to x + body - handle - 1, drawn one pixel down; a click
    // never makes them jump; Boost Level resets to full, Input level to the kit's default.
    const CPoint body = imageSize(kResources, "FaderBody.png");
    const CPoint handle = imageSize(kResources, "FaderHead.png");
    EXPECT_EQ(inputFader->handlePosition(0.0f), 88);
    EXPECT_EQ(inputFader->handlePosition(1.0f), static_cast<int>(88 + body.x - handle.x - 1));
    EXPECT_EQ(inputFader->getOffsetHandle(), CPoint(0, 1));
    EXPECT_FALSE(inputFader->getFreeClick());
    EXPECT_EQ(inputFader->getStyle(), CHorizontalSlider::kLeft);
    EXPECT_FLOAT_EQ(boostFader->getDefaultValue(), 1.0f);
    EXPECT_FLOAT_EQ(inputFader->getDefaultValue(), 0.5f);

    // The version label shows on the back panel only.
    CTextLabel* label = gui->getVersionLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->getText(), "VERSION 1.0.1 x64");
    EXPECT_EQ(label->getViewSize(), CRect(0, 126, 309, 141));
    EXPECT_EQ(label->getFont(), kNormalFontSmall);
    EXPECT_EQ(label->getBackColor(), kTransparentCColor);
    gui->switchPanel(true);
    EXPECT_FALSE(label->isVisible());
    gui->switchPanel(false);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(gui->getKnobMode(), CKnob::kLinearMode);
}

TEST_F(FerrickEditor, OpenShowsEveryCurrentValue)
{
    const float values[VST_FRCK::kNumParams] = {0.25f, 0.75f, 0.1f, 0.9f, 0.3f, 1.0f, 0.6f, 0.5f, 1.0f, 1.0f};
    for (int index = 0; index < VST_FRCK::kNumParams; ++index)
        effect->setParameter(index, values[index]);
    openEditor();
    for (int index = 0; index < VST_FRCK::kNumParams; ++index)
        EXPECT_FLOAT_EQ(gui->controlOf(index)->getValue(), values[index]) << index;
    // A change while closed is read by the next open.
    dispatch(effEditClose);
    effect->setParameter(VST_FRCK::kDrive, 0.125f);
    openEditor();
    EXPECT_FLOAT_EQ(gui->controlOf(VST_FRCK::kDrive)->getValue(), 0.125f);
}

TEST_F(FerrickEditor, HostValuesAreShownAtTheNextIdleAndOthersIgnored)
{
    openEditor();
    CControl* drive = gui->controlOf(VST_FRCK::kDrive);
    const float before = drive->getValue();
    AEffect* record = effect->getAeffect();
    {
        // What a host's audio thread may call: no allocation, no view touched.
        testsupport::AllocationScope scope;
        gui->setParameter(VST_FRCK::kDrive, 0.5f);
        EXPECT_EQ(scope.allocations(), 0u);
    }
    record->setParameter(record, VST_FRCK::kDrive, 0.875f);
    EXPECT_FLOAT_EQ(drive->getValue(), before) << "views are touched only by the user-interface thread";
    dispatch(effEditIdle);
    EXPECT_FLOAT_EQ(drive->getValue(), 0.875f);
    // Indices that are no parameter change nothing.
    for (VstInt32 index : {10, 1000, -1})
        gui->setParameter(index, 0.3f);
    dispatch(effEditIdle);
    for (int index = 0; index < VST_FRCK::kNumParams; ++index)
        EXPECT_FLOAT_EQ(gui->controlOf(index)->getValue(), effect->getParameter(index)) << index;
}

TEST_F(FerrickEditor, TheUserAutomatesOneParameterPerChangeAndThePanelSwitchNone)
{
    openEditor();
    // Bypass inside its area, Boost inside its area, Mode anywhere on it.
    click(frame(), 45, 360);
    click(frame(), 264, 360);
    click(frame(), 290, 160);
    // A knob dragged up in linear mode.
    guitest::press(frame(), 44, 62);
    guitest::drag(frame(), 44, 52);
    guitest::release(frame(), 44, 52);
    const auto automated = automations();
    ASSERT_EQ(automated.size(), 4u);
    EXPECT_EQ(automated[0], std::make_pair(VstInt32{9}, 1.0f));
    EXPECT_EQ(automated[1], std::make_pair(VstInt32{5}, 1.0f));
    EXPECT_EQ(automated[2], std::make_pair(VstInt32{8}, 1.0f));
    EXPECT_EQ(automated[3].first, 1);
    EXPECT_GT(automated[3].second, 0.5f);
    // The effect took each value, as its texts show.
    char text[VSTParameter::textSize] = {};
    effect->getParameterDisplay(VST_FRCK::kBypass, text);
    EXPECT_STREQ(text, "On");
    EXPECT_FLOAT_EQ(effect->getParameter(VST_FRCK::kDrive), automated[3].second);
    // Gestures frame the changes for the host.
    EXPECT_EQ(hostEvents().front(), (HostEvent{audioMasterBeginEdit, 9, 0.0f}));
    EXPECT_EQ(hostEvents().back(), (HostEvent{audioMasterEndEdit, 1, 0.0f}));

    hostEvents().clear();
    click(frame(), 154, 395);
    EXPECT_FALSE(gui->isFrontPanelShown());
    EXPECT_TRUE(hostEvents().empty()) << "the panel switch is no parameter";
}

TEST_F(FerrickEditor, FootSwitchesTakeClicksOnlyInTheirAreas)
{
    openEditor();
    // Inside both pictures (they cover the editor) but outside both mouse areas.
    for (const CPoint& where : {CPoint(27, 360), CPoint(63, 360), CPoint(45, 342), CPoint(45, 376), CPoint(150, 360),
                                CPoint(246, 360), CPoint(282, 360), CPoint(264, 377)})
        click(frame(), where.x, where.y);
    EXPECT_TRUE(automations().empty());
    EXPECT_FLOAT_EQ(effect->getParameter(VST_FRCK::kBypass), 0.0f);
    EXPECT_FLOAT_EQ(effect->getParameter(VST_FRCK::kBoost), 0.0f);
    // The Drive knob starts left of the editor; its area lies inside.
    hostEvents().clear();
    guitest::press(frame(), 19, 37);
    guitest::drag(frame(), 19, 27);
    guitest::release(frame(), 19, 27);
    EXPECT_EQ(automations().size(), 1u);
    EXPECT_EQ(automations().at(0).first, VST_FRCK::kDrive);
}

TEST_F(FerrickEditor, ThePanelSwitchFlipsPanelsAndOnePlaceholderStaysAttached)
{
    openEditor();
    EXPECT_EQ(attachedPlaceholders(*gui), 1);
    EXPECT_TRUE(frame()->isChild(gui->getFrontPlaceholder()));
    EXPECT_EQ(frame()->getBackground(), gui->getFrontPanelImage());
    CControl* panelSwitch = gui->controlWithTag(PanelEditor::kPanelSwitchTag);
    EXPECT_FLOAT_EQ(panelSwitch->getValue(), 0.0f);
    for (int flip = 1; flip <= 4; ++flip)
    {
        click(frame(), 154, 395);
        const bool front = flip % 2 == 0;
        EXPECT_EQ(gui->isFrontPanelShown(), front) << flip;
        EXPECT_EQ(frame()->getBackground(), front ? gui->getFrontPanelImage() : gui->getBackPanelImage());
        EXPECT_EQ(attachedPlaceholders(*gui), 1) << flip;
        EXPECT_TRUE(frame()->isChild(front ? gui->getFrontPlaceholder() : gui->getBackPlaceholder()));
        EXPECT_EQ(gui->controlOf(VST_FRCK::kDrive)->isVisible(), front);
        EXPECT_EQ(gui->controlOf(VST_FRCK::kInputLevel)->isVisible(), !front);
        EXPECT_TRUE(panelSwitch->isVisible());
    }
    // The switch flips whatever its own value: set against the panel, a click still flips.
    panelSwitch->setValue(1.0f);
    click(frame(), 154, 395);
    EXPECT_FALSE(gui->isFrontPanelShown());
    // The placeholders take the mouse at the top-left pixel only.
    EXPECT_EQ(gui->getBackPlaceholder()->getMouseableArea(), CRect(0, 0, 1, 1));
    EXPECT_EQ(gui->getBackPlaceholder()->getViewSize(), CRect(0, 0, 309, 411));
}

TEST_F(FerrickEditor, ClosedOnTheBackPanelItOpensOnTheBackPanel)
{
    openEditor();
    click(frame(), 154, 395);
    dispatch(effEditClose);
    EXPECT_EQ(frame(), nullptr);
    EXPECT_FALSE(gui->isFrontPanelShown());
    openEditor();
    EXPECT_EQ(frame()->getBackground(), gui->getBackPanelImage());
    EXPECT_TRUE(frame()->isChild(gui->getBackPlaceholder()));
    EXPECT_EQ(attachedPlaceholders(*gui), 1);
    EXPECT_TRUE(gui->controlOf(VST_FRCK::kBoostLevel)->isVisible());
    EXPECT_FALSE(gui->controlOf(VST_FRCK::kSweep)->isVisible());
    // Ferrick's panel switch shows the panel it opens on.
    EXPECT_FLOAT_EQ(gui->controlWithTag(PanelEditor::kPanelSwitchTag)->getValue(), 1.0f);
}

TEST_F(FerrickEditor, PanelImagesAreLoadedOnceAndControlImagesAtEveryOpen)
{
    ResourceCopy copy(kResources);
    CBitmap::setResourceFolder(copy.folder);
    openEditor();
    CBitmap* front = gui->getFrontPanelImage();
    CBitmap* back = gui->getBackPanelImage();
    dispatch(effEditClose);
    // Without the panel files the next open still shows the panels it loaded.
    copy.remove("FrontPanel.bmp");
    copy.remove("BackPanelSym.bmp");
    openEditor();
    EXPECT_EQ(gui->getFrontPanelImage(), front);
    EXPECT_EQ(gui->getBackPanelImage(), back);
    EXPECT_EQ(frame()->getViewSize(), CRect(0, 0, 309, 411));
    dispatch(effEditClose);
    // A control image is read afresh: without it the editor does not open.
    copy.remove("MetalKnob.png");
    EXPECT_EQ(dispatch(effEditOpen), 0);
    EXPECT_EQ(frame(), nullptr);
    copy.restore(kResources, "MetalKnob.png");
    openEditor();
    EXPECT_NE(frame(), nullptr);
}

TEST_F(FerrickEditor, AMissingPanelImageIsReportedNotShownAsAnEmptyFrame)
{
    ResourceCopy copy(kResources);
    CBitmap::setResourceFolder(copy.folder);
    copy.remove("FrontPanel.bmp");
    EXPECT_EQ(dispatch(effEditOpen), 0);
    EXPECT_EQ(frame(), nullptr);
    EXPECT_FALSE(gui->arePanelImagesLoaded());
    // The host may still ask for the size and close; once the file is back it opens.
    ERect* rect = nullptr;
    EXPECT_EQ(dispatch(effEditGetRect, 0, &rect), 1);
    dispatch(effEditClose);
    copy.restore(kResources, "FrontPanel.bmp");
    openEditor();
    EXPECT_EQ(frame()->getViewSize(), CRect(0, 0, 309, 411));
    EXPECT_TRUE(gui->arePanelImagesLoaded());
}

TEST_F(FerrickEditor, CloseReleasesTheDetachedPlaceholder)
{
    openEditor();
    CView* detached = gui->getBackPlaceholder();
    CView* attached = gui->getFrontPlaceholder();
    ASSERT_FALSE(frame()->isChild(detached));
    // Hold one reference of each to see what close lets go of.
    detached->remember();
    attached->remember();
    dispatch(effEditClose);
    EXPECT_EQ(detached->getNbReference(), 1) << "the editor's own placeholder is released";
    EXPECT_EQ(attached->getNbReference(), 1) << "the frame's placeholder is released with the frame";
    detached->forget();
    attached->forget();
}

TEST_F(FerrickEditor, OpenCloseAndIdleInAnyOrder)
{
    // Close and idle before any open, close twice, open twice, idle after close.
    dispatch(effEditClose);
    dispatch(effEditIdle);
    openEditor();
    openEditor();
    EXPECT_EQ(attachedPlaceholders(*gui), 1);
    dispatch(effEditIdle);
    dispatch(effEditClose);
    dispatch(effEditClose);
    dispatch(effEditIdle);
    for (int round = 0; round < 3; ++round)
    {
        openEditor();
        dispatch(effEditIdle);
        dispatch(effEditClose);
    }
    // The effect deleted with its editor open takes the editor down with it.
    openEditor();
    effect.reset();
}

TEST_F(FerrickEditor, ValuesFromAnotherThreadWhileTheEditorOpensIdlesAndCloses)
{
    std::atomic<bool> stop{false};
    AEffect* record = effect->getAeffect();
    // A host automating Tone from its own thread (the last value it sends is 1).
    std::thread automation([&]() {
        for (unsigned k = 0; !stop.load(); ++k)
            record->setParameter(record, VST_FRCK::kTone, static_cast<float>(k % 100) / 100.0f);
        record->setParameter(record, VST_FRCK::kTone, 1.0f);
    });
    for (int round = 0; round < 40; ++round)
    {
        openEditor();
        for (int idle = 0; idle < 5; ++idle)
            dispatch(effEditIdle);
        dispatch(effEditClose);
    }
    openEditor();
    stop.store(true);
    automation.join();
    dispatch(effEditIdle);
    EXPECT_FLOAT_EQ(gui->controlOf(VST_FRCK::kTone)->getValue(), 1.0f);
}
