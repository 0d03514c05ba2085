// What every validation test stands on: the run's settings, the outcome a test reports, plug-in
// instances started and driven the way hosts drive them, test signals and the comparisons the
// tests make between renders. Works with any VST 2.4 module (any channel counts, float or
// double processing, with or without chunks).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/vsthost/HostedPlugin.h"

namespace vstvalidate
{
// The run's settings, the same for every test.
struct Settings
{
    std::string plugin;   // path of the module
    int strictness = 5;   // 1 .. 10: counts and durations grow with it; 5 and above fail on allocations
    std::uint64_t seed = 1;
    bool verbose = false; // detail lines below a test's line
    // Allocations inside setParameter on the processing thread are reported, not failed (for a
    // plug-in whose design rebuilds filters in the setter); allocations in process always count.
    bool allowSetParameterAllocation = false;
};

// What one test found: failures (each a short text) and notes printed with its line.
class Outcome
{
public:
    void fail(const std::string& what) { failures.push_back(what); }
    void note(const std::string& what) { notes.push_back(what); }
    // Marks the test as not run, with the reason.
    void skip(const std::string& why) { skipped = why; }
    // Records a failure unless ok; answers ok.
    bool expect(bool ok, const std::string& what)
    {
        if (!ok)
            fail(what);
        return ok;
    }

    std::vector<std::string> failures;
    std::vector<std::string> notes;
    std::string skipped;
};

// A failure that ends a test at once (the plug-in does not load, gives no effect, ...).
struct Stop : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Where the test is, for the report when the plug-in crashes or hangs there.
void setPhase(const std::string& phase);
void setPhaseTarget(char* buffer, std::size_t size);

// The context a test runs in: the settings and a random generator of its own, seeded from the
// run's seed and the test's name (one test's draws do not depend on the tests run before it).
class Context
{
public:
    Context(const Settings& settings, const std::string& testName);

    const Settings& settings;
    std::mt19937_64 random;

    // Scales a count or duration with the strictness: base at strictness 5.
    int scaled(int base) const;
    double scaled(double base) const;
    // Uniform in [0, 1).
    double uniform();
    // Uniform integer in [low, high].
    int between(int low, int high);
};

// Audio as channels of samples.
template <typename Sample>
using Channels = std::vector<std::vector<Sample>>;
using Audio = Channels<float>;

// The value a render writes into every output sample before the plug-in's call: a NaN with a
// payload of its own, so that a sample the plug-in leaves alone is told apart from one it
// computed as NaN.
bool isUnwrittenSentinel(float sample);
bool isUnwrittenSentinel(double sample);

// One instance of the plug-in: the module loaded, the effect created, driven in the usual host
// order. Throws Stop when the module does not load or gives no usable effect.
class Instance
{
public:
    explicit Instance(const Settings& settings, bool answerZeroForSetup = false);

    HostedPlugin& plugin() { return *hosted; }
    HostedPlugin* operator->() { return hosted.get(); }

    // open, sample rate, block size, [64-bit precision,] and resume unless told not to.
    void start(double rate = 44100.0, VstInt32 block = 512, bool resume = true, bool doublePrecision = false);

    VstInt32 inputs() const { return hosted->numInputs(); }
    VstInt32 outputs() const { return hosted->numOutputs(); }
    double rate() const { return sampleRate; }
    VstInt32 announcedBlock() const { return blockSize; }

    // Runs every input channel's signal (one mono signal fed to every input) through the
    // plug-in in blocks whose sizes come from `blocks` (cycled; a size of 0 is a call with no
    // frames), returning every output. With inPlace the outputs are written over the inputs.
    // The output buffers hold the unwritten sentinel before each call.
    Audio render(const std::vector<float>& mono, const std::vector<VstInt32>& blocks, bool inPlace = false);
    Channels<double> renderDouble(const std::vector<float>& mono, const std::vector<VstInt32>& blocks);
    // The same from a signal in double precision (samples beyond the float range).
    Channels<double> renderDouble(const std::vector<double>& mono, const std::vector<VstInt32>& blocks);
    // The same with a block function called before each block (block index, first frame):
    // automation between blocks, as hosts apply it on their audio thread.
    Audio render(const std::vector<float>& mono, const std::vector<VstInt32>& blocks,
                 const std::function<void(std::size_t, std::size_t)>& beforeBlock);

