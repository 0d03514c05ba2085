/*
 * Describes Ferrick's editor as data. makeLayout fills one PanelLayout with the panel sizes,
 * images, label and each control's tag, picture, position and panel. layoutTable builds it once on
 * first use, and the editor hands that table to PanelEditor, which does the drawing and input.
 * createEditor is how the effect gets a new editor.
 */
#include "pedals/ferrick/FRCK_GUI.h"

#include "pedals/ferrick/VST_FRCK.h"
#include "platform/vst/AudioEffectX.h"

using namespace VSTGUI;

namespace
{
// The effect's parameter indices are the controls' tags.
using Ferrick = VST_FRCK;

PanelLayout makeLayout()
{
    typedef PanelControl C;
    PanelLayout layout;
    layout.width = 309;
    layout.height = 411;
    layout.numParameters = Ferrick::kNumParams;
    layout.frontPanelImage = "FrontPanel.bmp";
    layout.backPanelImage = "BackPanelSym.bmp";
    layout.panelImagesFirst = true;
    // Each picture that the controls below name is listed here.
    layout.controlImages = {"MetalKnob.png",   "PowerSwitch.png",       "BoostSwitch.png", "PlasticSwitch.png",
                            "PanelSwitch.png", "PlasticSwitch3Pos.png", "FaderHead.png",   "FaderBody.png"};
    layout.label = PanelLabel{CRect(0, 126, 309, 141), "VERSION 1.0.1 x64", kNormalFontSmall, false, CColor()};
    // Mouse areas are offsets from a control's position: Drive's knob at -6, 12 answers on x 19 to
    // 69, y 37 to 87, while the foot switches at the origin keep their areas in editor
    // coordinates.
    layout.mouseAreasRelative = true;
    layout.panelSwitchShowsPanel = true;
    // The Bypass and Boost foot switches are pictures of the whole editor at the origin:
    // only their mouse areas operate them.
    layout.controls = {
        C::button(Ferrick::kBypass, "PowerSwitch.png", 0, 0, C::kFront).withMouseArea(28, 343, 62, 376),
        C::button(Ferrick::kBoost, "BoostSwitch.png", 0, 0, C::kFront).withMouseArea(247, 343, 281, 376),
        C::button(Ferrick::kMode, "PlasticSwitch.png", 281, 150, C::kFront),
        C::button(PanelEditor::kPanelSwitchTag, "PanelSwitch.png", 146, 387, C::kBoth),
        C::selector(Ferrick::kOversampling, "PlasticSwitch3Pos.png", 3, 134, 243, C::kBack),
        C::knob(Ferrick::kDrive, "MetalKnob.png", -6, 12, C::kFront).withMouseArea(25, 25, 75, 75),
        C::knob(Ferrick::kTone, "MetalKnob.png", 68, 12, C::kFront).withMouseArea(25, 25, 75, 75),
        C::knob(Ferrick::kLevel, "MetalKnob.png", 139, 12, C::kFront).withMouseArea(25, 25, 75, 75),
        C::knob(Ferrick::kSweep, "MetalKnob.png", 214, 12, C::kFront).withMouseArea(25, 25, 75, 75),
        C::fader(Ferrick::kInputLevel, "FaderBody.png", "FaderHead.png", 88, 292, C::kBack),
        C::fader(Ferrick::kBoostLevel, "FaderBody.png", "FaderHead.png", 88, 334, C::kBack).withDefault(1.0f),
    };
    return layout;
}
}  // namespace

const PanelLayout& FRCK_GUI::layoutTable()
{
    // A function-local static: built once on the first call and shared by every editor.
    static const PanelLayout layout = makeLayout();
    return layout;
}

FRCK_GUI::FRCK_GUI(void* effect) : PanelEditor(effect, layoutTable())
{
}

AEffGUIEditor* createEditor(AudioEffectX* effect)
{
    return new FRCK_GUI(effect);
}
