// The VST 2.x extensions of the effect base: identity texts, indexed program names,
// capabilities, tail size, edit gestures and I/O change reports towards the host.
#pragma once

#include "platform/vst/AudioEffect.h"

class AudioEffectX : public AudioEffect
{
public:
    AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
        : AudioEffect(audioMaster, numPrograms, numParams)
    {
    }

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    // Name of program `index` in `category` (-1 for all) into text; false when there is no
    // such program. Indices are passed on unchecked beyond being non-negative, so an effect
    // may answer for more programs than it declared.
    virtual bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text);
    // Identity texts; the boundary hands on at most 32 bytes of the effect name and 64 of
    // the vendor and product strings (terminator included). Each answers true when written.
    virtual bool getEffectName(char* name);
    virtual bool getVendorString(char* text);
    virtual bool getProductString(char* text);
    virtual VstInt32 getVendorVersion() { return 0; }
    // Host asks for a feature by name: 1 yes, -1 no, 0 do not know.
    virtual VstInt32 canDo(char* text);
    virtual VstInt32 getPlugCategory();
    // Samples of output after the input stops: 0 unknown, 1 none.
    virtual VstInt32 getGetTailSize() { return 0; }
    virtual bool canParameterBeAutomated(VstInt32 index);
    virtual VstInt32 getVstVersion() { return kVstVersion; }
    // Called by the host around a run of process calls (audio may start right after).
    virtual VstInt32 startProcess() { return 0; }
    virtual VstInt32 stopProcess() { return 0; }

    // Sets or clears the instrument flag.
    virtual void isSynth(bool state = true) { setFlag(effFlagsIsSynth, state); }
    // Silent input gives silent output (sets or clears the no-sound-in-stop flag).
    virtual void noTail(bool state = true) { setFlag(effFlagsNoSoundInStop, state); }

    // Gesture on parameter index begins / ends (the editor's mouse down / up).
    virtual bool beginEdit(VstInt32 index);
    virtual bool endEdit(VstInt32 index);
    // Tells the host that the I/O counts or the initial delay changed; true when re-read.
    virtual bool ioChanged();
};
