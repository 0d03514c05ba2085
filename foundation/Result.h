#pragma once

#include "foundation/String.h"

// The outcome of an operation that can fail: "OK" with ok set on success, otherwise the
// error text with ok cleared.
class Result
{
public:
    String message;
    bool ok;

    // Success: "OK", ok true.
    Result();
    Result(const String& message, bool ok);

    // A failure carrying the system's text for the current error number.
    static Result fromErrno();
};
