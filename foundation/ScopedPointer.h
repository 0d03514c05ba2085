#pragma once

#include "foundation/ObjectAllocator.h"
#include "foundation/ReferenceCountedObject.h"

// Holds one object together with the function that destroys it; destroying the holder
// destroys the object when both are set.
template <typename T, typename Allocator = ObjectAllocator>
class ScopedPointer : public ReferenceCountedObject<ScopedPointer<T, Allocator>>
{
public:
    typedef void (*Deleter)(T*);

    T* object;
    Deleter deleter;

    constexpr ScopedPointer() : object(nullptr), deleter(nullptr) {}

    ~ScopedPointer() override
    {
        if (object != nullptr && deleter != nullptr)
            deleter(object);
    }
};
