#pragma once

// Stepping and decoding over UTF-8 bytes, shared by the text, stream and JSON code.
// From a lead byte the next lead byte lies 1 + utf8ContinuationCount[lead] bytes on; the
// bytes in between are looked at only to stop at a terminating zero, so no walk reads
// past the terminator, whatever the bytes.

#include <cstdint>

#include "foundation/String.h"

namespace Utf8Walk
{

// The lead byte after the one at p (p must not stand on the terminator).
inline const char* next(const char* p)
{
    const int n = utf8ContinuationCount[static_cast<uint8_t>(*p)];
    ++p;
    for (int k = 0; k < n && *p != 0; ++k)
        ++p;
    return p;
}

inline char* next(char* p)
{
    return const_cast<char*>(next(static_cast<const char*>(p)));
}

// The code point whose lead byte is at p. Up to n continuation bytes of the form
// 10xxxxxx are taken; a lead byte 0xF8-0xFF decodes to 0.
inline uint32_t decode(const char* p)
{
    const uint8_t lead = static_cast<uint8_t>(*p);
    const int n = utf8ContinuationCount[lead];
    if (n == 0)
        return lead;
    if (n > 3)
        return 0;
    static const uint8_t masks[4] = {0x7F, 0x1F, 0x0F, 0x07};
    uint32_t value = lead & masks[n];
    for (int k = 1; k <= n; ++k)
    {
        const uint8_t b = static_cast<uint8_t>(p[k]);
        if ((b & 0xC0) != 0x80)
            break;
        value = (value << 6) | (b & 0x3F);
    }
    return value;
}

// Number of UTF-8 bytes of a code point: 1 to 4, or 0 for one above U+10FFFF.
inline int encodedLength(uint32_t c)
{
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (c < 0x10000)
        return 3;
    if (c <= 0x10FFFF)
        return 4;
    return 0;
}

// Writes the UTF-8 bytes of c at out and returns the number written (0 to 4).
inline int encode(uint32_t c, char* out)
{
    const int n = encodedLength(c);
    switch (n)
    {
    case 1:
        out[0] = static_cast<char>(c);
        break;
    case 2:
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        break;
    case 3:
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        break;
    case 4:
        out[0] = static_cast<char>(0xF0 | (c >> 18));
        out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (c & 0x3F));
        break;
    default:
        break;
    }
    return n;
}

// Number of code points before the terminator.
inline long count(const char* p)
{
    long n = 0;
    while (*p != 0)
    {
        p = next(p);
        ++n;
    }
    return n;
}

} // namespace Utf8Walk
