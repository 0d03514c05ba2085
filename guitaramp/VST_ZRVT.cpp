/*
 * Wraps two ZRVT engines as a host plug-in. The constructor registers one program and one
 * parameter object per index, then applies program 0 and attaches the editor. setParameter clamps
 * the host's value, stores it in the parameter object and the current program, and asks the
 * ChangeCombiner to apply the matching change bit. applyChanges then reads the current values back
 * from the parameter objects and pushes them into the engines, the atomic gains, the oversampling
 * factor, the mode or the bypass. The audio callbacks only load the atomic mode and gains and hand
 * the block to the channel pair.
 */
#include "guitaramp/VST_ZRVT.h"

#include <cstring>

#include "guitaramp/ZRVT_GUI.h"
#include "platform/vst/PluginEntry.h"
#include "src/utils/MathUtils.h"

namespace
{
// The identity the shell reports to the host: parameter count, unique id, the two names, vendor
// and a version number.
const PlugInIdentity zorvatIdentity = {VST_ZRVT::kNumParams,
                                       VST_ZRVT::kUniqueId,
                                       "Zorvat v2.0.0 x64",
                                       "Zorvat Preamp v2.0.0 x64",
                                       "Vorlan",
                                       2000};

// Init values by parameter index.
const float initValues[VST_ZRVT::kNumParams] = {
    0.5f,                         // Input level
    0.0f,                         // Channel: Clean
    0.5f, 0.0f,                   // Clean Gain, Bright
    0.5f, 0.5f, 0.5f, 0.5f,       // Clean Bass, Mids, Treble, Volume
    0.5f, 0.0f, 0.0f,             // Rhythm Gain, Bright, Boost
    0.5f, 0.5f, 0.5f, 0.5f,       // Rhythm Bass, Mids, Treble, Volume
    0.5f, 1.0f,                   // Lead Gain, Bright
    1.0f,                         // Lead Shape
    0.5f, 0.5f, 0.5f, 0.5f, 0.5f, // Lead Bass, Mids, Treble, Presence, Volume
    0.5f,                         // Output level
    0.5f,                         // Oversampling: 4x
    0.0f,                         // Mode: mono
    0.0f};                        // Bypass: off
} // namespace

PlugInProgram::PlugInProgram() : VSTProgram(VST_ZRVT::kNumParams)
{
    // Copies the table entry for each index. The table has kNumParams slots, so an entry left out
    // of its initialiser would be 0.
    for (int index = 0; index < VST_ZRVT::kNumParams; ++index)
        values[index] = initValues[index];
    // The program's display name.
    std::strcpy(name, "Init");
}

VST_ZRVT::VST_ZRVT(audioMasterCallback audioMaster)
    : VSTWrapper(audioMaster, zorvatIdentity), requestedSampleRate(44100.0f)
{
    // Static storage keeps these label arrays alive as long as the parameter objects, whatever
    // those keep of the pointers.
    static const char* const channelNames[] = {"Clean", "Rhythm", "Lead"};
    static const char* const onOff[] = {"Off", "On"};
    static const char* const factors[] = {"2x", "4x", "8x"};
    static const char* const modes[] = {"Mono", "Stereo"};
    // Mapped ranges: the level sliders read 0 to 2, matching the 2 × normalised factor
    // applyChanges uses for the gains; the tone knobs read 0 to 10.
    const Range<double> level = {0.0, 2.0};
    const Range<double> knob = {0.0, 10.0};

    // The program exists before the parameters, and setProgram(0) at the end runs only after all
    // 27 parameter objects below exist.
    createPrograms<PlugInProgram>();
    parameters[kInputLevel] = new VSTParameterSlider("Input level", "x", 0.5, level, ScaleLinear);
    parameters[kChannel] = new VSTParameterSwitch("Channel", "", channelNames, 3, 0.0);
    parameters[kCleanGain] = new VSTParameterSlider("Clean Gain", "", 0.5, knob, ScaleLinear);
    parameters[kCleanBright] = new VSTParameterSwitch("Clean Bright", "", onOff, 2, 0.0);
    parameters[kCleanBass] = new VSTParameterSlider("Clean Bass", "", 0.5, knob, ScaleLinear);
    parameters[kCleanMids] = new VSTParameterSlider("Clean Mids", "", 0.5, knob, ScaleLinear);
    parameters[kCleanTreble] = new VSTParameterSlider("Clean Treble", "", 0.5, knob, ScaleLinear);
    parameters[kCleanVolume] = new VSTParameterSlider("Clean Volume", "", 0.5, knob, ScaleLinear);
    parameters[kRhythmGain] = new VSTParameterSlider("Rhythm Gain", "", 0.5, knob, ScaleLinear);
    parameters[kRhythmBright] = new VSTParameterSwitch("Rhythm Bright", "", onOff, 2, 0.0);
    parameters[kRhythmBoost] = new VSTParameterSwitch("Rhythm Boost", "", onOff, 2, 0.0);
    parameters[kRhythmBass] = new VSTParameterSlider("Rhythm Bass", "", 0.5, knob, ScaleLinear);
    parameters[kRhythmMids] = new VSTParameterSlider("Rhythm Mids", "", 0.5, knob, ScaleLinear);
    parameters[kRhythmTreble] = new VSTParameterSlider("Rhythm Treble", "", 0.5, knob, ScaleLinear);
    parameters[kRhythmVolume] = new VSTParameterSlider("Rhythm Volume", "", 0.5, knob, ScaleLinear);
    parameters[kLeadGain] = new VSTParameterSlider("Lead Gain", "", 0.5, knob, ScaleLinear);
    parameters[kLeadBright] = new VSTParameterSwitch("Lead Bright", "", onOff, 2, 0.0);
    parameters[kLeadShape] = new VSTParameterSwitch("Lead Shape", "", onOff, 2, 0.0);
    parameters[kLeadBass] = new VSTParameterSlider("Lead Bass", "", 0.5, knob, ScaleLinear);
    parameters[kLeadMids] = new VSTParameterSlider("Lead Mids", "", 0.5, knob, ScaleLinear);
    parameters[kLeadTreble] = new VSTParameterSlider("Lead Treble", "", 0.5, knob, ScaleLinear);
    parameters[kLeadPresence] = new VSTParameterSlider("Lead Presence", "", 0.5, knob, ScaleLinear);
    parameters[kLeadVolume] = new VSTParameterSlider("Lead Volume", "", 0.5, knob, ScaleLinear);
    parameters[kOutputLevel] = new VSTParameterSlider("Output level", "x", 0.5, level, ScaleLinear);
    // Default 0.5 is the middle of three positions, the 4x of the init table.
    parameters[kOversampling] = new VSTParameterSwitch("Oversampling", "", factors, 3, 0.5);
    parameters[kMode] = new VSTParameterSwitch("Mode", "", modes, 2, 0.0);
    parameters[kBypass] = new VSTParameterSwitch("Bypass", "", onOff, 2, 0.0);
    setProgram(0);
    // Set directly to what applyChanges derives from the 0.5 levels: input 2 × 0.5 = 1, output 2 ×
    // 0.5 × 0.12 = 0.12.
    inputGain = 1.0;
    outputGain = outputScale;
    // The editor is attached last, after every parameter has its value.
    setEditor(new ZRVT_GUI(this));
}

