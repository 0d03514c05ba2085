#pragma once

#include "foundation/Singleton.h"
#include "foundation/String.h"

// Byte and text sink. writeString writes text with its lone line feeds turned into CR LF,
// as UTF-8 or as UTF-16 little-endian with an optional byte-order mark; the other text
// operations pass text through unchanged.
class OutputStream
{
public:
    constexpr OutputStream() {}
    virtual ~OutputStream() {}

    // Writes numBytes raw bytes.
    virtual bool write(const void* data, long numBytes) = 0;
    // Pushes what was written towards its destination.
    virtual void flush() = 0;
    virtual long getPosition() = 0;
    virtual bool setPosition(long newPosition) = 0;

    // Writes text with line feeds not preceded by CR written as CR LF; a null String is
    // written as an empty one. False as soon as a write fails.
    virtual bool writeString(const String& text, bool asUTF16, bool writeByteOrderMark);

    // One value each.
    virtual bool write(bool value) = 0;
    virtual bool write(short value) = 0;
    virtual bool write(unsigned short value) = 0;
    virtual bool write(int value) = 0;
    virtual bool write(unsigned int value) = 0;
    virtual bool write(long long value) = 0;
    virtual bool write(unsigned long long value) = 0;
    virtual bool write(float value) = 0;
    virtual bool write(double value) = 0;
    virtual bool write(char value) = 0;
    virtual bool write(unsigned char value) = 0;
    virtual bool write(wchar_t value) = 0;
    // A zero-terminated text.
    virtual bool write(const char* text) = 0;

    // One value each, as text.
    virtual OutputStream& operator<<(bool value) = 0;
    virtual OutputStream& operator<<(short value) = 0;
    virtual OutputStream& operator<<(unsigned short value) = 0;
    virtual OutputStream& operator<<(int value) = 0;
    virtual OutputStream& operator<<(unsigned int value) = 0;
    virtual OutputStream& operator<<(long long value) = 0;
    virtual OutputStream& operator<<(unsigned long long value) = 0;
    virtual OutputStream& operator<<(float value) = 0;
    virtual OutputStream& operator<<(double value) = 0;
    virtual OutputStream& operator<<(char value) = 0;
    virtual OutputStream& operator<<(unsigned char value) = 0;
    virtual OutputStream& operator<<(wchar_t value) = 0;
    virtual OutputStream& operator<<(const char* text) = 0;
    virtual OutputStream& operator<<(const String& text) = 0;
};

// Byte source.
class InputStream
{
public:
    constexpr InputStream() {}
    virtual ~InputStream() {}

    // Reads up to numBytes bytes; the number actually read.
    virtual int read(void* buffer, long numBytes) = 0;
    virtual long getPosition() = 0;
    virtual bool setPosition(long newPosition) = 0;
    virtual bool isExhausted() = 0;
    virtual long getTotalLength() = 0;
};

// The process's standard output. Values print as text in fixed formats that do not
// depend on the process locale (a bool as 1 or 0, integers in decimal, reals with six
// significant digits, characters as themselves). A failed write leaves standard output's
// error state set, and every later write reports it; a null text is refused without
// touching that state. Text from several threads may interleave unless the callers
// serialise it.
class ConsoleOutputStream : public OutputStream, public Singleton<ConsoleOutputStream>
{
public:
    constexpr ConsoleOutputStream() {}
    ~ConsoleOutputStream() override {}

    bool write(const void* data, long numBytes) override;
    void flush() override;
    // Always 0.
    long getPosition() override;
    // Does nothing; true.
    bool setPosition(long newPosition) override;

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
    // The text unchanged; a null pointer writes nothing and returns false.
    bool write(const char* text) override;

    OutputStream& operator<<(bool value) override;
    OutputStream& operator<<(short value) override;
    OutputStream& operator<<(unsigned short value) override;
    OutputStream& operator<<(int value) override;
    OutputStream& operator<<(unsigned int value) override;
    OutputStream& operator<<(long long value) override;
    OutputStream& operator<<(unsigned long long value) override;
    OutputStream& operator<<(float value) override;
    OutputStream& operator<<(double value) override;
    OutputStream& operator<<(char value) override;
    OutputStream& operator<<(unsigned char value) override;
    OutputStream& operator<<(wchar_t value) override;
    // The text unchanged; a null pointer writes nothing.
    OutputStream& operator<<(const char* text) override;
    // The UTF-8 bytes unchanged; a null String writes nothing.
    OutputStream& operator<<(const String& text) override;
};

template <>
ConsoleOutputStream Singleton<ConsoleOutputStream>::instance;
