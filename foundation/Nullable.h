#pragma once

// Interface of values that have a null state (String, Variant, File, CharPointer).
// Not a deletion interface: objects are never deleted through it.
template <typename T>
class Nullable
{
public:
    constexpr Nullable() {}

    // True when the value is in its null state.
    virtual bool isNull() const = 0;

protected:
    ~Nullable() = default;
};