void VST_ZRVT::setSampleRate(float fs)
{
    // Written as a negated range test so that a NaN, for which both comparisons are false, is
    // ignored too. For example, 4000 Hz or 1e6 Hz leave the engines at their current rate.
    if (!(fs >= minSampleRate && fs <= maxSampleRate))
        return;
    // Stored before the request, because applyChanges reads the rate from here when it handles
    // changeSampleRate.
    requestedSampleRate.store(fs, std::memory_order_relaxed);
    // Unlike setParameter, this waits until the change has been applied, so the engines run at fs
    // when the call returns.
    changes.requestAndWait(changeSampleRate, [this](std::uint32_t bits) { applyChanges(bits); });
}

void VST_ZRVT::processReplacing(float** inputs, float** outputs, VstInt32 n)
{
    // Mode and both gains are loaded once per call with relaxed order and passed by value. A
    // change that lands mid-block takes effect from the next block.
    channels.process(mode.load(std::memory_order_relaxed), inputGain.load(std::memory_order_relaxed), inputs,
                     outputs, n, outputGain.load(std::memory_order_relaxed));
}

void VST_ZRVT::processDoubleReplacing(double** inputs, double** outputs, VstInt32 n)
{
    // Same as processReplacing, for double buffers.
    channels.process(mode.load(std::memory_order_relaxed), inputGain.load(std::memory_order_relaxed), inputs,
                     outputs, n, outputGain.load(std::memory_order_relaxed));
}

// Maps a parameter index to the change bit whose handler reads it. Parameters of one group share a
// bit because applyChanges updates the group's network from all of its values at once: moving
// Clean Mids reapplies bass, mids, treble and volume together.
std::uint32_t VST_ZRVT::changeOf(int index)
{
    switch (index)
    {
    case kInputLevel:
        return changeInputGain;
    case kChannel:
        return changeChannel;
    case kCleanGain:
    case kCleanBright:
        return changeCleanInterstage;
    case kCleanBass:
    case kCleanMids:
    case kCleanTreble:
    case kCleanVolume:
        return changeCleanTonestack;
    case kRhythmGain:
    case kRhythmBright:
        return changeRhythmInterstage;
    case kRhythmBoost:
        return changeRhythmBoost;
    case kRhythmBass:
    case kRhythmMids:
    case kRhythmTreble:
    case kRhythmVolume:
        return changeRhythmTonestack;
    case kLeadGain:
    case kLeadBright:
        return changeLeadInterstage;
    case kLeadShape:
    case kLeadBass:
    case kLeadMids:
    case kLeadTreble:
    case kLeadPresence:
    case kLeadVolume:
        return changeLeadTonestack;
    case kOutputLevel:
        return changeOutputGain;
    case kOversampling:
        return changeOversampling;
    case kMode:
        return changeMode;
    // kBypass, and any index not listed above.
    default:
        return changeBypass;
    }
}

