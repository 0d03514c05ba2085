/*
 * Holds a program's values, all 0.5 at first; a count of 0 or less gives none.
 */
#include "shell/VSTProgram.h"

VSTProgram::VSTProgram(int n) : name{}, values(nullptr), count(n > 0 ? n : 0)
{
    values = new std::atomic<float>[static_cast<std::size_t>(count)];
    for (int i = 0; i < count; ++i)
        values[i] = 0.5f;
}

VSTProgram::~VSTProgram()
{
    delete[] values;
}
