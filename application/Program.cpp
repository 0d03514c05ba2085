/*
 * Implements the program's copying, its modified flag, and the reading and writing of its JSON
 * object, plus two helpers for building JSON objects. The setters, store and revert wrap
 * ParametricComponent's own and then set or clear modified. fromJSON matches each element of
 * "Parameters" to a record by name. toJSON fills the "Parameters" array in place through the
 * pointer that setJSONMember returns, so the array is not copied in whole.
 */
#include "application/Program.h"

#include <cmath>

Variant newJSONObject(int capacity)
{
    return Variant(Array<NamedVariant>(capacity));
}

// The pointer is found by a linear scan after setMember, which returns the first member whose name
// matches.
Variant* setJSONMember(Variant& object, const String& name, const Variant& value)
{
    object.setMember(name, value);
    if (object.type != Variant::Type::Object)
        return nullptr;
    Array<NamedVariant>& members = *object.payload.objectValue;
    for (int i = 0; i < members.getSize(); ++i)
        if (members[i].name == name)
            return &members[i].value;
    return nullptr;
}

Program::Program(const String& name_, int numParameters)
    : ParametricComponent(numParameters, 0.5f), name(name_), modified(false)
{
}

// Only the parameter records come from other; the metadata base is default-constructed, so the
// copy starts with no metadata.
Program::Program(const Program& other)
    : BaseComponent(), ParametricComponent(other), MetadataExtension<String, String>(), JSON::Convertible(), name(other.name),
      modified(false)
{
}

Program& Program::operator=(const Program& other)
{
    if (this == &other)
        return *this;
    parameters = other.parameters;
    name = other.name;
    modified = false;
    return *this;
}

void Program::setParameter(int index, float value)
{
    // The range is checked here so that an index outside the records leaves modified unchanged.
    if (index < 0 || index >= parameters.items.getSize())
        return;
    ParametricComponent::setParameter(index, value);
    modified = true;
}

void Program::setParameter(const String& name_, float value)
{
    ParametricComponent::setParameter(name_, value);
    modified = true;
}

void Program::revert(bool apply)
{
    ParametricComponent::revert(apply);
    modified = false;
}

void Program::store()
{
    ParametricComponent::store();
    modified = false;
}

bool Program::operator==(const Program& other) const
{
    // The length test makes two programs with empty names unequal, even a program compared with
    // itself.
    return name.length > 0 && name == other.name;
}

Result Program::fromJSON(const Variant& in)
{
    if (in.type != Variant::Type::Object)
        return Result(String("JSON root is not an Object."), false);
    const Variant& nameValue = in[String("Name")];
    if (nameValue.type != Variant::Type::String)
        return Result(String("Program Name not valid."), false);
    const Variant& values = in[String("Parameters")];
    if (values.type != Variant::Type::Array)
        return Result(String("Parameters array not valid."), false);

    // The name is taken only after all three checks pass, so a rejected document changes nothing.
    name = *nameValue.payload.stringValue;
    const Array<Variant>& elements = *values.payload.arrayValue;
    for (int e = 0; e < elements.getSize(); ++e)
    {
        const Variant& element = elements[e];
        if (element.type != Variant::Type::Object || element.payload.objectValue->getSize() < 1)
            continue;
        // Only the first member of each element is read; in { "VOR Power" : 0.8, "x" : 1 } the "x"
        // is ignored.
        const NamedVariant& member = (*element.payload.objectValue)[0];
        double v;
        if (member.value.type == Variant::Type::Int)
            v = static_cast<double>(member.value.payload.intValue);
        else if (member.value.type == Variant::Type::Double)
            v = member.value.payload.doubleValue;
        else
            continue;
        if (std::isnan(v))
            continue;
        // A stored value is normalised: 7.5 or 1e40 from a hand-edited document would reach
        // step tables and level gains as an index or a gain far out of range.
        const float clamped = static_cast<float>(v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v));
        // A key naming no record is dropped; for a repeated record name, only the first record
        // takes the value.
        for (int r = 0; r < parameters.items.getSize(); ++r)
        {
            Parameter& record = parameters.items[r];
            if (record.name == member.name)
            {
                record.value = clamped;
                // Setting the stored value too makes a later revert return to the values read, not
                // to older ones.
                record.storedValue = clamped;
                break;
            }
        }
    }
    modified = false;
    return Result();
}

void Program::toJSON(Variant& out) const
{
    out.setMember(String("Name"), Variant(name));

    const int n = parameters.items.getSize();
    // The array is made with room for n elements but holds none yet, so elements[r] below is the
    // object just inserted.
    Variant* values = setJSONMember(out, String("Parameters"), Variant(Array<Variant>(n)));
    if (values != nullptr)
    {
        Array<Variant>& elements = *values->payload.arrayValue;
        for (int r = 0; r < n; ++r)
        {
            const Parameter& record = parameters.items[r];
            elements.insertLast(newJSONObject(1));
            elements[r].setMember(record.name, Variant(static_cast<double>(record.value)));
        }
    }

    // Entries are written in the order of the hash map's buckets and chains.
    if (metadata.count > 0)
    {
        Variant* entries = setJSONMember(out, String("Metadata"), newJSONObject());
        for (int b = 0; entries != nullptr && b < metadata.buckets.getSize(); ++b)
            for (const HashMap<String, String>::Entry* e = metadata.buckets[b]; e != nullptr; e = e->next)
                entries->setMember(e->key, Variant(e->value));
    }
}
