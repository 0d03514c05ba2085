/*
 * Replaces the global new and new[] operators with malloc-backed versions that count each call on
 * the calling thread, and allocationCount reports that thread's count. The matching delete
 * operators free through std::free, so every pointer from these new operators goes back to the
 * same allocator.
 */
#include <cstdlib>
#include <new>

#include "tests/pedals_support/AllocationCounter.h"

namespace
{
thread_local std::size_t allocationsOnThisThread = 0;

void* countedAllocate(std::size_t size)
{
    ++allocationsOnThisThread;
    // A zero-byte request asks malloc for one byte so that each new still returns a usable
    // pointer; a failed malloc throws bad_alloc, and the call has already been counted.
    if (void* p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}
} // namespace

std::size_t allocationCount()
{
    return allocationsOnThisThread;
}

void* operator new(std::size_t size)
{
    return countedAllocate(size);
}

void* operator new[](std::size_t size)
{
    return countedAllocate(size);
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
