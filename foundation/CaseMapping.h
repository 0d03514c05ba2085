#pragma once

#include <cstdint>

// Simple upper- and lower-case mappings of the code points 0 to U+FFFE: entry c holds the
// other case of c, or 0 when c maps to itself. The library's tables are filled when the program
// is compiled (constant data of the module: loading it fills or touches nothing), read-only.
class UnicodeCaseTables
{
public:
    static const int size = 65535;

    uint32_t upper[size];
    uint32_t lower[size];

    // Zeroes both tables and stores every mapped entry.
    constexpr UnicodeCaseTables();
};

// The tables of the library.
extern const UnicodeCaseTables unicodeCaseTables;
