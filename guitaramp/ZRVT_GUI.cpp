#include "guitaramp/ZRVT_GUI.h"

#include "platform/vst/AudioEffectX.h"

using namespace VSTGUI;

namespace
{
// Parameter indices of Zorvat's effect.
enum
{
    kInputLevel = 0,
    kChannel,
    kCleanGain,
    kCleanBright,
    kCleanBass,
    kCleanMids,
    kCleanTreble,
    kCleanVolume,
    kRhythmGain,
    kRhythmBright,
    kRhythmBoost,
    kRhythmBass,
    kRhythmMids,
    kRhythmTreble,
    kRhythmVolume,
    kLeadGain,
    kLeadBright,
    kLeadShape,
    kLeadBass,
    kLeadMids,
    kLeadTreble,
    kLeadPresence,
    kLeadVolume,
    kOutputLevel,
    kOversampling,
    kMode,
    kBypass,
    kNumParams
};

PanelLayout makeLayout()
{
    typedef PanelControl C;
    PanelLayout layout;
    layout.width = 890;
    layout.height = 162;
    layout.numParameters = kNumParams;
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
    auto frontKnob = [knob](int tag, double x, double y) {
        return C::knob(tag, knob, x, y, C::kFront).withMouseArea(20, 20, 60, 60);
    };
    auto frontToggle = [toggle](int tag, double x, double y) {
        return C::button(tag, toggle, x, y, C::kFront).withMouseArea(0, 0, 18, 18);
    };
    layout.controls = {
        C::button(kBypass, "PowerSwitch.png", 771, 59, C::kFront).withMouseArea(13, 39, 39, 66),
        C::button(PanelEditor::kPanelSwitchTag, "PanelSwitch.png", 870, 72, C::kBoth),
        frontToggle(kCleanBright, 216, 34),
        frontToggle(kRhythmBright, 394, 34),
        frontToggle(kRhythmBoost, 426, 34),
        frontToggle(kLeadBright, 604, 34),
        frontToggle(kLeadShape, 664, 34),
        frontToggle(kMode, 787, 40),
        C::selector(kOversampling, "OversamplingLeds.png", 3, 549, 2, C::kBack).withMouseArea(45, 45, 135, 55),
        frontKnob(kCleanGain, 125, 10),
        frontKnob(kRhythmGain, 320, 10),
        frontKnob(kLeadGain, 515, 10),
        frontKnob(kCleanVolume, 245, 10),
        frontKnob(kRhythmVolume, 440, 10),
        frontKnob(kLeadVolume, 695, 10),
        frontKnob(kCleanBass, 125, 70),
        frontKnob(kCleanMids, 185, 70),
        frontKnob(kCleanTreble, 245, 70),
        frontKnob(kRhythmBass, 320, 70),
        frontKnob(kRhythmMids, 380, 70),
        frontKnob(kRhythmTreble, 440, 70),
        frontKnob(kLeadBass, 515, 70),
        frontKnob(kLeadMids, 575, 70),
        frontKnob(kLeadTreble, 635, 70),
        frontKnob(kLeadPresence, 695, 70),
        C::knob(kInputLevel, knob, 720, 15, C::kBack).withMouseArea(20, 20, 60, 60),
        C::knob(kOutputLevel, knob, 785, 15, C::kBack).withMouseArea(20, 20, 60, 60),
        C::selector(kChannel, "ChannelLeds.png", 3, 165, 18, C::kFront).withMouseArea(56, 56, 484, 65),
    };
    return layout;
}
}  // namespace

const PanelLayout& ZRVT_GUI::layoutTable()
{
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
