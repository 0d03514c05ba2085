/*
 * Gives the frame an X11 child window of the host's window, on a display connection of its own,
 * with a cairo surface over it. create checks the parent and builds the window. present copies
 * areas of an image onto the surface, and resize keeps the window and surface the same size.
 * handleEvents, called from the idle, turns this connection's queued events into frame calls.
 * Requests that may reach a window the host already destroyed run under an XErrorTrap.
 */
#include "platform/gui/X11Window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <cmath>
#include <cstdlib>

#include "platform/gui/CFrame.h"
#include "platform/vst/AEffect.h"

namespace VSTGUI
{
namespace
{
// Catches X errors of one display connection for the time it lives, so a request on a
// window the host already destroyed cannot end the host's process (Xlib's default handler
// exits). Errors of other connections go to the handler that was in place.
class XErrorTrap
{
public:
    // Traps nest through outer, newest first. The first sync delivers errors of earlier requests
    // to the old handler, so this trap counts only its own.
    explicit XErrorTrap(Display* display) : display(display), outer(current)
    {
        XSync(display, False);
        previous = XSetErrorHandler(&XErrorTrap::handle);
        current = this;
    }
    ~XErrorTrap()
    {
        // Syncing before the handler is restored makes errors of requests sent under the trap
        // arrive while it still counts them.
        XSync(display, False);
        XSetErrorHandler(previous);
        current = outer;
    }
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // True when a request made so far failed.
    bool failed()
    {
        XSync(display, False);
        return errors > 0;
    }

private:
    // Counts the error on the innermost live trap of the same connection and returns 0, so Xlib
    // carries on. Errors of other connections go to the handler the innermost trap replaced, or
    // are dropped when that trap replaced none.
    static int handle(Display* display, XErrorEvent* event)
    {
        for (XErrorTrap* trap = current; trap != nullptr; trap = trap->outer)
            if (trap->display == display)
            {
                ++trap->errors;
                return 0;
            }
        XErrorHandler fallback = current != nullptr ? current->previous : nullptr;
        return fallback != nullptr ? fallback(display, event) : 0;
    }

