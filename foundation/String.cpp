/*
 * Implements the reference-counted UTF-8 buffer and the String that shares it. Text a String takes
 * in from a char pointer is re-encoded code point by code point into a new zero-terminated
 * malloc'ed block, which a Buffer wraps. makeBuffer gives each new Buffer one hold, String copies
 * add holds, and the last release frees the bytes through dispose. A String keeps its length in
 * code points beside the shared buffer. Numbers become buffers by snprintf into scratch areas,
 * which are then copied into exact-size blocks.
 */
#include "foundation/String.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "foundation/ClassicLocale.h"
#include "foundation/Utf8Walk.h"

// Buffer is the UTF-8 CharPointer that holds all String text.
typedef CharPointer<EncodingUTF8> Buffer;

// clang-format off
const int8_t utf8ContinuationCount[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5,
};
// clang-format on

namespace
{

// calloc that ends the process instead of returning null, so no caller checks the result.
void* allocateZeroed(size_t count, size_t size)
{
    void* block = calloc(count, size);
    if (block == nullptr)
        abort();
    return block;
}

// Decodes the code points [start, end) of zero-terminated bytes and encodes them as a new
// malloc'ed zero-terminated buffer; codePoints receives how many were encoded. A code
// point that decodes to 0 ends the text; code points above U+10FFFF are dropped. Only the
// bytes up to code point end are read.
char* reencode(const char* bytes, long start, long end, long& codePoints)
{
    // A negative start is read as 0.
    if (start < 0)
        start = 0;
    // First pass: where the range starts and how many bytes it needs.
    const char* p = bytes;
    long index = 0;
    // Stops at the terminator, so a start past the end gives an empty range.
    for (; index < start && *p != 0; ++index)
        p = Utf8Walk::next(p);
    const char* first = p;
    size_t size = 0;
    // Both passes must stop under the same conditions, so that the second pass never writes more
    // than the size bytes counted here.
    for (long i = index; i < end && *p != 0; ++i)
    {
        const uint32_t c = Utf8Walk::decode(p);
        if (c == 0)
            break;
        size += static_cast<size_t>(Utf8Walk::encodedLength(c));
        p = Utf8Walk::next(p);
    }
    // Second pass: encode.
    char* out = static_cast<char*>(allocateZeroed(size + 1, 1));
    char* o = out;
    codePoints = 0;
    p = first;
    for (long i = index; i < end && *p != 0; ++i)
    {
        const uint32_t c = Utf8Walk::decode(p);
        if (c == 0)
            break;
        const int n = Utf8Walk::encode(c, o);
        o += n;
        // Only code points that produce bytes are counted, so dropped code points do not add to
        // the length.
        if (n > 0)
            ++codePoints;
        p = Utf8Walk::next(p);
    }
    return out;
}

// The new buffer starts with one hold. Callers store it straight into a String's text, so that
// hold belongs to the String.
Buffer* makeBuffer(char* bytes)
{
    Buffer* buffer = new Buffer(bytes);
    Buffer::retain(buffer);
    return buffer;
}

// Kind of integer argument a printf format expects.
enum IntegerWidth
{
    WidthInt,
    WidthLong,
    WidthLongLong
};

// Searches the whole format, literal text included. "%lld" and "%jd" select long long, any 'l' or
// 'z' selects long, and anything else selects int.
IntegerWidth integerWidth(const char* format)
{
    if (strstr(format, "ll") != nullptr || strchr(format, 'j') != nullptr)
        return WidthLongLong;
    if (strchr(format, 'l') != nullptr || strchr(format, 'z') != nullptr)
        return WidthLong;
    return WidthInt;
}

// Copies formatted text from a scratch area into a new buffer of its exact size.
Buffer* bufferFromScratch(const char* scratch)
{
    const size_t n = strlen(scratch);
    char* bytes = static_cast<char*>(allocateZeroed(n + 1, 1));
    memcpy(bytes, scratch, n);
    // Unlike makeBuffer, this returns the buffer with no hold; a String built from it by
    // String(Buffer*) takes the first hold.
    return new Buffer(bytes);
}

// Formats an integer into a 64-byte scratch area and copies the text into a buffer of its
// exact size. The value is passed at the width the format's length modifier asks for.
template <typename Integer>
Buffer* formatInteger(Integer value, const char* format)
{
    // Int and Long keep the signedness of Integer, so a signed value meets a signed conversion at
    // the narrower widths.
    typedef typename std::conditional<std::is_signed<Integer>::value, int, unsigned int>::type Int;
    typedef typename std::conditional<std::is_signed<Integer>::value, long, unsigned long>::type Long;
    char scratch[64] = {0};
    {
        ClassicLocale::Scope scope;
        switch (integerWidth(format))
        {
        case WidthLongLong:
            snprintf(scratch, sizeof(scratch), format, value);
            break;
        case WidthLong:
            snprintf(scratch, sizeof(scratch), format, static_cast<Long>(value));
            break;
        case WidthInt:
            snprintf(scratch, sizeof(scratch), format, static_cast<Int>(value));
            break;
        }
    }
    return bufferFromScratch(scratch);
}

// Bytes of the needle compared with the bytes at position; stops at the text's terminator.
bool matchesAt(const char* position, const char* needle, long needleBytes)
{
    for (long k = 0; k < needleBytes; ++k)
        if (position[k] != needle[k])
            return false;
    return true;
}

// True when at least n code points start at p.
bool hasCodePoints(const char* p, long n)
{
    for (long k = 0; k < n; ++k)
    {
        if (*p == 0)
            return false;
        p = Utf8Walk::next(p);
    }
    return true;
}

} // namespace

