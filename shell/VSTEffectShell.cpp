/*
 * Answers the host's queries for the shared shell. Parameter queries reach the owned parameter
 * objects through parameterAt, and program queries reach the owned programs through
 * currentProgram. setProgram replays a program's stored values through the product's setParameter.
 * mode and savedMode keep bypass apart from the mono/stereo choice, so leaving bypass restores
 * that choice.
 */
#include "shell/VSTEffectShell.h"

#include "platform/vst/VstText.h"

#include <cstdio>
#include <cstring>

// A negative parameter count from the identity is passed on as 0, so the parameter array below may
// have no slots.
VSTEffectShell::VSTEffectShell(audioMasterCallback audioMaster, const PlugInIdentity& identity_)
    : AudioEffectX(audioMaster, 1, identity_.numParameters > 0 ? identity_.numParameters : 0), inputGain(1.0),
      outputGain(1.0), mode(PluginModeMono), savedMode(PluginModeMono), programs(nullptr), parameters(nullptr),
      identity(identity_)
{
    setNumInputs(2);
    setNumOutputs(2);
    setUniqueID(identity.uniqueID);
    canProcessReplacing(true);
    canDoubleReplacing(true);
    // The trailing () sets every slot to null, which currentProgram, parameterAt and the
    // destructor rely on until the product fills the slots.
    programs = new VSTProgram*[static_cast<std::size_t>(numPrograms)]();
    parameters = new VSTParameter*[static_cast<std::size_t>(numParams)]();
}

VSTEffectShell::~VSTEffectShell()
{
    // Programs are deleted through VSTProgram's virtual destructor, so the product's derived
    // programs are destroyed whole; delete skips null slots.
    for (VstInt32 i = numPrograms - 1; i >= 0; --i)
        delete programs[i];
    delete[] programs;
    for (VstInt32 k = 0; k < numParams; ++k)
    {
        delete parameters[k];
        parameters[k] = nullptr;
    }
    delete[] parameters;
    programs = nullptr;
    parameters = nullptr;
}

VSTParameter* VSTEffectShell::parameterAt(VstInt32 index) const
{
    return isParameterIndex(index) ? parameters[index] : nullptr;
}

VSTProgram* VSTEffectShell::currentProgram()
{
    const VstInt32 current = curProgram.load(std::memory_order_relaxed);
    // An index outside 0..numPrograms-1 gives null, and so does a slot the product has not filled.
    return current >= 0 && current < numPrograms ? programs[current] : nullptr;
}

float VSTEffectShell::getParameter(VstInt32 index)
{
    VSTParameter* parameter = parameterAt(index);
    return parameter != nullptr ? parameter->getRawValue() : 0.0f;
}

void VSTEffectShell::setProgram(VstInt32 index)
{
    if (index < 0 || index >= numPrograms || programs[index] == nullptr)
        return;
    const VSTProgram& program = *programs[index];
    // Stops at the shorter of the parameter count and the program's value count, so a program with
    // fewer values leaves the remaining parameters as they are.
    for (VstInt32 k = 0; k < numParams && k < program.count; ++k)
        setParameter(k, program.values[k].load(std::memory_order_relaxed));
}

void VSTEffectShell::setProgramName(char* name)
{
    VSTProgram* program = currentProgram();
    if (program != nullptr && name != nullptr)
        copyTextBounded(program->name, name, VSTProgram::nameSize);
}

void VSTEffectShell::getProgramName(char* name)
{
    if (name == nullptr)
        return;
    const VSTProgram* program = currentProgram();
    if (program == nullptr)
        name[0] = '\0';
    else if (std::strcmp(program->name, "Init") == 0)
    {
        // Room for the whole name, a blank and any program number, then cut to the host's field.
        char shown[VSTProgram::nameSize + 16];
        // For program index 0 named "Init" this gives "Init 1"; the 40-byte buffer holds a
        // 23-character name, the blank, any int and the terminator.
        std::snprintf(shown, sizeof shown, "%s %d", program->name, static_cast<int>(curProgram) + 1);
        copyTextBounded(name, shown, kVstMaxProgNameLen);
    }
    else
        copyTextBounded(name, program->name, kVstMaxProgNameLen);
}

void VSTEffectShell::printParameterText(VstInt32 index, char* text, void (VSTParameter::*print)(char*))
{
    VSTParameter* parameter = parameterAt(index);
    // Calling through the member pointer still dispatches virtually, so a switch writes its item
    // text rather than a number.
    if (parameter != nullptr)
        (parameter->*print)(text);
    else if (text != nullptr)
        text[0] = '\0';
}

void VSTEffectShell::getParameterLabel(VstInt32 index, char* label)
{
    printParameterText(index, label, &VSTParameter::printLabel);
}

void VSTEffectShell::getParameterDisplay(VstInt32 index, char* text)
{
    printParameterText(index, text, &VSTParameter::printValue);
}

void VSTEffectShell::getParameterName(VstInt32 index, char* text)
{
    printParameterText(index, text, &VSTParameter::printName);
}

bool VSTEffectShell::getEffectName(char* name)
{
    copyTextBounded(name, identity.effectName, kVstMaxEffectNameLen);
    return true;
}

bool VSTEffectShell::getVendorString(char* text)
{
    copyTextBounded(text, identity.vendorString, kVstMaxVendorStrLen, true);
    return true;
}

bool VSTEffectShell::getProductString(char* text)
{
    copyTextBounded(text, identity.productString, kVstMaxProductStrLen, true);
    return true;
}

VstInt32 VSTEffectShell::getVendorVersion()
{
    return identity.vendorVersion;
}

void VSTEffectShell::setPluginMode(float value)
{
    // A NaN fails the comparison and counts as mono.
    const std::uint16_t chosen = value >= 0.5f ? PluginModeStereo : PluginModeMono;
    if (mode != PluginModeBypass)
        mode = chosen;
    // Example: in stereo, bypass on, then setPluginMode(0) leaves mode bypassed and savedMode
    // mono, so bypass off returns to mono.
    savedMode = chosen;
}

void VSTEffectShell::setPluginBypass(float value)
{
    mode = value >= 0.5f ? static_cast<std::uint16_t>(PluginModeBypass) : savedMode.load();
}
