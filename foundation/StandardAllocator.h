#pragma once

#include <cstdlib>

// Allocation policy of array blocks: zero-filled allocation, resizing that keeps the
// existing bytes, and release. Running out of memory ends the process.
class StandardAllocator
{
public:
    // A block of n zero-filled slots (n may be 0).
    template <typename T>
    static T* allocate(long long n)
    {
        void* block = calloc(static_cast<size_t>(n > 0 ? n : 1), sizeof(T));
        if (block == nullptr)
            abort();
        return static_cast<T*>(block);
    }

    // Resizes a block to n slots keeping its bytes; new bytes are not cleared here. A null
    // block is allocated afresh.
    template <typename T>
    static T* reallocate(T* block, long long n)
    {
        if (block == nullptr)
            return allocate<T>(n);
        void* resized = realloc(static_cast<void*>(block), static_cast<size_t>(n > 0 ? n : 1) * sizeof(T));
        if (resized == nullptr)
            abort();
        return static_cast<T*>(resized);
    }

    // Releases a block (null allowed).
    template <typename T>
    static void deallocate(T* block)
    {
        free(static_cast<void*>(block));
    }
};
