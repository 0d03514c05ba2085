#pragma once

#include <cstdint>

#include "foundation/Nullable.h"
#include "foundation/ReferenceCountedObject.h"

template <typename T>
class Array;

// Text encodings of CharPointer; UTF-8 is the only one.
enum EncodingType
{
    EncodingUTF8 = 0
};

// Number of continuation bytes announced by each possible lead byte: 0 for 0x00-0xBF,
// 1 for 0xC0-0xDF, 2 for 0xE0-0xEF, 3 for 0xF0-0xF7, 4 for 0xF8-0xFB, 5 for 0xFC-0xFF.
extern const int8_t utf8ContinuationCount[256];

// Decodes zero-terminated UTF-8 into a zero-terminated array of code points (free it with free).
uint32_t* utf8ToUtf32(const char* bytes);

// Encodes a zero-terminated array of code points as zero-terminated UTF-8 (free it with free).
// Code points above U+10FFFF are dropped.
char* utf32ToUtf8(const uint32_t* codePoints);

// The 1 to 4 UTF-8 bytes of one code point, plus a zero byte when addTerminator is set
// (free it with free). A code point above U+10FFFF gives no bytes.
char* encodeUtf8(int codePoint, bool addTerminator);

template <EncodingType encoding>
class CharPointer;

// A reference-counted buffer of zero-terminated UTF-8 bytes. Lengths and indices count
// code points. The last release frees the bytes (dispose); an object placed over bytes
// it does not own and destroyed without being released leaves them alone.
template <>
class CharPointer<EncodingUTF8> : public ReferenceCountedObject<CharPointer<EncodingUTF8>>,
                                  public Nullable<CharPointer<EncodingUTF8>>
{
public:
    // Zero-terminated UTF-8 bytes from malloc or calloc, or null.
    char* data;

    // A null buffer.
    CharPointer() : data(nullptr) {}
    // A buffer over bytes (malloc'ed when the buffer is ever released).
    explicit CharPointer(char* bytes) : data(bytes) {}
    ~CharPointer() override {}

    // Frees the bytes (called by the last release).
    void dispose() override;

    // Address of the first byte of code point index; an index below 1 gives the start.
    virtual char* pointerAt(long index) const;
    virtual char* pointerAt(int index) const;
    // True when both data pointers are the same address.
    virtual bool hasSameBuffer(const CharPointer& other) const;
    // Last occurrence of needle in the whole text, or -1.
    virtual long lastIndexOf(const CharPointer& needle) const;
    // Number of code points minus 1 (-1 for an empty text).
    virtual long lastIndex() const;
    // The code point at index (0 at or past the end).
    virtual uint32_t charAt(long index) const;
    // Bytes before the terminating zero, plus 1 when includeTerminator is set.
    virtual long byteCount(bool includeTerminator) const;
    // Frees data and sets it to null.
    virtual void freeBuffer();
    // True when both texts have the same bytes (a null buffer equals nothing).
    virtual bool equals(const CharPointer& other) const;
    // True when data is null.
    bool isNull() const override;

    // First occurrence of needle at or after code point from, or -1.
    long indexOf(const CharPointer& needle, long from) const;
    // Last occurrence whose final code point lies at or before lastIndex, or -1.
    long lastIndexOf(const CharPointer& needle, long lastIndex) const;

    // New buffers (count 0) holding a number as text. Number texts never depend on the
    // process locale. fromInteger and fromUnsigned take a printf format for an integer
    // ("%i", "%lld", "%u", "%llu"); fromDouble gives "0" for zero, uses format when
    // 1e-6 < |value| < 1e6 and "%e" otherwise (NaN and the infinities included).
    static CharPointer* fromInteger(long long value, const char* format);
    static CharPointer* fromUnsigned(unsigned long long value, const char* format);
    static CharPointer* fromDouble(double value, const char* format);
};

// The text value: a shared, reference-counted buffer of well-formed shortest-form UTF-8
// and its length in code points. Copies share the buffer; every change builds a new one.
// A null String (no buffer) differs from an empty one. A String belongs to one thread at
// a time.
class String final : public Nullable<String>
{
public:
    // Shared buffer, null for a null String.
    CharPointer<EncodingUTF8>* text;
    // Number of code points in text (0 for a null String).
    long length;

    // The shared null String.
    static const String null;

    // The null String.
    constexpr String() : text(nullptr), length(0) {}
    // Zero-terminated bytes, decoded and re-encoded as well-formed UTF-8 (a null pointer
    // gives the null String).
    String(const char* bytes);
    // The code points [start, end) of zero-terminated bytes, decoded and re-encoded.
    String(const char* bytes, long start, long end);
    // Takes a buffer made by a number factory of CharPointer.
    explicit String(CharPointer<EncodingUTF8>* buffer);
    String(const String& other);
    ~String();

    String& operator=(const String& other);
    // Replaces the text (nothing happens when bytes is this String's own buffer).
    String& operator=(const char* bytes);

    bool isNull() const override;

    // False when either side is null; otherwise byte equality.
    bool operator==(const String& other) const;

    // This text followed by other's (a null side counts as empty).
    String concat(const String& other) const;
    // concat, with a null other written as "<null>".
    String operator+(const String& other) const;
    String operator+(const char* bytes) const;

    // The code points [from, to); indices are clamped to 0..length.
    String substring(long from, long to) const;
    // The code points from index from to the end.
    String substring(long from) const;

    // Whether the first (last) code point is c; false for an empty or null text.
    bool startsWithChar(uint32_t c) const;
    bool endsWithChar(uint32_t c) const;

    // The text with every code point below U+FFFF that has an upper-case entry in the
    // case tables replaced by it.
    String toUpperCase() const;
    // The lines of the text, without their line feeds; an empty line between two line
    // feeds is an element holding "\n", and a line feed at the very start adds nothing. A
    // null or empty String gives no element.
    Array<String> splitLines() const;
    // 1 plus the number of line feeds (1 for a null or empty String).
    long countLines() const;

    // "true"/"false" when asWords is set, else "1"/"0".
    static String fromBool(bool value, bool asWords);
};

// The zero-terminated UTF-8 bytes of text, "" for a null String; valid while text keeps its buffer.
inline const char* utf8Of(const String& text)
{
    return text.text == nullptr || text.text->data == nullptr ? "" : text.text->data;
}
