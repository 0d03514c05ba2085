#pragma once

#include <atomic>
#include <cstdint>

#include "pedals/dovrel/DVRL.h"
#include "pedals/shared/PedalEffect.h"
#include "shell/ChangeCombiner.h"
#include "shell/OversampledChannelPair.h"

// Dovrel's one program: the normalised values in program slot order and a name. The slots do not
// follow the parameter indices: slot k holds parameter slotParameter[k].
class VST_DVRLProgram
{
public:
    // The Init values and the name "Init".
    VST_DVRLProgram();

    // The parameter that slot k holds, and the slot that holds parameter index (0 .. 13).
    static int parameterOf(int slot);
    static int slotOf(int index);

    std::atomic<float> values[14];
    char name[24];
};

// Dovrel, the bass amplifier head, as a VST 2.4 effect: two engines (left, and right cloned from
// the left), each inside its own half-band oversampler, with an input gain in front and an
// output gain behind; fourteen parameters and one program.
//
// Threads: the host calls the parameter, program and sample-rate operations from its
// user-interface thread, and may also set parameters from its audio thread between blocks, or
// from two threads at once. Each call stores its value (atomics) and the change is applied by one
// thread at a time (ChangeCombiner): a caller that finds another applying returns at once and
// the applier takes its change too, so no caller waits and the engines' setters never run twice
// at once. The audio callbacks take no lock and never wait. The identity texts and the mode
// rules are PedalEffect's.
class VST_DVRL : public PedalEffect
{
public:
    // Parameter indices.
    enum Parameter
    {
        kBright = 0,
        kDepth,
        kShape,
        kPluginMode,
        kBypass,
        kGain,
        kVolume,
        kLows,
        kMids,
        kTreble,
        kBalance,
        kInputLevel,
        kOutputLevel,
        kOversampling,
        kNumParams
    };

    // Copies the left and right engines from the charged pair that the first effect of the
    // process builds (tables and charge; the right a clone of the left), builds the
    // oversamplers and applies the Init program (factor 4: the engines run at 176400 Hz until the
    // host sets its rate).
    explicit VST_DVRL(audioMasterCallback audioMaster);
    ~VST_DVRL() override;

    // Host rate in Hz: each engine is retuned to its oversampler's factor times it. Rates outside
    // minSampleRate .. maxSampleRate (and NaN) are ignored: the engines stay at the rate they
    // have. Returns once the engines run at the new rate.
    void setSampleRate(float fs) override;
    // One block of n frames, two inputs and two outputs (audio thread).
    void processReplacing(float** inputs, float** outputs, VstInt32 n) override;
    void processDoubleReplacing(double** inputs, double** outputs, VstInt32 n) override;

    // Stores the normalised value (limited to 0..1, NaN as 0) in the program and the current
    // values, and applies it to both engines, the gains, the mode word or the oversampling
    // factor. Other indices change nothing.
    void setParameter(VstInt32 index, float value) override;
    // The current value; 0 for other indices.
    float getParameter(VstInt32 index) override;

    // Makes program the current one and applies its values in slot order.
    void setProgram(VstInt32 program) override;
    // At most 23 characters and the terminator.
    void setProgramName(char* name) override;
    // "Init 1" for the untouched program, otherwise its name.
    void getProgramName(char* name) override;

    // Texts of a parameter; an index without one, or outside 0 .. 13, writes an empty text.
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;

    // Parameter 3 applies the mode rule (setPluginMode), parameter 4 the bypass rule
    // (setPluginBypass).

    // What the audio callbacks use: the mode word, the gains and the oversampling factor.
    unsigned getMode() const { return mode.load(std::memory_order_relaxed); }
    double getInputGain() const { return inputGain.load(std::memory_order_relaxed); }
    double getOutputGain() const { return outputGain.load(std::memory_order_relaxed); }
    unsigned getOversamplingFactor() const { return channels.oversamplingFactor(); }

    static constexpr int kNumPrograms = 1;
    static constexpr const char* kEffectName = "Dovrel v1.0.0";
    static constexpr const char* kProductString = "Dovrel Dovrel v1.0.0";
    static constexpr const char* kVendorString = "Vorlan";
    static constexpr VstInt32 kVendorVersion = 1000;
    static constexpr VstInt32 kUniqueId = fourCharCode('D', 'V', 'R', 'L');
    static constexpr float minSampleRate = 8000.0f;   // Hz
    static constexpr float maxSampleRate = 768000.0f; // Hz

private:
    // The changes ChangeCombiner applies, one bit each.
    enum Change : std::uint32_t
    {
        changeInterstage = 1u << 0, // Gain, Bright
        changeDepth = 1u << 1,
        changeTonestack = 1u << 2, // Shape, Volume, Lows, Mids, Treble, Balance
        changePluginMode = 1u << 3,
        changeBypass = 1u << 4,
        changeInputGain = 1u << 5,
        changeOutputGain = 1u << 6,
        changeOversampling = 1u << 7,
        changeSampleRate = 1u << 8
    };
    static std::uint32_t changeOf(int index);
    // Applies the changes of `bits` from the current values (the applier's thread).
    void applyChanges(std::uint32_t bits);
    float value(int index) const;

    DVRL* const leftEngine;       // a copy of DVRL::chargedLeft(); owned by channels
    OversampledChannelPair<DVRL> channels; // the engines inside their oversamplers
    std::atomic<double> inputGain;
    std::atomic<double> outputGain;
    std::atomic<float> currentValues[kNumParams]; // in program slot order
    VST_DVRLProgram* programs;
    std::atomic<float> requestedSampleRate;
    ChangeCombiner changes;
};
