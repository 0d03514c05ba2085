/*
 * Adapts kit controls to the editors' look and value rules. The constructors of OptionMenu and
 * TextButton copy fonts and colours from the shared controlStyle record, so that record must exist
 * before any of them runs. The draw overrides of OnOffSwitch, FilmstripKnob and VectorSimpleKnob
 * paint the control themselves and end by clearing the dirty flag; FilmstripKnob takes its picture
 * from pictureFor and VectorSimpleKnob its pointer from pointerEnds. ViewContainer ties its three
 * mouse handlers together with one capture flag, which a press inside mouseArea sets and the
 * release clears.
 */
#include "editor/OwnControls.h"

#include <algorithm>
#include <cmath>

#include "editor/GUIEditor.h"

using namespace VSTGUI;

// The kit's fonts are constants of the module (constant-initialised), so reading them here while
// the library loads is safe whatever the order of initialisation.
const ControlStyle controlStyle = {
    kNormalFontSmaller,         // buttonFont: Arial 10
    CColor(255, 255, 255, 255), // buttonTextColor
    CColor(127, 127, 127, 255), // buttonFrameColor
    CColor(255, 0, 0, 255),     // buttonFrameColorHighlighted
    CColor(255, 0, 0, 255),     // buttonTextColorHighlighted
    CColor(40, 40, 40, 255),    // buttonGradientStart
    CColor(0, 0, 0, 255),       // buttonGradientEnd
    CColor(40, 40, 40, 255),    // buttonGradientHighlightedStart
    CColor(0, 0, 0, 255),       // buttonGradientHighlightedEnd
    0.0,                        // buttonRoundRadius
    kNormalFontSmaller,         // menuFont: Arial 10
    CColor(255, 255, 255, 255), // menuFontColor
    CColor(127, 127, 127, 255), // menuFrameColor
};

// ---- ViewContainer ----------------------------------------------------------------------------

ViewContainer::ViewContainer(const CRect& size, GUIEditor* listener)
    : CViewContainer(size), mouseListenerEnabled(true), mouseCaptured(false), mouseArea(), mouseListener(listener)
{
}

ViewContainer::~ViewContainer() {}

CMouseEventResult ViewContainer::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    // Only a press inside mouseArea captures; a press outside goes to the kit container and its
    // child views, and mouseCaptured keeps whatever value it had.
    if (mouseListenerEnabled && mouseListener != nullptr && mouseArea.pointInside(where))
    {
        mouseListener->onMouseDown(this, where, buttons);
        // Capture is set after the listener's call, so during its onMouseDown the listener still
        // sees mouseCaptured false.
        mouseCaptured = true;
        return kMouseEventHandled;
    }
    return CViewContainer::onMouseDown(where, buttons);
}

CMouseEventResult ViewContainer::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    // The release goes to the listener whenever the mouse is captured, inside mouseArea or not, so
    // a drag that leaves the area still ends at the listener.
    if (mouseListenerEnabled && mouseListener != nullptr && mouseCaptured)
    {
        mouseListener->onMouseUp(this, where, buttons);
        mouseCaptured = false;
        return kMouseEventHandled;
    }
    return CViewContainer::onMouseUp(where, buttons);
}

CMouseEventResult ViewContainer::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    // With any other button state, even a captured move goes to the kit container; only onMouseUp
    // clears the capture.
    if (mouseListenerEnabled && mouseListener != nullptr && buttons.isLeftButton() && mouseCaptured)
        mouseListener->onMouseMoved(this, where, buttons);
    else
        CViewContainer::onMouseMoved(where, buttons);
    return kMouseEventHandled;
}

void ViewContainer::setViewSize(const CRect& rect, bool invalidate)
{
    CViewContainer::setViewSize(rect, invalidate);
    setMouseableArea(rect);
    // mouseArea keeps its width and height and only its corner follows; for example, a 100 x 20
    // area stays 100 x 20 at (rect.left, rect.top), and enlarging the container does not enlarge
    // it.
    mouseArea.moveTo(rect.left, rect.top);
}

// ---- OptionMenu -------------------------------------------------------------------------------

