/*
 * Implements knob, filmstrip, switch, slider, button, text display, text editing and option-menu
 * controls on top of CControl. Each draw reads the value through takeValueForDrawing, normalises
 * it against vmin/vmax (equal bounds give 0), turns it into a picture row, handle position or
 * text, and ends with setDirty(false). Mouse and key handlers open an edit with beginEdit, change
 * the value with setValue or setValueNormalized, call valueChanged only when the value differs,
 * and close with endEdit. Bitmaps, fonts, gradients and menu items are shared through
 * remember/forget pairs. An option menu opens a COptionMenuPopup overlay on the frame and holds an
 * extra reference and an open edit until popupClosed or detachPopup ends it.
 */
#include "platform/gui/Controls.h"

#include <algorithm>
#include <cmath>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/Editors.h"

namespace VSTGUI
{
namespace
{
// A NaN input gives 0: std::max(0.0f, NaN) returns its first argument, and std::min(1.0f, 0.0f)
// then gives 0.
float clamp01(float value)
{
    return std::min(1.0f, std::max(0.0f, value));
}

// Picture index of a filmstrip for a normalised value: int(value x (count - 1)).
int32 floorPicture(float normalized, int32 count)
{
    // A strip with one picture, or none, can only show its first row, and this also keeps count -
    // 1 from being zero or negative.
    if (count <= 1)
        return 0;
    // Truncation means the top picture appears only at exactly 1.0. With 10 pictures, 0.5 gives
    // 4.5, which becomes picture 4.
    const int32 index = static_cast<int32>(clamp01(normalized) * static_cast<float>(count - 1));
    return std::min(count - 1, std::max(0, index));
}

// The nearest picture: round(value x (count - 1)).
int32 nearestPicture(float normalized, int32 count)
{
    if (count <= 1)
        return 0;
    // std::lround rounds halves away from zero. With 10 pictures, 0.5 gives 4.5, which becomes
    // picture 5, and 0.95 gives 8.55, which becomes picture 9.
    const int32 index = static_cast<int32>(std::lround(clamp01(normalized) * static_cast<float>(count - 1)));
    return std::min(count - 1, std::max(0, index));
}

// In UTF-8, bytes of the form 10xxxxxx continue a code point. The caret logic skips them so it
// always stops on a lead byte.
bool isContinuationByte(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Encodes codePoint as 1 to 4 UTF-8 bytes and inserts them at byte offset at, setting written to
// the byte count. For example, U+00E9 becomes 0xC3 0xA9. A surrogate leaves written untouched, so
// the caller must start it at 0. A code point of 0x110000 or above matches no branch, so nothing
// is inserted and written becomes 0.
void appendUtf8(std::string& text, size_t at, uint32_t codePoint, size_t& written)
{
    char bytes[4];
    size_t count = 0;
    if (codePoint < 0x80)
    {
        bytes[count++] = static_cast<char>(codePoint);
    }
    else if (codePoint < 0x800)
    {
        bytes[count++] = static_cast<char>(0xC0 | (codePoint >> 6));
        bytes[count++] = static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    else if (codePoint < 0x10000)
    {
        // UTF-16 surrogate halves (D800 to DFFF) are not valid scalar values, so they are dropped
        // without changing text.
        if (codePoint >= 0xD800 && codePoint < 0xE000)
            return;
        bytes[count++] = static_cast<char>(0xE0 | (codePoint >> 12));
        bytes[count++] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes[count++] = static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    else if (codePoint < 0x110000)
    {
        bytes[count++] = static_cast<char>(0xF0 | (codePoint >> 18));
        bytes[count++] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        bytes[count++] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes[count++] = static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    // at must not exceed text.size(), or std::string::insert throws std::out_of_range.
    text.insert(at, bytes, count);
    written = count;
}
}  // namespace

// ---- CKnob ------------------------------------------------------------------------------------

CKnob::CKnob(const CRect& size, IControlListener* listener, int32 tag, CBitmap* background, CBitmap* handle,
             const CPoint& offset, int32 drawStyle)
    : CControl(size, listener, tag, background),
      handleBitmap(handle),
      offset(offset),
      drawStyle(drawStyle),
      startAngle(static_cast<float>(3.0 * M_PI / 4.0)),
      rangeAngle(static_cast<float>(3.0 * M_PI / 2.0))
{
    // The knob holds a reference on the handle bitmap for its own lifetime, and the destructor
    // releases it. The default sweep starts at 3π/4 (lower left, with y pointing down) and covers
    // 3π/2, that is, 270 degrees.
    if (handleBitmap != nullptr)
        handleBitmap->remember();
}

CKnob::~CKnob()
{
    if (handleBitmap != nullptr)
        handleBitmap->forget();
}

void CKnob::draw(CDrawContext* context)
{
    // Maps the stored value into 0..1. For example, with vmin 0 and vmax 2, a value of 0.5 gives
    // 0.25.
    const float normalized = vmax != vmin ? (takeValueForDrawing() - vmin) / (vmax - vmin) : 0.0f;
    if (CBitmap* image = getDrawBackground())
        image->draw(context, size, offset);
    const CPoint centre = size.getCenter();
    const double angle = valueToAngle(clamp01(normalized));
    if (handleBitmap != nullptr)
    {
        // The handle bitmap is centred on a circle that sits one handle width inside the smaller
        // half-side. For a 60×60 knob with a 10 px handle, the radius is 20.
        const CCoord radius = std::min(size.getWidth(), size.getHeight()) / 2 - handleBitmap->getWidth();
        const CPoint at(centre.x + radius * std::cos(angle) - handleBitmap->getWidth() / 2,
                        centre.y + radius * std::sin(angle) - handleBitmap->getHeight() / 2);
        handleBitmap->draw(context, CRect(at, CPoint(handleBitmap->getWidth(), handleBitmap->getHeight())));
    }
    else
    {
        const CCoord radius = std::min(size.getWidth(), size.getHeight()) / 2 - handleLineWidth;
        context->setFrameColor(colorHandle);
        context->setLineWidth(handleLineWidth);
        context->setDrawMode(kAntiAliasing | kNonIntegralMode);
        // Without a handle bitmap, the indicator is a line from 30% of the radius out to the full
        // radius along the value's angle.
        context->drawLine(CPoint(centre.x + 0.3 * radius * std::cos(angle), centre.y + 0.3 * radius * std::sin(angle)),
                          CPoint(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)));
        // Restores the default width so later drawing with this context is not affected.
        context->setLineWidth(1);
    }
    setDirty(false);
}

// The editor decides the drag mode. With no frame or editor, circular mode applies.
int32 CKnob::knobMode() const
{
    if (frame != nullptr && frame->getEditor() != nullptr)
        return frame->getEditor()->getKnobMode();
    return kCircularMode;
}

// Returns the pointer's angle measured clockwise from startAngle, in [0, 2π). fmod keeps the sign
// of its input, so a negative result is moved up by 2π. For example, a point straight to the right
// of the centre has atan2 0, giving 0 − 2.356 + 6.283 = 3.927.
float CKnob::angleAt(const CPoint& where) const
{
    const CPoint centre = size.getCenter();
    double angle = std::atan2(where.y - centre.y, where.x - centre.x);
    // Express it as an offset from the start angle in [0, 2 pi).
    double fromStart = std::fmod(angle - startAngle, 2.0 * M_PI);
    if (fromStart < 0)
        fromStart += 2.0 * M_PI;
    return static_cast<float>(fromStart);
}

// The checks run in order: a modifier click, then the left button, then a default-value click.
// Only after these does a drag start. startValue serves linear mode and lastAngle serves relative
// mode. Circular mode jumps to the clicked angle at once by running the move handler.
CMouseEventResult CKnob::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (offerModifierClick(buttons))
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    if (!buttons.isLeftButton())
        return kMouseEventNotHandled;
    if (checkDefaultValue(buttons))
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    beginEdit();
    dragging = true;
    firstPoint = where;
    startValue = getValueNormalized();
    lastAngle = angleAt(where);
    if (knobMode() == kCircularMode)
        return onMouseMoved(where, buttons);
    return kMouseEventHandled;
}

CMouseEventResult CKnob::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (!dragging || !buttons.isLeftButton())
        return kMouseEventNotHandled;
    // Relative mode starts from the current value, while the other two modes replace it
    // completely.
    float normalized = getValueNormalized();
    const int32 mode = knobMode();
    if (mode == kLinearMode)
    {
        // zoomFactor is the number of pixels that spans the whole range, and Shift makes the drag
        // ten times finer.
        const float range = (buttons & kShift) ? zoomFactor * 10.0f : zoomFactor;
        // Moving right or up raises the value, because y grows downward. With zoomFactor 200,
        // moving 50 px right and 30 px up gives 50 − (−30) = 80, which adds 0.4 to startValue.
        const double distance = (where.x - firstPoint.x) - (where.y - firstPoint.y);
        normalized = startValue + static_cast<float>(distance / range);
    }
    else if (mode == kRelativeCircularMode)
    {
        const float angle = angleAt(where);
        // Wraps the change into [−π, π], so crossing the 0/2π seam counts as a small step and not
        // a near full turn.
        float change = angle - lastAngle;
        if (change > M_PI)
            change -= static_cast<float>(2.0 * M_PI);
        else if (change < -M_PI)
            change += static_cast<float>(2.0 * M_PI);
        // Each move is measured from the previous one, so the small changes add up over the drag.
        lastAngle = angle;
        if (rangeAngle != 0)
            normalized += change / rangeAngle;
    }
    else
    {
        const float angle = angleAt(where);
        // Inside the sweep, the value is proportional to the angle. With the default sweep, the
        // 3.927 from above gives 3.927 / 4.712 ≈ 0.83.
        if (angle <= rangeAngle)
            normalized = rangeAngle != 0 ? angle / rangeAngle : 0.0f;
        else
            // In the gap below the start or past the end: the nearer end.
            normalized = angle - rangeAngle < static_cast<float>(2.0 * M_PI) - angle ? 1.0f : 0.0f;
    }
    normalized = clamp01(normalized);
    // Changes that do not alter the value, such as those lost to clamping, send no notification.
    if (normalized != getValueNormalized())
    {
        setValueNormalized(normalized);
        valueChanged();
    }
    return kMouseEventHandled;
}

CMouseEventResult CKnob::onMouseUp(CPoint&, const CButtonState&)
{
    // endEdit runs only when onMouseDown actually began a drag, which keeps beginEdit/endEdit
    // balanced.
    if (dragging)
    {
        dragging = false;
        endEdit();
    }
    return kMouseEventHandled;
}

// ---- CAnimKnob --------------------------------------------------------------------------------

CAnimKnob::CAnimKnob(const CRect& size, IControlListener* listener, int32 tag, int32 subPixmaps,
                     CCoord heightOfOneImage, CBitmap* background, const CPoint& offset)
    : CKnob(size, listener, tag, background, nullptr, offset), subPixmaps(subPixmaps), heightOfOneImage(heightOfOneImage)
{
}

// Works out the picture count from the strip's height divided by the control's height, with a
// minimum of 1. A 60 px knob with a 1920 px strip gets 32 pictures.
CAnimKnob::CAnimKnob(const CRect& size, IControlListener* listener, int32 tag, CBitmap* background,
                     const CPoint& offset)
    : CKnob(size, listener, tag, background, nullptr, offset), subPixmaps(1), heightOfOneImage(size.getHeight())
{
    if (background != nullptr && size.getHeight() > 0)
        subPixmaps = std::max<int32>(1, static_cast<int32>(background->getHeight() / size.getHeight()));
}

void CAnimKnob::draw(CDrawContext* context)
{
    float normalized = vmax != vmin ? (takeValueForDrawing() - vmin) / (vmax - vmin) : 0.0f;
    // An inverted bitmap shows the last picture at the minimum value and the first picture at the
    // maximum.
    if (inverseBitmap)
        normalized = 1.0f - normalized;
    if (CBitmap* image = getDrawBackground())
    {
        const int32 picture = floorPicture(normalized, subPixmaps);
        // Picture n sits n × heightOfOneImage below offset.y in the strip.
        image->draw(context, size, CPoint(offset.x, offset.y + picture * heightOfOneImage));
    }
    setDirty(false);
}

// ---- COnOffButton -----------------------------------------------------------------------------

COnOffButton::COnOffButton(const CRect& size, IControlListener* listener, int32 tag, CBitmap* background,
                           int32 style)
    : CControl(size, listener, tag, background), style(style)
{
}

void COnOffButton::draw(CDrawContext* context)
{
    const float current = takeValueForDrawing();
    if (CBitmap* image = getDrawBackground())
    {
        // Only a value exactly equal to vmax shows the lower half of the bitmap, and every other
        // value shows the upper half.
        const CCoord offsetY = current == vmax ? image->getHeight() / 2 : 0;
        image->draw(context, size, CPoint(0, offsetY));
    }
    setDirty(false);
}

CMouseEventResult COnOffButton::onMouseDown(CPoint&, const CButtonState& buttons)
{
    if (offerModifierClick(buttons))
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    if (!buttons.isLeftButton())
        return kMouseEventNotHandled;
    // Holds a reference for the rest of the call, so the control outlives listener callbacks in
    // valueChanged or endEdit even if they remove it.
    SharedPointer<CControl> keep(this);
    beginEdit();
    // The toggle treats any value other than exactly vmax as off.
    setValue(getValue() == vmax ? vmin : vmax);
    valueChanged();
    endEdit();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// ---- CHorizontalSwitch ------------------------------------------------------------------------

CHorizontalSwitch::CHorizontalSwitch(const CRect& size, IControlListener* listener, int32 tag, int32 subPixmaps,
                                     CCoord heightOfOneImage, int32 maxPositions, CBitmap* background,
                                     const CPoint& offset)
    : CControl(size, listener, tag, background),
      subPixmaps(std::max<int32>(1, subPixmaps)),
      heightOfOneImage(heightOfOneImage),
      maxPositions(std::max<int32>(1, maxPositions)),
      offset(offset)
{
}

void CHorizontalSwitch::draw(CDrawContext* context)
{
    const float normalized = vmax != vmin ? (takeValueForDrawing() - vmin) / (vmax - vmin) : 0.0f;
    if (CBitmap* image = getDrawBackground())
    {
        // Rounds to the nearest picture, so a value between two positions shows the closer
        // picture.
        const int32 picture = nearestPicture(normalized, subPixmaps);
        image->draw(context, size, CPoint(offset.x, offset.y + picture * heightOfOneImage));
    }
    setDirty(false);
}

// The control's width is split into maxPositions equal cells. With width 100, 4 positions and x −
// left = 60, the cell is 60 / 25 = 2.4, which floors to 2, giving the value 2/3.
void CHorizontalSwitch::moveTo(const CPoint& where)
{
    const CCoord width = size.getWidth();
    if (width <= 0)
        return;
    int32 position = static_cast<int32>(std::floor((where.x - size.left) / (width / maxPositions)));
    // Drags past either edge stick to the first or last position.
    position = std::min(maxPositions - 1, std::max(0, position));
    // With one position the value is always 0, which avoids dividing by zero.
    const float normalized = maxPositions > 1 ? static_cast<float>(position) / (maxPositions - 1) : 0.0f;
    if (normalized != getValueNormalized())
    {
        setValueNormalized(normalized);
        valueChanged();
    }
}

CMouseEventResult CHorizontalSwitch::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (offerModifierClick(buttons))
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    if (!buttons.isLeftButton())
        return kMouseEventNotHandled;
    // The edit stays open until the mouse goes up, and isEditing() in the move handler relies on
    // this.
    beginEdit();
    moveTo(where);
    return kMouseEventHandled;
}

CMouseEventResult CHorizontalSwitch::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (!isEditing() || !buttons.isLeftButton())
        return kMouseEventNotHandled;
    moveTo(where);
    return kMouseEventHandled;
}

CMouseEventResult CHorizontalSwitch::onMouseUp(CPoint&, const CButtonState&)
{
    // Releases that do not follow a press inside this control do not end an edit.
    if (isEditing())
        endEdit();
    return kMouseEventHandled;
}

// ---- CHorizontalSlider ------------------------------------------------------------------------

CHorizontalSlider::CHorizontalSlider(const CRect& size, IControlListener* listener, int32 tag, int32 minPos,
                                     int32 maxPos, CBitmap* handle, CBitmap* background, const CPoint& offset,
                                     int32 style)
    : CControl(size, listener, tag, background),
      handle(handle),
      offset(offset),
      minPos(minPos),
      maxPos(maxPos),
      style(style)
{
    // The handle bitmap is shared for the slider's lifetime, and the destructor releases it.
    if (handle != nullptr)
        handle->remember();
}

CHorizontalSlider::~CHorizontalSlider()
{
    if (handle != nullptr)
        handle->forget();
}

// Returns the handle's x as an interpolation between minPos and maxPos, mirrored for kRight. With
// minPos 10 and maxPos 110, 0.25 gives 35, or 85 with kRight.
CCoord CHorizontalSlider::handlePosition(float normalized) const
{
    normalized = clamp01(normalized);
    if (style & kRight)
        normalized = 1.0f - normalized;
    return minPos + normalized * static_cast<CCoord>(maxPos - minPos);
}

// This is the inverse of handlePosition, and it subtracts half the handle width so the handle
// centres on the click. With a 20 px handle, minPos 10 and travel 100, x = 70 gives (70 − 10 − 10)
// / 100 = 0.5.
float CHorizontalSlider::valueAt(CCoord x) const
{
    const CCoord travel = maxPos - minPos;
    // A slider with no travel always reads 0, which avoids dividing by zero.
    if (travel == 0)
        return 0.0f;
    const CCoord handleWidth = handle != nullptr ? handle->getWidth() : 0;
    float normalized = static_cast<float>((x - handleWidth / 2 - minPos) / travel);
    if (style & kRight)
        normalized = 1.0f - normalized;
    return clamp01(normalized);
}

void CHorizontalSlider::draw(CDrawContext* context)
{
    const float normalized = vmax != vmin ? (takeValueForDrawing() - vmin) / (vmax - vmin) : 0.0f;
    if (CBitmap* image = getDrawBackground())
        image->draw(context, size, offset);
    if (handle != nullptr)
    {
        // The handle is drawn at the computed x plus offsetHandle.x, and at the control's top plus
        // offsetHandle.y.
        const CPoint at(handlePosition(normalized) + offsetHandle.x, size.top + offsetHandle.y);
        handle->draw(context, CRect(at, CPoint(handle->getWidth(), handle->getHeight())));
    }
    setDirty(false);
}

CMouseEventResult CHorizontalSlider::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (offerModifierClick(buttons))
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    if (!buttons.isLeftButton())
        return kMouseEventNotHandled;
    if (checkDefaultValue(buttons))
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    beginEdit();
    // With freeClick, the value first jumps to the clicked point.
    if (freeClick)
    {
        const float normalized = valueAt(where.x);
        if (normalized != getValueNormalized())
        {
            setValueNormalized(normalized);
            valueChanged();
        }
    }
    // The drag origin is recorded after any jump, so later moves are relative to the value the
    // jump produced.
    dragStartX = where.x;
    dragStartValue = getValueNormalized();
    return kMouseEventHandled;
}

