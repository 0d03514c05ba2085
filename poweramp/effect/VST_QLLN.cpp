#include "poweramp/effect/VST_QLLN.h"

#include "poweramp/QLLN_GUI.h"

#include "platform/vst/PluginEntry.h"
#include "platform/vst/ScopedFlushToZero.h"
#include "src/utils/MathUtils.h"

#include <cmath>
#include <cstring>

namespace
{
const PlugInIdentity quillonIdentity = {VST_QLLN::kNumParams, VST_QLLN::kUniqueId, "Quillon v1.0.1 x64",
                                        "Quillon v1.0.1 x64", "Vorlan", 1010};

// The Init program's values by parameter index.
const float initValues[VST_QLLN::kNumParams] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f,
                                                0.0f, 0.25f, 0.5f, 0.5f, 0.0f, 0.0f};

const char* const tubeNames[] = {"EL34", "6L6", "KT88"};
const char* const oversamplingNames[] = {"2x", "4x", "8x"};
const char* const modeNames[] = {"Mono", "Stereo"};
const char* const bypassNames[] = {"Off", "On"};

// The largest factor the oversamplers serve.
constexpr unsigned maxOversamplingFactor = 8;

// Component values of the circuits around the pair: the volume control's driving source (ohms),
// the DC filter's cut-off (Hz), the pair's resting point and side B's gain against side A.
constexpr double sourceResistance = 1000.0;
constexpr double dcCutoff = 15.0;
constexpr double restingBias = -45.0; // volts
constexpr double sideBGain = -1.020117;
// The power amplifier's network takes four times the level after the input gain.
constexpr double networkDrive = 4.0;
// No node of the amplifier swings beyond its 450 V supply, nor does the drive that reaches its
// network (volts): the level after the input gain is limited to what gives it. A sample beyond
// (1e300 from a host) would charge the network and the DC filter so far that the pair stayed
// cut off, and the output silent, for seconds while they discharged.
constexpr double driveLimit = 450.0;
constexpr double levelLimit = driveLimit / networkDrive;
// The output level's mapped value (0..2) scales the pair's plate voltages down to audio level.
constexpr double outputScale = 0.007;

// Supply sag: a 64 dB knee around -32 dB, ratio 2 and 30 ms until "Sagging" sets them.
constexpr double sagKnee = 64.0, sagRatio = 2.0, sagThreshold = -32.0, sagTime = 30.0;
// The meters' peak detectors fall with 5 ms.
constexpr double meterTime = 5.0;

float normalised(float v)
{
    if (!(v >= 0.0f))
        return 0.0f; // below 0, and NaN
    return v > 1.0f ? 1.0f : v;
}
} // namespace

PlugInProgram::PlugInProgram() : VSTProgram(VST_QLLN::kNumParams)
{
    for (int k = 0; k < VST_QLLN::kNumParams; ++k)
        values[k] = initValues[k];
    std::strcpy(name, "Init");
}

