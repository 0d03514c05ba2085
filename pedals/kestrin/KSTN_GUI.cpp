/*
 * Builds Kestrin's front-panel and back-panel editor from one layout table of images, a label and
 * controls, and hands that table to PanelEditor. Each control is tagged with the effect parameter
 * it drives. createEditor is the hook the plug-in platform calls to get the editor.
 */
#include "pedals/kestrin/KSTN_GUI.h"

#include "pedals/kestrin/VST_KSTN.h"
#include "platform/vst/AudioEffectX.h"

using namespace VSTGUI;

namespace
{
// The effect's parameter indices are the controls' tags.
using Kestrin = VST_KSTN;

PanelLayout makeLayout()
{
    typedef PanelControl C;
    PanelLayout layout;
    layout.width = 263;
    layout.height = 350;
    // One control value per effect parameter, sized from the effect's own parameter count.
    layout.numParameters = Kestrin::kNumParams;
    layout.frontPanelImage = "FrontPanel.bmp";
    layout.backPanelImage = "BackPanelSym.bmp";
    layout.panelImagesFirst = true;
    layout.controlImages = {"MetalSwitch.png", "PlasticKnob.png",       "FootSwitch.png", "PlasticSwitch.png",
                            "PanelSwitch.png", "PlasticSwitch3Pos.png", "FaderHead.png",  "FaderBody.png"};
    layout.label = PanelLabel{CRect(0, 107, 263, 122), "VERSION 1.5.2", kNormalFontSmaller, false, CColor()};
    // With mouse areas relative to each control's origin, the foot switch at 0, 0 keeps its area
    // in editor coordinates, and the knobs' areas lie 25 to 75 pixels into their images.
    layout.mouseAreasRelative = true;
    layout.panelSwitchShowsPanel = true;
    // The foot switch is a picture of the whole editor at the origin: only its mouse area
    // operates it. The knobs lie against the top edge.
    layout.controls = {
        C::button(Kestrin::kFat, "MetalSwitch.png", 78, 97, C::kFront),
        C::button(Kestrin::kAsym, "MetalSwitch.png", 159, 97, C::kFront),
        C::button(Kestrin::kBypass, "FootSwitch.png", 0, 0, C::kFront).withMouseArea(119, 275, 145, 302),
        C::button(Kestrin::kPluginMode, "PlasticSwitch.png", 218, 317, C::kFront),
        C::button(PanelEditor::kPanelSwitchTag, "PanelSwitch.png", 123, 317, C::kBoth),
        C::selector(Kestrin::kOversampling, "PlasticSwitch3Pos.png", 3, 111, 212, C::kBack),
        C::button(Kestrin::kInBuffer, "PlasticSwitch.png", 68, 251, C::kBack),
        C::button(Kestrin::kOutBuffer, "PlasticSwitch.png", 171, 251, C::kBack),
        C::knob(Kestrin::kDrive, "PlasticKnob.png", 3, 0, C::kFront).withMouseArea(25, 25, 75, 75),
        C::knob(Kestrin::kTone, "PlasticKnob.png", 81, 0, C::kFront).withMouseArea(25, 25, 75, 75),
        C::knob(Kestrin::kLevel, "PlasticKnob.png", 159, 0, C::kFront).withMouseArea(25, 25, 75, 75),
        C::fader(Kestrin::kInputLevel, "FaderBody.png", "FaderHead.png", 65, 283, C::kBack),
    };
    return layout;
}
}  // namespace

const PanelLayout& KSTN_GUI::layoutTable()
{
    // A function-local static: makeLayout runs on the first call only, and every editor gets the
    // same object.
    static const PanelLayout layout = makeLayout();
    return layout;
}

KSTN_GUI::KSTN_GUI(void* effect) : PanelEditor(effect, layoutTable())
{
}

AEffGUIEditor* createEditor(AudioEffectX* effect)
{
    return new KSTN_GUI(effect);
}
