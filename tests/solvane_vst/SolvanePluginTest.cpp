// Solvane's module loaded and driven the way a host does it, through the offline host's loader: identity,
// parameter texts, the sound with every section on and each tube against the application driven directly,
// float against double, chunks that restore every value and the same sound, chunks that must change
// nothing, latency reports and the delay they announce, and what hosts do wrong (blocks before set-up or
// longer than announced, extreme rates, non-finite and huge audio, parameters from several threads), with
// no allocation on the audio thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "application/SolvaneApplication.h"
#include "tests/solvane_vst/SolvaneParameterIndices.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/HostedPluginTesting.h"
#include "tools/vsthost/AudioFile.h"

namespace {

using namespace solvaneparameters;

constexpr float kRate = 44100.0f;
constexpr VstInt32 kBlock = 512;

using Settings = std::vector<std::pair<VstInt32, float>>;
template <typename Sample>
using Stereo = std::vector<std::vector<Sample>>;

// Every section working: VOR-1E and RAD-5 boosting and cutting, DIV-3U's high-pass at 80 Hz and low-pass
// at 10 kHz, the tube stage on with the given tube (0 ECC81 .. 3 ECC88) and oversampling ("Off" or "2x").
Settings everySectionOn(int tube, bool oversampled)
{
    return {{kVORPower, 1.0f},      {kVORHiBoost, 0.6f},      {kVORHiCut, 0.2f},
            {kVORLoBoost, 0.5f},    {kVORLoCut, 0.1f},        {kRADPower, 1.0f},
            {kRADLoBoost, 0.5f},    {kRADMidCut, 0.3f},       {kRADHiBoost, 0.4f},
            {kDIVPower, 1.0f},      {kDIVHiPassFreq, 0.2f},   {kDIVLoPassFreq, 0.7f},
            {kTubeStage, 1.0f},     {kTriodeType, 0.25f * tube + 0.1f},
            {kOversampling, oversampled ? 1.0f : 0.0f}};
}

// The three equaliser sections off, the tube stage on: only the tube stage and the oversampler act.
Settings tubeStageAlone(bool oversampled)
{
    return {{kVORPower, 0.0f}, {kRADPower, 0.0f}, {kDIVPower, 0.0f}, {kTubeStage, 1.0f},
            {kOversampling, oversampled ? 1.0f : 0.0f}};
}

std::unique_ptr<HostedPlugin> start(const Settings& settings = {}, float rate = kRate, VstInt32 block = kBlock,
                                    bool doublePrecision = false)
{
    std::string error;
    HostedPlugin::Options options;
    options.sampleRate = rate;
    options.blockSize = block;
    std::unique_ptr<HostedPlugin> plugin = HostedPlugin::load(SOLVANE_PLUGIN, options, error);
    EXPECT_TRUE(plugin) << error;
    if (!plugin)
        return plugin;
    plugin->open();
    plugin->setSampleRate(rate);
    plugin->setBlockSize(block);
    if (doublePrecision)
    {
        EXPECT_TRUE(plugin->setDoublePrecision(true));
    }
    for (const auto& setting : settings)
        plugin->setParameter(setting.first, setting.second);
    plugin->resume();
    return plugin;
}

const AudioData& demo()
{
    static const AudioData signal = makeDemoSignal(0.5, kRate);
    return signal;
}

// The demo signal (or its first frames) scaled, through the plug-in in blocks of the given sizes.
template <typename Sample>
Stereo<Sample> render(HostedPlugin& plugin, size_t frames = 0, double scale = 1.0,
                      const std::vector<VstInt32>& blocks = {kBlock})
{
    const AudioData& signal = demo();
    if (frames == 0)
        frames = signal.frames();
    Stereo<Sample> input(2, std::vector<Sample>(frames));
    Stereo<Sample> output(2, std::vector<Sample>(frames, Sample(7)));
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < frames; ++i)
            input[c][i] = static_cast<Sample>(scale * signal.channels[c][i % signal.frames()]);
    testsupport::processStereoInBlocks(plugin, input, output, blocks);
    return output;
}

template <typename Sample>
double peak(const Stereo<Sample>& audio)
{
    double p = 0.0;
    for (const auto& channel : audio)
        for (Sample v : channel)
            p = std::max(p, std::fabs(static_cast<double>(v)));
    return p;
}

template <typename Sample>
bool allFinite(const Stereo<Sample>& audio)
{
    for (const auto& channel : audio)
        for (Sample v : channel)
            if (!std::isfinite(v))
                return false;
    return true;
}

template <typename A, typename B>
double largestDifference(const Stereo<A>& a, const Stereo<B>& b)
{
    double d = 0.0;
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = 0; i < a[c].size(); ++i)
            d = std::max(d, std::fabs(static_cast<double>(a[c][i]) - static_cast<double>(b[c][i])));
    return d;
}

