// The forwarders of the drawing libraries' functions in a plug-in module (see
// DrawingLibraries.h): each opens the libraries on its first call and calls the library's
// function. The list names every function the kit calls; a call the list lacks leaves the module
// unlinked (it is built with --no-undefined), which is the reminder to add it here.
#include "platform/gui/DrawingLibraries.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <dlfcn.h>
#include <glib-object.h>
#include <pango/pangocairo.h>

#include <cstdio>

// F(library, result, name, (parameters), (arguments)) for every function the kit calls.
#define DRAWING_LIBRARY_FUNCTIONS(F) \
    F(x11, int, XChangeProperty, \
      (Display* display, Window window, Atom property, Atom type, int format, int mode, const unsigned char* data, \
       int elements), \
      (display, window, property, type, format, mode, data, elements)) \
    F(x11, int, XCheckTypedWindowEvent, (Display* display, Window window, int type, XEvent* event), \
      (display, window, type, event)) \
    F(x11, int, XCloseDisplay, (Display* display), (display)) \
    F(x11, Window, XCreateWindow, \
      (Display* display, Window parent, int x, int y, unsigned int width, unsigned int height, \
       unsigned int borderWidth, int depth, unsigned int windowClass, Visual* visual, unsigned long valueMask, \
       XSetWindowAttributes* attributes), \
      (display, parent, x, y, width, height, borderWidth, depth, windowClass, visual, valueMask, attributes)) \
    F(x11, int, XDestroyWindow, (Display* display, Window window), (display, window)) \
    F(x11, int, XGetInputFocus, (Display* display, Window* focus, int* revertTo), (display, focus, revertTo)) \
    F(x11, int, XGetWindowAttributes, (Display* display, Window window, XWindowAttributes* attributes), \
      (display, window, attributes)) \
    F(x11, Atom, XInternAtom, (Display* display, const char* name, int onlyIfExists), (display, name, onlyIfExists)) \
    F(x11, int, XLookupString, (XKeyEvent* event, char* buffer, int bytes, KeySym* keysym, XComposeStatus* status), \
      (event, buffer, bytes, keysym, status)) \
    F(x11, int, XMapWindow, (Display* display, Window window), (display, window)) \
    F(x11, int, XNextEvent, (Display* display, XEvent* event), (display, event)) \
    F(x11, Display*, XOpenDisplay, (const char* name), (name)) \
    F(x11, int, XPending, (Display* display), (display)) \
    F(x11, int, XResizeWindow, (Display* display, Window window, unsigned int width, unsigned int height), \
      (display, window, width, height)) \
    F(x11, XErrorHandler, XSetErrorHandler, (XErrorHandler handler), (handler)) \
    F(x11, int, XSetInputFocus, (Display* display, Window focus, int revertTo, Time time), \
      (display, focus, revertTo, time)) \
    F(x11, int, XSync, (Display* display, int discard), (display, discard)) \
    F(cairo, void, cairo_arc, (cairo_t* cr, double xc, double yc, double radius, double angle1, double angle2), \
      (cr, xc, yc, radius, angle1, angle2)) \
    F(cairo, void, cairo_clip, (cairo_t* cr), (cr)) \
    F(cairo, void, cairo_clip_extents, (cairo_t* cr, double* x1, double* y1, double* x2, double* y2), \
      (cr, x1, y1, x2, y2)) \
    F(cairo, void, cairo_close_path, (cairo_t* cr), (cr)) \
    F(cairo, cairo_t*, cairo_create, (cairo_surface_t* target), (target)) \
    F(cairo, void, cairo_destroy, (cairo_t* cr), (cr)) \
    F(cairo, void, cairo_fill, (cairo_t* cr), (cr)) \
    F(cairo, void, cairo_fill_preserve, (cairo_t* cr), (cr)) \
    F(cairo, cairo_font_options_t*, cairo_font_options_create, (), ()) \
    F(cairo, void, cairo_font_options_destroy, (cairo_font_options_t* options), (options)) \
    F(cairo, void, cairo_font_options_set_antialias, (cairo_font_options_t* options, cairo_antialias_t antialias), \
      (options, antialias)) \
    F(cairo, void, cairo_font_options_set_hint_metrics, \
      (cairo_font_options_t* options, cairo_hint_metrics_t hint_metrics), \
      (options, hint_metrics)) \
    F(cairo, void, cairo_font_options_set_hint_style, (cairo_font_options_t* options, cairo_hint_style_t hint_style), \
      (options, hint_style)) \
    F(cairo, cairo_pattern_t*, cairo_get_source, (cairo_t* cr), (cr)) \
    F(cairo, cairo_surface_t*, cairo_image_surface_create, (cairo_format_t format, int width, int height), \
      (format, width, height)) \
    F(cairo, cairo_surface_t*, cairo_image_surface_create_from_png_stream, \
      (cairo_read_func_t read_func, void* closure), \
      (read_func, closure)) \
    F(cairo, unsigned char*, cairo_image_surface_get_data, (cairo_surface_t* surface), (surface)) \
    F(cairo, cairo_format_t, cairo_image_surface_get_format, (cairo_surface_t* surface), (surface)) \
    F(cairo, int, cairo_image_surface_get_height, (cairo_surface_t* surface), (surface)) \
    F(cairo, int, cairo_image_surface_get_stride, (cairo_surface_t* surface), (surface)) \
    F(cairo, int, cairo_image_surface_get_width, (cairo_surface_t* surface), (surface)) \
    F(cairo, void, cairo_line_to, (cairo_t* cr, double x, double y), (cr, x, y)) \
    F(cairo, void, cairo_move_to, (cairo_t* cr, double x, double y), (cr, x, y)) \
    F(cairo, void, cairo_new_path, (cairo_t* cr), (cr)) \
    F(cairo, void, cairo_paint, (cairo_t* cr), (cr)) \
    F(cairo, void, cairo_paint_with_alpha, (cairo_t* cr, double alpha), (cr, alpha)) \
    F(cairo, void, cairo_pattern_add_color_stop_rgba, \
      (cairo_pattern_t* pattern, double offset, double red, double green, double blue, double alpha), \
      (pattern, offset, red, green, blue, alpha)) \
    F(cairo, cairo_pattern_t*, cairo_pattern_create_linear, (double x0, double y0, double x1, double y1), \
      (x0, y0, x1, y1)) \
    F(cairo, void, cairo_pattern_destroy, (cairo_pattern_t* pattern), (pattern)) \
    F(cairo, void, cairo_pattern_set_filter, (cairo_pattern_t* pattern, cairo_filter_t filter), (pattern, filter)) \
    F(cairo, void, cairo_rectangle, (cairo_t* cr, double x, double y, double width, double height), \
      (cr, x, y, width, height)) \
    F(cairo, void, cairo_restore, (cairo_t* cr), (cr)) \
    F(cairo, void, cairo_save, (cairo_t* cr), (cr)) \
    F(cairo, void, cairo_scale, (cairo_t* cr, double sx, double sy), (cr, sx, sy)) \
    F(cairo, void, cairo_set_antialias, (cairo_t* cr, cairo_antialias_t antialias), (cr, antialias)) \
    F(cairo, void, cairo_set_dash, (cairo_t* cr, const double* dashes, int num_dashes, double offset), \
      (cr, dashes, num_dashes, offset)) \
    F(cairo, void, cairo_set_line_width, (cairo_t* cr, double width), (cr, width)) \
    F(cairo, void, cairo_set_operator, (cairo_t* cr, cairo_operator_t op), (cr, op)) \
    F(cairo, void, cairo_set_source, (cairo_t* cr, cairo_pattern_t* source), (cr, source)) \
    F(cairo, void, cairo_set_source_rgba, (cairo_t* cr, double red, double green, double blue, double alpha), \
      (cr, red, green, blue, alpha)) \
    F(cairo, void, cairo_set_source_surface, (cairo_t* cr, cairo_surface_t* surface, double x, double y), \
      (cr, surface, x, y)) \
    F(cairo, void, cairo_stroke, (cairo_t* cr), (cr)) \
    F(cairo, void, cairo_surface_destroy, (cairo_surface_t* surface), (surface)) \
    F(cairo, void, cairo_surface_flush, (cairo_surface_t* surface), (surface)) \
    F(cairo, cairo_surface_type_t, cairo_surface_get_type, (cairo_surface_t* surface), (surface)) \
    F(cairo, void, cairo_surface_mark_dirty, (cairo_surface_t* surface), (surface)) \
    F(cairo, cairo_surface_t*, cairo_surface_reference, (cairo_surface_t* surface), (surface)) \
    F(cairo, cairo_status_t, cairo_surface_status, (cairo_surface_t* surface), (surface)) \
    F(cairo, cairo_status_t, cairo_surface_write_to_png, (cairo_surface_t* surface, const char* filename), \
      (surface, filename)) \
    F(cairo, void, cairo_translate, (cairo_t* cr, double tx, double ty), (cr, tx, ty)) \
    F(cairo, cairo_surface_t*, cairo_xlib_surface_create, \
      (Display* dpy, Drawable drawable, Visual* visual, int width, int height), \
      (dpy, drawable, visual, width, height)) \
    F(cairo, void, cairo_xlib_surface_set_size, (cairo_surface_t* surface, int width, int height), \
      (surface, width, height)) \
    F(gobject, void, g_object_unref, (gpointer object), (object)) \
    F(pangocairo, void, pango_cairo_context_set_font_options, \
      (PangoContext* context, const cairo_font_options_t* options), \
      (context, options)) \
    F(pangocairo, PangoLayout*, pango_cairo_create_layout, (cairo_t* cr), (cr)) \
    F(pangocairo, void, pango_cairo_show_layout, (cairo_t* cr, PangoLayout* layout), (cr, layout)) \
    F(pangocairo, void, pango_cairo_update_layout, (cairo_t* cr, PangoLayout* layout), (cr, layout)) \
    F(pango, void, pango_font_description_free, (PangoFontDescription* desc), (desc)) \
    F(pango, PangoFontDescription*, pango_font_description_new, (), ()) \
    F(pango, void, pango_font_description_set_absolute_size, (PangoFontDescription* desc, double size), \
      (desc, size)) \
    F(pango, void, pango_font_description_set_family, (PangoFontDescription* desc, const char* family), \
      (desc, family)) \
    F(pango, void, pango_font_description_set_style, (PangoFontDescription* desc, PangoStyle style), (desc, style)) \
    F(pango, void, pango_font_description_set_weight, (PangoFontDescription* desc, PangoWeight weight), \
      (desc, weight)) \
    F(pango, void, pango_layout_context_changed, (PangoLayout* layout), (layout)) \
    F(pango, PangoContext*, pango_layout_get_context, (PangoLayout* layout), (layout)) \
    F(pango, void, pango_layout_get_pixel_extents, \
      (PangoLayout* layout, PangoRectangle* ink_rect, PangoRectangle* logical_rect), \
      (layout, ink_rect, logical_rect)) \
    F(pango, void, pango_layout_set_ellipsize, (PangoLayout* layout, PangoEllipsizeMode ellipsize), \
      (layout, ellipsize)) \
    F(pango, void, pango_layout_set_font_description, (PangoLayout* layout, const PangoFontDescription* desc), \
      (layout, desc)) \
    F(pango, void, pango_layout_set_text, (PangoLayout* layout, const char* text, int length), \
      (layout, text, length)) \
    F(pango, void, pango_layout_set_width, (PangoLayout* layout, int width), (layout, width))

