#pragma once

#include "shell/PanelEditor.h"

// Ferrick's editor, 309 x 411 pixels: the Drive, Tone, Level and Sweep knobs, the Boost,
// Bypass and Mode switches on the front panel; the input level and boost level faders, the
// oversampling selector and the version label on the back panel.
class FRCK_GUI : public PanelEditor
{
public:
    // effect: Ferrick's effect (its ten parameters are the controls' tags).
    explicit FRCK_GUI(void* effect);

    // The layout: sizes, images, label and controls in the order open creates them.
    static const PanelLayout& layoutTable();
};

class AudioEffectX;

// A new Ferrick editor on the effect (which then owns it).
AEffGUIEditor* createEditor(AudioEffectX* effect);
