/*
 * Provides the shared machinery of the validation tests: a per-test random generator seeded from
 * the run's seed and the test's name, plug-in instances loaded and started in host order,
 * block-wise rendering through one template that prefills outputs with a NaN sentinel,
 * deterministic test signals and random block plans, and text helpers for reports. A render copies
 * one mono signal to every input, walks a cycled list of block sizes, and hands the plug-in's
 * process call pointer arrays advanced by the frames already done. The probing helpers sweep an
 * oversampling parameter across its range, or read a text answer through a guard-filled buffer.
 * The phase text goes into a caller-owned buffer, which setPhaseTarget must register before
 * setPhase can write to it.
 */
#include "tools/vstvalidate/Validation.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace vstvalidate
{
namespace
{
// Points to a caller-owned buffer set by setPhaseTarget; while it is null or its size is zero,
// setPhase does nothing.
char* phaseBuffer = nullptr;
std::size_t phaseBufferSize = 0;

constexpr double pi = 3.14159265358979323846;

// The sentinel NaNs (quiet, with a payload no arithmetic produces).
constexpr std::uint32_t floatSentinel = 0x7fc0beefu;
// isUnwrittenSentinel compares these patterns bit for bit, never by value, since a NaN compares
// unequal to everything, itself included.
constexpr std::uint64_t doubleSentinel = 0x7ff80000beefbeefull;

float floatSentinelValue()
{
    float value;
    std::memcpy(&value, &floatSentinel, sizeof value);
    return value;
}

double doubleSentinelValue()
{
    double value;
    std::memcpy(&value, &doubleSentinel, sizeof value);
    return value;
}

// Hashes the text byte by byte with xor then multiply, in unsigned arithmetic so overflow wraps.
// The same name always gives the same value, which keeps a test's draws reproducible for a given
// seed.
std::uint64_t hashOf(const std::string& text)
{
    std::uint64_t hash = 1469598103934665603ull;
    for (const char c : text)
    {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// Checks only the byte structure. Each lead byte fixes a sequence length, and every byte after it
// must have the continuation form 10xxxxxx. Example: C3 A9 passes as one two-byte sequence, but a
// lone trailing C3 fails because i + 2 exceeds the size.
bool isValidUtf8(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size())
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        // Leads F0..F4 take four bytes, E0..EF three, C2..DF two and anything below 80 one. F5..FF
        // and 80..C1 get length 0 and fail.
        if (c >= 0xf0 && c <= 0xf4)
            length = 4;
        else if (c >= 0xe0)
            length = c <= 0xef ? 3 : 0;
        else if (c >= 0xc2)
            length = 2;
        else if (c >= 0x80)
            length = 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80)
                return false;
        i += length;
    }
    return true;
}
} // namespace

void setPhaseTarget(char* buffer, std::size_t size)
{
    phaseBuffer = buffer;
    phaseBufferSize = size;
}

void setPhase(const std::string& phase)
{
    if (phaseBuffer == nullptr || phaseBufferSize == 0)
        return;
    // Keeps one byte for the terminator, so a long phase is cut to size - 1 characters; an empty
    // phase writes only the terminator.
    const std::size_t n = std::min(phase.size(), phaseBufferSize - 1);
    std::memcpy(phaseBuffer, phase.data(), n);
    phaseBuffer[n] = '\0';
}

// The xor with the name's hash gives each test its own stream, independent of which tests ran
// before it.
Context::Context(const Settings& settings_, const std::string& testName)
    : settings(settings_), random(settings_.seed ^ hashOf(testName))
{
}

int Context::scaled(int base) const
{
    // The division is integer division after the multiply, floored at 1. Base 3 gives 1 at
    // strictness 2 (6 / 5) and 6 at strictness 10; even base 0 yields 1.
    return std::max(1, base * settings.strictness / 5);
}

double Context::scaled(double base) const
{
    // This overload has no floor, so strictness 1 gives a fifth of base.
    return base * settings.strictness / 5.0;
}

double Context::uniform()
{
    return std::uniform_real_distribution<double>(0.0, 1.0)(random);
}

int Context::between(int low, int high)
{
    // Both ends are included, and low must not exceed high.
    return std::uniform_int_distribution<int>(low, high)(random);
}

bool isUnwrittenSentinel(float sample)
{
    std::uint32_t bits;
    std::memcpy(&bits, &sample, sizeof bits);
    return bits == floatSentinel;
}

bool isUnwrittenSentinel(double sample)
{
    std::uint64_t bits;
    std::memcpy(&bits, &sample, sizeof bits);
    return bits == doubleSentinel;
}