uint32_t* utf8ToUtf32(const char* bytes)
{
    // Allocates n + 1 zeroed slots, so the array ends with a 0 code point.
    const long n = Utf8Walk::count(bytes);
    uint32_t* codePoints = static_cast<uint32_t*>(allocateZeroed(static_cast<size_t>(n) + 1, sizeof(uint32_t)));
    const char* p = bytes;
    for (long i = 0; i < n; ++i)
    {
        codePoints[i] = Utf8Walk::decode(p);
        p = Utf8Walk::next(p);
    }
    return codePoints;
}

char* utf32ToUtf8(const uint32_t* codePoints)
{
    size_t size = 0;
    // Stops at the first 0 code point; both passes stop there, so the block fits exactly.
    for (const uint32_t* c = codePoints; *c != 0; ++c)
        size += static_cast<size_t>(Utf8Walk::encodedLength(*c));
    char* bytes = static_cast<char*>(allocateZeroed(size + 1, 1));
    char* o = bytes;
    for (const uint32_t* c = codePoints; *c != 0; ++c)
        o += Utf8Walk::encode(*c, o);
    return bytes;
}

char* encodeUtf8(int codePoint, bool addTerminator)
{
    const uint32_t c = static_cast<uint32_t>(codePoint);
    const int n = Utf8Walk::encodedLength(c);
    // The size is the encoding plus a terminator if one is asked for. A code point with no
    // encoding still gets one zero byte, so the block is never empty; 'A' without a terminator
    // takes one byte.
    char* bytes = static_cast<char*>(allocateZeroed(static_cast<size_t>(n) + (addTerminator ? 1 : 0) + (n == 0 ? 1 : 0), 1));
    Utf8Walk::encode(c, bytes);
    return bytes;
}

// ---------------------------------------------------------------------------------------
// CharPointer

void Buffer::dispose()
{
    // Frees the bytes just before the last release deletes the Buffer.
    freeBuffer();
}

char* Buffer::pointerAt(long index) const
{
    char* p = data;
    if (p == nullptr)
        return nullptr;
    // An index of 0 or less gives the start, and an index past the end gives the terminator.
    for (long i = 0; i < index && *p != 0; ++i)
        p = Utf8Walk::next(p);
    return p;
}

char* Buffer::pointerAt(int index) const
{
    return pointerAt(static_cast<long>(index));
}

bool Buffer::hasSameBuffer(const CharPointer& other) const
{
    return data == other.data;
}

long Buffer::lastIndexOf(const CharPointer& needle) const
{
    return lastIndexOf(needle, lastIndex());
}

long Buffer::lastIndex() const
{
    // Both null data and empty text give -1.
    return data == nullptr ? -1 : Utf8Walk::count(data) - 1;
}

uint32_t Buffer::charAt(long index) const
{
    const char* p = pointerAt(index);
    // A null buffer or an index past the end gives 0.
    return (p == nullptr || *p == 0) ? 0 : Utf8Walk::decode(p);
}

long Buffer::byteCount(bool includeTerminator) const
{
    if (data == nullptr)
        return 0;
    // Counts bytes, not code points.
    return static_cast<long>(strlen(data)) + (includeTerminator ? 1 : 0);
}

