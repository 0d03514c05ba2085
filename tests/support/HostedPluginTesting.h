#pragma once

// Driving a plug-in module through the offline host's loader the way a host does, for the
// tests of the test effects and of the products: start-up in the usual order, stereo audio in
// blocks of varying size, and the parameter texts a host shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "tools/vsthost/HostedPlugin.h"

namespace testsupport
{
// Loads the module and starts it: open, sample rate, block size, (double precision when asked
// for,) resume. Null, with the loader's reason as a test failure, when the module does not load.
inline std::unique_ptr<HostedPlugin> startPlugin(const std::string& path, float rate, VstInt32 blockSize,
                                                 bool doublePrecision = false)
{
    std::string error;
    std::unique_ptr<HostedPlugin> plugin = HostedPlugin::load(path, error);
    EXPECT_TRUE(plugin) << error;
    if (!plugin)
        return plugin;
    plugin->open();
    plugin->setSampleRate(rate);
    plugin->setBlockSize(blockSize);
    if (doublePrecision)
    {
        EXPECT_TRUE(plugin->setDoublePrecision(true));
    }
    plugin->resume();
    return plugin;
}

// Runs two channels through the plug-in in blocks of the given sizes (cycled; a size larger
// than what is left is cut to it). outputs may be inputs, for processing in place.
template <typename Sample>
void processStereoInBlocks(HostedPlugin& plugin, std::vector<std::vector<Sample>>& inputs,
                           std::vector<std::vector<Sample>>& outputs, const std::vector<VstInt32>& blocks)
{
    const std::size_t frames = inputs[0].size();
    std::size_t done = 0;
    for (std::size_t k = 0; done < frames; ++k)
    {
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(blocks[k % blocks.size()]), frames - done);
        Sample* ins[2] = {inputs[0].data() + done, inputs[1].data() + done};
        Sample* outs[2] = {outputs[0].data() + done, outputs[1].data() + done};
        plugin.process(ins, outs, static_cast<VstInt32>(n));
        done += n;
    }
}

// A parameter set to a normalised value, and the texts a host then shows for it.
struct ParameterTextCase
{
    VstInt32 index;
    float value;
    const char* name;
    const char* label;
    const char* display;
};

// Sets each case's value in turn; the plug-in gives the value back and shows the texts.
inline void expectParameterTexts(HostedPlugin& plugin, const std::vector<ParameterTextCase>& cases)
{
    for (const ParameterTextCase& c : cases)
    {
        plugin.setParameter(c.index, c.value);
        EXPECT_EQ(plugin.getParameter(c.index), c.value);
        EXPECT_EQ(plugin.parameterName(c.index), c.name);
        EXPECT_EQ(plugin.parameterLabel(c.index), c.label);
        EXPECT_EQ(plugin.parameterDisplay(c.index), c.display) << c.name << " at " << c.value;
    }
}
} // namespace testsupport
