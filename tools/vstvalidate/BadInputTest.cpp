#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tools/vstvalidate/Tests.h"

namespace vstvalidate
{
namespace
{
constexpr double kRate = 44100.0;
constexpr VstInt32 kBlock = 512;
// Where the disturbance starts: on a block boundary plus a few frames, after the plug-in settled.
constexpr std::size_t kStart = 20 * kBlock + 100;
// Longest a plug-in may take to return to a fresh instance's output after a disturbance: longer
// than a sound circuit takes to come out of clipping (a coupling capacitor's charge, a supply's
// sag), far shorter than a level detector decaying from a huge sample.
constexpr double kLongestRecovery = 0.5;
// How long the output must then stay with the fresh instance's: a lasting change shows there.
constexpr double kStaysBack = 0.1;
// How long after a disturbance a render looks for the output's return (a slow one is reported
// with its time).
constexpr double kLongestSeen = 2 * kLongestRecovery;
// The longest disturbance of the table below.
constexpr std::size_t kLongestDisturbance = 4410;
// Renders go on in pieces of this many frames (whole blocks) until the output is back and stayed.
constexpr std::size_t kPiece = 2 * kBlock;

struct Disturbance
{
    const char* name;
    bool finite;
    std::size_t frames; // how long it replaces the signal
    // The value at frame i of the disturbance (i < frames), where the signal was `signal`, in a
    // path whose smallest normal number is `smallest`.
    double (*value)(std::size_t i, double signal, double smallest);
};

double nan(std::size_t, double, double) { return std::numeric_limits<double>::quiet_NaN(); }
double plusInf(std::size_t, double, double) { return std::numeric_limits<double>::infinity(); }
double minusInf(std::size_t, double, double) { return -std::numeric_limits<double>::infinity(); }
double denormal(std::size_t i, double, double smallest)
{
    return (i % 2 ? 0.1 : -0.1) * smallest * static_cast<double>(1 + i % 7);
}
double impulse1e3(std::size_t, double, double) { return 1e3; }
double impulse1e6(std::size_t, double, double) { return -1e6; }
double impulse1e30(std::size_t, double, double) { return 1e30; }
// Square waves at 441 Hz (50 samples up, 50 down).
double squareFull(std::size_t i, double, double) { return (i / 50) % 2 ? -1.0 : 1.0; }
double squareTenTimes(std::size_t i, double, double) { return (i / 50) % 2 ? -10.0 : 10.0; }
double dc(std::size_t, double, double) { return 1.0; }
double minusDc(std::size_t, double, double) { return -1.0; }
// The signal itself 80 dB louder, and the same inverted (a circuit's two halves clip apart).
double overload(std::size_t, double signal, double) { return 1e4 * signal; }
double invertedOverload(std::size_t, double signal, double) { return -1e4 * signal; }

const Disturbance kDisturbances[] = {
    {"a NaN sample", false, 1, nan},
    {"a +Inf sample", false, 1, plusInf},
    {"a -Inf sample", false, 1, minusInf},
    {"a block of NaN", false, kBlock, nan},
    {"denormals for 0.1 s", true, 4410, denormal},
    {"one sample of 1e3", true, 1, impulse1e3},
    {"one sample of -1e6", true, 1, impulse1e6},
    {"one sample of 1e30", true, 1, impulse1e30},
    {"a full-scale square wave for 0.1 s", true, 4410, squareFull},
    {"a square wave 10x over full scale for 0.1 s", true, 4410, squareTenTimes},
    {"DC at full scale for 0.1 s", true, 4410, dc},
    {"DC at minus full scale for 0.1 s", true, 4410, minusDc},
    {"the signal 10,000 times louder for 0.1 s", true, 4410, overload},
    {"the signal inverted and 10,000 times louder for 0.1 s", true, 4410, invertedOverload},
};

// Powers of ten from 10^first to 10^last, every `step` decades and always both ends, each with
// both signs when `bothSigns`, else the signs taking turns (both at the ends).
std::vector<double> spikes(int first, int last, int step, bool bothSigns)
{
    std::vector<double> values;
    for (int exponent = first, turn = 0; exponent <= last;
         exponent = exponent == last ? last + 1 : std::min(exponent + step, last), ++turn)
        for (const double sign : {1.0, -1.0})
            if (bothSigns || exponent == first || exponent == last || (turn % 2 == 0) == (sign > 0.0))
                values.push_back(sign * std::pow(10.0, exponent));
    return values;
}

// The slowest return to a fresh instance's output found so far.
struct Slowest
{
    double seconds = 0.0;
    std::string after;

