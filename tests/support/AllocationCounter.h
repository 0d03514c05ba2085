#pragma once

#include <cstddef>

// Counts the allocations the calling thread makes through operator new, in every form (plain and
// array, aligned, nothrow), and outside sanitizer builds through malloc and its family too, so
// that a test can prove an audio path allocates nothing. A test program gets the counting
// allocation functions by linking the test_allocation_counter library.
namespace testsupport
{
// Allocations made by the calling thread since it started.
std::size_t allocationsOnThisThread();

// True when malloc and its family count (every build but the sanitizer ones).
bool countsMallocFamily();

// Records the count at construction; allocations() answers how many allocations the calling
// thread has made since.
class AllocationScope
{
public:
    AllocationScope() : start(allocationsOnThisThread()) {}
    std::size_t allocations() const { return allocationsOnThisThread() - start; }

private:
    std::size_t start;
};
} // namespace testsupport
