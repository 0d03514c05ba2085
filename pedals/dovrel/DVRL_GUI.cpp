#include "pedals/dovrel/DVRL_GUI.h"

#include "platform/vst/AudioEffectX.h"

using namespace VSTGUI;

namespace
{
// Parameter indices of Dovrel's effect.
enum
{
    kBright = 0,
    kDepth,
    kShape,
    kPluginMode,
    kBypass,
    kGain,
    kVolume,
    kLows,
    kMids,
    kTreble,
    kBalance,
    kInputLevel,
    kOutputLevel,
    kOversampling,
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
    layout.controlImages = {"MetalSwitch.png", "MetalKnob.png", "PowerSwitch.png", "PanelSwitch.png",
                            "OversamplingLeds.png"};
    layout.label = PanelLabel{CRect(191, 138, 347, 153), "VERSION 1.0.0", kNormalFontSmaller, false, CColor()};
    layout.mouseAreasRelative = true;
    layout.panelSwitchShowsPanel = false;
    const char* knob = "MetalKnob.png";
    const char* toggle = "MetalSwitch.png";
    auto knobAt = [knob](int tag, double x, double y, C::Face face) {
        return C::knob(tag, knob, x, y, face).withMouseArea(20, 20, 60, 60);
    };
    auto toggleAt = [toggle](int tag, double x, double y) {
        return C::button(tag, toggle, x, y, C::kFront).withMouseArea(0, 0, 18, 18);
    };
    layout.controls = {
        C::button(kBypass, "PowerSwitch.png", 736, 9, C::kFront).withMouseArea(13, 39, 39, 66),
        C::button(PanelEditor::kPanelSwitchTag, "PanelSwitch.png", 870, 72, C::kBoth),
        toggleAt(kBright, 153, 42),
        toggleAt(kDepth, 114, 42),
        toggleAt(kShape, 192, 42),
        toggleAt(kPluginMode, 686, 42),
        C::selector(kOversampling, "OversamplingLeds.png", 3, 359, 9, C::kBack).withMouseArea(45, 45, 135, 55),
        knobAt(kGain, 220, 70, C::kFront),
        knobAt(kVolume, 595, 70, C::kFront),
        knobAt(kLows, 295, 70, C::kFront),
        knobAt(kMids, 370, 70, C::kFront),
        knobAt(kTreble, 445, 70, C::kFront),
        knobAt(kBalance, 520, 70, C::kFront),
        knobAt(kInputLevel, 528, 20, C::kBack),
        knobAt(kOutputLevel, 604, 20, C::kBack),
    };
    return layout;
}
}  // namespace

const PanelLayout& DVRL_GUI::layoutTable()
{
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
