#pragma once

#include <cstdint>

#include "foundation/PointersArray.h"
#include "foundation/String.h"

// Hash codes of the keys of HashMap.
class DefaultHashGenerator
{
public:
    // The absolute value of key; the most negative int, which has no positive counterpart,
    // is its own hash code.
    static int hashCode(int key)
    {
        const uint32_t u = static_cast<uint32_t>(key);
        return static_cast<int>(key < 0 ? 0u - u : u);
    }

    // h = h * 31 + b over the UTF-8 bytes, each read as a signed 8-bit value, wrapping in
    // 32 bits. The empty (and the null) String hashes to 0.
    static int hashCode(const String& key)
    {
        uint32_t h = 0;
        if (key.text != nullptr && key.text->data != nullptr)
            for (const char* p = key.text->data; *p != 0; ++p)
                h = h * 31u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*p)));
        return static_cast<int>(h);
    }
};

// Associative container: separate chaining over a power-of-two bucket table, growth by
// doubling once the entry count reaches the threshold, and hooks called around access,
// insertion, update and removal. Traversal runs over the buckets in index order, each
// chain from its head (newest first).
template <typename K, typename V, typename HashGenerator = DefaultHashGenerator>
class HashMap
{
public:
    // One key and value, owned by the map.
    struct Entry
    {
        K key;
        V value;
        Entry* next;

        Entry(const K& k, const V& v, Entry* n) : key(k), value(v), next(n) {}
    };

    // One chain head per bucket; the size is the bucket count (a power of two, 1 .. 2^30).
    PointersArray<Entry> buckets;
    // Number of entries.
    int count;
    // Entry count at which an insertion doubles the table.
    int threshold;
    float loadFactor;

    // An empty map with the smallest power of two not below capacity as its bucket count
    // (at most 2^30; a capacity below 1 counts as 1).
    HashMap(int capacity, float loadFactor_) : buckets(16), count(0), threshold(0), loadFactor(loadFactor_)
    {
        int32_t c = capacity > (1 << 30) ? (1 << 30) - 1 : (capacity < 1 ? 0 : capacity - 1);
        c |= c >> 1;
        c |= c >> 2;
        c |= c >> 4;
        c |= c >> 8;
        c |= c >> 16;
        const int bucketCount = c + 1;
        threshold = thresholdFor(bucketCount, loadFactor);
        buckets.setSize(bucketCount);
    }

    // Same bucket count, count, threshold and load factor, and a copy of every chain in the
    // same order; no hook is called.
    HashMap(const HashMap& other)
        : buckets(16), count(other.count), threshold(other.threshold), loadFactor(other.loadFactor)
    {
        buckets.setSize(other.buckets.getSize());
        for (int b = 0; b < other.buckets.getSize(); ++b)
        {
            Entry** tail = &buckets[b];
            for (const Entry* e = other.buckets[b]; e != nullptr; e = e->next)
            {
                *tail = new Entry(e->key, e->value, nullptr);
                tail = &(*tail)->next;
            }
        }
    }

    // Clears this map, takes other's threshold and load factor (the bucket count stays) and
    // puts every entry of other in other's traversal order.
    HashMap& operator=(const HashMap& other)
    {
        if (this == &other)
            return *this;
        clear();
        threshold = other.threshold;
        loadFactor = other.loadFactor;
        for (int b = 0; b < other.buckets.getSize(); ++b)
            for (const Entry* e = other.buckets[b]; e != nullptr; e = e->next)
                put(e->key, e->value);
        return *this;
    }

    // Deletes every entry in traversal order; no hook is called.
    virtual ~HashMap()
    {
        for (int b = 0; b < buckets.getSize(); ++b)
        {
            Entry* e = buckets[b];
            while (e != nullptr)
            {
                Entry* next = e->next;
                deleteEntry(e);
                e = next;
            }
            buckets[b] = nullptr;
        }
    }

    // Hooks for derived maps; empty here.
    virtual void onEntryAccessed(Entry* entry) { (void)entry; }
    virtual void onEntryAdded(Entry* entry) { (void)entry; }
    virtual void onEntryUpdated(Entry* entry) { (void)entry; }
    virtual void onEntryRemoved(Entry* entry) { (void)entry; }

    // Rebuilds the table with newBucketCount buckets by re-inserting every entry, in
    // traversal order, into a plain temporary map and taking over its table.
    virtual void rehash(int newBucketCount)
    {
        HashMap temporary(newBucketCount, loadFactor);
        for (int b = 0; b < buckets.getSize(); ++b)
            for (const Entry* e = buckets[b]; e != nullptr; e = e->next)
                temporary.put(e->key, e->value);
        buckets.swapWith(temporary.buckets);
        swapValues(count, temporary.count);
        swapValues(threshold, temporary.threshold);
        swapValues(loadFactor, temporary.loadFactor);
    }

    // Replaces the value of an existing key, or inserts a new entry at the head of its
    // bucket and doubles the table when the count had reached the threshold.
    void put(const K& key, const V& value)
    {
        const int index = indexFor(key);
        for (Entry* e = buckets[index]; e != nullptr; e = e->next)
        {
            if (e->key == key)
            {
                if (&e->value != &value)
                    e->value = value;
                onEntryUpdated(e);
                return;
            }
        }
        Entry* entry = new Entry(key, value, buckets[index]);
        buckets[index] = entry;
        onEntryAdded(entry);
        const int before = count++;
        if (before >= threshold && buckets.getSize() < (1 << 30))
            rehash(buckets.getSize() * 2);
    }

    // The value stored for key (callers test contains first); a missing key gives the
    // empty value of V.
    V get(const K& key)
    {
        Entry* entry = find(key);
        if (entry == nullptr)
            return V();
        onEntryAccessed(entry);
        return entry->value;
    }

    // Whether an entry with an equal key exists; no hook.
    bool contains(const K& key) const { return find(key) != nullptr; }

    // contains, under the name the application's index maps use.
    bool containsKey(const K& key) const { return contains(key); }

    // Removes every entry (onEntryRemoved before each deletion); bucket count and
    // threshold stay.
    void clear()
    {
        for (int b = 0; b < buckets.getSize(); ++b)
        {
            Entry* e = buckets[b];
            while (e != nullptr)
            {
                Entry* next = e->next;
                onEntryRemoved(e);
                --count;
                deleteEntry(e);
                e = next;
            }
            buckets[b] = nullptr;
        }
    }

    // Releases the entry's value and key and frees it (null is ignored); the caller's
    // pointer is left as it was.
    void deleteEntry(Entry*& entry)
    {
        if (entry != nullptr)
            delete entry;
    }

    // Bucket of key for the current bucket count.
    int indexFor(const K& key) const
    {
        const int n = buckets.getSize();
        const int h = HashGenerator::hashCode(key);
        const int r = h % n;
        const int t = r ^ (r >> 20) ^ (r >> 12);
        const int s = t ^ (t >> 7) ^ (t >> 4);
        return s & (n - 1);
    }

private:
    Entry* find(const K& key) const
    {
        for (Entry* e = buckets[indexFor(key)]; e != nullptr; e = e->next)
            if (e->key == key)
                return e;
        return nullptr;
    }

    static int thresholdFor(int bucketCount, float factor)
    {
        const float t = static_cast<float>(bucketCount) * factor;
        if (!(t >= 0.0f))
            return 0;
        if (!(t < 2147483648.0f))
            return 2147483647;
        return static_cast<int>(t);
    }

    template <typename U>
    static void swapValues(U& a, U& b)
    {
        const U c = a;
        a = b;
        b = c;
    }
};
