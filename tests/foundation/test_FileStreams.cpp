/*
 * Exercises the file streams and the system I/O helpers against real files in a temporary folder,
 * checking results through plain std::fstream and stat rather than through the streams under test.
 * Output streams collect writes in a buffer of the given size. The buffer goes to disk when a
 * write would fill it, on flush or setPosition, and when the stream is destroyed, and failures
 * land in the stream's status. Input tests cover reads, positions clamped to the file, and failed
 * opens. The last test drives SystemIO::writeAll into a pipe drained by a second thread while a
 * timer keeps interrupting the writer.
 */
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "CommaLocale.h"
#include "TempFolder.h"
#include "TestSupport.h"
#include "foundation/FileStreams.h"
#include "foundation/SystemIO.h"

namespace
{

// Binary mode keeps the \r\n that the streams write visible in the returned text.
std::string contentsOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Reports the size on disk, or -1 if stat fails, which shows how many bytes have left a stream's
// buffer.
long sizeOf(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

// Runs body with standard input closed, so that the next descriptor opened is 0.
template <typename Body>
void withDescriptorZeroFree(Body body)
{
    // The duplicate keeps standard input alive while 0 is closed, so it can be put back on 0
    // afterwards.
    const int saved = dup(0);
    ASSERT_GE(saved, 0);
    // Closing 0 makes it the lowest free descriptor, and open hands out the lowest free one next.
    close(0);
    body();
    // dup2 closes anything still open on 0 before restoring standard input there.
    dup2(saved, 0);
    close(saved);
}

} // namespace

TEST(FileOutputStream, CreatesAndAppends)
{
    TempFolder folder;
    const std::string path = folder / "new.json";
    // Fixing the mask at 022 makes the 0644 mode check independent of the caller's umask; the old
    // mask is restored before the check.
    const mode_t oldMask = umask(022);
    {
        FileOutputStream out(String(path.c_str()), 16384);
        EXPECT_NE(FileOutputStream::noDescriptor, out.fd);
        EXPECT_TRUE(out.status.ok);
        EXPECT_EQ(0, out.getPosition());
        // The newline is written as \r\n, so the file holds 7 bytes.
        EXPECT_TRUE(out.writeString(String("first\n"), false, false));
        EXPECT_EQ(path, bytesOf(out.file.path));
    }
    umask(oldMask);
    struct stat info;
    ASSERT_EQ(0, stat(path.c_str(), &info));
    EXPECT_EQ(0644u, info.st_mode & 0777u);
    EXPECT_EQ("first\r\n", contentsOf(path));
    {
        FileOutputStream out(String(path.c_str()), 16384);
        // Reopening appends: the position starts at the existing length, 7 for first\r\n.
        EXPECT_EQ(7, out.getPosition());
        out << "second";
    }
    EXPECT_EQ("first\r\nsecond", contentsOf(path));
    // Rewriting from the start, as a bank save does.
    {
        FileOutputStream out(String(path.c_str()), 16384);
        // Moving to 0 and truncating empties the file, so the next write replaces the content
        // instead of following it.
        EXPECT_TRUE(out.setPosition(0));
        EXPECT_TRUE(out.truncate().ok);
        out << "third";
        out.flush();
        EXPECT_TRUE(out.status.ok);
    }
    EXPECT_EQ("third", contentsOf(path));
}

TEST(FileOutputStream, FailedOpen)
{
    // An empty path fails with ENOENT; the stream still exists, holding noDescriptor and a failed
    // status.
    FileOutputStream empty(String(""), 100);
    EXPECT_EQ(FileOutputStream::noDescriptor, empty.fd);
    EXPECT_FALSE(empty.status.ok);
    EXPECT_EQ(std::string(strerror(ENOENT)), bytesOf(empty.status.message));
    // The truncation of a stream that never opened reports why and touches nothing.
    const Result r = empty.truncate();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(bytesOf(empty.status.message), bytesOf(r.message));
    // Writes are buffered until the buffer would overflow, then lost.
    EXPECT_TRUE(empty.write("abc", 3));
    EXPECT_FALSE(empty.write(std::string(100, 'x').data(), 100));
    // Position 3 is the buffered length, so setting it changes nothing and succeeds; 0 needs a
    // flush and a seek, which fail.
    EXPECT_TRUE(empty.setPosition(3));
    EXPECT_FALSE(empty.setPosition(0));
    EXPECT_EQ(-1, empty.getPosition());

    TempFolder folder;
    // Folders in the path are not created, so a nested path under the temp folder also fails with
    // ENOENT.
    FileOutputStream missingFolder(String((folder / "no/such/file").c_str()), 100);
    EXPECT_EQ(FileOutputStream::noDescriptor, missingFolder.fd);
    EXPECT_EQ(std::string(strerror(ENOENT)), bytesOf(missingFolder.status.message));
}

TEST(FileOutputStream, Buffering)
{
    TempFolder folder;
    const std::string path = folder / "buffered";
    const std::string bytes(250, 'b');
    {
        FileOutputStream out(String(path.c_str()), 100);
        // 99 bytes fit in the 100-byte buffer, so nothing reaches the file, but the position
        // already counts them.
        EXPECT_TRUE(out.write(bytes.data(), 99));
        EXPECT_EQ(0, sizeOf(path));
        EXPECT_EQ(99, out.getPosition());
        // 99 buffered plus 1 new reaches the buffer size of 100. The 99 go out first and the new
        // byte starts a fresh buffer.
        EXPECT_TRUE(out.write(bytes.data(), 1));
        EXPECT_EQ(99, sizeOf(path));
        EXPECT_EQ(1, out.bufferedBytes);
        EXPECT_EQ(100, out.getPosition());
        out.flush();
        EXPECT_EQ(100, sizeOf(path));
        // With an empty buffer a write of the buffer's size or more goes straight out.
        EXPECT_TRUE(out.write(bytes.data(), 100));
        EXPECT_EQ(200, sizeOf(path));
        EXPECT_EQ(0, out.bufferedBytes);
        // 50 bytes fit in the emptied buffer, so the file stays at 200 while the position reaches
        // 250.
        EXPECT_TRUE(out.write(bytes.data(), 50));
        EXPECT_EQ(200, sizeOf(path));
        // Setting the current position does nothing; another one writes the buffer first.
        EXPECT_TRUE(out.setPosition(250));
        EXPECT_EQ(200, sizeOf(path));
        // Moving to 10 first writes the 50 buffered bytes, bringing the file to 250, and later
        // writes overwrite from 10.
        EXPECT_TRUE(out.setPosition(10));
        EXPECT_EQ(250, sizeOf(path));
        EXPECT_TRUE(out.write("XY", 2));
        EXPECT_TRUE(out.status.ok);
    }
    // XY replaced bytes 10 and 11 without changing the length of 250.
    const std::string written = contentsOf(path);
    ASSERT_EQ(250u, written.size());
    EXPECT_EQ("XY", written.substr(10, 2));
}

TEST(FileOutputStream, ValuesAndTexts)
{
    TempFolder folder;
    const std::string raw = folder / "raw";
    {
        // The expected bytes are little-endian, with a one-byte bool, a four-byte wchar_t and IEEE
        // floats.
        FileOutputStream out(String(raw.c_str()), 64);
        out.write(true);
        out.write(static_cast<short>(0x0102));
        out.write(static_cast<unsigned short>(0xFFFE));
        out.write(static_cast<int>(-2));
        out.write(0x01020304u);
        out.write(static_cast<long long>(0x0102030405060708LL));
        out.write(static_cast<unsigned long long>(1));
        out.write(1.0f);
        out.write(-2.0);
        out.write('c');
        out.write(static_cast<unsigned char>(0xE9));
        out.write(L'A');
    }
    EXPECT_EQ("01 02 01 FE FF FE FF FF FF 04 03 02 01 08 07 06 05 04 03 02 01 01 00 00 00 00 00 00 00 "
              "00 00 80 3F 00 00 00 00 00 00 00 C0 63 E9 41 00 00 00",
              hexOf(contentsOf(raw)));

    const std::string text = folder / "text";
    {
        // Doubles and floats print with six decimals and switch to exponent form at 2000000.0,
        // while zero prints as 0. Bools print as words and wchar_t as its code number. A char of
        // 0xE9 comes out as its two-byte UTF-8 form, while a zero unsigned char and a null pointer
        // add nothing. Newlines inside String and char texts become \r\n.
        FileOutputStream out(String(text.c_str()), 64);
        out << 0.5 << ',' << 0.0 << ',' << 2000000.0 << ',' << true << ',' << false << ',' << static_cast<short>(-7)
            << ',' << static_cast<unsigned short>(7) << ',' << -8 << ',' << 8u << ',' << -9LL << ',' << 9ULL << ','
            << 0.25f << ',' << L'B' << ',' << static_cast<char>(0xE9) << static_cast<unsigned char>(0) << ','
            << String("a\nb") << ',' << static_cast<const char*>(nullptr) << "c\n";
        EXPECT_TRUE(out.write("d\n"));
        // A null pointer writes nothing and still reports success.
        EXPECT_TRUE(out.write(static_cast<const char*>(nullptr)));
    }
    EXPECT_EQ("0.500000,0,2.000000e+06,true,false,-7,7,-8,8,-9,9,0.250000,66,\xC3\xA9,a\r\nb,c\r\nd\r\n",
              contentsOf(text));
}

TEST(FileOutputStream, NumberTextsIgnoreTheProcessLocale)
{
    CommaDecimalLocale comma;
    if (!comma.available())
        GTEST_SKIP() << "no comma-decimal locale could be built";
    TempFolder folder;
    const std::string path = folder / "numbers";
    {
        FileOutputStream out(String(path.c_str()), 64);
        // The expected text keeps decimal points and no digit grouping even with a comma-decimal
        // locale set.
        out << 0.5 << ' ' << 1234.5f;
    }
    EXPECT_EQ("0.500000 1234.500000", contentsOf(path));
}

// A full disk: the failed write, flush and sync show in the status, so a save cannot
// report success.
TEST(FileOutputStream, FailuresShowInTheStatus)
{
    // Writes to /dev/full fail with ENOSPC, while opening it succeeds.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    {
        FileOutputStream out(String("/dev/full"), 64);
        ASSERT_NE(FileOutputStream::noDescriptor, out.fd);
        // Three bytes stay in the 64-byte buffer, so the failure appears only at the flush.
        EXPECT_TRUE(out.write("abc", 3));
        EXPECT_TRUE(out.status.ok);
        out.flush();
        EXPECT_FALSE(out.status.ok);
    }
    {
        FileOutputStream out(String("/dev/full"), 4);
        // Eight bytes exceed the 4-byte buffer and hit the device at once; truncate afterwards
        // also reports failure.
        EXPECT_FALSE(out.write("abcdefgh", 8));
        EXPECT_FALSE(out.status.ok);
        EXPECT_EQ(std::string(strerror(ENOSPC)), bytesOf(out.status.message));
        EXPECT_FALSE(out.truncate().ok);
    }
    {
        FileOutputStream out(String("/dev/full"), 64);
        EXPECT_TRUE(out.writeString(String("x"), false, false));
        // 100 bytes exceed the 64-byte buffer, so the buffered x and the new text reach the device
        // and the call returns false.
        EXPECT_FALSE(out.writeString(String(std::string(100, 'y').c_str()), false, false));
        EXPECT_FALSE(out.status.ok);
    }
}

