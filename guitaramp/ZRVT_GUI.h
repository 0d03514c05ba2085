#pragma once

#include "shell/PanelEditor.h"

// Zorvat's editor, 890 x 162 pixels: the three channels' knobs and switches, the channel
// selector, the Mode button and the Bypass switch on the front panel; the input and output
// levels, the oversampling selector and the version label on the back panel.
class ZRVT_GUI : public PanelEditor
{
public:
    // effect: Zorvat's effect (its 27 parameters are the controls' tags).
    explicit ZRVT_GUI(void* effect);

    // The layout: sizes, images, label and controls in the order open creates them.
    static const PanelLayout& layoutTable();
};

class AudioEffectX;

// A new Zorvat editor on the effect (which then owns it).
AEffGUIEditor* createEditor(AudioEffectX* effect);
