#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "foundation/HeapBlock.h"

// The growable sequence container. Elements are kept by value, in order, in one block
// of slots that grows to (3 * need) / 2 + 1 slots when too small and never shrinks except
// through clear. Slots beyond the size hold no element and are all zero bytes. Elements
// are created by copy construction, changed by assignment, destroyed by their destructor,
// relocated by raw byte moves and compared with the element type's ==. The operations are
// virtual so that derived arrays can replace some of them; operations built from others
// call them through virtual dispatch.
template <typename T>
class Array
{
public:
    // Number of live elements (indices 0 .. size - 1).
    int size;
    // The slot block.
    HeapBlock<T, StandardAllocator> storage;

    // An empty array with room for initialCapacity elements (0 allowed).
    explicit Array(int initialCapacity = 16) : size(0), storage(initialCapacity < 0 ? 0 : initialCapacity) {}

    // An array holding copies of numValues values; capacity = numValues.
    Array(const T* values, int numValues) : size(0), storage(numValues < 0 ? 0 : numValues)
    {
        for (int i = 0; i < numValues; ++i)
            new (slot(i)) T(values[i]);
        size = numValues < 0 ? 0 : numValues;
    }

    // Copies every element into a block of the other's capacity.
    Array(const Array& other) : size(0), storage(other.storage.capacity)
    {
        for (int i = 0; i < other.size; ++i)
            new (slot(i)) T(other.storage.data[i]);
        size = other.size;
    }

    // Destroys the elements, grows when the other's size exceeds the capacity (it never
    // shrinks) and copies the other's elements.
    Array& operator=(const Array& other)
    {
        if (this == &other)
            return *this;
        destroyElements(0);
        if (other.size > storage.capacity)
            grow(other.size);
        for (int i = 0; i < other.size; ++i)
            new (slot(i)) T(other.storage.data[i]);
        size = other.size;
        return *this;
    }

    // Destroys the elements in index order and releases the block.
    virtual ~Array() { destroyElements(0); }

    // Same size and equal elements at every index.
    virtual bool equals(const Array& other) const
    {
        if (size != other.size)
            return false;
        for (int i = 0; i < size; ++i)
            if (!(storage.data[i] == other.storage.data[i]))
                return false;
        return true;
    }

    // Exchanges size and block with other; no element is copied.
    virtual void swapWith(Array& other)
    {
        const int s = size;
        size = other.size;
        other.size = s;
        storage.swapWith(other.storage);
    }

    // Assigns value to the element at index.
    virtual void set(int index, const T& value) { storage.data[index] = value; }
    virtual void setFirst(const T& value) { set(0, value); }
    virtual void setLast(const T& value) { set(size - 1, value); }

    // Assigns a copy of value to every element from from on.
    virtual void fill(const T& value, int from)
    {
        if (from >= size)
            return;
        const T copy(value);
        for (int i = from < 0 ? 0 : from; i < size; ++i)
            storage.data[i] = copy;
    }

    // Assigns a copy of value to to - from (+1 when inclusive) elements from from on.
    virtual void fillRange(const T& value, int from, int to, bool inclusive)
    {
        const int n = to - from + (inclusive ? 1 : 0);
        if (n <= 0)
            return;
        const T copy(value);
        for (int i = from; i < from + n; ++i)
            storage.data[i] = copy;
    }

    // Removes every element equal to one of other's elements.
    virtual void removeValues(const Array& other)
    {
        if (&other == this)
        {
            const Array copy(other);
            removeValues(copy);
            return;
        }
        for (int i = 0; i < other.size; ++i)
            removeAllValues(other.storage.data[i]);
    }

    // Keeps only the elements that other contains.
    virtual void retainValues(const Array& other)
    {
        int i = 0;
        while (i < size)
        {
            if (other.indexOf(storage.data[i]) >= 0)
                ++i;
            else
                removeAt(i);
        }
    }