VST_QLLN::VST_QLLN(audioMasterCallback audioMaster)
    : VSTWrapper(audioMaster, quillonIdentity), speakerMix(0.0), pendingChanges(0),
      requestedSampleRate(static_cast<float>(baseSampleRate)), powerAmpIdle{true, true}, speakerIdle{true, true}
{
    const double fs = baseSampleRate;
    for (int c = 0; c < 2; ++c)
    {
        powerAmp[c] = new QLLNLinearizedPowerAmp(sourceResistance, fs);
        powerAmp[c]->dewarp = true;
        powerAmp[c]->changed.store(true);
    }
    for (int c = 0; c < 2; ++c)
        dcFilter[c] = new DCFilter(dcCutoff, fs);
    for (int c = 0; c < 2; ++c)
        pentodePair[c] = new QLLNPentodePair(GC6L6, restingBias, sideBGain, fs);
    for (int c = 0; c < 2; ++c)
        oversampler[c] = new HBOversampler<QLLNPentodePair>(pentodePair[c], maxOversamplingFactor, 12, false, fs);
    for (int c = 0; c < 2; ++c)
    {
        speakerFilter[c] = new QLLNSpeakerResonanceFilter(fs);
        speakerFilter[c]->dewarp = true;
        speakerFilter[c]->changed.store(true);
    }
    for (int c = 0; c < 2; ++c)
        sagCompressor[c] = new SoftKneeCompressor(sagKnee, sagRatio, sagThreshold, sagTime, sagTime, fs);
    for (int c = 0; c < 2; ++c)
        peakDetector[c] = new PeakDetector(meterTime, fs);

    createPrograms<PlugInProgram>();
    parameters[kInputLevel] = new VSTParameterSlider("Input level", "x", 0.5, {0.0, 2.0}, ScaleLinear);
    parameters[kVolume] = new VSTParameterSlider("Volume", "", 0.5, {0.0, 10.0}, ScaleLinear);
    parameters[kDepth] = new VSTParameterSlider("Depth", "", 0.5, {0.0, 10.0}, ScaleLinear);
    parameters[kPresence] = new VSTParameterSlider("Presence", "", 0.5, {0.0, 10.0}, ScaleLinear);
    parameters[kBias] = new VSTParameterSlider("Bias", "V", 0.5, {0.0, 10.0}, ScaleLinear);
    parameters[kTubes] = new VSTParameterSwitch("Tubes", "", tubeNames, 3, 0.5);
    parameters[kFeedback] = new VSTParameterSlider("Feedback", "", 0.5, {0.0, 10.0}, ScaleLinear);
    parameters[kSpeakerResonance] = new VSTParameterSlider("Speaker Resonance", "%", 0.5, {0.0, 100.0}, ScaleLinear);
    parameters[kSagging] = new VSTParameterSlider("Sagging", "", 0.3, {0.0, 1.0}, ScaleLinear);
    parameters[kOutputLevel] = new VSTParameterSlider("Output level", "x", 0.5, {0.0, 2.0}, ScaleLinear);
    parameters[kOversampling] = new VSTParameterSwitch("Oversampling", "", oversamplingNames, 3, 0.5);
    parameters[kMode] = new VSTParameterSwitch("Mode", "", modeNames, 2, 0.0);
    parameters[kBypass] = new VSTParameterSwitch("Bypass", "", bypassNames, 2, 0.0);
    setProgram(0);
    // No block runs yet: the program's changes take effect now.
    applyChanges();
    QLLN_GUI* gui = new QLLN_GUI(this);
    gui->setEnvelopeDetectors(peakDetector[0], peakDetector[1]);
    setEditor(gui);
}

VST_QLLN::~VST_QLLN()
{
    for (int c = 0; c < 2; ++c)
    {
        delete oversampler[c];
        delete pentodePair[c];
        delete powerAmp[c];
        delete dcFilter[c];
        delete speakerFilter[c];
        delete sagCompressor[c];
        delete peakDetector[c];
    }
}

unsigned VST_QLLN::oversamplingFactorOf(float value)
{
    // The number of halvings of the largest factor down to 1; the value picks one of that many
    // factors, computed in single precision as the switch shows it.
    unsigned halvings = 0;
    for (unsigned f = maxOversamplingFactor; f > 1; f /= 2)
        ++halvings;
    int k = static_cast<int>(static_cast<float>(halvings) * normalised(value));
    if (k >= static_cast<int>(halvings))
        k = static_cast<int>(halvings) - 1;
    return 2u << k;
}

void VST_QLLN::setParameter(VstInt32 index, float value)
{
    if (index < 0 || index >= kNumParams)
        return;
    const float v = normalised(value);
    parameters[index]->setValue(v);
    if (VSTProgram* program = currentProgram())
        program->values[index].store(v, std::memory_order_relaxed);
    // Stored before it is marked: an applier that misses the mark sees it at the next block.
    pendingChanges.fetch_or(1u << index, std::memory_order_release);
    // Stored there and shown at the editor's next idle, whichever thread this is.
    if (editor != nullptr)
        static_cast<AEffGUIEditor*>(editor)->setParameter(index, v);
}

