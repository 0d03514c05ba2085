// The frame: the top container of an editor. It draws its views into an image of its own
// size and, when opened in a host window, shows that image in an X11 child window of it.
// Its idle handles the window's events and redraws only what changed. It routes mouse and
// key events (the window's, the host's, or a test's) to its views, with a modal view and
// pop-up overlays above everything else.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gui/CView.h"

typedef struct _cairo_surface cairo_surface_t;

namespace VSTGUI
{
class VSTGUIEditorInterface;
class X11Window;

class CFrame : public CViewContainer
{
public:
    enum PlatformType
    {
        // The host's window handle: an X11 window id.
        kDefaultNative = 0,
        kX11EmbedWindowID = 0,
    };

    // A closed frame; open() shows it. Its rectangle starts at (0, 0).
    CFrame(const CRect& size, VSTGUIEditorInterface* editor);
    // A frame opened at once in systemWindow (null: drawn offscreen only).
    CFrame(const CRect& size, void* systemWindow, VSTGUIEditorInterface* editor);
    ~CFrame() override;

    // Opens the frame as a child window of systemWindow (an X11 window id); with a null
    // window, or when no X display can be reached, the frame is drawn offscreen only.
    // Returns true when a window shows it (or, for a null window, when the offscreen image
    // exists).
    bool open(void* systemWindow, int32 platformType = kDefaultNative);
    // Takes the window down, releases every view and then the frame itself.
    void close();
    bool isOpen() const { return backbuffer != nullptr; }
    bool hasWindow() const { return window != nullptr; }
    // The X11 id of the frame's own window, 0 without one.
    unsigned long getWindowId() const;
    VSTGUIEditorInterface* getEditor() const { return editor; }

    // Handles the window's pending events, then redraws dirty views and shows them. Host's
    // user-interface thread (the editor's idle).
    void idle();

    // Events in frame coordinates; the window sends its own here, tests may too.
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;
    // A key for the focus view (or the top overlay or modal view); 1 when used, -1 when not.
    int32 onKeyDown(VstKeyCode& keyCode) override;
    int32 onKeyUp(VstKeyCode& keyCode) override;

    // A view that alone takes the mouse and keys while it is shown above the others (a
    // dialog). The frame takes over the caller's reference; removing it with removeView
    // (or setModalView(nullptr)) ends the modal state. False when another one is shown.
    bool setModalView(CView* view);
    CView* getModalView() const { return modalView; }
    // A view above everything, the modal view included, that takes every event while it is
    // shown (open menus, the file selector). The frame holds the caller's reference.
    bool pushOverlay(CView* view);
    bool removeOverlay(CView* view, bool withForget = true);
    CView* getTopOverlay() const { return overlays.empty() ? nullptr : overlays.back(); }
    // The view that gets the keys; the old one loses the focus first.
    void setFocusView(CView* view);
    CView* getFocusView() const { return focusView; }
    // Asks the window system for the keyboard (a text field starts editing).
    void takeKeyboardFocus();

    // Where the mouse is, in frame coordinates, and the buttons last seen down.
    bool getCurrentMouseLocation(CPoint& where) const;
    CButtonState getCurrentMouseButtons() const { return mouseButtons; }

    bool removeView(CView* view, bool withForget = true) override;
    bool removeAll(bool withForget = true) override;
    // Redraws rect (frame coordinates) at the next idle. Any thread.
    void invalidRect(const CRect& rect);
    void invalid() override;
    void setViewSize(const CRect& rect, bool invalid = true) override;
    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    // A view leaves the frame: it no longer has the focus or the mouse.
    void onViewRemoved(CView* view);

    // Draws the whole frame afresh into a new image of its size (the caller destroys it).
    cairo_surface_t* renderSnapshot();
    // The same, written as a PNG file; false when it cannot be written.
    bool saveSnapshot(const std::string& pngPath);
    // The image the window shows (the frame's drawing as of the last idle); null if closed.
    cairo_surface_t* getBackbuffer() const { return backbuffer; }
    // How many times idle redrew something, and the area of the last redraw.
    uint64_t getPaintCount() const { return paintCount; }
    const CRect& getLastPaintArea() const { return lastPaintArea; }

    // From the window: part of it must be shown again from the image.
    void windowExposed(const CRect& rect);

private:
    void paint(const std::vector<CRect>& rects);
    void drawLayers(CDrawContext* context, const CRect& updateRect);
    bool dispatchToLayer(CView* layer, CPoint& where, const CButtonState& buttons);

    VSTGUIEditorInterface* editor;
    std::unique_ptr<X11Window> window;
    // A window let go of while it was handing over events; destroyed once it returns.
    std::unique_ptr<X11Window> retiredWindow;
    bool handlingEvents = false;
    cairo_surface_t* backbuffer = nullptr;
    CView* modalView = nullptr;
    std::vector<CView*> overlays;
    CView* focusView = nullptr;
    // The layer (modal view or overlay) that took the last mouse-down.
    CView* layerMouseTarget = nullptr;
    // Areas to redraw; guarded, since views may be invalidated from a host's parameter
    // thread while the user-interface thread draws.
    std::mutex dirtyRegionLock;
    std::vector<CRect> dirtyRegion;
    CPoint mouseLocation;
    CButtonState mouseButtons;
    uint64_t paintCount = 0;
    CRect lastPaintArea;
};
}  // namespace VSTGUI