CMouseEventResult CHorizontalSlider::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (!isEditing() || !buttons.isLeftButton())
        return kMouseEventNotHandled;
    // With a positive zoomFactor, that many pixels span the full range, and otherwise the handle's
    // travel does. With travel 100, moving 25 px adds 0.25, or only 0.025 with Shift.
    CCoord travel = zoomFactor > 0 ? zoomFactor : static_cast<CCoord>(maxPos - minPos);
    if (travel == 0)
        return kMouseEventHandled;
    if (buttons & kShift)
        travel *= 10;
    float change = static_cast<float>((where.x - dragStartX) / travel);
    // With kRight the value grows toward the left, matching handlePosition.
    if (style & kRight)
        change = -change;
    const float normalized = clamp01(dragStartValue + change);
    if (normalized != getValueNormalized())
    {
        setValueNormalized(normalized);
        valueChanged();
    }
    return kMouseEventHandled;
}

CMouseEventResult CHorizontalSlider::onMouseUp(CPoint&, const CButtonState&)
{
    if (isEditing())
        endEdit();
    return kMouseEventHandled;
}

// ---- CMovieBitmap -----------------------------------------------------------------------------

CMovieBitmap::CMovieBitmap(const CRect& size, IControlListener* listener, int32 tag, int32 subPixmaps,
                           CCoord heightOfOneImage, CBitmap* background, const CPoint& offset)
    : CControl(size, listener, tag, background),
      subPixmaps(std::max<int32>(1, subPixmaps)),
      heightOfOneImage(heightOfOneImage),
      offset(offset)
{
}

