/*
 * Connects Dovrel's two engines to the VST 2.4 host. Each parameter call clamps its value and
 * stores it twice: in the current program and in currentValues. Both are indexed by program slot,
 * not by parameter index. The call then asks the ChangeCombiner to apply the matching change bit.
 * applyChanges reads the latest stored values rather than the ones passed in, so changes merged
 * from several callers still reach both engines, the gains, the mode or the oversampling factor
 * whole. The audio callbacks only read atomics and hand them to the channel pair, and the display
 * texts scale the normalised values for the host.
 */
#include "pedals/dovrel/VST_DVRL.h"

#include <cmath>
#include <cstring>

#include "pedals/dovrel/DVRL_GUI.h"
#include "platform/vst/PluginEntry.h"
#include "src/utils/MathUtils.h"

namespace
{
// Indexed by parameter index (the Parameter enum), unlike the program values and currentValues.
const char* const parameterNames[VST_DVRL::kNumParams] = {
    "Bright", "Depth",   "Shape",   "Plugin Mode", "Bypass",      "Gain",         "Volume",
    "Lows",   "Mids",    "Treble",  "Balance",     "Input Level", "Output Level", "Oversampling"};

// Init values by parameter index.
const float initValues[VST_DVRL::kNumParams] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f,
                                                0.5f, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f, 0.5f};

// The parameter each program slot holds.
const int slotParameter[VST_DVRL::kNumParams] = {0, 1, 2, 5, 7, 8, 9, 10, 6, 3, 4, 11, 12, 13};

const PedalIdentity dovrelIdentity = {VST_DVRL::kUniqueId, VST_DVRL::kEffectName, VST_DVRL::kProductString,
                                     VST_DVRL::kVendorString, VST_DVRL::kVendorVersion};
} // namespace

VST_DVRLProgram::VST_DVRLProgram()
{
    for (int slot = 0; slot < VST_DVRL::kNumParams; ++slot)
        values[slot].store(initValues[parameterOf(slot)], std::memory_order_relaxed);
    std::memset(name, 0, sizeof(name));
    std::strcpy(name, "Init");
}

int VST_DVRLProgram::parameterOf(int slot)
{
    return slotParameter[slot];
}

int VST_DVRLProgram::slotOf(int index)
{
    // Linear search over the fourteen entries; index 5 returns slot 3. It returns -1 for an index
    // no slot holds, so callers check the range first.
    for (int slot = 0; slot < VST_DVRL::kNumParams; ++slot)
        if (slotParameter[slot] == index)
            return slot;
    return -1;
}

VST_DVRL::VST_DVRL(audioMasterCallback audioMaster)
    : PedalEffect(audioMaster, kNumPrograms, kNumParams, dovrelIdentity), leftEngine(new DVRL(true, 44100.0)),
      channels(leftEngine, leftEngine->clone()), inputGain(0.0), outputGain(0.0), programs(nullptr),
      requestedSampleRate(44100.0f)
{
    programs = new VST_DVRLProgram[kNumPrograms];
    // Copies the Init values into currentValues before setProgram(0). Each setParameter call that
    // setProgram makes triggers applyChanges, which also reads sibling values (setting Bright
    // reads Gain), and those values would otherwise not be stored yet.
    for (int slot = 0; slot < kNumParams; ++slot)
        currentValues[slot].store(programs[0].values[slot].load(std::memory_order_relaxed), std::memory_order_relaxed);
    setProgram(0);
    setEditor(new DVRL_GUI(this));
}

VST_DVRL::~VST_DVRL()
{
    delete[] programs;
    programs = nullptr;
}

void VST_DVRL::setSampleRate(float fs)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is rejected as
    // well.
    if (!(fs >= minSampleRate && fs <= maxSampleRate))
        return;
    requestedSampleRate.store(fs, std::memory_order_relaxed);
    // Unlike setParameter, this call waits until the change is applied, so the engines run at the
    // new rate when it returns.
    changes.requestAndWait(changeSampleRate, [this](std::uint32_t bits) { applyChanges(bits); });
}

void VST_DVRL::processReplacing(float** inputs, float** outputs, VstInt32 n)
{
    channels.process(mode.load(std::memory_order_relaxed), inputGain.load(std::memory_order_relaxed), inputs,
                     outputs, n, outputGain.load(std::memory_order_relaxed));
}

void VST_DVRL::processDoubleReplacing(double** inputs, double** outputs, VstInt32 n)
{
    channels.process(mode.load(std::memory_order_relaxed), inputGain.load(std::memory_order_relaxed), inputs,
                     outputs, n, outputGain.load(std::memory_order_relaxed));
}

std::uint32_t VST_DVRL::changeOf(int index)
{
    switch (index)
    {
    // Bright and Gain share one bit because updateInterstage12 takes both values.
    case kBright:
    case kGain:
        return changeInterstage;
    case kDepth:
        return changeDepth;
    case kPluginMode:
        return changePluginMode;
    case kBypass:
        return changeBypass;
    case kInputLevel:
        return changeInputGain;
    case kOutputLevel:
        return changeOutputGain;
    case kOversampling:
        return changeOversampling;
    default:
        // Shape, Volume, Lows, Mids, Treble and Balance all retune the tone stack together.
        return changeTonestack;
    }
}

float VST_DVRL::value(int index) const
{
    // Translates the parameter index to its slot; every caller checks that the index is in range
    // first.
    return currentValues[VST_DVRLProgram::slotOf(index)].load(std::memory_order_relaxed);
}

