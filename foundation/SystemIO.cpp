/*
 * Thin POSIX wrappers. open and fsync are repeated while they fail with EINTR. write and read loop
 * until n bytes are done, each pass starting at bytes plus what earlier calls already moved.
 */
#include "foundation/SystemIO.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace SystemIO
{

int openRetrying(const char* path, int flags, mode_t mode)
{
    int fd;
    do
        fd = ::open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int64_t writeAll(int fd, const void* data, int64_t n, bool& failed)
{
    const char* bytes = static_cast<const char*>(data);
    int64_t done = 0;
    while (done < n)
    {
        const ssize_t written = ::write(fd, bytes + done, static_cast<size_t>(n - done));
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            // failed is only ever set here, never cleared, so callers start it false; the return
            // value says how many bytes got through before the error.
            failed = true;
            return done;
        }
        if (written == 0)
        {
            // No progress and no reason given: report an I/O error rather than spin.
            errno = EIO;
            failed = true;
            return done;
        }
        done += written;
    }
    return done;
}

int64_t readAll(int fd, void* data, int64_t n, bool& failed)
{
    char* bytes = static_cast<char*>(data);
    int64_t done = 0;
    while (done < n)
    {
        const ssize_t got = ::read(fd, bytes + done, static_cast<size_t>(n - done));
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            failed = true;
            return done;
        }
        // A zero read is the end of the file: stop short without setting failed, e.g. returning 40
        // when n is 100 and only 40 bytes remain.
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

int fsyncRetrying(int fd)
{
    int result;
    do
        result = ::fsync(fd);
    while (result != 0 && errno == EINTR);
    return result;
}

} // namespace SystemIO
