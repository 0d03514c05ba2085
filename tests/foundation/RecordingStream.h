/*
 * Every typed write goes through raw into the byte write, so each value becomes one chunk and
 * counts toward failAfter. The stream operators go through text into the same write, so their
 * chunks count too. getPosition reports the total bytes recorded and setPosition always refuses,
 * so the stream only appends. Tests read the result through chunks, to see how writes were split,
 * or through all(), to see the bytes.
 */
#pragma once

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/OutputStream.h"

// An output stream that records every raw write as one chunk of bytes, values as their
// little-endian bytes and text operators as their text. failAfter makes the write of that
// number (counting from 0) and every later one fail.
class RecordingStream : public OutputStream
{
public:
    std::vector<std::string> chunks;
    int failAfter = -1;
    bool yieldInsideWrites = false;

    std::string all() const
    {
        std::string s;
        for (const std::string& c : chunks)
            s += c;
        return s;
    }

    bool write(const void* data, long numBytes) override
    {
        // Failed writes are not recorded, so the chunk count stays at failAfter and every later
        // write fails too. With failAfter 2, writes 0 and 1 are kept and write 2 onward returns
        // false; with 0 the first write already fails.
        if (failAfter >= 0 && static_cast<int>(chunks.size()) >= failAfter)
            return false;
        chunks.push_back(std::string(static_cast<const char*>(data), static_cast<size_t>(numBytes)));
        // Yields after the chunk is stored, giving other threads a chance to run between two
        // writes.
        if (yieldInsideWrites)
            std::this_thread::yield();
        return true;
    }
    void flush() override {}
    // Recomputed by joining all chunks on every call, so it equals the number of bytes accepted so
    // far.
    long getPosition() override { return static_cast<long>(all().size()); }
    bool setPosition(long) override { return false; }

    // Stores sizeof(V) bytes in the machine's own order as a single chunk.
    template <typename V>
    bool raw(V v)
    {
        return write(&v, sizeof(v));
    }
    // Widened to one unsigned char holding 0 or 1, so the byte count does not depend on
    // sizeof(bool).
    bool write(bool v) override { return raw(static_cast<unsigned char>(v)); }
    bool write(short v) override { return raw(v); }
    bool write(unsigned short v) override { return raw(v); }
    bool write(int v) override { return raw(v); }
    bool write(unsigned int v) override { return raw(v); }
    bool write(long long v) override { return raw(v); }
    bool write(unsigned long long v) override { return raw(v); }
    bool write(float v) override { return raw(v); }
    bool write(double v) override { return raw(v); }
    bool write(char v) override { return raw(v); }
    bool write(unsigned char v) override { return raw(v); }
    bool write(wchar_t v) override { return raw(v); }
    // A null text fails without recording a chunk. The terminator is never written.
    bool write(const char* text) override { return text != nullptr && write(text, static_cast<long>(strlen(text))); }

    // The write result is dropped so that chains keep going even once failAfter makes writes fail.
    OutputStream& text(const std::string& s)
    {
        write(s.data(), static_cast<long>(s.size()));
        return *this;
    }
    OutputStream& operator<<(bool v) override { return text(v ? "1" : "0"); }
    OutputStream& operator<<(short v) override { return text(std::to_string(v)); }
    OutputStream& operator<<(unsigned short v) override { return text(std::to_string(v)); }
    OutputStream& operator<<(int v) override { return text(std::to_string(v)); }
    OutputStream& operator<<(unsigned int v) override { return text(std::to_string(v)); }
    OutputStream& operator<<(long long v) override { return text(std::to_string(v)); }
    OutputStream& operator<<(unsigned long long v) override { return text(std::to_string(v)); }
    // std::to_string formats like printf %f, so 0.5f becomes "0.500000" and the decimal point
    // follows the C numeric locale.
    OutputStream& operator<<(float v) override { return text(std::to_string(v)); }
    OutputStream& operator<<(double v) override { return text(std::to_string(v)); }
    OutputStream& operator<<(char v) override { return text(std::string(1, v)); }
    OutputStream& operator<<(unsigned char v) override { return text(std::string(1, static_cast<char>(v))); }
    // Written as its numeric code: L'A' becomes "65".
    OutputStream& operator<<(wchar_t v) override { return text(std::to_string(static_cast<int>(v))); }
    // Null texts record nothing and use up no chunk.
    OutputStream& operator<<(const char* t) override { return t == nullptr ? *this : text(t); }
    OutputStream& operator<<(const String& t) override { return t.isNull() ? *this : text(t.text->data); }
};
