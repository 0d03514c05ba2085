// The test effect's module loaded and driven the way a host does it, through the offline
// host's loader: identity, texts, processing, state, reports to the host, and the calls a
// careless host makes.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/vst/PluginResources.h"
#include "tests/support/HostedPluginTesting.h"
#include "tests/support/Noise.h"
#include "tests/vst/TestGainEffect.h"
#include "tools/vsthost/HostedPlugin.h"

namespace
{
// Paths of the two built modules, taken from the macros TEST_GAIN_PLUGIN and NULL_EFFECT_PLUGIN,
// which must be defined when this file is compiled.
const char* const kTestGainPath = TEST_GAIN_PLUGIN;
const char* const kNullEffectPath = NULL_EFFECT_PLUGIN;

// Checks only the byte pattern: each lead byte gives a length of 1 to 4, and each following byte
// of that character must match 10xxxxxx. For example, "\xe2\x82\xac" has lead 0xE2, whose top
// nibble is 0xE, so its length is 3, and both following bytes pass. The same text cut after
// "\xe2\x82" fails because i + 3 runs past the end.
bool isValidUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size())
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The patterns are 0xxxxxxx, 110xxxxx, 1110xxxx and 11110xxx. Any other lead byte,
        // including a stray continuation byte, gives length 0 and the text is rejected.
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

// Uses EXPECT rather than ASSERT, so a failed load records the loader's message and hands back
// whatever load returned.
std::unique_ptr<HostedPlugin> loadTestGain(const HostedPlugin::Options& options = HostedPlugin::Options())
{
    std::string error;
    std::unique_ptr<HostedPlugin> plugin = HostedPlugin::load(kTestGainPath, options, error);
    EXPECT_TRUE(plugin) << error;
    return plugin;
}

// Opens, sets 44.1 kHz and the block size, resumes.
std::unique_ptr<HostedPlugin> startTestGain(VstInt32 blockSize = 512)
{
    return testsupport::startPlugin(kTestGainPath, 44100.0f, blockSize);
}

using testsupport::noise;

// Runs both channels (left = in, right = -in) through the plug-in in blocks of the given
// sizes (cycled) and returns the two outputs.
template <typename Sample>
std::vector<std::vector<Sample>> render(HostedPlugin& plugin, const std::vector<double>& in,
                                        const std::vector<VstInt32>& blocks)
{
    // Outputs start at 7, so a frame the plug-in never writes keeps 7 and fails the comparison
    // instead of passing as a zero.
    std::vector<std::vector<Sample>> input(2, std::vector<Sample>(in.size()));
    std::vector<std::vector<Sample>> output(2, std::vector<Sample>(in.size(), Sample(7)));
    for (size_t i = 0; i < in.size(); ++i)
    {
        input[0][i] = static_cast<Sample>(in[i]);
        // The right channel is the negated left, so swapped or mixed channels show up in the
        // output.
        input[1][i] = static_cast<Sample>(-in[i]);
    }
    testsupport::processStereoInBlocks(plugin, input, output, blocks);
    return output;
}

// The effect's response computed directly: gain 2v, delay round(64 d) samples.
std::vector<double> expected(const std::vector<double>& in, double gainValue, int delay, double sign)
{
    // The first `delay` frames stay 0 because resume cleared the delay lines. gainValue is the
    // normalised parameter v, and the gain is 2v. For example, v = 0.25 and delay 8 give out[0..7]
    // = 0 and out[8] = sign * 0.5 * in[0].
    std::vector<double> out(in.size(), 0.0);
    for (size_t i = static_cast<size_t>(delay); i < in.size(); ++i)
        out[i] = sign * 2.0 * gainValue * in[i - static_cast<size_t>(delay)];
    return out;
}

// ASSERT_NEAR inside a helper returns from the helper only, so the test goes on after a mismatch.
// Only the first bad frame is reported.
template <typename Sample>
void expectNear(const std::vector<Sample>& actual, const std::vector<double>& wanted, double tolerance)
{
    ASSERT_EQ(actual.size(), wanted.size());
    for (size_t i = 0; i < actual.size(); ++i)
        ASSERT_NEAR(static_cast<double>(actual[i]), wanted[i], tolerance) << "frame " << i;
}

