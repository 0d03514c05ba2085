/*
 * Implements a tagged value whose type selects the live member of the payload union. String,
 * Object and Array payloads are heap copies owned by the Variant and deleted by release, which
 * zeroes the payload but leaves type for the caller to set. Copying goes through copyFrom for a
 * deep copy. Assigning a value of the same type writes into the existing payload, while a change
 * of type builds the new payload before releasing the old one. Objects keep their members in
 * insertion order and find them by a linear scan of names.
 */
#include "foundation/Variant.h"

const Variant Variant::null;

// The copy starts as Null with a zeroed payload, so copyFrom writes into an object that owns
// nothing.
Variant::Variant(const Variant& other) : Nullable<Variant>(), type(Type::Null), payload{0}
{
    copyFrom(other);
}

Variant::Variant(bool value) : type(Type::Bool), payload{0}
{
    payload.boolValue = value;
}

Variant::Variant(int32_t value) : type(Type::Int), payload{0}
{
    payload.intValue = value;
}

Variant::Variant(double value) : type(Type::Double), payload{0}
{
    payload.doubleValue = value;
}

Variant::Variant(const ::String& value) : type(Type::String), payload{0}
{
    payload.stringValue = new ::String(value);
}

Variant::Variant(const ::Array<NamedVariant>& members) : type(Type::Object), payload{0}
{
    payload.objectValue = new ::Array<NamedVariant>(members);
}

Variant::Variant(const ::Array<Variant>& elements) : type(Type::Array), payload{0}
{
    payload.arrayValue = new ::Array<Variant>(elements);
}

Variant::~Variant()
{
    release();
}

void Variant::release()
{
    switch (type)
    {
    case Type::String:
        delete payload.stringValue;
        break;
    case Type::Object:
        delete payload.objectValue;
        break;
    case Type::Array:
        delete payload.arrayValue;
        break;
    default:
        break;
    }
    payload.raw = 0;
}

// Takes other's type and a deep copy of its payload; the payload must be released.
void Variant::copyFrom(const Variant& other)
{
    type = other.type;
    switch (other.type)
    {
    case Type::Bool:
        payload.boolValue = other.payload.boolValue;
        break;
    case Type::Int:
        payload.intValue = other.payload.intValue;
        break;
    case Type::Double:
        payload.doubleValue = other.payload.doubleValue;
        break;
    case Type::String:
        payload.stringValue = new ::String(*other.payload.stringValue);
        break;
    case Type::Object:
        payload.objectValue = new ::Array<NamedVariant>(*other.payload.objectValue);
        break;
    case Type::Array:
        payload.arrayValue = new ::Array<Variant>(*other.payload.arrayValue);
        break;
    default:
        break;
    }
}

Variant& Variant::operator=(const Variant& other)
{
    if (this == &other)
        return *this;
    // Copy before releasing, so that a value taken from inside this tree survives.
    Variant copy(other);
    release();
    type = copy.type;
    payload = copy.payload;
    // The temporary is reset to Null so its destructor does not delete the payload this Variant
    // now holds.
    copy.type = Type::Null;
    copy.payload.raw = 0;
    return *this;
}

Variant& Variant::operator=(bool value)
{
    // A change of type frees any heap payload first; e.g. assigning true to a String Variant
    // deletes its String.
    if (type != Type::Bool)
    {
        release();
        type = Type::Bool;
    }
    payload.boolValue = value;
    return *this;
}

Variant& Variant::operator=(int32_t value)
{
    if (type != Type::Int)
    {
        release();
        type = Type::Int;
    }
    payload.intValue = value;
    return *this;
}

Variant& Variant::operator=(double value)
{
    if (type != Type::Double)
    {
        release();
        type = Type::Double;
    }
    payload.doubleValue = value;
    return *this;
}

Variant& Variant::operator=(const ::String& value)
{
    if (type == Type::String)
    {
        *payload.stringValue = value;
        return *this;
    }
    ::String* copy = new ::String(value);
    release();
    type = Type::String;
    payload.stringValue = copy;
    return *this;
}

Variant& Variant::operator=(const ::Array<NamedVariant>& members)
{
    if (type == Type::Object)
    {
        *payload.objectValue = members;
        return *this;
    }
    ::Array<NamedVariant>* copy = new ::Array<NamedVariant>(members);
    release();
    type = Type::Object;
    payload.objectValue = copy;
    return *this;
}

Variant& Variant::operator=(const ::Array<Variant>& elements)
{
    if (type == Type::Array)
    {
        *payload.arrayValue = elements;
        return *this;
    }
    ::Array<Variant>* copy = new ::Array<Variant>(elements);
    release();
    type = Type::Array;
    payload.arrayValue = copy;
    return *this;
}

bool Variant::isNull() const
{
    return type == Type::Null;
}

bool Variant::operator==(const Variant& other) const
{
    // Two Null Variants fall to the default case and compare unequal, as do NaN doubles.
    if (type != other.type)
        return false;
    switch (type)
    {
    case Type::Bool:
        return payload.boolValue == other.payload.boolValue;
    case Type::Int:
        return payload.intValue == other.payload.intValue;
    case Type::Double:
        return payload.doubleValue == other.payload.doubleValue;
    case Type::String:
        return *payload.stringValue == *other.payload.stringValue;
    case Type::Object:
    {
        const ::Array<NamedVariant>& mine = *payload.objectValue;
        const ::Array<NamedVariant>& theirs = *other.payload.objectValue;
        if (&mine == &theirs)
            return true;
        if (mine.getSize() != theirs.getSize())
            return false;
        // Members are compared pairwise in order, so the same members listed in another order make
        // the objects differ.
        for (int i = 0; i < mine.getSize(); ++i)
            if (!(mine[i] == theirs[i]))
                return false;
        return true;
    }
    case Type::Array:
        return payload.arrayValue->equals(*other.payload.arrayValue);
    default:
        return false;
    }
}

const Variant& Variant::operator[](const ::String& name) const
{
    // The first member whose name matches wins; the returned reference points into the member
    // array and lasts only until that array changes.
    if (type != Type::Object || name.isNull())
        return null;
    const ::Array<NamedVariant>& members = *payload.objectValue;
    for (int i = 0; i < members.getSize(); ++i)
        if (members[i].name == name)
            return members[i].value;
    return null;
}

void Variant::setMember(const ::String& name, const Variant& value)
{
    // A Variant that is not an Object ignores the call.
    if (type != Type::Object)
        return;
    ::Array<NamedVariant>& members = *payload.objectValue;
    // A null name never matches, since String equality is false for a null side, so it is always
    // appended as a new member.
    if (!name.isNull())
    {
        for (int i = 0; i < members.getSize(); ++i)
        {
            if (members[i].name == name)
            {
                // Skips assigning a member's value onto itself.
                if (&members[i].value != &value)
                    members[i].value = value;
                return;
            }
        }
    }
    // No member had this name, so it goes to the end, keeping members in insertion order.
    members.insertLast(NamedVariant(name, value));
}
