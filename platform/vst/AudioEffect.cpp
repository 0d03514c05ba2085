/*
 * Implements the effect base behind the host's C interface. The constructor fills the AEffect
 * record with Boundary's static functions, and the host reaches the object only through them. They
 * find the instance through the record's magic and object fields, check arguments, clamp values
 * and catch exceptions before calling the virtual members. dispatcher maps opcodes to virtual
 * calls and tracks the opened and resumed state and whether the host sent a rate or block size.
 * The resumed flag and maxFrames are shared with the audio thread, which uses them to silence
 * blocks before resume and to split blocks longer than the announced size.
 */
#include "platform/vst/AudioEffect.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/vst/AEffEditor.h"

namespace
{
// A normalised parameter value as the effect may see it: NaN becomes 0, the rest 0..1.
float clampNormalised(float value)
{
    // The test is negated so that NaN, which fails every comparison, takes this branch along with
    // the negatives: -0.2 and NaN both give 0.
    if (!(value >= 0.0f))
        return 0.0f;
    // Example: 1.7 gives 1, and 0.3 is returned as it is.
    return value > 1.0f ? 1.0f : value;
}

// Zeroes frames samples in each of the first numOutputs channels. The boundary checks that every
// one of these channel pointers is non-null and that frames is not negative before any call gets
// here.
template <typename Sample>
void clearOutputs(Sample** outputs, VstInt32 numOutputs, VstInt32 frames)
{
    for (VstInt32 channel = 0; channel < numOutputs; ++channel)
        std::memset(outputs[channel], 0, sizeof(Sample) * static_cast<size_t>(frames));
}
}

// The C functions stored in the AEffect record. Each recovers the effect, checks what the
// host passed, and keeps every C++ exception on this side.
struct AudioEffect::Boundary
{
    // A record whose magic does not match, including one the destructor has cleared, gives 0
    // without touching any object. An exception anywhere in the dispatcher chain also gives 0, so
    // the host sees the same answer as for an unknown opcode.
    static VstIntPtr dispatch(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                              float opt)
    {
        AudioEffect* effect = effectFromAeffect(e);
        if (effect == nullptr)
            return 0;
        try
        {
            return effect->dispatcher(opcode, index, value, ptr, opt);
        }
        catch (...)
        {
            return 0;
        }
    }

    // An index outside 0..numParams-1 is dropped before the virtual is reached, and the value is
    // clamped first, so an override only ever sees 0..1.
    static void setParameter(AEffect* e, VstInt32 index, float value)
    {
        AudioEffect* effect = effectFromAeffect(e);
        if (effect == nullptr || !effect->isParameterIndex(index))
            return;
        try
        {
            effect->setParameter(index, clampNormalised(value));
        }
        catch (...)
        {
        }
    }

    // The result is clamped as well, so an override that returns NaN or 3.0 still reports 0 or 1
    // to the host. An invalid index or an exception reads as 0.
    static float getParameter(AEffect* e, VstInt32 index)
    {
        AudioEffect* effect = effectFromAeffect(e);
        if (effect == nullptr || !effect->isParameterIndex(index))
            return 0.0f;
        try
        {
            return clampNormalised(effect->getParameter(index));
        }
        catch (...)
        {
            return 0.0f;
        }
    }

    // Hosts of version 2.4 never call the accumulating process; it adds nothing.
    static void processAccumulating(AEffect*, float**, float**, VstInt32) {}

    // The constructor installs this as the record's processReplacing entry; it runs the shared
    // checked path with the single-precision virtual.
    static void processFloat(AEffect* e, float** inputs, float** outputs, VstInt32 frames)
    {
        process<float, &AudioEffect::processReplacing>(e, inputs, outputs, frames);
    }

    // Reached only while canDoubleReplacing(true) has installed it in the record.
    static void processDouble(AEffect* e, double** inputs, double** outputs, VstInt32 frames)
    {
        process<double, &AudioEffect::processDoubleReplacing>(e, inputs, outputs, frames);
    }

