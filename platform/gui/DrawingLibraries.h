// The system libraries the kit draws and shows windows with (X11, cairo, Pango, GObject).
//
// Executables link them as usual. A plug-in module does not: it would load them, and the
// dozens of libraries they bring, every time a host loads the module, though most loads
// (a scan, a project that never shows the editor) draw nothing. In a module the kit's calls
// go through forwarders (DrawingLibraries.cpp) that open the libraries when the kit first
// draws or reads an image, on whichever thread that is, once per process.
#pragma once

namespace VSTGUI
{
// Opens the libraries when they are not open yet; false (with one line on standard error,
// once) when one of them or one of its functions is missing, in which case no editor opens
// and no image loads. Always true in an executable, which links them.
bool drawingLibrariesAvailable();
}  // namespace VSTGUI
