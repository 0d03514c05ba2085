#include "tools/vstvalidate/AllocationCounting.h"

#include <errno.h>

#include <cstddef>

// A sanitizer replaces the allocation functions itself; counting is left out there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VSTVALIDATE_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VSTVALIDATE_COUNTS_ALLOCATIONS 0
#endif
#endif
#ifndef VSTVALIDATE_COUNTS_ALLOCATIONS
#define VSTVALIDATE_COUNTS_ALLOCATIONS 1
#endif

namespace
{
// Per thread: whether its allocations are counted, and how many there were. Plain thread-local
// data of the executable: reading it allocates nothing.
thread_local bool counting = false;
thread_local std::size_t counted = 0;

inline void countOne()
{
    if (counting)
        ++counted;
}
} // namespace

#if VSTVALIDATE_COUNTS_ALLOCATIONS
// The C library's own allocator under its second set of names: the replacements count, then
// hand over. Every module of the process (plug-ins, the C++ runtime) binds to these
// replacements, as the executable's definitions come first in symbol lookup.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void __libc_free(void* pointer);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);

__attribute__((visibility("default"))) void* malloc(std::size_t size)
{
    countOne();
    return __libc_malloc(size);
}

__attribute__((visibility("default"))) void* calloc(std::size_t count, std::size_t size)
{
    countOne();
    return __libc_calloc(count, size);
}

__attribute__((visibility("default"))) void* realloc(void* pointer, std::size_t size)
{
    countOne();
    return __libc_realloc(pointer, size);
}

__attribute__((visibility("default"))) void free(void* pointer)
{
    __libc_free(pointer);
}

__attribute__((visibility("default"))) void* memalign(std::size_t alignment, std::size_t size)
{
    countOne();
    return __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    countOne();
    return __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) int posix_memalign(void** result, std::size_t alignment, std::size_t size)
{
    countOne();
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0)
        return EINVAL;
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr)
        return ENOMEM;
    *result = pointer;
    return 0;
}

__attribute__((visibility("default"))) void* valloc(std::size_t size)
{
    countOne();
    return __libc_valloc(size);
}

__attribute__((visibility("default"))) void* pvalloc(std::size_t size)
{
    countOne();
    return __libc_pvalloc(size);
}
}
#endif

namespace vstvalidate
{
namespace allocations
{
bool available()
{
    return VSTVALIDATE_COUNTS_ALLOCATIONS != 0;
}

Counting::Counting() : start(counted), wasCounting(counting)
{
    counting = true;
}

Counting::~Counting()
{
    counting = wasCounting;
}

std::size_t Counting::count() const
{
    return counted - start;
}
} // namespace allocations
} // namespace vstvalidate