    // Shared by both precisions. Missing output pointers return without writing, since there is no
    // buffer to clear. A missing input pointer or an effect not yet resumed only silences the
    // outputs. Otherwise Process runs once, or in pieces of maxFrames frames.
    template <typename Sample, void (AudioEffect::*Process)(Sample**, Sample**, VstInt32)>
    static void process(AEffect* e, Sample** inputs, Sample** outputs, VstInt32 frames)
    {
        // A block of 0 frames is passed on: hosts send one to let pending changes take effect.
        AudioEffect* effect = effectFromAeffect(e);
        if (effect == nullptr || frames < 0)
            return;
        const VstInt32 numInputs = effect->cEffect.numInputs;
        const VstInt32 numOutputs = effect->cEffect.numOutputs;
        // The counts are read from the record, which a derived class can write directly. Bounding
        // them by kMaxChannels keeps the in and out arrays below within their size.
        if (numInputs < 0 || numInputs > kMaxChannels || numOutputs < 0 || numOutputs > kMaxChannels)
            return;  // counts written around setNumInputs/setNumOutputs
        if (numOutputs > 0 && outputs == nullptr)
            return;
        for (VstInt32 channel = 0; channel < numOutputs; ++channel)
            if (outputs[channel] == nullptr)
                return;
        // A null input array is accepted only when no inputs are declared; any null input channel
        // silences the block.
        bool inputsValid = numInputs == 0 || inputs != nullptr;
        for (VstInt32 channel = 0; inputsValid && channel < numInputs; ++channel)
            inputsValid = inputs[channel] != nullptr;
        // Before resume the effect may not be ready (buffers are sized on the way to resume).
        if (!inputsValid || !effect->resumed.load(std::memory_order_acquire))
        {
            clearOutputs(outputs, numOutputs, frames);
            return;
        }
        // maxFrames holds a value between 1 and kMaxBlockSize, starting at kDefaultBlockSize,
        // because every store clamps it.
        const VstInt32 chunk = effect->maxFrames.load(std::memory_order_relaxed);
        try
        {
            if (frames <= chunk)
            {
                (effect->*Process)(inputs, outputs, frames);
                return;
            }
            // A block longer than announced goes through in announced-size pieces.
            Sample* in[kMaxChannels];
            Sample* out[kMaxChannels];
            // Each pass offsets every channel pointer by done. Example: 2500 frames with a chunk
            // of 1024 make calls of 1024, 1024 and 452 frames, starting at frames 0, 1024 and
            // 2048.
            for (VstInt32 done = 0; done < frames; done += chunk)
            {
                const VstInt32 n = frames - done < chunk ? frames - done : chunk;
                for (VstInt32 channel = 0; channel < numInputs; ++channel)
                    in[channel] = inputs[channel] + done;
                for (VstInt32 channel = 0; channel < numOutputs; ++channel)
                    out[channel] = outputs[channel] + done;
                (effect->*Process)(in, out, n);
            }
        }
        catch (...)
        {
            // An exception silences the whole block, including any pieces already processed before
            // it was thrown.
            clearOutputs(outputs, numOutputs, frames);
        }
    }
};

// Once the magic matches, the object field is cast back without further checks. The constructor
// sets both fields and the destructor clears both.
AudioEffect* effectFromAeffect(AEffect* effect)
{
    if (effect == nullptr || effect->magic != kEffectMagic)
        return nullptr;
    return static_cast<AudioEffect*>(effect->object);
}

// Negative program or parameter counts become 0. Zeroing the whole record first leaves every field
// not set here, such as uniqueID and initialDelay, at 0. Derived constructors change the
// one-input, two-output, replacing-only setup with the configuration setters.
AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : audioMaster(audioMaster),
      editor(nullptr),
      sampleRate(kDefaultSampleRate),
      blockSize(kDefaultBlockSize),
      numPrograms(numPrograms > 0 ? numPrograms : 0),
      numParams(numParams > 0 ? numParams : 0),
      curProgram(0),
      cEffect()
{
    std::memset(&cEffect, 0, sizeof(cEffect));
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = &Boundary::dispatch;
    cEffect.process = &Boundary::processAccumulating;
    cEffect.setParameter = &Boundary::setParameter;
    cEffect.getParameter = &Boundary::getParameter;
    cEffect.numPrograms = this->numPrograms;
    cEffect.numParams = this->numParams;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.version = 1;
    cEffect.processReplacing = &Boundary::processFloat;
    cEffect.flags = effFlagsCanReplacing;
}

