// For hosts that open plug-in editors under LeakSanitizer (vsthost, the editor tests):
// the font and drawing libraries keep caches for the whole process (fontconfig's
// configuration and matches, cairo's X11 back end, GLib's font-loading thread). They are
// recognised by the libraries in their allocation stacks, which only a full unwind finds:
// those libraries have no frame pointers. Code of the kit itself is leak-checked
// in-process by the kit's own tests, which do not use this list.

extern "C" __attribute__((visibility("default"))) const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libcairo.so\n"
           "leak:libglib-2.0.so\n";
}