// The same settings and signal through the application itself, driven as the wrapper should drive it:
// rate, block size, each value into its parameter, the current program and the chain, then float blocks.
Stereo<float> renderInProcess(const Settings& settings)
{
    SolvaneApplication app;
    app.setSampleRate(kRate);
    app.setBlockSize(kBlock);
    for (const auto& setting : settings)
    {
        app.parameters[setting.first]->setNormalizedValue(setting.second);
        app.currentProgramObject()->setParameter(setting.first, setting.second);
        app.setParameter(setting.first, setting.second);
    }
    const AudioData& signal = demo();
    const size_t frames = signal.frames();
    Stereo<float> input(2, std::vector<float>(frames));
    Stereo<float> output(2, std::vector<float>(frames));
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < frames; ++i)
            input[c][i] = static_cast<float>(signal.channels[c][i]);
    for (size_t done = 0; done < frames; done += kBlock)
    {
        const int n = static_cast<int>(std::min<size_t>(kBlock, frames - done));
        float* ins[2] = {input[0].data() + done, input[1].data() + done};
        float* outs[2] = {output[0].data() + done, output[1].data() + done};
        MultichannelAudioBuffer<float> buffer(2, 2, n, ins, outs);
        app.processReplacing(buffer);
    }
    return output;
}

std::vector<float> parameterValues(HostedPlugin& plugin)
{
    std::vector<float> values;
    for (VstInt32 i = 0; i < plugin.numParams(); ++i)
        values.push_back(plugin.getParameter(i));
    return values;
}

} // namespace

TEST(SolvanePlugin, IdentityAsAHostSeesIt)
{
    auto plugin = start();
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->effectName(), "Solvane");
    EXPECT_EQ(plugin->vendorString(), "Vorlan");
    EXPECT_EQ(plugin->productString(), "Solvane v1.0.2 x64");
    EXPECT_EQ(plugin->vendorVersion(), 1020);
    // "SLVN", first character in the most significant byte.
    EXPECT_EQ(plugin->uniqueId(), 0x534c564e);
    EXPECT_EQ(plugin->numInputs(), 2);
    EXPECT_EQ(plugin->numOutputs(), 2);
    EXPECT_EQ(plugin->numParams(), 25);
    EXPECT_EQ(plugin->numPrograms(), 1);
    EXPECT_EQ(plugin->initialDelay(), 0);
    EXPECT_EQ(plugin->category(), kPlugCategEffect);
    EXPECT_EQ(plugin->vstVersion(), 2400);
    EXPECT_EQ(plugin->flags(), effFlagsHasEditor | effFlagsCanReplacing | effFlagsCanDoubleReplacing |
                                   effFlagsProgramChunks | effFlagsNoSoundInStop);
    EXPECT_EQ(plugin->currentProgram(), 0);
    EXPECT_EQ(plugin->programName(), "Default");
    EXPECT_TRUE(plugin->events().empty());
}