// Descriptor 0 is a valid descriptor (a host may have closed standard input): a stream
// that receives it is open.
TEST(FileStreams, DescriptorZeroIsAnOpenFile)
{
    TempFolder folder;
    const std::string path = folder / "zero";
    writeFile(path, "content");
    withDescriptorZeroFree([&] {
        FileInputStream in(String(path.c_str()));
        // 0 was the lowest free descriptor, so open returned it, and the stream treats it as open
        // rather than as noDescriptor.
        EXPECT_EQ(0, in.fd);
        EXPECT_TRUE(in.status.ok);
        char buffer[16] = {0};
        EXPECT_EQ(7, in.read(buffer, 16));
        EXPECT_EQ("content", std::string(buffer));
    });
    withDescriptorZeroFree([&] {
        {
            // The output stream appends to the 7 existing bytes.
            FileOutputStream out(String(path.c_str()), 16);
            EXPECT_EQ(0, out.fd);
            out << "+more";
        }
        EXPECT_EQ("content+more", contentsOf(path));
    });
}

TEST(FileInputStream, ReadingAndPositions)
{
    TempFolder folder;
    const std::string path = folder / "input";
    writeFile(path, "0123456789");
    FileInputStream in(String(path.c_str()));
    EXPECT_NE(FileInputStream::noDescriptor, in.fd);
    EXPECT_EQ(10, in.getTotalLength());
    char buffer[32] = {0};
    EXPECT_EQ(4, in.read(buffer, 4));
    EXPECT_EQ("0123", std::string(buffer, 4));
    EXPECT_EQ(4, in.getPosition());
    EXPECT_FALSE(in.isExhausted());
    // Positions are clamped to the file: -5 becomes 0 and 100 becomes the length 10, and both
    // calls succeed.
    EXPECT_TRUE(in.setPosition(-5));
    EXPECT_EQ(0, in.getPosition());
    EXPECT_EQ(3, in.read(buffer, 3));
    EXPECT_EQ("012", std::string(buffer, 3));
    EXPECT_TRUE(in.setPosition(8));
    // A read running past the end returns only the 2 bytes that are left.
    EXPECT_EQ(2, in.read(buffer, 30));
    EXPECT_EQ("89", std::string(buffer, 2));
    EXPECT_TRUE(in.setPosition(100));
    EXPECT_EQ(10, in.getPosition());
    EXPECT_EQ(0, in.read(buffer, 4));
    EXPECT_TRUE(in.isExhausted());
    EXPECT_TRUE(in.status.ok);
    // The bank load: check the start, move back, read everything in one call.
    EXPECT_TRUE(in.setPosition(0));
    EXPECT_EQ(10, in.read(buffer, in.getTotalLength() - in.getPosition()));
    EXPECT_EQ("0123456789", std::string(buffer, 10));

    FileInputStream missing(String((folder / "missing").c_str()));
    EXPECT_EQ(FileInputStream::noDescriptor, missing.fd);
    EXPECT_EQ(0, missing.read(buffer, 4));
    EXPECT_FALSE(missing.status.ok);
    EXPECT_EQ(std::string(strerror(ENOENT)), bytesOf(missing.status.message));
    EXPECT_EQ(0, missing.getTotalLength());

    // A folder opens but cannot be read.
    FileInputStream directory(String(folder.path.c_str()));
    // read gives 0 here as it does at the end of a file, so only the status tells the two apart.
    EXPECT_EQ(0, directory.read(buffer, 4));
    EXPECT_FALSE(directory.status.ok);
}

