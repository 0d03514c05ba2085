#include "tests/support/AllocationCounter.h"

#include <errno.h>

#include <cstdlib>
#include <new>

// The test program's global allocation functions: each form of operator new counts the call
// on the calling thread and takes its memory from the C library's allocator (its aligned form
// when aligned); each form of operator delete gives it back with free. Outside sanitizer builds
// the program also replaces malloc and its family, which count the same way and then hand over
// to the C library's allocator under its second set of names, so that code which allocates
// through malloc (and the C and C++ libraries' own allocations) is counted too. A sanitizer
// brings allocation functions of its own: there only operator new counts.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESTSUPPORT_COUNTS_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TESTSUPPORT_COUNTS_MALLOC 0
#endif
#endif
#ifndef TESTSUPPORT_COUNTS_MALLOC
#define TESTSUPPORT_COUNTS_MALLOC 1
#endif

namespace
{
thread_local std::size_t allocationCount = 0;
} // namespace

#if TESTSUPPORT_COUNTS_MALLOC
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);

void* malloc(std::size_t size)
{
    ++allocationCount;
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    ++allocationCount;
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size)
{
    ++allocationCount;
    return __libc_realloc(pointer, size);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    ++allocationCount;
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    ++allocationCount;
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size)
{
    ++allocationCount;
    if (alignment == 0 || alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr)
        return ENOMEM;
    *result = pointer;
    return 0;
}
}
#endif

namespace
{
// Memory for operator new, taken without counting a second time.
void* uncountedAllocate(std::size_t size)
{
#if TESTSUPPORT_COUNTS_MALLOC
    return __libc_malloc(size);
#else
    return std::malloc(size);
#endif
}

void* uncountedAllocateAligned(std::size_t size, std::size_t alignment)
{
#if TESTSUPPORT_COUNTS_MALLOC
    return __libc_memalign(alignment, size);
#else
    void* p = nullptr;
    return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
#endif
}

void* allocate(std::size_t size)
{
    ++allocationCount;
    return uncountedAllocate(size == 0 ? 1 : size);
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    ++allocationCount;
    std::size_t align = static_cast<std::size_t>(alignment);
    if (align < sizeof(void*))
        align = sizeof(void*);
    return uncountedAllocateAligned(size == 0 ? 1 : size, align);
}

void* orThrow(void* p)
{
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
} // namespace

bool testsupport::countsMallocFamily()
{
    return TESTSUPPORT_COUNTS_MALLOC != 0;
}

std::size_t testsupport::allocationsOnThisThread()
{
    return allocationCount;
}

void* operator new(std::size_t size)
{
    return orThrow(allocate(size));
}
void* operator new[](std::size_t size)
{
    return orThrow(allocate(size));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return orThrow(allocateAligned(size, alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return orThrow(allocateAligned(size, alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned(size, alignment);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}