// Names, an empty label everywhere, and the value texts of the default program and of a few values.
TEST(SolvanePlugin, ParameterTexts)
{
    auto plugin = start();
    ASSERT_TRUE(plugin);
    const struct
    {
        const char* name;
        float value;
        const char* display;
    } defaults[25] = {{"Input level", 0.5f, "0"},       {"VOR Power", 1.0f, "On"},
                      {"VOR Hi Boost", 0.0f, "0"},      {"VOR Hi Cut", 0.0f, "0"},
                      {"VOR Hi Boost Freq.", 1.0f, "16"}, {"VOR Hi Cut Freq.", 1.0f, "20"},
                      {"VOR Hi Q", 0.5f, "0.50"},       {"VOR Lo Boost", 0.0f, "0"},
                      {"VOR Lo Cut", 0.0f, "0"},        {"VOR Lo Freq.", 0.0f, "20"},
                      {"RAD Power", 1.0f, "On"},        {"RAD Lo Boost", 0.0f, "0"},
                      {"RAD Mid Cut", 0.0f, "0"},       {"RAD Hi Boost", 0.0f, "0"},
                      {"RAD Lo Boost Freq.", 0.0f, "200"}, {"RAD Mid Cut Freq.", 0.5f, "1500"},
                      {"RAD Hi Boost Freq.", 1.0f, "5.0"}, {"DIV Power", 1.0f, "On"},
                      {"DIV HP Freq.", 0.0f, "Off"},    {"DIV LP Freq.", 1.0f, "Off"},
                      {"Tube Stage", 1.0f, "On"},       {"Triode Type", 1.0f, "ECC88"},
                      {"Output level", 0.5f, "0"},      {"Oversampling", 0.0f, "Off"},
                      {"Mode", 1.0f, "Stereo"}};
    for (VstInt32 i = 0; i < 25; ++i)
    {
        EXPECT_EQ(plugin->parameterName(i), defaults[i].name);
        EXPECT_EQ(plugin->parameterLabel(i), "") << i;
        EXPECT_EQ(plugin->getParameter(i), defaults[i].value) << i;
        EXPECT_EQ(plugin->parameterDisplay(i), defaults[i].display) << i;
    }
    testsupport::expectParameterTexts(*plugin, {{kInputLevel, 1.0f, "Input level", "", "18.00"},
                                                {kInputLevel, 0.25f, "Input level", "", "-9.00"},
                                                {kOutputLevel, 0.0f, "Output level", "", "-18.00"},
                                                {kVORHiBoost, 0.123f, "VOR Hi Boost", "", "0.12"},
                                                {kTriodeType, 0.5f, "Triode Type", "", "ECC83"},
                                                {kTriodeType, 0.0f, "Triode Type", "", "ECC81"},
                                                {kDIVHiPassFreq, 0.2f, "DIV HP Freq.", "", "80"},
                                                {kDIVLoPassFreq, 0.7f, "DIV LP Freq.", "", "10.0"},
                                                {kOversampling, 0.5f, "Oversampling", "", "2x"},
                                                {kRouting, 0.49f, "Mode", "", "Mono"},
                                                {kTubeStage, 0.0f, "Tube Stage", "", "Off"}});
    // Values outside 0..1 from a host are held to it.
    plugin->setParameter(kVORHiCut, 3.0f);
    EXPECT_EQ(plugin->getParameter(kVORHiCut), 1.0f);
    plugin->setParameter(kVORHiCut, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(plugin->getParameter(kVORHiCut), 0.0f);
}

// Every section on, with each tube at the host rate and at twice it: the module sounds exactly as the
// application driven directly, its output is finite and of sensible level, and the four tubes differ.
TEST(SolvanePlugin, EverySectionAndEachTubeSoundsAsTheApplication)
{
    for (const bool oversampled : {false, true})
    {
        std::vector<Stereo<float>> byTube;
        for (int tube = 0; tube < 4; ++tube)
        {
            auto plugin = start(everySectionOn(tube, oversampled));
            ASSERT_TRUE(plugin);
            const Stereo<float> out = render<float>(*plugin);
            ASSERT_TRUE(allFinite(out));
            EXPECT_GT(peak(out), 0.05) << tube;
            EXPECT_LT(peak(out), 10.0) << tube;
            EXPECT_EQ(largestDifference(out, renderInProcess(everySectionOn(tube, oversampled))), 0.0)
                << "tube " << tube << (oversampled ? " at 2x" : "");
            for (const Stereo<float>& other : byTube)
                EXPECT_GT(largestDifference(out, other), 1e-3 * peak(out)) << tube;
            byTube.push_back(out);
        }
    }
}

// In stereo each channel is its own, in every form of the stereo chain: the left output is exactly what mono
// gives for the same left input (mono runs the left chain alone, its tube stage by its block operation; stereo
// solves both tube circuits side by side, SRPPStage::processPair), the right output exactly what mono gives for
// the right input, and it does not change with the left input. The forms: the tube stage off (each stage passes
// its input on, the oversampler idle at factor 1), on without oversampling (the pair at the host rate), and on
// at 2x (the pair inside the oversampler's chunks, processOversampledTogether); the tube types take turns (each
// its own plate law and predictor on the lanes). Nothing else of the chain changes form with the host's rate.
// A different signal on each channel, in uneven blocks.
TEST(SolvanePlugin, StereoChannelsAreIndependent)
{
    struct Form
    {
        const char* name;
        float tubeStage;
        int tube; // 0 ECC81 .. 3 ECC88
        bool oversampled;
    };
    const Form forms[] = {{"tube stage off", 0.0f, 0, false},
                          {"ECC81 at the host rate", 1.0f, 0, false},
                          {"ECC82 at 2x", 1.0f, 1, true},
                          {"ECC83 at the host rate", 1.0f, 2, false},
                          {"ECC88 at 2x", 1.0f, 3, true}};
    const size_t frames = 4096;
    const AudioData& signal = demo();
    const std::vector<double> left(signal.channels[0].begin(), signal.channels[0].begin() + frames),
        other(signal.channels[1].begin() + frames, signal.channels[1].begin() + 2 * frames);
    const std::vector<VstInt32> blocks = {512, 100, 7};
    auto run = [&](const Settings& settings, const std::vector<double>& l, const std::vector<double>& r) {
        auto plugin = start(settings, kRate, kBlock, true);
        Stereo<double> in = {l, r}, out(2, std::vector<double>(frames, 7.0));
        if (plugin)
            testsupport::processStereoInBlocks(*plugin, in, out, blocks);
        return out;
    };
    for (const Form& form : forms)
    {
        SCOPED_TRACE(form.name);
        Settings mono = everySectionOn(form.tube, form.oversampled), stereo = mono;
        mono.push_back({kTubeStage, form.tubeStage});
        mono.push_back({kRouting, 0.0f});
        stereo.push_back({kTubeStage, form.tubeStage});
        stereo.push_back({kRouting, 1.0f});
        const Stereo<double> m = run(mono, left, other);
        const Stereo<double> otherMono = run(mono, other, left);
        const Stereo<double> s = run(stereo, left, other);
        const Stereo<double> otherLeft = run(stereo, other, other);
        EXPECT_EQ(s[0], m[0]);
        EXPECT_EQ(s[1], otherMono[0]);
        EXPECT_EQ(s[1], otherLeft[1]);
        EXPECT_NE(s[0], otherLeft[0]);
        EXPECT_NE(s[1], m[1]);
    }
}

// The double path gives the float path's sound to float rounding.
TEST(SolvanePlugin, FloatAndDoubleAgree)
{
    for (const bool oversampled : {false, true})
    {
        auto single = start(everySectionOn(2, oversampled));
        auto twice = start(everySectionOn(2, oversampled), kRate, kBlock, true);
        ASSERT_TRUE(single && twice);
        const Stereo<float> f = render<float>(*single);
        const Stereo<double> d = render<double>(*twice);
        const double p = peak(d);
        EXPECT_GT(p, 0.05);
        EXPECT_LT(largestDifference(f, d), 1e-5 * p) << oversampled;
    }
}

// A bank chunk and a program chunk restore every parameter into a new instance, which then sounds
// exactly as the one they came from.
TEST(SolvanePlugin, ChunksRestoreEveryParameterAndTheSound)
{
    Settings settings = everySectionOn(1, true);
    settings.insert(settings.end(), {{kInputLevel, 0.7f},
                                     {kVORHiBoostFreq, 0.3f},
                                     {5, 0.4f},
                                     {6, 0.8f},
                                     {9, 0.6f},
                                     {14, 0.9f},
                                     {15, 0.1f},
                                     {16, 0.2f},
                                     {kOutputLevel, 0.35f}});
    for (const bool bank : {true, false})
    {
        auto source = start(settings);
        ASSERT_TRUE(source);
        const std::vector<char> chunk = source->getChunk(!bank);
        ASSERT_FALSE(chunk.empty());
        const std::vector<float> values = parameterValues(*source);
        const VstInt32 latency = source->initialDelay();
        EXPECT_GT(latency, 0);

        auto restored = start();
        ASSERT_TRUE(restored);
        restored->clearEvents();
        EXPECT_EQ(restored->setChunk(chunk, !bank), static_cast<VstIntPtr>(chunk.size()));
        EXPECT_EQ(parameterValues(*restored), values) << bank;
        EXPECT_EQ(restored->initialDelay(), latency);
        EXPECT_EQ(restored->getChunk(!bank), chunk);
        for (const HostedPlugin::HostEvent& event : restored->events())
            EXPECT_EQ(event.opcode, audioMasterIOChanged) << "a restore reports no automation";
        EXPECT_EQ(largestDifference(render<float>(*restored), render<float>(*source)), 0.0) << bank;
    }
}

// A chunk that is cut short or is not a document of this plug-in changes nothing: the values and the
// sound go on as if it had never come.
TEST(SolvanePlugin, BrokenChunksChangeNothing)
{
    const Settings settings = everySectionOn(3, true);
    auto reference = start(settings);
    auto plugin = start(settings);
    ASSERT_TRUE(reference && plugin);
    const std::vector<char> bank = plugin->getChunk(false);
    const std::vector<char> program = plugin->getChunk(true);

    const Stereo<float> first = render<float>(*plugin, 4096);
    EXPECT_EQ(largestDifference(first, render<float>(*reference, 4096)), 0.0);

    std::vector<char> otherBank(bank);
    plugin->setParameter(kRADHiBoost, 0.9f);
    const std::vector<char> changed = plugin->getChunk(false);
    plugin->setParameter(kRADHiBoost, 0.4f);
    reference->setParameter(kRADHiBoost, 0.4f);
    const std::vector<std::pair<std::vector<char>, bool>> broken = {
        {std::vector<char>(changed.begin(), changed.begin() + changed.size() / 2), false},
        {std::vector<char>(changed.begin(), changed.end() - 3), false},
        {std::vector<char>(program.begin(), program.end() - 5), true},
        {std::vector<char>{'n', 'o', 'p', 'e'}, false},
        {std::vector<char>(changed.begin(), changed.end()), true},
        {std::vector<char>(program.begin(), program.end()), false},
    };
    const std::vector<float> values = parameterValues(*plugin);
    plugin->clearEvents();
    for (const auto& chunk : broken)
    {
        EXPECT_EQ(plugin->setChunk(chunk.first, chunk.second), 0);
        EXPECT_EQ(parameterValues(*plugin), values);
        EXPECT_EQ(plugin->getChunk(false), bank);
    }
    EXPECT_TRUE(plugin->events().empty());
    // The tube stage and the oversampler were not reset, nor anything else: the sound goes on unbroken.
    EXPECT_EQ(largestDifference(render<float>(*plugin, 4096), render<float>(*reference, 4096)), 0.0);
}

// The latency reaches the host with every change of the tube stage or of oversampling while it is on,
// each followed by an I/O change report; and it is the delay the oversampler adds: the tube stage alone
// at 2x sounds as at 1x, that many samples later.
TEST(SolvanePlugin, LatencyIsReportedAndIsTheDelayHeard)
{
    auto plugin = start();
    ASSERT_TRUE(plugin);
    plugin->clearEvents();
    plugin->setParameter(kOversampling, 1.0f);
    const VstInt32 latency = plugin->initialDelay();
    EXPECT_GT(latency, 0);
    EXPECT_LT(latency, 1000);
    plugin->setParameter(kTubeStage, 0.0f);
    EXPECT_EQ(plugin->initialDelay(), 0);
    plugin->setParameter(kOversampling, 0.0f); // tube stage off: nothing to report
    plugin->setParameter(kOversampling, 1.0f);
    EXPECT_EQ(plugin->initialDelay(), 0);
    plugin->setParameter(kTubeStage, 1.0f);
    EXPECT_EQ(plugin->initialDelay(), latency);
    plugin->setParameter(kOversampling, 0.0f);
    EXPECT_EQ(plugin->initialDelay(), 0);
    const HostedPlugin::HostEvent io{audioMasterIOChanged, 0, 0.0f};
    EXPECT_EQ(plugin->events(), (std::vector<HostedPlugin::HostEvent>{io, io, io, io}));

    auto direct = start(tubeStageAlone(false));
    auto oversampled = start(tubeStageAlone(true));
    ASSERT_TRUE(direct && oversampled);
    EXPECT_EQ(oversampled->initialDelay(), latency);
    const Stereo<double> a = render<double>(*direct, 16384, 0.3);
    const Stereo<double> b = render<double>(*oversampled, 16384, 0.3);
    // The lag at which the oversampled output best matches the direct one.
    VstInt32 best = -1;
    double smallest = std::numeric_limits<double>::infinity();
    for (VstInt32 lag = 0; lag < 300; ++lag)
    {
        double error = 0.0;
        for (size_t i = 1000; i + 300 < a[0].size(); ++i)
        {
            const double d = b[0][i + static_cast<size_t>(lag)] - a[0][i];
            error += d * d;
        }
        if (error < smallest)
        {
            smallest = error;
            best = lag;
        }
    }
    EXPECT_EQ(best, latency);
}

// The host's own changes are applied and never reported back as automation; a program selection of the
// current program changes nothing.
TEST(SolvanePlugin, HostChangesAreNotEchoed)
{
    auto plugin = start();
    ASSERT_TRUE(plugin);
    plugin->clearEvents();
    for (VstInt32 i = 0; i < 25; ++i)
        plugin->setParameter(i, 0.3f + 0.02f * i);
    plugin->dispatch(effSetProgram, 0, 0);
    for (const HostedPlugin::HostEvent& event : plugin->events())
        EXPECT_EQ(event.opcode, audioMasterIOChanged);
    for (VstInt32 i = 0; i < 25; ++i)
        EXPECT_EQ(plugin->getParameter(i), 0.3f + 0.02f * i);
}

// Blocks before the host resumed are silent; a block longer than announced is processed as the announced
// blocks would be; frames of 0 write nothing.
TEST(SolvanePlugin, BlocksBeforeSetUpOrLongerThanAnnounced)
{
    std::string error;
    std::unique_ptr<HostedPlugin> early = HostedPlugin::load(SOLVANE_PLUGIN, error);
    ASSERT_TRUE(early) << error;
    std::vector<float> in(300, 0.5f), outLeft(300, 3.0f), outRight(300, 3.0f);
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {outLeft.data(), outRight.data()};
    early->process(ins, outs, 300);
    EXPECT_EQ(*std::max_element(outLeft.begin(), outLeft.end()), 0.0f);
    early->open();
    early->process(ins, outs, 300);
    EXPECT_EQ(*std::max_element(outRight.begin(), outRight.end()), 0.0f);

    const Settings settings = everySectionOn(0, true);
    auto announced = start(settings, kRate, 64);
    auto longer = start(settings, kRate, 64);
    ASSERT_TRUE(announced && longer);
    const Stereo<float> inPieces = render<float>(*announced, 8192, 1.0, {64});
    const Stereo<float> whole = render<float>(*longer, 8192, 1.0, {1000, 64, 3000, 1});
    EXPECT_EQ(largestDifference(inPieces, whole), 0.0);
    outLeft.assign(300, 3.0f);
    longer->process(ins, outs, 0);
    EXPECT_EQ(outLeft[0], 3.0f);
}

// Sample rates from 1 Hz to 10 MHz give finite output; rates of 0, below 0 or NaN are not taken.
TEST(SolvanePlugin, ExtremeRatesGiveFiniteOutput)
{
    for (const float rate : {1.0f, 100.0f, 8000.0f, 192000.0f, 768000.0f, 1.0e7f})
    {
        for (const bool oversampled : {false, true})
        {
            auto plugin = start(everySectionOn(2, oversampled), rate);
            ASSERT_TRUE(plugin);
            const Stereo<float> out = render<float>(*plugin, 4096);
            EXPECT_TRUE(allFinite(out)) << rate;
            EXPECT_LT(peak(out), 100.0) << rate;
        }
    }
    auto plugin = start(everySectionOn(2, true));
    auto reference = start(everySectionOn(2, true));
    ASSERT_TRUE(plugin && reference);
    for (const float rate : {0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(), 2.0e7f})
        plugin->setSampleRate(rate);
    EXPECT_EQ(largestDifference(render<float>(*plugin, 4096), render<float>(*reference, 4096)), 0.0);
}

// NaN, infinite and huge samples from the host never leave the plug-in as anything but finite samples,
// and the sound comes back in the next block.
TEST(SolvanePlugin, NonFiniteAndHugeInputGiveFiniteOutput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const bool oversampled : {false, true})
    {
        for (const float bad : {nan, inf, -inf, 1.0e4f, 1.0e30f, std::numeric_limits<float>::max()})
        {
            auto plugin = start(everySectionOn(1, oversampled));
            ASSERT_TRUE(plugin);
            render<float>(*plugin, 2048);
            Stereo<float> in(2, std::vector<float>(kBlock, 0.1f)), out(2, std::vector<float>(kBlock));
            in[0][100] = bad;
            in[1][kBlock - 1] = bad;
            testsupport::processStereoInBlocks(*plugin, in, out, {kBlock});
            EXPECT_TRUE(allFinite(out)) << bad;
            const Stereo<float> after = render<float>(*plugin, 8192);
            EXPECT_TRUE(allFinite(after)) << bad;
            EXPECT_GT(peak(after), 0.05) << bad;
            EXPECT_LT(peak(after), 10.0) << bad;
        }
    }
}

