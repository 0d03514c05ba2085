#pragma once

#include <cstdint>

#include <sys/types.h>

// POSIX calls as the file streams need them: interrupted calls are retried, and partial
// reads and writes are continued until done, the end of the file or a real failure.
namespace SystemIO
{

// open(2), retried while interrupted.
int openRetrying(const char* path, int flags, mode_t mode);

// Writes all n bytes. Returns the number written; failed is set, with errno, when the
// system stopped before all were written.
int64_t writeAll(int fd, const void* data, int64_t n, bool& failed);

// Reads up to n bytes, stopping early only at the end of the file. Returns the number
// read; failed is set, with errno, on a failure.
int64_t readAll(int fd, void* data, int64_t n, bool& failed);

// fsync(2), retried while interrupted.
int fsyncRetrying(int fd);

} // namespace SystemIO
