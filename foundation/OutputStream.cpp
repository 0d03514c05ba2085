/*
 * Implements the line-ending conversion shared by all streams, and the standard-output stream.
 * writeString scans a String's UTF-8 bytes and sends them through the stream's own virtual write
 * methods, either as runs of UTF-8 bytes or as UTF-16 code units. Every raw and value write of the
 * console stream ends in emit, which writes to std::cout and reports its fail state. Numbers are
 * first formatted by snprintf under a ClassicLocale scope. The << operators call the matching
 * write and drop its result.
 */
#include "foundation/OutputStream.h"

#include <cstdio>
#include <cstring>
#include <iostream>

#include "foundation/ClassicLocale.h"
#include "foundation/Utf8Walk.h"

template <>
ConsoleOutputStream Singleton<ConsoleOutputStream>::instance{};

bool OutputStream::writeString(const String& text, bool asUTF16, bool writeByteOrderMark)
{
    // A null String or null data is read as empty text, so the loops below see only the
    // terminator.
    const char* bytes = (text.text == nullptr || text.text->data == nullptr) ? "" : text.text->data;
    if (!asUTF16)
    {
        static const char crlf[2] = {'\r', '\n'};
        // run marks the first byte not yet written; bytes go out in runs between line feeds, not
        // one at a time.
        const char* run = bytes;
        const char* q = bytes;
        for (; *q != 0; ++q)
        {
            // A CR LF pair stays inside the current run; skipping its LF keeps a second CR from
            // being added. For example, "a\r\nb" goes out as one run of four bytes.
            if (*q == '\r' && q[1] == '\n')
            {
                ++q;
                continue;
            }
            if (*q == '\n')
            {
                // A lone LF ends the run without itself, so "a\nb" is written as "a", then CR LF,
                // then "b".
                if (q > run && !write(run, static_cast<long>(q - run)))
                    return false;
                if (!write(crlf, 2))
                    return false;
                run = q + 1;
            }
        }
        // Writes the bytes after the last line feed, if any.
        if (q > run && !write(run, static_cast<long>(q - run)))
            return false;
        return true;
    }

    if (writeByteOrderMark)
    {
        static const unsigned char mark[2] = {0xFF, 0xFE};
        write(mark, 2);
    }
    bool previousWasCR = false;
    for (const char* q = bytes; *q != 0; q = Utf8Walk::next(q))
    {
        const uint32_t c = Utf8Walk::decode(q);
        // A LF that does not follow a CR gets a CR unit written first. previousWasCR is set from
        // each code point at the end of the loop body.
        if (c == '\n' && !previousWasCR)
            write(static_cast<short>(0x000D));
        if (c <= 0xFFFF)
        {
            if (!write(static_cast<short>(c)))
                return false;
        }
        else
        {
            // A code point above U+FFFF becomes a surrogate pair. For U+1F600, v is 0xF600, which
            // gives 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
            const uint32_t v = c - 0x10000;
            if (!write(static_cast<short>(0xD800 + (v >> 10))))
                return false;
            if (!write(static_cast<short>(0xDC00 + (v & 0x3FF))))
                return false;
        }
        previousWasCR = c == '\r';
    }
    return true;
}

namespace
{

// Writes text to standard output; true when no error flag is set afterwards.
bool emit(const char* text, size_t n)
{
    // Nothing is written for zero bytes, so the result is just the current fail state.
    if (n > 0)
        std::cout.write(text, static_cast<std::streamsize>(n));
    return !std::cout.fail();
}

template <typename V>
bool emitFormatted(const char* format, V value)
{
    char scratch[64];
    int n;
    {
        // The scope keeps the formatted text independent of the process locale; it ends before
        // emit writes.
        ClassicLocale::Scope scope;
        n = snprintf(scratch, sizeof(scratch), format, value);
    }
    // A negative snprintf result writes nothing and returns the current state.
    return emit(scratch, n > 0 ? static_cast<size_t>(n) : 0);
}

} // namespace