namespace {

// The demo signal with a disturbance from frame `at` on: replaced by `value` for one frame, or scaled by it
// for `frames` frames.
template <typename Sample>
Stereo<Sample> disturbed(size_t frames, size_t at, double value, size_t length)
{
    const AudioData& signal = demo();
    Stereo<Sample> input(2, std::vector<Sample>(frames));
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < frames; ++i)
        {
            double x = signal.channels[c][i % signal.frames()];
            if (i >= at && i < at + length)
                x = length == 1 ? value : x * value;
            input[c][i] = static_cast<Sample>(x);
        }
    return input;
}

// Where a disturbance's effect has ended: the first frame from which output and reference stay within
// tolerance of each other.
template <typename Sample>
size_t settledFrom(const Stereo<Sample>& output, const Stereo<Sample>& reference, double tolerance)
{
    size_t settled = 0;
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < output[c].size(); ++i)
            if (!(std::fabs(static_cast<double>(output[c][i]) - static_cast<double>(reference[c][i])) <= tolerance))
                settled = std::max(settled, i + 1);
    return settled;
}

// One sample of each size in `sizes`, and 0.1 s of the signal `overload` times too loud, through instances
// with the settings: every output finite and within 60 dB of the input's peak, and back to a fresh
// instance's output (to 1 % of its peak) within 0.5 s.
template <typename Sample>
void expectRecovery(const Settings& settings, const std::vector<double>& sizes, double overload)
{
    const bool doublePrecision = sizeof(Sample) == sizeof(double);
    const size_t at = 4 * kBlock + 100;
    const size_t longest = 4410;
    const size_t frames = at + longest + static_cast<size_t>(0.55 * kRate);
    auto reference = start(settings, kRate, kBlock, doublePrecision);
    ASSERT_TRUE(reference);
    Stereo<Sample> clean = disturbed<Sample>(frames, at, 1.0, 0);
    Stereo<Sample> expected(2, std::vector<Sample>(frames));
    testsupport::processStereoInBlocks(*reference, clean, expected, {kBlock});
    const double tolerance = 0.01 * peak(expected);
    std::vector<std::pair<double, size_t>> disturbances;
    for (double size : sizes)
        disturbances.push_back({size, 1});
    disturbances.push_back({overload, longest});
    for (const auto& disturbance : disturbances)
    {
        SCOPED_TRACE(testing::Message() << (disturbance.second == 1 ? "one sample of " : "0.1 s at ")
                                        << disturbance.first << (doublePrecision ? " in doubles" : " in floats"));
        auto plugin = start(settings, kRate, kBlock, doublePrecision);
        ASSERT_TRUE(plugin);
        Stereo<Sample> in = disturbed<Sample>(frames, at, disturbance.first, disturbance.second);
        Stereo<Sample> out(2, std::vector<Sample>(frames));
        testsupport::processStereoInBlocks(*plugin, in, out, {kBlock});
        EXPECT_TRUE(allFinite(out));
        EXPECT_LE(peak(out), 1000.0 * std::max(1.0, peak(in)));
        const size_t end = at + disturbance.second;
        EXPECT_LE(static_cast<double>(settledFrom(out, expected, tolerance)), end + 0.5 * kRate);
    }
}

} // namespace

