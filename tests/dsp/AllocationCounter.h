#pragma once

// Counts the allocations made through operator new by the calling thread while an instance lives.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();
    ScopedAllocationCounter(const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator=(const ScopedAllocationCounter&) = delete;

    // Allocations by this thread since construction.
    long count() const;

private:
    long start;
};