void VST_QLLN::setSampleRate(float fs)
{
    if (!(fs >= minSampleRate && fs <= maxSampleRate))
        return;
    VSTWrapper::setSampleRate(fs);
    requestedSampleRate.store(fs, std::memory_order_relaxed);
    pendingChanges.fetch_or(changeSampleRate, std::memory_order_release);
}

void VST_QLLN::allocateBlockBuffers(int n)
{
    for (HBOversampler<QLLNPentodePair>* o : oversampler)
        o->allocateBuffers(n);
}

void VST_QLLN::applyChanges()
{
    const std::uint32_t bits = pendingChanges.exchange(0, std::memory_order_acquire);
    auto pending = [bits](int index) { return (bits & (1u << index)) != 0; };
    // A parameter's normalised value as last stored (by whichever thread stored last).
    auto normalisedValue = [this](int index) { return static_cast<double>(parameters[index]->getRawValue()); };

    if (bits & changeSampleRate)
    {
        const double fs = requestedSampleRate.load(std::memory_order_relaxed);
        for (int c = 0; c < 2; ++c)
        {
            oversampler[c]->setSampleRate(fs);
            powerAmp[c]->setSampleRate(fs);
            dcFilter[c]->setSampleRate(fs);
            speakerFilter[c]->setSampleRate(fs);
            sagCompressor[c]->setSampleRate(fs);
            peakDetector[c]->setSampleRate(fs);
        }
    }
    if (pending(kInputLevel))
        inputGain.store(parameters[kInputLevel]->getValue(), std::memory_order_relaxed);
    if (pending(kVolume) || pending(kDepth) || pending(kPresence) || pending(kFeedback))
    {
        const double volume = normalisedValue(kVolume), depth = normalisedValue(kDepth),
                     presence = normalisedValue(kPresence), feedback = normalisedValue(kFeedback);
        for (QLLNLinearizedPowerAmp* amp : powerAmp)
            amp->setSettings(volume, depth, presence, feedback);
    }
    if (pending(kBias))
    {
        const double bias = 30.0 * normalisedValue(kBias) - 60.0; // volts, -60 .. -30
        for (QLLNPentodePair* pair : pentodePair)
            pair->setBias(bias);
    }
    if (pending(kTubes))
    {
        const PentodeType type = static_cast<PentodeType>(parameters[kTubes]->getIndexValue());
        for (QLLNPentodePair* pair : pentodePair)
            pair->setPentodeType(type);
    }
    if (pending(kSpeakerResonance))
        speakerMix.store(normalisedValue(kSpeakerResonance), std::memory_order_relaxed);
    if (pending(kSagging))
    {
        const double v = normalisedValue(kSagging);
        const double ratio = 1.0 / (0.25 * v + 1.0);
        const double timeConstant = (100.0 * v + 200.0) * 0.00022 * 1000.0; // ms, 44 .. 66
        for (SoftKneeCompressor* sag : sagCompressor)
        {
            sag->setRatio(ratio);
            sag->setTimeConstants(timeConstant, timeConstant);
        }
    }
    if (pending(kOutputLevel))
        outputGain.store(parameters[kOutputLevel]->getValue() * outputScale, std::memory_order_relaxed);
    if (pending(kOversampling))
    {
        const unsigned factor = oversamplingFactorOf(parameters[kOversampling]->getRawValue());
        for (HBOversampler<QLLNPentodePair>* o : oversampler)
            o->setOversamplingFactor(factor);
    }
    // The mode and the bypass state machine ends in the same state whatever the order of the two
    // latest values: apply both whenever either changed.
    if (pending(kMode) || pending(kBypass))
    {
        setPluginMode(parameters[kMode]->getRawValue());
        setPluginBypass(parameters[kBypass]->getRawValue());
    }
}

