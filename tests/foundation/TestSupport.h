#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>

#include "foundation/String.h"

// The bytes of a String ("<null String>" marks a null one), for comparisons and messages.
inline std::string bytesOf(const String& s)
{
    if (s.isNull() || s.text->data == nullptr)
        return "<null String>";
    return std::string(s.text->data);
}

// Lets GoogleTest print a String.
inline void PrintTo(const String& s, std::ostream* os)
{
    *os << '"' << bytesOf(s) << '"';
}

// A heap block holding exactly these bytes and nothing after them, so that the sanitizer
// sees any read past the end.
inline std::unique_ptr<char[]> exactBytes(std::initializer_list<int> bytes)
{
    std::unique_ptr<char[]> block(new char[bytes.size()]);
    size_t i = 0;
    for (int b : bytes)
        block[i++] = static_cast<char>(b);
    return block;
}

// A heap copy of a zero-terminated text with no slack after its terminator.
inline std::unique_ptr<char[]> exactText(const char* text)
{
    const size_t n = strlen(text) + 1;
    std::unique_ptr<char[]> block(new char[n]);
    memcpy(block.get(), text, n);
    return block;
}

// Hex dump of bytes, for messages.
inline std::string hexOf(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes)
    {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}
