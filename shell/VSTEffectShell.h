#pragma once

#include "platform/vst/AudioEffectX.h"
#include "shell/PluginMode.h"
#include "shell/VSTParameter.h"
#include "shell/VSTProgram.h"

#include <atomic>
#include <cstdint>

// The per-product constants a shell is built with.
struct PlugInIdentity
{
    int numParameters;       // N: parameter objects, values per program
    VstInt32 uniqueID;       // four-character VST unique ID
    const char* effectName;  // at most 31 bytes reach the host
    const char* productString; // at most 63 bytes reach the host
    const char* vendorString;  // at most 63 bytes reach the host
    VstInt32 vendorVersion;  // version a.b.c as 1000a + 100b + 10c
};

// The earlier generation's VST effect shell, the part its first form (VSTWrapper in
// shell/VSTWrapper.h) and Quillon's revision (poweramp/shell/VSTWrapper.h) share: two inputs
// and two outputs, float and double processing, N parameter objects, the product's programs,
// the host-facing texts and identity, the bypass/mono/stereo mode and the input and output
// gains that the product's processing path applies.
//
// The product's constructor fills `parameters` (N empty slots made here),
// makes its programs with createPrograms<PlugInProgram>(), applies program 0
// through setProgram and attaches its editor. The product provides
// setParameter (which stores the value in currentProgram(), hands it to the
// parameter object and applies it); the audio callbacks are the product's in
// the first form and the revision's own in the revision.
class VSTEffectShell : public AudioEffectX
{
public:
    // Builds the effect record for the host callback: 1 program, N parameters,
    // 2 inputs, 2 outputs, the unique ID, float and double processing; mono,
    // both gains 1.
    VSTEffectShell(audioMasterCallback audioMaster, const PlugInIdentity& identity);
    // Deletes every program and parameter object; the base then deletes the editor.
    ~VSTEffectShell() override;

    // The parameter's stored normalised value in single precision; 0 for an
    // index outside 0..N-1 (user-interface thread).
    float getParameter(VstInt32 index) override;
    // Calls setParameter(k, value k of that program) for k = 0..N-1 in order;
    // the current program index stays. An unknown program changes nothing.
    void setProgram(VstInt32 index) override;
    // Renames the current program: at most 23 bytes and the terminator.
    void setProgramName(char* name) override;
    // The current program's name; "Init" is shown as "Init <program number>".
    void getProgramName(char* name) override;
    // The parameter's unit label, name and display text (at most
    // VSTParameter::textSize bytes); an empty text for an unknown index.
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    // Identity texts: the effect name in at most 32 bytes, the vendor and
    // product strings in exactly 64 bytes, zero-filled after the text.
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override;

    // Mono below 0.5 (and for NaN), stereo from 0.5; while bypassed only the
    // mode to return to changes (user-interface thread).
    virtual void setPluginMode(float value);
    // Bypass from 0.5; below, back to the saved mode (user-interface thread).
    virtual void setPluginBypass(float value);

    // The program the host has selected; null before the product made its programs.
    VSTProgram* currentProgram();

    // Written by the user-interface thread, read by the audio thread whole.
    std::atomic<double> inputGain;
    std::atomic<double> outputGain;
    std::atomic<std::uint16_t> mode;
    std::atomic<std::uint16_t> savedMode;
    // numPrograms programs, each owned and deleted through its virtual destructor.
    VSTProgram** programs;
    // N parameter objects, owned; empty slots are skipped.
    VSTParameter** parameters;

protected:
    // Makes every program as a Program (the product's PlugInProgram); programs
    // made before are deleted. Constructor only.
    template <class Program>
    void createPrograms()
    {
        for (VstInt32 i = 0; i < numPrograms; ++i)
        {
            delete programs[i];
            programs[i] = new Program();
        }
    }

    // The parameter object at index, or null when there is none.
    VSTParameter* parameterAt(VstInt32 index) const;

private:
    // The parameter's text through one of its print operations; empty for an unknown index.
    void printParameterText(VstInt32 index, char* text, void (VSTParameter::*print)(char*));

    // Private, so that a product's own constant of this name is never taken
    // for it by mistake.
    const PlugInIdentity identity;
};