TEST(HostedTestGain, IdentityAsAHostSeesIt)
{
    auto plugin = loadTestGain();
    plugin->open();
    EXPECT_EQ(plugin->effectName(), TestGain::kEffectName);
    EXPECT_EQ(plugin->vendorString(), TestGain::kVendor);
    EXPECT_EQ(plugin->vendorVersion(), TestGain::kVendorVersion);
    EXPECT_EQ(plugin->uniqueId(), TestGain::kUniqueId);
    // Pins the ID to a fixed literal as well as to the header constant, so changing the constant
    // also fails here.
    EXPECT_EQ(plugin->uniqueId(), 0x5473476e);
    EXPECT_EQ(plugin->numInputs(), 2);
    EXPECT_EQ(plugin->numOutputs(), 2);
    EXPECT_EQ(plugin->numParams(), 2);
    EXPECT_EQ(plugin->numPrograms(), 1);
    // Compares the whole flag word, so a flag added or lost anywhere fails.
    EXPECT_EQ(plugin->flags(), effFlagsHasEditor | effFlagsCanReplacing | effFlagsCanDoubleReplacing | effFlagsProgramChunks);
    EXPECT_EQ(plugin->vstVersion(), 2400);
    EXPECT_EQ(plugin->category(), kPlugCategEffect);
    EXPECT_EQ(plugin->initialDelay(), 0);
    EXPECT_EQ(plugin->programName(), TestGain::kDefaultProgramName);
    EXPECT_EQ(plugin->currentProgram(), 0);

    // The product string is longer than its field and must be cut before the character
    // that straddles byte 63, and the rest of the field cleared.
    char product[80];
    // The buffer is prefilled with 'Z' so the bytes the call writes can be told from the bytes it
    // leaves alone.
    std::memset(product, 'Z', sizeof(product));
    EXPECT_EQ(plugin->dispatch(effGetProductString, 0, 0, product), 1);
    EXPECT_EQ(std::strlen(product), 62u);
    EXPECT_EQ(std::string(product), std::string(TestGain::kProduct, 62));
    EXPECT_TRUE(isValidUtf8(product));
    // Bytes 62 and 63 must be cleared, and byte 64 must still be 'Z'. Writing must therefore stay
    // within a 64-byte field.
    for (int i = 62; i < 64; ++i)
        EXPECT_EQ(product[i], '\0');
    EXPECT_EQ(product[64], 'Z');
}

TEST(HostedTestGain, ParameterTexts)
{
    auto plugin = loadTestGain();
    // The displays follow the effect's formulas. Gain v = 0.5 gives 20·log10(1) = 0.0 dB, 1.0
    // gives 20·log10(2) ≈ 6.02, shown as "6.0", and 0.25 gives -6.0. Delay 0.5 gives round(0.5 ·
    // 64) = 32.
    testsupport::expectParameterTexts(*plugin, {
        {TestGain::kGain, 0.5f, "Gain", "dB", "0.0"},
        {TestGain::kGain, 1.0f, "Gain", "dB", "6.0"},
        {TestGain::kGain, 0.25f, "Gain", "dB", "-6.0"},
        {TestGain::kGain, 0.0f, "Gain", "dB", "-inf"},
        {TestGain::kDelay, 0.0f, "Delay", "smp", "0"},
        {TestGain::kDelay, 0.5f, "Delay", "smp", "32"},
        {TestGain::kDelay, 1.0f, "Delay", "smp", "64"},
    });
    EXPECT_EQ(plugin->findParameter("Delay"), TestGain::kDelay);
    // "gain" must find the parameter named "Gain", so the lookup has to ignore case. An unknown
    // name gives -1.
    EXPECT_EQ(plugin->findParameter("gain"), TestGain::kGain);
    EXPECT_EQ(plugin->findParameter("Volume"), -1);
    EXPECT_EQ(plugin->dispatch(effCanBeAutomated, TestGain::kDelay), 1);
}

