// The frame's window on Linux: an X11 child window of the window a host hands to the
// editor, on a display connection of its own. It announces itself for the XEmbed protocol,
// shows the frame's image, and turns the window's events into frame events when the frame
// asks (from the editor's idle: no threads). Every call comes from the host's
// user-interface thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/GuiBase.h"

typedef struct _cairo_surface cairo_surface_t;

namespace VSTGUI
{
class CFrame;

class X11Window
{
public:
    // Opens the display named by $DISPLAY and creates a mapped child window of parent,
    // width by height pixels at (0, 0). Null, with a reason, when there is no display or
    // parent is no window.
    static std::unique_ptr<X11Window> create(unsigned long parent, int width, int height, std::string& error);
    // Destroys the window (also when the host already destroyed its own) and closes the
    // display connection.
    ~X11Window();
    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    unsigned long id() const { return window; }
    // Sends every pending event of the window to frame (mouse, wheel, keys, exposure).
    void handleEvents(CFrame& frame);
    // Copies the given areas of image into the window and waits until the server has them.
    void present(cairo_surface_t* image, const std::vector<CRect>& areas);
    void resize(int width, int height);
    // Asks for the keyboard focus (when the window is shown).
    void grabKeyboardFocus();
    // Hands the keyboard back to the host's window when this window has it.
    void releaseKeyboardFocus();

private:
    struct Impl;
    explicit X11Window(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> impl;
    unsigned long window;
};
}  // namespace VSTGUI
