/*
 * Replaces every global form of operator new and operator delete so that each allocation made
 * through operator new raises a counter kept per thread, which allocationsOnThisThread reads.
 * Plain forms take memory from malloc and aligned forms from posix_memalign; every delete form
 * hands the pointer to free, which releases memory from either source. Throwing forms turn a null
 * result into std::bad_alloc, while nothrow forms return the null as it is.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{

// Each thread has its own count, so allocations on other threads never change the difference a
// caller measures on its own thread.
thread_local long long allocationCount = 0;

void* allocate(std::size_t size)
{
    // The count rises before the attempt, so an allocation that fails is counted as well.
    ++allocationCount;
    // A request for 0 bytes asks malloc for 1, so a successful new of size 0 still gives a
    // distinct non-null pointer.
    return std::malloc(size == 0 ? 1 : size);
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    ++allocationCount;
    std::size_t align = static_cast<std::size_t>(alignment);
    // posix_memalign needs an alignment that is a multiple of sizeof(void*), so smaller requests
    // are raised to it: for example, 4 becomes 8 where pointers are 8 bytes.
    if (align < sizeof(void*))
        align = sizeof(void*);
    void* p = nullptr;
    // A nonzero result means failure, and p is then not used; null is returned instead.
    if (posix_memalign(&p, align, size == 0 ? 1 : size) != 0)
        return nullptr;
    return p;
}

void* orThrow(void* p)
{
    // Only the throwing forms pass through here; the nothrow forms return allocate's result
    // directly.
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

}  // namespace

long long allocationsOnThisThread()
{
    return allocationCount;
}

void* operator new(std::size_t size) { return orThrow(allocate(size)); }
void* operator new[](std::size_t size) { return orThrow(allocate(size)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return orThrow(allocateAligned(size, a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return orThrow(allocateAligned(size, a)); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocateAligned(size, a);
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