TEST(HostedTestGain, FloatAndDoubleProcessingMatchTheDirectResponse)
{
    auto plugin = startTestGain(256);
    // The normalised 0.25 doubles to a gain of 0.5. The delay of 0.125 · 64 rounds to 8 frames.
    plugin->setParameter(TestGain::kGain, 0.25f);  // gain 0.5
    plugin->setParameter(TestGain::kDelay, 0.125f);  // 8 samples
    const std::vector<double> in = noise(2000, 1);
    const auto floats = render<float>(*plugin, in, {256});
    expectNear(floats[0], expected(in, 0.25, 8, 1.0), 1e-6);
    expectNear(floats[1], expected(in, 0.25, 8, -1.0), 1e-6);

    // Precision is switched while suspended, and the resume that follows empties the delay lines.
    // The double run therefore starts from silence, just like the float run.
    plugin->suspend();
    EXPECT_TRUE(plugin->setDoublePrecision(true));
    plugin->resume();  // clears the delay lines
    const auto doubles = render<double>(*plugin, in, {256});
    expectNear(doubles[0], expected(in, 0.25, 8, 1.0), 1e-15);
    expectNear(doubles[1], expected(in, 0.25, 8, -1.0), 1e-15);
}

TEST(HostedTestGain, BlockSplitsAndLongBlocksGiveTheSameOutput)
{
    const std::vector<double> in = noise(3000, 2);
    std::vector<std::vector<float>> reference;
    // The splits cover single frames, uneven pieces and blocks far larger than the announced 64.
    // The effect writes NaN for any call longer than announced, so the two long splits pass only
    // if the host cuts them down.
    const std::vector<std::vector<VstInt32>> splits = {{64}, {1}, {7, 64, 3}, {64, 63, 1}, {3000}, {100000}};
    for (const auto& split : splits)
    {
        auto plugin = startTestGain(64);
        // 5/64 · 64 rounds to a delay of 5 frames. The gain stays at its default 0.5, which means
        // unity, matching expected(in, 0.5, 5, 1.0) below.
        plugin->setParameter(TestGain::kDelay, 5.0f / 64.0f);
        const auto out = render<float>(*plugin, in, split);
        for (float sample : out[0])
            ASSERT_FALSE(std::isnan(sample)) << "the effect saw more frames than announced";
        if (reference.empty())
            reference = out;
        else
            EXPECT_EQ(out, reference) << "split starting " << split[0];
    }
    expectNear(reference[0], expected(in, 0.5, 5, 1.0), 1e-6);
}

TEST(HostedTestGain, ChunkRoundTrips)
{
    // Runs once with a program chunk and once with a bank chunk. Only the bank chunk carries the
    // program name, so the fresh effect keeps its default name in the program case.
    for (bool program : {true, false})
    {
        auto plugin = startTestGain();
        plugin->setParameter(TestGain::kGain, 0.75f);
        plugin->setParameter(TestGain::kDelay, 0.25f);
        plugin->dispatch(effSetProgramName, 0, 0, const_cast<char*>("Saved"));
        const std::vector<char> chunk = plugin->getChunk(program);
        ASSERT_FALSE(chunk.empty());

        auto fresh = startTestGain();
        EXPECT_EQ(fresh->setChunk(chunk, program), static_cast<VstIntPtr>(chunk.size()));
        EXPECT_EQ(fresh->getParameter(TestGain::kGain), 0.75f);
        EXPECT_EQ(fresh->getParameter(TestGain::kDelay), 0.25f);
        // A delay parameter of 0.25 means 0.25 · 64 = 16 frames of latency. Restoring through
        // setChunk must therefore also update initialDelay.
        EXPECT_EQ(fresh->initialDelay(), 16);
        EXPECT_EQ(fresh->programName(), program ? TestGain::kDefaultProgramName : "Saved");
        EXPECT_EQ(fresh->getChunk(program), chunk);

        // Without its terminator the chunk still reads: only byteSize bytes are looked at.
        std::vector<char> unterminated(chunk.begin(), chunk.end() - 1);
        auto third = startTestGain();
        EXPECT_EQ(third->setChunk(unterminated, program), static_cast<VstIntPtr>(unterminated.size()));
        EXPECT_EQ(third->getParameter(TestGain::kGain), 0.75f);
    }
}

