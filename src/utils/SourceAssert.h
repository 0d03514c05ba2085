#pragma once

// An assertion that names a logical source ("src/utils/MathUtils") instead of the
// machine path of the file it was compiled from, so that its message is the same
// on every build machine. Like the standard assert it is compiled out under NDEBUG,
// and a failed check ends the program the way a failed assert does.

#if !defined(NDEBUG)
#include <assert.h>
#include <cstdio>
#include <cstdlib>

// Reports a failed check and aborts; the standard assertion's own reporter where the
// C library offers one, so the message reads exactly like a failed assert.
[[noreturn]] inline void sourceAssertFailed(const char* expression, const char* source, unsigned line,
                                            const char* function)
{
#if defined(__GLIBC__)
    __assert_fail(expression, source, line, function);
#else
    std::fprintf(stderr, "%s:%u: %s: Assertion `%s' failed.\n", source, line, function, expression);
    std::abort();
#endif
}

// SOURCE_ASSERT(expression, "logical/source"): the expression text is reported as written,
// so write it the way the message should read.
#define SOURCE_ASSERT(expression, source)                                                                  \
    ((expression) ? static_cast<void>(0) : sourceAssertFailed(#expression, source, __LINE__, __PRETTY_FUNCTION__))
#else
#define SOURCE_ASSERT(expression, source) static_cast<void>(0)
#endif
