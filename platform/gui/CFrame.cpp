/*
 * Acts as the root view of an editor: it owns an offscreen cairo image (the backbuffer) and, when
 * one is given, an X11 window that shows it. Views and other callers mark areas dirty through
 * invalidRect(), under a lock, or by flagging views. idle() first pumps window events and then
 * repaints the gathered areas into the backbuffer and presents them. A modal view and a stack of
 * overlays sit outside the children; they are drawn above them and take the mouse exclusively,
 * while the focus view gets keys first. open() must come before anything draws, and close()
 * releases the frame's own reference.
 */
#include "platform/gui/CFrame.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/DrawingLibraries.h"
#include "platform/gui/Editors.h"
#include "platform/gui/X11Window.h"

namespace VSTGUI
{
namespace
{
// More separate areas than this are redrawn as one.
constexpr size_t kMaxPaintRects = 8;

bool contains(CView* outer, CView* inner)
{
    // Also true when inner is outer itself.
    for (CView* view = inner; view != nullptr; view = view->getParentView())
        if (view == outer)
            return true;
    return false;
}

// Joins overlapping areas until none overlap (or there are too many to keep apart).
std::vector<CRect> mergeRegion(std::vector<CRect> rects)
{
    bool merged = true;
    while (merged)
    {
        merged = false;
        // Starts over after every merge, because a grown rectangle can overlap ones already
        // checked: (0,0,10,10) and (5,5,20,20) become (0,0,20,20).
        for (size_t i = 0; i < rects.size() && !merged; ++i)
            for (size_t j = i + 1; j < rects.size(); ++j)
                if (rects[i].rectOverlap(rects[j]))
                {
                    rects[i].unite(rects[j]);
                    rects.erase(rects.begin() + static_cast<long>(j));
                    merged = true;
                    break;
                }
    }
    if (rects.size() > kMaxPaintRects)
    {
        CRect all;
        for (const CRect& rect : rects)
            all.unite(rect);
        rects.assign(1, all);
    }
    return rects;
}
}  // namespace

CFrame::CFrame(const CRect& rect, VSTGUIEditorInterface* editor)
    : CViewContainer(CRect(0, 0, rect.getWidth(), rect.getHeight())), editor(editor)
{
    // Views find their frame through this member, and the root points at itself.
    frame = this;
}

CFrame::CFrame(const CRect& rect, void* systemWindow, VSTGUIEditorInterface* editor) : CFrame(rect, editor)
{
    open(systemWindow);
}

CFrame::~CFrame()
{
    // The window goes first, so no event can reach views while they are being removed.
    window.reset();
    removeAll(true);
    if (backbuffer != nullptr)
        cairo_surface_destroy(backbuffer);
    frame = nullptr;
}

unsigned long CFrame::getWindowId() const
{
    return window != nullptr ? window->id() : 0;
}

bool CFrame::open(void* systemWindow, int32)
{
    if (isOpen())
        return hasWindow() || systemWindow == nullptr;
    if (!drawingLibrariesAvailable())
        return false;
    const int width = static_cast<int>(size.getWidth());
    const int height = static_cast<int>(size.getHeight());
    // At least 1×1, since cairo needs a non-empty surface.
    backbuffer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, width), std::max(1, height));
    if (systemWindow != nullptr)
    {
        std::string error;
        window = X11Window::create(reinterpret_cast<unsigned long>(systemWindow), std::max(1, width),
                                   std::max(1, height), error);
        // A failed window is reported while the backbuffer is kept, so the frame still draws
        // offscreen but open() returns false.
        if (window == nullptr)
            std::fprintf(stderr, "editor window not opened: %s\n", error.c_str());
    }
    // Everything is drawn once now, so the window has its picture before the first idle.
    std::vector<CRect> discard;
    // Dirty flags are cleared and the areas dropped, because the full paint below covers them.
    collectDirtyViews(discard);
    paint({CRect(0, 0, size.getWidth(), size.getHeight())});
    return systemWindow == nullptr || window != nullptr;
}

