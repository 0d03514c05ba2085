/*
 * Implements the two file streams over raw POSIX descriptors, with the SystemIO helpers making the
 * open, read, write and fsync calls. Each stream opens its descriptor in the constructor and
 * records a failed call in status, which the shown code only ever overwrites with later failures;
 * when the open fails fd stays noDescriptor and nothing reaches a file. The input stream tracks
 * its own position and seeks only before a read that follows a position change. The output stream
 * gathers small writes in buffer and drains it through writeBuffer before any direct write, seek,
 * flush, truncate or destruction, so bytes reach the file in call order.
 */
#include "foundation/FileStreams.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/SystemIO.h"
#include "foundation/Utf8Walk.h"

namespace
{

const char* pathOf(const File& file)
{
    // A null path becomes "", so open and stat fail with an error instead of receiving a null
    // pointer.
    return (file.path.text == nullptr || file.path.text->data == nullptr) ? "" : file.path.text->data;
}

} // namespace

// ---------------------------------------------------------------------------------------
// FileInputStream

const int64_t FileInputStream::noDescriptor;

FileInputStream::FileInputStream(const String& path)
    : file(path), fd(noDescriptor), position(0), needsSeek(true), status()
{
    // needsSeek starts true, so the first read seeks explicitly to position 0.
    open();
}

FileInputStream::~FileInputStream()
{
    if (fd != noDescriptor)
    {
        ::close(static_cast<int>(fd));
        fd = noDescriptor;
    }
}

void FileInputStream::open()
{
    const int d = SystemIO::openRetrying(pathOf(file), O_RDONLY | O_CLOEXEC, 0);
    if (d < 0)
        status = Result::fromErrno();
    else
        fd = d;
}

int FileInputStream::read(void* buffer, long numBytes)
{
    if (needsSeek)
    {
        // A stream without a descriptor reads nothing.
        if (fd == noDescriptor || position < 0)
            return 0;
        const off_t moved = lseek(static_cast<int>(fd), static_cast<off_t>(position), SEEK_SET);
        // A seek that fails or lands elsewhere returns 0 and leaves needsSeek set, so the next
        // read tries the seek again.
        if (moved != position)
        {
            if (moved < 0)
                status = Result::fromErrno();
            return 0;
        }
        needsSeek = false;
    }
    int64_t count = 0;
    if (fd != noDescriptor && buffer != nullptr && numBytes > 0)
    {
        bool failed = false;
        // The request is capped at INT_MAX so the count fits the int result; the position then
        // advances by whatever count readAll reports, even when it also reports a failure.
        count = SystemIO::readAll(static_cast<int>(fd), static_cast<char*>(buffer), numBytes < INT_MAX ? numBytes : INT_MAX, failed);
        if (failed)
            status = Result::fromErrno();
    }
    position += count;
    return static_cast<int>(count);
}

long FileInputStream::getPosition()
{
    return position;
}

bool FileInputStream::setPosition(long newPosition)
{
    if (newPosition == position)
        return true;
    const long length = getTotalLength();
    // The target is clamped to 0 .. length: with a 100-byte file, 250 becomes 100 and -5 becomes
    // 0. A clamped target equal to the current position leaves needsSeek as it was.
    long target = newPosition < length ? newPosition : length;
    if (target < 0)
        target = 0;
    if (target != position)
        needsSeek = true;
    position = target;
    return true;
}

bool FileInputStream::isExhausted()
{
    // Both this and getTotalLength use stat on the path, not the descriptor, so they see the file
    // now at that path; a failed stat counts as length 0, and then every position is exhausted.
    return position >= getTotalLength();
}

long FileInputStream::getTotalLength()
{
    struct stat info;
    if (stat(pathOf(file), &info) != 0)
        return 0;
    return static_cast<long>(info.st_size);
}

// ---------------------------------------------------------------------------------------
// FileOutputStream

const int64_t FileOutputStream::noDescriptor;

FileOutputStream::FileOutputStream(const String& path, long bufferSize_)
    : file(path), fd(noDescriptor), buffer(bufferSize_ > 0 ? bufferSize_ : 0),
      bufferSize(bufferSize_ > 0 ? bufferSize_ : 0), position(0), bufferedBytes(0), status()
{
    open();
}

FileOutputStream::~FileOutputStream()
{
    // Buffered bytes are written before the fsync and close, and each failure is kept in status.
    writeBuffer();
    if (fd != noDescriptor)
    {
        if (SystemIO::fsyncRetrying(static_cast<int>(fd)) != 0)
            status = Result::fromErrno();
        if (::close(static_cast<int>(fd)) != 0)
            status = Result::fromErrno();
        fd = noDescriptor;
    }
}

