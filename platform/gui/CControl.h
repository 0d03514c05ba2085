// Controls: views with a value, a tag and a listener. The value lies between a minimum and
// a maximum (0 and 1 unless set); the normalised value maps that range onto 0..1. A user
// gesture reports, in order, begin of edit, each value change, end of edit, to the
// listener and to the frame's editor. Setting a value from code reports nothing.
#pragma once

#include <atomic>

#include "platform/gui/CView.h"

namespace VSTGUI
{
class CControl;

// Receives a control's reports. Only valueChanged must be written.
class IControlListener
{
public:
    virtual ~IControlListener() = default;
    virtual void valueChanged(CControl* control) = 0;
    // A click with a modifier key or another button than the left one; a non-zero answer
    // tells the control the listener took the click.
    virtual int32 controlModifierClicked(CControl*, CButtonState) { return 0; }
    virtual void controlBeginEdit(CControl*) {}
    virtual void controlEndEdit(CControl*) {}
    virtual void controlTagWillChange(CControl*) {}
    virtual void controlTagDidChange(CControl*) {}
};
// The name the earlier editors use for the same listener.
typedef IControlListener CControlListener;

class CControl : public CView
{
public:
    CControl(const CRect& size, IControlListener* listener = nullptr, int32 tag = -1, CBitmap* background = nullptr);

    // The value in the control's range. Any thread may set it; the control is redrawn at
    // the frame's next idle when it changed.
    virtual void setValue(float value);
    virtual float getValue() const { return value.load(std::memory_order_acquire); }
    // The value mapped from or onto 0..1.
    virtual void setValueNormalized(float normalized);
    virtual float getValueNormalized() const;
    virtual void setMin(float minimum) { vmin = minimum; }
    float getMin() const { return vmin; }
    virtual void setMax(float maximum) { vmax = maximum; }
    float getMax() const { return vmax; }
    float getRange() const { return vmax - vmin; }
    // The value the reset gesture (Ctrl+click) restores.
    virtual void setDefaultValue(float newDefault) { defaultValue = newDefault; }
    float getDefaultValue() const { return defaultValue; }
    // Keeps the value inside the range.
    virtual void bounceValue();

    virtual void setTag(int32 newTag);
    int32 getTag() const { return tag; }
    virtual void setListener(IControlListener* newListener) { listener = newListener; }
    IControlListener* getListener() const { return listener; }
    // Change per wheel step, in normalised units.
    void setWheelInc(float increment) { wheelIncrement = increment; }
    float getWheelInc() const { return wheelIncrement; }

    // A gesture starts / ends: tells the listener and the frame's editor. Nested calls
    // count; only the outermost reach them.
    virtual void beginEdit();
    virtual void endEdit();
    bool isEditing() const { return editDepth > 0; }
    // Reports the current value to the listener.
    virtual void valueChanged();

    // The reset gesture: with Ctrl held, sets the default value and reports it as one
    // complete gesture; true when it did.
    bool checkDefaultValue(const CButtonState& buttons);
    // Hands a modified click to the listener first; true when the listener took it.
    bool offerModifierClick(const CButtonState& buttons);

    // Dirty while marked so or while the value differs from the one last drawn (so a value
    // set from another thread needs no more than the value itself).
    bool isDirty() const override;
    void setDirty(bool state = true) override;
    // Draws the control and counts the value it had when drawing began as shown.
    void drawRect(CDrawContext* context, const CRect& updateRect) override;

    // Mouse wheel: moves the value by the wheel increment per step.
    bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;

    // The value to draw now (drawRect counts the value as shown once the drawing is done).
    float takeValueForDrawing();
    // The image to draw: the disabled one when there is one and the mouse is off.
    CBitmap* getDrawBackground() const;

protected:

    IControlListener* listener;
    int32 tag;
    std::atomic<float> value{0.0f};
    float vmin = 0.0f;
    float vmax = 1.0f;
    float defaultValue = 0.5f;
    float wheelIncrement = 0.1f;
    int32 editDepth = 0;
    // The value last drawn; the control is dirty while value and drawnValue differ.
    std::atomic<float> drawnValue{-1.0e30f};
};
}  // namespace VSTGUI