TEST(HostedTestGain, BadChunksChangeNothing)
{
    auto plugin = startTestGain();
    plugin->setParameter(TestGain::kGain, 0.3f);
    const std::vector<char> programChunk = plugin->getChunk(true);
    // The bad chunks are: empty; not text of the effect's format; cut off after "TestGain pro", so
    // fewer than three values parse; a bank chunk offered as a program, with an out-of-range gain
    // of 9; and bytes that never start with "TestGain".
    const std::vector<std::vector<char>> bad = {
        {},
        {'x'},
        std::vector<char>(programChunk.begin(), programChunk.begin() + 12),  // cut short
        {'T', 'e', 's', 't', 'G', 'a', 'i', 'n', ' ', 'b', 'a', 'n', 'k', ' ', '9', ' ', '0', '\0'},
        std::vector<char>(5000, '\xff'),
    };
    for (const auto& chunk : bad)
    {
        EXPECT_EQ(plugin->setChunk(chunk, true), 0);
        EXPECT_EQ(plugin->getParameter(TestGain::kGain), 0.3f);
    }
    // The effect compares the kind word with "bank" when isPreset is false, so "program" is
    // refused.
    EXPECT_EQ(plugin->setChunk(programChunk, false), 0) << "a program chunk is not a bank";
    // Null data through the raw dispatcher must answer 0 for both setting and getting.
    EXPECT_EQ(plugin->dispatch(effSetChunk, 1, 10, nullptr), 0);
    EXPECT_EQ(plugin->dispatch(effGetChunk, 1, 0, nullptr), 0);
}

TEST(HostedTestGain, EditorGestureReachesTheHost)
{
    auto plugin = startTestGain();
    ERect* rect = nullptr;
    // getRect hands back a pointer to the editor's own rectangle, which is fixed at construction.
    ASSERT_EQ(plugin->dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, TestGain::kEditorHeight);
    EXPECT_EQ(rect->right, TestGain::kEditorWidth);
    int window = 0;
    // The editor has no window of its own. An int is enough as the parent handle here.
    EXPECT_EQ(plugin->dispatch(effEditOpen, 0, 0, &window), 1);
    EXPECT_EQ(plugin->dispatch(effSetEditKnobMode, 0, 2), 1);
    plugin->dispatch(effEditIdle);

    plugin->clearEvents();
    // Only kRaiseGainKey is handled. Any other key answers 0 and must send nothing to the host.
    EXPECT_EQ(plugin->dispatch(effEditKeyDown, 'x', 0, nullptr, 0.0f), 0);
    EXPECT_TRUE(plugin->events().empty());
    EXPECT_EQ(plugin->dispatch(effEditKeyDown, TestGain::kRaiseGainKey, 0, nullptr, 0.0f), 1);
    const float raised = 0.5f + TestGain::kGainStep;
    // The gesture must reach the host as exactly these three calls in this order, with the
    // automated value normalised.
    const std::vector<HostedPlugin::HostEvent> gesture = {{audioMasterBeginEdit, TestGain::kGain, 0.0f},
                                                          {audioMasterAutomate, TestGain::kGain, raised},
                                                          {audioMasterEndEdit, TestGain::kGain, 0.0f}};
    EXPECT_EQ(plugin->events(), gesture);
    EXPECT_EQ(plugin->getParameter(TestGain::kGain), raised);

    // At the top of the range the automated value stays normalised.
    plugin->setParameter(TestGain::kGain, 0.95f);
    plugin->clearEvents();
    plugin->dispatch(effEditKeyDown, TestGain::kRaiseGainKey, 0, nullptr, 0.0f);
    ASSERT_EQ(plugin->events().size(), 3u);
    EXPECT_EQ(plugin->events()[1].value, 1.0f);

    // A host parameter change is not echoed back; a latency change is announced.
    plugin->clearEvents();
    // Changing the gain does not alter the latency, so nothing is reported.
    plugin->setParameter(TestGain::kGain, 0.1f);
    EXPECT_TRUE(plugin->events().empty());
    // The delay goes from 0 to 32 frames, so applyDelay calls ioChanged, which reaches the host as
    // audioMasterIOChanged.
    plugin->setParameter(TestGain::kDelay, 0.5f);
    EXPECT_EQ(plugin->events(), (std::vector<HostedPlugin::HostEvent>{{audioMasterIOChanged, 0, 0.0f}}));
    EXPECT_EQ(plugin->initialDelay(), 32);

    // The host closes the effect with the editor still open: the effect closes it first.
    plugin->close();
    EXPECT_EQ(plugin->effect(), nullptr);
}

