#pragma once

// Counts the calls of every form of operator new made by the calling thread. The test binary
// replaces the global allocation functions to count them.
long long allocationsOnThisThread();

// The number of allocations the calling thread made since the guard was built.
class AllocationGuard
{
public:
    AllocationGuard() : start(allocationsOnThisThread()) {}
    long long count() const { return allocationsOnThisThread() - start; }

private:
    long long start;
};