void Buffer::freeBuffer()
{
    if (data != nullptr)
    {
        free(data);
        data = nullptr;
    }
}

bool Buffer::equals(const CharPointer& other) const
{
    // A null side never compares equal, even to another null.
    if (data == nullptr || other.data == nullptr)
        return false;
    return strcmp(data, other.data) == 0;
}

bool Buffer::isNull() const
{
    return data == nullptr;
}

long Buffer::indexOf(const CharPointer& needle, long from) const
{
    // Null text, a null or empty needle, and a negative from all give -1.
    if (data == nullptr || needle.data == nullptr || needle.data[0] == 0 || from < 0)
        return -1;
    const char* p = data;
    // Walks from code points forward; a from past the end gives -1.
    for (long i = 0; i < from; ++i)
    {
        if (*p == 0)
            return -1;
        p = Utf8Walk::next(p);
    }
    // Only positions whose code point matches the needle's first code point are compared byte by
    // byte.
    const uint32_t first = Utf8Walk::decode(needle.data);
    const long needleBytes = needle.byteCount(false);
    const long needleCodePoints = Utf8Walk::count(needle.data);
    for (long i = from; *p != 0; ++i)
    {
        if (Utf8Walk::decode(p) == first)
        {
            // The needle cannot fit in what remains: no later position can hold it either.
            if (!hasCodePoints(p, needleCodePoints))
                return -1;
            if (matchesAt(p, needle.data, needleBytes))
                return i;
        }
        p = Utf8Walk::next(p);
    }
    return -1;
}

long Buffer::lastIndexOf(const CharPointer& needle, long lastIndexAllowed) const
{
    if (data == nullptr || needle.data == nullptr || needle.data[0] == 0)
        return -1;
    const long textCodePoints = Utf8Walk::count(data);
    const long needleCodePoints = Utf8Walk::count(needle.data);
    // A match must lie entirely within indices 0 to limit. With "abcab", needle "ab" and
    // lastIndexAllowed 3, limit is 3: index 0 matches, and index 3 would end at 4, so the loop
    // stops and the result is 0.
    long limit = lastIndexAllowed < textCodePoints - 1 ? lastIndexAllowed : textCodePoints - 1;
    if (needleCodePoints > textCodePoints || limit < 0)
        return -1;
    const uint32_t first = Utf8Walk::decode(needle.data);
    const long needleBytes = needle.byteCount(false);
    long found = -1;
    const char* p = data;
    for (long i = 0; i <= limit; ++i)
    {
        if (Utf8Walk::decode(p) == first)
        {
            // Later positions would overrun the limit as well, so the search ends here.
            if (i + needleCodePoints - 1 > limit)
                break;
            if (matchesAt(p, needle.data, needleBytes))
                found = i;
        }
        p = Utf8Walk::next(p);
    }
    return found;
}

Buffer* Buffer::fromInteger(long long value, const char* format)
{
    return formatInteger(value, format);
}

Buffer* Buffer::fromUnsigned(unsigned long long value, const char* format)
{
    return formatInteger(value, format);
}

Buffer* Buffer::fromDouble(double value, const char* format)
{
    // Zero of either sign prints as "0", whatever the format.
    if (value == 0.0)
        return fromInteger(0, "%i");
    const double magnitude = std::fabs(value);
    // Magnitudes outside (1e-6, 1e6) use %e, so 2500000.0 becomes "2.500000e+06"; 0.5 keeps the
    // caller's format.
    const char* chosen = (magnitude > 1e-6 && magnitude < 1e6) ? format : "%e";
    char scratch[48] = {0};
    {
        ClassicLocale::Scope scope;
        snprintf(scratch, sizeof(scratch), chosen, value);
    }
    return bufferFromScratch(scratch);
}

// ---------------------------------------------------------------------------------------
// String

const String String::null;

// A null pointer gives the null String. Other text is re-encoded whole, so the String never shares
// the caller's bytes.
String::String(const char* bytes) : text(nullptr), length(0)
{
    if (bytes != nullptr)
        text = makeBuffer(reencode(bytes, 0, LONG_MAX, length));
}

// start and end count code points, with end exclusive.
String::String(const char* bytes, long start, long end) : text(nullptr), length(0)
{
    if (bytes != nullptr)
        text = makeBuffer(reencode(bytes, start, end, length));
}

