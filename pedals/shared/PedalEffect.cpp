/*
 * Answers a pedal effect's host queries from its PedalIdentity and keeps the plug-in mode in two
 * atomics. mode is what the host sets through the parameters, and savedMode is the last mono or
 * stereo choice. setPluginBypass switches mode to bypass or back to savedMode, and setPluginMode
 * only writes savedMode while bypass holds. Parameter values map onto oversampling factors and
 * their text, and programs still named Init are shown with their number.
 */
#include "pedals/shared/PedalEffect.h"

#include <cstdio>
#include <cstring>

#include "platform/vst/VstText.h"
#include "shell/PluginMode.h"

PedalEffect::PedalEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams,
                         const PedalIdentity& identity_)
    : AudioEffectX(audioMaster, numPrograms, numParams), mode(PluginModeMono), savedMode(PluginModeMono), identity(identity_)
{
    setNumInputs(2);
    setNumOutputs(2);
    setUniqueID(identity.uniqueId);
    canProcessReplacing(true);
    canDoubleReplacing(true);
}

bool PedalEffect::getEffectName(char* name)
{
    copyTextBounded(name, identity.effectName, kVstMaxEffectNameLen);
    return true;
}

bool PedalEffect::getVendorString(char* text)
{
    copyTextBounded(text, identity.vendorString, kVstMaxVendorStrLen, true);
    return true;
}

bool PedalEffect::getProductString(char* text)
{
    copyTextBounded(text, identity.productString, kVstMaxProductStrLen, true);
    return true;
}

VstInt32 PedalEffect::getVendorVersion()
{
    return identity.vendorVersion;
}

void PedalEffect::setPluginMode(float value)
{
    const std::uint16_t m = value >= 0.5f ? PluginModeStereo : PluginModeMono;
    // While bypassed, only savedMode changes, so leaving bypass restores the latest mono or stereo
    // choice.
    if (mode.load(std::memory_order_relaxed) != PluginModeBypass)
        mode.store(m, std::memory_order_relaxed);
    savedMode.store(m, std::memory_order_relaxed);
}

void PedalEffect::setPluginBypass(float value)
{
    mode.store(value >= 0.5f ? static_cast<std::uint16_t>(PluginModeBypass) : savedMode.load(std::memory_order_relaxed),
               std::memory_order_relaxed);
}

unsigned PedalEffect::oversamplingFactorOf(float v)
{
    const double value = v;
    // Thirds of the range give the factor: 0.2 gives 2, 0.5 gives 4, 0.7 gives 8.
    if (value < 0.3333)
        return 2;
    return value < 0.6666 ? 4 : 8;
}

void PedalEffect::printOversamplingFactor(float v, char* text)
{
    const unsigned factor = oversamplingFactorOf(v);
    copyTextBounded(text, factor == 2 ? "2" : (factor == 4 ? "4" : "8"), kParameterTextSize);
}

void PedalEffect::printProgramName(const char* stored, char* name) const
{
    char numbered[64];
    // Program 0 stored as "Init" is shown as "Init 1".
    if (std::strcmp(stored, "Init") == 0)
    {
        std::snprintf(numbered, sizeof(numbered), "%s %d", stored, static_cast<int>(curProgram) + 1);
        stored = numbered;
    }
    copyTextBounded(name, stored, kVstMaxProgNameLen);
}