    // Destroys every element and releases the block (size 0, capacity 0).
    virtual void clear()
    {
        destroyElements(0);
        size = 0;
        storage.release();
    }

    // Shrinks by destroying the elements past newSize, or grows with empty elements.
    virtual void setSize(int newSize)
    {
        if (newSize < 0)
            newSize = 0;
        if (newSize < size)
            destroyElements(newSize);
        if (newSize > storage.capacity)
            grow(newSize);
        for (int i = size; i < newSize; ++i)
            constructEmpty(i);
        size = newSize;
    }

    // Destroys every element and leaves size empty elements.
    virtual void resetElements()
    {
        destroyElements(0);
        for (int i = 0; i < size; ++i)
            constructEmpty(i);
    }

    // Inserts a copy of value at index (0 .. size), moving the later elements up.
    virtual void insert(int index, const T& value)
    {
        if (isInBlock(&value))
        {
            // The block moves when it grows and the elements shift: copy the value first.
            const T copy(value);
            insertCopy(index, copy);
        }
        else
        {
            insertCopy(index, value);
        }
    }

    virtual void insertFirst(const T& value) { insert(0, value); }
    virtual void insertLast(const T& value) { insert(size, value); }

    // Inserts copies of other's elements, in order, from index on.
    virtual void insertAll(int index, const Array& other)
    {
        if (&other == this)
        {
            const Array copy(other);
            insertAll(index, copy);
            return;
        }
        const int n = other.size;
        if (n <= 0)
            return;
        if (size + n > storage.capacity)
            grow(size + n);
        const int moved = size - index;
        if (moved > 0)
        {
            memmove(static_cast<void*>(slot(index + n)), static_cast<const void*>(slot(index)), static_cast<size_t>(moved) * sizeof(T));
            memset(static_cast<void*>(slot(index)), 0, static_cast<size_t>(moved < n ? moved : n) * sizeof(T));
        }
        for (int i = 0; i < n; ++i)
            new (slot(index + i)) T(other.storage.data[i]);
        size += n;
    }

    // Removes the element at index and returns a copy of it.
    virtual T removeAt(int index)
    {
        T removed(storage.data[index]);
        destroy(index);
        closeGap(index, 1);
        return removed;
    }

    // Removes the elements from from up to to (to itself when inclusive).
    virtual void removeRange(int from, int to, bool inclusive)
    {
        const int end = to + (inclusive ? 1 : 0);
        if (end <= from)
            return;
        for (int i = from; i < end; ++i)
            destroy(i);
        closeGap(from, end - from);
    }

    virtual void resize(int newSize) { setSize(newSize); }

    // Removes the first element equal to value; false when there is none.
    virtual bool removeFirstValue(T value)
    {
        const int i = indexOf(value);
        if (i < 0)
            return false;
        removeAt(i);
        return true;
    }

    // Removes the last element equal to value; false when there is none.
    virtual bool removeLastValue(T value)
    {
        const int i = lastIndexOf(value);
        if (i < 0)
            return false;
        removeAt(i);
        return true;
    }

    // Removes every element equal to value; true when at least one was removed.
    virtual bool removeAllValues(const T& value)
    {
        if (isInBlock(&value))
        {
            const T copy(value);
            return removeAllValues(copy);
        }
        bool removed = false;
        for (int i = indexOf(value); i >= 0; i = indexOf(value))
        {
            removeAt(i);
            removed = true;
        }
        return removed;
    }

    virtual T removeFirst() { return removeAt(0); }
    virtual T removeLast() { return removeAt(size - 1); }

    virtual void add(const T& value) { insertLast(value); }

    // Appends copies of other's elements; other may be this array (appended once).
    virtual void addAll(const Array& other)
    {
        const int n = other.size;
        if (n <= 0)
            return;
        if (size + n > storage.capacity)
            grow(size + n);
        // Read through other.storage after growing: other may be this array.
        for (int i = 0; i < n; ++i)
            new (slot(size + i)) T(other.storage.data[i]);
        size += n;
    }

