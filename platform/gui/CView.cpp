/*
 * Implements views and containers: a view keeps its rectangle, its area that takes the mouse, its
 * flags and its background images, and turns its own invalidations into frame-coordinate
 * rectangles handed to its frame. Containers keep children in drawing order (the last one on top)
 * and draw them translated into their own coordinates and clipped. They route a mouse-down to the
 * topmost child that is hit and remember that child for the moves and the mouse-up that follow.
 * Attaching and removing pass the frame pointer down through nested containers, and the frame's
 * idle gathers dirty marks through collectDirtyViews.
 */
#include "platform/gui/CView.h"

#include <algorithm>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

namespace VSTGUI
{
// ---- view ---------------------------------------------------------------------------------

CView::CView(const CRect& rect) : size(rect), mouseableArea(rect)
{
}

// Releases the references that setBackground and setDisabledBackground took.
CView::~CView()
{
    if (background != nullptr)
        background->forget();
    if (disabledBackground != nullptr)
        disabledBackground->forget();
}

void CView::draw(CDrawContext* context)
{
    if (background != nullptr)
        background->draw(context, size);
    // Drawing settles any pending mark, so collectDirtyViews does not report this view again.
    setDirty(false);
}

void CView::drawRect(CDrawContext* context, const CRect&)
{
    draw(context);
}

CMouseEventResult CView::onMouseDown(CPoint&, const CButtonState&)
{
    // This is neither handled nor the don't-need-moves answer, so a container offers the click to
    // the views below this one.
    return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseUp(CPoint&, const CButtonState&)
{
    return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseMoved(CPoint&, const CButtonState&)
{
    return kMouseEventNotImplemented;
}

bool CView::onWheel(const CPoint&, const float&, const CButtonState&)
{
    return false;
}

int32 CView::onKeyDown(VstKeyCode&)
{
    return -1;
}

int32 CView::onKeyUp(VstKeyCode&)
{
    return -1;
}

bool CView::hitTest(const CPoint& where, const CButtonState&)
{
    // Tests the mouseable area, not the rectangle; both are in the parent's coordinates.
    return mouseableArea.pointInside(where);
}

void CView::setViewSize(const CRect& rect, bool redraw)
{
    // Invalidating before and after the change redraws both the old place and the new one.
    if (redraw)
        invalid();
    // The area follows only when it equalled the old rectangle: with size and area both
    // (0,0,10,10), setViewSize(5,5,15,15) moves both, but an area of (2,2,8,8) stays where it is.
    if (mouseableArea == size)
        mouseableArea = rect;
    size = rect;
    if (redraw)
        invalid();
}

void CView::setVisible(bool state)
{
    // exchange hands back the old value, so only a real change redraws, and concurrent callers
    // race without tearing.
    if (visible.exchange(state) != state)
        invalid();
}

void CView::setAlphaValue(float alpha)
{
    // Clamped first, so 1.5 is stored as 1.0 and repeating it causes no redraw.
    alpha = std::min(1.0f, std::max(0.0f, alpha));
    if (alphaValue.exchange(alpha) != alpha)
        invalid();
}

void CView::invalid()
{
    invalidRect(size);
}

void CView::invalidRect(const CRect& rect)
{
    // A view that is not in a frame, or has no parent, has nowhere to report to, so the call is
    // dropped.
    if (frame == nullptr || parent == nullptr)
        return;
    // Both corners are converted: rect (10,10,20,20) in a container placed at (100,50) directly in
    // the frame becomes (110,60,120,70).
    CPoint topLeft(rect.left, rect.top);
    CPoint bottomRight(rect.right, rect.bottom);
    localToFrame(topLeft);
    localToFrame(bottomRight);
    CRect area(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    frame->invalidRect(area.normalize());
}

void CView::setBackground(CBitmap* bitmap)
{
    if (bitmap == background)
        return;
    // The new image is remembered before the old one is forgotten.
    if (bitmap != nullptr)
        bitmap->remember();
    if (background != nullptr)
        background->forget();
    background = bitmap;
    invalid();
}

void CView::setDisabledBackground(CBitmap* bitmap)
{
    if (bitmap == disabledBackground)
        return;
    if (bitmap != nullptr)
        bitmap->remember();
    if (disabledBackground != nullptr)
        disabledBackground->forget();
    disabledBackground = bitmap;
    invalid();
}

// A view's rectangle is in its parent's coordinates; a container's children are in the
// container's own (its top-left corner is their origin), up to the frame, whose origin is 0.
CPoint& CView::localToFrame(CPoint& point) const
{
    // Every ancestor container except the top one (the frame) adds its top-left, because children
    // are placed relative to their container's corner.
    const CView* view = this;
    while (view->parent != nullptr)
    {
        const CView* container = view->parent;
        if (container->parent != nullptr)
            point.offset(container->size.left, container->size.top);
        view = container;
    }
    return point;
}

CPoint& CView::frameToLocal(CPoint& point) const
{
    // The frame position of this view's coordinate origin; subtracting it reverses localToFrame.
    CPoint origin(0, 0);
    localToFrame(origin);
    point -= origin;
    return point;
}

bool CView::attached(CViewContainer* parentView)
{
    parent = parentView;
    CFrame* owner = nullptr;
    // A parent with no parent of its own is the top level: the owner is that parent if it is a
    // CFrame, null otherwise. Deeper parents pass on their own frame.
    if (parentView != nullptr)
        owner = parentView->getParentView() == nullptr ? dynamic_cast<CFrame*>(parentView) : parentView->getFrame();
    setFrame(owner);
    // Runs after setFrame, so the area is reported to the new frame.
    invalid();
    return true;
}

bool CView::removed(CViewContainer*)
{
    // Invalidates while frame and parent are still set, so the area the view covered is redrawn;
    // after they are cleared, invalid() does nothing.
    invalid();
    if (frame != nullptr)
        frame->onViewRemoved(this);
    setFrame(nullptr);
    parent = nullptr;
    return true;
}

void CView::setFrame(CFrame* owner)
{
    frame = owner;
}

// ---- container ----------------------------------------------------------------------------

CViewContainer::CViewContainer(const CRect& rect) : CView(rect)
{
}

CViewContainer::~CViewContainer()
{
    for (CView* child : children)
    {
        // Each child is told it was removed before its reference is released.
        child->removed(this);
        child->forget();
    }
    children.clear();
}

bool CViewContainer::addView(CView* view)
{
    return addView(view, nullptr);
}

bool CViewContainer::addView(CView* view, CView* before)
{
    // Nothing is taken on rejection; the caller keeps its reference.
    if (view == nullptr || view->isAttached() || view == this)
        return false;
    // A `before` that is not found yields end(), so the view goes on top.
    auto position = std::find(children.begin(), children.end(), before);
    children.insert(position, view);
    view->attached(this);
    return true;
}

bool CViewContainer::removeView(CView* view, bool withForget)
{
    auto position = std::find(children.begin(), children.end(), view);
    if (position == children.end())
        return false;
    children.erase(position);
    // Clears this view as a pending mouse target here and in nested containers before it can be
    // released.
    forgetMouseTarget(view);
    view->removed(this);
    if (withForget)
        view->forget();
    return true;
}

bool CViewContainer::removeAll(bool withForget)
{
    std::vector<CView*> leaving;
    // The list is emptied before any callback runs, so removed() and the frame see the container
    // already without these children.
    leaving.swap(children);
    mouseDownView = nullptr;
    for (CView* child : leaving)
    {
        child->removed(this);
        if (withForget)
            child->forget();
    }
    return true;
}

bool CViewContainer::isChild(CView* view) const
{
    return std::find(children.begin(), children.end(), view) != children.end();
}

CView* CViewContainer::getView(int32 index) const
{
    return index >= 0 && index < getNbViews() ? children[static_cast<size_t>(index)] : nullptr;
}

CView* CViewContainer::getViewAt(const CPoint& where) const
{
    // `where` is in this container's rectangle's coordinates; subtracting its top-left gives the
    // children's. This test uses the rectangle and ignores the mouseable area and mouse enabling.
    const CPoint local(where.x - size.left, where.y - size.top);
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if ((*it)->isVisible() && (*it)->getViewSize().pointInside(local))
            return *it;
    return nullptr;
}

void CViewContainer::setBackgroundColor(const CColor& color)
{
    if (color == backgroundColor)
        return;
    backgroundColor = color;
    invalid();
}

void CViewContainer::setBackgroundColorDrawStyle(CDrawStyle style)
{
    if (style == backgroundColorDrawStyle)
        return;
    backgroundColorDrawStyle = style;
    invalid();
}

void CViewContainer::drawBackgroundRect(CDrawContext* context, const CRect&)
{
    // Children's coordinates: drawRect has already translated the context to the container's
    // corner.
    const CRect local(0, 0, size.getWidth(), size.getHeight());
    // A fully transparent colour skips the fill.
    if (backgroundColor.alpha > 0)
    {
        context->setFillColor(backgroundColor);
        context->setFrameColor(backgroundColor);
        context->setLineWidth(1);
        context->setDrawMode(kAliasing);
        context->drawRect(local, backgroundColorDrawStyle);
    }
    if (background != nullptr)
        background->draw(context, local);
}

void CViewContainer::drawChild(CDrawContext* context, CView* child, const CRect& updateRect)
{
    CRect area = child->getViewSize();
    // A normalized copy, so rectangles with swapped corners still pass the overlap test.
    area.normalize();
    if (!child->isVisible() || child->getAlphaValue() <= 0 || !area.rectOverlap(updateRect))
        return;
    CRect childUpdate = updateRect;
    childUpdate.bound(area);
    context->saveGlobalState();
    // Opacity multiplies down the tree: a 0.5 child inside a 0.5 container draws at 0.25.
    context->setGlobalAlpha(context->getGlobalAlpha() * child->getAlphaValue());
    child->drawRect(context, childUpdate);
    context->restoreGlobalState();
    child->setDirty(false);
}

void CViewContainer::drawRect(CDrawContext* context, const CRect& updateRect)
{
    context->saveGlobalState();
    // Example: a 200x100 container at (100,50) given updateRect (90,40,150,80) gets local
    // (-10,-10,50,30), bounded to (0,0,50,30) and clipped to it.
    context->translate(size.getTopLeft());
    CRect local = updateRect;
    local.offset(-size.left, -size.top);
    local.bound(CRect(0, 0, size.getWidth(), size.getHeight()));
    context->setClipRect(local);
    drawBackgroundRect(context, local);
    // Children are copied first: drawing never changes the list, but a view may be
    // released by its own drawing code's callbacks in a derived container.
    const std::vector<CView*> drawing = children;
    for (CView* child : drawing)
        drawChild(context, child, local);
    context->restoreGlobalState();
    setDirty(false);
}

CMouseEventResult CViewContainer::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    const CPoint local(where.x - size.left, where.y - size.top);
    mouseDownView = nullptr;
    // A reversed copy, topmost first; handlers may change the list, and the isChild check skips
    // views removed meanwhile.
    const std::vector<CView*> candidates(children.rbegin(), children.rend());
    for (CView* child : candidates)
    {
        if (!isChild(child) || !child->isVisible() || !child->getMouseEnabled() || !child->hitTest(local, buttons))
            continue;
        // Keeps the child alive through its own handler even if that handler removes it.
        SharedPointer<CView> keep(child);
        CPoint childWhere = local;
        const CMouseEventResult result = child->onMouseDown(childWhere, buttons);
        if (result == kMouseEventHandled)
        {
            // A child that removed itself while handling the click is not remembered.
            if (isChild(child))
                mouseDownView = child;
            return kMouseEventHandled;
        }
        // Consumes the click without remembering a target, so no moves or mouse-up follow.
        if (result == kMouseDownEventHandledButDontNeedMovedOrUpEvents)
            return result;
        // Not handled: the views below get their chance.
    }
    return kMouseEventNotHandled;
}

CMouseEventResult CViewContainer::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    // The mouse-up goes to the remembered child wherever the pointer now is.
    if (mouseDownView == nullptr)
        return kMouseEventNotHandled;
    SharedPointer<CView> target(mouseDownView);
    // Cleared before the call, so a re-entrant event cannot reach this child a second time.
    mouseDownView = nullptr;
    CPoint local(where.x - size.left, where.y - size.top);
    target->onMouseUp(local, buttons);
    return kMouseEventHandled;
}

CMouseEventResult CViewContainer::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (mouseDownView == nullptr)
        return kMouseEventNotHandled;
    SharedPointer<CView> target(mouseDownView);
    CPoint local(where.x - size.left, where.y - size.top);
    const CMouseEventResult result = target->onMouseMoved(local, buttons);
    // A child without its own move handler still counts as taking the move while the button is
    // held.
    return result == kMouseEventNotImplemented ? kMouseEventHandled : result;
}

bool CViewContainer::onWheel(const CPoint& where, const float& distance, const CButtonState& buttons)
{
    const CPoint local(where.x - size.left, where.y - size.top);
    const std::vector<CView*> candidates(children.rbegin(), children.rend());
    // Same topmost-first search as a mouse-down, but no target is remembered.
    for (CView* child : candidates)
    {
        if (!isChild(child) || !child->isVisible() || !child->getMouseEnabled() || !child->hitTest(local, buttons))
            continue;
        SharedPointer<CView> keep(child);
        if (child->onWheel(local, distance, buttons))
            return true;
    }
    return false;
}

void CViewContainer::setFrame(CFrame* owner)
{
    CView::setFrame(owner);
    // Recursion through nested containers' setFrame reaches every descendant.
    for (CView* child : children)
        child->setFrame(owner);
}

void CViewContainer::collectDirtyViews(std::vector<CRect>& region)
{
    for (CView* child : children)
    {
        // An invisible child's mark is dropped and its children are not visited.
        if (!child->isVisible())
        {
            child->setDirty(false);
            continue;
        }
        if (child->isDirty())
        {
            child->setDirty(false);
            const CRect& rect = child->getViewSize();
            CPoint topLeft(rect.left, rect.top);
            CPoint bottomRight(rect.right, rect.bottom);
            child->localToFrame(topLeft);
            child->localToFrame(bottomRight);
            CRect area(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
            region.push_back(area.normalize());
        }
        // Containers are searched whether or not they are dirty themselves, since a clean
        // container can hold dirty children.
        if (child->isContainer())
            static_cast<CViewContainer*>(child)->collectDirtyViews(region);
    }
}

void CViewContainer::forgetMouseTarget(CView* view)
{
    if (mouseDownView == view)
        mouseDownView = nullptr;
    // Searches nested containers as well, since the view may be a mouse target there too.
    for (CView* child : children)
        if (child->isContainer())
            static_cast<CViewContainer*>(child)->forgetMouseTarget(view);
}
}  // namespace VSTGUI
