// A small product on the earlier generation's shell, used only by the tests:
// a driven soft clipper with a DC blocker per channel, run inside the
// half-band oversampler, with the shell's parameter objects, one "Init"
// program, the bypass/mono/stereo mode and input and output gains.
#include "tests/eg1/standin/StandIn.h"

#include "platform/vst/AEffEditor.h"
#include "platform/vst/PluginEntry.h"
#include "platform/vst/ScopedFlushToZero.h"
#include "shell/VSTWrapper.h"
#include "src/filters/DCFilter.h"
#include "src/oversampling/HBOversampler.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace
{
// One channel at the oversampled rate: y = tanh(drive x) / drive, then a
// 5 Hz DC blocker.
class STND
{
public:
    explicit STND(double sampleRate) : drive(1.0), dc(5.0, sampleRate) {}

    double process(double x) { return dc.process(std::tanh(drive * x) / drive); }
    // Rate of the oversampled signal, in hertz.
    void setSampleRate(double fs)
    {
        dc.setSampleRate(fs);
        dc.resetMemory();
    }
    void setDrive(double d) { drive = d; }
    void resetFilters() { dc.resetMemory(); }

private:
    std::atomic<double> drive;
    DCFilter dc;
};

class PlugInProgram : public VSTProgram
{
public:
    PlugInProgram() : VSTProgram(StandIn::kNumParameters)
    {
        for (int k = 0; k < StandIn::kNumParameters; ++k)
            values[k] = StandIn::kInitValues[k];
        std::strcpy(name, "Init");
    }
};

// An editor without a window of its own: a rectangle for the host.
class STND_GUI : public AEffEditor
{
public:
    explicit STND_GUI(AudioEffect* effect) : AEffEditor(effect), rect{0, 0, 120, 240} {}
    bool getRect(ERect** out) override
    {
        *out = &rect;
        return true;
    }

private:
    ERect rect;
};

constexpr double kDefaultRate = 44100.0;

const PlugInIdentity standInIdentity = {StandIn::kNumParameters, StandIn::kUniqueId, StandIn::kEffectName,
                                 StandIn::kProduct,       StandIn::kVendor,   StandIn::kVendorVersion};

class VST_STND : public VSTWrapper
{
public:
    explicit VST_STND(audioMasterCallback audioMaster)
        : VSTWrapper(audioMaster, standInIdentity), left(kDefaultRate), right(kDefaultRate),
          leftOversampler(&left, 8, 12, false, kDefaultRate), rightOversampler(&right, 8, 12, false, kDefaultRate),
          requestedFactor(8)
    {
        static const char* const factors[] = {"2", "4", "8"};
        static const char* const modes[] = {"Mono", "Stereo"};
        static const char* const onOff[] = {"Off", "On"};
        parameters[StandIn::kInputLevel] = new VSTParameterSlider("Input Level", "x", 0.5, {0.0, 2.0}, ScaleLinear);
        parameters[StandIn::kDrive] = new VSTParameterSlider("Drive", "", 0.5, {1.0, 20.0}, ScaleSlowStart);
        parameters[StandIn::kOversampling] = new VSTParameterSwitch("Oversampling", "x", factors, 3, 0.5);
        parameters[StandIn::kPluginMode] = new VSTParameterSwitch("Plugin Mode", "", modes, 2, 0.0);
        parameters[StandIn::kBypass] = new VSTParameterSwitch("Bypass", "", onOff, 2, 0.0);
        parameters[StandIn::kOutputLevel] =
            new VSTParameterSlider("Output Level", "x", 0.5, {0.0, 2.0}, ScaleLinear);
        createPrograms<PlugInProgram>();
        setProgram(0);
        applyFactor();
        setEditor(new STND_GUI(this));
    }

    // Stores the value in the program, hands it to its parameter object and
    // applies it (user-interface thread).
    void setParameter(VstInt32 index, float value) override
    {
        VSTParameter* parameter = parameterAt(index);
        if (parameter == nullptr)
            return;
        if (VSTProgram* program = currentProgram())
            program->values[index] = value;
        parameter->setValue(value);
        switch (index)
        {
        case StandIn::kInputLevel:
            inputGain = parameter->getValue();
            break;
        case StandIn::kDrive:
            left.setDrive(parameter->getValue());
            right.setDrive(parameter->getValue());
            break;
        case StandIn::kOversampling:
            // Taken over by the audio thread at the start of its next block.
            requestedFactor = 2u << parameter->getIndexValue();
            break;
        case StandIn::kPluginMode:
            setPluginMode(value);
            break;
        case StandIn::kBypass:
            setPluginBypass(value);
            break;
        case StandIn::kOutputLevel:
            outputGain = parameter->getValue();
            break;
        default:
            break;
        }
    }

    // Host rate in hertz; the engines run at factor times it (called while suspended).
    void setSampleRate(float rate) override
    {
        VSTWrapper::setSampleRate(rate);
        for (HBOversampler<STND>* o : {&leftOversampler, &rightOversampler})
        {
            o->sampleRate = rate;
            o->processor->setSampleRate(o->factor * o->sampleRate);
        }
    }

    void resume() override { resetFilters(); }

    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override
    {
        processBlock(inputs, outputs, frames);
    }

    void processDoubleReplacing(double** inputs, double** outputs, VstInt32 frames) override
    {
        processBlock(inputs, outputs, frames);
    }

private:
    // A new factor retunes both engines and clears every half-band filter (audio thread).
    void applyFactor()
    {
        const unsigned f = requestedFactor;
        for (HBOversampler<STND>* o : {&leftOversampler, &rightOversampler})
        {
            if (f == o->factor)
                continue;
            o->factor = f;
            o->processor->setSampleRate(f * o->sampleRate);
            resetHalfBandFilters(*o);
        }
    }

    static void resetHalfBandFilters(HBOversampler<STND>& o)
    {
        for (unsigned s = 0; s < o.stages; ++s)
        {
            o.up[s]->reset();
            o.down[s]->reset();
        }
    }

    void resetFilters()
    {
        left.resetFilters();
        right.resetFilters();
        resetHalfBandFilters(leftOversampler);
        resetHalfBandFilters(rightOversampler);
    }

    template <typename Sample>
    void processBlock(Sample** inputs, Sample** outputs, VstInt32 frames)
    {
        ScopedFlushToZero denormalsOff;
        applyFactor();
        const double in = inputGain, out = outputGain;
        const unsigned lf = leftOversampler.factor, rf = rightOversampler.factor;
        switch (mode.load())
        {
        case PluginModeBypass:
            for (int c = 0; c < 2; ++c)
                if (outputs[c] != inputs[c])
                    std::memmove(outputs[c], inputs[c], sizeof(Sample) * static_cast<std::size_t>(frames));
            break;
        case PluginModeMono:
            for (VstInt32 i = 0; i < frames; ++i)
            {
                const Sample y = static_cast<Sample>(out * leftOversampler.processOversampled(in * inputs[0][i], lf, 0));
                outputs[0][i] = y;
                outputs[1][i] = y;
            }
            break;
        default:
            for (VstInt32 i = 0; i < frames; ++i)
            {
                const double l = inputs[0][i], r = inputs[1][i];
                outputs[0][i] = static_cast<Sample>(out * leftOversampler.processOversampled(in * l, lf, 0));
                outputs[1][i] = static_cast<Sample>(out * rightOversampler.processOversampled(in * r, rf, 0));
            }
            break;
        }
        // A NaN that reached the filters would stay in them: start afresh.
        if (std::isnan(outputs[0][frames - 1]) || std::isnan(outputs[1][frames - 1]))
            resetFilters();
    }

    STND left, right;
    HBOversampler<STND> leftOversampler, rightOversampler;
    std::atomic<unsigned> requestedFactor;
};
} // namespace

AudioEffect* createEffectInstance(audioMasterCallback audioMaster)
{
    return new VST_STND(audioMaster);
}
