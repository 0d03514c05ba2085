#include "tests/support/AllocationCounter.h"

#include <errno.h>

#include <cstdlib>
#include <new>

// The test program's global allocation functions: each form of operator new takes its memory
// from the C library's allocator (its aligned form when aligned); each form of operator delete
// gives it back with free. Outside sanitizer builds operator new counts the call (and the bytes)
// on the calling thread, and the program also replaces malloc and its family, which count the
// same way and then hand over to the C library's allocator under its second set of names, so
// that code which allocates through malloc (and the C and C++ libraries' own allocations) is
// counted too. A sanitizer brings allocation functions of its own, which must stay: there the
// hook its allocator calls on the allocating thread for every block it hands out (operator
// new's, taken from malloc, as well) does the counting.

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
thread_local std::size_t allocatedBytes = 0;

void count(std::size_t bytes)
{
    ++allocationCount;
    allocatedBytes += bytes;
}
} // namespace

#if TESTSUPPORT_COUNTS_MALLOC
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);

void* malloc(std::size_t size)
{
    count(size);
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    ::count(count * size);
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size)
{
    count(size);
    return __libc_realloc(pointer, size);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    count(size);
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    count(size);
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size)
{
    count(size);
    if (alignment == 0 || alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr)
        return ENOMEM;
    *result = pointer;
    return 0;
}
}
#else
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                                         void (*freeHook)(const volatile void*));

namespace
{
void countBlock(const volatile void*, std::size_t size)
{
    count(size);
}

// Frees count nothing, but the sanitizer installs no malloc hook without a free hook beside it.
void freeBlock(const volatile void*)
{
}

// Installed before main, so that every allocation a test makes is counted.
const int hookInstalled = __sanitizer_install_malloc_and_free_hooks(&countBlock, &freeBlock);
} // namespace
#endif

namespace
{
// Memory for operator new: outside sanitizer builds without counting a second time, in a
// sanitizer build from its malloc (whose hook counts it).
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
    if (size == 0)
        size = 1;
#if TESTSUPPORT_COUNTS_MALLOC
    count(size);
#endif
    return uncountedAllocate(size);
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (size == 0)
        size = 1;
#if TESTSUPPORT_COUNTS_MALLOC
    count(size);
#endif
    std::size_t align = static_cast<std::size_t>(alignment);
    if (align < sizeof(void*))
        align = sizeof(void*);
    return uncountedAllocateAligned(size, align);
}

void* orThrow(void* p)
{
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
} // namespace

std::size_t testsupport::allocationsOnThisThread()
{
    return allocationCount;
}

std::size_t testsupport::bytesAllocatedOnThisThread()
{
    return allocatedBytes;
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
