#pragma once

#include "foundation/HashMap.h"

// Free-form key and value texts attached to an object (a program or a bank). The map is
// created with 16 buckets and load factor 0.75.
template <typename K, typename V>
class MetadataExtension
{
public:
    MetadataExtension() : metadata(16, 0.75f) {}
    // A copy of every entry, in a map of the same bucket count.
    MetadataExtension(const MetadataExtension& other) : metadata(other.metadata) {}
    // Removes every entry and puts a copy of each of other's.
    MetadataExtension& operator=(const MetadataExtension& other)
    {
        metadata = other.metadata;
        return *this;
    }
    virtual ~MetadataExtension() {}

    HashMap<K, V> metadata;
};