void VST_ZRVT::setParameter(VstInt32 index, float v)
{
    // An index without a parameter object changes nothing: no value is stored and no change is
    // requested.
    VSTParameter* parameter = parameterAt(index);
    if (parameter == nullptr)
        return;
    // Hosts and programs may hand over anything; the switches, tapers and the channel and factor
    // rules take 0..1, and a NaN never reaches an integer conversion.
    const float clamped = static_cast<float>(MathUtils::Clipping::clampNormalised(v));
    // The parameter object is written before the request. applyChanges reads values back from it,
    // so the applier always sees this value or a later one.
    parameter->setValue(clamped);
    // The current program keeps the value too, when there is one.
    if (VSTProgram* program = currentProgram())
        program->values[index].store(clamped, std::memory_order_relaxed);
    // Returns without waiting; if another thread is applying, that thread picks up this bit.
    // Repeated requests for one bit collapse into one application, since the value is read at
    // apply time.
    changes.request(changeOf(index), [this](std::uint32_t bits) { applyChanges(bits); });
    // Stored there and shown at the editor's next idle, whichever thread this is.
    if (editor != nullptr)
        static_cast<AEffGUIEditor*>(editor)->setParameter(index, clamped);
}

// Handles each set bit in turn. Values are read at apply time, not carried by the request, so the
// latest stored values win.
void VST_ZRVT::applyChanges(std::uint32_t bits)
{
    if (bits & changeInputGain)
        inputGain.store(2.0 * static_cast<double>(value(kInputLevel)), std::memory_order_relaxed);
    if (bits & changeChannel)
    {
        const float v = value(kChannel);
        // Captured by value, so both engines get the same channel value.
        channels.forEachEngine([v](ZRVT& engine) { engine.setParameterChannel(v); });
    }
    if (bits & changeCleanInterstage)
    {
        // Both values of the group are read, even when only one of them changed.
        const float gain = value(kCleanGain), bright = value(kCleanBright);
        channels.forEachEngine([=](ZRVT& engine) { engine.updateInterstage12Clean(gain, bright); });
    }
    if (bits & changeCleanTonestack)
    {
        const float bass = value(kCleanBass), mids = value(kCleanMids), treble = value(kCleanTreble),
                    volume = value(kCleanVolume);
        channels.forEachEngine([=](ZRVT& engine) { engine.updateTonestackClean(bass, mids, treble, volume); });
    }
    if (bits & changeRhythmInterstage)
    {
        const float gain = value(kRhythmGain), bright = value(kRhythmBright);
        channels.forEachEngine([=](ZRVT& engine) { engine.updateInterstage12Rhythm(gain, bright); });
    }
    if (bits & changeRhythmBoost)
    {
        const float v = value(kRhythmBoost);
        channels.forEachEngine([v](ZRVT& engine) { engine.setParameterBoostRhythm(v); });
    }
    if (bits & changeRhythmTonestack)
    {
        const float bass = value(kRhythmBass), mids = value(kRhythmMids), treble = value(kRhythmTreble),
                    volume = value(kRhythmVolume);
        channels.forEachEngine([=](ZRVT& engine) { engine.updateTonestackRhythm(bass, mids, treble, volume); });
    }
    if (bits & changeLeadInterstage)
    {
        const float gain = value(kLeadGain), bright = value(kLeadBright);
        channels.forEachEngine([=](ZRVT& engine) { engine.updateInterstage12Lead(gain, bright); });
    }
    if (bits & changeLeadTonestack)
    {
        const float shape = value(kLeadShape), bass = value(kLeadBass), mids = value(kLeadMids),
                    treble = value(kLeadTreble), presence = value(kLeadPresence), volume = value(kLeadVolume);
        channels.forEachEngine(
            [=](ZRVT& engine) { engine.updateTonestackLead(shape, bass, mids, treble, presence, volume); });
    }
    if (bits & changeOutputGain)
        outputGain.store(2.0 * static_cast<double>(value(kOutputLevel)) * outputScale, std::memory_order_relaxed);
    if (bits & changeOversampling)
        channels.setOversamplingFactor(channels.factorOfValue(value(kOversampling)));
    if (bits & changeMode)
        setPluginMode(value(kMode));
    if (bits & changeBypass)
        setPluginBypass(value(kBypass));
    if (bits & changeSampleRate)
    {
        // Set by setSampleRate before it made its request.
        const float fs = requestedSampleRate.load(std::memory_order_relaxed);
        // The base class records the host rate before the channel pair retunes the engines.
        AudioEffectX::setSampleRate(fs);
        channels.setSampleRate(fs);
    }
}

AudioEffect* createEffectInstance(audioMasterCallback audioMaster)
{
    // Builds one instance for the plug-in entry point.
    return new VST_ZRVT(audioMaster);
}
