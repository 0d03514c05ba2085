/*
 * Replaces the global new and delete so each allocation on a thread bumps a thread-local count;
 * ScopedAllocationCounter records that count at construction and reports the growth since, and
 * deletes simply free what malloc gave.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {

thread_local long allocations = 0;

void* allocate(std::size_t size)
{
    ++allocations;
    // A zero size is asked as 1 byte, so that a null result from malloc means failure and throws
    // bad_alloc.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

} // namespace

// The test program's allocation functions count every allocation of the calling thread.
void* operator new(std::size_t size)
{
    return allocate(size);
}

void* operator new[](std::size_t size)
{
    return allocate(size);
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

ScopedAllocationCounter::ScopedAllocationCounter() : start(allocations) {}

ScopedAllocationCounter::~ScopedAllocationCounter() = default;

long ScopedAllocationCounter::count() const
{
    return allocations - start;
}