    static XErrorTrap* current;
    Display* display;
    XErrorTrap* outer;
    XErrorHandler previous = nullptr;
    int errors = 0;
};
XErrorTrap* XErrorTrap::current = nullptr;

// Two presses of the left button this close in time (ms) and space (pixels) double-click.
constexpr Time kDoubleClickTime = 400;
constexpr int kDoubleClickDistance = 4;

int32 modifierButtons(unsigned int state)
{
    int32 buttons = 0;
    if (state & ShiftMask)
        buttons |= kShift;
    if (state & ControlMask)
        buttons |= kControl;
    if (state & Mod1Mask)
        buttons |= kAlt;
    return buttons;
}

// X reports the state from before the event, so on a release the released button is still set, and
// on a press the pressed one is not.
int32 heldButtons(unsigned int state)
{
    int32 buttons = modifierButtons(state);
    if (state & Button1Mask)
        buttons |= kLButton;
    if (state & Button2Mask)
        buttons |= kMButton;
    if (state & Button3Mask)
        buttons |= kRButton;
    return buttons;
}

// Wheel buttons 4 and 5, and any others, give 0, which callers skip.
int32 pressedButton(unsigned int button)
{
    switch (button)
    {
    case Button1:
        return kLButton;
    case Button2:
        return kMButton;
    case Button3:
        return kRButton;
    default:
        return 0;
    }
}

// Keys with a VST virtual code return at once without a character, except space, which carries
// both. Other keys get only a character, and one with neither keeps character 0.
VstKeyCode translateKey(XKeyEvent& event)
{
    char text[16];
    KeySym keysym = NoSymbol;
    const int length = XLookupString(&event, text, sizeof text, &keysym, nullptr);
    VstKeyCode key{};
    if (event.state & ShiftMask)
        key.modifier |= MODIFIER_SHIFT;
    // Control sets MODIFIER_COMMAND, the Ctrl bit on Linux, not MODIFIER_CONTROL.
    if (event.state & ControlMask)
        key.modifier |= MODIFIER_COMMAND;
    if (event.state & Mod1Mask)
        key.modifier |= MODIFIER_ALTERNATE;
    switch (keysym)
    {
    case XK_BackSpace: key.virt = VKEY_BACK; return key;
    case XK_Tab:
    case XK_ISO_Left_Tab: key.virt = VKEY_TAB; return key;
    case XK_Return: key.virt = VKEY_RETURN; return key;
    case XK_KP_Enter: key.virt = VKEY_ENTER; return key;
    case XK_Escape: key.virt = VKEY_ESCAPE; return key;
    case XK_Delete:
    case XK_KP_Delete: key.virt = VKEY_DELETE; return key;
    case XK_Left:
    case XK_KP_Left: key.virt = VKEY_LEFT; return key;
    case XK_Right:
    case XK_KP_Right: key.virt = VKEY_RIGHT; return key;
    case XK_Up:
    case XK_KP_Up: key.virt = VKEY_UP; return key;
    case XK_Down:
    case XK_KP_Down: key.virt = VKEY_DOWN; return key;
    case XK_Home:
    case XK_KP_Home: key.virt = VKEY_HOME; return key;
    case XK_End:
    case XK_KP_End: key.virt = VKEY_END; return key;
    case XK_Page_Up: key.virt = VKEY_PAGEUP; return key;
    case XK_Page_Down: key.virt = VKEY_PAGEDOWN; return key;
    case XK_Insert: key.virt = VKEY_INSERT; return key;
    case XK_Shift_L:
    case XK_Shift_R: key.virt = VKEY_SHIFT; return key;
    case XK_Control_L:
    case XK_Control_R: key.virt = VKEY_CONTROL; return key;
    case XK_Alt_L:
    case XK_Alt_R: key.virt = VKEY_ALT; return key;
    case XK_space:
        key.virt = VKEY_SPACE;
        key.character = ' ';
        return key;
    default:
        break;
    }
    if (keysym >= XK_F1 && keysym <= XK_F12)
    {
        // F-keys are consecutive in both numberings: F3 gives VKEY_F1 + 2 = 42.
        key.virt = static_cast<unsigned char>(VKEY_F1 + (keysym - XK_F1));
        return key;
    }
    // Keysyms win over the looked-up text. Unicode keysyms are 0x01000000 plus the code point, so
    // 0x010020AC gives 0x20AC; the text is used only when it is one printable byte.
    if (keysym >= 0x20 && keysym <= 0xff)
        key.character = static_cast<VstInt32>(keysym);  // Latin-1 keysyms are their code points
    else if ((keysym & 0xff000000) == 0x01000000)
        key.character = static_cast<VstInt32>(keysym & 0x00ffffff);  // Unicode keysyms
    else if (length == 1 && static_cast<unsigned char>(text[0]) >= 0x20)
        key.character = static_cast<unsigned char>(text[0]);
    return key;
}
}  // namespace

struct X11Window::Impl
{
    Display* display = nullptr;
    Window parent = 0;
    Window window = 0;
    cairo_surface_t* surface = nullptr;
    // Last left press, kept for double clicks. The far-off start position stops the first press
    // from counting as a second click, even when its time lies within kDoubleClickTime of 0.
    Time lastPressTime = 0;
    int lastPressX = -1000;
    int lastPressY = -1000;
};

// Every failure closes the display it opened and sets error; Impl is freed by its unique_ptr on
// each return.
std::unique_ptr<X11Window> X11Window::create(unsigned long parent, int width, int height, std::string& error)
{
    auto impl = std::make_unique<Impl>();
    impl->display = XOpenDisplay(nullptr);
    if (impl->display == nullptr)
    {
        const char* name = std::getenv("DISPLAY");
        error = std::string("cannot open the X display \"") + (name != nullptr ? name : "") + "\"";
        return nullptr;
    }
    Display* display = impl->display;
    impl->parent = static_cast<Window>(parent);
    // The trap must end before the connection closes: it synchronises on it.
    const char* failure = nullptr;
    {
        XErrorTrap trap(display);
        XWindowAttributes parentAttributes;
        // The query checks the handle, and trap.failed catches the error that a stale or foreign
        // id raises.
        if (!XGetWindowAttributes(display, static_cast<Window>(parent), &parentAttributes) || trap.failed())
            failure = "the host's window handle is no X11 window";
        if (failure == nullptr)
        {
            // No background pixmap keeps the server from clearing the window before Expose, and
            // NorthWest bit gravity keeps old pixels at the top left on resize. The mask must list
            // every event handleEvents reads.
            XSetWindowAttributes attributes{};
            attributes.background_pixmap = None;
            attributes.bit_gravity = NorthWestGravity;
            attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                    KeyPressMask | KeyReleaseMask | StructureNotifyMask | FocusChangeMask;
            impl->window = XCreateWindow(display, static_cast<Window>(parent), 0, 0, static_cast<unsigned>(width),
                                         static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                                         CopyFromParent, CWBackPixmap | CWBitGravity | CWEventMask, &attributes);
            // XEmbed: protocol version 0, shown (mapped) from the start.
            const Atom embedInfo = XInternAtom(display, "_XEMBED_INFO", False);
            const long info[2] = {0, 1};
            XChangeProperty(display, impl->window, embedInfo, embedInfo, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(info), 2);
            XMapWindow(display, impl->window);
            // Catches a failed create, property change or map; the window is then destroyed.
            if (trap.failed())
            {
                XDestroyWindow(display, impl->window);
                failure = "the editor window could not be created in the host's window";
            }
        }
    }
    if (failure != nullptr)
    {
        XCloseDisplay(display);
        error = failure;
        return nullptr;
    }
    XWindowAttributes own;
    XGetWindowAttributes(display, impl->window, &own);
    impl->surface = cairo_xlib_surface_create(display, impl->window, own.visual, width, height);
    return std::unique_ptr<X11Window>(new X11Window(std::move(impl)));
}

X11Window::X11Window(std::unique_ptr<Impl> state) : impl(std::move(state)), window(impl->window)
{
}

// Teardown runs in reverse order: first the surface over the window, then the window under a trap,
// then the connection once the trap has synced.
X11Window::~X11Window()
{
    if (impl->surface != nullptr)
        cairo_surface_destroy(impl->surface);
    {
        // The host may have destroyed its window (and ours with it) before closing us.
        XErrorTrap trap(impl->display);
        XDestroyWindow(impl->display, impl->window);
    }
    XCloseDisplay(impl->display);
}

void X11Window::present(cairo_surface_t* image, const std::vector<CRect>& areas)
{
    if (image == nullptr || areas.empty())
        return;
    // Clips to the union of the areas and replaces (SOURCE, no blending) those pixels with the
    // image at the origin, so image and window coordinates match. For example, an area (10, 10,
    // 50, 30) copies the 40 by 20 pixels at (10, 10).
    cairo_t* cairo = cairo_create(impl->surface);
    for (const CRect& area : areas)
        cairo_rectangle(cairo, area.left, area.top, area.getWidth(), area.getHeight());
    cairo_clip(cairo);
    cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cairo, image, 0, 0);
    cairo_paint(cairo);
    cairo_destroy(cairo);
    cairo_surface_flush(impl->surface);
    // A round trip: the picture is on the server before the idle returns to the host.
    XErrorTrap trap(impl->display);
}