OptionMenu::OptionMenu(const CRect& size, IControlListener* listener, int32 tag, CBitmap* background,
                       CBitmap* backgroundWhenClicked, int32 style)
    : COptionMenu(size, listener, tag, background, backgroundWhenClicked, style)
{
    setFont(controlStyle.menuFont);
    setFontColor(controlStyle.menuFontColor);
    setFrameColor(controlStyle.menuFrameColor);
}

OptionMenu::~OptionMenu() {}

void OptionMenu::setValueNormalized(float value)
{
    const int32 n = getNbEntries();
    // A NaN is rejected rather than clamped, so the current entry stays as it is; with no entries
    // there is no index to pick, and n - 1 would be -1.
    if (std::isnan(value) || n <= 0)
        return;
    value = std::min(1.0f, std::max(0.0f, value));
    // Truncation spreads the range evenly: with n = 4, 0.3 gives int(1.2) = 1 and 0.75 gives 3;
    // only v = 1 reaches n, which the next lines turn into the last entry.
    int32 index = static_cast<int32>(static_cast<float>(n) * value);
    if (index >= n)
        index = n - 1;
    currentIndex.store(index);
    // In a multiple-check menu each call toggles the chosen entry's check, so setting the same
    // value twice unchecks it again.
    if (getStyle() & kMultipleCheckStyle)
        checkEntry(index, !isCheckEntry(index));
    // The control's value is the index itself, not v: after 0.3 on four entries, getValue reads 1.
    CControl::setValue(static_cast<float>(index));
    setDirty(true);
}

void OptionMenu::addStepNames(const ParameterStepped<float>* parameter)
{
    if (parameter == nullptr)
        return;
    const Array<String>& names = parameter->stepNames;
    // Entry i gets step name i, so a menu filled only from here has one entry per step in step
    // order.
    for (int i = 0; i < names.size; ++i)
        addEntry(utf8Of(names.storage.data[i].toUpperCase()));
}

// ---- OnOffSwitch ------------------------------------------------------------------------------

OnOffSwitch::OnOffSwitch(const CRect& size, IControlListener* listener, int32 tag, CBitmap* background, int32 style)
    : COnOffButton(size, listener, tag, background, style)
{
}

OnOffSwitch::~OnOffSwitch() {}

void OnOffSwitch::draw(CDrawContext* context)
{
    if (CBitmap* image = getDrawBackground())
    {
        // The background holds two pictures stacked vertically; from 0.5 up, drawing starts half
        // the image height down, so a 40-pixel image at 0.7 draws from y = 20.
        const CCoord offsetY = getValueNormalized() >= 0.5f ? image->getHeight() / 2 : 0;
        image->draw(context, size, CPoint(0, offsetY), 1.0f);
    }
    // The dirty flag is cleared whether or not a background was drawn.
    setDirty(false);
}

// ---- FilmstripKnob ----------------------------------------------------------------------------

FilmstripKnob::FilmstripKnob(const CRect& size, IControlListener* listener, int32 tag, CBitmap* background,
                             const CPoint& offset)
    : CAnimKnob(size, listener, tag, background, offset)
{
}

FilmstripKnob::~FilmstripKnob() {}

int FilmstripKnob::pictureFor(float v) const
{
    const int h = static_cast<int>(getHeightOfOneImage());
    const int n = getNumSubPixmaps();
    // The negated comparison also catches NaN, so NaN, negative values, a zero picture height or a
    // zero picture count all give picture 0.
    if (!(v >= 0.0f) || h <= 0 || n <= 0)
        return 0;
    // A value above the range shows the last picture, as 1 does.
    v = std::min(v, 1.0f);
    if (getInverseBitmap())
        v = 1.0f - v;
    const double total = static_cast<double>(h) * n;
    // Example: h = 30 and n = 5 give a total of 150; v = 0.5 gives y = 75, top = 75 - 15 = 60,
    // picture 2; v = 1 gives y = 150, which is pulled back to 120, picture 4.
    double y = std::floor(static_cast<double>(v) * total);
    if (y >= total)
        y = total - h;
    // Snapped to the top of a picture.
    const long top = static_cast<long>(y) - static_cast<long>(y) % h;
    return static_cast<int>(top / h);
}