void CMovieBitmap::draw(CDrawContext* context)
{
    const float normalized = vmax != vmin ? (takeValueForDrawing() - vmin) / (vmax - vmin) : 0.0f;
    if (CBitmap* image = getDrawBackground())
    {
        // This control only displays a value. It picks the nearest frame, and its mouse handler
        // refuses clicks.
        const int32 picture = nearestPicture(normalized, subPixmaps);
        image->draw(context, size, CPoint(offset.x, offset.y + picture * heightOfOneImage));
    }
    setDirty(false);
}

CMouseEventResult CMovieBitmap::onMouseDown(CPoint&, const CButtonState&)
{
    return kMouseEventNotHandled;
}

// ---- CParamDisplay ----------------------------------------------------------------------------

CParamDisplay::CParamDisplay(const CRect& size, CBitmap* background, int32 style)
    : CControl(size, nullptr, -1, background), font(kSystemFont), style(style)
{
    // The font reference is shared, so the display holds it and the destructor releases it.
    font->remember();
}

CParamDisplay::~CParamDisplay()
{
    font->forget();
}

void CParamDisplay::setFont(CFontRef newFont)
{
    // Ignoring null keeps font non-null for drawing, and ignoring the current font avoids a forget
    // that could free it.
    if (newFont == nullptr || newFont == font)
        return;
    newFont->remember();
    font->forget();
    font = newFont;
    invalid();
}