AudioEffect::~AudioEffect()
{
    // A record that outlives the object by mistake must not lead back to it.
    cEffect.object = nullptr;
    cEffect.magic = 0;
    delete editor;
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode)
    {
    case effOpen:
        // Some hosts open twice; the effect sees one open.
        if (!opened)
        {
            opened = true;
            open();
        }
        return 0;

    // Closes the editor window and suspends a running effect so that close() sees a stopped
    // effect, then destroys the object. After delete this no member may be touched, so the return
    // must follow directly.
    case effClose:
        if (editor != nullptr && editor->isOpen())
            editor->close();
        if (resumed.load())
            suspend();
        close();
        delete this;
        return 0;

    // The check is done on the full-width value before narrowing, so indices outside
    // 0..numPrograms-1 are ignored.
    case effSetProgram:
        if (value >= 0 && value < cEffect.numPrograms)
            setProgram(static_cast<VstInt32>(value));
        return 0;

    case effGetProgram:
        return getProgram();

    case effSetProgramName:
        // The host's text is copied into a zeroed local buffer, so setProgramName always receives
        // a terminated string.
        if (ptr != nullptr)
        {
            char name[kTextBufferSize] = {};
            copyTextBounded(name, static_cast<const char*>(ptr), sizeof(name) / 2);
            setProgramName(name);
        }
        return 0;

    case effGetProgramName:
        // The host receives at most kVstMaxProgNameLen bytes, terminator included.
        answerText(ptr, kVstMaxProgNameLen, false, [this](char* text) {
            getProgramName(text);
            return true;
        });
        return 0;

    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
        // An invalid index leaves the host's buffer untouched, because answerText is never called.
        if (!isParameterIndex(index))
            return 0;
        answerText(ptr, kHostTextSize, false, [this, opcode, index](char* text) {
            if (opcode == effGetParamLabel)
                getParameterLabel(index, text);
            else if (opcode == effGetParamDisplay)
                getParameterDisplay(index, text);
            else
                getParameterName(index, text);
            return true;
        });
        return 0;

    case effSetSampleRate:
        // Rates of 0 (scanners), negative, NaN or absurd rates (a tiny positive one too, which
        // would put every filter's corner above the Nyquist frequency) keep the current rate.
        if (opt >= kMinSampleRate && opt <= kMaxSampleRate)
        {
            // Marking the rate as delivered stops deliverSetupBeforeResume from asking the host
            // again.
            sampleRateFromHost = true;
            setSampleRate(opt);
        }
        return 0;

    case effSetBlockSize:
        // Sizes of 0 or less are ignored, and larger sizes are capped. Example: 100000 becomes
        // 65536, and process then splits longer host blocks into 65536-frame pieces.
        if (value > 0)
        {
            const VstInt32 frames = value > kMaxBlockSize ? kMaxBlockSize : static_cast<VstInt32>(value);
            blockSizeFromHost = true;
            // process splits blocks by maxFrames, so it is kept equal to the size passed to
            // setBlockSize.
            maxFrames.store(frames);
            setBlockSize(frames);
        }
        return 0;

    case effMainsChanged:
        // Only a change of state acts, so a repeated on or off from the host is ignored. When
        // turning on, setup and resume run before resumed is published with release order, so the
        // audio thread's acquire load sees a prepared effect. When turning off, resumed is cleared
        // before suspend, so process silences blocks instead of running during teardown.
        if (value != 0 && !resumed.load())
        {
            deliverSetupBeforeResume();
            resume();
            resumed.store(true, std::memory_order_release);
        }
        else if (value == 0 && resumed.load())
        {
            resumed.store(false, std::memory_order_release);
            suspend();
        }
        return 0;

    case effEditGetRect:
        // The host's rect pointer is cleared first so that it never keeps a stale value. The
        // answer is 1 only when the editor reports success and also filled in a rectangle.
        if (ptr == nullptr)
            return 0;
        *static_cast<ERect**>(ptr) = nullptr;
        if (editor == nullptr)
            return 0;
        return editor->getRect(static_cast<ERect**>(ptr)) && *static_cast<ERect**>(ptr) != nullptr ? 1 : 0;

    case effEditOpen:
        if (editor == nullptr)
            return 0;
        // A second open without a close would leave the first window's views behind.
        if (editor->isOpen())
            editor->close();
        return editor->open(ptr) ? 1 : 0;

    case effEditClose:
        if (editor != nullptr)
            editor->close();
        return 0;

    case effEditDraw:
        if (editor != nullptr)
            editor->draw(static_cast<ERect*>(ptr));
        return 0;

    case effEditMouse:
        return editor != nullptr ? editor->mouse(index, static_cast<VstInt32>(value)) : 0;

    case effEditKey:
        return editor != nullptr ? editor->key(static_cast<VstInt32>(value)) : 0;

    case effEditIdle:
        if (editor != nullptr)
            editor->idle();
        return 0;

    case effEditTop:
        if (editor != nullptr)
            editor->top();
        return 0;

    case effEditSleep:
        if (editor != nullptr)
            editor->sleep();
        return 0;

    case effIdentify:
        return fourCharCode('N', 'v', 'E', 'f');

    // A non-zero index asks for the current program only. The pointer is cleared before the call
    // and cleared again when the size is not positive or no data came back. The host therefore
    // never gets a size with a null pointer, nor a stale pointer with 0.
    case effGetChunk:
    {
        if (ptr == nullptr)
            return 0;
        void** data = static_cast<void**>(ptr);
        *data = nullptr;
        const VstInt32 size = getChunk(data, index != 0);
        if (size <= 0 || *data == nullptr)
        {
            *data = nullptr;
            return 0;
        }
        return size;
    }

    case effSetChunk:
        // Sizes that are not positive, or that do not fit a VstInt32, are refused before
        // narrowing. Example: 0x80000000 returns 0 without calling setChunk.
        if (ptr == nullptr || value <= 0 || value > 0x7fffffff)
            return 0;
        return setChunk(ptr, static_cast<VstInt32>(value), index != 0);

    default:
        return 0;
    }
}

