#include "platform/vst/VstText.h"

#include <cstring>

namespace
{
bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
}

// Bytes of the sequence a lead byte starts; 0 for a byte that starts none.
size_t sequenceLength(char c)
{
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x80u)
        return 1;
    if (byte >= 0xF0u && byte < 0xF8u)
        return 4;
    if (byte >= 0xE0u)
        return byte < 0xF0u ? 3 : 0;
    return byte >= 0xC0u ? 2 : 0;
}
}

size_t utf8PrefixLength(const char* text, size_t maxBytes)
{
    if (text == nullptr)
        return 0;
    const size_t length = strnlen(text, maxBytes + 1);
    if (length <= maxBytes)
        return length;
    // text[maxBytes] is the first byte that does not fit. When it continues a sequence
    // whose lead byte lies in the kept part, drop that sequence's bytes too.
    size_t lead = maxBytes;
    for (int step = 0; step < 3 && lead > 0 && isContinuationByte(text[lead]); ++step)
        --lead;
    if (lead == maxBytes || lead + sequenceLength(text[lead]) <= maxBytes)
        return maxBytes;  // no sequence crosses the cut (stray continuation bytes are kept as bytes)
    return lead;
}

void copyTextBounded(char* destination, const char* source, size_t capacity, bool zeroFill)
{
    if (destination == nullptr || capacity == 0)
        return;
    const size_t length = utf8PrefixLength(source, capacity - 1);
    if (length > 0)
        std::memmove(destination, source, length);
    if (zeroFill)
        std::memset(destination + length, 0, capacity - length);
    else
        destination[length] = '\0';
}

void vst_strncpy(char* destination, const char* source, VstInt32 maxLen)
{
    if (destination == nullptr || maxLen < 0)
        return;
    copyTextBounded(destination, source, static_cast<size_t>(maxLen) + 1, true);
}
