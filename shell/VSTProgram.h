#pragma once

#include <cstddef>

// A program: a name and one normalised value per parameter. Each product
// derives its PlugInProgram from it, whose constructor writes the product's
// initial values and the name "Init".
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
    float* values;
    int count; // number of values
};
