// A product's construction results (src/utils/PrecomputedResults.h): builds the product's effect as
// a host's first instance builds it while a Recording runs (every construction step whose results
// depend only on constants computes them, and the Recording keeps them), then writes them as the
// C++ source the plug-in compiles in. Linked with the product's effect, which defines
// createEffectInstance. Usage: <generator> <output.cpp>.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/vst/PluginEntry.h"
#include "src/utils/PrecomputedResults.h"

namespace
{
// The host of a scan: it answers its version and nothing else.
VstIntPtr host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <output.cpp>\n", argv[0]);
        return 2;
    }
    // The stages print their operating points while they solve: not wanted in the build's log.
    std::streambuf* const console = std::cout.rdbuf(nullptr);
    PrecomputedResults::Recording recording;
    delete createEffectInstance(host);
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
