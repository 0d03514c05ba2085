/*
 * Keeps a control's value, maps it to and from its range, tracks edit gestures and decides when to
 * redraw. The value is atomic, so setValue may run on any thread. isDirty compares the value with
 * drawnValue, which drawRect stores, so a change needs no separate dirty mark. beginEdit and
 * endEdit nest through editDepth, and only the outermost pair reaches the listener and the editor.
 * checkDefaultValue and onWheel wrap their change in a full begin, change, end sequence.
 */
#include "platform/gui/CControl.h"

#include <algorithm>
#include <cmath>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/Editors.h"

namespace VSTGUI
{
CControl::CControl(const CRect& size, IControlListener* listener, int32 tag, CBitmap* bitmap)
    : CView(size), listener(listener), tag(tag)
{
    if (bitmap != nullptr)
        setBackground(bitmap);
}

void CControl::setValue(float newValue)
{
    // NaN is ignored. The value is not clamped here; bounceValue does that.
    if (std::isnan(newValue))
        return;
    value.store(newValue, std::memory_order_release);
}

void CControl::setValueNormalized(float normalized)
{
    if (std::isnan(normalized))
        return;
    // With vmin 20 and vmax 120, an input of 0.25 gives 20 + 0.25 * 100 = 45. An input of 1.4 is
    // clamped to 1 and gives 120.
    normalized = std::min(1.0f, std::max(0.0f, normalized));
    setValue(vmin + normalized * (vmax - vmin));
}

float CControl::getValueNormalized() const
{
    const float range = vmax - vmin;
    // A zero range gives 0 and so avoids dividing by zero. The result is not clamped: a value
    // below vmin gives a result below 0.
    if (range == 0.0f)
        return 0.0f;
    return (getValue() - vmin) / range;
}

void CControl::bounceValue()
{
    // Taking the min and max keeps this correct when vmin is above vmax.
    const float lowest = std::min(vmin, vmax);
    const float highest = std::max(vmin, vmax);
    const float current = getValue();
    if (current < lowest)
        setValue(lowest);
    else if (current > highest)
        setValue(highest);
}

void CControl::setTag(int32 newTag)
{
    // The listener sees the old tag in controlTagWillChange and the new tag in
    // controlTagDidChange.
    if (listener != nullptr)
        listener->controlTagWillChange(this);
    tag = newTag;
    if (listener != nullptr)
        listener->controlTagDidChange(this);
}

void CControl::beginEdit()
{
    // Post-increment means that only the step from depth 0 to 1 goes on to notify.
    if (editDepth++ > 0)
        return;
    // Holds a reference while the listener and the editor are called.
    SharedPointer<CControl> keep(this);
    if (listener != nullptr)
        listener->controlBeginEdit(this);
    if (frame != nullptr && frame->getEditor() != nullptr)
        frame->getEditor()->beginEdit(tag);
}

void CControl::endEdit()
{
    // An endEdit with no matching beginEdit is ignored, so the depth never goes below 0.
    if (editDepth == 0 || --editDepth > 0)
        return;
    SharedPointer<CControl> keep(this);
    if (listener != nullptr)
        listener->controlEndEdit(this);
    if (frame != nullptr && frame->getEditor() != nullptr)
        frame->getEditor()->endEdit(tag);
}

void CControl::valueChanged()
{
    if (listener != nullptr)
        listener->valueChanged(this);
}

bool CControl::checkDefaultValue(const CButtonState& buttons)
{
    // The left button and Ctrl are both required. Otherwise nothing changes and false is returned.
    if (!buttons.isLeftButton() || (buttons & kControl) == 0)
        return false;
    SharedPointer<CControl> keep(this);
    beginEdit();
    setValue(defaultValue);
    valueChanged();
    endEdit();
    return true;
}

bool CControl::offerModifierClick(const CButtonState& buttons)
{
    // A left click with only Ctrl held is not offered here; checkDefaultValue handles it.
    const bool modified = !buttons.isLeftButton() || (buttons & (kShift | kAlt)) != 0;
    return modified && listener != nullptr && listener->controlModifierClicked(this, buttons) != 0;
}

bool CControl::isDirty() const
{
    // The comparison is exact. drawnValue starts at -1e30, so a new control is dirty until its
    // first draw.
    return CView::isDirty() || drawnValue.load(std::memory_order_acquire) != getValue();
}

void CControl::setDirty(bool state)
{
    CView::setDirty(state);
}

void CControl::drawRect(CDrawContext* context, const CRect&)
{
    const float shown = getValue();
    draw(context);
    // A value set while drawing keeps the control dirty for the next idle.
    drawnValue.store(shown, std::memory_order_release);
}

float CControl::takeValueForDrawing()
{
    return getValue();
}

bool CControl::onWheel(const CPoint&, const float& distance, const CButtonState& buttons)
{
    if (!getMouseEnabled())
        return false;
    // With increment 0.1, one step and Shift held, the move is 0.01 normalised. In a 20..120 range
    // that moves the value by 1.
    float step = wheelIncrement * distance;
    if (buttons & kShift)
        step *= 0.1f;
    SharedPointer<CControl> keep(this);
    beginEdit();
    const float before = getValue();
    setValueNormalized(getValueNormalized() + step);
    // When the value is already at a limit and the clamp keeps it there, valueChanged is skipped.
    // The begin and end reports are still sent.
    if (getValue() != before)
        valueChanged();
    endEdit();
    return true;
}

CBitmap* CControl::getDrawBackground() const
{
    // The disabled image replaces the background only while the mouse is turned off for this
    // control.
    if (disabledBackground != nullptr && !getMouseEnabled())
        return disabledBackground;
    return background;
}
}  // namespace VSTGUI