template <class Model>
void VST_QLLN::runCascade(Model& model, bool& idle, const double* in, double* out, int n)
{
    if (idle && model.changed.load(std::memory_order_relaxed))
    {
        const int fade = model.crossfadeMode;
        model.crossfadeMode = 0;
        model.processAsCascade(in, out, n);
        model.crossfadeMode = fade;
    }
    else
        model.processAsCascade(in, out, n);
    idle = idle && n == 0;
}

void VST_QLLN::processChannel(int c, double* x, double* y, int n, double inGain, double outGain, double mix)
{
    for (int i = 0; i < n; ++i)
        x[i] = MathUtils::Clipping::limitMagnitude(x[i] * inGain, levelLimit);
    peakDetector[c]->rectifyAndProcess(x, n);
    for (int i = 0; i < n; ++i)
        x[i] *= networkDrive;
    runCascade(*powerAmp[c], powerAmpIdle[c], x, x, n);
    dcFilter[c]->process(x, x, n);
    oversampler[c]->processOversampled(x, x, n, oversampler[c]->factor, 0);
    for (int i = 0; i < n; ++i)
        x[i] *= outGain;
    sagCompressor[c]->process(x, x, n);
    runCascade(*speakerFilter[c], speakerIdle[c], x, y, n);
    for (int i = 0; i < n; ++i)
        y[i] = mix * y[i] + (1.0 - mix) * x[i];
}

void VST_QLLN::processSound(double** inputs, double** outputs, int n)
{
    ScopedFlushToZero flushToZero;
    if (pendingChanges.load(std::memory_order_relaxed) != 0)
        applyChanges();
    const std::uint16_t m = mode.load(std::memory_order_relaxed);
    const double inGain = inputGain.load(std::memory_order_relaxed);
    const double outGain = outputGain.load(std::memory_order_relaxed);
    const double mix = speakerMix.load(std::memory_order_relaxed);
    switch (m)
    {
    case PluginModeBypass:
        for (int c = 0; c < 2; ++c)
            std::memcpy(outputs[c], inputs[c], static_cast<std::size_t>(n > 0 ? n : 0) * sizeof(double));
        break;
    case PluginModeMono:
        processChannel(0, inputs[0], outputs[0], n, inGain, outGain, mix);
        peakDetector[1]->setEnvelope(0.0);
        std::memcpy(outputs[1], outputs[0], static_cast<std::size_t>(n > 0 ? n : 0) * sizeof(double));
        break;
    default:
        processChannel(0, inputs[0], outputs[0], n, inGain, outGain, mix);
        processChannel(1, inputs[1], outputs[1], n, inGain, outGain, mix);
        break;
    }

    bool finite = true;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            finite = finite && std::isfinite(outputs[c][i]);
    if (finite)
        return;
    returnToRest();
    if (m == PluginModeBypass)
        return;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            outputs[c][i] = 0.0;
}

void VST_QLLN::resetFilters()
{
    for (QLLNLinearizedPowerAmp* amp : powerAmp)
        for (int s = 0; s < amp->filterCount; ++s)
            amp->filters[s]->resetMemory();
    for (HBOversampler<QLLNPentodePair>* o : oversampler)
        o->resetFilters();
    for (DCFilter* dc : dcFilter)
        dc->resetMemory();
    for (SoftKneeCompressor* sag : sagCompressor)
        sag->resetMemory();
    for (QLLNSpeakerResonanceFilter* speaker : speakerFilter)
        for (int s = 0; s < speaker->filterCount; ++s)
            speaker->filters[s]->resetMemory();
}

void VST_QLLN::returnToRest()
{
    resetFilters();
    for (int c = 0; c < 2; ++c)
    {
        pentodePair[c]->restoreCharge();
        peakDetector[c]->resetMemory();
        powerAmpIdle[c] = speakerIdle[c] = true;
    }
}

AudioEffect* createEffectInstance(audioMasterCallback audioMaster)
{
    return new VST_QLLN(audioMaster);
}
