/*
 * Handles the VST 2.x opcodes and passes every other opcode to the base dispatcher, which keeps
 * the lifecycle, program, parameter and editor cases. Texts go through answerText with the limit
 * each query allows. The identity-text virtuals return false by default, which the host sees as 0.
 * The other defaults report no capabilities, let every parameter be automated, and take the
 * category from the synth flag. beginEdit, endEdit and ioChanged report whether the host answered
 * non-zero.
 */
#include "platform/vst/AudioEffectX.h"

#include "platform/vst/AEffEditor.h"

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode)
    {
    case effCanBeAutomated:
        // The index is checked first, so the virtual never sees an out-of-range parameter.
        return isParameterIndex(index) && canParameterBeAutomated(index) ? 1 : 0;

    case effGetProgramNameIndexed:
        if (index < 0)
            return 0;
        // The host's value carries the category and index carries the program; only a negative
        // index is refused here.
        return answerText(ptr, kVstMaxProgNameLen, false, [this, index, value](char* text) {
                   return getProgramNameIndexed(static_cast<VstInt32>(value), index, text);
               })
                   ? 1
                   : 0;

    case effGetPlugCategory:
        return getPlugCategory();

    case effGetEffectName:
        return answerText(ptr, kVstMaxEffectNameLen, false, [this](char* text) { return getEffectName(text); })
                   ? 1
                   : 0;

    case effGetVendorString:
        // The vendor and product strings have the rest of their 64 bytes cleared, unlike the other
        // texts.
        return answerText(ptr, kHostTextSize, true, [this](char* text) { return getVendorString(text); }) ? 1 : 0;

    case effGetProductString:
        return answerText(ptr, kHostTextSize, true, [this](char* text) { return getProductString(text); }) ? 1 : 0;

    case effGetVendorVersion:
        return getVendorVersion();

    case effCanDo:
    {
        if (ptr == nullptr)
            return 0;
        // The feature name is copied into a bounded local buffer, so canDo gets a terminated
        // string even when the host's string is not.
        char feature[kHostTextSize];
        copyTextBounded(feature, static_cast<const char*>(ptr), sizeof(feature));
        return canDo(feature);
    }

    case effGetTailSize:
        return getGetTailSize();

    case effGetVstVersion:
        return getVstVersion();

    case effEditKeyDown:
    case effEditKeyUp:
    {
        if (editor == nullptr)
            return 0;
        VstKeyCode key;
        key.character = index;
        key.virt = static_cast<unsigned char>(value);
        // A modifier outside 0..255, or NaN, becomes 0, avoiding an undefined float-to-byte
        // conversion.
        key.modifier = opt >= 0.0f && opt < 256.0f ? static_cast<unsigned char>(opt) : 0;
        const bool used = opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key);
        return used ? 1 : 0;
    }

    case effSetEditKnobMode:
        return editor != nullptr && editor->setKnobMode(static_cast<VstInt32>(value)) ? 1 : 0;

    case effStartProcess:
        return startProcess();

    case effStopProcess:
        return stopProcess();

    case effSetProcessPrecision:
        // 32-bit is always accepted; 64-bit only while canDoubleReplacing has set its flag.
        if (value == kVstProcessPrecision32)
            return 1;
        return value == kVstProcessPrecision64 && (cEffect.flags & effFlagsCanDoubleReplacing) != 0 ? 1 : 0;

    default:
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

bool AudioEffectX::getProgramNameIndexed(VstInt32, VstInt32, char*)
{
    return false;
}

bool AudioEffectX::getEffectName(char*)
{
    return false;
}

bool AudioEffectX::getVendorString(char*)
{
    return false;
}

bool AudioEffectX::getProductString(char*)
{
    return false;
}

VstInt32 AudioEffectX::canDo(char*)
{
    return 0;
}

VstInt32 AudioEffectX::getPlugCategory()
{
    return (cEffect.flags & effFlagsIsSynth) != 0 ? kPlugCategSynth : kPlugCategEffect;
}

bool AudioEffectX::canParameterBeAutomated(VstInt32)
{
    return true;
}

bool AudioEffectX::beginEdit(VstInt32 index)
{
    return callHost(audioMasterBeginEdit, index) != 0;
}

bool AudioEffectX::endEdit(VstInt32 index)
{
    return callHost(audioMasterEndEdit, index) != 0;
}

bool AudioEffectX::ioChanged()
{
    return callHost(audioMasterIOChanged) != 0;
}
