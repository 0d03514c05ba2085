// For the editor test under LeakSanitizer: the font and drawing libraries an editor brings in
// keep caches for the whole process (fontconfig's configuration and matches, cairo's X11 back
// end, GLib's font-loading thread), the same that tools/vsthost/HostLeakSuppressions.cpp lists
// for the hosts. The validator does not take that file's full unwinding of allocation stacks:
// it makes the other tests up to three times slower, and these caches are allocated straight
// from the libraries, which the first frame of a fast unwind names.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libcairo.so\n"
           "leak:libglib-2.0.so\n";
}