Instance::Instance(const Settings& settings_, bool answerZeroForSetup) : settings(settings_)
{
    HostedPlugin::Options options;
    options.answerZeroForSetup = answerZeroForSetup;
    // The host's side allocates nothing, so that every allocation counted is the plug-in's.
    options.recordEvents = false;
    std::string error;
    hosted = HostedPlugin::load(settings.plugin, options, error);
    if (!hosted)
        throw Stop(error);
    // Effects without replacing processing, with inputs outside 0..64, or with outputs outside
    // 1..64 end the test at construction with Stop.
    if (!hosted->hasFlag(effFlagsCanReplacing) || hosted->effect()->processReplacing == nullptr)
        throw Stop("the plug-in cannot process in replacing mode, which VST 2.4 hosts require");
    if (hosted->numInputs() < 0 || hosted->numInputs() > 64 || hosted->numOutputs() < 1 || hosted->numOutputs() > 64)
        throw Stop("the plug-in declares " + std::to_string(hosted->numInputs()) + " inputs and " +
                   std::to_string(hosted->numOutputs()) + " outputs");
}

void Instance::start(double rate, VstInt32 block, bool resume, bool doublePrecision)
{
    sampleRate = rate;
    blockSize = block;
    // The calls follow host order: open, sample rate (narrowed to float), block size, optional
    // 64-bit precision, then resume.
    hosted->open();
    hosted->setSampleRate(static_cast<float>(rate));
    hosted->setBlockSize(block);
    if (doublePrecision)
        hosted->setDoublePrecision(true);
    if (resume)
        hosted->resume();
}

namespace
{
// Shared body of every render. The inputs are copies of mono converted to Sample, the outputs
// start filled with the sentinel, and process receives the pointer arrays.
template <typename Sample, typename Input, typename Process>
Channels<Sample> renderWith(HostedPlugin& plugin, const std::vector<Input>& mono, const std::vector<VstInt32>& blocks,
                            bool inPlace, const std::function<void(std::size_t, std::size_t)>* beforeBlock,
                            Sample sentinel, Process&& process)
{
    const std::size_t frames = mono.size();
    const std::size_t numInputs = static_cast<std::size_t>(plugin.numInputs());
    const std::size_t numOutputs = static_cast<std::size_t>(plugin.numOutputs());
    Channels<Sample> in(numInputs, std::vector<Sample>(mono.begin(), mono.end()));
    Channels<Sample> out(numOutputs, std::vector<Sample>(frames, sentinel));
    // Each pointer array holds one spare entry beyond the channel count, and that entry stays
    // null.
    std::vector<Sample*> inPointers(numInputs + 1);
    std::vector<Sample*> outPointers(numOutputs + 1);
    // With no positive size, including an empty list, the loop would never advance. In that case
    // nothing is rendered, the outputs stay all sentinel, and the modulo below never divides by
    // zero.
    const bool anyFrames = std::any_of(blocks.begin(), blocks.end(), [](VstInt32 b) { return b > 0; });
    std::size_t done = 0;
    for (std::size_t k = 0; done < frames && anyFrames; ++k)
    {
        // Sizes cycle, and the last block is clamped to the frames that remain. For 1000 frames,
        // blocks {512, 0, 300} run 512, 0, 300 and then 188. Negative sizes count as 0.
        const VstInt32 wanted = blocks[k % blocks.size()];
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(wanted, 0)), frames - done);
        // The block function is called for every block, zero-length ones included, with the block
        // index and the first frame.
        if (beforeBlock != nullptr)
            (*beforeBlock)(k, done);
        for (std::size_t c = 0; c < numInputs; ++c)
            inPointers[c] = in[c].data() + done;
        for (std::size_t c = 0; c < numOutputs; ++c)
            outPointers[c] = (inPlace && c < numInputs ? in[c].data() : out[c].data()) + done;
        process(inPointers.data(), outPointers.data(), static_cast<VstInt32>(n));
        done += n;
    }
    // The results written over the inputs are copied back, so the caller always reads them from
    // out.
    if (inPlace)
        for (std::size_t c = 0; c < numOutputs && c < numInputs; ++c)
            out[c] = in[c];
    return out;
}
} // namespace

Audio Instance::render(const std::vector<float>& mono, const std::vector<VstInt32>& blocks, bool inPlace)
{
    return renderWith<float>(*hosted, mono, blocks, inPlace, nullptr, floatSentinelValue(),
                             [this](float** in, float** out, VstInt32 n) { hosted->process(in, out, n); });
}