    // Moves the element at from to to; the elements between shift towards from.
    virtual void move(int from, int to)
    {
        if (from == to)
            return;
        const T moving(storage.data[from]);
        if (from > to)
            for (int i = from; i > to; --i)
                storage.data[i] = storage.data[i - 1];
        else
            for (int i = from; i < to; ++i)
                storage.data[i] = storage.data[i + 1];
        storage.data[to] = moving;
    }

    // Exchanges elements i and j.
    virtual void swap(int i, int j)
    {
        const T copy(storage.data[i]);
        storage.data[i] = storage.data[j];
        storage.data[j] = copy;
    }

    // Number of elements equal to value.
    virtual int count(const T& value) const
    {
        int n = 0;
        for (int i = 0; i < size; ++i)
            if (storage.data[i] == value)
                ++n;
        return n;
    }

    int getSize() const { return size; }
    T& operator[](int index) { return storage.data[index]; }
    const T& operator[](int index) const { return storage.data[index]; }
    T* getData() const { return storage.data; }

    // Lowest index whose element equals value, or -1.
    int indexOf(const T& value) const
    {
        for (int i = 0; i < size; ++i)
            if (storage.data[i] == value)
                return i;
        return -1;
    }

    // Highest index whose element equals value, or -1.
    int lastIndexOf(const T& value) const
    {
        for (int i = size - 1; i >= 0; --i)
            if (storage.data[i] == value)
                return i;
        return -1;
    }

    // Destroys the elements from from to size - 1 and empties their slots; size unchanged.
    void destroyElements(int from)
    {
        for (int i = from < 0 ? 0 : from; i < size; ++i)
            destroy(i);
    }

protected:
    T* slot(int index) const { return storage.data + index; }

    // Grows the block for need elements by the growth rule.
    void grow(int need)
    {
        storage.resize((3LL * need) / 2 + 1);
    }

    // Destroys the element at index and sets its slot back to zero bytes.
    void destroy(int index)
    {
        storage.data[index].~T();
        memset(static_cast<void*>(slot(index)), 0, sizeof(T));
    }

    // Makes the empty element of the type in a zero-filled slot: zero bytes for plain
    // types, the default value for types whose default differs from zero bytes.
    void constructEmpty(int index)
    {
        if constexpr (!std::is_trivially_default_constructible<T>::value && std::is_default_constructible<T>::value)
            new (slot(index)) T();
    }

    // True when p points into the slot block.
    bool isInBlock(const T* p) const
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(p);
        const uintptr_t first = reinterpret_cast<uintptr_t>(storage.data);
        return storage.data != nullptr && address >= first
               && address < first + static_cast<uintptr_t>(storage.capacity) * sizeof(T);
    }

    // Inserts a copy of a value that does not live in this block.
    void insertCopy(int index, const T& value)
    {
        if (size + 1 > storage.capacity)
            grow(size + 1);
        if (index < size)
        {
            memmove(static_cast<void*>(slot(index + 1)), static_cast<const void*>(slot(index)), static_cast<size_t>(size - index) * sizeof(T));
            memset(static_cast<void*>(slot(index)), 0, sizeof(T));
        }
        new (slot(index)) T(value);
        ++size;
    }

    // Moves the elements after a gap of n destroyed elements at index down, zero-fills the
    // vacated slots at the end and shrinks size by n.
    void closeGap(int index, int n)
    {
        const int tail = size - index - n;
        if (tail > 0)
            memmove(static_cast<void*>(slot(index)), static_cast<const void*>(slot(index + n)), static_cast<size_t>(tail) * sizeof(T));
        memset(static_cast<void*>(slot(size - n)), 0, static_cast<size_t>(n) * sizeof(T));
        size -= n;
    }
};
