/*
 * Hosts a plug-in editor in an X11 window on a display connection of its own. open asks the
 * editor's rectangle, creates and maps a fixed-size top-level window, waits for its MapNotify,
 * hands the window id to effEditOpen and then follows the size reported once open. The instance
 * owns the connection and the window: idle drains the connection's events, noting a
 * WM_DELETE_WINDOW request in userClosed, before each effEditIdle, and run and runIdles repeat it
 * at a steady pace. capture reads the window back with XGetImage and converts each pixel through
 * the image's colour masks into a cairo surface; the destructor closes the editor before the
 * window and connection go.
 */
#include "tools/vsthost/EditorHost.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <time.h>

#include <cstdint>
#include <cstdlib>

#include "tools/vsthost/HostedPlugin.h"

namespace
{
::Display* x11(void* display)
{
    // The header keeps the display as void* so that it needs no Xlib; this gives it back its type.
    return static_cast<::Display*>(display);
}

// Deadlines use CLOCK_MONOTONIC, so a change of the wall clock does not move them.
double monotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Splits seconds into whole seconds and nanoseconds for nanosleep: 0.0335 gives 0 s and 33500000
// ns. A zero or negative pause returns at once.
void sleepSeconds(double seconds)
{
    if (seconds <= 0)
        return;
    timespec pause{};
    pause.tv_sec = static_cast<time_t>(seconds);
    pause.tv_nsec = static_cast<long>((seconds - static_cast<double>(pause.tv_sec)) * 1e9);
    nanosleep(&pause, nullptr);
}

// Position of the lowest set bit of a colour mask and its width.
void maskShape(unsigned long mask, int& shift, int& bits)
{
    // Shift counts the zero bits below the mask, bits the ones above them: 0xf800 gives shift 11
    // and bits 5. A zero mask leaves both 0, which channel reads as no component.
    shift = bits = 0;
    if (mask == 0)
        return;
    while ((mask & 1ul) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    while ((mask & 1ul) != 0)
    {
        mask >>= 1;
        ++bits;
    }
}

// A fixed size, as the editor's.
void fixSize(::Display* display, Window window, int width, int height)
{
    // Equal minimum and maximum hints ask the window manager to hold the window at exactly this
    // size.
    XSizeHints hints{};
    hints.flags = PMinSize | PMaxSize;
    hints.min_width = hints.max_width = width;
    hints.min_height = hints.max_height = height;
    XSetWMNormalHints(display, window, &hints);
}

// Errors of the requests made on one connection while one lives are noted instead of
// ending the process (Xlib's default). Errors of other connections (the plug-in's) go to
// the handler set before, which is back afterwards.
class ErrorTrap
{
public:
    // Syncing first sends errors of earlier requests to the previous handler, before this trap
    // takes over.
    explicit ErrorTrap(::Display* display) : display(display)
    {
        XSync(display, False);
        current = this;
        previous = XSetErrorHandler(&ErrorTrap::handle);
    }
    // Syncing before the old handler returns makes errors of requests made while trapping still
    // land in this trap.
    ~ErrorTrap()
    {
        XSync(display, False);
        XSetErrorHandler(previous);
        current = nullptr;
    }
    bool failed()
    {
        // The sync makes the server answer every request sent so far, so their errors are counted
        // before the answer.
        XSync(display, False);
        return failures > 0;
    }

private:
    // Xlib's error handler is process-wide and gets no context, hence the static current; one trap
    // can be active at a time.
    static int handle(::Display* where, XErrorEvent* event)
    {
        if (current != nullptr && where == current->display)
        {
            ++current->failures;
            return 0;
        }
        // Errors of other connections go on to the handler recorded at construction; when none was
        // recorded they are ignored.
        return current != nullptr && current->previous != nullptr ? current->previous(where, event) : 0;
    }
    static ErrorTrap* current;
    ::Display* display;
    XErrorHandler previous = nullptr;
    int failures = 0;
};
ErrorTrap* ErrorTrap::current = nullptr;

// Scales a component of the given width to 0..255: with bits 5, value 31 gives 31*255/31 = 255 and
// 16 gives 4080/31 = 131. Zero width gives 0.
unsigned channel(unsigned long pixel, unsigned long mask, int shift, int bits)
{
    if (bits == 0)
        return 0;
    const unsigned long value = (pixel & mask) >> shift;
    return static_cast<unsigned>(value * 255ul / ((1ul << bits) - 1ul));
}
}  // namespace

bool EditorHost::reportedSize(HostedPlugin& plugin, int& width, int& height)
{
    // Hosts go by the rectangle handed back, whatever the call answers.
    ERect* rect = nullptr;
    plugin.dispatch(effEditGetRect, 0, 0, &rect);
    if (rect == nullptr)
        return false;
    // Width is right minus left and height bottom minus top: a rectangle with left 0, right 300,
    // top 0, bottom 200 gives 300 by 200. No range check here; callers use sizeInRange.
    width = rect->right - rect->left;
    height = rect->bottom - rect->top;
    return true;
}

namespace
{
// Accepts 1 to 8192 in each direction: 0 by 600 or 9000 by 600 fail with a message naming the
// size.
bool sizeInRange(int width, int height, std::string& error)
{
    if (width > 0 && height > 0 && width <= 8192 && height <= 8192)
        return true;
    error = "the editor size " + std::to_string(width) + "x" + std::to_string(height) + " is out of range";
    return false;
}
}  // namespace

std::unique_ptr<EditorHost> EditorHost::open(HostedPlugin& plugin, std::string& error)
{
    if (!plugin.hasFlag(effFlagsHasEditor))
    {
        error = "the plug-in has no editor";
        return nullptr;
    }
    // Some editors know their size only once open: their window starts at a provisional size
    // and takes the editor's when it is open, as hosts do.
    int width = 640, height = 480;
    // On false the provisional 640 by 480 stays, and only a size reported after opening can keep
    // the editor.
    const bool sizedBeforeOpen = reportedSize(plugin, width, height);
    if (sizedBeforeOpen && !sizeInRange(width, height, error))
        return nullptr;
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        const char* name = std::getenv("DISPLAY");
        error = std::string("cannot open the X display \"") + (name != nullptr ? name : "") + "\"";
        return nullptr;
    }
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                                              static_cast<unsigned>(height), 0, BlackPixel(display, screen),
                                              BlackPixel(display, screen));
    XStoreName(display, window, plugin.effectName().c_str());
    // With WM_DELETE_WINDOW registered, the window manager's close request arrives as a
    // ClientMessage, which idle turns into userClosed.
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    fixSize(display, window, width, height);
    // StructureNotifyMask is what lets MapNotify arrive for the wait below.
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    // Wait (a little) until the window is shown, as a host's window is before it opens an editor.
    const double deadline = monotonicSeconds() + 2.0;
    // Other events read here are dropped; after two seconds without MapNotify the editor is opened
    // anyway.
    for (bool mapped = false; !mapped && monotonicSeconds() < deadline;)
    {
        while (XPending(display) > 0)
        {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && event.xmap.window == window)
                mapped = true;
        }
        if (!mapped)
            sleepSeconds(0.002);
    }
    // The sync makes the server create and map the window before the plug-in gets its id.
    XSync(display, False);
    // The window id travels in the pointer argument; a zero answer counts as refusal, and window
    // and connection are released.
    if (plugin.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window)) == 0)
    {
        XDestroyWindow(display, window);
        XCloseDisplay(display);
        error = "the plug-in did not open its editor";
        return nullptr;
    }
    // The size once open holds (also when it differs from the one before): the window follows it.
    int openWidth = 0, openHeight = 0;
    std::string openError;
    // openError stays empty when no size is reported at all, so the message below tells that apart
    // from an out-of-range size.
    if (reportedSize(plugin, openWidth, openHeight) && sizeInRange(openWidth, openHeight, openError))
    {
        if (openWidth != width || openHeight != height)
        {
            width = openWidth;
            height = openHeight;
            // The hints change before the resize: with minimum and maximum still at the old size a
            // window manager may hold the window to it.
            fixSize(display, window, width, height);
            XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
            XSync(display, False);
        }
    }
    else if (!sizedBeforeOpen)
    {
        // With no usable size before or after opening there is nothing to size the window by, so
        // the editor is closed again.
        plugin.dispatch(effEditClose);
        XDestroyWindow(display, window);
        XCloseDisplay(display);
        error = openError.empty() ? std::string("the plug-in reports no editor size") : openError;
        return nullptr;
    }
    return std::unique_ptr<EditorHost>(new EditorHost(plugin, display, window, width, height));
}