void FilmstripKnob::draw(CDrawContext* context)
{
    if (CBitmap* image = getDrawBackground())
    {
        const int picture = pictureFor(getValueNormalized());
        // The source offset is the picture's top in the filmstrip: the picture index times one
        // picture's height.
        image->draw(context, size, CPoint(0, picture * getHeightOfOneImage()), 1.0f);
    }
    setDirty(false);
}

// ---- TextButton -------------------------------------------------------------------------------

TextButton::TextButton(const CRect& size, IControlListener* listener, int32 tag, const String& title, int32 style)
    : CTextButton(size, listener, tag, utf8Of(title), style == kOnOffStyle ? kOnOffStyle : kKickStyle)
{
    setFont(controlStyle.buttonFont);
    setTextColor(controlStyle.buttonTextColor);
    setTextColorHighlighted(controlStyle.buttonTextColorHighlighted);
    setFrameColor(controlStyle.buttonFrameColor);
    setFrameColorHighlighted(controlStyle.buttonFrameColorHighlighted);
    // The false makes each SharedPointer adopt the reference CGradient::create returns instead of
    // adding one, so leaving the constructor drops exactly that reference.
    SharedPointer<CGradient> normal(
        CGradient::create(0.0, 1.0, controlStyle.buttonGradientStart, controlStyle.buttonGradientEnd), false);
    SharedPointer<CGradient> highlighted(CGradient::create(0.0, 1.0, controlStyle.buttonGradientHighlightedStart,
                                                           controlStyle.buttonGradientHighlightedEnd),
                                         false);
    setGradient(normal);
    setGradientHighlighted(highlighted);
    setRoundRadius(controlStyle.buttonRoundRadius);
}

// ---- VectorSimpleKnob -------------------------------------------------------------------------

VectorSimpleKnob::VectorSimpleKnob(const CRect& size, IControlListener* listener, int32 tag)
    : CKnob(size, listener, tag, nullptr, nullptr, CPoint(0, 0), 0), lineWidth(2.0)
{
}

VectorSimpleKnob::~VectorSimpleKnob() {}

void VectorSimpleKnob::pointerEnds(CPoint& inner, CPoint& outer) const
{
    const double rx = (size.right - size.left) / 2;
    const double ry = (size.bottom - size.top) / 2;
    const double w = lineWidth;
    const double range = static_cast<double>(vmax) - vmin;
    // A zero range puts the pointer at the start angle instead of dividing by zero; otherwise the
    // value's share of vmin..vmax scales the range angle.
    const double fraction = range != 0.0 ? (getValue() - vmin) / range : 0.0;
    const double a = fraction * getRangeAngle() + getStartAngle();
    // The inner end lies a tenth of each radius from the centre and the outer end half a line
    // width inside the edge, both half a pixel left; a 40 x 40 knob at (0, 0), width 2, angle 0
    // gives inner (21.5, 20), outer (38.5, 20).
    inner = CPoint(size.left + rx + 0.1 * rx * std::cos(a) - 0.5, size.top + ry + 0.1 * ry * std::sin(a));
    outer = CPoint(size.left + rx + (rx - w / 2) * std::cos(a) - 0.5, size.top + ry + (ry - w / 2) * std::sin(a));
}

void VectorSimpleKnob::draw(CDrawContext* context)
{
    CPoint inner;
    CPoint outer;
    pointerEnds(inner, outer);
    const double w = lineWidth;
    context->setFrameColor(kWhiteCColor);
    context->setDrawMode(kAntiAliasing | kNonIntegralMode);
    context->setLineWidth(w);
    // Opaque within the view: the alpha the container set for the view (dimming) stays.
    context->setLineStyle(kLineSolid);
    CRect circle(size);
    // Inset by half the line width, so that the stroke, centred on the ellipse, stays within the
    // view.
    circle.inset(w / 2, w / 2);
    context->drawEllipse(circle, kDrawStroked);
    context->drawLine(inner, outer);
    // Only the line width goes back to 1; the other settings made here stay on the context.
    context->setLineWidth(1);
    setDirty(false);
}
