#pragma once

#include <cstring>
#include <string>

namespace eg1test
{
// A caller's text buffer with a guard zone: every byte starts as 'X', so a
// test sees whether anything was written past the bytes allowed.
struct HostBuffer
{
    HostBuffer() { std::memset(bytes, 'X', sizeof bytes); }
    char bytes[256];
    // True when no byte from position `from` on was written.
    bool guardIntact(std::size_t from) const
    {
        for (std::size_t i = from; i < sizeof bytes; ++i)
            if (bytes[i] != 'X')
                return false;
        return true;
    }
    std::string text() const { return std::string(bytes); }
};
} // namespace eg1test
