#pragma once

// Test doubles around the application: an editor and a wrapper-like observer that record what reaches
// them, a core application over the real parameter table whose audio chain is a known formula, and
// stand-in equaliser sections for the equaliser's chain.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "application/AudioApplication.h"
#include "application/ProgramBank.h"
#include "application/SolvaneApplication.h"
#include "application/SolvaneParameters.h"

#if defined(__x86_64__) || defined(__SSE__)
#include <xmmintrin.h>
// The processor's floating-point control word (flush-to-zero is bit 15, denormals-are-zero bit 6).
inline unsigned floatingPointControl() { return _mm_getcsr(); }
inline void setFloatingPointControl(unsigned word) { _mm_setcsr(word); }
#define APPLICATION_TESTS_HAVE_MXCSR 1
#endif

// The bytes of a String ("" for a null one).
inline std::string textOf(const String& s)
{
    return s.text == nullptr || s.text->data == nullptr ? std::string() : std::string(s.text->data);
}

// The names of the bank's programs, in order.
inline std::vector<std::string> programNames(const ProgramBank& bank)
{
    std::vector<std::string> names;
    for (int p = 0; p < bank.programs.items.getSize(); ++p)
        names.push_back(textOf(bank.programs.items[p].name));
    return names;
}

// One event as an observer saw it: who sent it, its code and type, and its payload read by code.
struct SeenEvent
{
    Observable* sender = nullptr;
    int code = -1;
    std::string type;
    int index = -1;       // codes 0-3: the parameter index; 6, 7: the samples
    float value = 0.0f;   // codes 0, 1
    std::string text;     // 4, 5: the path of a request or the message of an answer
    bool hasResult = false;
    bool ok = false;      // 4, 5: the answer's outcome
    const void* payload = nullptr; // the shared payload object
};

inline SeenEvent readEvent(Observable* sender, const Event& event)
{
    SeenEvent seen;
    seen.sender = sender;
    seen.code = event.code;
    seen.type = event.name == nullptr ? std::string() : std::string(event.name);
    seen.payload = event.data == nullptr ? nullptr : event.data->payload.object;
    switch (event.code)
    {
    case AudioApplicationEvent::kParameterSet:
    case AudioApplicationEvent::kParameterChanged:
        if (const AudioApplicationEvent::ParameterValue* change = AudioApplicationEvent::parameterValueOf(event))
        {
            seen.index = change->index;
            seen.value = change->value;
        }
        break;
    case AudioApplicationEvent::kLoadBank:
    case AudioApplicationEvent::kSaveBank:
        if (const Result* result = AudioApplicationEvent::resultOf(event))
        {
            seen.hasResult = true;
            seen.text = textOf(result->message);
            seen.ok = result->ok;
        }
        else if (const String* path = AudioApplicationEvent::pathOf(event))
            seen.text = textOf(*path);
        break;
    default:
        if (const int32_t* value = AudioApplicationEvent::integerOf(event))
            seen.index = *value;
        break;
    }
    return seen;
}

// Plays the wrapper's part: records every event the application posts.
class EventRecorder : public Observer
{
public:
    void notify(Observable* sender, Event event) override { events.push_back(readEvent(sender, event)); }

    std::vector<int> codes() const
    {
        std::vector<int> out;
        for (const SeenEvent& e : events)
            out.push_back(e.code);
        return out;
    }

    std::vector<SeenEvent> events;
};

// An editor that records the controls it is told to move and the events it receives, in one log with
// the recorder it may share with the wrapper stand-in (so the order of the two can be checked).
class SpyEditor : public ApplicationEditorInterface
{
public:
    void notify(Observable* sender, Event event) override { events.push_back(readEvent(sender, event)); }
    void parameterChanged(int index, float value) override { moved.push_back({index, value}); }

    // Posts an event to its observers, as the editor does after a user action.
    void post(const Event& event) { notifyObservers(event); }

    std::vector<SeenEvent> events;
    std::vector<std::pair<int, float>> moved;
};

// The application core over the product record and the real parameter table. Its audio chain is
// out[c][k] = scale * in[c][k] + c, and setParameter only records what it is given. With an editor it
// is wired as the equaliser wires its own: the editor is the first observer, and the application
// observes the editor.
class CoreApplication : public SpecializedAudioApplication<double>
{
public:
    static constexpr double scale = 1.0 + 1.0 / 3.0;

    explicit CoreApplication(bool withEditor = true, bool selectProgram = true)
        : SpecializedAudioApplication<double>(solvaneApplicationInfo(), Program(PlugInProgram(String("Default"))),
                                              44100.0f)
    {
        for (int i = 0; i < solvaneParameterCount; ++i)
            setParameterObject(i, createSolvaneParameter(i));
        if (withEditor)
        {
            spy = new SpyEditor();
            editor = spy;
            addObserver(editor);
            spy->addObserver(this);
        }
        if (selectProgram)
            setCurrentProgram(0);
    }

