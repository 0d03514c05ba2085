/*
 * Replaces the global new, new[] and their deletes so that each call of the replaced new or new[]
 * raises the calling thread's count and takes memory from malloc, which the deletes return with
 * free.
 */
#include "tests/eg1/support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local std::size_t allocationCount = 0;

void* countedAllocate(std::size_t size)
{
    ++allocationCount;
    // Size zero asks malloc for one byte, since malloc(0) may return null and new must not.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

std::size_t eg1test::allocationsOnThisThread()
{
    return allocationCount;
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