// Huge single samples and an overload, as a hostile host sends them: one sample at decades from 1e3 to 1e38
// in float blocks and up to 1e300 in double blocks, and 0.1 s of the signal 10,000 times too loud. The
// tube stage, driven far beyond its supply, gives what its circuit gives (no more than the supply allows) and
// starts afresh after such a block, so the output stays finite and bounded and is a fresh instance's again
// within half a second: at the defaults, with the tube stage alone at 2x (ECC83), and with every boost and
// both levels up and the tube stage off (the chain's largest linear gain, which takes a sample of 1e38 beyond
// the range of float).
TEST(SolvanePlugin, HugeSamplesAndOverloadComeBackWithinHalfASecond)
{
    expectRecovery<float>({}, {1e3, -1e4, 1e6, 1e12, 1e16, -1e17, 1e20, 1e26, -1e32, 1e38}, 10000.0);
    expectRecovery<double>({}, {1e3, 1e12, -1e20, 1e38, 1e39, -1e100, 1e200, 1e300}, 10000.0);
    Settings tubeAlone = tubeStageAlone(true);
    tubeAlone.push_back({kTriodeType, 0.6f});
    expectRecovery<float>(tubeAlone, {1e3, -1e6, 1e20, 1e38}, 10000.0);
    expectRecovery<double>(tubeAlone, {1e3, 1e100, -1e300}, 10000.0);
    const Settings loudest = {{kInputLevel, 1.0f}, {kOutputLevel, 1.0f}, {kVORHiBoost, 1.0f}, {kVORLoBoost, 1.0f},
                              {kRADLoBoost, 1.0f}, {kRADHiBoost, 1.0f}, {kTubeStage, 0.0f}};
    expectRecovery<float>(loudest, {1e3, 1e20, -1e37, 1e38}, 10000.0);
}

