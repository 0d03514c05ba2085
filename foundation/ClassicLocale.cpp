/*
 * Caches one process-wide "C" locale, made on first use; Scope installs it for the calling thread
 * and afterwards restores that thread's previous locale.
 */
#include "foundation/ClassicLocale.h"

locale_t ClassicLocale::get()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

ClassicLocale::Scope::Scope() : previous(static_cast<locale_t>(0))
{
    const locale_t c = get();
    if (c != static_cast<locale_t>(0))
        previous = uselocale(c);
}

ClassicLocale::Scope::~Scope()
{
    if (previous != static_cast<locale_t>(0))
        uselocale(previous);
}