EditorHost::EditorHost(HostedPlugin& plugin, void* display, unsigned long window, int width, int height)
    : plugin(plugin), display(display), hostWindow(window), windowWidth(width), windowHeight(height)
{
    // The first idle runs before open returns, handling the events of the mapping and giving the
    // editor its first idle.
    idle();
}

EditorHost::~EditorHost()
{
    // The editor is closed while its parent window still exists; the window and connection go
    // after.
    close();
    XDestroyWindow(x11(display), hostWindow);
    XCloseDisplay(x11(display));
}

void EditorHost::close()
{
    if (!editorOpen)
        return;
    // The flag clears before dispatching, so a call to close made during effEditClose does
    // nothing.
    editorOpen = false;
    plugin.dispatch(effEditClose);
}

void EditorHost::idle()
{
    ::Display* connection = x11(display);
    while (XPending(connection) > 0)
    {
        XEvent event;
        XNextEvent(connection, &event);
        // Only ClientMessages whose first datum is WM_DELETE_WINDOW count; other events are
        // drained and dropped, and effEditIdle is sent even after the user asked to close.
        if (event.type == ClientMessage &&
            static_cast<Atom>(event.xclient.data.l[0]) == XInternAtom(connection, "WM_DELETE_WINDOW", False))
            userClosed = true;
    }
    plugin.dispatch(effEditIdle);
}