void AudioEffect::deliverSetupBeforeResume()
{
    // A host that never set the rate or block size (or scanners, which answer 0 when
    // asked) still gets an effect whose buffers are sized before the first block.
    if (!sampleRateFromHost)
    {
        const VstIntPtr rate = callHost(audioMasterGetSampleRate);
        // The host answers with an integer. A value outside kMinSampleRate..kMaxSampleRate keeps
        // the current rate, but the flag is still set so the host is asked only once.
        if (rate >= static_cast<VstIntPtr>(kMinSampleRate) && rate <= static_cast<VstIntPtr>(kMaxSampleRate))
            setSampleRate(static_cast<float>(rate));
        sampleRateFromHost = true;
    }
    if (!blockSizeFromHost)
    {
        const VstIntPtr hostBlock = callHost(audioMasterGetBlockSize);
        VstInt32 frames = kDefaultBlockSize;
        // An answer of 0 or less gives kDefaultBlockSize, and a larger answer is capped: 0 gives
        // 1024, 200000 gives 65536. Unlike the rate, a block size is always delivered here, so
        // maxFrames and setBlockSize agree before resume.
        if (hostBlock > 0)
            frames = hostBlock > kMaxBlockSize ? kMaxBlockSize : static_cast<VstInt32>(hostBlock);
        maxFrames.store(frames);
        setBlockSize(frames);
        blockSizeFromHost = true;
    }
}

// The default double-precision processing writes silence to every declared output.
void AudioEffect::processDoubleReplacing(double**, double** outputs, VstInt32 sampleFrames)
{
    clearOutputs(outputs, cEffect.numOutputs, sampleFrames);
}

void AudioEffect::setParameter(VstInt32, float) {}

float AudioEffect::getParameter(VstInt32)
{
    return 0.0f;
}