// Takes a hold on a buffer made elsewhere and counts its code points; the buffer stays shared with
// its other holders.
String::String(Buffer* buffer) : text(buffer), length(0)
{
    if (buffer != nullptr)
    {
        Buffer::retain(buffer);
        length = buffer->data == nullptr ? 0 : Utf8Walk::count(buffer->data);
    }
}

String::String(const String& other) : Nullable<String>(), text(other.text), length(other.length)
{
    // Shares the other String's buffer and adds one hold to it.
    Buffer::retain(text);
}

String::~String()
{
    Buffer::release(text);
}

String& String::operator=(const String& other)
{
    if (this == &other)
        return *this;
    // The new buffer gets its hold before the old one is released. Equal buffers skip both steps,
    // so the count is left unchanged.
    if (text != other.text)
    {
        Buffer* old = text;
        text = other.text;
        Buffer::retain(text);
        Buffer::release(old);
    }
    length = other.length;
    return *this;
}

String& String::operator=(const char* bytes)
{
    // Assigning a String's own data back returns at once, leaving the String as it is.
    if (text != nullptr && bytes == text->data)
        return *this;
    Buffer* old = text;
    text = nullptr;
    length = 0;
    if (bytes != nullptr)
        text = makeBuffer(reencode(bytes, 0, LONG_MAX, length));
    // The old buffer is released only after the new text is encoded, so bytes that point into it
    // can still be read while they are copied.
    Buffer::release(old);
    return *this;
}

bool String::isNull() const
{
    return text == nullptr;
}

bool String::operator==(const String& other) const
{
    // Two null Strings are not equal.
    if (text == nullptr || other.text == nullptr)
        return false;
    return text->equals(*other.text);
}

String String::concat(const String& other) const
{
    // A null side counts as empty, and the result's length is counted again from its bytes.
    const size_t left = text == nullptr ? 0 : static_cast<size_t>(text->byteCount(false));
    const size_t right = other.text == nullptr ? 0 : static_cast<size_t>(other.text->byteCount(false));
    char* bytes = static_cast<char*>(allocateZeroed(left + right + 1, 1));
    if (left > 0)
        memcpy(bytes, text->data, left);
    if (right > 0)
        memcpy(bytes + left, other.text->data, right);
    String result;
    result.text = makeBuffer(bytes);
    result.length = Utf8Walk::count(bytes);
    return result;
}

String String::operator+(const String& other) const
{
    // A null right operand appends the text "<null>". A null left operand adds nothing, so null +
    // "a" is "a".
    if (other.isNull())
        return concat(String("<null>"));
    return concat(other);
}

String String::operator+(const char* bytes) const
{
    return concat(String(bytes));
}

String String::substring(long from, long to) const
{
    // A String without text gives a default-constructed String.
    if (text == nullptr || text->data == nullptr)
        return String();
    // The indices are clamped to the text. With length 5, substring(3, 10) covers 3 to 5, and
    // substring(4, 2) is empty.
    if (from < 0)
        from = 0;
    if (to > length)
        to = length;
    if (from > to)
        from = to;
    const char* start = text->pointerAt(from);
    const char* end = start;
    for (long i = from; i < to && *end != 0; ++i)
        end = Utf8Walk::next(end);
    const size_t n = static_cast<size_t>(end - start);
    char* bytes = static_cast<char*>(allocateZeroed(n + 1, 1));
    memcpy(bytes, start, n);
    String result;
    result.text = makeBuffer(bytes);
    result.length = to - from;
    return result;
}

String String::substring(long from) const
{
    return substring(from, length);
}

bool String::startsWithChar(uint32_t c) const
{
    if (text == nullptr || text->data == nullptr || text->data[0] == 0)
        return false;
    return Utf8Walk::decode(text->data) == c;
}

bool String::endsWithChar(uint32_t c) const
{
    if (text == nullptr || text->data == nullptr || text->data[0] == 0)
        return false;
    const char* last = text->data;
    // Walks to the start of the last code point.
    for (const char* p = Utf8Walk::next(last); *p != 0; p = Utf8Walk::next(p))
        last = p;
    return Utf8Walk::decode(last) == c;
}

String String::fromBool(bool value, bool asWords)
{
    // asWords chooses "true"/"false" over "1"/"0".
    if (asWords)
        return String(value ? "true" : "false");
    return String(value ? "1" : "0");
}
