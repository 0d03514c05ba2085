// Hosts send automation again with every block, unchanged values included. The gliding controls
// (Zorvat's Gain and Bright, Dovrel's interstage and tonestack, the pedals' tone networks) used
// to start their glide again on every value they were sent: a glide stops within 0.001 of its
// targets, so each one sent again moved the settings once more, and the sound drifted from that
// of an instance left alone (by up to 0.02 at Zorvat's Lead Gain). A value sent again unchanged
// must change nothing: every parameter sent again at its current value before every block gives
// the output of an untouched twin bit for bit, from the defaults and from random settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/pedals_support/TestSignals.h"
#include "tests/support/HostedPluginTesting.h"

namespace
{
struct Product
{
    const char* name;
    const char* path;
};

const Product kProducts[] = {{"Quillon", QUILLON_PLUGIN},
                             {"Zorvat", ZORVAT_PLUGIN},
                             {"Ferrick", FERRICK_PLUGIN},
                             {"Dovrel", DOVREL_PLUGIN},
                             {"Kestrin", KESTRIN_PLUGIN}};

void PrintTo(const Product& product, std::ostream* os)
{
    *os << product.name;
}

using Settings = std::vector<std::pair<VstInt32, float>>;
using Stereo = std::vector<std::vector<float>>;

#if defined(__SANITIZE_ADDRESS__)
constexpr double seconds = 0.3; // the sanitizer build runs every module many times slower
#else
constexpr double seconds = 0.5;
#endif
constexpr double rate = 44100.0;
constexpr VstInt32 block = 512;

// Every parameter but Bypass (which would let the input through whatever the rest does) at a
// random value from the seed; none for seed 0 (the defaults).
Settings settingsOf(HostedPlugin& plugin, unsigned seed)
{
    Settings settings;
    if (seed == 0)
        return settings;
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (VstInt32 index = 0; index < plugin.numParams(); ++index)
    {
        const float v = value(random);
        if (plugin.parameterName(index) != "Bypass")
            settings.push_back({index, v});
    }
    return settings;
}

// The guitar through a fresh instance with the settings; with `resend`, every parameter is set
// again to the value the plug-in answers for it before every block, as hosts apply automation.
Stereo render(const Product& product, unsigned seed, bool resend)
{
    std::unique_ptr<HostedPlugin> plugin = testsupport::startPlugin(product.path, static_cast<float>(rate), block);
    if (!plugin)
        return {};
    for (const auto& setting : settingsOf(*plugin, seed))
        plugin->setParameter(setting.first, setting.second);
    const std::vector<double> guitar =
        PedalTestSignals::guitarNotes(0.5, rate, static_cast<std::size_t>(seconds * rate));
    Stereo input(2, std::vector<float>(guitar.begin(), guitar.end()));
    Stereo output(2, std::vector<float>(guitar.size()));
    for (std::size_t done = 0; done < guitar.size(); done += block)
    {
        if (resend)
            for (VstInt32 index = 0; index < plugin->numParams(); ++index)
                plugin->setParameter(index, plugin->getParameter(index));
        const VstInt32 n = static_cast<VstInt32>(std::min<std::size_t>(block, guitar.size() - done));
        float* ins[2] = {input[0].data() + done, input[1].data() + done};
        float* outs[2] = {output[0].data() + done, output[1].data() + done};
        plugin->process(ins, outs, n);
    }
    return output;
}

class ReSentValues : public ::testing::TestWithParam<Product>
{
};
} // namespace

INSTANTIATE_TEST_SUITE_P(EarlierProducts, ReSentValues, ::testing::ValuesIn(kProducts),
                         [](const ::testing::TestParamInfo<Product>& info) { return std::string(info.param.name); });

TEST_P(ReSentValues, ChangeNothing)
{
    for (unsigned seed : {0u, 1u, 2u, 3u})
    {
        SCOPED_TRACE(seed == 0 ? std::string("defaults") : "random settings, seed " + std::to_string(seed));
        const Stereo untouched = render(GetParam(), seed, false);
        const Stereo resent = render(GetParam(), seed, true);
        ASSERT_EQ(untouched.size(), 2u);
        ASSERT_EQ(resent.size(), 2u);
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < untouched[c].size(); ++i)
                ASSERT_EQ(resent[c][i], untouched[c][i]) << "channel " << c << ", frame " << i;
    }
}
