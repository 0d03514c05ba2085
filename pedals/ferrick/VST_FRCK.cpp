/*
 * Ties the Ferrick engines to the VST shell. The constructor builds the program, then all ten
 * parameter objects, applies program 0 and attaches the editor. setParameter clamps each value and
 * stores it in the parameter object and the current program. It then routes the value to both
 * engines through the channel pair, or to the oversampling, mode and bypass setters, and finally
 * echoes it to the editor. The audio callbacks read the mode and input gain once per block and
 * leave the rest to the channel pair.
 */
#include "pedals/ferrick/VST_FRCK.h"

#include <cstring>

#include "pedals/ferrick/FRCK_GUI.h"

#include "platform/vst/PluginEntry.h"
#include "src/utils/MathUtils.h"

namespace
{
const PlugInIdentity ferrickIdentity = {VST_FRCK::kNumParams,
                                        VST_FRCK::kUniqueId,
                                        "Ferrick v1.0.1 x64",
                                        "Ferrick Grindel Overdrive v1.0.1 x64",
                                        "Vorlan",
                                        1010};

// Init values by parameter index.
const float initValues[VST_FRCK::kNumParams] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
} // namespace

PlugInProgram::PlugInProgram() : VSTProgram(VST_FRCK::kNumParams)
{
    for (int index = 0; index < VST_FRCK::kNumParams; ++index)
        values[index] = initValues[index];
    std::strcpy(name, "Init");
}

VST_FRCK::VST_FRCK(audioMasterCallback audioMaster)
    : VSTWrapper(audioMaster, ferrickIdentity)
{
    static const char* const onOff[] = {"Off", "On"};
    static const char* const factors[] = {"2x", "4x", "8x"};
    static const char* const modes[] = {"Mono", "Stereo"};
    createPrograms<PlugInProgram>();
    // Input level is a gain from 0 to 2 on a linear scale: the Init value 0.5 gives 1.0x, the same
    // gain that is set directly below.
    parameters[kInputLevel] = new VSTParameterSlider("Input level", "x", 0.5, {0.0, 2.0}, ScaleLinear);
    parameters[kDrive] = new VSTParameterSlider("Drive", "", 0.0, {0.0, 10.0}, ScaleLinear);
    parameters[kTone] = new VSTParameterSlider("Tone", "", 0.5, {0.0, 10.0}, ScaleLinear);
    parameters[kLevel] = new VSTParameterSlider("Level", "", 0.5, {0.0, 10.0}, ScaleLinear);
    parameters[kSweep] = new VSTParameterSlider("Sweep", "", 0.5, {0.0, 10.0}, ScaleLinear);
    parameters[kBoost] = new VSTParameterSwitch("Boost", "", onOff, 2, 0.0);
    parameters[kBoostLevel] = new VSTParameterSlider("Boost Level", "", 0.5, {0.0, 10.0}, ScaleLinear);
    parameters[kOversampling] = new VSTParameterSwitch("Oversampling", "", factors, 3, 0.5);
    parameters[kMode] = new VSTParameterSwitch("Mode", "", modes, 2, 0.0);
    parameters[kBypass] = new VSTParameterSwitch("Bypass", "", onOff, 2, 0.0);
    // Applied only once every parameter object exists, since setParameter reads them through
    // parameterAt and valueOf.
    setProgram(0);
    inputGain = 1.0;
    setEditor(createEditor(this));
}

void VST_FRCK::setSampleRate(float fs)
{
    VSTWrapper::setSampleRate(fs);
    channels.setSampleRate(fs);
}

void VST_FRCK::processReplacing(float** inputs, float** outputs, VstInt32 n)
{
    // Mode and input gain are read once per call, so a change from the user-interface thread takes
    // effect from the next block.
    channels.process(mode.load(std::memory_order_relaxed), inputGain.load(std::memory_order_relaxed), inputs,
                     outputs, n);
}

void VST_FRCK::processDoubleReplacing(double** inputs, double** outputs, VstInt32 n)
{
    channels.process(mode.load(std::memory_order_relaxed), inputGain.load(std::memory_order_relaxed), inputs,
                     outputs, n);
}

void VST_FRCK::setParameter(VstInt32 index, float value)
{
    VSTParameter* parameter = parameterAt(index);
    if (parameter == nullptr)
        return;
    // Hosts and programs may hand over anything; the tapers and switches take 0..1.
    const float v = static_cast<float>(MathUtils::Clipping::clampNormalised(value));
    parameter->setValue(v);
    if (VSTProgram* program = currentProgram())
        program->values[index].store(v, std::memory_order_relaxed);
    switch (index)
    {
    case kInputLevel:
        // The gain takes the parameter's scaled value, not v: v = 0.75 gives 1.5 on the 0..2
        // slider.
        inputGain = parameter->getValue();
        break;
    case kDrive:
        channels.forEachEngine([v](FRCK& engine) { engine.setParameterDrive(v); });
        break;
    case kTone:
    case kLevel:
    case kSweep:
        // Tone, Level and Sweep share one setter, so a change to any of them re-sends all three
        // raw values; the one just changed is already current from setValue above.
        channels.forEachEngine([this](FRCK& engine) {
            engine.setParameterToneLevelSweep(valueOf(kSweep), valueOf(kTone), valueOf(kLevel));
        });
        break;
    case kBoost:
        channels.forEachEngine([v](FRCK& engine) { engine.setParameterBoost(v); });
        break;
    case kBoostLevel:
        channels.forEachEngine([v](FRCK& engine) { engine.setParameterBoostLevel(v); });
        break;
    case kOversampling:
        channels.setOversamplingFactor(channels.factorOfValue(v));
        break;
    case kMode:
        setPluginMode(v);
        break;
    case kBypass:
        setPluginBypass(v);
        break;
    default:
        break;
    }
    // Stored there and shown at the editor's next idle, whichever thread this is.
    if (editor != nullptr)
        static_cast<AEffGUIEditor*>(editor)->setParameter(index, v);
}

AudioEffect* createEffectInstance(audioMasterCallback audioMaster)
{
    return new VST_FRCK(audioMaster);
}
