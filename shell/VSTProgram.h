#pragma once

#include <atomic>
#include <cstddef>

// A program: a name and one normalised value per parameter. Each product
// derives its PlugInProgram from it, whose constructor writes the product's
// initial values and the name "Init". A value is stored by whichever thread
// sets its parameter and read by the thread that selects the program: each is
// an atomic float.
class VSTProgram
{
public:
    // Size of the name field in bytes: at most 23 characters and the terminator.
    static constexpr std::size_t nameSize = 24;

    // n values, each 0.5, and an empty name.
    explicit VSTProgram(int n);
    virtual ~VSTProgram();

    VSTProgram(const VSTProgram&) = delete;
    VSTProgram& operator=(const VSTProgram&) = delete;

    char name[nameSize];
    // Written whole by any thread (a host may set parameters from two), read whole by any other.
    std::atomic<float>* values;
    int count; // number of values
};
