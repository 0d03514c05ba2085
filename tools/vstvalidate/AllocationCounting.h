// Counting the heap allocations a thread makes while it calls into a plug-in. The validator
// replaces the process's allocation functions (malloc and its family, which operator new and
// every library allocate through) with ones that count per thread and then allocate as the C
// library does. A sanitizer build brings allocation functions of its own: there, nothing is
// counted and available() answers false.
#pragma once

#include <cstddef>

namespace vstvalidate
{
namespace allocations
{
// True when this build counts allocations.
bool available();

// Counts the calling thread's allocations for its lifetime.
class Counting
{
public:
    Counting();
    ~Counting();
    Counting(const Counting&) = delete;
    Counting& operator=(const Counting&) = delete;

    // Allocations the calling thread made since construction.
    std::size_t count() const;

private:
    std::size_t start;
    bool wasCounting;
};
} // namespace allocations
} // namespace vstvalidate
