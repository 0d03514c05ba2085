#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/vst/AudioEffectX.h"

// What a pedal effect tells its host about itself.
struct PedalIdentity
{
    VstInt32 uniqueId;         // four-character VST unique ID
    const char* effectName;    // at most 31 bytes reach the host
    const char* productString; // at most 63 bytes reach the host
    const char* vendorString;  // at most 63 bytes reach the host
    VstInt32 vendorVersion;    // version a.b.c as 1000a + 100b + 10c
};

// What the pedal effects that keep their own programs and parameter values (Kestrin, Dovrel)
// share: two inputs and two outputs in both precisions, the identity texts, the mode
// word with its bypass rule, and the rules their parameter texts and the Oversampling parameter
// follow. The product stores its values, applies them and answers the parameter texts.
class PedalEffect : public AudioEffectX
{
public:
    // Builds the effect record: numPrograms programs, numParams parameters, 2 inputs, 2 outputs,
    // the unique ID, float and double processing; mono.
    PedalEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams,
                const PedalIdentity& identity);

    // The effect name in at most 32 bytes, the vendor and product strings in exactly 64 bytes,
    // zero-filled after the text.
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override;

    // The mode rule: stereo for value >= 0.5, else mono; while bypassed only the saved mode
    // changes.
    void setPluginMode(float value);
    // The bypass rule: bypass for value >= 0.5, else back to the saved mode.
    void setPluginBypass(float value);

protected:
    // Bytes, terminator included, of the parameter names, labels and display texts: what the host
    // boundary hands on (hosts pass buffers larger than the nominal 8 characters).
    static constexpr std::size_t kParameterTextSize = AudioEffect::kHostTextSize;

    // A switch is on from 0.5.
    static bool isOn(float v) { return v >= 0.5f; }
    // Oversampling factor of a normalised value: 2 below 0.3333, 4 below 0.6666, else 8, the
    // thresholds compared in double precision.
    static unsigned oversamplingFactorOf(float v);
    // The factor that value selects as its display text: "2", "4" or "8".
    static void printOversamplingFactor(float v, char* text);
    // The stored name of the current program as the host sees it: "Init" is shown as
    // "Init <program number>".
    void printProgramName(const char* stored, char* name) const;

    // Written by whichever thread sets the mode parameters, read by the audio thread whole.
    std::atomic<std::uint16_t> mode;
    std::atomic<std::uint16_t> savedMode;

private:
    const PedalIdentity identity;
};
