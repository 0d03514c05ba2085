#pragma once

#include <string>

#include "foundation/String.h"

// The bytes of a String ("" for a null one), for comparisons in test messages.
inline std::string textOf(const String& s)
{
    return s.text == nullptr || s.text->data == nullptr ? std::string() : std::string(s.text->data);
}