Audio Instance::render(const std::vector<float>& mono, const std::vector<VstInt32>& blocks,
                       const std::function<void(std::size_t, std::size_t)>& beforeBlock)
{
    // A render with a block function is never in place.
    return renderWith<float>(*hosted, mono, blocks, false, &beforeBlock, floatSentinelValue(),
                             [this](float** in, float** out, VstInt32 n) { hosted->process(in, out, n); });
}

Channels<double> Instance::renderDouble(const std::vector<float>& mono, const std::vector<VstInt32>& blocks)
{
    return renderWith<double>(*hosted, mono, blocks, false, nullptr, doubleSentinelValue(),
                              [this](double** in, double** out, VstInt32 n) { hosted->process(in, out, n); });
}

Channels<double> Instance::renderDouble(const std::vector<double>& mono, const std::vector<VstInt32>& blocks)
{
    return renderWith<double>(*hosted, mono, blocks, false, nullptr, doubleSentinelValue(),
                              [this](double** in, double** out, VstInt32 n) { hosted->process(in, out, n); });
}

std::vector<float> Instance::parameterValues()
{
    std::vector<float> values;
    for (VstInt32 index = 0; index < hosted->numParams(); ++index)
        values.push_back(hosted->getParameter(index));
    return values;
}

std::vector<float> musicSignal(double rate, std::size_t frames, double peak)
{
    std::vector<float> signal(frames);
    for (std::size_t i = 0; i < frames; ++i)
    {
        const double t = static_cast<double>(i) / rate;
        // A pluck every 0.25 s that decays over about 0.15 s over a held level.
        const double sincePluck = std::fmod(t, 0.25);
        // The envelope is 1.0 at each pluck and falls toward 0.55. After 0.15 s the decay term is
        // exp(-3), about 0.05, which gives about 0.57.
        const double envelope = 0.55 + 0.45 * std::exp(-sincePluck / 0.05);
        // The partial weights 0.6, 0.3 and 0.1 sum to 1, so the tone stays within -1..1 and the
        // signal within -peak..peak.
        const double tone = 0.6 * std::sin(2.0 * pi * 110.0 * t) + 0.3 * std::sin(2.0 * pi * 331.0 * t + 0.5) +
                            0.1 * std::sin(2.0 * pi * 1871.0 * t + 1.0);
        signal[i] = static_cast<float>(peak * envelope * tone);
    }
    return signal;
}

std::vector<float> sineSignal(double rate, std::size_t frames, double frequency, double amplitude)
{
    std::vector<float> signal(frames);
    for (std::size_t i = 0; i < frames; ++i)
        signal[i] = static_cast<float>(amplitude * std::sin(2.0 * pi * frequency * static_cast<double>(i) / rate));
    return signal;
}

std::vector<VstInt32> randomBlocks(Context& context, std::size_t frames, VstInt32 largest, bool withEmpty)
{
    std::vector<VstInt32> blocks;
    std::size_t covered = 0;
    // Zero-size blocks do not advance covered. The last block may run past frames, which the
    // render clamps. With frames 0 the list is empty, and nothing is rendered.
    while (covered < frames)
    {
        VstInt32 size;
        // With withEmpty, picks below 0.05 give an empty block. Other picks below 0.5 give a size
        // up to 64, or up to largest if that is smaller; the rest give a size up to largest.
        // largest must be at least 1.
        const double pick = context.uniform();
        if (withEmpty && pick < 0.05)
            size = 0;
        else if (pick < 0.5)
            size = context.between(1, std::min<VstInt32>(64, largest));
        else
            size = context.between(1, largest);
        blocks.push_back(size);
        covered += static_cast<std::size_t>(size);
    }
    return blocks;
}

double outputBound(double inputPeak)
{
    // A factor of 1000 is 60 dB: an input peak of 0.5 gives 1000, and a peak of 4 gives 4000.
    return 1000.0 * std::max(1.0, inputPeak);
}

std::string describeBadOutput(const Peak& peak, double bound, double rate)
{
    auto at = [rate](long frame) {
        return " at frame " + std::to_string(frame) + " (" + milliseconds(static_cast<double>(frame) / rate) + ")";
    };
    // Only the first problem found is described, in this order: unwritten output, then non-finite
    // output, then the peak.
    if (peak.unwritten >= 0)
        return "output left unwritten" + at(peak.unwritten);
    if (peak.nonFinite >= 0)
        return "output not finite" + at(peak.nonFinite);
    // The test is negated so that a NaN value or a NaN bound also counts as beyond the bound.
    if (!(peak.value <= bound))
        return "output peak " + number(peak.value) + " beyond the bound " + number(bound);
    return std::string();
}

