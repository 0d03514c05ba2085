#pragma once

#include "shell/PanelEditor.h"

// Dovrel's editor, 890 x 162 pixels: the six tone and level knobs, the Bright, Depth, Shape
// and Plugin Mode switches and the Bypass switch on the front panel; the input and output
// level knobs, the oversampling selector and the version label on the back panel.
class DVRL_GUI : public PanelEditor
{
public:
    // effect: Dovrel's effect (its 14 parameters are the controls' tags).
    explicit DVRL_GUI(void* effect);

    // The layout: sizes, images, label and controls in the order open creates them.
    static const PanelLayout& layoutTable();
};

class AudioEffectX;

// A new Dovrel editor on the effect (which then owns it).
AEffGUIEditor* createEditor(AudioEffectX* effect);
