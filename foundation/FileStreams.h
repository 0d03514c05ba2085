#pragma once

#include <cstdint>

#include "foundation/File.h"
#include "foundation/HeapBlock.h"
#include "foundation/OutputStream.h"
#include "foundation/Result.h"

// Reads a file through a POSIX descriptor, seeking lazily: setPosition only records the
// position, and the descriptor moves before the next read. A failed system call shows in
// status (the system's text for the error); status never returns to "OK".
class FileInputStream : public InputStream
{
public:
    // No open descriptor.
    static const int64_t noDescriptor = -1;

    File file;
    // The open descriptor, or noDescriptor.
    int64_t fd;
    // Byte position of the next read.
    int64_t position;
    bool needsSeek;
    Result status;

    // Opens path read-only.
    explicit FileInputStream(const String& path);
    FileInputStream(const FileInputStream&) = delete;
    FileInputStream& operator=(const FileInputStream&) = delete;
    // Closes the descriptor.
    ~FileInputStream() override;

    // Reads up to numBytes bytes from the position (fewer only at the end of the file or
    // on a failure); 0 on every failure.
    int read(void* buffer, long numBytes) override;
    long getPosition() override;
    // Records newPosition, kept within 0 .. the file's length; always true.
    bool setPosition(long newPosition) override;
    bool isExhausted() override;
    // The file's size from the file system, or 0.
    long getTotalLength() override;

private:
    void open();
};

// Writes a file through a POSIX descriptor and a fixed buffer. An existing file is
// appended to (a caller that rewrites a file moves to 0 and truncates); a missing one is
// created with mode 0644. Interrupted and partial system writes are retried; a write, flush,
// fsync or close that fails shows in status, so a caller that flushes and then finds
// status ok knows the bytes reached the disk. Every flush and the destructor fsync.
class FileOutputStream : public OutputStream
{
public:
    // No open descriptor.
    static const int64_t noDescriptor = -1;

    File file;
    // The open descriptor, or noDescriptor.
    int64_t fd;
    HeapBlock<char, StandardAllocator> buffer;
    int64_t bufferSize;
    // The file position after the last direct write or seek, plus the buffered bytes.
    int64_t position;
    int64_t bufferedBytes;
    Result status;

    // Opens or creates path for writing through a buffer of bufferSize bytes.
    FileOutputStream(const String& path, long bufferSize);
    FileOutputStream(const FileOutputStream&) = delete;
    FileOutputStream& operator=(const FileOutputStream&) = delete;
    // Writes what is buffered, fsyncs and closes.
    ~FileOutputStream() override;

    // Buffers the bytes, or writes them directly when they are at least as large as the
    // buffer; false when bytes are lost.
    bool write(const void* data, long numBytes) override;
    // Writes the buffered bytes and fsyncs.
    void flush() override;
    long getPosition() override;
    // Writes the buffered bytes and seeks; false (position -1) when the seek fails.
    bool setPosition(long newPosition) override;

    // The value's bytes in little-endian order.
    bool write(bool value) override;
    bool write(short value) override;
    bool write(unsigned short value) override;
    bool write(int value) override;
    bool write(unsigned int value) override;
    bool write(long long value) override;
    bool write(unsigned long long value) override;
    bool write(float value) override;
    bool write(double value) override;
    bool write(char value) override;
    bool write(unsigned char value) override;
    bool write(wchar_t value) override;
    // writeString of the text as UTF-8; a null pointer writes nothing and returns true.
    bool write(const char* text) override;

    // The value as text through writeString (numbers in the "C" locale).
    OutputStream& operator<<(bool value) override;
    OutputStream& operator<<(short value) override;
    OutputStream& operator<<(unsigned short value) override;
    OutputStream& operator<<(int value) override;
    OutputStream& operator<<(unsigned int value) override;
    OutputStream& operator<<(long long value) override;
    OutputStream& operator<<(unsigned long long value) override;
    OutputStream& operator<<(float value) override;
    OutputStream& operator<<(double value) override;
    // The byte as a code point 0 to 255, encoded as UTF-8; 0 writes nothing.
    OutputStream& operator<<(char value) override;
    OutputStream& operator<<(unsigned char value) override;
    OutputStream& operator<<(wchar_t value) override;
    OutputStream& operator<<(const char* text) override;
    OutputStream& operator<<(const String& text) override;

    // Flushes and cuts the file at the position; the failure of the flush or of the cut, or
    // "OK".
    Result truncate();

private:
    void open();
    // Writes the buffered bytes to the descriptor; false when some were lost.
    bool writeBuffer();
    bool writeValue(const void* bytes, long n);
    void writeText(const String& text);
};
