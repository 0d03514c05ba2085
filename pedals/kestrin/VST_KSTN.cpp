/*
 * Connects the host's parameter, program and audio calls to the Kestrin engines held in channels.
 * Each parameter value is clamped and stored both in the current program (at slotOf's slot) and in
 * values. It is then forwarded to every engine, or to the mode, bypass or oversampling factor, and
 * to the editor. Programs are applied by replaying their stored values through setParameter.
 */
#include "pedals/kestrin/VST_KSTN.h"

#include <cstring>

#include "pedals/kestrin/KSTN_GUI.h"
#include "platform/vst/PluginEntry.h"
#include "src/utils/MathUtils.h"

namespace
{
const char* const parameterNames[VST_KSTN::kNumParams] = {
    "Input Level", "Drive", "Tone", "Level", "Asym.", "Fat", "In Buffer", "Out Buffer", "Plugin Mode", "Bypass",
    "Oversampling"};

// Init values by parameter index.
const float initValues[VST_KSTN::kNumParams] = {0.5f, 0.0f, 0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f};

const PedalIdentity kestrinIdentity = {VST_KSTN::kUniqueId, VST_KSTN::kEffectName, VST_KSTN::kProductString,
                                      VST_KSTN::kVendorString, VST_KSTN::kVendorVersion};
} // namespace

VST_KSTNProgram::VST_KSTNProgram()
{
    // Zeroed before the init values are placed, so that every slot of the array holds a value.
    for (std::atomic<float>& value : values)
        value.store(0.0f, std::memory_order_relaxed);
    for (int index = 0; index < VST_KSTN::kNumParams; ++index)
        values[slotOf(index)] = initValues[index];
    std::memset(name, 0, sizeof(name));
    std::strcpy(name, "Init");
}

int VST_KSTNProgram::slotOf(int index)
{
    // Drive and the parameters after it come first: index 1 (Drive) goes to slot 0 and index 9
    // (Bypass) to slot 8. Input Level and Oversampling go to slots 10 and 11.
    if (index == VST_KSTN::kInputLevel)
        return 10;
    if (index == VST_KSTN::kOversampling)
        return 11;
    return index - 1;
}

VST_KSTN::VST_KSTN(audioMasterCallback audioMaster)
    : PedalEffect(audioMaster, kNumPrograms, kNumParams, kestrinIdentity), values(), programs(nullptr), inputGain(1.0)
{
    programs = new VST_KSTNProgram[kNumPrograms];
    for (int index = 0; index < kNumParams; ++index)
        values[index] = initValues[index];

    // Applying program 0 runs every parameter through setParameter, which first sets up the
    // engines, the gain and the mode.
    setProgram(0);
    setEditor(new KSTN_GUI(this));
}

VST_KSTN::~VST_KSTN()
{
    delete[] programs;
}

void VST_KSTN::setSampleRate(float fs)
{
    AudioEffectX::setSampleRate(fs);
    channels.setSampleRate(fs);
}

void VST_KSTN::processReplacing(float** inputs, float** outputs, VstInt32 n)
{
    // Mode and input gain are read once here, so a whole block runs with one setting of each.
    channels.process(mode.load(std::memory_order_relaxed), inputGain.load(std::memory_order_relaxed), inputs,
                     outputs, n);
}

void VST_KSTN::processDoubleReplacing(double** inputs, double** outputs, VstInt32 n)
{
    channels.process(mode.load(std::memory_order_relaxed), inputGain.load(std::memory_order_relaxed), inputs,
                     outputs, n);
}

