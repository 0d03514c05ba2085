#pragma once

// The editors' own controls: small changes to kit classes. ViewContainer sends the mouse to an
// editor inside an area; OptionMenu maps a normalised value to an entry as a stepped parameter maps
// it to a step; OnOffSwitch reads any value from 0.5 up as on; FilmstripKnob gives every picture of
// its filmstrip an equal share of the range; TextButton and the menus take their look from the
// global ControlStyle; VectorSimpleKnob is a knob drawn with lines. Everything not said here is
// the kit's behaviour.

#include "application/Parameter.h"
#include "foundation/String.h"
#include "platform/gui/vstgui.h"

class GUIEditor;

// The fonts and colours of the text buttons and menus; one global record, built while the
// library loads and never changed.
struct ControlStyle
{
    VSTGUI::CFontRef buttonFont;
    VSTGUI::CColor buttonTextColor;
    VSTGUI::CColor buttonFrameColor;
    VSTGUI::CColor buttonFrameColorHighlighted;
    VSTGUI::CColor buttonTextColorHighlighted;
    // Two-stop gradients: start colour at 0.0, end colour at 1.0.
    VSTGUI::CColor buttonGradientStart;
    VSTGUI::CColor buttonGradientEnd;
    VSTGUI::CColor buttonGradientHighlightedStart;
    VSTGUI::CColor buttonGradientHighlightedEnd;
    VSTGUI::CCoord buttonRoundRadius;
    VSTGUI::CFontRef menuFont;
    VSTGUI::CColor menuFontColor;
    VSTGUI::CColor menuFrameColor;
};

extern const ControlStyle controlStyle;

// A container that hands mouse events inside its mouse area to an editor. Positions are in the
// container's parent coordinates, like its rectangle.
class ViewContainer : public VSTGUI::CViewContainer
{
public:
    // The kit container of that size; listening, not captured, empty mouse area.
    ViewContainer(const VSTGUI::CRect& size, GUIEditor* mouseListener);
    ~ViewContainer() override;

    // A press inside the area (listening, listener set) goes to the listener's onMouseDown and
    // captures the mouse until the release, which goes to its onMouseUp; moves with only the left
    // button down go to its onMouseMoved while captured. Everything else is the kit container's; a
    // move is reported handled either way.
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    // The kit resize; then the mouseable area is the new rectangle and the mouse area moves (same
    // size) to the rectangle's top-left corner.
    void setViewSize(const VSTGUI::CRect& rect, bool invalidate = true) override;

    bool mouseListenerEnabled;
    bool mouseCaptured;
    VSTGUI::CRect mouseArea;
    // Not owned.
    GUIEditor* mouseListener;
};

// The kit menu in the control style, whose normalised value selects entry int(n * v) of its n
// entries (the last for 1), as a stepped parameter of n steps reads its step.
class OptionMenu : public VSTGUI::COptionMenu
{
public:
    OptionMenu(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, VSTGUI::int32 tag,
               VSTGUI::CBitmap* background, VSTGUI::CBitmap* backgroundWhenClicked, VSTGUI::int32 style);
    ~OptionMenu() override;

    // v limited to 0..1 selects its entry (a NaN or a menu without entries changes nothing). Any
    // thread: a host's parameter thread sets it too.
    void setValueNormalized(float value) override;
    // Appends one entry per step name of parameter, in order, upper-cased (null adds nothing).
    void addStepNames(const ParameterStepped<float>* parameter);
};

// The kit's two-state button showing its lower (on) picture for every value from 0.5 up.
class OnOffSwitch : public VSTGUI::COnOffButton
{
public:
    OnOffSwitch(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, VSTGUI::int32 tag,
                VSTGUI::CBitmap* background, VSTGUI::int32 style);
    ~OnOffSwitch() override;

    void draw(VSTGUI::CDrawContext* context) override;
};

// The kit's filmstrip knob whose N pictures (image height over control height) each show for an
// equal part of the range: picture k for k/N <= v < (k+1)/N, the last for v = 1.
class FilmstripKnob : public VSTGUI::CAnimKnob
{
public:
    FilmstripKnob(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, VSTGUI::int32 tag,
                  VSTGUI::CBitmap* background, const VSTGUI::CPoint& offset);
    ~FilmstripKnob() override;

    void draw(VSTGUI::CDrawContext* context) override;
    // The picture shown for normalised value v (0 .. N - 1).
    int pictureFor(float v) const;
};

// The kit's text button in the control style.
class TextButton : public VSTGUI::CTextButton
{
public:
    // style: the kit's kKickStyle (momentary) or kOnOffStyle.
    TextButton(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, VSTGUI::int32 tag, const String& title,
               VSTGUI::int32 style);
};

// A knob without images: a white circle and a pointer line.
class VectorSimpleKnob : public VSTGUI::CKnob
{
public:
    VectorSimpleKnob(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, VSTGUI::int32 tag);
    ~VectorSimpleKnob() override;

    void draw(VSTGUI::CDrawContext* context) override;
    // The pointer's inner and outer ends for the current value (frame coordinates of the draw).
    void pointerEnds(VSTGUI::CPoint& inner, VSTGUI::CPoint& outer) const;

    // Pixels.
    double lineWidth;
};