void CParamDisplay::setFontColor(const CColor& color)
{
    // Each appearance setter stores the new value and calls invalid() so it shows at the next
    // redraw.
    fontColor = color;
    invalid();
}

void CParamDisplay::setBackColor(const CColor& color)
{
    backColor = color;
    invalid();
}

void CParamDisplay::setFrameColor(const CColor& color)
{
    frameColor = color;
    invalid();
}

void CParamDisplay::setHoriAlign(CHoriTxtAlign align)
{
    horiAlign = align;
    invalid();
}

void CParamDisplay::setTextInset(const CPoint& inset)
{
    textInset = inset;
    invalid();
}

void CParamDisplay::setTextTruncateMode(CTextTruncateMode mode)
{
    truncateMode = mode;
    invalid();
}

void CParamDisplay::setStyle(int32 newStyle)
{
    style = newStyle;
    invalid();
}

void CParamDisplay::drawBackAndFrame(CDrawContext* context)
{
    // kNoDrawStyle turns off all drawing. A background bitmap takes precedence over backColor, and
    // a fully transparent colour (alpha 0) skips its fill or frame.
    if (style & kNoDrawStyle)
        return;
    if (CBitmap* image = getDrawBackground())
        image->draw(context, size);
    else if (backColor.alpha > 0)
    {
        context->setFillColor(backColor);
        context->drawRect(size, kDrawFilled);
    }
    if (!(style & kNoFrame) && frameColor.alpha > 0)
    {
        context->setFrameColor(frameColor);
        context->setLineWidth(1);
        // Uses aliased 1 px strokes so the frame lands on whole pixels.
        context->setDrawMode(kAliasing);
        context->drawRect(size, kDrawStroked);
    }
}

void CParamDisplay::drawText(CDrawContext* context, const std::string& text)
{
    // Empty text is skipped, as is any style that suppresses text.
    if ((style & (kNoTextStyle | kNoDrawStyle)) || text.empty())
        return;
    CRect textRect = size;
    textRect.inset(textInset.x, textInset.y);
    // Saving and restoring the global state keeps the clip, font and colour changes from reaching
    // views drawn later.
    context->saveGlobalState();
    // The clip covers the whole control while the text rect is inset, so text may run into the
    // inset but never past the control.
    context->setClipRect(size);
    context->setFont(font);
    context->setFontColor(fontColor);
    context->drawString(text.c_str(), textRect, horiAlign, true, truncateMode);
    context->restoreGlobalState();
}

void CParamDisplay::draw(CDrawContext* context)
{
    takeValueForDrawing();
    drawBackAndFrame(context);
    // The shown text comes from displayText(). COptionMenu supplies its own version that returns
    // the current entry's title.
    drawText(context, displayText());
    setDirty(false);
}

// ---- CTextLabel -------------------------------------------------------------------------------

CTextLabel::CTextLabel(const CRect& size, const char* text, CBitmap* background, int32 style)
    : CParamDisplay(size, background, style), text(text != nullptr ? text : "")
{
}

void CTextLabel::setText(const char* newText)
{
    // A null pointer counts as empty text. Unchanged text causes no redraw.
    const std::string replacement = newText != nullptr ? newText : "";
    if (replacement == text)
        return;
    text = replacement;
    invalid();
}

// ---- CTextEdit --------------------------------------------------------------------------------

CTextEdit::CTextEdit(const CRect& size, IControlListener* listener, int32 tag, const char* text, CBitmap* background,
                     int32 style)
    : CTextLabel(size, text, background, style)
{
    // CTextLabel takes no listener or tag, so they are set here. The view also asks for keyboard
    // focus.
    setListener(listener);
    setTag(tag);
    setWantsFocus(true);
}

void CTextEdit::setText(const char* newText)
{
    CTextLabel::setText(newText);
    // Replacing the text can shorten it, so the caret is pulled back into range and then onto a
    // lead byte. With "é" (2 bytes) and the caret at 1, the caret moves to 0.
    caret = std::min(caret, text.size());
    while (caret > 0 && caret < text.size() && isContinuationByte(static_cast<unsigned char>(text[caret])))
        --caret;
}

void CTextEdit::draw(CDrawContext* context)
{
    takeValueForDrawing();
    drawBackAndFrame(context);
    // When not editing, the control draws like a plain label.
    if (!editingText)
    {
        drawText(context, text);
        setDirty(false);
        return;
    }
    // While editing: the text from the left with the caret after the typed position.
    CRect textRect = size;
    textRect.inset(textInset.x + 2, textInset.y);
    context->saveGlobalState();
    context->setClipRect(size);
    context->setFont(font);
    context->setFontColor(fontColor);
    const std::string before = text.substr(0, caret);
    const CCoord prefixWidth = context->getStringWidth(before.c_str());
    // Keep the caret visible in a narrow field.
    const CCoord shift = std::max<CCoord>(0, prefixWidth - (textRect.getWidth() - 2));
    CRect shifted = textRect;
    shifted.offset(-shift, 0);
    // Widens the rect to at least the full string width plus 1, so the scrolled text is drawn
    // whole and the clip to size trims what falls outside.
    shifted.right = std::max(shifted.right, shifted.left + context->getStringWidth(text.c_str()) + 1);
    context->drawString(text.c_str(), shifted, kLeftText);
    // Flooring and adding 0.5 puts the 1 px caret on a pixel centre, so it draws sharp in
    // non-integral mode.
    const CCoord x = std::floor(textRect.left + prefixWidth - shift) + 0.5;
    context->setFrameColor(fontColor);
    context->setLineWidth(1);
    context->setDrawMode(kNonIntegralMode);
    context->drawLine(CPoint(x, textRect.top + 2), CPoint(x, textRect.bottom - 2));
    context->restoreGlobalState();
    setDirty(false);
}

