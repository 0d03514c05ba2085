// Views and containers. A view has a rectangle in its parent's coordinates, an area that
// takes the mouse, visibility, opacity and an optional background image. Containers hold
// views (and the one reference each was created with), draw them in order, and route mouse
// events to the topmost view under the mouse. Mouse positions handed to a view are in the
// same coordinates as its own rectangle.
#pragma once

#include <atomic>
#include <vector>

#include "platform/gui/GuiBase.h"
#include "platform/vst/AEffect.h"

namespace VSTGUI
{
class CBitmap;
class CDrawContext;
class CFrame;
class CViewContainer;

class CView : public CBaseObject
{
public:
    explicit CView(const CRect& size);
    ~CView() override;

    // Drawing, in the parent's coordinates. draw() shows the background image over the
    // view's rectangle; drawRect() is what containers call, with the part to update.
    virtual void draw(CDrawContext* context);
    virtual void drawRect(CDrawContext* context, const CRect& updateRect);

    // Mouse and keys. `where` is in the coordinates of the view's rectangle. Key handlers
    // answer 1 when they used the key and -1 when not.
    virtual CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons);
    // Wheel turned by distance steps (positive: away from the user); true when used.
    virtual bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons);
    virtual int32 onKeyDown(VstKeyCode& keyCode);
    virtual int32 onKeyUp(VstKeyCode& keyCode);
    // True when `where` lies in the area that takes the mouse.
    virtual bool hitTest(const CPoint& where, const CButtonState& buttons);

    // Keyboard focus: called by the frame when the view gets or loses it.
    virtual void takeFocus() {}
    virtual void looseFocus() {}
    void setWantsFocus(bool state) { wantsFocusFlag = state; }
    bool wantsFocus() const { return wantsFocusFlag; }

    const CRect& getViewSize() const { return size; }
    CRect& getViewSize(CRect& rect) const
    {
        rect = size;
        return rect;
    }
    CCoord getWidth() const { return size.getWidth(); }
    CCoord getHeight() const { return size.getHeight(); }
    // Moves or resizes the view; an area taking the mouse that equalled the old rectangle
    // follows it. Redraws both places when invalid is true.
    virtual void setViewSize(const CRect& rect, bool invalid = true);
    virtual void setMouseableArea(const CRect& rect) { mouseableArea = rect; }
    const CRect& getMouseableArea() const { return mouseableArea; }
    CRect& getMouseableArea(CRect& rect) const
    {
        rect = mouseableArea;
        return rect;
    }

    // Shows or hides the view (redrawn at the next idle). Any thread.
    virtual void setVisible(bool state);
    bool isVisible() const { return visible; }
    // Opacity 0..1 of the view and everything in it. Any thread.
    virtual void setAlphaValue(float alpha);
    float getAlphaValue() const { return alphaValue; }
    // A view that does not take the mouse lets clicks through to the views below it.
    virtual void setMouseEnabled(bool state) { mouseEnabled = state; }
    bool getMouseEnabled() const { return mouseEnabled; }

    // Marks the view for redrawing at the frame's next idle. Any thread may call it.
    virtual void setDirty(bool state = true) { dirty.store(state, std::memory_order_release); }
    virtual bool isDirty() const { return dirty.load(std::memory_order_acquire); }
    // Redraws the view's rectangle at the next idle. Any thread, while the view is in an
    // open frame.
    virtual void invalid();
    // Redraws rect (in the view's own coordinates, those of its rectangle) at the next idle.
    void invalidRect(const CRect& rect);

    // Background image (the view keeps its own reference).
    virtual void setBackground(CBitmap* bitmap);
    CBitmap* getBackground() const { return background; }
    virtual void setDisabledBackground(CBitmap* bitmap);
    CBitmap* getDisabledBackground() const { return disabledBackground; }

    CFrame* getFrame() const { return frame; }
    CViewContainer* getParentView() const { return parent; }
    bool isAttached() const { return parent != nullptr; }
    // Converts a point of the view's coordinates (its rectangle's) into frame coordinates
    // and back.
    CPoint& localToFrame(CPoint& point) const;
    CPoint& frameToLocal(CPoint& point) const;
    virtual bool isContainer() const { return false; }

    // Called by a container when it takes or lets go of the view.
    virtual bool attached(CViewContainer* parentView);
    virtual bool removed(CViewContainer* parentView);
    // Sets the frame the view (and what it holds) now belongs to.
    virtual void setFrame(CFrame* owner);

protected:
    CRect size;
    CRect mouseableArea;
    CViewContainer* parent = nullptr;
    CFrame* frame = nullptr;
    CBitmap* background = nullptr;
    CBitmap* disabledBackground = nullptr;
    // Visibility, opacity and mouse state may be changed from the thread on which a host
    // sets parameters (an editor dims a control when another one changes).
    std::atomic<bool> visible{true};
    std::atomic<bool> mouseEnabled{true};
    bool wantsFocusFlag = false;
    std::atomic<float> alphaValue{1.0f};
    std::atomic<bool> dirty{false};
};

class CViewContainer : public CView
{
public:
    explicit CViewContainer(const CRect& size);
    // Releases every view it holds.
    ~CViewContainer() override;

    // Takes over the caller's reference and shows view above the others; false (nothing
    // taken) when view is null or already in a container.
    virtual bool addView(CView* view);
    // The same, below `before` (on top when before is not a child).
    virtual bool addView(CView* view, CView* before);
    // Lets go of view, releasing it when withForget is true; false when it is no child.
    virtual bool removeView(CView* view, bool withForget = true);
    virtual bool removeAll(bool withForget = true);
    bool isChild(CView* view) const;
    int32 getNbViews() const { return static_cast<int32>(children.size()); }
    CView* getView(int32 index) const;
    // The topmost visible view under where (container coordinates), or null.
    CView* getViewAt(const CPoint& where) const;

    void setBackgroundColor(const CColor& color);
    const CColor& getBackgroundColor() const { return backgroundColor; }
    // kDrawFilled (default), kDrawStroked (one-pixel outline) or kDrawFilledAndStroked.
    void setBackgroundColorDrawStyle(CDrawStyle style);
    CDrawStyle getBackgroundColorDrawStyle() const { return backgroundColorDrawStyle; }

    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    // Background colour and image.
    virtual void drawBackgroundRect(CDrawContext* context, const CRect& updateRect);

    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;
    bool isContainer() const override { return true; }
    void setFrame(CFrame* owner) override;

    // Adds the frame rectangles of dirty visible views below this container to region and
    // clears their marks (frame idle).
    void collectDirtyViews(std::vector<CRect>& region);
    // Forgets a view that is going away from the mouse-down routing of this container and
    // those inside it.
    void forgetMouseTarget(CView* view);

protected:
    // Draws one child with its opacity, clipped to the update area (container coordinates).
    void drawChild(CDrawContext* context, CView* child, const CRect& updateRect);

    std::vector<CView*> children;
    CColor backgroundColor = kBlackCColor;
    CDrawStyle backgroundColorDrawStyle = kDrawFilled;
    // The child that took the last mouse-down; it gets the moves and the mouse-up.
    CView* mouseDownView = nullptr;
};
}  // namespace VSTGUI