    // The plug-in's normalised parameter values.
    std::vector<float> parameterValues();

private:
    Settings settings;
    std::unique_ptr<HostedPlugin> hosted;
    double sampleRate = 44100.0;
    VstInt32 blockSize = 512;
};

// Test signals, mono, in the range -1..1 unless said otherwise.
// A musical test signal: three partials with a slowly moving envelope and plucked onsets, peak
// about `peak`; the same for a given rate and length every time.
std::vector<float> musicSignal(double rate, std::size_t frames, double peak = 0.5);
// A steady sine.
std::vector<float> sineSignal(double rate, std::size_t frames, double frequency, double amplitude);

// Blocks of random sizes in [1, largest] (with zeros among them when withEmpty) that cover
// at least `frames` frames.
std::vector<VstInt32> randomBlocks(Context& context, std::size_t frames, VstInt32 largest, bool withEmpty);

// Checks on renders.
struct Peak
{
    double value = 0.0;     // largest |sample| of the finite samples
    long nonFinite = -1;    // first frame (of any channel) that is not finite, -1 when none
    long unwritten = -1;    // first frame left unwritten, -1 when none
};
template <typename Sample>
Peak peakOf(const Channels<Sample>& audio, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    Peak peak;
    for (const std::vector<Sample>& channel : audio)
        for (std::size_t i = from; i < channel.size() && i < to; ++i)
        {
            const double x = static_cast<double>(channel[i]);
            if (isUnwrittenSentinel(channel[i]))
            {
                if (peak.unwritten < 0 || static_cast<long>(i) < peak.unwritten)
                    peak.unwritten = static_cast<long>(i);
            }
            else if (!std::isfinite(x))
            {
                if (peak.nonFinite < 0 || static_cast<long>(i) < peak.nonFinite)
                    peak.nonFinite = static_cast<long>(i);
            }
            else if (std::fabs(x) > peak.value)
                peak.value = std::fabs(x);
        }
    return peak;
}

// Describes what is wrong with a render whose output must be written, finite and within
// `bound` (frames [from, to)); empty when nothing is.
std::string describeBadOutput(const Peak& peak, double bound, double rate);
template <typename Sample>
std::string describeBadOutput(const Channels<Sample>& audio, double bound, double rate, std::size_t from = 0,
                              std::size_t to = SIZE_MAX)
{
    return describeBadOutput(peakOf(audio, from, to), bound, rate);
}

// The bound an output must stay within for an input of peak inputPeak: 60 dB above the larger
// of full scale and the input's peak.
double outputBound(double inputPeak);

// Largest |a - b| over frames [from, to) of every channel, and where it is.
struct Difference
{
    double value = 0.0;
    std::size_t frame = 0;
    std::size_t channel = 0;
};
template <typename SampleA, typename SampleB>
Difference differenceOf(const Channels<SampleA>& a, const Channels<SampleB>& b, std::size_t from = 0,
                        std::size_t to = SIZE_MAX)
{
    Difference worst;
    for (std::size_t c = 0; c < a.size() && c < b.size(); ++c)
        for (std::size_t i = from; i < a[c].size() && i < b[c].size() && i < to; ++i)
        {
            const double d = std::fabs(static_cast<double>(a[c][i]) - static_cast<double>(b[c][i]));
            // A NaN on one side only is the largest difference there is.
            if (d > worst.value || (d != d && worst.value == worst.value))
                worst = Difference{d, i, c};
        }
    return worst;
}

// First frame from which on |a - b| stays within tolerance up to `to` (the end by default), in
// every channel; `from` when it does throughout, one past the last frame compared when that one
// still differs.
template <typename Sample>
std::size_t settledFrom(const Channels<Sample>& a, const Channels<Sample>& b, std::size_t from, double tolerance,
                        std::size_t to = SIZE_MAX)
{
    std::size_t settled = from;
    for (std::size_t c = 0; c < a.size() && c < b.size(); ++c)
        for (std::size_t i = std::max(from, settled); i < a[c].size() && i < b[c].size() && i < to; ++i)
        {
            const double d = std::fabs(static_cast<double>(a[c][i]) - static_cast<double>(b[c][i]));
            if (!(d <= tolerance))
                settled = i + 1;
        }
    return settled;
}

// The tolerance for two renders of one signal that must agree: `relative` times the reference's
// peak (taken as at least 1e-3), or, for a plug-in whose output varies between instances given
// the same settings (dither, noise), four times the largest difference `variation` found between
// two such instances.
double comparisonTolerance(double relative, double referencePeak, double variation);

// Root mean square over frames [from, to) of all channels.
template <typename Sample>
double rmsOf(const Channels<Sample>& audio, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    std::size_t count = 0;
    for (const std::vector<Sample>& channel : audio)
        for (std::size_t i = from; i < to && i < channel.size(); ++i)
        {
            sum += static_cast<double>(channel[i]) * static_cast<double>(channel[i]);
            ++count;
        }
    return count > 0 ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
}

// Text helpers for reports.
std::string milliseconds(double seconds);
std::string number(double value);
// Items as a sentence lists them: "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& items);

// Parameter indices whose name reads as an oversampling choice ("Oversampling", "ovs"), and the
// distinct values each takes: one representative normalised value per display text; a
// parameter with more than `most` texts counts as continuous and gives 0, 0.5 and 1.
struct SettingChoices
{
    VstInt32 index;
    std::string name;
    std::vector<float> values;
    std::vector<std::string> texts;
};
std::vector<SettingChoices> oversamplingChoices(HostedPlugin& plugin, std::size_t most = 16);

// A text answered through a buffer of `capacity` bytes with guard bytes after it: what the
// plug-in wrote and whether it stayed inside the buffer and ended the text there.
struct GuardedText
{
    std::string text;
    bool terminated = true; // a terminator within capacity (none when nothing was written)
    bool overran = false;   // a byte written at or after capacity
    std::size_t lastWritten = 0; // one past the last byte the plug-in changed
    VstIntPtr answer = 0;
    bool validUtf8 = true;
};
GuardedText guardedText(HostedPlugin& plugin, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                        std::size_t capacity);
} // namespace vstvalidate
