// A tiny gain-and-delay effect used only by the tests: two parameters, one program, its
// state as a text chunk, and an editor without a window whose '+' key makes a complete
// edit gesture. Its audio path writes NaN wherever the host boundary let through a call
// it must not let through (before the block size is known, while suspended, more frames
// than announced, an unusable sample rate), so the tests see such faults in the output.
#include "tests/vst/TestGainEffect.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/vst/AEffEditor.h"
#include "platform/vst/AudioEffectX.h"
#include "platform/vst/PluginEntry.h"
#include "platform/vst/ScopedFlushToZero.h"

namespace
{
class TestGainEffect;

// The editor has no window. It answers the fixed rectangle and the knob mode, and it turns the
// raise key into an edit gesture on the effect.
class TestGainEditor : public AEffEditor
{
public:
    explicit TestGainEditor(AudioEffect* effect) : AEffEditor(effect)
    {
        rect.top = 0;
        rect.left = 0;
        rect.bottom = TestGain::kEditorHeight;
        rect.right = TestGain::kEditorWidth;
    }

    // Hands out the address of the member itself, which stays valid for as long as the editor
    // exists.
    bool getRect(ERect** out) override
    {
        *out = &rect;
        return true;
    }

    bool onKeyDown(VstKeyCode& key) override;

    bool setKnobMode(VstInt32 mode) override
    {
        knobMode = mode;
        return true;
    }

private:
    ERect rect;
    VstInt32 knobMode = 0;
};

class TestGainEffect : public AudioEffectX
{
public:
    // Sets up one program and TestGain::kNumParameters parameters, and owns its editor through
    // setEditor. applyDelay runs last, so the initial delay matches the default delay parameter of
    // 0 frames.
    explicit TestGainEffect(audioMasterCallback audioMaster) : AudioEffectX(audioMaster, 1, TestGain::kNumParameters)
    {
        setUniqueID(TestGain::kUniqueId);
        setNumInputs(2);
        setNumOutputs(2);
        canProcessReplacing(true);
        canDoubleReplacing(true);
        programsAreChunks(true);
        setEditor(new TestGainEditor(this));
        std::snprintf(programName, sizeof(programName), "%s", TestGain::kDefaultProgramName);
        applyDelay();
    }

    // Empties both delay lines and the write position, so output after resume starts with `delay`
    // frames of silence. Clearing suspended lets run write real samples again.
    void resume() override
    {
        for (auto& line : delayLines)
            line.fill(0.0);
        writePosition = 0;
        suspended = false;
    }

    void suspend() override { suspended = true; }

    void setBlockSize(VstInt32 frames) override
    {
        AudioEffectX::setBlockSize(frames);
        // Kept for run, which treats any call with more frames than this as a broken contract.
        announcedFrames = frames;
    }

    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override { run(inputs, outputs, frames); }

    void processDoubleReplacing(double** inputs, double** outputs, VstInt32 frames) override
    {
        run(inputs, outputs, frames);
    }

    void setParameter(VstInt32 index, float value) override
    {
        // The index is not checked here. Only a change to the delay affects latency, so only that
        // calls applyDelay.
        values[static_cast<size_t>(index)] = value;
        if (index == TestGain::kDelay)
            applyDelay();
    }

    float getParameter(VstInt32 index) override { return values[static_cast<size_t>(index)]; }

    void getParameterName(VstInt32 index, char* text) override
    {
        std::strcpy(text, index == TestGain::kGain ? "Gain" : "Delay");
    }

    void getParameterLabel(VstInt32 index, char* text) override
    {
        std::strcpy(text, index == TestGain::kGain ? "dB" : "smp");
    }

    void getParameterDisplay(VstInt32 index, char* text) override
    {
        if (index == TestGain::kDelay)
            std::sprintf(text, "%d", delayFrames());
        else if (gain() <= 0.0)
            std::strcpy(text, "-inf");
        else
            std::sprintf(text, "%.1f", 20.0 * std::log10(gain()));
    }

    // snprintf keeps at most 63 bytes plus the terminator.
    void setProgramName(char* name) override { std::snprintf(programName, sizeof(programName), "%s", name); }
    void getProgramName(char* name) override { std::strcpy(name, programName); }

    bool getProgramNameIndexed(VstInt32, VstInt32 index, char* text) override
    {
        if (index != 0)
            return false;
        std::strcpy(text, programName);
        return true;
    }

    // Program chunk: "TestGain program <gain> <delay>"; bank chunk: "TestGain bank <gain> <delay> <name>".
    VstInt32 getChunk(void** data, bool isPreset) override
    {
        char text[512];
        // %.9g keeps enough digits for a float to read back to the same value, which is why the
        // chunk round trip compares exactly. A typical result is "TestGain program 0.75 0.25".
        const int length = isPreset ? std::snprintf(text, sizeof(text), "TestGain program %.9g %.9g",
                                                    static_cast<double>(values[0]), static_cast<double>(values[1]))
                                    : std::snprintf(text, sizeof(text), "TestGain bank %.9g %.9g %s",
                                                    static_cast<double>(values[0]), static_cast<double>(values[1]),
                                                    programName);
        // Stores length + 1 bytes so the terminator is included. The pointer handed out stays
        // valid only until the next getChunk.
        chunk.assign(text, text + length + 1);
        *data = chunk.data();
        return static_cast<VstInt32>(chunk.size());
    }