// Hosts re-send automation before every block, unchanged values included. Every parameter re-sent at the
// value it holds, before every block, changes nothing: the output is its untouched twin's bit for bit, and
// nothing is reported to the host (no latency report). From the defaults and from random settings, with the
// tube stage on and off, at 1x and 2x.
TEST(SolvanePlugin, ReSentValuesChangeNothing)
{
    std::vector<Settings> cases = {{}, tubeStageAlone(true)};
    std::mt19937 random(36);
    for (int k = 0; k < 3; ++k)
    {
        Settings settings;
        for (VstInt32 index = 0; index < 25; ++index)
            settings.push_back({index, std::uniform_real_distribution<float>(0.0f, 1.0f)(random)});
        settings.push_back({kTubeStage, k == 2 ? 0.2f : 0.8f});
        settings.push_back({kOversampling, k == 1 ? 0.3f : 0.9f});
        cases.push_back(settings);
    }
    const size_t frames = 12 * kBlock;
    const AudioData& signal = demo();
    for (size_t c = 0; c < cases.size(); ++c)
    {
        SCOPED_TRACE(testing::Message() << "settings " << c);
        auto twin = start(cases[c]);
        auto plugin = start(cases[c]);
        ASSERT_TRUE(twin && plugin);
        const Stereo<float> expected = render<float>(*twin, frames);
        plugin->clearEvents();
        Stereo<float> out(2, std::vector<float>(frames));
        for (size_t done = 0; done < frames; done += kBlock)
        {
            for (VstInt32 index = 0; index < 25; ++index)
                plugin->setParameter(index, plugin->getParameter(index));
            Stereo<float> in(2, std::vector<float>(kBlock)), block(2, std::vector<float>(kBlock));
            for (int ch = 0; ch < 2; ++ch)
                for (size_t i = 0; i < kBlock; ++i)
                    in[ch][i] = static_cast<float>(signal.channels[ch][done + i]);
            testsupport::processStereoInBlocks(*plugin, in, block, {kBlock});
            for (int ch = 0; ch < 2; ++ch)
                std::copy(block[ch].begin(), block[ch].end(), out[ch].begin() + static_cast<std::ptrdiff_t>(done));
        }
        EXPECT_EQ(largestDifference(out, expected), 0.0);
        EXPECT_TRUE(plugin->events().empty());
    }
}

