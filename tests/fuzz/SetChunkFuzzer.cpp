// Arbitrary bytes handed to a plug-in module's effSetChunk (the first byte chooses a program or a
// bank chunk): the plug-in may take them or refuse them, but must not crash, must keep every
// parameter within 0..1, must keep its state when it refuses, and must go on giving finite
// audio. The module is the one this target was built for (FUZZ_PLUGIN); after each input the
// state it started with is restored, so inputs do not build on each other.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tools/vsthost/HostedPlugin.h"

namespace
{
std::unique_ptr<HostedPlugin> plugin;
std::vector<char> bankChunk;
std::vector<float> startValues;
// Whether the plug-in's answer tells taken from refused: a valid chunk is answered 1.
bool answerMeansTaken = false;

std::vector<float> parameterValues()
{
    std::vector<float> values;
    for (VstInt32 index = 0; index < plugin->numParams(); ++index)
        values.push_back(plugin->getParameter(index));
    return values;
}

[[noreturn]] void failure(const char* what)
{
    std::fprintf(stderr, "set_chunk fuzzer: %s\n", what);
    std::abort();
}

void restoreStart()
{
    if (!bankChunk.empty())
        plugin->setChunk(bankChunk, false);
    for (std::size_t k = 0; k < startValues.size(); ++k)
        plugin->setParameter(static_cast<VstInt32>(k), startValues[k]);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string error;
    HostedPlugin::Options options;
    options.recordEvents = false;
    plugin = HostedPlugin::load(FUZZ_PLUGIN, options, error);
    if (!plugin)
    {
        std::fprintf(stderr, "set_chunk fuzzer: %s\n", error.c_str());
        std::exit(1);
    }
    plugin->open();
    plugin->setSampleRate(44100.0f);
    plugin->setBlockSize(64);
    plugin->resume();
    startValues = parameterValues();
    if (plugin->hasFlag(effFlagsProgramChunks))
    {
        bankChunk = plugin->getChunk(false);
        if (!bankChunk.empty())
            answerMeansTaken = plugin->setChunk(bankChunk, false) != 0;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool program = (data[0] & 1) != 0;
    std::vector<char> chunk(reinterpret_cast<const char*>(data) + 1, reinterpret_cast<const char*>(data) + size);
    const std::vector<float> before = parameterValues();
    const VstIntPtr answer = plugin->setChunk(chunk, program);
    const std::vector<float> after = parameterValues();
    for (const float value : after)
        if (!(value >= 0.0f && value <= 1.0f))
            failure("a parameter outside 0..1 after effSetChunk");
    if (answer == 0 && (answerMeansTaken || !plugin->hasFlag(effFlagsProgramChunks)) && after != before)
        failure("a refused chunk changed a parameter");

    std::vector<std::vector<float>> in(static_cast<std::size_t>(plugin->numInputs()), std::vector<float>(64));
    std::vector<std::vector<float>> out(static_cast<std::size_t>(plugin->numOutputs()), std::vector<float>(64));
    std::vector<float*> inPointers, outPointers;
    for (auto& channel : in)
    {
        for (std::size_t i = 0; i < channel.size(); ++i)
            channel[i] = static_cast<float>(0.5 * std::sin(0.05 * static_cast<double>(i)));
        inPointers.push_back(channel.data());
    }
    for (auto& channel : out)
        outPointers.push_back(channel.data());
    plugin->process(inPointers.data(), outPointers.data(), 64);
    for (const auto& channel : out)
        for (const float sample : channel)
            if (!std::isfinite(sample))
                failure("output not finite after effSetChunk");
    restoreStart();
    return 0;
}