TEST(HostedTestGain, CarelessHostCalls)
{
    auto plugin = loadTestGain();
    AEffect* e = plugin->effect();

    // Null effect through every entry of the record.
    EXPECT_EQ(e->dispatcher(nullptr, effGetEffectName, 0, 0, nullptr, 0.0f), 0);
    e->setParameter(nullptr, 0, 0.5f);
    EXPECT_EQ(e->getParameter(nullptr, 0), 0.0f);
    e->processReplacing(nullptr, nullptr, nullptr, 64);
    e->processDoubleReplacing(nullptr, nullptr, nullptr, 64);
    e->process(nullptr, nullptr, nullptr, 64);

    // Parameter indices out of range, values out of range.
    for (VstInt32 index : {-1, 2, 99})
    {
        plugin->setParameter(index, 0.9f);
        EXPECT_EQ(plugin->getParameter(index), 0.0f);
        char text[16];
        std::memset(text, 'Z', sizeof(text));
        plugin->dispatch(effGetParamDisplay, index, 0, text);
        EXPECT_EQ(text[0], 'Z');
    }
    const float inf = std::numeric_limits<float>::infinity();
    // Each pair is a value sent and the value then read back. Values are clamped into 0..1, and
    // NaN reads back as 0.
    const std::pair<float, float> values[] = {{std::numeric_limits<float>::quiet_NaN(), 0.0f}, {-inf, 0.0f},
                                              {inf, 1.0f}, {7.0f, 1.0f}, {-0.1f, 0.0f}};
    for (const auto& value : values)
    {
        plugin->setParameter(TestGain::kGain, value.first);
        EXPECT_EQ(plugin->getParameter(TestGain::kGain), value.second);
    }
    // There is only program 0, so every other program number must be ignored.
    for (VstIntPtr program : {VstIntPtr(-1), VstIntPtr(1), VstIntPtr(50)})
        plugin->dispatch(effSetProgram, 0, program);
    EXPECT_EQ(plugin->currentProgram(), 0);

    // A program name longer than the field comes back cut on a character boundary.
    std::string longName = "Preset ";
    // "Preset " is 7 bytes, and each euro sign adds 3. Cutting at the sixth sign, which covers
    // bytes 22 to 24, keeps 7 + 5·3 = 22 bytes.
    for (int i = 0; i < 10; ++i)
        longName += "\xe2\x82\xac";  // three bytes each: byte 23 falls inside one
    plugin->dispatch(effSetProgramName, 0, 0, &longName[0]);
    char name[40];
    std::memset(name, 'Z', sizeof(name));
    plugin->dispatch(effGetProgramName, 0, 0, name);
    EXPECT_EQ(std::string(name), longName.substr(0, 22));
    EXPECT_TRUE(isValidUtf8(name));
    // Byte 24 must still be 'Z', so the program name write stays within 24 bytes.
    EXPECT_EQ(name[24], 'Z');

    // Rate and block size the host should never send, then processing before resume.
    plugin->open();
    plugin->open();
    // Rates of 0, -1 and NaN, and block sizes of 0 and -64, must not leave the effect with
    // unusable values.
    for (float rate : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
        plugin->dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    plugin->dispatch(effSetBlockSize, 0, 0);
    plugin->dispatch(effSetBlockSize, 0, -64);
    plugin->setBlockSize(32);
    std::vector<float> left(100, 1.0f), right(100, 1.0f), outLeft(100, 5.0f), outRight(100, 5.0f);
    float* ins[2] = {left.data(), right.data()};
    float* outs[2] = {outLeft.data(), outRight.data()};
    // The effect has not been resumed yet and would write NaN. The test expects zeros in its
    // place.
    plugin->process(ins, outs, 100);
    EXPECT_EQ(outLeft, std::vector<float>(100, 0.0f)) << "before resume the host hears silence";

    plugin->setParameter(TestGain::kGain, 0.5f);
    plugin->resume();
    std::fill(outLeft.begin(), outLeft.end(), 5.0f);
    // Calls with zero or negative frame counts must leave the outputs at 5.
    plugin->process(ins, outs, 0);
    plugin->process(ins, outs, -7);
    EXPECT_EQ(outLeft, std::vector<float>(100, 5.0f)) << "0 or negative frames write nothing";
    // At unity gain and no delay, 100 frames read back as the input 1.0 only if the host splits
    // them into pieces of at most 32.
    plugin->process(ins, outs, 100);  // longer than the announced 32
    EXPECT_EQ(outLeft, std::vector<float>(100, 1.0f));
    float* missing[2] = {outLeft.data(), nullptr};
    // The output array has a null right channel. The call only has to return.
    plugin->process(ins, missing, 100);
    plugin->dispatch(effMainsChanged, 0, 1);
    plugin->dispatch(effMainsChanged, 0, 1);
    // An unknown opcode with negative arguments and a NaN value must be answered without effect.
    plugin->dispatch(99999, -5, -5, nullptr, std::numeric_limits<float>::quiet_NaN());
}

TEST(HostedTestGain, HostThatAnswersZeroForRateAndBlockSize)
{
    // Like a scanner: never sets rate or block size and answers 0 when asked.
    HostedPlugin::Options options;
    options.answerZeroForSetup = true;
    auto plugin = loadTestGain(options);
    plugin->open();
    plugin->resume();
    const std::vector<double> in = noise(5000, 3);
    // The effect writes NaN while announcedFrames is 0 or the rate is unusable. This clean
    // unity-gain result therefore shows that a usable block size and rate were supplied even
    // though the host answered 0.
    const auto out = render<float>(*plugin, in, {5000});
    expectNear(out[0], expected(in, 0.5, 0, 1.0), 1e-6);
}

TEST(HostedTestGain, EntryRefusesAHostWithoutVersion)
{
    HostedPlugin::Options options;
    // A host version of 0 makes the entry give no effect. The loader reports this the same way as
    // a factory that returns null.
    options.hostVersion = 0;
    std::string error;
    EXPECT_FALSE(HostedPlugin::load(kTestGainPath, options, error));
    EXPECT_NE(error.find("returned no effect"), std::string::npos) << error;
}

TEST(HostedTestGain, LoaderFailures)
{
    struct Case
    {
        std::string path;
        const char* reason;
    };
    Dl_info libc{};
    ASSERT_NE(dladdr(reinterpret_cast<const void*>(&strlen), &libc), 0);
    // The failure cases are: a path that does not exist; a file that is not a shared object; the C
    // library, which loads but has no VST entry (found through the module containing strlen); and
    // the module whose factory returns null.
    const Case cases[] = {
        {"/nonexistent/plugin.so", "cannot load"},
        {TEST_SOURCE_DIR "/TestGainEffect.h", "cannot load"},
        {libc.dli_fname, "no VST entry point"},
        {kNullEffectPath, "returned no effect"},
    };
    for (const Case& c : cases)
    {
        std::string error;
        EXPECT_FALSE(HostedPlugin::load(c.path, error)) << c.path;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // Every loader message must fit on one line.
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    }
}

TEST(HostedTestGain, ResourcesFolderBesideTheModule)
{
    void* module = dlopen(kTestGainPath, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr);
    void* entry = dlsym(module, "VSTPluginMain");
    ASSERT_NE(entry, nullptr);
    // The folder is found from the address of the entry symbol. It must be the module's own
    // directory, with symlinks resolved by realpath, plus "/resources", and it must exist as a
    // directory.
    const std::string folder = pluginResourcesPathFor(entry);
    const std::string modulePath = kTestGainPath;
    char resolved[4096];
    ASSERT_NE(realpath(modulePath.substr(0, modulePath.rfind('/')).c_str(), resolved), nullptr);
    EXPECT_EQ(folder, std::string(resolved) + "/resources");
    struct stat info{};
    EXPECT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    dlclose(module);
}
}