namespace VSTGUI
{
namespace
{
// The libraries by the names their ABI versions carry (the ones the kit is compiled against).
enum Library
{
    // Each enumerator indexes both kLibraryFiles and the handles array, and it is the first
    // argument of the list's entries. So the order here must match kLibraryFiles, and every
    // library a list entry names must be one of these.
    x11,
    cairo,
    pango,
    pangocairo,
    gobject,
    // Sizes both arrays; it stays last so that it counts the libraries.
    libraryCount
};
// Versioned file names, opened in this order; a name that fails to open stops the loading at that
// point.
const char* const kLibraryFiles[libraryCount] = {"libX11.so.6", "libcairo.so.2", "libpango-1.0.so.0",
                                                 "libpangocairo-1.0.so.0", "libgobject-2.0.so.0"};

// One pointer per list entry, named like the function it holds, plus whether every lookup
// succeeded. It sits in the unnamed namespace, so only the forwarders and
// drawingLibrariesAvailable() reach it. A default-constructed table has every pointer null and
// complete false, which is what callers get when a library does not open.
struct Functions
{
// decltype(&::name) takes the pointer type from the library header's own declaration, so the
// field's type follows it exactly; for XOpenDisplay this gives Display* (*)(const char*).
#define DRAWING_FUNCTION_POINTER(library, result, name, parameters, arguments) decltype(&::name) name = nullptr;
    DRAWING_LIBRARY_FUNCTIONS(DRAWING_FUNCTION_POINTER)
#undef DRAWING_FUNCTION_POINTER
    bool complete = false;
};

// Opened once per process, on the first call from any thread, and never closed: the libraries
// cannot be unloaded cleanly (see the modules' -z nodelete).
const Functions& functions()
{
    // A function-local static is initialised exactly once, and concurrent first callers wait for
    // it to finish. So the libraries are opened on whichever thread calls first, and every later
    // call only reads the finished table.
    static const Functions opened = [] {
        Functions f;
        // Local and zero-filled: the handles are dropped without dlclose when the lambda returns,
        // so every opened library stays loaded for the rest of the process.
        void* handles[libraryCount] = {};
        for (int library = 0; library < libraryCount; ++library)
        {
            // RTLD_NOW resolves each library's own symbols while it opens, so an unusable library
            // fails here rather than at some later draw call. RTLD_LOCAL keeps its symbols out of
            // the process's global lookup scope; the kit reaches them only through the pointers
            // looked up below.
            handles[library] = dlopen(kLibraryFiles[library], RTLD_NOW | RTLD_LOCAL);
            // Loading stops at the first library that fails; the ones already opened stay open,
            // and the table keeps all its pointers null.
            if (handles[library] == nullptr)
            {
                // dlerror() gives the loader's reason for the failed dlopen; the line appears once
                // per process because this runs only in the one initialisation.
                std::fprintf(stderr, "editor: drawing library %s not loaded: %s\n", kLibraryFiles[library], dlerror());
                // An incomplete table: drawingLibrariesAvailable() reports false from here on, and
                // no later call retries the load.
                return f;
            }
        }
        // A missing function does not stop the lookup, so each missing name gets its own line
        // before the table is marked incomplete.
        bool complete = true;
// dlsym on a specific handle searches that library and what it depends on, so the pointer is the
// library's function and not the same-named forwarder defined below. The void* result is cast to
// the field's exact function pointer type.
#define DRAWING_FUNCTION_LOOKUP(library, result, name, parameters, arguments)                                  \
    f.name = reinterpret_cast<decltype(f.name)>(dlsym(handles[library], #name));                               \
    if (f.name == nullptr)                                                                                      \
    {                                                                                                           \
        std::fprintf(stderr, "editor: %s missing from %s\n", #name, kLibraryFiles[library]);                    \
        complete = false;                                                                                       \
    }
        // Expands to one lookup per entry, in list order; for XOpenDisplay it fills f.XOpenDisplay
        // from handles[x11] under the name "XOpenDisplay".
        DRAWING_LIBRARY_FUNCTIONS(DRAWING_FUNCTION_LOOKUP)
#undef DRAWING_FUNCTION_LOOKUP
        f.complete = complete;
        // complete is true only when every library opened and every pointer came back non-null.
        return f;
    }();
    // Later calls return the same table; nothing in it changes after the initialisation.
    return opened;
}
}  // namespace

// The first call, from any thread, pays for opening the libraries and looking up every function;
// later calls only read the flag.
bool drawingLibrariesAvailable()
{
    return functions().complete;
}
}  // namespace VSTGUI

// Only reached once drawingLibrariesAvailable() said yes: the kit asks before it opens a frame or
// reads an image, the only ways into these calls.
#define DRAWING_FUNCTION_FORWARDER(library, result, name, parameters, arguments) \
    extern "C" result name parameters                                             \
    {                                                                             \
        return VSTGUI::functions().name arguments;                                \
    }
// Defines one extern "C" function per entry with the library function's exact name and signature,
// so the kit's calls, compiled against the library headers, link to these inside the module. For
// XOpenDisplay it becomes extern "C" Display* XOpenDisplay(const char* name) { return
// VSTGUI::functions().XOpenDisplay(name); }. Entries returning void work too, since a void
// expression may be returned. A list signature that differs from the header's declaration fails to
// compile.
DRAWING_LIBRARY_FUNCTIONS(DRAWING_FUNCTION_FORWARDER)
#undef DRAWING_FUNCTION_FORWARDER
