#pragma once

#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Nullable.h"
#include "foundation/String.h"

class NamedVariant;

// The tagged value: null, a truth value, a 32-bit integer, a real, a text, an object (a
// list of named members) or an array (a list of values). A tree of Variants is the
// in-memory form of a JSON document. A Variant owns everything below it; copying copies
// the whole tree (only String buffers are shared). A tree belongs to one thread at a time.
class Variant : public Nullable<Variant>
{
public:
    // Type codes; no code above 6 is ever made.
    enum class Type : uint32_t
    {
        Null = 0,
        Bool = 1,
        Int = 2,
        Double = 3,
        String = 4,
        Object = 5,
        Array = 6
    };

    // The value of the kind that type names; only that member is valid.
    union Payload
    {
        uint64_t raw;
        bool boolValue;
        int32_t intValue;
        double doubleValue;
        ::String* stringValue;
        ::Array<NamedVariant>* objectValue;
        ::Array<Variant>* arrayValue;
    };

    Type type;
    Payload payload;

    // The shared null Variant: what a lookup of a missing member returns; assigning it
    // makes a Variant Null.
    static const Variant null;

    constexpr Variant() : type(Type::Null), payload{0} {}
    // Deep copy.
    Variant(const Variant& other);
    Variant(bool value);
    Variant(int32_t value);
    Variant(double value);
    Variant(const ::String& value);
    // An Object holding copies of the members (with the array's capacity).
    Variant(const ::Array<NamedVariant>& members);
    // An Array holding copies of the elements (with the array's capacity).
    Variant(const ::Array<Variant>& elements);
    // A pointer would silently become a Bool.
    template <typename P>
    Variant(const P*) = delete;

    // Releases the payload.
    virtual ~Variant();

    // Deep copy of other (nothing when other is this Variant).
    Variant& operator=(const Variant& other);
    Variant& operator=(bool value);
    Variant& operator=(int32_t value);
    Variant& operator=(double value);
    Variant& operator=(const ::String& value);
    Variant& operator=(const ::Array<NamedVariant>& members);
    Variant& operator=(const ::Array<Variant>& elements);
    template <typename P>
    Variant& operator=(const P*) = delete;

    bool isNull() const override;

    // Same kind and equal value. Null equals nothing; Doubles compare by IEEE equality;
    // Objects compare member by member in order (the same held object is equal to itself).
    bool operator==(const Variant& other) const;

    // On an Object: the value of the first member named name, or the shared null Variant.
    const Variant& operator[](const ::String& name) const;

    // On an Object: assigns a copy of value to the first member named name, or appends a
    // new member at the end. Nothing happens on any other kind.
    void setMember(const ::String& name, const Variant& value);

private:
    void release();
    void copyFrom(const Variant& other);
};

// One member of an Object: a name and a value.
class NamedVariant
{
public:
    ::String name;
    Variant value;

    NamedVariant() {}
    NamedVariant(const ::String& name_, const Variant& value_) : name(name_), value(value_) {}
    NamedVariant(const NamedVariant& other) : name(other.name), value(other.value) {}
    NamedVariant& operator=(const NamedVariant& other)
    {
        if (this != &other)
        {
            name = other.name;
            value = other.value;
        }
        return *this;
    }

    // Equal names (a null name equals nothing) and equal values.
    bool operator==(const NamedVariant& other) const { return name == other.name && value == other.value; }
};