void X11Window::resize(int width, int height)
{
    // The trap absorbs the error if the host already destroyed the window. The surface is resized
    // too, or drawing would stay clipped to the old size.
    XErrorTrap trap(impl->display);
    XResizeWindow(impl->display, impl->window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    cairo_xlib_surface_set_size(impl->surface, width, height);
}

void X11Window::grabKeyboardFocus()
{
    XErrorTrap trap(impl->display);
    XWindowAttributes attributes;
    // Focusing a window that is not viewable is a BadMatch error, hence the map-state check.
    // RevertToParent passes the focus to the parent if this window stops being viewable.
    if (XGetWindowAttributes(impl->display, impl->window, &attributes) && attributes.map_state == IsViewable)
        XSetInputFocus(impl->display, impl->window, RevertToParent, CurrentTime);
}

void X11Window::releaseKeyboardFocus()
{
    XErrorTrap trap(impl->display);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(impl->display, &focus, &revert);
    if (focus == impl->window)
        XSetInputFocus(impl->display, impl->parent, RevertToParent, CurrentTime);
}

void X11Window::handleEvents(CFrame& frame)
{
    Display* display = impl->display;
    while (XPending(display) > 0)
    {
        XEvent event;
        XNextEvent(display, &event);
        if (event.xany.window != impl->window)
            continue;
        switch (event.type)
        {
        case Expose:
            // X gives an origin and a size, while the frame wants edges: x 10, y 20, 30 by 40
            // becomes (10, 20, 40, 60).
            frame.windowExposed(CRect(event.xexpose.x, event.xexpose.y, event.xexpose.x + event.xexpose.width,
                                      event.xexpose.y + event.xexpose.height));
            break;
        case ButtonPress:
        {
            CPoint where(event.xbutton.x, event.xbutton.y);
            // Buttons 4 and 5 are the wheel: one step up or down per press, with modifiers only.
            // Their releases map to 0 and are skipped.
            if (event.xbutton.button == Button4 || event.xbutton.button == Button5)
            {
                frame.onWheel(where, event.xbutton.button == Button4 ? 1.0f : -1.0f,
                              CButtonState(modifierButtons(event.xbutton.state)));
                break;
            }
            const int32 button = pressedButton(event.xbutton.button);
            if (button == 0)
                break;
            int32 buttons = modifierButtons(event.xbutton.state) | button;
            if (button == kLButton)
            {
                // Times are in milliseconds. A press at 1000 at (50, 50), then one at 1300 at (52,
                // 49), is a double click: 300 <= 400, and the offsets 2 and 1 are <= 4. Each left
                // press becomes the new reference.
                if (event.xbutton.time - impl->lastPressTime <= kDoubleClickTime &&
                    std::abs(event.xbutton.x - impl->lastPressX) <= kDoubleClickDistance &&
                    std::abs(event.xbutton.y - impl->lastPressY) <= kDoubleClickDistance)
                    buttons |= kDoubleClick;
                impl->lastPressTime = event.xbutton.time;
                impl->lastPressX = event.xbutton.x;
                impl->lastPressY = event.xbutton.y;
            }
            frame.onMouseDown(where, CButtonState(buttons));
            break;
        }
        case ButtonRelease:
        {
            const int32 button = pressedButton(event.xbutton.button);
            if (button == 0)
                break;
            CPoint where(event.xbutton.x, event.xbutton.y);
            frame.onMouseUp(where, CButtonState(heldButtons(event.xbutton.state) | button));
            break;
        }
        case MotionNotify:
        {
            // Only the latest position of a burst of moves matters.
            while (XCheckTypedWindowEvent(display, impl->window, MotionNotify, &event))
            {
            }
            // Each XCheckTypedWindowEvent call removed one queued motion of this window and
            // overwrote event, so event now holds the latest; other events keep their order.
            CPoint where(event.xmotion.x, event.xmotion.y);
            frame.onMouseMoved(where, CButtonState(heldButtons(event.xmotion.state)));
            break;
        }
        case KeyPress:
        {
            VstKeyCode key = translateKey(event.xkey);
            frame.onKeyDown(key);
            break;
        }
        case KeyRelease:
        {
            VstKeyCode key = translateKey(event.xkey);
            frame.onKeyUp(key);
            break;
        }
        default:
            break;
        }
        // The frame may have closed (and let go of this window) in an event handler.
        if (frame.getWindowId() != window)
            return;
    }
}
}  // namespace VSTGUI
