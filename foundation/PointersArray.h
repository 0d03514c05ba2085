#pragma once

#include "foundation/Array.h"
#include "foundation/ObjectAllocator.h"

// An array of pointers to objects it does not own. Null entries are allowed anywhere;
// elements are equal when the addresses are.
template <typename T>
class PointersArray : public Array<T*>
{
public:
    explicit PointersArray(int initialCapacity = 16) : Array<T*>(initialCapacity) {}
    PointersArray(T* const* values, int numValues) : Array<T*>(values, numValues) {}

    using Array<T*>::move;

    // Moves the pointer at from to to. With useEmptySlot, the first null entry between the
    // two positions (searched from to towards from) absorbs the shift and entry from
    // becomes null; otherwise, or when there is no null entry, the entries in between shift
    // by one towards from. The size never changes.
    virtual void move(int from, int to, bool useEmptySlot)
    {
        if (from == to)
            return;
        T** d = this->storage.data;
        if (useEmptySlot)
        {
            if (from > to)
            {
                for (int j = to; j < from; ++j)
                {
                    if (d[j] == nullptr)
                    {
                        T* moving = d[from];
                        for (int i = j; i > to; --i)
                            d[i] = d[i - 1];
                        d[to] = moving;
                        d[from] = nullptr;
                        return;
                    }
                }
            }
            else
            {
                for (int j = to; j > from; --j)
                {
                    if (d[j] == nullptr)
                    {
                        T* moving = d[from];
                        for (int i = j; i < to; ++i)
                            d[i] = d[i + 1];
                        d[to] = moving;
                        d[from] = nullptr;
                        return;
                    }
                }
            }
        }
        this->move(from, to);
    }
};

// An array of pointers that owns the objects it lists: an object is deleted (through the
// allocation policy, so through its virtual destructor) when it leaves through removeAt
// and the operations built on it, removeValues, retainValues, clear, or the array's
// destruction. Overwriting an entry (set, fill, fillRange) or dropping it without removal
// (setSize, resize, resetElements, removeRange) deletes nothing: the object is then the
// caller's. Objects are listed at most once, by at most one owning array.
template <typename T, typename Allocator = ObjectAllocator>
class OwnedPointersArray : public PointersArray<T>
{
public:
    explicit OwnedPointersArray(int initialCapacity = 16) : PointersArray<T>(initialCapacity) {}
    // Takes ownership of the listed objects.
    OwnedPointersArray(T* const* values, int numValues) : PointersArray<T>(values, numValues) {}

    // Owning arrays are never copied: two arrays would own the same objects.
    OwnedPointersArray(const OwnedPointersArray&) = delete;
    OwnedPointersArray& operator=(const OwnedPointersArray&) = delete;

    // Deletes every listed object.
    ~OwnedPointersArray() override { OwnedPointersArray::clear(); }

    // For each pointer of other, in order, removes and deletes its first entry here.
    void removeValues(const Array<T*>& other) override
    {
        if (&other == this)
        {
            const Array<T*> copy(other);
            removeValues(copy);
            return;
        }
        for (int i = 0; i < other.size; ++i)
        {
            const int index = this->indexOf(other.storage.data[i]);
            if (index >= 0)
                removeAt(index);
        }
    }

    // Deletes every object in index order and empties the entries; the block stays.
    void clear() override
    {
        T** d = this->storage.data;
        for (int i = 0; i < this->size; ++i)
        {
            T* object = d[i];
            d[i] = nullptr;
            Allocator::deallocate(object);
        }
        this->size = 0;
    }

    // Takes the entry out, closes the gap, then deletes the object; returns null.
    T* removeAt(int index) override
    {
        T* object = this->storage.data[index];
        this->storage.data[index] = nullptr;
        this->closeGap(index, 1);
        Allocator::deallocate(object);
        return nullptr;
    }

    // Appends other's pointers one by one through add and takes ownership of the objects.
    // Adding the array to itself does nothing (an object is never listed twice).
    void addAll(const Array<T*>& other) override
    {
        if (&other == this)
            return;
        for (int i = 0; i < other.size; ++i)
            this->add(other.storage.data[i]);
    }
};
