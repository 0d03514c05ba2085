#pragma once

#include <cstdint>
#include <list>

// A small diagnostic facility for tracking allocations and reporting those not freed: a
// debugging build records each allocation with its size, source file and line, removes the
// record when the block is freed, and dumps what is left. Everything is printed to standard
// output. One thread only: nothing here takes a lock.

// One tracked allocation.
struct AllocRecord
{
    std::uint64_t address;
    std::uint64_t size;     // bytes
    char file[256];         // source file name, at most 255 characters, always terminated
    std::uint64_t line;
};

// The tracked allocations, most recent first; null until the first addTrack or
// resetLeaksTracing creates it. Never destroyed.
extern std::list<AllocRecord>* _allocList;

// Records an allocation of size bytes at address, made at file:line, in front of the list.
void addTrack(unsigned long address, unsigned long size, const char* file, unsigned long line);
// Forgets the most recent record of address; an untracked address changes nothing.
void removeTrack(unsigned long address);
// Creates the list if needed ("INIT"), otherwise empties it and reports how many records it
// held ("RESET").
void resetLeaksTracing();
// Prints every record still held, most recent first, and the total of their sizes. Prints
// nothing before the list exists.
void dumpLeaks();