// An out-of-range index does nothing at all, not even a host notification. The host is told the
// clamped value after the effect has received it.
void AudioEffect::setParameterAutomated(VstInt32 index, float value)
{
    if (!isParameterIndex(index))
        return;
    value = clampNormalised(value);
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

void AudioEffect::setProgramName(char*) {}

void AudioEffect::getProgramName(char* name)
{
    *name = '\0';
}

void AudioEffect::getParameterLabel(VstInt32, char* label)
{
    *label = '\0';
}

void AudioEffect::getParameterDisplay(VstInt32, char* text)
{
    *text = '\0';
}

void AudioEffect::getParameterName(VstInt32, char* text)
{
    *text = '\0';
}

// The default reports no chunk, so the dispatcher hands the host a null pointer and 0.
VstInt32 AudioEffect::getChunk(void**, bool)
{
    return 0;
}

VstInt32 AudioEffect::setChunk(void*, VstInt32, bool)
{
    return 0;
}

// Clamped to the 0..kMaxChannels range that process accepts: 40 becomes 32 and -1 becomes 0. The
// host is not told of the change; ioChanged in the extension does that.
void AudioEffect::setNumInputs(VstInt32 inputs)
{
    cEffect.numInputs = inputs < 0 ? 0 : (inputs > kMaxChannels ? kMaxChannels : inputs);
}

void AudioEffect::setNumOutputs(VstInt32 outputs)
{
    cEffect.numOutputs = outputs < 0 ? 0 : (outputs > kMaxChannels ? kMaxChannels : outputs);
}

void AudioEffect::setInitialDelay(VstInt32 delay)
{
    cEffect.initialDelay = delay < 0 ? 0 : delay;
}

void AudioEffect::canProcessReplacing(bool state)
{
    setFlag(effFlagsCanReplacing, state);
}

// The double-precision entry is installed or removed together with the flag, so the host never
// finds one without the other.
void AudioEffect::canDoubleReplacing(bool state)
{
    setFlag(effFlagsCanDoubleReplacing, state);
    cEffect.processDoubleReplacing = state ? &Boundary::processDouble : nullptr;
}

void AudioEffect::programsAreChunks(bool state)
{
    setFlag(effFlagsProgramChunks, state);
}

// Passing the current editor again keeps it. Any other value, null included, deletes the old
// editor first, so a caller must not delete an editor after handing it over.
void AudioEffect::setEditor(AEffEditor* newEditor)
{
    if (newEditor != editor)
        delete editor;
    editor = newEditor;
    setFlag(effFlagsHasEditor, editor != nullptr);
}

VstInt32 AudioEffect::getMasterVersion()
{
    // Without a host callback, callHost gives 0. The pointer-sized answer is narrowed to VstInt32.
    const VstIntPtr version = callHost(audioMasterVersion);
    return static_cast<VstInt32>(version);
}

void AudioEffect::float2string(float value, char* text, VstInt32 maxLen)
{
    if (text == nullptr || maxLen <= 0)
        return;
    char buffer[64];
    if (std::isnan(value))
    {
        // copyTextBounded receives the full maxLen + 1 bytes of text, so a small maxLen shortens
        // the word.
        copyTextBounded(text, "nan", static_cast<size_t>(maxLen) + 1);
        return;
    }
    if (std::isinf(value))
    {
        copyTextBounded(text, value > 0 ? "inf" : "-inf", static_cast<size_t>(maxLen) + 1);
        return;
    }
    // Fewer decimals until the text fits; rounding may add a digit ("9.999" -> "10.0").
    for (int decimals = maxLen > 2 ? maxLen - 2 : 0; decimals >= 0; --decimals)
    {
        const int length = std::snprintf(buffer, sizeof(buffer), "%.*f", decimals, static_cast<double>(value));
        // Requiring length below the buffer size rules out truncated output, whose reported length
        // would exceed what the buffer holds.
        if (length > 0 && length <= maxLen && length < static_cast<int>(sizeof(buffer)))
        {
            std::memcpy(text, buffer, static_cast<size_t>(length) + 1);
            return;
        }
    }
    // text holds maxLen + 1 bytes, so the stars fill every character and the terminator takes the
    // last byte.
    std::memset(text, '*', static_cast<size_t>(maxLen));
    text[maxLen] = '\0';
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    if (audioMaster == nullptr)
        return 0;
    // The host is passed this effect's record, which identifies the calling instance.
    return audioMaster(&cEffect, opcode, index, value, ptr, opt);
}

void AudioEffect::setFlag(VstInt32 flag, bool state)
{
    if (state)
        cEffect.flags |= flag;
    else
        cEffect.flags &= ~flag;
}
