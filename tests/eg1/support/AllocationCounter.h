#pragma once

#include <cstddef>

// Counts calls of the global operator new made by the current thread, so a
// test can prove that an audio path does not allocate.
namespace eg1test
{
std::size_t allocationsOnThisThread();

// Records the count at construction; allocations() answers how many
// allocations the current thread made since.
class AllocationScope
{
public:
    AllocationScope() : start(allocationsOnThisThread()) {}
    std::size_t allocations() const { return allocationsOnThisThread() - start; }

private:
    std::size_t start;
};
} // namespace eg1test
