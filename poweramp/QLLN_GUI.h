#pragma once

#include "shell/PanelEditor.h"

class PeakDetector;

// Quillon's editor, 890 x 162 pixels: the Depth, Presence and Volume knobs and the stereo and
// power switches on the front panel; the level, bias, sag, feedback and speaker knobs, the
// tube menu, the oversampling selector, two level meters with clip LEDs and the version
// label on the back panel.
class QLLN_GUI : public PanelEditor
{
public:
    // Tags of the meters and the clip LEDs (no parameters).
    static constexpr VSTGUI::int32 kMeterTag = 1001;
    static constexpr VSTGUI::int32 kClipTag = 1002;

    // effect: Quillon's effect (its 13 parameters are the controls' tags). No meter reads
    // anything until the effect hands over its detectors.
    explicit QLLN_GUI(void* effect);

    // The effect's meter detectors (not owned), read at every idle (user-interface thread).
    void setEnvelopeDetectors(PeakDetector* left, PeakDetector* right);
    // Shows the detectors' envelopes on the meters (while open and once both are set), then the
    // parameter values reported since the last idle, then lets the frame redraw.
    void idle() override;

    // Shows two peak levels (full scale 1) on the meters; a level of full scale or more
    // lights that side's clip LED, which stays lit until the user clicks a clip LED.
    // User-interface thread; nothing while closed.
    void showLevels(double left, double right);

    // The meters and clip LEDs while open; null otherwise.
    VSTGUI::CControl* leftMeter() const { return created.empty() ? nullptr : created[kLeftMeter]; }
    VSTGUI::CControl* rightMeter() const { return created.empty() ? nullptr : created[kRightMeter]; }
    VSTGUI::CControl* leftClip() const { return created.empty() ? nullptr : created[kLeftClip]; }
    VSTGUI::CControl* rightClip() const { return created.empty() ? nullptr : created[kRightClip]; }

    // The layout: sizes, images, label and controls in the order open creates them.
    static const PanelLayout& layoutTable();

protected:
    // A click on either clip LED turns both off.
    void otherControlChanged(VSTGUI::CControl* control) override;

private:
    PeakDetector* leftDetector = nullptr;
    PeakDetector* rightDetector = nullptr;

    // Rows of the layout table.
    enum
    {
        kLeftMeter = 0,
        kRightMeter,
        kLeftClip,
        kRightClip,
    };
};

class AudioEffectX;

// A new Quillon editor on the effect (which then owns it).
AEffGUIEditor* createEditor(AudioEffectX* effect);