void EditorHost::click(int x, int y)
{
    ::Display* connection = x11(display);
    // Every direct child of the host window gets the click, not only the one under the point.
    for (unsigned long target : childWindows())
    {
        // Coordinates in the editor's window, which may lie anywhere in the host's window.
        Window child = 0;
        int localX = x, localY = y;
        XTranslateCoordinates(connection, hostWindow, target, x, y, &localX, &localY, &child);
        for (int type : {ButtonPress, ButtonRelease})
        {
            XEvent event{};
            event.xbutton.type = type;
            event.xbutton.display = connection;
            event.xbutton.window = target;
            event.xbutton.button = Button1;
            event.xbutton.x = localX;
            event.xbutton.y = localY;
            event.xbutton.same_screen = True;
            // The release reports Button1Mask in state, the button being down until then; the
            // press reports none.
            event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
            // With propagate False the event goes only to clients that selected this mask on
            // target.
            XSendEvent(connection, target, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        }
    }
    XSync(connection, False);
}

void EditorHost::run(double seconds, double rate)
{
    // A rate of 0 or less falls back to 30, a period of about 0.033 s. The pause comes on top of
    // each idle's own time, so rounds run somewhat slower than rate.
    const double period = 1.0 / (rate > 0 ? rate : 30.0);
    const double end = monotonicSeconds() + seconds;
    while (!userClosed && (seconds < 0 || monotonicSeconds() < end))
    {
        idle();
        sleepSeconds(period);
    }
}

void EditorHost::runIdles(int count, double rate)
{
    const double period = 1.0 / (rate > 0 ? rate : 30.0);
    // A count of 0 or less idles not at all.
    for (int k = 0; k < count && !userClosed; ++k)
    {
        idle();
        sleepSeconds(period);
    }
}

cairo_surface_t* EditorHost::capture() const
{
    ::Display* connection = x11(display);
    XImage* image = nullptr;
    {
        // Not all of a window on a real screen need be on it: the server refuses then.
        ErrorTrap trap(connection);
        // A ZPixmap of the whole window, so that XGetPixel reads each pixel's value.
        image = XGetImage(connection, hostWindow, 0, 0, static_cast<unsigned>(windowWidth),
                          static_cast<unsigned>(windowHeight), AllPlanes, ZPixmap);
        // An image returned despite a trapped error is discarded.
        if (trap.failed() && image != nullptr)
        {
            XDestroyImage(image);
            image = nullptr;
        }
    }
    if (image == nullptr)
        return nullptr;
    int redShift, redBits, greenShift, greenBits, blueShift, blueBits;
    maskShape(image->red_mask, redShift, redBits);
    maskShape(image->green_mask, greenShift, greenBits);
    maskShape(image->blue_mask, blueShift, blueBits);
    // RGB24 stores each pixel as a native 32-bit word with the top byte unused, hence rows filled
    // as uint32_t at the surface's stride.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, windowWidth, windowHeight);
    // Flushing before writing to the pixel data and marking it dirty after are what cairo asks of
    // direct access.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < windowHeight; ++y)
    {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + stride * y);
        for (int x = 0; x < windowWidth; ++x)
        {
            const unsigned long pixel = XGetPixel(image, x, y);
            // With masks 0xff0000, 0xff00 and 0xff a pixel 0x336699 becomes 0xff336699.
            row[x] = 0xff000000u | (channel(pixel, image->red_mask, redShift, redBits) << 16) |
                     (channel(pixel, image->green_mask, greenShift, greenBits) << 8) |
                     channel(pixel, image->blue_mask, blueShift, blueBits);
        }
    }
    cairo_surface_mark_dirty(surface);
    XDestroyImage(image);
    return surface;
}

bool EditorHost::screenshot(const std::string& pngPath, std::string& error) const
{
    cairo_surface_t* image = capture();
    if (image == nullptr)
    {
        error = "the window's picture could not be read from the X server";
        return false;
    }
    const bool written = cairo_surface_write_to_png(image, pngPath.c_str()) == CAIRO_STATUS_SUCCESS;
    // The surface is destroyed whether or not the PNG was written.
    cairo_surface_destroy(image);
    if (!written)
        error = "cannot write " + pngPath;
    return written;
}

std::vector<unsigned long> EditorHost::childWindows() const
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<unsigned long> found;
    // Only direct children are listed; XQueryTree's array is copied then freed, and a failed query
    // gives an empty list.
    if (XQueryTree(x11(display), hostWindow, &root, &parent, &children, &count) != 0)
    {
        found.assign(children, children + count);
        if (children != nullptr)
            XFree(children);
    }
    return found;
}

bool EditorHost::hasXEmbedInfo(unsigned long window) const
{
    ::Display* connection = x11(display);
    const Atom info = XInternAtom(connection, "_XEMBED_INFO", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    // At most two items of the property's own type are read; type, format 32 and exactly two items
    // together tell a present property from a missing or malformed one.
    const bool read = XGetWindowProperty(connection, window, info, 0, 2, False, info, &type, &format, &items,
                                         &remaining, &data) == Success;
    const bool present = read && type == info && format == 32 && items == 2;
    if (data != nullptr)
        XFree(data);
    return present;
}