bool ConsoleOutputStream::write(const void* data, long numBytes)
{
    // Null data or a count of zero or less writes nothing and reports the existing state of
    // std::cout.
    if (data == nullptr || numBytes <= 0)
        return !std::cout.fail();
    return emit(static_cast<const char*>(data), static_cast<size_t>(numBytes));
}

void ConsoleOutputStream::flush()
{
    std::cout.flush();
}

long ConsoleOutputStream::getPosition()
{
    return 0;
}

bool ConsoleOutputStream::setPosition(long)
{
    return true;
}

bool ConsoleOutputStream::write(bool value)
{
    return emit(value ? "1" : "0", 1);
}

bool ConsoleOutputStream::write(short value)
{
    // The short is widened to int to match %d.
    return emitFormatted("%d", static_cast<int>(value));
}

bool ConsoleOutputStream::write(unsigned short value)
{
    return emitFormatted("%u", static_cast<unsigned int>(value));
}

bool ConsoleOutputStream::write(int value)
{
    return emitFormatted("%d", value);
}

bool ConsoleOutputStream::write(unsigned int value)
{
    return emitFormatted("%u", value);
}

bool ConsoleOutputStream::write(long long value)
{
    return emitFormatted("%lld", value);
}

bool ConsoleOutputStream::write(unsigned long long value)
{
    return emitFormatted("%llu", value);
}

bool ConsoleOutputStream::write(float value)
{
    return emitFormatted("%g", static_cast<double>(value));
}

bool ConsoleOutputStream::write(double value)
{
    return emitFormatted("%g", value);
}

bool ConsoleOutputStream::write(char value)
{
    return emit(&value, 1);
}

bool ConsoleOutputStream::write(unsigned char value)
{
    const char c = static_cast<char>(value);
    return emit(&c, 1);
}

bool ConsoleOutputStream::write(wchar_t value)
{
    return emitFormatted("%d", static_cast<int>(value));
}

bool ConsoleOutputStream::write(const char* text)
{
    // A null text is the caller's mistake, not an output error: it must not leave standard
    // output failed for every later write.
    if (text == nullptr)
        return false;
    return emit(text, strlen(text));
}

// Each << operator ignores write's result; a failure stays visible in std::cout's state.
OutputStream& ConsoleOutputStream::operator<<(bool value)
{
    write(value);
    return *this;
}

OutputStream& ConsoleOutputStream::operator<<(short value)
{
    write(value);
    return *this;
}

OutputStream& ConsoleOutputStream::operator<<(unsigned short value)
{
    write(value);
    return *this;
}

OutputStream& ConsoleOutputStream::operator<<(int value)
{
    write(value);
    return *this;
}

OutputStream& ConsoleOutputStream::operator<<(unsigned int value)
{
    write(value);
    return *this;
}

OutputStream& ConsoleOutputStream::operator<<(long long value)
{
    write(value);
    return *this;
}

OutputStream& ConsoleOutputStream::operator<<(unsigned long long value)
{
    write(value);
    return *this;
}

OutputStream& ConsoleOutputStream::operator<<(float value)
{
    write(value);
    return *this;
}

OutputStream& ConsoleOutputStream::operator<<(double value)
{
    write(value);
    return *this;
}

OutputStream& ConsoleOutputStream::operator<<(char value)
{
    write(value);
    return *this;
}

OutputStream& ConsoleOutputStream::operator<<(unsigned char value)
{
    write(value);
    return *this;
}

OutputStream& ConsoleOutputStream::operator<<(wchar_t value)
{
    write(value);
    return *this;
}

OutputStream& ConsoleOutputStream::operator<<(const char* text)
{
    write(text);
    return *this;
}

OutputStream& ConsoleOutputStream::operator<<(const String& text)
{
    // The bytes are written directly, without writeString's line-feed conversion; a null String or
    // null data writes nothing.
    if (text.text != nullptr && text.text->data != nullptr)
        emit(text.text->data, static_cast<size_t>(text.text->byteCount(false)));
    return *this;
}
