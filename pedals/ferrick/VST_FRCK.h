#pragma once

#include "pedals/ferrick/FRCK.h"
#include "shell/OversampledChannelPair.h"
#include "shell/VSTWrapper.h"

// Ferrick's one program: the Init values and the name "Init".
class PlugInProgram : public VSTProgram
{
public:
    PlugInProgram();
};

// Ferrick, the booster and overdrive pedal, as a VST 2.4 effect on the shell: two channel
// engines (left, right), each inside its own half-band oversampler, ten parameters and one
// program. The shell answers the parameter texts, programs and identity. Parameter and
// sample-rate calls come from the host's user-interface thread, the audio callbacks from its
// audio thread; no lock is taken.
class VST_FRCK : public VSTWrapper
{
public:
    // Parameter indices.
    enum Parameter
    {
        kInputLevel = 0,
        kDrive,
        kTone,
        kLevel,
        kSweep,
        kBoost,
        kBoostLevel,
        kOversampling,
        kMode,
        kBypass,
        kNumParams
    };

    // Builds the engines, oversamplers, parameter objects and program, and applies the program.
    explicit VST_FRCK(audioMasterCallback audioMaster);

    // Host rate in Hz: each engine is retuned to its oversampler's factor times it.
    void setSampleRate(float fs) override;
    // One block of n frames, two inputs and two outputs (audio thread).
    void processReplacing(float** inputs, float** outputs, VstInt32 n) override;
    void processDoubleReplacing(double** inputs, double** outputs, VstInt32 n) override;

    // Stores the normalised value (limited to 0..1, NaN as 0) in the parameter object and the
    // program and applies it to both engines or to the effect. Other indices change nothing.
    void setParameter(VstInt32 index, float value) override;

    static constexpr VstInt32 kUniqueId = fourCharCode('F', 'R', 'C', 'K');

private:
    // The current normalised value of a parameter.
    float valueOf(Parameter index) const { return parameters[index]->getRawValue(); }

    OversampledChannelPair<FRCK> channels; // the engines inside their oversamplers
};