CMouseEventResult CTextEdit::onMouseDown(CPoint&, const CButtonState& buttons)
{
    if (!buttons.isLeftButton())
        return kMouseEventNotHandled;
    // Editing starts when the frame gives this view focus, through takeFocus. A click while
    // already editing changes nothing.
    if (frame != nullptr && !editingText)
        frame->setFocusView(this);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CTextEdit::takeFocus()
{
    if (editingText)
        return;
    editingText = true;
    // The snapshot lets Escape restore the text and lets looseFocus tell whether anything changed.
    // The caret starts at the end.
    textBeforeEdit = text;
    caret = text.size();
    beginEdit();
    if (frame != nullptr)
        frame->takeKeyboardFocus();
    invalid();
}

void CTextEdit::looseFocus()
{
    if (!editingText)
        return;
    // A reference is held because valueChanged or endEdit may lead listeners to drop this control.
    SharedPointer<CControl> keep(this);
    editingText = false;
    // In deferred mode the listener hears once, on leaving, and only if the text differs from the
    // snapshot. In immediate mode it has already heard each edit.
    if (!immediateTextChange && text != textBeforeEdit)
        valueChanged();
    endEdit();
    invalid();
}

void CTextEdit::textEdited()
{
    // Every text change redraws, and in immediate mode every keystroke also notifies the listener.
    invalid();
    if (immediateTextChange)
        valueChanged();
}

int32 CTextEdit::onKeyDown(VstKeyCode& key)
{
    // Returns 1 when the key is consumed and −1 to let others handle it. Keys are ignored unless
    // editing.
    if (!editingText)
        return -1;
    SharedPointer<CControl> keep(this);
    switch (key.virt)
    {
    case VKEY_RETURN:
    case VKEY_ENTER:
        // Leaving through the frame clears its focus view. Without a frame, looseFocus is called
        // directly.
        if (frame != nullptr)
            frame->setFocusView(nullptr);
        else
            looseFocus();
        return 1;
    case VKEY_ESCAPE:
        // Restores the snapshot. In immediate mode textEdited reports the restored text, and
        // looseFocus then sees no difference and sends nothing more.
        if (text != textBeforeEdit)
        {
            text = textBeforeEdit;
            caret = text.size();
            textEdited();
        }
        if (frame != nullptr)
            frame->setFocusView(nullptr);
        else
            looseFocus();
        return 1;
    case VKEY_BACK:
        if (caret > 0)
        {
            size_t start = caret - 1;
            // Steps back over continuation bytes so one backspace removes a whole code point. In
            // "aé" with the caret at 3, start goes from 2 (0xA9) to 1 (0xC3), two bytes are
            // erased, and the caret becomes 1.
            while (start > 0 && isContinuationByte(static_cast<unsigned char>(text[start])))
                --start;
            text.erase(start, caret - start);
            caret = start;
            textEdited();
        }
        return 1;
    case VKEY_DELETE:
        if (caret < text.size())
        {
            size_t end = caret + 1;
            // Deletes forward up to the next lead byte, which is one whole code point.
            while (end < text.size() && isContinuationByte(static_cast<unsigned char>(text[end])))
                ++end;
            text.erase(caret, end - caret);
            textEdited();
        }
        return 1;
    case VKEY_LEFT:
        if (caret > 0)
        {
            --caret;
            // Arrow keys move the caret by whole code points and never stop inside a multi-byte
            // sequence.
            while (caret > 0 && isContinuationByte(static_cast<unsigned char>(text[caret])))
                --caret;
            invalid();
        }
        return 1;
    case VKEY_RIGHT:
        if (caret < text.size())
        {
            ++caret;
            while (caret < text.size() && isContinuationByte(static_cast<unsigned char>(text[caret])))
                ++caret;
            invalid();
        }
        return 1;
    case VKEY_HOME:
        caret = 0;
        invalid();
        return 1;
    case VKEY_END:
        caret = text.size();
        invalid();
        return 1;
    default:
        break;
    }
    // Text input arrives with virt 0 and a character code, while Space arrives as VKEY_SPACE and
    // is inserted as ' '. Control characters, DEL and Command or Control shortcuts are not typed
    // into the text.
    if ((key.virt == 0 || key.virt == VKEY_SPACE) && key.character >= 32 && key.character != 127 &&
        (key.modifier & (MODIFIER_COMMAND | MODIFIER_CONTROL)) == 0)
    {
        size_t written = 0;
        appendUtf8(text, caret, static_cast<uint32_t>(key.virt == VKEY_SPACE ? ' ' : key.character), written);
        // A code point that could not be encoded leaves the text unchanged, but the key still
        // counts as consumed.
        if (written > 0)
        {
            caret += written;
            textEdited();
        }
        return 1;
    }
    // Keys that are neither editing keys nor printable characters are passed on.
    return -1;
}

// ---- CTextButton ------------------------------------------------------------------------------

CTextButton::CTextButton(const CRect& size, IControlListener* listener, int32 tag, const char* title, Style style)
    : CControl(size, listener, tag), title(title != nullptr ? title : ""), style(style), font(kSystemFont)
{
    // Holds the shared system font, and the destructor releases it along with any gradients.
    font->remember();
}

CTextButton::~CTextButton()
{
    font->forget();
    if (gradient != nullptr)
        gradient->forget();
    if (gradientHighlighted != nullptr)
        gradientHighlighted->forget();
}

void CTextButton::setTitle(const char* newTitle)
{
    title = newTitle != nullptr ? newTitle : "";
    invalid();
}

void CTextButton::setFont(CFontRef newFont)
{
    if (newFont == nullptr || newFont == font)
        return;
    newFont->remember();
    font->forget();
    font = newFont;
    invalid();
}

void CTextButton::setGradient(CGradient* newGradient)
{
    // Remembering the new gradient before forgetting the old one keeps it alive when the same
    // gradient is passed again. Null removes the fill.
    if (newGradient != nullptr)
        newGradient->remember();
    if (gradient != nullptr)
        gradient->forget();
    gradient = newGradient;
    invalid();
}

void CTextButton::setGradientHighlighted(CGradient* newGradient)
{
    if (newGradient != nullptr)
        newGradient->remember();
    if (gradientHighlighted != nullptr)
        gradientHighlighted->forget();
    gradientHighlighted = newGradient;
    invalid();
}

void CTextButton::draw(CDrawContext* context)
{
    // The button shows as highlighted when its value is above the midpoint of the range. With
    // range 0..1, a value of 0.5 is normal and 1 is highlighted.
    const bool highlighted = takeValueForDrawing() > vmin + (vmax - vmin) / 2;
    CRect face = size;
    context->setDrawMode(kAntiAliasing);
    // A state with no gradient is drawn without a fill, leaving only the frame and the title.
    if (CGradient* fill = highlighted ? gradientHighlighted : gradient)
        context->fillLinearGradient(face, *fill, CPoint(face.left, face.top), CPoint(face.left, face.bottom),
                                    roundRadius);
    if (frameWidth > 0)
    {
        context->setLineWidth(frameWidth);
        context->setFrameColor(highlighted ? frameColorHighlighted : frameColor);
        context->drawRoundRect(face, roundRadius, kDrawStroked);
        context->setLineWidth(1);
    }
    if (!title.empty())
    {
        context->setFont(font);
        context->setFontColor(highlighted ? textColorHighlighted : textColor);
        CRect textRect = face;
        // Keeps the title clear of both the frame line and the rounded corners.
        textRect.inset(std::max<CCoord>(frameWidth, roundRadius / 2), 0);
        context->drawString(title.c_str(), textRect, textAlignment);
    }
    setDirty(false);
}

CMouseEventResult CTextButton::onMouseDown(CPoint&, const CButtonState& buttons)
{
    if (offerModifierClick(buttons))
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    if (!buttons.isLeftButton())
        return kMouseEventNotHandled;
    SharedPointer<CControl> keep(this);
    beginEdit();
    // In on/off style, one click toggles the button and finishes the whole edit.
    if (style == kOnOffStyle)
    {
        setValue(getValue() == vmax ? vmin : vmax);
        valueChanged();
        endEdit();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // In kick style the button is held down at vmax, and the edit stays open until the mouse is
    // released.
    pressedInside = true;
    setValue(vmax);
    return kMouseEventHandled;
}

CMouseEventResult CTextButton::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (style != kKickStyle || !isEditing())
        return kMouseEventNotHandled;
    // While dragging, the button shows pressed only when the pointer is inside the control and the
    // left button is down.
    pressedInside = buttons.isLeftButton() && size.pointInside(where);
    setValue(pressedInside ? vmax : vmin);
    return kMouseEventHandled;
}

CMouseEventResult CTextButton::onMouseUp(CPoint& where, const CButtonState&)
{
    if (style != kKickStyle || !isEditing())
        return kMouseEventHandled;
    SharedPointer<CControl> keep(this);
    const bool inside = size.pointInside(where);
    pressedInside = false;
    if (inside)
    {
        setValue(vmax);
        valueChanged();
    }
    setValue(vmin);
    endEdit();
    return kMouseEventHandled;
}

// ---- COptionMenu and its list -----------------------------------------------------------------

// The open list of a menu: a view over the whole frame that draws the entries under (or
// above) the menu and takes every mouse event until it closes.
class COptionMenuPopup : public CView
{
public:
    // The list starts on the current entry, counting separators. The rows that fit are the list's
    // height minus a 2 px border at top and bottom, divided by the item height. With height 164,
    // item height 16 and current entry 14, there are 10 rows, so the list scrolls to firstRow 5
    // and entry 14 becomes the last visible row.
    COptionMenuPopup(const CRect& frameSize, COptionMenu* menu, const CRect& listRect, CCoord itemHeight)
        : CView(frameSize), menu(menu), listRect(listRect), itemHeight(itemHeight)
    {
        highlighted = menu->getCurrentIndex(true);
        visibleRows = std::max<int32>(1, static_cast<int32>((listRect.getHeight() - 4) / itemHeight));
        if (highlighted >= visibleRows)
            firstRow = highlighted - visibleRows + 1;
    }

    // Taken down by the frame (it closed) while still open: the menu's edit ends unchosen.
    ~COptionMenuPopup() override { menu->detachPopup(this); }

    void draw(CDrawContext* context) override
    {
        context->setFillColor(CColor(24, 24, 24, 255));
        context->drawRect(listRect, kDrawFilled);
        context->setFrameColor(kGreyCColor);
        context->setLineWidth(1);
        context->setDrawMode(kAliasing);
        context->drawRect(listRect, kDrawStroked);
        context->setFont(menu->getFont());
        // In single-check style the current entry gets a check mark, and in multiple-check style
        // each entry's own checked flag decides.
        const bool checkStyle = (menu->getStyle() & (COptionMenu::kCheckStyle | COptionMenu::kMultipleCheckStyle)) != 0;
        const int32 current = menu->getCurrentIndex(true);
        for (int32 row = 0; row < visibleRows && firstRow + row < menu->getNbEntries(); ++row)
        {
            const int32 index = firstRow + row;
            CMenuItem* item = menu->getEntry(index);
            // Rows are laid out from a 2 px inner margin, one itemHeight each, starting at
            // firstRow.
            const CRect rowRect(listRect.left + 2, listRect.top + 2 + row * itemHeight, listRect.right - 2,
                                listRect.top + 2 + (row + 1) * itemHeight);
            // A separator is drawn as a centred line, with no highlight, mark or text.
            if (item->isSeparator())
            {
                context->setFrameColor(kGreyCColor);
                context->drawLine(CPoint(rowRect.left + 4, rowRect.getCenter().y),
                                  CPoint(rowRect.right - 4, rowRect.getCenter().y));
                continue;
            }
            if (index == highlighted && item->isEnabled())
            {
                context->setFillColor(CColor(90, 90, 90, 255));
                context->drawRect(rowRect, kDrawFilled);
            }
            const bool checked = (menu->getStyle() & COptionMenu::kMultipleCheckStyle) ? item->isChecked()
                                                                                        : (checkStyle && index == current);
            // An entry whose own flag is set gets a mark in any style.
            if (checked || item->isChecked())
            {
                context->setFrameColor(kWhiteCColor);
                context->setLineWidth(2);
                context->setDrawMode(kAntiAliasing | kNonIntegralMode);
                // The check mark is drawn as two strokes centred 9 px into the row. The title
                // begins after an 18 px gutter.
                const CPoint c(rowRect.left + 9, rowRect.getCenter().y);
                context->drawLine(CPoint(c.x - 4, c.y), CPoint(c.x - 1, c.y + 3));
                context->drawLine(CPoint(c.x - 1, c.y + 3), CPoint(c.x + 4, c.y - 4));
                context->setLineWidth(1);
                context->setDrawMode(kAliasing);
            }
            context->setFontColor(item->isEnabled() ? kWhiteCColor : kGreyCColor);
            CRect textRect = rowRect;
            textRect.left += 18;
            context->drawString(item->getTitle(), textRect, kLeftText, true, kTruncateTail);
        }
        setDirty(false);
    }

    // Returns a list index that counts separators, or −1 for points outside the list, below the
    // last row or past the last entry. With itemHeight 16, a point 42 px below the list top falls
    // in row (42 − 2) / 16 = 2, giving firstRow + 2.
    int32 rowAt(const CPoint& where) const
    {
        if (!listRect.pointInside(where))
            return -1;
        const int32 row = static_cast<int32>((where.y - listRect.top - 2) / itemHeight);
        const int32 index = firstRow + row;
        return row >= 0 && row < visibleRows && index < menu->getNbEntries() ? index : -1;
    }

    bool selectable(int32 index) const
    {
        CMenuItem* item = menu->getEntry(index);
        // A row can be chosen only if it is an enabled entry that is neither a separator nor a
        // title.
        return item != nullptr && !item->isSeparator() && item->isEnabled() && !item->isTitle();
    }

    CMouseEventResult onMouseDown(CPoint& where, const CButtonState&) override
    {
        const int32 index = rowAt(where);
        // Clicks on separators, disabled rows or empty space inside the list are swallowed and the
        // list stays open. A click outside closes the list with −1, which means no choice.
        if (listRect.pointInside(where) && (index < 0 || !selectable(index)))
            return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        // popupClosed removes this view and drops the menu's extra reference, so the menu is held
        // alive until the call returns.
        SharedPointer<COptionMenu> keep(menu);
        menu->popupClosed(index);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }

    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState&) override
    {
        // Hovering highlights any row under the pointer, but the highlight is only drawn for
        // enabled entries.
        const int32 index = rowAt(where);
        if (index >= 0 && index != highlighted)
        {
            highlighted = index;
            invalidRect(listRect);
        }
        return kMouseEventHandled;
    }

    bool onWheel(const CPoint&, const float& distance, const CButtonState&) override
    {
        // Scrolling is clamped so the last page stays full. With 20 entries and 10 rows, firstRow
        // stays within 0..10, and a positive distance scrolls toward the top.
        const int32 lastFirst = std::max<int32>(0, menu->getNbEntries() - visibleRows);
        const int32 moved = std::min(lastFirst, std::max(0, firstRow - static_cast<int32>(std::lround(distance))));
        if (moved != firstRow)
        {
            firstRow = moved;
            invalidRect(listRect);
        }
        return true;
    }

    int32 onKeyDown(VstKeyCode& key) override
    {
        SharedPointer<COptionMenu> keep(menu);
        const int32 count = menu->getNbEntries();
        if (key.virt == VKEY_ESCAPE)
        {
            menu->popupClosed(-1);
            return 1;
        }
        if (key.virt == VKEY_RETURN || key.virt == VKEY_ENTER)
        {
            // Return chooses the highlighted entry only if it can be chosen, and otherwise closes
            // the list with no choice.
            menu->popupClosed(selectable(highlighted) ? highlighted : -1);
            return 1;
        }
        if (key.virt == VKEY_UP || key.virt == VKEY_DOWN)
        {
            const int32 step = key.virt == VKEY_UP ? -1 : 1;
            int32 index = highlighted;
            // Up and Down skip rows that cannot be chosen and stop at either end without wrapping.
            // The list scrolls just enough to keep the new highlight visible.
            for (int32 tries = 0; tries < count; ++tries)
            {
                index += step;
                if (index < 0 || index >= count)
                    break;
                if (selectable(index))
                {
                    highlighted = index;
                    if (highlighted < firstRow)
                        firstRow = highlighted;
                    else if (highlighted >= firstRow + visibleRows)
                        firstRow = highlighted - visibleRows + 1;
                    invalidRect(listRect);
                    break;
                }
            }
            return 1;
        }
        // All other keys are swallowed while the list is open.
        return 1;
    }

    const CRect& getListRect() const { return listRect; }

private:
    // This pointer stays valid because the menu remembers itself for as long as this popup is its
    // openPopup.
    COptionMenu* menu;
    CRect listRect;
    CCoord itemHeight;
    // An index into the full entry list, counting separators, or −1.
    int32 highlighted = -1;
    int32 firstRow = 0;
    int32 visibleRows = 1;
};

