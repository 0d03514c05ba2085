#pragma once

#include <cstdint>

// Simple upper- and lower-case mappings of the code points 0 to U+FFFE: entry c holds the
// other case of c, or 0 when c maps to itself. Filled at load time, read-only afterwards.
class UnicodeCaseTables
{
public:
    static const int size = 65535;

    uint32_t upper[size];
    uint32_t lower[size];

    // Zeroes both tables and stores every mapped entry.
    UnicodeCaseTables();
};

// The tables of the library.
extern const UnicodeCaseTables unicodeCaseTables;