// Parameters set from two threads at once (a user-interface thread and an automation thread), with
// program selections and readings between them, while the audio thread runs: nothing breaks and nothing
// is lost. Each thread owns its parameters; at the end every value is the last one its thread wrote,
// in the parameters and in the chunk, and the instance sounds as one given those values in order.
TEST(SolvanePlugin, ParametersFromSeveralThreadsWhileAudioRuns)
{
    auto plugin = start(everySectionOn(0, false));
    ASSERT_TRUE(plugin);
    const std::vector<VstInt32> first = {kTubeStage, kTriodeType, kOversampling, kInputLevel, kVORHiBoost, 5, 6};
    const std::vector<VstInt32> second = {kRADLoBoost, kRADMidCut, 14, 15, kDIVHiPassFreq, kRouting, kOutputLevel};
    auto valueOf = [](VstInt32 index, int round) { return static_cast<float>((index * 7 + round * 13) % 101) / 100.0f; };

    std::atomic<bool> stop{false};
    std::atomic<int> writing{0};
    std::atomic<int> blocksWhileWriting{0};
    std::thread audio([&] {
        Stereo<float> in(2, std::vector<float>(kBlock, 0.05f)), out(2, std::vector<float>(kBlock));
        const std::vector<VstInt32> blocks = {kBlock};
        while (!stop.load())
        {
            const bool busy = writing.load() == 2;
            testsupport::processStereoInBlocks(*plugin, in, out, blocks);
            if (!allFinite(out))
                ADD_FAILURE() << "non-finite output";
            plugin->getParameter(kRADMidCut);
            if (busy && writing.load() == 2)
                blocksWhileWriting.fetch_add(1);
        }
    });
    // Each writer goes on until enough blocks ran while both wrote; answers its last round.
    auto writer = [&](const std::vector<VstInt32>& own) {
        writing.fetch_add(1);
        int round = 0;
        for (;; ++round)
        {
            for (VstInt32 index : own)
                plugin->setParameter(index, valueOf(index, round));
            if (round % 10 == 0)
                plugin->dispatch(effSetProgram, 0, 0);
            char text[64];
            plugin->dispatch(effGetParamDisplay, own[round % own.size()], 0, text);
            if (round >= 100 && blocksWhileWriting.load() >= 20)
                return round;
        }
    };
    int lastSecond = 0;
    std::thread automation([&] { lastSecond = writer(second); });
    const int lastFirst = writer(first);
    automation.join();
    stop.store(true);
    audio.join();

    auto reference = start(everySectionOn(0, false));
    ASSERT_TRUE(reference);
    for (const auto& own : {std::make_pair(&first, lastFirst), std::make_pair(&second, lastSecond)})
        for (VstInt32 index : *own.first)
        {
            EXPECT_EQ(plugin->getParameter(index), valueOf(index, own.second)) << index;
            reference->setParameter(index, valueOf(index, own.second));
        }
    EXPECT_EQ(plugin->getChunk(false), reference->getChunk(false));
    EXPECT_EQ(plugin->initialDelay(), reference->initialDelay());
}

