/*
 * Builds this amp's panel layout once and hands it to the shared panel editor. makeLayout fills in
 * the window size, the panel and control image names, a red version label and the control list.
 * layoutTable keeps that result in a function-local static, so every editor instance shares one
 * copy. createEditor builds the editor on the effect. Every control's tag is one of the effect's
 * parameter indices, except the panel switch, which uses the editor's own kPanelSwitchTag.
 */
#include "guitaramp/ZRVT_GUI.h"

#include "guitaramp/VST_ZRVT.h"
#include "platform/vst/AudioEffectX.h"

using namespace VSTGUI;

namespace
{
// The effect's parameter indices are the controls' tags.
using Zorvat = VST_ZRVT;

PanelLayout makeLayout()
{
    typedef PanelControl C;
    PanelLayout layout;
    layout.width = 890;
    layout.height = 162;
    layout.numParameters = Zorvat::kNumParams;
    layout.frontPanelImage = "FrontPanel.bmp";
    layout.backPanelImage = "BackPanel.bmp";
    layout.panelImagesFirst = false;
    layout.controlImages = {"MetalSwitch.png",  "PlasticKnob.png",      "PowerSwitch.png",
                            "PanelSwitch.png",  "OversamplingLeds.png", "ChannelLeds.png"};
    layout.label = PanelLabel{CRect(158, 138, 314, 153), "VERSION 2.0.0 x64", kNormalFontSmall, true, kRedCColor};
    layout.mouseAreasRelative = true;
    layout.panelSwitchShowsPanel = false;
    const char* knob = "PlasticKnob.png";
    const char* toggle = "MetalSwitch.png";
    // Every front-panel knob uses the plastic knob image and the same mouse area, so adding one
    // needs only its tag and position; frontToggle does the same for the metal switches.
    auto frontKnob = [knob](int tag, double x, double y) {
        return C::knob(tag, knob, x, y, C::kFront).withMouseArea(20, 20, 60, 60);
    };
    auto frontToggle = [toggle](int tag, double x, double y) {
        return C::button(tag, toggle, x, y, C::kFront).withMouseArea(0, 0, 18, 18);
    };
    // The input and output level knobs and the oversampling selector are placed on the back panel
    // (kBack), the panel switch on both, and everything else on the front. The two selectors each
    // take three positions.
    layout.controls = {
        C::button(Zorvat::kBypass, "PowerSwitch.png", 771, 59, C::kFront).withMouseArea(13, 39, 39, 66),
        C::button(PanelEditor::kPanelSwitchTag, "PanelSwitch.png", 870, 72, C::kBoth),
        frontToggle(Zorvat::kCleanBright, 216, 34),
        frontToggle(Zorvat::kRhythmBright, 394, 34),
        frontToggle(Zorvat::kRhythmBoost, 426, 34),
        frontToggle(Zorvat::kLeadBright, 604, 34),
        frontToggle(Zorvat::kLeadShape, 664, 34),
        frontToggle(Zorvat::kMode, 787, 40),
        C::selector(Zorvat::kOversampling, "OversamplingLeds.png", 3, 549, 2, C::kBack).withMouseArea(45, 45, 135, 55),
        frontKnob(Zorvat::kCleanGain, 125, 10),
        frontKnob(Zorvat::kRhythmGain, 320, 10),
        frontKnob(Zorvat::kLeadGain, 515, 10),
        frontKnob(Zorvat::kCleanVolume, 245, 10),
        frontKnob(Zorvat::kRhythmVolume, 440, 10),
        frontKnob(Zorvat::kLeadVolume, 695, 10),
        frontKnob(Zorvat::kCleanBass, 125, 70),
        frontKnob(Zorvat::kCleanMids, 185, 70),
        frontKnob(Zorvat::kCleanTreble, 245, 70),
        frontKnob(Zorvat::kRhythmBass, 320, 70),
        frontKnob(Zorvat::kRhythmMids, 380, 70),
        frontKnob(Zorvat::kRhythmTreble, 440, 70),
        frontKnob(Zorvat::kLeadBass, 515, 70),
        frontKnob(Zorvat::kLeadMids, 575, 70),
        frontKnob(Zorvat::kLeadTreble, 635, 70),
        frontKnob(Zorvat::kLeadPresence, 695, 70),
        C::knob(Zorvat::kInputLevel, knob, 720, 15, C::kBack).withMouseArea(20, 20, 60, 60),
        C::knob(Zorvat::kOutputLevel, knob, 785, 15, C::kBack).withMouseArea(20, 20, 60, 60),
        C::selector(Zorvat::kChannel, "ChannelLeds.png", 3, 165, 18, C::kFront).withMouseArea(56, 56, 484, 65),
    };
    return layout;
}
}  // namespace

const PanelLayout& ZRVT_GUI::layoutTable()
{
    // C++ guarantees that a function-local static is initialised once, on the first call, even
    // when several threads call at the same time; later calls return the same object.
    static const PanelLayout layout = makeLayout();
    return layout;
}

ZRVT_GUI::ZRVT_GUI(void* effect) : PanelEditor(effect, layoutTable())
{
}

AEffGUIEditor* createEditor(AudioEffectX* effect)
{
    return new ZRVT_GUI(effect);
}
