/*
 * Builds one panel layout for Dovrel's editor: size, panel images, control images, version label
 * and controls, each control tagged with the effect's parameter index. The layout is made once and
 * shared, and each DVRL_GUI hands it to PanelEditor. createEditor is the entry point that makes an
 * editor for an effect.
 */
#include "pedals/dovrel/DVRL_GUI.h"

#include "pedals/dovrel/VST_DVRL.h"
#include "platform/vst/AudioEffectX.h"

using namespace VSTGUI;

namespace
{
// The effect's parameter indices are the controls' tags.
using Dovrel = VST_DVRL;

// Built once, through layoutTable.
PanelLayout makeLayout()
{
    typedef PanelControl C;
    PanelLayout layout;
    layout.width = 890;
    layout.height = 162;
    layout.numParameters = Dovrel::kNumParams;
    layout.frontPanelImage = "FrontPanel.bmp";
    layout.backPanelImage = "BackPanel.bmp";
    layout.panelImagesFirst = false;
    layout.controlImages = {"MetalSwitch.png", "MetalKnob.png", "PowerSwitch.png", "PanelSwitch.png",
                            "OversamplingLeds.png"};
    layout.label = PanelLabel{CRect(191, 138, 347, 153), "VERSION 1.0.0", kNormalFontSmaller, false, CColor()};
    layout.mouseAreasRelative = true;
    layout.panelSwitchShowsPanel = false;
    const char* knob = "MetalKnob.png";
    const char* toggle = "MetalSwitch.png";
    // Every knob shares one image and one mouse area, and so does every toggle, so those stay
    // consistent across controls.
    auto knobAt = [knob](int tag, double x, double y, C::Face face) {
        return C::knob(tag, knob, x, y, face).withMouseArea(20, 20, 60, 60);
    };
    auto toggleAt = [toggle](int tag, double x, double y) {
        return C::button(tag, toggle, x, y, C::kFront).withMouseArea(0, 0, 18, 18);
    };
    // The panel switch uses PanelEditor's own tag rather than an effect parameter. The Bypass
    // switch gets its own image and mouse area.
    layout.controls = {
        C::button(Dovrel::kBypass, "PowerSwitch.png", 736, 9, C::kFront).withMouseArea(13, 39, 39, 66),
        C::button(PanelEditor::kPanelSwitchTag, "PanelSwitch.png", 870, 72, C::kBoth),
        toggleAt(Dovrel::kBright, 153, 42),
        toggleAt(Dovrel::kDepth, 114, 42),
        toggleAt(Dovrel::kShape, 192, 42),
        toggleAt(Dovrel::kPluginMode, 686, 42),
        C::selector(Dovrel::kOversampling, "OversamplingLeds.png", 3, 359, 9, C::kBack).withMouseArea(45, 45, 135, 55),
        knobAt(Dovrel::kGain, 220, 70, C::kFront),
        knobAt(Dovrel::kVolume, 595, 70, C::kFront),
        knobAt(Dovrel::kLows, 295, 70, C::kFront),
        knobAt(Dovrel::kMids, 370, 70, C::kFront),
        knobAt(Dovrel::kTreble, 445, 70, C::kFront),
        knobAt(Dovrel::kBalance, 520, 70, C::kFront),
        knobAt(Dovrel::kInputLevel, 528, 20, C::kBack),
        knobAt(Dovrel::kOutputLevel, 604, 20, C::kBack),
    };
    return layout;
}
}  // namespace

const PanelLayout& DVRL_GUI::layoutTable()
{
    // A function-local static is built on the first call, with its initialisation guarded by C++
    // rules, and every later editor reuses it.
    static const PanelLayout layout = makeLayout();
    return layout;
}

DVRL_GUI::DVRL_GUI(void* effect) : PanelEditor(effect, layoutTable())
{
}

AEffGUIEditor* createEditor(AudioEffectX* effect)
{
    return new DVRL_GUI(effect);
}
