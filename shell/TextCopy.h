#pragma once

#include <cstddef>

// Copies the zero-terminated text source into destination, which holds size
// bytes, and terminates it. A text that does not fit is cut at a character
// boundary (a UTF-8 sequence is never split). Nothing is written when size
// is 0; a null source gives an empty text.
void copyText(char* destination, std::size_t size, const char* source);
