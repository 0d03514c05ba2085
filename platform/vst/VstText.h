// Bounded text copies for the texts a plug-in hands to a host. A cut never splits a UTF-8
// sequence, so the host always receives whole characters.
#pragma once

#include <cstddef>

#include "platform/vst/AEffect.h"

// Number of bytes of `text` (up to its terminator, at most `maxBytes`) that can be kept
// without ending inside a UTF-8 sequence. Reads at most maxBytes + 1 bytes of `text`.
size_t utf8PrefixLength(const char* text, size_t maxBytes);

// Copies `source` into `destination`, which holds `capacity` bytes: at most capacity - 1
// bytes of text (cut on a character boundary) and the terminator. With `zeroFill` the rest
// of the buffer is cleared as well. A null source writes an empty text; a capacity of 0
// writes nothing.
void copyTextBounded(char* destination, const char* source, size_t capacity, bool zeroFill = false);

// Copies at most `maxLen` bytes of `source` (cut on a character boundary), clears the rest
// of the first maxLen bytes and writes a terminator at position maxLen: the destination
// must hold maxLen + 1 bytes.
void vst_strncpy(char* destination, const char* source, VstInt32 maxLen);