namespace
{

// Counts SIGALRM deliveries; it is atomic because the handler writes it while the reader thread
// polls it.
std::atomic<int> interruptions{0};
void onAlarm(int)
{
    ++interruptions;
}

} // namespace

// Interrupted and partial system writes are continued: a pipe whose reader is slow and a
// timer that keeps interrupting the writer still deliver every byte in order.
TEST(SystemIO, InterruptedAndPartialTransfersAreCompleted)
{
    int pipeEnds[2];
    ASSERT_EQ(0, pipe(pipeEnds));
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = &onAlarm;
    action.sa_flags = 0; // no SA_RESTART: blocked calls return early
    struct sigaction previous;
    sigaction(SIGALRM, &action, &previous);
    interruptions = 0;
    // Both the first expiry and the interval are 500 microseconds.
    struct itimerval timer = {{0, 500}, {0, 500}};
    setitimer(ITIMER_REAL, &timer, nullptr);

    // Mixing i*7 with i/251 shifts the byte pattern along the megabyte instead of repeating it
    // every 256 bytes.
    std::vector<char> data(1 << 20);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + i / 251);
    std::vector<char> received(data.size());
    int64_t readCount = 0;
    bool readFailed = false;
    std::thread reader([&] {
        // The timer interrupts the writer only.
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
        // Start reading only after a few alarms, so the writer has filled the pipe and was
        // interrupted while blocked in it however fast this machine moves the bytes.
        while (interruptions.load() < 3)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        // Read in small pieces so that the writer keeps blocking on a full pipe.
        int64_t done = 0;
        while (done < static_cast<int64_t>(received.size()) && !readFailed)
        {
            const int64_t piece = std::min<int64_t>(4096, static_cast<int64_t>(received.size()) - done);
            const int64_t got = SystemIO::readAll(pipeEnds[0], received.data() + done, piece, readFailed);
            // Getting 0 bytes ends the loop, which also covers the write end closing early.
            if (got == 0)
                break;
            done += got;
        }
        readCount = done;
    });
    bool writeFailed = false;
    const int64_t written = SystemIO::writeAll(pipeEnds[1], data.data(), static_cast<int64_t>(data.size()), writeFailed);
    // Closing the write end lets the reader see end of input once the data is drained, instead of
    // waiting.
    close(pipeEnds[1]);
    reader.join();
    close(pipeEnds[0]);

    // The timer is stopped and the old handler put back before the expectations run.
    struct itimerval off = {{0, 0}, {0, 0}};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous, nullptr);

    EXPECT_FALSE(writeFailed);
    EXPECT_FALSE(readFailed);
    EXPECT_EQ(static_cast<int64_t>(data.size()), written);
    EXPECT_EQ(static_cast<int64_t>(data.size()), readCount);
    EXPECT_TRUE(data == received);
    EXPECT_GT(interruptions.load(), 0);

    // A write that fails for good says so.
    bool failed = false;
    // -1 is never a valid descriptor, so the write fails with EBADF: the call returns 0, sets
    // failed and leaves errno for the caller.
    EXPECT_EQ(0, SystemIO::writeAll(-1, data.data(), 10, failed));
    EXPECT_TRUE(failed);
    EXPECT_EQ(EBADF, errno);
}