    void setParameter(int index, float value) override { applied.push_back({index, value}); }

    void processDouble(MultichannelAudioBuffer<double>& buffer) override
    {
        seenBlocks.push_back({buffer.numInputs, buffer.numOutputs, buffer.numFrames, buffer.inputs == inputBuffers,
                              buffer.outputs == outputBuffers});
        for (int c = 0; c < buffer.numOutputs; ++c)
            for (int k = 0; k < buffer.numFrames; ++k)
                buffer.outputs[c][k] = scale * buffer.inputs[c][k] + c;
    }

    // Holds the processing mutex as a change from the user-interface thread does.
    std::unique_lock<std::mutex> holdChain() { return lockForChange(); }

    struct Block
    {
        int numInputs, numOutputs, numFrames;
        bool onInputBuffers, onOutputBuffers;
    };

    SpyEditor* spy = nullptr;
    std::vector<std::pair<int, float>> applied;
    std::vector<Block> seenBlocks;
};

// A stand-in equaliser section: out = gain * in + offset while on (status from parameter 0, as a
// section's), a copy while off. Every setting it is given goes into one log shared by all stand-ins, so
// that the order of the calls on several sections shows.
class StandInSection
{
public:
    struct Call
    {
        const StandInSection* section;
        int index;
        float value;
    };

    explicit StandInSection(float rate) : sampleRate(rate) {}

    void setSampleRate(float rate) { sampleRate = rate; }
    void applyParameter(int index, float value)
    {
        log().push_back({this, index, value});
        if (index == 0)
            on = twoStepOf(value) == 1;
    }
    void reset() { ++resets; }
    void process(const double* in, double* out, int n)
    {
        ++blocks;
#ifdef APPLICATION_TESTS_HAVE_MXCSR
        controlWord = floatingPointControl();
#endif
        for (int i = 0; i < n; ++i)
            out[i] = on ? gain * in[i] + offset : in[i];
    }

    static std::vector<Call>& log()
    {
        static std::vector<Call> calls;
        return calls;
    }

    float sampleRate;
    bool on = true;
    double gain = 1.0;
    double offset = 0.0;
    int resets = 0;
    int blocks = 0;
    unsigned controlWord = 0; // the floating-point control word during the last block
};

// Three distinct stand-in types, so that the chain's order shows in its output.
class StandInVOR1E : public StandInSection
{
public:
    using StandInSection::StandInSection;
};
class StandInRAD5 : public StandInSection
{
public:
    using StandInSection::StandInSection;
};
class StandInDIV3U : public StandInSection
{
public:
    using StandInSection::StandInSection;
};

using StandInApplication = TSolvaneApplication<StandInVOR1E, StandInRAD5, StandInDIV3U>;

// Runs one float block of n frames through app: left and right inputs, the two outputs returned.
inline std::pair<std::vector<float>, std::vector<float>> runFloatBlock(AudioApplication& app, std::vector<float> left,
                                                                      std::vector<float> right)
{
    const int n = static_cast<int>(left.size());
    std::vector<float> outLeft(n, -7.0f), outRight(n, -7.0f);
    float* ins[2] = {left.data(), right.data()};
    float* outs[2] = {outLeft.data(), outRight.data()};
    MultichannelAudioBuffer<float> buffer(2, 2, n, ins, outs);
    app.processReplacing(buffer);
    return {outLeft, outRight};
}

// The same with double samples.
inline std::pair<std::vector<double>, std::vector<double>> runDoubleBlock(AudioApplication& app,
                                                                         std::vector<double> left,
                                                                         std::vector<double> right)
{
    const int n = static_cast<int>(left.size());
    std::vector<double> outLeft(n, -7.0), outRight(n, -7.0);
    double* ins[2] = {left.data(), right.data()};
    double* outs[2] = {outLeft.data(), outRight.data()};
    MultichannelAudioBuffer<double> buffer(2, 2, n, ins, outs);
    app.processDoubleReplacing(buffer);
    return {outLeft, outRight};
}

// A test signal: a sine of the given amplitude and cycles per sample, starting at phase.
inline std::vector<double> sine(int n, double amplitude, double cyclesPerSample, double phase = 0.0)
{
    std::vector<double> out(n);
    for (int i = 0; i < n; ++i)
        out[i] = amplitude * std::sin(2.0 * M_PI * cyclesPerSample * i + phase);
    return out;
}