COptionMenu::COptionMenu(const CRect& size, IControlListener* listener, int32 tag, CBitmap* background,
                         CBitmap* backgroundWhenClicked, int32 style)
    : CParamDisplay(size, background, style), backgroundWhenClicked(backgroundWhenClicked)
{
    // CParamDisplay takes no listener or tag, so they are set here. The value range then follows
    // the entry count.
    setListener(listener);
    setTag(tag);
    if (backgroundWhenClicked != nullptr)
        backgroundWhenClicked->remember();
    updateRange();
}

COptionMenu::~COptionMenu()
{
    // Each entry in the list holds one reference, which is released here.
    for (CMenuItem* item : entries)
        item->forget();
    if (backgroundWhenClicked != nullptr)
        backgroundWhenClicked->forget();
}

void COptionMenu::updateRange()
{
    setMin(0.0f);
    // The value is the entry index, so the range is 0..count−1, and 0..0 when the menu is empty.
    setMax(static_cast<float>(std::max<int32>(0, getNbEntries() - 1)));
}

CMenuItem* COptionMenu::addEntry(CMenuItem* item, int32 index)
{
    if (item == nullptr)
        return nullptr;
    // A negative or past-the-end index appends the entry. The list takes over the caller's
    // reference without calling remember, and the two overloads below rely on this for the items
    // they create with new.
    if (index < 0 || index >= getNbEntries())
        entries.push_back(item);
    else
        entries.insert(entries.begin() + index, item);
    updateRange();
    invalid();
    return item;
}

