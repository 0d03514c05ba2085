#include "foundation/Result.h"

#include <cerrno>
#include <cstring>

Result::Result() : message("OK"), ok(true)
{
}

Result::Result(const String& message_, bool ok_) : message(message_), ok(ok_)
{
}

Result Result::fromErrno()
{
    const int error = errno;
    char scratch[256] = {0};
    // GNU strerror_r returns the text, which may or may not be placed in scratch.
    const char* text = strerror_r(error, scratch, sizeof(scratch));
    return Result(String(text), false);
}
