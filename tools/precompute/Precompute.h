#pragma once

// The body of a product's precompute generator: builds what the product's effect builds while a
// Recording runs, and writes the results of the construction steps as the C++ source that the
// plug-in compiles in (src/utils/PrecomputedResults.h). Usage: <generator> <output.cpp>.

#include <cstdio>
#include <filesystem>
#include <string>
#include <iostream>

#include "src/utils/PrecomputedResults.h"

template <class Build>
int runPrecompute(int argc, char** argv, Build build)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <output.cpp>\n", argv[0]);
        return 2;
    }
    // The stages print their operating points while they solve: not wanted in the build's log.
    std::streambuf* const console = std::cout.rdbuf(nullptr);
    PrecomputedResults::Recording recording;
    build();
    std::cout.rdbuf(console);
    std::cout.clear();
    const std::string generator = std::filesystem::path(argv[0]).filename().string();
    if (recording.entries().empty() || !recording.consistent() || !recording.writeSource(argv[1], generator))
    {
        std::fprintf(stderr, "%s: nothing recorded, a step gave two results for one key, or %s not written\n",
                     argv[0], argv[1]);
        return 1;
    }
    return 0;
}