void FileOutputStream::open()
{
    const char* path = pathOf(file);
    // An existing file is opened without truncation and positioned at its end, so writes append
    // and position counts from the old length; if that seek fails the descriptor is closed and fd
    // stays noDescriptor.
    if (file.exists())
    {
        const int d = SystemIO::openRetrying(path, O_RDWR | O_CLOEXEC, 0);
        if (d < 0)
        {
            status = Result::fromErrno();
            return;
        }
        const off_t end = lseek(d, 0, SEEK_END);
        if (end < 0)
        {
            status = Result::fromErrno();
            ::close(d);
            return;
        }
        fd = d;
        position = end;
        return;
    }
    // A missing file is created with mode 0644, subject to the creation mask, and writes start at
    // 0.
    const int d = SystemIO::openRetrying(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (d < 0)
        status = Result::fromErrno();
    else
        fd = d;
}

bool FileOutputStream::writeBuffer()
{
    if (bufferedBytes <= 0)
        return true;
    const int64_t waiting = bufferedBytes;
    int64_t written = 0;
    if (fd != noDescriptor)
    {
        bool failed = false;
        written = SystemIO::writeAll(static_cast<int>(fd), buffer.data, waiting, failed);
        if (failed)
            status = Result::fromErrno();
    }
    // The buffer is emptied even when the write failed or was partial, so unwritten bytes are
    // dropped and the false answer is the only sign.
    bufferedBytes = 0;
    return written == waiting;
}

bool FileOutputStream::write(const void* data, long numBytes)
{
    if (numBytes < 0 || (data == nullptr && numBytes > 0))
        return false;
    // Bytes that leave the buffer short of full are copied in: with bufferSize 4096 and 4000
    // buffered, 90 bytes fit; 200 bytes first drain the 4000 and then start a new buffer; 5000
    // bytes drain it and go straight to the descriptor.
    if (bufferedBytes + numBytes < bufferSize)
    {
        memcpy(buffer.data + bufferedBytes, data, static_cast<size_t>(numBytes));
        bufferedBytes += numBytes;
        position += numBytes;
        return true;
    }
    // A failed drain returns before the new bytes are stored or written.
    if (!writeBuffer())
        return false;
    if (numBytes < bufferSize)
    {
        memcpy(buffer.data, data, static_cast<size_t>(numBytes));
        bufferedBytes = numBytes;
        position += numBytes;
        return true;
    }
    int64_t written = 0;
    if (fd != noDescriptor)
    {
        bool failed = false;
        written = SystemIO::writeAll(static_cast<int>(fd), static_cast<const char*>(data), numBytes, failed);
        if (failed)
            status = Result::fromErrno();
    }
    // Only the bytes writeAll reports advance the position.
    position += written;
    return written == numBytes;
}

void FileOutputStream::flush()
{
    writeBuffer();
    // fsync runs even when writeBuffer lost bytes, and its own failure is also kept in status.
    if (fd != noDescriptor && SystemIO::fsyncRetrying(static_cast<int>(fd)) != 0)
        status = Result::fromErrno();
}

long FileOutputStream::getPosition()
{
    return position;
}

bool FileOutputStream::setPosition(long newPosition)
{
    if (newPosition == position)
        return true;
    // The buffer is drained at the old position first; a failed seek, or a stream without a
    // descriptor, leaves position at -1 until a later seek succeeds.
    writeBuffer();
    off_t moved = -1;
    if (fd != noDescriptor)
    {
        moved = lseek(static_cast<int>(fd), static_cast<off_t>(newPosition), SEEK_SET);
        if (moved < 0)
            status = Result::fromErrno();
    }
    position = moved == newPosition ? newPosition : -1;
    return position == newPosition;
}

Result FileOutputStream::truncate()
{
    // Without a descriptor the stored status is returned unchanged; every path in open that leaves
    // fd unset has recorded its failure there.
    if (fd == noDescriptor)
        return status;
    flush();
    // Because status keeps any earlier failure, a stream that has ever failed returns that failure
    // here, even when this flush worked.
    if (!status.ok)
        return status;
    int result;
    do
        result = ::ftruncate(static_cast<int>(fd), static_cast<off_t>(position));
    while (result != 0 && errno == EINTR);
    if (result != 0)
    {
        status = Result::fromErrno();
        return status;
    }
    return Result();
}

bool FileOutputStream::writeValue(const void* bytes, long n)
{
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    // On big-endian hosts the bytes are reversed so the file holds little-endian values; 8 bytes
    // cover the largest value passed in, long long or double.
    unsigned char reversed[8];
    for (long i = 0; i < n; ++i)
        reversed[i] = static_cast<const unsigned char*>(bytes)[n - 1 - i];
    return write(static_cast<const void*>(reversed), n);
#else
    return write(bytes, n);
#endif
}

bool FileOutputStream::write(bool value)
{
    // A bool is stored as one byte, 1 or 0.
    const unsigned char byte = value ? 1 : 0;
    return writeValue(&byte, 1);
}

bool FileOutputStream::write(short value)
{
    return writeValue(&value, sizeof(value));
}

bool FileOutputStream::write(unsigned short value)
{
    return writeValue(&value, sizeof(value));
}

bool FileOutputStream::write(int value)
{
    return writeValue(&value, sizeof(value));
}

bool FileOutputStream::write(unsigned int value)
{
    return writeValue(&value, sizeof(value));
}

bool FileOutputStream::write(long long value)
{
    return writeValue(&value, sizeof(value));
}

bool FileOutputStream::write(unsigned long long value)
{
    return writeValue(&value, sizeof(value));
}

bool FileOutputStream::write(float value)
{
    return writeValue(&value, sizeof(value));
}

bool FileOutputStream::write(double value)
{
    return writeValue(&value, sizeof(value));
}

bool FileOutputStream::write(char value)
{
    return writeValue(&value, 1);
}

bool FileOutputStream::write(unsigned char value)
{
    return writeValue(&value, 1);
}

bool FileOutputStream::write(wchar_t value)
{
    // The unit is converted to 32 bits, so the file holds 4 bytes whatever the platform's wchar_t
    // width.
    const int32_t unit = static_cast<int32_t>(value);
    return writeValue(&unit, 4);
}

bool FileOutputStream::write(const char* text)
{
    if (text == nullptr)
        return true;
    // The text goes through the inherited writeString rather than being copied as raw bytes.
    return writeString(String(text), false, false);
}

void FileOutputStream::writeText(const String& text)
{
    writeString(text, false, false);
}

OutputStream& FileOutputStream::operator<<(bool value)
{
    writeText(String::fromBool(value, true));
    return *this;
}

OutputStream& FileOutputStream::operator<<(short value)
{
    writeText(String(CharPointer<EncodingUTF8>::fromInteger(value, "%i")));
    return *this;
}

OutputStream& FileOutputStream::operator<<(unsigned short value)
{
    writeText(String(CharPointer<EncodingUTF8>::fromUnsigned(value, "%u")));
    return *this;
}

OutputStream& FileOutputStream::operator<<(int value)
{
    writeText(String(CharPointer<EncodingUTF8>::fromInteger(value, "%i")));
    return *this;
}

OutputStream& FileOutputStream::operator<<(unsigned int value)
{
    writeText(String(CharPointer<EncodingUTF8>::fromUnsigned(value, "%u")));
    return *this;
}

OutputStream& FileOutputStream::operator<<(long long value)
{
    writeText(String(CharPointer<EncodingUTF8>::fromInteger(value, "%lld")));
    return *this;
}

OutputStream& FileOutputStream::operator<<(unsigned long long value)
{
    writeText(String(CharPointer<EncodingUTF8>::fromUnsigned(value, "%llu")));
    return *this;
}

OutputStream& FileOutputStream::operator<<(float value)
{
    writeText(String(CharPointer<EncodingUTF8>::fromDouble(value, "%f")));
    return *this;
}

OutputStream& FileOutputStream::operator<<(double value)
{
    writeText(String(CharPointer<EncodingUTF8>::fromDouble(value, "%f")));
    return *this;
}

OutputStream& FileOutputStream::operator<<(char value)
{
    // A char is reinterpreted as unsigned first, so negative bytes map to code points 128 to 255.
    return *this << static_cast<unsigned char>(value);
}

OutputStream& FileOutputStream::operator<<(unsigned char value)
{
    if (value != 0)
    {
        // Code points 128 to 255 take two UTF-8 bytes and the third zero ends the String; a zero
        // byte is skipped because it would give an empty String anyway.
        char bytes[3] = {0, 0, 0};
        Utf8Walk::encode(value, bytes);
        writeText(String(bytes));
    }
    return *this;
}

OutputStream& FileOutputStream::operator<<(wchar_t value)
{
    // A wchar_t is written as its decimal number, not as a character.
    writeText(String(CharPointer<EncodingUTF8>::fromInteger(value, "%i")));
    return *this;
}

OutputStream& FileOutputStream::operator<<(const char* text)
{
    if (text != nullptr)
        writeText(String(text));
    return *this;
}

OutputStream& FileOutputStream::operator<<(const String& text)
{
    writeText(text);
    return *this;
}
