#pragma once

#include <cstddef>

// Counts the allocations the calling thread makes, and the bytes it asks for, through operator
// new in every form (plain and array, aligned, nothrow) and through malloc and its family, so
// that a test can prove an audio path allocates nothing, or measure how the memory a piece of
// work takes grows with its size; in a sanitizer build too, where the sanitizer's allocator
// tells of each block it hands out. A test program gets the counting allocation functions by
// linking the test_allocation_counter library.
namespace testsupport
{
// Allocations made by the calling thread since it started.
std::size_t allocationsOnThisThread();
// Bytes those allocations asked for (a realloc counts its new size; an operator new of 0 bytes
// asks for 1).
std::size_t bytesAllocatedOnThisThread();

// Records the counts at construction; allocations() and bytes() answer how many allocations the
// calling thread has made since, and how many bytes they asked for.
class AllocationScope
{
public:
    AllocationScope() : start(allocationsOnThisThread()), startBytes(bytesAllocatedOnThisThread()) {}
    std::size_t allocations() const { return allocationsOnThisThread() - start; }
    std::size_t bytes() const { return bytesAllocatedOnThisThread() - startBytes; }

private:
    std::size_t start;
    std::size_t startBytes;
};
} // namespace testsupport
