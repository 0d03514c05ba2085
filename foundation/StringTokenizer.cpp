/*
 * Splits a String into tokens at one delimiter code point. The constructor encodes the delimiter
 * byte as a one-code-point String and, unless delimiters are returned, trims that code point from
 * both ends of the text. nextToken then searches from position for the next delimiter and either
 * skips the whole run of delimiters after it or gives each delimiter back as a token of its own.
 */
#include "foundation/StringTokenizer.h"

#include <cstdlib>

#include "foundation/Utf8Walk.h"

StringTokenizer::StringTokenizer(const String& text_, char delimiterCharacter, bool returnDelimiters_)
    : text(text_), delimiter(), position(0), returnDelimiters(returnDelimiters_)
{
    const uint32_t c = static_cast<unsigned char>(delimiterCharacter);
    char* bytes = encodeUtf8(static_cast<int>(c), true);
    delimiter = String(bytes);
    free(bytes);
    if (text.isNull() || returnDelimiters)
        return;
    // Trim the delimiters at both ends.
    long first = 0;
    while (first < text.length && text.text->charAt(first) == c)
        ++first;
    long last = text.length;
    while (last > first && text.text->charAt(last - 1) == c)
        --last;
    text = text.substring(first, last);
}

String StringTokenizer::nextToken()
{
    long i = text.text->indexOf(*delimiter.text, position);
    if (i < 0)
        i = text.length;
    if (!returnDelimiters)
    {
        const String token = text.substring(position, i);
        // For "a,,b": the token is "a", position moves past the first comma to 2, then the loop
        // below skips the second comma and stops at 3.
        position = i < text.length ? i + delimiter.length : text.length;
        const long delimiterBytes = delimiter.text->byteCount(false);
        while (position < text.length)
        {
            const char* at = text.text->pointerAt(static_cast<long>(position));
            long k = 0;
            while (k < delimiterBytes && at[k] == delimiter.text->data[k])
                ++k;
            if (k < delimiterBytes)
                break;
            position += delimiter.length;
        }
        return token;
    }
    if (position != i)
    {
        const String token = text.substring(position, i);
        position = i;
        return token;
    }
    position += delimiter.length;
    return delimiter;
}
