// What LeakSanitizer must not count as leaks in a host that opens plug-in editors: the font
// and drawing libraries keep caches for the whole process (fontconfig's configuration and
// matches, cairo's X11 back end, GLib's font-loading thread), recognised by the library in
// their allocation stacks.
#pragma once

constexpr const char* kFontLibraryLeaks = "leak:libfontconfig.so\n"
                                          "leak:libcairo.so\n"
                                          "leak:libglib-2.0.so\n";
