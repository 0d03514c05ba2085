#pragma once

#include <cstdint>
#include <cstring>

#include "foundation/StandardAllocator.h"

// A block of raw element slots owned through an allocation policy: memory only, it never
// constructs or destroys elements.
template <typename T, typename Allocator = StandardAllocator>
class HeapBlock
{
public:
    // First slot; null once released.
    T* data;
    // Number of slots.
    int64_t capacity;

    // A block of the given number of zero-filled slots.
    explicit HeapBlock(int64_t slots) : data(Allocator::template allocate<T>(slots)), capacity(slots) {}

    HeapBlock(const HeapBlock&) = delete;
    HeapBlock& operator=(const HeapBlock&) = delete;

    // Releases the block.
    virtual ~HeapBlock() { release(); }

    // Resizes the block to exactly newCapacity slots; the slots beyond the old end are
    // zero-filled.
    void resize(int64_t newCapacity)
    {
        data = Allocator::template reallocate<T>(data, newCapacity);
        if (newCapacity > capacity)
            memset(static_cast<void*>(data + capacity), 0, static_cast<size_t>(newCapacity - capacity) * sizeof(T));
        capacity = newCapacity;
    }

    // Releases the memory: data null, capacity 0.
    void release()
    {
        Allocator::template deallocate<T>(data);
        data = nullptr;
        capacity = 0;
    }

    // Exchanges the memory of two blocks.
    void swapWith(HeapBlock& other)
    {
        T* d = data;
        data = other.data;
        other.data = d;
        const int64_t c = capacity;
        capacity = other.capacity;
        other.capacity = c;
    }
};
