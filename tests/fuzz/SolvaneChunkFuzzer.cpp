// Arbitrary bytes as a chunk through effSetChunk on the built Solvane module, loaded as a host loads it,
// once as a program chunk and once as a bank chunk:
// - a chunk the plug-in refuses (answer 0) changes nothing: the bank chunk and every parameter value
//   are as before;
// - an accepted chunk answers its size and leaves every value within 0..1, and the state it leaves
//   writes a bank chunk that reads back to the same chunk;
// - a block processed afterwards is finite.
#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tools/vsthost/HostedPlugin.h"

namespace {

std::unique_ptr<HostedPlugin> plugin;

// Stops the run with the failed condition's line.
#define check(condition)                                                                   \
    do                                                                                     \
    {                                                                                      \
        if (!(condition))                                                                  \
        {                                                                                  \
            std::fprintf(stderr, "check failed, line %d: %s\n", __LINE__, #condition);   \
            std::abort();                                                                  \
        }                                                                                  \
    } while (false)

std::vector<float> parameterValues()
{
    std::vector<float> values;
    for (VstInt32 i = 0; i < plugin->numParams(); ++i)
        values.push_back(plugin->getParameter(i));
    return values;
}

void processBlock()
{
    static std::vector<float> in(64, 0.25f), left(64), right(64);
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {left.data(), right.data()};
    plugin->process(ins, outs, 64);
    for (int i = 0; i < 64; ++i)
        check(std::isfinite(left[i]) && std::isfinite(right[i]));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The module (and the drawing libraries its editor brings along) stays mapped to the end, so that
    // leak reports can name the libraries that keep caches for the whole process.
    dlopen(SOLVANE_PLUGIN, RTLD_NOW | RTLD_NODELETE);
    std::string error;
    plugin = HostedPlugin::load(SOLVANE_PLUGIN, error);
    check(plugin != nullptr);
    plugin->open();
    plugin->setSampleRate(44100.0f);
    plugin->setBlockSize(64);
    plugin->resume();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const bool program : {true, false})
    {
        const std::vector<char> before = plugin->getChunk(false);
        const std::vector<float> values = parameterValues();
        const VstIntPtr answer = plugin->setChunk(std::vector<char>(data, data + size), program);
        if (answer == 0)
        {
            check(plugin->getChunk(false) == before);
            check(parameterValues() == values);
        }
        else
        {
            check(answer == static_cast<VstIntPtr>(size));
            for (float v : parameterValues())
                check(v >= 0.0f && v <= 1.0f);
            const std::vector<char> after = plugin->getChunk(false);
            check(!after.empty());
            check(plugin->setChunk(after, false) == static_cast<VstIntPtr>(after.size()));
            check(plugin->getChunk(false) == after);
        }
        processBlock();
    }
    return 0;
}