void VST_KSTN::setParameter(VstInt32 index, float value)
{
    if (index < 0 || index >= kNumParams)
        return;
    // Hosts and programs may hand over anything; the tapers and switches take 0..1.
    const float v = static_cast<float>(MathUtils::Clipping::clampNormalised(value));
    // Written to the current program as well, so that the program keeps the last value set for it.
    programs[curProgram.load(std::memory_order_relaxed)].values[VST_KSTNProgram::slotOf(index)].store(
        v, std::memory_order_relaxed);
    // values is stored before the switch because the Tone and Level case reads both of them from
    // it.
    values[index].store(v, std::memory_order_relaxed);
    switch (index)
    {
    case kInputLevel:
        inputGain.store(2.0 * v, std::memory_order_relaxed);
        break;
    case kDrive:
        channels.forEachEngine([v](KSTN& engine) { engine.setParameterDrive(v); });
        break;
    case kTone:
    case kLevel:
        // Tone and Level travel together: changing either one sends the current value of both,
        // since setParameterToneLevel takes them as a pair.
        channels.forEachEngine([this](KSTN& engine) {
            engine.setParameterToneLevel(values[kTone].load(std::memory_order_relaxed),
                                         values[kLevel].load(std::memory_order_relaxed));
        });
        break;
    case kAsym:
        channels.forEachEngine([v](KSTN& engine) { engine.setParameterClippingType(v); });
        break;
    case kFat:
        channels.forEachEngine([v](KSTN& engine) { engine.setParameterFatMode(v); });
        break;
    case kInBuffer:
        channels.forEachEngine([v](KSTN& engine) { engine.setParameterInputBuffer(v); });
        break;
    case kOutBuffer:
        channels.forEachEngine([v](KSTN& engine) { engine.setParameterOutputBuffer(v); });
        break;
    case kPluginMode:
        setPluginMode(v);
        break;
    case kBypass:
        setPluginBypass(v);
        break;
    case kOversampling:
        channels.setOversamplingFactor(oversamplingFactorOf(v));
        break;
    default:
        break;
    }
    // Stored there and shown at the editor's next idle, whichever thread this is.
    if (editor != nullptr)
        static_cast<AEffGUIEditor*>(editor)->setParameter(index, v);
}

float VST_KSTN::getParameter(VstInt32 index)
{
    return index >= 0 && index < kNumParams ? values[index].load(std::memory_order_relaxed) : 0.0f;
}

void VST_KSTN::setProgram(VstInt32 program)
{
    if (program < 0 || program >= kNumPrograms)
        return;
    // curProgram is set first, so that the setParameter calls below write each value back into
    // this same program.
    curProgram = program;
    const VST_KSTNProgram& current = programs[program];
    auto valueOf = [&current](int index) {
        return current.values[VST_KSTNProgram::slotOf(index)].load(std::memory_order_relaxed);
    };
    // The loop covers the contiguous indices from Drive to Bypass. Input Level and Oversampling
    // lie outside that range and are applied after it.
    for (int index = kDrive; index <= kBypass; ++index)
        setParameter(index, valueOf(index));
    setParameter(kInputLevel, valueOf(kInputLevel));
    setParameter(kOversampling, valueOf(kOversampling));
}

void VST_KSTN::setProgramName(char* name)
{
    copyTextBounded(programs[curProgram].name, name, sizeof(programs[curProgram].name));
}

void VST_KSTN::getProgramName(char* name)
{
    printProgramName(programs[curProgram].name, name);
}

void VST_KSTN::getParameterLabel(VstInt32 index, char* label)
{
    // Input Level and Oversampling are factors and get the unit x; every other parameter has none.
    const bool hasLabel = index == kInputLevel || index == kOversampling;
    copyTextBounded(label, hasLabel ? "x" : "", kParameterTextSize);
}

void VST_KSTN::getParameterDisplay(VstInt32 index, char* text)
{
    if (index < 0 || index >= kNumParams)
    {
        copyTextBounded(text, "", kParameterTextSize);
        return;
    }
    const float v = values[index].load(std::memory_order_relaxed);
    switch (index)
    {
    case kInputLevel:
        // Shown as the gain it sets, from 0 to 2. Drive, Tone and Level are shown on a 0 to 10
        // scale, so 0.5 reads 5.
        float2string(2.0f * v, text, 4);
        break;
    case kDrive:
    case kTone:
    case kLevel:
        float2string(10.0f * v, text, 4);
        break;
    case kPluginMode:
        copyTextBounded(text, isOn(v) ? "Stereo" : "Mono", kParameterTextSize);
        break;
    case kOversampling:
        printOversamplingFactor(v, text);
        break;
    default:
        copyTextBounded(text, isOn(v) ? "On" : "Off", kParameterTextSize);
        break;
    }
}

void VST_KSTN::getParameterName(VstInt32 index, char* text)
{
    copyTextBounded(text, index >= 0 && index < kNumParams ? parameterNames[index] : "", kParameterTextSize);
}

AudioEffect* createEffectInstance(audioMasterCallback audioMaster)
{
    return new VST_KSTN(audioMaster);
}