// Bank chunks restored on the user-interface thread while an automation thread sets parameters and the
// audio runs: nothing breaks, and at the end every parameter holds the value its current program records
// (the program and the parameters never part), each value either the last automation value or the bank's.
TEST(SolvanePlugin, ChunkRestoresWhileAutomationWrites)
{
    auto plugin = start(everySectionOn(1, true));
    ASSERT_TRUE(plugin);
    const std::vector<char> bank = plugin->getChunk(false);
    const std::vector<float> bankValues = parameterValues(*plugin);
    const std::vector<VstInt32> automated = {kRADLoBoost, kRADMidCut, kTubeStage, kOversampling, kOutputLevel, kRouting};
    auto valueOf = [](VstInt32 index, int round) { return static_cast<float>((index * 7 + round * 13) % 101) / 100.0f; };

    std::atomic<bool> stop{false};
    std::atomic<int> restores{0};
    std::atomic<int> lastRound{-1};
    std::thread audio([&] {
        Stereo<float> in(2, std::vector<float>(kBlock, 0.05f)), out(2, std::vector<float>(kBlock));
        const std::vector<VstInt32> blocks = {kBlock};
        while (!stop.load())
        {
            testsupport::processStereoInBlocks(*plugin, in, out, blocks);
            if (!allFinite(out))
                ADD_FAILURE() << "non-finite output";
        }
    });
    std::thread automation([&] {
        for (int round = 0; round < 100 || restores.load() < 30; ++round)
        {
            for (VstInt32 index : automated)
                plugin->setParameter(index, valueOf(index, round));
            lastRound.store(round);
        }
        stop.store(true);
    });
    while (!stop.load())
    {
        EXPECT_EQ(plugin->setChunk(bank, false), static_cast<VstIntPtr>(bank.size()));
        restores.fetch_add(1);
    }
    automation.join();
    audio.join();

    Program current(PlugInProgram(String("Current")));
    Variant document;
    const std::vector<char> chunk = plugin->getChunk(true);
    ASSERT_TRUE(JSON::parse(String(chunk.data()), document).ok);
    ASSERT_TRUE(current.fromJSON(document).ok);
    for (VstInt32 i = 0; i < 25; ++i)
    {
        const float value = plugin->getParameter(i);
        EXPECT_EQ(current.parameters.items[i].value, value) << i;
        const bool isAutomated = std::find(automated.begin(), automated.end(), i) != automated.end();
        if (isAutomated)
            EXPECT_TRUE(value == bankValues[i] || value == valueOf(i, lastRound.load())) << i;
        else
            EXPECT_EQ(value, bankValues[i]) << i;
    }
}

// Once running, the audio thread allocates nothing: float and double blocks, both routings, 1x and 2x.
TEST(SolvanePlugin, AudioThreadAllocatesNothing)
{
    for (const bool oversampled : {false, true})
        for (const float routing : {0.0f, 1.0f})
            for (const bool doublePrecision : {false, true})
            {
                Settings settings = everySectionOn(2, oversampled);
                settings.push_back({kRouting, routing});
                auto plugin = start(settings, kRate, kBlock, doublePrecision);
                ASSERT_TRUE(plugin);
                // The first blocks take up the new settings (the sections refactorise by design).
                if (doublePrecision)
                    render<double>(*plugin, 4096);
                else
                    render<float>(*plugin, 4096);
                Stereo<float> in(2, std::vector<float>(kBlock, 0.2f)), out(2, std::vector<float>(kBlock));
                Stereo<double> inD(2, std::vector<double>(kBlock, 0.2)), outD(2, std::vector<double>(kBlock));
                const std::vector<VstInt32> blocks = {kBlock, 100, 7};
                testsupport::AllocationScope scope;
                for (int b = 0; b < 40; ++b)
                {
                    if (doublePrecision)
                        testsupport::processStereoInBlocks(*plugin, inD, outD, blocks);
                    else
                        testsupport::processStereoInBlocks(*plugin, in, out, blocks);
                }
                EXPECT_EQ(scope.allocations(), 0u) << oversampled << routing << doublePrecision;
            }
}

// A host that automates from its processing thread sets parameters between blocks there: every parameter,
// the tube stage's switch, tube type and oversampling (with their latency reports) included, allocates
// nothing, and neither do the blocks that take the values up (the sections' refactorisations). That thread
// is not the one that loaded and built the module, as in a host: the first value it applies finds no
// per-thread storage of the module ready.
TEST(SolvanePlugin, AutomationOnTheProcessingThreadAllocatesNothing)
{
    std::string error;
    HostedPlugin::Options options;
    options.recordEvents = false; // the host's own bookkeeping allocates otherwise
    std::unique_ptr<HostedPlugin> plugin = HostedPlugin::load(SOLVANE_PLUGIN, options, error);
    ASSERT_TRUE(plugin) << error;
    plugin->open();
    plugin->setSampleRate(kRate);
    plugin->setBlockSize(kBlock);
    plugin->resume();
    AEffect* effect = plugin->effect();
    std::size_t inSetParameter = 0;
    std::size_t inBlocks = 0;
    std::thread processing([&] {
        render<float>(*plugin, 4 * kBlock);
        Stereo<float> in(2, std::vector<float>(kBlock, 0.2f)), out(2, std::vector<float>(kBlock));
        const std::vector<VstInt32> oneBlock = {kBlock};
        const float values[] = {1.0f, 0.0f, 0.3f, 0.9f, 0.6f, 0.1f};
        for (const float value : values)
            for (VstInt32 index = 0; index < effect->numParams; ++index)
            {
                {
                    testsupport::AllocationScope scope;
                    effect->setParameter(effect, index, value);
                    effect->getParameter(effect, index);
                    inSetParameter += scope.allocations();
                }
                testsupport::AllocationScope scope;
                testsupport::processStereoInBlocks(*plugin, in, out, oneBlock);
                inBlocks += scope.allocations();
            }
    });
    processing.join();
    EXPECT_EQ(inSetParameter, 0u);
    EXPECT_EQ(inBlocks, 0u);
}