void CFrame::close()
{
    // Inside handleEvents() the window cannot be destroyed under its own event loop. It is parked
    // until idle() returns from that call.
    if (handlingEvents)
        retiredWindow = std::move(window);
    else
        window.reset();
    removeAll(true);
    if (backbuffer != nullptr)
        cairo_surface_destroy(backbuffer);
    backbuffer = nullptr;
    forget();
}

void CFrame::idle()
{
    if (!isOpen())
        return;
    // Event handlers may close the frame and drop the last reference, so one is held here, and
    // isOpen() is checked again afterwards.
    SharedPointer<CFrame> keep(this);
    if (window != nullptr)
    {
        handlingEvents = true;
        window->handleEvents(*this);
        handlingEvents = false;
        retiredWindow.reset();
    }
    if (!isOpen())
        return;
    std::vector<CRect> region;
    {
        std::lock_guard<std::mutex> guard(dirtyRegionLock);
        // Taken by swap under the lock, so that invalidRect() callers on other threads wait only
        // for the swap.
        region.swap(dirtyRegion);
    }
    collectDirtyViews(region);
    // The modal view and overlays are not children, so their dirty parts are gathered separately.
    if (modalView != nullptr)
    {
        if (modalView->isDirty())
            region.push_back(modalView->getViewSize());
        if (modalView->isContainer())
            static_cast<CViewContainer*>(modalView)->collectDirtyViews(region);
    }
    for (CView* overlay : overlays)
    {
        if (overlay->isDirty())
            region.push_back(overlay->getViewSize());
        if (overlay->isContainer())
            static_cast<CViewContainer*>(overlay)->collectDirtyViews(region);
    }
    if (!region.empty())
        paint(region);
}

void CFrame::paint(const std::vector<CRect>& rects)
{
    if (backbuffer == nullptr)
        return;
    const CRect bounds(0, 0, size.getWidth(), size.getHeight());
    std::vector<CRect> areas;
    for (CRect rect : rects)
    {
        // Areas are rounded to whole pixels and kept inside the frame, and empty ones are dropped.
        rect.makeIntegral().bound(bounds);
        if (!rect.isEmpty())
            areas.push_back(rect);
    }
    areas = mergeRegion(areas);
    if (areas.empty())
        return;
    cairo_t* cairo = cairo_create(backbuffer);
    {
        CDrawContext context(cairo);
        lastPaintArea = CRect();
        for (const CRect& area : areas)
        {
            context.saveGlobalState();
            context.setClipRect(area);
            // Under everything: opaque black, so the image never shows through the window.
            cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_rgba(cairo, 0, 0, 0, 1);
            cairo_paint(cairo);
            cairo_set_operator(cairo, CAIRO_OPERATOR_OVER);
            drawRect(&context, area);
            context.restoreGlobalState();
            // Records the union of what this paint covered.
            lastPaintArea.unite(area);
        }
    }
    cairo_destroy(cairo);
    // Flushed before the window reads the pixels.
    cairo_surface_flush(backbuffer);
    ++paintCount;
    if (window != nullptr)
        window->present(backbuffer, areas);
}

void CFrame::drawLayers(CDrawContext* context, const CRect& updateRect)
{
    if (modalView != nullptr)
        drawChild(context, modalView, updateRect);
    // Copied because drawing may add or remove overlays.
    const std::vector<CView*> drawing = overlays;
    for (CView* overlay : drawing)
        drawChild(context, overlay, updateRect);
}

void CFrame::drawRect(CDrawContext* context, const CRect& updateRect)
{
    // The frame's origin is the drawing origin: no translation.
    context->saveGlobalState();
    context->setClipRect(updateRect);
    drawBackgroundRect(context, updateRect);
    // Copied for the same reason: a child's draw may change the child list.
    const std::vector<CView*> drawing = children;
    for (CView* child : drawing)
        drawChild(context, child, updateRect);
    drawLayers(context, updateRect);
    context->restoreGlobalState();
    setDirty(false);
}

