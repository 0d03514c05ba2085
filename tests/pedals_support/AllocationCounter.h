#pragma once

#include <cstddef>

// Allocations made through operator new on the calling thread since the program started.
std::size_t allocationCount();

// Counts the allocations made on this thread while it lives.
class AllocationScope
{
public:
    AllocationScope() : start(allocationCount()) {}
    std::size_t allocations() const { return allocationCount() - start; }

private:
    std::size_t start;
};
