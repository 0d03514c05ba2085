// The base of every VST 2.4 effect of the suite. It owns the AEffect record handed to the
// host, turns the host's C calls into virtual calls, and guards that boundary: a null or
// foreign effect, indices out of range, NaN or out-of-range parameter values, 0 frames,
// blocks longer than announced, processing before resume, a host that answers 0 for the
// sample rate or block size, unbounded texts, and exceptions. A derived effect overrides
// the virtual operations it needs; each keeps a harmless default.
#pragma once

#include <atomic>

#include "platform/vst/AEffect.h"
#include "platform/vst/VstText.h"

class AEffEditor;

class AudioEffect
{
public:
    // Most channels an effect may declare per direction.
    static constexpr VstInt32 kMaxChannels = 32;
    // Sample rate and block size an effect starts with until the host sets its own.
    static constexpr float kDefaultSampleRate = 44100.0f;
    static constexpr VstInt32 kDefaultBlockSize = 1024;
    // Largest block size handed to an effect; longer host blocks are split.
    static constexpr VstInt32 kMaxBlockSize = 65536;
    // Lowest and highest sample rate accepted from a host, in hertz.
    static constexpr float kMinSampleRate = 1000.0f;
    static constexpr float kMaxSampleRate = 1.0e7f;
    // Size of the zeroed buffer every text query writes into before the boundary copies
    // the text, bounded, to the host.
    static constexpr size_t kTextBufferSize = 512;
    // Bytes, terminator included, handed to the host for parameter texts and for the
    // vendor and product strings; program names and the effect name have their own limits.
    static constexpr size_t kHostTextSize = 64;

    // Builds the AEffect record for the given host callback, program and parameter counts.
    AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    // Deletes the editor handed over with setEditor.
    virtual ~AudioEffect();

    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    // The host's whole dispatcher: opcode with its index, value, pointer and float argument.
    // Called on the thread the host chooses (user-interface thread for all but a few).
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    // Lifecycle, user-interface thread: open once after creation, close before deletion,
    // resume before processing starts, suspend after it stops.
    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}
    // Stores the host's sample rate (hertz); called while suspended.
    virtual void setSampleRate(float newSampleRate) { sampleRate = newSampleRate; }
    // Stores the largest block (frames) the host will hand over; called while suspended.
    virtual void setBlockSize(VstInt32 newBlockSize) { blockSize = newBlockSize; }

    // Audio thread: writes sampleFrames frames of every output from the inputs. The
    // boundary never passes more frames than the block size it delivered, nor 0 frames.
    virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) = 0;
    // The same in double precision; used once canDoubleReplacing is set.
    virtual void processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames);

    // Normalised parameter values 0..1; the boundary checks the index and clamps the value.
    virtual void setParameter(VstInt32 index, float value);
    virtual float getParameter(VstInt32 index);
    // A change made by the plug-in itself (its editor): applies it, then tells the host.
    virtual void setParameterAutomated(VstInt32 index, float value);

    // Programs: the boundary passes only indices below the program count to setProgram.
    virtual VstInt32 getProgram() { return curProgram; }
    virtual void setProgram(VstInt32 program) { curProgram = program; }
    virtual void setProgramName(char* name);
    virtual void getProgramName(char* name);

    // Texts of a parameter. The buffer holds kTextBufferSize zeroed bytes; the boundary
    // hands at most kHostTextSize bytes, terminator included, on to the host.
    virtual void getParameterLabel(VstInt32 index, char* label);
    virtual void getParameterDisplay(VstInt32 index, char* text);
    virtual void getParameterName(VstInt32 index, char* text);

    // Opaque state (with programsAreChunks): getChunk hands out a pointer the effect keeps
    // valid until the next call and returns its byte size; setChunk reads byteSize bytes.
    // isPreset is true for the current program, false for the whole bank.
    virtual VstInt32 getChunk(void** data, bool isPreset = false);
    virtual VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset = false);

    // Configuration, called from the constructor or the user-interface thread.
    virtual void setUniqueID(VstInt32 uniqueID) { cEffect.uniqueID = uniqueID; }
    virtual void setNumInputs(VstInt32 inputs);
    virtual void setNumOutputs(VstInt32 outputs);
    virtual void setInitialDelay(VstInt32 delay);
    virtual void canProcessReplacing(bool state = true);
    virtual void canDoubleReplacing(bool state = true);
    virtual void programsAreChunks(bool state = true);
    // Hands over the editor (owned from now on, deleted with the effect or when replaced)
    // and sets or clears the has-editor flag.
    virtual void setEditor(AEffEditor* newEditor);

    AEffect* getAeffect() { return &cEffect; }
    AEffEditor* getEditor() const { return editor; }
    float getSampleRate() const { return sampleRate; }
    VstInt32 getBlockSize() const { return blockSize; }
    VstInt32 getNumInputs() const { return cEffect.numInputs; }
    VstInt32 getNumOutputs() const { return cEffect.numOutputs; }
    // The host's VST version (2400 for a 2.4 host), 0 without a host.
    VstInt32 getMasterVersion();

    // Writes value with as many decimals as fit in maxLen characters ("5.00", "10.0",
    // "100"); text holds maxLen + 1 bytes. A value too large for maxLen shows as '*'s.
    static void float2string(float value, char* text, VstInt32 maxLen);

protected:
    // Calls the host; 0 when there is no host callback.
    VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);
    void setFlag(VstInt32 flag, bool state);
    bool isParameterIndex(VstInt32 index) const { return index >= 0 && index < cEffect.numParams; }

    // Lets `write` fill a zeroed buffer of kTextBufferSize bytes and, when it answers true,
    // copies the text into the host's buffer: at most capacity bytes with the terminator,
    // cut on a character boundary, the rest of the capacity cleared with zeroFill.
    template <typename Write>
    static bool answerText(void* hostText, size_t capacity, bool zeroFill, Write&& write)
    {
        if (hostText == nullptr)
            return false;
        char text[kTextBufferSize] = {};
        const bool answer = write(text);
        text[kTextBufferSize - 1] = '\0';
        if (answer)
            copyTextBounded(static_cast<char*>(hostText), text, capacity, zeroFill);
        return answer;
    }

    audioMasterCallback audioMaster;
    AEffEditor* editor;
    float sampleRate;
    VstInt32 blockSize;
    VstInt32 numPrograms;
    VstInt32 numParams;
    // Set by the thread that selects a program, read by whichever thread sets a parameter.
    std::atomic<VstInt32> curProgram;
    AEffect cEffect;

private:
    struct Boundary;
    friend struct Boundary;

    void deliverSetupBeforeResume();

    bool opened = false;
    bool sampleRateFromHost = false;
    bool blockSizeFromHost = false;
    // Written on the user-interface thread, read on the audio thread.
    std::atomic<bool> resumed{false};
    std::atomic<VstInt32> maxFrames{kDefaultBlockSize};
};

// The effect behind an AEffect record, or null for a null, foreign or closed record.
AudioEffect* effectFromAeffect(AEffect* effect);