cairo_surface_t* CFrame::renderSnapshot()
{
    const CRect all(0, 0, size.getWidth(), size.getHeight());
    if (backbuffer != nullptr)
    {
        // The window's image is brought up to date by a full redraw and copied.
        std::vector<CRect> discard;
        // The full paint makes pending dirty areas and flags moot, so they are cleared first.
        collectDirtyViews(discard);
        {
            std::lock_guard<std::mutex> guard(dirtyRegionLock);
            dirtyRegion.clear();
        }
        paint({all});
    }
    // The caller owns the returned surface and must destroy it, as saveSnapshot() does.
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, static_cast<int>(all.right)),
                                                        std::max(1, static_cast<int>(all.bottom)));
    cairo_t* cairo = cairo_create(image);
    if (backbuffer != nullptr)
    {
        cairo_set_source_surface(cairo, backbuffer, 0, 0);
        cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cairo);
    }
    else
    {
        cairo_set_source_rgba(cairo, 0, 0, 0, 1);
        cairo_paint(cairo);
        CDrawContext context(cairo);
        drawRect(&context, all);
    }
    cairo_destroy(cairo);
    cairo_surface_flush(image);
    return image;
}

bool CFrame::saveSnapshot(const std::string& pngPath)
{
    cairo_surface_t* image = renderSnapshot();
    const bool written = cairo_surface_write_to_png(image, pngPath.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(image);
    return written;
}

void CFrame::windowExposed(const CRect& rect)
{
    // Only copies the existing picture to the window; nothing is redrawn.
    if (window != nullptr && backbuffer != nullptr)
        window->present(backbuffer, {rect});
}

void CFrame::invalidRect(const CRect& rect)
{
    // Ignored until open(), since there is nothing to repaint yet.
    if (backbuffer == nullptr)
        return;
    CRect area = rect;
    area.normalize().makeIntegral().bound(CRect(0, 0, size.getWidth(), size.getHeight()));
    if (area.isEmpty())
        return;
    std::lock_guard<std::mutex> guard(dirtyRegionLock);
    // Skipped when an area already queued contains it, so repeated invalidation of one view does
    // not grow the list.
    for (const CRect& known : dirtyRegion)
        if (known.left <= area.left && known.top <= area.top && known.right >= area.right &&
            known.bottom >= area.bottom)
            return;
    dirtyRegion.push_back(area);
    // Past 64 queued areas they are merged, which bounds the list between paints.
    if (dirtyRegion.size() > 64)
        dirtyRegion = mergeRegion(dirtyRegion);
}

void CFrame::invalid()
{
    invalidRect(CRect(0, 0, size.getWidth(), size.getHeight()));
}

void CFrame::setViewSize(const CRect& rect, bool redraw)
{
    const CRect newSize(0, 0, rect.getWidth(), rect.getHeight());
    // Only the size is kept, and the origin stays 0,0. The editor may veto the change.
    if (newSize == size || (editor != nullptr && !editor->beforeSizeChange(newSize, size)))
        return;
    size = newSize;
    mouseableArea = newSize;
    if (backbuffer != nullptr)
    {
        // The new backbuffer starts cleared. Without redraw, it shows nothing until something
        // invalidates it.
        cairo_surface_destroy(backbuffer);
        backbuffer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, static_cast<int>(size.getWidth())),
                                                std::max(1, static_cast<int>(size.getHeight())));
        if (window != nullptr)
            window->resize(static_cast<int>(size.getWidth()), static_cast<int>(size.getHeight()));
        if (redraw)
            invalid();
    }
}

// ---- events -------------------------------------------------------------------------------