    // Reads only byteSize bytes (the chunk need not be terminated); a chunk of another
    // kind or with values outside 0..1 changes nothing and answers 0.
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override
    {
        // strnlen stops at byteSize, so nothing past the chunk is read even when it has no
        // terminator.
        const std::string text(static_cast<const char*>(data), strnlen(static_cast<const char*>(data), static_cast<size_t>(byteSize)));
        char kind[16] = {};
        double gainValue = 0.0;
        double delayValue = 0.0;
        int consumed = 0;
        // %15s fits kind[16]. %n records the offset after the two values and any following
        // whitespace, and that offset is where a bank chunk's name begins.
        if (std::sscanf(text.c_str(), "TestGain %15s %lf %lf %n", kind, &gainValue, &delayValue, &consumed) < 3)
            return 0;
        if (std::strcmp(kind, isPreset ? "program" : "bank") != 0)
            return 0;
        // The negated form also rejects NaN, because every comparison with NaN is false.
        if (!(gainValue >= 0.0 && gainValue <= 1.0 && delayValue >= 0.0 && delayValue <= 1.0))
            return 0;
        if (!isPreset)
            std::snprintf(programName, sizeof(programName), "%s", text.c_str() + consumed);
        // Going through setParameter makes a restored delay update initialDelay and notify the
        // host, just like a host change would.
        setParameter(TestGain::kGain, static_cast<float>(gainValue));
        setParameter(TestGain::kDelay, static_cast<float>(delayValue));
        return byteSize;
    }

    bool getEffectName(char* name) override
    {
        std::strcpy(name, TestGain::kEffectName);
        return true;
    }

    bool getVendorString(char* text) override
    {
        std::strcpy(text, TestGain::kVendor);
        return true;
    }

    bool getProductString(char* text) override
    {
        std::strcpy(text, TestGain::kProduct);
        return true;
    }

    VstInt32 getVendorVersion() override { return TestGain::kVendorVersion; }

    // One '+' gesture from the editor: begin, automated change, end.
    void raiseGainFromEditor()
    {
        // The host sees begin, automated change and end in that order, all for the gain parameter.
        beginEdit(TestGain::kGain);
        setParameterAutomated(TestGain::kGain, values[0] + TestGain::kGainStep);
        endEdit(TestGain::kGain);
    }

private:
    // v = 0.5, the default, gives unity gain.
    double gain() const { return 2.0 * static_cast<double>(values[0]); }
    // For example, v = 0.125 with kMaxDelay 64 gives lround(8) = 8 frames.
    VstInt32 delayFrames() const { return static_cast<VstInt32>(std::lround(values[1] * TestGain::kMaxDelay)); }

    void applyDelay()
    {
        // Returning early keeps ioChanged for real latency changes only.
        if (cEffect.initialDelay == delayFrames())
            return;
        setInitialDelay(delayFrames());
        ioChanged();
    }

    template <typename Sample>
    void run(Sample** inputs, Sample** outputs, VstInt32 frames)
    {
        ScopedFlushToZero flushDenormals;
        // Any broken condition makes every output frame NaN, while the delay lines are still
        // updated as usual.
        const bool contractKept = !suspended && frames > 0 && frames <= announcedFrames &&
                                  sampleRate > 0.0f && std::isfinite(sampleRate);
        const VstInt32 delay = delayFrames();
        size_t position = writePosition;
        for (int channel = 0; channel < 2; ++channel)
        {
            // Each channel starts from the same writePosition and advances by the same frame
            // count. The position left after the loop is therefore correct for both channels.
            position = writePosition;
            auto& line = delayLines[static_cast<size_t>(channel)];
            for (VstInt32 i = 0; i < frames; ++i)
            {
                // The input is written before the read, so a delay of 0 reads back the sample just
                // written. For example, at position 5 with delay 8, the read index is (5 + 128 −
                // 8) % 128 = 125.
                line[position] = static_cast<double>(inputs[channel][i]);
                const double delayed = line[(position + line.size() - static_cast<size_t>(delay)) % line.size()];
                position = (position + 1) % line.size();
                outputs[channel][i] = contractKept ? static_cast<Sample>(gain() * delayed)
                                                   : std::numeric_limits<Sample>::quiet_NaN();
            }
        }
        writePosition = position;
    }

    std::array<float, TestGain::kNumParameters> values{{0.5f, 0.0f}};
    char programName[64] = {};
    std::vector<char> chunk;
    VstInt32 announcedFrames = 0;  // 0 until the block size arrives
    // 128 frames per channel. The delay must stay below this for the modulo read to return the
    // right frame.
    std::array<std::array<double, 128>, 2> delayLines{};
    size_t writePosition = 0;
    // The effect stays suspended until the first resume, so any processing before then gives NaN.
    bool suspended = true;
};

bool TestGainEditor::onKeyDown(VstKeyCode& key)
{
    if (key.character != TestGain::kRaiseGainKey)
        return false;
    // The cast relies on the editor having been built by TestGainEffect with itself as the effect.
    static_cast<TestGainEffect*>(effect)->raiseGainFromEditor();
    return true;
}
}

// This is the factory the plug-in entry calls. Each call gives a new effect bound to the host's
// callback.
AudioEffect* createEffectInstance(audioMasterCallback audioMaster)
{
    return new TestGainEffect(audioMaster);
}
