// The host side of a plug-in editor on Linux, as real hosts do it: a top-level X11 window
// of the size the editor reports (effEditGetRect), its id handed to effEditOpen, the
// editor's idle called regularly (effEditIdle), and effEditClose before the window goes.
// It can read the window's picture back from the X server. One thread; the plug-in's
// effect must stay alive while the editor is open.
#pragma once

#include <memory>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

class HostedPlugin;

class EditorHost
{
public:
    // Opens the editor of plugin in a new window on $DISPLAY, of the size the editor reports
    // (asked again once the editor is open, which the window then takes, as hosts do). Null,
    // with a one-line reason in error, when the plug-in has no editor or no size, no display
    // can be opened, or the plug-in refuses to open.
    static std::unique_ptr<EditorHost> open(HostedPlugin& plugin, std::string& error);
    // The size the editor reports now (effEditGetRect); false when it reports none.
    static bool reportedSize(HostedPlugin& plugin, int& width, int& height);
    // Closes the editor (effEditClose) unless closed already, then the window.
    ~EditorHost();
    EditorHost(const EditorHost&) = delete;
    EditorHost& operator=(const EditorHost&) = delete;

    // One round: the window's own events, then effEditIdle.
    void idle();
    // Idles at about rate times a second for the given time (or until the window is
    // closed by the user when seconds is negative).
    void run(double seconds, double rate = 30.0);
    // Idles `count` times, with a pause of 1 / rate seconds after each (about rate times a
    // second), however long each takes; fewer only when the user closes the window.
    void runIdles(int count, double rate = 30.0);
    // A left click at (x, y) of the editor: press and release sent to the window the editor
    // put there, as the X server would; the next idle delivers them.
    void click(int x, int y);
    // True once the user asked the window manager to close the window.
    bool closeRequested() const { return userClosed; }
    // Closes the editor (effEditClose) and keeps the window, so that what the editor left in
    // it can be seen. Once only: later calls do nothing.
    void close();

    // The window's contents as the X server has them (caller destroys the image); null when
    // the server cannot give them (a window partly off a real screen, say).
    cairo_surface_t* capture() const;
    // The same written as a PNG file; false with a reason when it cannot.
    bool screenshot(const std::string& pngPath, std::string& error) const;

    unsigned long window() const { return hostWindow; }
    int width() const { return windowWidth; }
    int height() const { return windowHeight; }
    // The windows the editor put into the host's window.
    std::vector<unsigned long> childWindows() const;
    // True when window carries the XEmbed information property.
    bool hasXEmbedInfo(unsigned long window) const;

private:
    EditorHost(HostedPlugin& plugin, void* display, unsigned long window, int width, int height);

    HostedPlugin& plugin;
    void* display;
    unsigned long hostWindow;
    int windowWidth;
    int windowHeight;
    bool userClosed = false;
    bool editorOpen = true;
};