bool CFrame::dispatchToLayer(CView* layer, CPoint& where, const CButtonState& buttons)
{
    if (!layer->isVisible() || !layer->getMouseEnabled() || !layer->hitTest(where, buttons))
        return false;
    SharedPointer<CView> keep(layer);
    CPoint at = where;
    const CMouseEventResult result = layer->onMouseDown(at, buttons);
    // Only a layer that wants the whole gesture (kMouseEventHandled) receives the later moves and
    // the release.
    if (result == kMouseEventHandled && (layer == modalView || std::find(overlays.begin(), overlays.end(), layer) !=
                                                                   overlays.end()))
        layerMouseTarget = layer;
    return result == kMouseEventHandled || result == kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult CFrame::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    mouseLocation = where;
    mouseButtons = buttons;
    SharedPointer<CFrame> keep(this);
    // Any earlier capture is dropped, so each press routes afresh.
    layerMouseTarget = nullptr;
    mouseDownView = nullptr;
    // A click outside the view that has the keyboard ends its edit.
    if (focusView != nullptr)
    {
        CPoint local = where;
        focusView->frameToLocal(local);
        if (!focusView->getViewSize().pointInside(local))
            setFocusView(nullptr);
    }
    // The top overlay takes precedence over the modal view.
    if (CView* layer = getTopOverlay() != nullptr ? getTopOverlay() : modalView)
    {
        // Above everything: the layer alone takes the mouse; clicks beside it go nowhere.
        dispatchToLayer(layer, where, buttons);
        return kMouseEventHandled;
    }
    return CViewContainer::onMouseDown(where, buttons);
}

CMouseEventResult CFrame::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    mouseLocation = where;
    mouseButtons = buttons;
    SharedPointer<CFrame> keep(this);
    if (layerMouseTarget != nullptr)
    {
        SharedPointer<CView> target(layerMouseTarget);
        CPoint at = where;
        target->onMouseMoved(at, buttons);
        return kMouseEventHandled;
    }
    // Hover with no button held and no press in progress goes to the top overlay only; with
    // buttons held, or with no overlay, the container handles it.
    if (mouseDownView == nullptr && buttons.getButtonState() == 0)
    {
        // Hovering: the top overlay follows the mouse (a menu's highlighted entry).
        if (CView* overlay = getTopOverlay())
        {
            SharedPointer<CView> target(overlay);
            CPoint at = where;
            target->onMouseMoved(at, buttons);
            return kMouseEventHandled;
        }
        return kMouseEventNotHandled;
    }
    return CViewContainer::onMouseMoved(where, buttons);
}

CMouseEventResult CFrame::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    mouseLocation = where;
    // After a release only the modifiers remain as held.
    mouseButtons = CButtonState(buttons.getModifierState());
    SharedPointer<CFrame> keep(this);
    if (layerMouseTarget != nullptr)
    {
        SharedPointer<CView> target(layerMouseTarget);
        // Cleared before the call, so a handler that starts a new gesture is not overwritten.
        layerMouseTarget = nullptr;
        CPoint at = where;
        target->onMouseUp(at, buttons);
        return kMouseEventHandled;
    }
    return CViewContainer::onMouseUp(where, buttons);
}

bool CFrame::onWheel(const CPoint& where, const float& distance, const CButtonState& buttons)
{
    mouseLocation = where;
    SharedPointer<CFrame> keep(this);
    if (CView* layer = getTopOverlay() != nullptr ? getTopOverlay() : modalView)
    {
        // A wheel beside the layer is dropped, not passed to the views underneath.
        if (!layer->isVisible() || !layer->getMouseEnabled() || !layer->hitTest(where, buttons))
            return false;
        SharedPointer<CView> target(layer);
        return target->onWheel(where, distance, buttons);
    }
    return CViewContainer::onWheel(where, distance, buttons);
}

