#pragma once

#include "shell/PanelEditor.h"

// Kestrin's editor, 263 x 350 pixels: the Drive, Tone and Level knobs, the Fat and Asym.
// switches, the Bypass foot switch and the Plugin Mode switch on the front panel; the In
// Buffer and Out Buffer switches, the input level fader, the oversampling selector and the
// version label on the back panel.
class KSTN_GUI : public PanelEditor
{
public:
    // effect: Kestrin's effect (its eleven parameters are the controls' tags).
    explicit KSTN_GUI(void* effect);

    // The layout: sizes, images, label and controls in the order open creates them.
    static const PanelLayout& layoutTable();
};

class AudioEffectX;

// A new Kestrin editor on the effect (which then owns it).
AEffGUIEditor* createEditor(AudioEffectX* effect);
