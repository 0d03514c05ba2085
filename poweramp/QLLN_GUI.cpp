/*
 * Builds Quillon's panel layout once and runs the editor that shows it. The controls' tags are the
 * effect's parameter indices, plus the meter, clip and panel-switch tags. On each idle the editor
 * drives the meters from the effect's two peak detectors. The clip LEDs stay lit until a click on
 * either one clears both.
 */
#include "poweramp/QLLN_GUI.h"

#include "platform/vst/AudioEffectX.h"
#include "poweramp/dynamics/EnvelopeDetectors.h"
#include "poweramp/effect/VST_QLLN.h"

using namespace VSTGUI;

namespace
{
// The effect's parameter indices are the controls' tags.
using Quillon = VST_QLLN;

// The menu row below passes the count 3 separately, so it must match this list.
const char* const tubeNames[] = {"EL34", "6L6", "KT88"};

PanelLayout makeLayout()
{
    typedef PanelControl C;
    PanelLayout layout;
    layout.width = 890;
    layout.height = 162;
    // One slot per effect parameter, so parameter indices can be used as tags directly.
    layout.numParameters = Quillon::kNumParams;
    layout.frontPanelImage = "FrontPanel.bmp";
    layout.backPanelImage = "BackPanelSym.bmp";
    layout.panelImagesFirst = false;
    layout.controlImages = {"SmallPlasticKnob.png", "MetalKnob.png",   "OversamplingLeds.png", "StereoSwitch.png",
                            "PowerSwitch.png",      "PanelSwitch.png", "SimpleMeter.png",      "ClippingIndicator.png"};
    layout.label = PanelLabel{CRect(191, 138, 347, 153), "VERSION 1.0.1 x64", kNormalFontSmall, false, CColor()};
    // Quillon's mouse areas are given in editor coordinates.
    layout.mouseAreasRelative = false;
    layout.panelSwitchShowsPanel = false;
    // The first four rows must stay left meter, right meter, left clip, right clip: the header's
    // row enum reads the created controls by these positions.
    const char* knob = "MetalKnob.png";
    // The clip LEDs sit with their bottom edge 2 pixels above the meters.
    layout.controls = {
        C::meter(QLLN_GUI::kMeterTag, "SimpleMeter.png", 100, 841, 23, C::kBack),
        C::meter(QLLN_GUI::kMeterTag, "SimpleMeter.png", 100, 850, 23, C::kBack),
        C::button(QLLN_GUI::kClipTag, "ClippingIndicator.png", 841, 21, C::kBack).anchoredAtBottom(),
        C::button(QLLN_GUI::kClipTag, "ClippingIndicator.png", 850, 21, C::kBack).anchoredAtBottom(),
        C::button(Quillon::kBypass, "PowerSwitch.png", 605, 98, C::kFront).withMouseArea(605, 98, 643, 136),
        C::button(Quillon::kMode, "StereoSwitch.png", 209, 98, C::kFront).withMouseArea(247, 98, 285, 136),
        C::button(PanelEditor::kPanelSwitchTag, "PanelSwitch.png", 870, 72, C::kBoth),
        C::menu(Quillon::kTubes, CRect(711, 43, 739, 59), tubeNames, 3, C::kBack).withMouseArea(694, 42, 742, 59),
        C::selector(Quillon::kOversampling, "OversamplingLeds.png", 3, 359, 9, C::kBack)
            .withMouseArea(404, 54, 494, 64),
        C::knob(Quillon::kInputLevel, "SmallPlasticKnob.png", 795, 29, C::kBack).withMouseArea(805, 39, 825, 59),
        C::knob(Quillon::kDepth, knob, 325, 77, C::kFront).withMouseArea(345, 97, 385, 137),
        C::knob(Quillon::kPresence, knob, 405, 77, C::kFront).withMouseArea(425, 97, 465, 137),
        C::knob(Quillon::kVolume, knob, 485, 77, C::kFront).withMouseArea(505, 97, 545, 137),
        C::knob(Quillon::kBias, knob, 528, 12, C::kBack).withMouseArea(548, 32, 588, 72),
        C::knob(Quillon::kSagging, knob, 603, 12, C::kBack).withMouseArea(623, 32, 663, 72).withDefault(0.25f),
        C::knob(Quillon::kFeedback, knob, 528, 88, C::kBack).withMouseArea(548, 108, 588, 148).withDefault(1.0f),
        C::knob(Quillon::kSpeakerResonance, knob, 603, 88, C::kBack)
            .withMouseArea(623, 108, 663, 148)
            .withDefault(0.0f),
        C::knob(Quillon::kOutputLevel, knob, 678, 88, C::kBack).withMouseArea(698, 108, 738, 148),
    };
    return layout;
}
}  // namespace

const PanelLayout& QLLN_GUI::layoutTable()
{
    // A function-local static is built on the first call, with thread-safe initialisation, and
    // every editor instance shares it.
    static const PanelLayout layout = makeLayout();
    return layout;
}

QLLN_GUI::QLLN_GUI(void* effect) : PanelEditor(effect, layoutTable())
{
}

// Either detector may be null; idle then shows no levels.
void QLLN_GUI::setEnvelopeDetectors(PeakDetector* left, PeakDetector* right)
{
    leftDetector = left;
    rightDetector = right;
}

void QLLN_GUI::idle()
{
    // The envelopes are published whole by the audio thread; a meter may show one block late.
    if (leftDetector != nullptr && rightDetector != nullptr)
        showLevels(leftDetector->getEnvelope(), rightDetector->getEnvelope());
    // The levels are set first so that the base idle's redraw includes them.
    PanelEditor::idle();
}

void QLLN_GUI::showLevels(double left, double right)
{
    // Without an open frame there are no created controls to set.
    if (getOpenFrame() == nullptr)
        return;
    const double levels[2] = {left, right};
    CControl* meters[2] = {leftMeter(), rightMeter()};
    CControl* clips[2] = {leftClip(), rightClip()};
    for (int side = 0; side < 2; ++side)
    {
        // A NaN (a block the effect is about to reset) shows as silence.
        double level = levels[side] >= 0.0 ? levels[side] : 0.0;
        // Clamping to full scale: 1.3 shows as 1 and lights the clip LED, while -0.2 or a NaN
        // fails the test above and shows as 0.
        if (level > 1.0)
            level = 1.0;
        meters[side]->setValue(static_cast<float>(level));
        meters[side]->setDirty();
        // Only ever set to 1 here, so a lit LED stays lit across later quieter levels.
        if (level == 1.0)
        {
            clips[side]->setValue(1.0f);
            clips[side]->setDirty();
        }
    }
}

void QLLN_GUI::otherControlChanged(CControl* control)
{
    // Clicks on other non-parameter controls, such as the meters, change nothing here.
    if (control->getTag() != kClipTag)
        return;
    // Both sides are cleared whichever LED was clicked.
    leftClip()->setValue(0.0f);
    rightClip()->setValue(0.0f);
}

AEffGUIEditor* createEditor(AudioEffectX* effect)
{
    return new QLLN_GUI(effect);
}