double comparisonTolerance(double relative, double referencePeak, double variation)
{
    // Example: relative 1e-4, reference peak 0.5 and no variation give 5e-5. A silent reference is
    // taken as 1e-3 and gives 1e-7.
    return std::max(relative * std::max(referencePeak, 1e-3), 4.0 * variation);
}

std::string milliseconds(double seconds)
{
    char text[64];
    // Below 10 ms two decimals are kept: 0.005 s reads 5.00 ms, while 0.25 s reads 250.0 ms.
    std::snprintf(text, sizeof text, seconds < 0.01 ? "%.2f ms" : "%.1f ms", seconds * 1000.0);
    return text;
}

std::string number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

std::string listed(const std::vector<std::string>& items)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
}

std::vector<SettingChoices> oversamplingChoices(HostedPlugin& plugin, std::size_t most)
{
    std::vector<SettingChoices> found;
    for (VstInt32 index = 0; index < plugin.numParams(); ++index)
    {
        std::string name = plugin.parameterName(index);
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // Named in words, or with the short names some plug-ins give their ports.
        if (lower.find("oversampl") == std::string::npos && lower != "ovs" && lower != "os")
            continue;
        const float original = plugin.getParameter(index);
        SettingChoices choices{index, name, {}, {}};
        // Runs of equal display texts over the range; each run is represented by its middle.
        const int steps = 64;
        std::string runText;
        int runStart = 0;
        bool continuous = false;
        // Steps 0..64 set the parameter to step / 64. The extra step 65 sets nothing and only
        // closes the last run.
        for (int step = 0; step <= steps + 1; ++step)
        {
            std::string text;
            if (step <= steps)
            {
                plugin.setParameter(index, static_cast<float>(step) / steps);
                text = plugin.parameterDisplay(index);
            }
            if (step > 0 && (step > steps || text != runText))
            {
                // The run covered steps runStart..step-1, so this value is the normalised midpoint
                // of its first and last step. A run of steps 0..31 gives 31 / 128, about 0.242.
                choices.values.push_back(static_cast<float>(runStart + step - 1) / (2.0f * steps));
                choices.texts.push_back(runText);
                runStart = step;
            }
            runText = text;
            // The sweep stops early once more than most runs are found. The break leaves only this
            // inner loop, so the original value is still restored below.
            if (choices.values.size() > most)
            {
                continuous = true;
                break;
            }
        }
        if (continuous)
        {
            // A continuous parameter is represented by both ends and the middle, with each text
            // read back at its setting.
            choices.values = {0.0f, 0.5f, 1.0f};
            choices.texts.clear();
            for (float v : choices.values)
            {
                plugin.setParameter(index, v);
                choices.texts.push_back(plugin.parameterDisplay(index));
            }
        }
        plugin.setParameter(index, original);
        found.push_back(choices);
    }
    return found;
}

GuardedText guardedText(HostedPlugin& plugin, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                        std::size_t capacity)
{
    // Asked twice over two different guard patterns, so that no byte the plug-in writes can
    // pass for a guard byte.
    constexpr std::size_t bufferSize = 1024;
    GuardedText answer;
    // A byte the plug-in writes that happens to equal one guard still differs from the other
    // guard. For that reason lastWritten keeps the larger result of the two passes.
    for (const unsigned char guard : {static_cast<unsigned char>(0xa5), static_cast<unsigned char>(0x5a)})
    {
        unsigned char buffer[bufferSize];
        std::memset(buffer, guard, sizeof buffer);
        answer.answer = plugin.dispatch(opcode, index, value, buffer);
        // Scans from the end for the last byte that differs from the guard; lastWritten becomes
        // one past it and stays 0 when nothing changed.
        for (std::size_t i = bufferSize; i > 0; --i)
            if (buffer[i - 1] != guard)
            {
                answer.lastWritten = std::max(answer.lastWritten, i);
                break;
            }
        if (answer.lastWritten > capacity)
            answer.overran = true;
        // An untouched buffer holds no terminator: the host would show whatever it held.
        const unsigned char* end = static_cast<const unsigned char*>(std::memchr(buffer, 0, capacity));
        // terminated holds only if both passes find a terminator.
        answer.terminated = answer.terminated && end != nullptr;
        const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - buffer) : capacity;
        // text, like answer, keeps the second pass's result, cut at the terminator or at capacity.
        answer.text = std::string(reinterpret_cast<char*>(buffer), length);
    }
    answer.validUtf8 = isValidUtf8(answer.text);
    return answer;
}
} // namespace vstvalidate
