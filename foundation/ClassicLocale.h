#pragma once

#include <locale.h>

// Number text in this library never depends on the process locale: formatting and
// reading run in the "C" locale for the calling thread only, so a host running with a
// comma-decimal locale still gets "0.500000".
class ClassicLocale
{
public:
    // Switches the calling thread to the "C" locale until the scope ends.
    class Scope
    {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        locale_t previous;
    };

    // The "C" locale object (0 when the system could not make one).
    static locale_t get();
};
