#pragma once

#include <new>

// Deletion policy of owning containers and event payloads.
class ObjectAllocator
{
public:
    // Deletes an object (null is skipped); a polymorphic object is destroyed through its
    // virtual destructor.
    template <typename T>
    static void deallocate(T* object)
    {
        delete object;
    }

    // Untyped form, the deleter of plain-data event payloads: frees the memory only.
    static void deallocate(void* object)
    {
        ::operator delete(object);
    }
};
