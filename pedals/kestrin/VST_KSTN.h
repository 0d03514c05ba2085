#pragma once

#include <atomic>
#include <cstdint>

#include "pedals/kestrin/KSTN.h"
#include "pedals/shared/PedalEffect.h"
#include "shell/OversampledChannelPair.h"

// Kestrin's one program: the normalised values in program slots and a name. Slots 0 to 8
// hold parameters 1 to 9, slot 10 parameter 0 and slot 11 parameter 10; slot 9 is unused.
// A value is stored by whichever thread sets its parameter: each is an atomic float.
class VST_KSTNProgram
{
public:
    // The Init values and the name "Init".
    VST_KSTNProgram();

    // The slot of parameter index (0 .. 10).
    static int slotOf(int index);

    std::atomic<float> values[12];
    char name[24];
};

// Kestrin, the overdrive pedal, as a VST 2.4 effect: two channel engines (left, right), each
// inside its own half-band oversampler, eleven parameters and one program. Parameter, program
// and sample-rate calls come from the host's user-interface thread, the audio callbacks from
// its audio thread; no lock is taken. The identity texts and the mode rules are PedalEffect's.
class VST_KSTN : public PedalEffect
{
public:
    // Parameter indices.
    enum Parameter
    {
        kInputLevel = 0,
        kDrive,
        kTone,
        kLevel,
        kAsym,
        kFat,
        kInBuffer,
        kOutBuffer,
        kPluginMode,
        kBypass,
        kOversampling,
        kNumParams
    };

    // Builds the engines and oversamplers and applies the Init program.
    explicit VST_KSTN(audioMasterCallback audioMaster);
    ~VST_KSTN() override;

    // Host rate in Hz: each engine is retuned to its oversampler's factor times it.
    void setSampleRate(float fs) override;
    // One block of n frames, two inputs and two outputs (audio thread).
    void processReplacing(float** inputs, float** outputs, VstInt32 n) override;
    void processDoubleReplacing(double** inputs, double** outputs, VstInt32 n) override;

    // Stores the normalised value (limited to 0..1, NaN as 0) in the program and the effect's
    // copy and applies it to both engines or to the effect. Other indices change nothing.
    void setParameter(VstInt32 index, float value) override;
    // The effect's copy of the value; 0 for other indices.
    float getParameter(VstInt32 index) override;

    // Makes program the current one and applies its values: indices 1 to 9, then 0, then 10.
    void setProgram(VstInt32 program) override;
    // At most 23 characters and the terminator.
    void setProgramName(char* name) override;
    // "Init 1" for the untouched program, otherwise its name.
    void getProgramName(char* name) override;

    // Texts of a parameter; an index without one, or outside 0 .. 10, writes an empty text.
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;

    static constexpr int kNumPrograms = 1;
    static constexpr const char* kEffectName = "Kestrin v1.5.2";
    static constexpr const char* kProductString = "Kestrin Dunmarrow Overdrive v1.5.2";
    static constexpr const char* kVendorString = "Vorlan";
    static constexpr VstInt32 kVendorVersion = 1520;
    static constexpr VstInt32 kUniqueId = fourCharCode('K', 'S', 'V', 'R');

private:
    OversampledChannelPair<KSTN> channels; // the engines inside their oversamplers
    // The effect's copy, by parameter index: written by whichever thread sets a parameter, read
    // by others (getParameter, the texts, the tone pair), so each is an atomic float.
    std::atomic<float> values[kNumParams];
    VST_KSTNProgram* programs;
    std::atomic<double> inputGain;
};
