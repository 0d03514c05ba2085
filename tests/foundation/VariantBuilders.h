#pragma once

#include <initializer_list>
#include <utility>

#include "foundation/Variant.h"

// An Object Variant holding these members in this order (repeated names included).
inline Variant objectOf(std::initializer_list<std::pair<const char*, Variant>> members)
{
    Variant v = Array<NamedVariant>();
    for (const auto& m : members)
        v.payload.objectValue->add(NamedVariant(String(m.first), m.second));
    return v;
}

// An Array Variant holding these elements.
inline Variant arrayOf(std::initializer_list<Variant> elements)
{
    Array<Variant> a;
    for (const Variant& e : elements)
        a.add(e);
    return Variant(a);
}