void VST_DVRL::setParameter(VstInt32 index, float v)
{
    if (index < 0 || index >= kNumParams)
        return;
    // Hosts and programs may hand over anything; the tapers and switches take 0..1.
    const float clamped = static_cast<float>(MathUtils::Clipping::clampNormalised(v));
    const int slot = VST_DVRLProgram::slotOf(index);
    programs[curProgram].values[slot].store(clamped, std::memory_order_relaxed);
    currentValues[slot].store(clamped, std::memory_order_relaxed);
    // request does not wait: if another thread is applying, that thread picks up this bit. Because
    // applyChanges reads currentValues, it sees the value stored just above.
    changes.request(changeOf(index), [this](std::uint32_t bits) { applyChanges(bits); });
    // Stored there and shown at the editor's next idle, whichever thread this is.
    if (editor != nullptr)
        static_cast<AEffGUIEditor*>(editor)->setParameter(index, clamped);
}

void VST_DVRL::applyChanges(std::uint32_t bits)
{
    if (bits & changeInterstage)
    {
        const float gain = value(kGain);
        const float bright = value(kBright);
        channels.forEachEngine([&](DVRL& engine) { engine.updateInterstage12(gain, bright); });
    }
    if (bits & changeDepth)
    {
        const float depth = value(kDepth);
        channels.forEachEngine([&](DVRL& engine) { engine.setParameterDepth(depth); });
    }
    if (bits & changeTonestack)
    {
        const float balance = value(kBalance), shape = value(kShape), lows = value(kLows), mids = value(kMids),
                    treble = value(kTreble), volume = value(kVolume);
        channels.forEachEngine(
            [&](DVRL& engine) { engine.updateTonestack(balance, shape, lows, mids, treble, volume); });
    }
    if (bits & changePluginMode)
        setPluginMode(value(kPluginMode));
    if (bits & changeBypass)
        setPluginBypass(value(kBypass));
    if (bits & changeInputGain)
        inputGain.store(static_cast<double>(value(kInputLevel)) * 3.0, std::memory_order_relaxed);
    if (bits & changeOutputGain)
    {
        const float v = value(kOutputLevel);
        // The value is doubled and then scaled by 0.005: the Init value 0.5 gives 0.005, and full
        // scale gives 0.01.
        outputGain.store(static_cast<double>(v + v) * 0.005, std::memory_order_relaxed);
    }
    if (bits & changeOversampling)
        channels.setOversamplingFactor(oversamplingFactorOf(value(kOversampling)));
    if (bits & changeSampleRate)
    {
        // The rate comes from requestedSampleRate, which setSampleRate stores before it requests
        // this bit.
        const float fs = requestedSampleRate.load(std::memory_order_relaxed);
        // Updates the base class's stored rate before retuning the engines.
        AudioEffectX::setSampleRate(fs);
        channels.setSampleRate(fs);
    }
}

float VST_DVRL::getParameter(VstInt32 index)
{
    return index >= 0 && index < kNumParams ? value(index) : 0.0f;
}

void VST_DVRL::setProgram(VstInt32 program)
{
    if (program < 0 || program >= kNumPrograms)
        return;
    if (curProgram != program)
        curProgram = program;
    const VST_DVRLProgram& current = programs[program];
    // Goes through setParameter, so each value is clamped, stored back into the program and
    // applied with its change bit.
    for (int slot = 0; slot < kNumParams; ++slot)
        setParameter(VST_DVRLProgram::parameterOf(slot), current.values[slot].load(std::memory_order_relaxed));
}

void VST_DVRL::setProgramName(char* name)
{
    copyTextBounded(programs[curProgram].name, name, sizeof(programs[curProgram].name));
}

void VST_DVRL::getProgramName(char* name)
{
    printProgramName(programs[curProgram].name, name);
}

void VST_DVRL::getParameterLabel(VstInt32 index, char* label)
{
    const bool hasLabel = index == kInputLevel || index == kOutputLevel || index == kOversampling;
    // Input, output and oversampling read as multipliers, hence the "x" label.
    copyTextBounded(label, hasLabel ? "x" : "", kParameterTextSize);
}

void VST_DVRL::getParameterDisplay(VstInt32 index, char* text)
{
    if (index < 0 || index >= kNumParams)
    {
        copyTextBounded(text, "", kParameterTextSize);
        return;
    }
    const float v = value(index);
    switch (index)
    {
    case kGain:
    case kVolume:
    case kLows:
    case kMids:
    case kTreble:
    case kBalance:
        // These knobs show 0..10, so 0.5 shows as 5.0.
        float2string(10.0f * v, text, 4);
        break;
    case kInputLevel:
        // Matches the 0..3 input gain that applyChanges sets.
        float2string(3.0f * v, text, 4);
        break;
    case kOutputLevel:
        float2string(2.0f * v, text, 4);
        break;
    case kPluginMode:
        copyTextBounded(text, isOn(v) ? "Stereo" : "Mono", kParameterTextSize);
        break;
    case kOversampling:
        printOversamplingFactor(v, text);
        break;
    default:
        // Bright, Depth, Shape and Bypass are switches shown as On or Off.
        copyTextBounded(text, isOn(v) ? "On" : "Off", kParameterTextSize);
        break;
    }
}

void VST_DVRL::getParameterName(VstInt32 index, char* text)
{
    copyTextBounded(text, index >= 0 && index < kNumParams ? parameterNames[index] : "", kParameterTextSize);
}

AudioEffect* createEffectInstance(audioMasterCallback audioMaster)
{
    return new VST_DVRL(audioMaster);
}
