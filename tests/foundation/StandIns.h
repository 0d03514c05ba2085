#pragma once

// Small element types standing in for the records of later layers.

#include "foundation/String.h"

// A record compared by its name alone, like a parameter record or a program: equal when
// the argument's name is not null and both names hold the same bytes. It has no default
// constructor, like a program.
struct NamedRecord
{
    String name;
    float value;

    NamedRecord(const char* n, float v) : name(n), value(v) {}

    bool operator==(const NamedRecord& other) const { return !other.name.isNull() && name == other.name; }
};

// An element that counts how many of its kind are alive, to check that every element is
// created and destroyed exactly once.
struct Counted
{
    static int alive;
    int value;

    Counted() : value(0) { ++alive; }
    Counted(int v) : value(v) { ++alive; }
    Counted(const Counted& other) : value(other.value) { ++alive; }
    Counted& operator=(const Counted& other)
    {
        value = other.value;
        return *this;
    }
    ~Counted() { --alive; }

    bool operator==(const Counted& other) const { return value == other.value; }
};
