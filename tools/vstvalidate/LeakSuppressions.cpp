// For the editor test under LeakSanitizer: the caches of the font and drawing libraries an
// editor brings in are no leaks (tools/vsthost/FontLibraryLeaks.h). Unlike the hosts that link
// host_leak_suppressions, the validator keeps the fast unwinding of allocation stacks: full
// unwinding makes its other tests up to three times slower, and these caches are allocated
// straight from the libraries, which the first frame of a fast unwind names.
#include "tools/vsthost/FontLibraryLeaks.h"

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return kFontLibraryLeaks;
}