int32 CFrame::onKeyDown(VstKeyCode& keyCode)
{
    SharedPointer<CFrame> keep(this);
    if (focusView != nullptr)
    {
        SharedPointer<CView> target(focusView);
        const int32 used = target->onKeyDown(keyCode);
        // The focus view declines a key by returning 0 or less, and the key then goes to the top
        // layer.
        if (used > 0)
            return used;
    }
    if (CView* layer = getTopOverlay() != nullptr ? getTopOverlay() : modalView)
    {
        SharedPointer<CView> target(layer);
        return target->onKeyDown(keyCode);
    }
    return -1;
}

int32 CFrame::onKeyUp(VstKeyCode& keyCode)
{
    SharedPointer<CFrame> keep(this);
    if (focusView != nullptr)
    {
        SharedPointer<CView> target(focusView);
        const int32 used = target->onKeyUp(keyCode);
        if (used > 0)
            return used;
    }
    if (CView* layer = getTopOverlay() != nullptr ? getTopOverlay() : modalView)
    {
        SharedPointer<CView> target(layer);
        return target->onKeyUp(keyCode);
    }
    return -1;
}

// ---- layers and focus ---------------------------------------------------------------------

bool CFrame::setModalView(CView* view)
{
    if (view == nullptr)
    {
        if (modalView != nullptr)
            removeView(modalView, true);
        return true;
    }
    // Only one modal view at a time, and never a view that is already attached somewhere.
    if (modalView != nullptr || view->isAttached())
        return false;
    modalView = view;
    view->attached(this);
    return true;
}

bool CFrame::pushOverlay(CView* view)
{
    if (view == nullptr || view->isAttached())
        return false;
    // Overlays are drawn in push order, so the most recent one appears on top.
    overlays.push_back(view);
    view->attached(this);
    return true;
}

bool CFrame::removeOverlay(CView* view, bool withForget)
{
    auto position = std::find(overlays.begin(), overlays.end(), view);
    if (position == overlays.end())
        return false;
    overlays.erase(position);
    view->removed(this);
    if (withForget)
        view->forget();
    return true;
}

void CFrame::setFocusView(CView* view)
{
    if (view == focusView)
        return;
    SharedPointer<CFrame> keep(this);
    CView* old = focusView;
    // Cleared before looseFocus(), so a re-entrant call during it sees no focus view.
    focusView = nullptr;
    if (old != nullptr)
        old->looseFocus();
    // Only a view inside this frame can take focus; any other view just ends the current focus.
    if (view != nullptr && view->getFrame() == this)
    {
        focusView = view;
        view->takeFocus();
    }
    else if (old != nullptr && window != nullptr)
    {
        // The edit is over: the host's keyboard shortcuts work again.
        window->releaseKeyboardFocus();
    }
}

void CFrame::takeKeyboardFocus()
{
    if (window != nullptr)
        window->grabKeyboardFocus();
}

bool CFrame::getCurrentMouseLocation(CPoint& where) const
{
    where = mouseLocation;
    return true;
}

bool CFrame::removeView(CView* view, bool withForget)
{
    // Checks the modal view first, then the overlays, then the ordinary children.
    if (view != nullptr && view == modalView)
    {
        modalView = nullptr;
        view->removed(this);
        if (withForget)
            view->forget();
        return true;
    }
    if (removeOverlay(view, withForget))
        return true;
    return CViewContainer::removeView(view, withForget);
}

bool CFrame::removeAll(bool withForget)
{
    // Overlays are removed from the top down.
    while (!overlays.empty())
        removeOverlay(overlays.back(), withForget);
    if (modalView != nullptr)
        removeView(modalView, withForget);
    focusView = nullptr;
    layerMouseTarget = nullptr;
    return CViewContainer::removeAll(withForget);
}

void CFrame::onViewRemoved(CView* view)
{
    // When a removed view is the focus or mouse target, or contains it, that reference is dropped
    // so it cannot dangle.
    if (focusView != nullptr && contains(view, focusView))
        focusView = nullptr;
    if (layerMouseTarget != nullptr && contains(view, layerMouseTarget))
        layerMouseTarget = nullptr;
    forgetMouseTarget(view);
}
}  // namespace VSTGUI