    void take(double recovery, const std::string& what)
    {
        if (recovery >= seconds)
        {
            seconds = recovery;
            after = what;
        }
    }
};

// One way of processing: the float path, or the double path where the plug-in has one.
template <typename Sample>
struct Path
{
    const char* suffix; // after a disturbance's name in a finding
    bool doublePrecision;
    Channels<Sample> (*render)(Instance& instance, const std::vector<Sample>& input);
};

Audio renderFloat(Instance& instance, const std::vector<float>& input)
{
    return instance.render(input, {kBlock});
}

Channels<double> renderDouble(Instance& instance, const std::vector<double>& input)
{
    return instance.renderDouble(input, {kBlock});
}

const Path<float> kFloatPath{"", false, renderFloat};
const Path<double> kDoublePath{" (double path)", true, renderDouble};

std::unique_ptr<Instance> started(Context& context, bool doublePrecision)
{
    std::unique_ptr<Instance> instance(new Instance(context.settings));
    instance->start(kRate, kBlock, true, doublePrecision);
    return instance;
}

template <typename Sample>
void append(Channels<Sample>& audio, const Channels<Sample>& piece)
{
    audio.resize(piece.size());
    for (std::size_t c = 0; c < piece.size(); ++c)
        audio[c].insert(audio[c].end(), piece[c].begin(), piece[c].end());
}

// A disturbed signal: the undisturbed one with other samples in [start, end).
template <typename Sample>
struct Disturbed
{
    std::string name;
    std::vector<Sample> input;
    std::size_t start, end;
    bool finite;
};

// The instance a path's disturbances go through one after another.
struct Kept
{
    std::unique_ptr<Instance> instance;
    bool failed = false; // its last disturbance failed
};

// The disturbed signal through the path's instance, stopped and started again before it as a
// host does between takes (a fresh instance at first and after a failure): output written, finite
// and within the bound for the input's peak throughout; after a non-finite disturbance the next
// block is not silent; back to the undisturbed output `expected` within the longest recovery, and
// staying back. The render stops once that is decided. Answers whether it passed.
template <typename Sample>
bool checkOne(Context& context, Outcome& outcome, const Path<Sample>& path, Kept& kept, const Disturbed<Sample>& take,
              const Channels<Sample>& expected, double tolerance, Slowest& slowest)
{
    const std::string what = "after " + take.name + path.suffix;
    setPhase("processing " + take.name + path.suffix);
    double inputPeak = 0.5;
    for (std::size_t i = take.start; i < take.end; ++i)
        if (std::isfinite(take.input[i]))
            inputPeak = std::max(inputPeak, std::fabs(static_cast<double>(take.input[i])));
    if (kept.instance && !kept.failed)
    {
        kept.instance->plugin().suspend();
        kept.instance->plugin().resume();
    }
    else
        kept.instance = started(context, path.doublePrecision);
    kept.failed = true;
    const std::size_t stay = static_cast<std::size_t>(kStaysBack * kRate);
    // A render goes on past the longest recovery to tell a slow return from none.
    const std::size_t last =
        std::min(take.input.size(), take.end + static_cast<std::size_t>(kLongestSeen * kRate) + stay);
    Channels<Sample> output;
    std::size_t done = 0;
    std::size_t settled = take.end;
    while (done < last)
    {
        // The first piece reaches one block past the disturbance's, then whole pieces.
        const std::size_t to =
            std::min(last, done == 0 ? ((take.end + kBlock - 1) / kBlock + 1) * kBlock : done + kPiece);
        append(output, path.render(*kept.instance,
                                   std::vector<Sample>(take.input.begin() + static_cast<std::ptrdiff_t>(done),
                                                       take.input.begin() + static_cast<std::ptrdiff_t>(to))));
        // Sound output throughout (within 60 dB over the input's peak).
        const std::string bad = describeBadOutput(output, outputBound(inputPeak), kRate, done, to);
        if (!outcome.expect(bad.empty(), what + ": " + bad))
            return false;
        if (done == 0 && !take.finite)
        {
            // The block after the one that held the bad samples is normal: sound and not silent.
            const std::size_t next = (take.end + kBlock - 1) / kBlock * kBlock;
            const double level = rmsOf(output, next, next + kBlock);
            const double expectedLevel = rmsOf(expected, next, next + kBlock);
            if (!outcome.expect(expectedLevel < 1e-6 || level >= 0.01 * expectedLevel,
                                what + ": the next block is silent (" + number(level) + " rms against " +
                                    number(expectedLevel) + ")"))
                return false;
        }
        done = to;
        settled = settledFrom(output, expected, settled, tolerance, done);
        if (settled + stay <= done)
            break;
    }
    const double recovery = static_cast<double>(settled - take.end) / kRate;
    if (settled >= done)
    {
        const Difference d = differenceOf(output, expected, done - std::min<std::size_t>(done - take.end, 4410), done);
        outcome.fail(what + ": the output never returns to a fresh instance's (still " + number(d.value) + " apart " +
                     milliseconds(static_cast<double>(done - take.end) / kRate) + " after it)");
        return false;
    }
    if (!outcome.expect(recovery <= kLongestRecovery,
                        what + ": the output returns to a fresh instance's only after " + milliseconds(recovery)))
        return false;
    kept.failed = false;
    slowest.take(recovery, take.name + path.suffix);
    if (context.settings.verbose)
        outcome.note(what + ": back within " + milliseconds(recovery));
    return true;
}

// The table's disturbances, then single samples of every value in `spikes`, through one instance
// of the path; `expected` is a fresh instance's output of the undisturbed signal. Of the spikes
// that fail, the first is reported and the others counted.
template <typename Sample>
void checkPath(Context& context, Outcome& outcome, const Path<Sample>& path, const std::vector<Sample>& signal,
               const Channels<Sample>& expected, const std::vector<double>& spikes, double tolerance,
               Slowest& slowest)
{
    Kept kept;
    for (const Disturbance& disturbance : kDisturbances)
    {
        Disturbed<Sample> take{disturbance.name, signal, kStart, kStart + disturbance.frames, disturbance.finite};
        for (std::size_t i = 0; i < disturbance.frames; ++i)
            take.input[kStart + i] = static_cast<Sample>(disturbance.value(
                i, static_cast<double>(signal[kStart + i]), std::numeric_limits<Sample>::min()));
        checkOne(context, outcome, path, kept, take, expected, tolerance, slowest);
    }
    std::vector<double> failing;
    for (const double spike : spikes)
    {
        Disturbed<Sample> take{"one sample of " + number(spike), signal, kStart, kStart + 1, true};
        take.input[kStart] = static_cast<Sample>(spike);
        Outcome spikeOutcome;
        if (!checkOne(context, spikeOutcome, path, kept, take, expected, tolerance, slowest))
        {
            if (failing.empty())
                outcome.failures.insert(outcome.failures.end(), spikeOutcome.failures.begin(),
                                        spikeOutcome.failures.end());
            failing.push_back(spike);
        }
        outcome.notes.insert(outcome.notes.end(), spikeOutcome.notes.begin(), spikeOutcome.notes.end());
    }
    if (failing.size() > 1)
    {
        std::string values;
        for (std::size_t k = 1; k < failing.size(); ++k)
            if (k < 8 || k + 1 == failing.size())
                values += (k > 1 ? (k < 8 ? " " : " .. ") : "") + number(failing[k]);
        outcome.fail("and after " + std::to_string(failing.size() - 1) + " more single samples" + path.suffix + " (" +
                     values + ")");
    }
}
} // namespace

void testBadInput(Context& context, Outcome& outcome)
{
    // From strictness 5 on, every decade of the float range with both signs; in double the same
    // and then every tenth decade up to 1e300 (every fifth at 10). Below 5, every second (4),
    // fifth (3) or seventh (2) decade and beyond the float range a few, the signs taking turns.
    // Both ends, with both signs, are always tried: these faults grow with the spike (an
    // overflow, a level detector that must decay from it).
    const int strictness = context.settings.strictness;
    const bool bothSigns = strictness >= 5;
    const int floatSteps[] = {35, 7, 5, 2};
    const std::vector<double> floatSpikes = spikes(3, 38, bothSigns ? 1 : floatSteps[strictness - 1], bothSigns);
    std::vector<double> doubleSpikes = floatSpikes;
    const int beyondStep = strictness >= 10 ? 5 : bothSigns ? 10 : strictness > 1 ? 65 : 260;
    const std::vector<double> beyondFloat = spikes(40, 300, beyondStep, bothSigns);
    doubleSpikes.insert(doubleSpikes.end(), beyondFloat.begin(), beyondFloat.end());

    // A fresh instance's output of the undisturbed signal is what every disturbed one returns to.
    // Back means within 1 % (-40 dB) of its peak: far closer than any lasting change of level or
    // tone, and reached by sound circuits with slow modes (or within the plug-in's own variation
    // from instance to instance).
    setPhase("rendering the undisturbed signal twice");
    const std::vector<float> signal = musicSignal(
        kRate, kStart + kLongestDisturbance + static_cast<std::size_t>((kLongestSeen + kStaysBack) * kRate));
    const std::unique_ptr<Instance> reference = started(context, false);
    const Audio expected = reference->render(signal, {kBlock});
    const std::string badReference = describeBadOutput(expected, outputBound(0.5), kRate);
    if (!outcome.expect(badReference.empty(), "the undisturbed signal: " + badReference))
        return;
    const double variation = differenceOf(started(context, false)->render(signal, {kBlock}), expected).value;
    const double tolerance = comparisonTolerance(1e-2, peakOf(expected).value, variation);

    Slowest slowest;
    const std::size_t disturbances = sizeof kDisturbances / sizeof kDisturbances[0];
    checkPath(context, outcome, kFloatPath, signal, expected, floatSpikes, tolerance, slowest);
    std::string counts = std::to_string(disturbances) + " disturbances and " + std::to_string(floatSpikes.size()) +
                         " spikes (to 1e38)";
    if ((*reference)->hasFlag(effFlagsCanDoubleReplacing))
    {
        setPhase("rendering the undisturbed signal in double precision");
        const std::vector<double> inDouble(signal.begin(), signal.end());
        const Channels<double> expectedDouble = renderDouble(*started(context, true), inDouble);
        const std::string badDouble = describeBadOutput(expectedDouble, outputBound(0.5), kRate);
        if (outcome.expect(badDouble.empty(), "the undisturbed signal (double path): " + badDouble))
            checkPath(context, outcome, kDoublePath, inDouble, expectedDouble, doubleSpikes, tolerance, slowest);
        counts += ", in double " + std::to_string(disturbances) + " and " + std::to_string(doubleSpikes.size()) +
                  " (to 1e300)";
    }
    outcome.note(counts + "; slowest return to a fresh instance's output " + milliseconds(slowest.seconds) +
                 " (after " + slowest.after + ")");
}
} // namespace vstvalidate
