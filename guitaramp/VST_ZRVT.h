#pragma once

#include <atomic>
#include <cstdint>

#include "guitaramp/ZRVT.h"
#include "shell/ChangeCombiner.h"
#include "shell/OversampledChannelPair.h"
#include "shell/VSTWrapper.h"

// Zorvat's one program: the Init values and the name "Init".
class PlugInProgram : public VSTProgram
{
public:
    PlugInProgram();
};

// Zorvat, the three-channel tube guitar preamplifier, as a VST 2.4 effect on the shell: two
// channel engines (left, right), each inside its own half-band oversampler, with an input gain
// in front and an output gain behind; 27 parameters and one program. The shell answers the
// parameter texts, the program and the identity.
//
// Threads: the host calls the parameter, program and sample-rate operations from its
// user-interface thread, and may also set parameters from its audio thread between blocks, or
// from two threads at once. Each call stores its value (atomic) and the change is applied by one
// thread at a time (ChangeCombiner): a caller that finds another applying returns at once and
// the applier takes its change too, so no caller waits and the engines' setters never run twice
// at once. The audio callbacks take no lock and never wait.
class VST_ZRVT : public VSTWrapper
{
public:
    // Parameter indices.
    enum Parameter
    {
        kInputLevel = 0,
        kChannel,
        kCleanGain,
        kCleanBright,
        kCleanBass,
        kCleanMids,
        kCleanTreble,
        kCleanVolume,
        kRhythmGain,
        kRhythmBright,
        kRhythmBoost,
        kRhythmBass,
        kRhythmMids,
        kRhythmTreble,
        kRhythmVolume,
        kLeadGain,
        kLeadBright,
        kLeadShape,
        kLeadBass,
        kLeadMids,
        kLeadTreble,
        kLeadPresence,
        kLeadVolume,
        kOutputLevel,
        kOversampling,
        kMode,
        kBypass,
        kNumParams
    };

    // Builds both engines (each settles its circuit) and their oversamplers, the program and the
    // parameter objects, and applies the program: Clean, 4x (the engines at 176400 Hz until the
    // host sets its rate), mono, input gain 1, output gain 0.12.
    explicit VST_ZRVT(audioMasterCallback audioMaster);

    // Host rate in Hz: each engine is retuned to its oversampler's factor times it. Rates outside
    // minSampleRate .. maxSampleRate (and NaN) are ignored: the engines keep the rate they have.
    // Returns once the engines run at the new rate.
    void setSampleRate(float fs) override;
    // One block of n frames, two inputs and two outputs (audio thread).
    void processReplacing(float** inputs, float** outputs, VstInt32 n) override;
    void processDoubleReplacing(double** inputs, double** outputs, VstInt32 n) override;

    // Stores the normalised value (limited to 0..1, NaN as 0) in the parameter object and the
    // program, and applies it to both engines, the gains, the mode word or the oversampling
    // factor. Other indices change nothing.
    void setParameter(VstInt32 index, float value) override;

    // What the audio callbacks use: the oversampling factor of both oversamplers.
    unsigned getOversamplingFactor() const { return channels.oversamplingFactor(); }

    static constexpr VstInt32 kUniqueId = fourCharCode('Z', 'R', 'V', 'U');
    // Output level's mapped value (0 to 2) times this is the output gain.
    static constexpr double outputScale = 0.12;
    static constexpr float minSampleRate = 8000.0f;   // Hz
    static constexpr float maxSampleRate = 768000.0f; // Hz

private:
    // The changes ChangeCombiner applies, one bit each.
    enum Change : std::uint32_t
    {
        changeInputGain = 1u << 0,
        changeChannel = 1u << 1,
        changeCleanInterstage = 1u << 2, // Clean Gain, Clean Bright
        changeCleanTonestack = 1u << 3,  // Clean Bass, Mids, Treble, Volume
        changeRhythmInterstage = 1u << 4,
        changeRhythmBoost = 1u << 5,
        changeRhythmTonestack = 1u << 6,
        changeLeadInterstage = 1u << 7,
        changeLeadTonestack = 1u << 8, // Lead Shape, Bass, Mids, Treble, Presence, Volume
        changeOutputGain = 1u << 9,
        changeOversampling = 1u << 10,
        changeMode = 1u << 11,
        changeBypass = 1u << 12,
        changeSampleRate = 1u << 13
    };
    static std::uint32_t changeOf(int index);
    // Applies the changes of `bits` from the current values (the applier's thread).
    void applyChanges(std::uint32_t bits);
    // The current normalised value of a parameter.
    float value(int index) const { return parameters[index]->getRawValue(); }

    OversampledChannelPair<ZRVT> channels; // the engines inside their oversamplers
    std::atomic<float> requestedSampleRate;
    ChangeCombiner changes;
};