CMenuItem* COptionMenu::addEntry(const char* title, int32 index, int32 itemFlags)
{
    return addEntry(new CMenuItem(title, itemFlags), index);
}

CMenuItem* COptionMenu::addSeparator(int32 index)
{
    return addEntry(new CMenuItem("", CMenuItem::kSeparator), index);
}

bool COptionMenu::removeEntry(int32 index)
{
    if (index < 0 || index >= getNbEntries())
        return false;
    // Releases the list's reference before dropping the pointer.
    entries[static_cast<size_t>(index)]->forget();
    entries.erase(entries.begin() + index);
    updateRange();
    invalid();
    return true;
}

bool COptionMenu::removeAllEntry()
{
    for (CMenuItem* item : entries)
        item->forget();
    entries.clear();
    updateRange();
    invalid();
    return true;
}

CMenuItem* COptionMenu::getEntry(int32 index) const
{
    return index >= 0 && index < getNbEntries() ? entries[static_cast<size_t>(index)] : nullptr;
}

int32 COptionMenu::getCurrentIndex(bool countSeparator) const
{
    // currentIndex is read and written through load/store. Without separator counting, each
    // separator before the current entry is subtracted, so in [A, separator, B, C] the current
    // index 3 becomes 2.
    const int32 current = currentIndex.load();
    if (countSeparator || current < 0)
        return current;
    int32 index = current;
    for (int32 i = 0; i < current && i < getNbEntries(); ++i)
        if (entries[static_cast<size_t>(i)]->isSeparator())
            --index;
    return index;
}

