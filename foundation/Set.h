#pragma once

#include "foundation/Array.h"

// An ordered collection without duplicates: the elements live in an Array in the order in
// which they were placed, and every operation that could create a second element equal to
// an existing one searches first and refuses. Membership is a linear scan with the
// element type's ==.
template <typename T>
class Set
{
public:
    // The elements, in the set's order. Owners read and update elements in place through
    // it, without changing what equality looks at.
    Array<T> items;

    Set() : items(16) {}
    Set(const Set& other) : items(other.items) {}
    Set& operator=(const Set& other)
    {
        if (this != &other)
            items = other.items;
        return *this;
    }

    virtual ~Set() {}

    // insertLast.
    virtual bool add(const T& value) { return insertLast(value); }

    // Inserts value first unless an equal element is present.
    virtual bool insertFirst(const T& value)
    {
        if (items.indexOf(value) >= 0)
            return false;
        items.insertFirst(value);
        return true;
    }

    // Appends value unless an equal element is present.
    virtual bool insertLast(const T& value)
    {
        if (items.indexOf(value) >= 0)
            return false;
        items.insertLast(value);
        return true;
    }

    // Inserts value at index unless an equal element is present; an index past the end
    // appends.
    virtual bool insert(int index, const T& value)
    {
        if (items.indexOf(value) >= 0)
            return false;
        items.insert(index > items.size ? items.size : index, value);
        return true;
    }

    // add for every element in order; true when none was refused.
    virtual bool addAll(const Array<T>& values)
    {
        if (&values == &items)
            return addAll(Array<T>(values));
        bool all = true;
        for (int i = 0; i < values.size; ++i)
            if (!add(values[i]))
                all = false;
        return all;
    }

    // insert of element i at index + i; true when none was refused.
    virtual bool insertAll(int index, const Array<T>& values)
    {
        if (&values == &items)
            return insertAll(index, Array<T>(values));
        bool all = true;
        for (int i = 0; i < values.size; ++i)
            if (!insert(index + i, values[i]))
                all = false;
        return all;
    }

    virtual bool insertAll(int index, const Set<T>& values) { return insertAll(index, values.items); }
    virtual bool addAll(const Set<T>& values) { return addAll(values.items); }

    // Removes the first equal element; false when there is none.
    virtual bool remove(const T& value)
    {
        const int i = items.indexOf(value);
        if (i < 0)
            return false;
        items.removeAt(i);
        return true;
    }

    // Assigns value to the equal element in its place; false when there is none.
    virtual bool replace(const T& value)
    {
        const int i = indexOf(value);
        if (i < 0)
            return false;
        items[i] = value;
        return true;
    }

    // replace, or add when absent.
    virtual bool put(const T& value)
    {
        if (replace(value))
            return true;
        return add(value);
    }

    virtual void putAll(const Set<T>& values)
    {
        if (&values == this)
            return;
        for (int i = 0; i < values.items.size; ++i)
            put(values.items[i]);
    }

    virtual T removeAt(int index) { return items.removeAt(index); }
    virtual T removeFirst() { return items.removeAt(0); }
    virtual T removeLast() { return items.removeAt(items.size - 1); }
    virtual void removeRange(int from, int to, bool inclusive) { items.removeRange(from, to, inclusive); }
    virtual void move(int from, int to) { items.move(from, to); }
    virtual bool contains(const T& value) const { return items.indexOf(value) >= 0; }
    virtual int indexOf(const T& value) const { return items.indexOf(value); }
    virtual void swap(int i, int j) { items.swap(i, j); }
    virtual void swapWith(Set<T>& other) { items.swapWith(other.items); }
};
