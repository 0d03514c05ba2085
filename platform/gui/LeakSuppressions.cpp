// For executables that draw with the kit under LeakSanitizer (tests, tools): allocations
// the font libraries keep for the whole process are not leaks of ours. Fontconfig's
// configuration and match caches are filled by Pango's font map and never freed.

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