bool COptionMenu::setCurrent(int32 index, bool countSeparator)
{
    if (!countSeparator)
    {
        // Turn an index among the entries that are no separators into a list index.
        int32 seen = -1;
        // Finds the list position of the index-th entry that is not a separator. In [A, separator,
        // B, C], index 1 matches B at list position 2.
        for (int32 i = 0; i < getNbEntries(); ++i)
            if (!entries[static_cast<size_t>(i)]->isSeparator() && ++seen == index)
            {
                index = i;
                break;
            }
    }
    if (index < 0 || index >= getNbEntries())
        return false;
    currentIndex.store(index);
    // The value changes with the entry: the menu is redrawn at the next idle.
    CControl::setValue(static_cast<float>(index));
    return true;
}

bool COptionMenu::checkEntry(int32 index, bool state)
{
    CMenuItem* item = getEntry(index);
    // Separators cannot be checked.
    if (item == nullptr || item->isSeparator())
        return false;
    item->setChecked(state);
    return true;
}

bool COptionMenu::checkEntryAlone(int32 index)
{
    if (getEntry(index) == nullptr)
        return false;
    // Every entry, separators included, ends up unchecked except the one at index.
    for (int32 i = 0; i < getNbEntries(); ++i)
        entries[static_cast<size_t>(i)]->setChecked(i == index);
    return true;
}

bool COptionMenu::isCheckEntry(int32 index) const
{
    CMenuItem* item = getEntry(index);
    return item != nullptr && item->isChecked();
}

void COptionMenu::setValue(float newValue)
{
    // NaN, and values that round outside the entry list, leave the selection unchanged. For
    // example, 1.6 rounds to 2.
    if (std::isnan(newValue))
        return;
    const int32 index = static_cast<int32>(std::lround(newValue));
    if (index < 0 || index >= getNbEntries())
        return;
    currentIndex.store(index);
    // In multiple-check style, each selection flips that entry's check, so choosing it again
    // unchecks it.
    if (getStyle() & kMultipleCheckStyle)
        checkEntry(index, !isCheckEntry(index));
    CControl::setValue(static_cast<float>(index));
}

std::string COptionMenu::displayText() const
{
    CMenuItem* item = getCurrent();
    // With no current entry, or a separator, nothing is shown.
    return item != nullptr && !item->isSeparator() ? std::string(item->getTitle()) : std::string();
}

void COptionMenu::draw(CDrawContext* context)
{
    takeValueForDrawing();
    // While the list is open, the pressed bitmap replaces the normal background and frame.
    if (openPopup != nullptr && backgroundWhenClicked != nullptr)
        backgroundWhenClicked->draw(context, size);
    else
        drawBackAndFrame(context);
    drawText(context, displayText());
    setDirty(false);
}

CMouseEventResult COptionMenu::onMouseDown(CPoint&, const CButtonState& buttons)
{
    if (offerModifierClick(buttons))
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    if (!buttons.isLeftButton())
        return kMouseEventNotHandled;
    // The click is fully consumed here, because the open list takes over all later mouse events.
    popup();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

bool COptionMenu::popup()
{
    // Only one list can be open at a time, and an empty menu or a menu with no frame does not
    // open.
    if (frame == nullptr || openPopup != nullptr || entries.empty())
        return false;
    // Rows are at least 16 px high, or 1.6 times the font size if that is larger. A 12 pt font
    // gives ceil(19.2) = 20.
    const CCoord itemHeight = std::max<CCoord>(16, std::ceil(getFont()->getSize() * 1.6));
    CCoord widest = 0;
    for (CMenuItem* item : entries)
        widest = std::max(widest, getFont()->getStringWidth(item->getTitle()));
    const CRect frameSize = frame->getViewSize();
    // The list is at least as wide as the menu and as the widest title plus 30 px, but never wider
    // or taller than the frame.
    const CCoord width = std::min(frameSize.getWidth(), std::max(size.getWidth(), widest + 30));
    CCoord height = std::min(frameSize.getHeight(), itemHeight * getNbEntries() + 4);
    CPoint topLeft(size.left, size.bottom);
    localToFrame(topLeft);
    CPoint menuTop(size.left, size.top);
    localToFrame(menuTop);
    CCoord top = topLeft.y;
    // The list is placed below the menu first. If it does not fit, it goes above, and if that does
    // not fit either, it is aligned to the frame's bottom edge, but never above 0.
    if (top + height > frameSize.bottom)
        top = menuTop.y - height >= 0 ? menuTop.y - height : std::max<CCoord>(0, frameSize.bottom - height);
    // Shifts the list left so it stays within the frame's right edge.
    const CCoord left = std::min(std::max<CCoord>(0, topLeft.x), frameSize.right - width);
    const CRect listRect(left, top, left + width, top + height);
    openPopup = new COptionMenuPopup(frameSize, this, listRect, itemHeight);
    // The reference and the edit opened here are balanced by popupClosed or detachPopup, whichever
    // runs first.
    remember();
    beginEdit();
    frame->pushOverlay(openPopup);
    invalid();
    return true;
}

void COptionMenu::detachPopup(COptionMenuPopup* popupView)
{
    // The check against openPopup lets this run only once. popupClosed clears openPopup before
    // removing the overlay, so the popup's destructor then returns here without ending the edit or
    // forgetting a second time.
    if (openPopup == nullptr || openPopup != popupView)
        return;
    openPopup = nullptr;
    endEdit();
    forget();
}

void COptionMenu::popupClosed(int32 chosenIndex)
{
    if (openPopup == nullptr)
        return;
    COptionMenuPopup* closing = openPopup;
    // Cleared first so a destructor that runs during removeOverlay finds nothing to detach.
    // Without a frame, the popup is released directly.
    openPopup = nullptr;
    if (frame != nullptr)
        frame->removeOverlay(closing);
    else
        closing->forget();
    if (chosenIndex >= 0 && chosenIndex < getNbEntries())
    {
        // A valid choice goes through setValue, which may also toggle a check, and then the
        // listener is notified inside the still-open edit.
        setValue(static_cast<float>(chosenIndex));
        invalid();
        valueChanged();
    }
    invalid();
    endEdit();
    // Drops the reference taken in popup(). This may destroy the menu, which is why callers hold a
    // SharedPointer across this call.
    forget();
}
}  // namespace VSTGUI
