#pragma once

#include <cstdint>

#include "foundation/Uncopyable.h"

// Counting base of shared objects. A new object has count 0; each holder adds 1 when it
// takes the object and releases it when done; the release that reaches 0 calls dispose()
// and deletes the object. The count is a plain integer: an object belongs to one thread
// at a time.
template <typename T>
class ReferenceCountedObject : private Uncopyable
{
public:
    int32_t referenceCount;

    constexpr ReferenceCountedObject() : referenceCount(0) {}
    virtual ~ReferenceCountedObject() {}

    // Called by the release that brings the count to 0, just before deletion.
    virtual void dispose() {}

    // Takes one hold on object (null is ignored).
    static void retain(T* object)
    {
        if (object != nullptr)
            ++object->referenceCount;
    }

    // Drops one hold on object (null is ignored); the last hold disposes and deletes it.
    static void release(T* object)
    {
        if (object != nullptr && --object->referenceCount == 0)
        {
            object->dispose();
            delete object;
        }
    }
};
