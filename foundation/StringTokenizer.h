#pragma once

#include <cstdint>

#include "foundation/String.h"

// Splits a text at one delimiter character. Without returnDelimiters, delimiters at both
// ends are trimmed and runs of delimiters skipped, so no token is empty; with it, every
// delimiter comes back as a token of its own. Tokens remain while position is below the
// text's length.
class StringTokenizer
{
public:
    String text;
    // The delimiter as a one-character text.
    String delimiter;
    // Code-point index where the next token starts.
    int64_t position;
    bool returnDelimiters;

    // The delimiter's code point is the byte value of delimiterCharacter (0 to 255).
    StringTokenizer(const String& text, char delimiterCharacter, bool returnDelimiters);

    // The next token (callers test position against the text's length first).
    String nextToken();
};
