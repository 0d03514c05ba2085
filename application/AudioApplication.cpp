/*
 * Implements the event builders and readers, the application's control side and the
 * double-precision block wrapper. Values a host sets are posted into per-parameter atomic slots.
 * They are applied later, either by whichever thread gets controlMutex without waiting
 * (applyPostedValuesIfFree) or by a thread's outermost ControlScope, which also brings the
 * editor's controls up to date. applyParameterValue is the one path a value takes to the
 * parameter, the current program, the chain and the editor. Host blocks go through
 * processHostBlock, which only tries processingMutex and processes the copied samples in chunks of
 * the block size.
 */
#include "application/AudioApplication.h"

#include <algorithm>
#include <limits>

#include "dsp/FFTMemory.h"

// ---------------------------------------------------------------------------------------
// Events

const char* const AudioApplicationEvent::typeName = "AudioApplicationEvent";

namespace {

// Each kind of payload is freed by a function of its own, by which a reader knows the payload's type.
void deleteParameterValue(void* payload)
{
    // The deleter's address also serves as the payload's type tag: payloadOf compares it, so each
    // kind of payload needs a deleter distinct from every other.
    delete static_cast<AudioApplicationEvent::ParameterValue*>(payload);
}

void deleteInteger(void* payload)
{
    delete static_cast<int32_t*>(payload);
}

// Every builder goes through here, putting payload and deleter together in a new container; this
// is what lets the readers use the deleter as a tag.
Event payloadEvent(int32_t code, const char* type, void* payload, void (*deleter)(void*))
{
    Event::EventDataContainer* container = new Event::EventDataContainer();
    container->setPayload(payload, deleter);
    return Event(code, type, container);
}

// The payload when it was made by deleter's kind, else null.
const void* payloadOf(const Event& event, void (*deleter)(void*))
{
    // Example: integerOf on an event from parameterEvent finds deleteParameterValue instead of
    // deleteInteger. It returns null rather than reading a ParameterValue as an int32.
    if (event.data == nullptr || event.data->payload.deleter != deleter)
        return nullptr;
    return event.data->payload.object;
}

} // namespace

Event AudioApplicationEvent::parameterEvent(int32_t code, int32_t index, float value)
{
    return payloadEvent(code, nullptr, new ParameterValue{index, value}, &deleteParameterValue);
}

Event AudioApplicationEvent::integerEvent(int32_t code, int32_t value)
{
    return payloadEvent(code, nullptr, new int32_t(value), &deleteInteger);
}

Event AudioApplicationEvent::bankRequest(int32_t code, const String& path)
{
    return payloadEvent(code, typeName, new String(path), &deleteStringPayload);
}

Event AudioApplicationEvent::bankAnswer(int32_t code, const Result& result)
{
    return payloadEvent(code, typeName, new Result(result), &deleteResultPayload);
}

const AudioApplicationEvent::ParameterValue* AudioApplicationEvent::parameterValueOf(const Event& event)
{
    return static_cast<const ParameterValue*>(payloadOf(event, &deleteParameterValue));
}

const int32_t* AudioApplicationEvent::integerOf(const Event& event)
{
    return static_cast<const int32_t*>(payloadOf(event, &deleteInteger));
}

const String* AudioApplicationEvent::pathOf(const Event& event)
{
    return static_cast<const String*>(payloadOf(event, &deleteStringPayload));
}

const Result* AudioApplicationEvent::resultOf(const Event& event)
{
    return static_cast<const Result*>(payloadOf(event, &deleteResultPayload));
}

// ---------------------------------------------------------------------------------------
// AudioApplication

AudioApplication::AudioApplication(const ApplicationInfo& info, const Program& defaultProgram, float sampleRate)
    : AudioComponent(sampleRate),
      applicationInfo(info),
      blockSize(0),
      latency(0),
      tailSize(0),
      processingMode(kProcessingDefault),
      parameters(info.numParameters > 0 ? info.numParameters : 0),
      programBank(String("Default"), defaultProgram, info),
      currentProgram(-1),
      editor(nullptr),
      latencyEvent(AudioApplicationEvent::integerEvent(AudioApplicationEvent::kLatencyChanged, 0)),
      tailSizeEvent(AudioApplicationEvent::integerEvent(AudioApplicationEvent::kTailSizeChanged, 0)),
      postedValues(new PostedValue[static_cast<size_t>(std::max(0, info.numParameters))]),
      somePosted(false),
      controlDepth(0),
      editorBehind(new bool[static_cast<size_t>(std::max(0, info.numParameters))]())
{
    parameters.setSize(info.numParameters > 0 ? info.numParameters : 0);
}

AudioApplication::~AudioApplication()
{
    // The editor is deleted in the body, so before the bank and parameters are destroyed with the
    // members.
    delete editor;
    editor = nullptr;
}

void AudioApplication::setLatency(int samples)
{
    latency = samples;
    postInteger(latencyEvent, AudioApplicationEvent::kLatencyChanged, samples);
}

void AudioApplication::setTailSize(int samples)
{
    tailSize = samples;
    postInteger(tailSizeEvent, AudioApplicationEvent::kTailSizeChanged, samples);
}

void AudioApplication::postInteger(Event& posted, int32_t code, int32_t value)
{
    // Posting runs on one thread at a time (the control side holds controlMutex), and during a pass every
    // observer's copy holds the container too, so a post from inside a notification makes its own event.
    if (posted.data != nullptr && posted.data->referenceCount == 1)
        *static_cast<int32_t*>(posted.data->payload.object) = value; // the int32 integerEvent made
    else
        posted = AudioApplicationEvent::integerEvent(code, value);
    // Example: the first setLatency(64) finds latencyEvent's container held only by latencyEvent
    // (count 1) and overwrites its int32 with 64. If an observer had kept the previous event
    // (count 2), a new event is built, and the kept one still reads its old value.
    notifyObservers(posted);
}

Parameter<float>* AudioApplication::parameterAt(int index) const
{
    // An index in range still yields null while its slot holds no object.
    return index >= 0 && index < parameters.getSize() ? parameters[index] : nullptr;
}

void AudioApplication::postParameterValue(int index, float value)
{
    if (parameterAt(index) == nullptr)
        return;
    PostedValue& slot = postedValues[index];
    slot.value.store(value, std::memory_order_relaxed);
    // The value is stored before the count rises with release, so a thread that sees the new count
    // with acquire also sees this value or a newer one. somePosted is set last, so a pass that
    // clears it cannot miss this post.
    slot.posted.fetch_add(1, std::memory_order_release);
    somePosted.store(true, std::memory_order_release);
    applyPostedValuesIfFree();
}

float AudioApplication::parameterValue(int index) const
{
    const Parameter<float>* parameter = parameterAt(index);
    if (parameter == nullptr)
        return 0.0f;
    const PostedValue& slot = postedValues[index];
    // The counts differ while a post waits: with posted 3 and taken 2, the posted value is
    // returned even though the parameter may not hold it yet.
    if (slot.posted.load(std::memory_order_acquire) != slot.taken.load(std::memory_order_acquire))
        return slot.value.load(std::memory_order_relaxed);
    return parameter->getNormalizedValue();
}

void AudioApplication::applyPostedValuesIfFree()
{
    // try_lock never waits and fails while another thread holds the control side. On the thread
    // that holds it, the recursive mutex succeeds, which is why controlDepth is checked next.
    if (!somePosted.load(std::memory_order_acquire) || !controlMutex.try_lock())
        return;
    // A thread inside an operation of the control side gets the (recursive) mutex again: the values wait
    // for that operation to end.
    if (controlDepth == 0)
    {
        // Raising the depth makes any ControlScope opened by the notifications of the applied
        // values an inner scope. Such a scope neither starts a second pass nor updates the editor
        // in the middle of this one.
        ++controlDepth;
        applyPostedValues(true);
        --controlDepth;
    }
    controlMutex.unlock();
}

void AudioApplication::applyPostedValues(bool withoutWaiting)
{
    // The flag is cleared before the slots are read. A post made during the pass sets it again, so
    // a later pass picks that post up instead of losing it.
    if (!somePosted.exchange(false, std::memory_order_acq_rel))
        return;
    bool waiting = false;
    const int count = parameters.getSize();
    for (int i = 0; i < count; ++i)
    {
        PostedValue& slot = postedValues[i];
        const std::uint32_t posted = slot.posted.load(std::memory_order_acquire);
        if (posted == slot.taken.load(std::memory_order_relaxed))
            continue;
        // A newer post may have stored its value already: it is applied now and again with its own count.
        // Read once: what is held for it is what it takes.
        const float value = slot.value.load(std::memory_order_relaxed);
        // A refused hold leaves the slot's counts unequal, so the value stays pending for a later
        // pass.
        if (withoutWaiting && !holdForApplying(i, value))
        {
            waiting = true;
            continue;
        }
        // A null sender means the editor did not make the change, so its control follows:
        // directly, or through editorBehind when applied without waiting.
        applyParameterValue(i, value, nullptr, withoutWaiting);
        if (withoutWaiting)
            releaseForApplying(i);
        // Example: posted is read as 5, then post 6 lands before the value is read. Post 6's value
        // is applied and taken becomes 5, so the next pass applies that value again under count 6.
        slot.taken.store(posted, std::memory_order_release);
    }
    if (waiting)
        somePosted.store(true, std::memory_order_release);
}

void AudioApplication::bringEditorUpToDate()
{
    const int count = parameters.getSize();
    for (int i = 0; i < count; ++i)
        if (editorBehind[i])
        {
            // Cleared even when there is no editor, so every flag is consumed in one call.
            editorBehind[i] = false;
            if (editor != nullptr)
                editor->parameterChanged(i, parameters[i]->getNormalizedValue());
        }
}

bool AudioApplication::holdForApplying(int, float)
{
    // The base class takes no other lock, so every value can be applied without waiting.
    return true;
}

void AudioApplication::releaseForApplying(int) {}

AudioApplication::ControlScope::ControlScope(AudioApplication* application_) : application(application_)
{
    if (application == nullptr)
        return;
    // Unlike applyPostedValuesIfFree, the scope waits for the mutex.
    application->controlMutex.lock();
    // Only the outermost scope acts. It first applies posted values with waiting allowed (no
    // holdForApplying, editor updated directly), then updates the editor for values that earlier
    // passes applied without it.
    if (application->controlDepth++ == 0)
    {
        application->applyPostedValues(false);
        application->bringEditorUpToDate();
    }
}

AudioApplication::ControlScope::~ControlScope()
{
    if (application == nullptr)
        return;
    // The depth is lowered while the mutex is still held, because only the holder writes it. After
    // unlocking, values posted while this scope held the control side are applied, if no other
    // thread has the control side by then.
    const bool outermost = --application->controlDepth == 0;
    application->controlMutex.unlock();
    if (outermost)
        application->applyPostedValuesIfFree();
}

Program* AudioApplication::currentProgramObject()
{
    Array<Program>& programs = programBank.programs.items;
    return currentProgram >= 0 && currentProgram < programs.getSize() ? &programs[currentProgram] : nullptr;
}

void AudioApplication::setParameterObject(int index, Parameter<float>* parameter)
{
    // An object for an index outside the array is deleted, so the caller gives up ownership in
    // every case.
    if (index < 0 || index >= parameters.getSize())
    {
        delete parameter;
        return;
    }
    Parameter<float>* old = parameters[index];
    parameters.set(index, parameter);
    // Storing the object that is already in the slot deletes nothing.
    if (old != parameter)
        delete old;
}

void AudioApplication::notify(Observable* sender, Event event)
{
    // The scope covers the whole handling, including the notifications and any bank load or save.
    ControlScope scope(this);
    switch (event.code)
    {
    case AudioApplicationEvent::kParameterSet:
    case AudioApplicationEvent::kParameterChanged:
    {
        const AudioApplicationEvent::ParameterValue* change = AudioApplicationEvent::parameterValueOf(event);
        // A value for no parameter of this application is neither applied nor passed on.
        if (change == nullptr || parameterAt(change->index) == nullptr)
            return;
        // Passing sender keeps the change from being sent back to the editor control that made it.
        // The event itself then goes on to the observers unchanged.
        applyParameterValue(change->index, change->value, sender);
        notifyObservers(event);
        return;
    }
    case AudioApplicationEvent::kBeginEdit:
    case AudioApplicationEvent::kEndEdit:
        notifyObservers(event);
        return;
    case AudioApplicationEvent::kLoadBank:
    case AudioApplicationEvent::kSaveBank:
    {
        // Only a request carries a path; an answer coming back is not a request.
        const String* path = AudioApplicationEvent::pathOf(event);
        if (path == nullptr)
            return;
        const String chosen = *path;
        const Result result = event.code == AudioApplicationEvent::kLoadBank ? loadBank(chosen) : saveBank(chosen);
        // The answer keeps the request's code but carries a Result. If it reaches notify, pathOf
        // returns null, so it is never taken for a new request.
        notifyObservers(AudioApplicationEvent::bankAnswer(event.code, result));
        return;
    }
    default:
        return;
    }
}

void AudioApplication::applyParameterValue(int index, float value, const Observable* sender, bool editorLater)
{
    // The parameter object is set first because setParameter expects the parameter to hold the
    // value already; the current program's record, the chain and the editor follow.
    parameters[index]->setNormalizedValue(value);
    if (Program* program = currentProgramObject())
        program->setParameter(index, value);
    setParameter(index, value);
    // Nothing to move when there is no editor or when the editor made the change.
    if (editor == nullptr || sender == static_cast<const Observable*>(editor))
        return;
    if (editorLater)
        editorBehind[index] = true;
    else
    {
        editorBehind[index] = false;
        editor->parameterChanged(index, value);
    }
}

void AudioApplication::setCurrentProgram(int index)
{
    // Selecting the current program again does not re-apply it; applyCurrentProgram does that.
    if (index == currentProgram || index < 0 || index >= programBank.programs.items.getSize())
        return;
    currentProgram = index;
    applyCurrentProgram();
}

void AudioApplication::applyCurrentProgram()
{
    Program* program = currentProgramObject();
    if (program == nullptr)
        return;
    // Only records present on both sides are applied: a program with 10 records on an application
    // with 25 parameters sets parameters 0 to 9 and leaves 10 to 24 as they are.
    const int count = std::min(program->parameters.items.getSize(), parameters.getSize());
    for (int i = 0; i < count; ++i)
    {
        // Read again for every record: applying a value never changes the program, but the copy
        // keeps the loop independent of what setParameter does.
        const float value = program->parameters.items[i].value;
        if (parameters[i] != nullptr)
            parameters[i]->setNormalizedValue(value);
        setParameter(i, value);
        if (editor != nullptr)
            editor->parameterChanged(i, value);
    }
}

// ---------------------------------------------------------------------------------------
// SpecializedAudioApplication

template <typename T>
SpecializedAudioApplication<T>::SpecializedAudioApplication(const ApplicationInfo& info, const Program& defaultProgram,
                                                            float sampleRate)
    : AudioApplication(info, Program(defaultProgram), sampleRate),
      inputBuffers(new T*[std::max(0, info.numInputs)]()),
      outputBuffers(new T*[std::max(0, info.numOutputs)]()),
      bufferFrames(0),
      changesWaiting(0),
      chainHeldForApplying(false)
{
}

template <typename T>
SpecializedAudioApplication<T>::~SpecializedAudioApplication()
{
    for (int c = 0; c < applicationInfo.numInputs; ++c)
        fftmemory::release(inputBuffers[c]);
    for (int c = 0; c < applicationInfo.numOutputs; ++c)
        fftmemory::release(outputBuffers[c]);
    delete[] inputBuffers;
    delete[] outputBuffers;
}

template <typename T>
void SpecializedAudioApplication<T>::allocateChannelBuffers(int frames)
{
    // A negative count gives empty buffers.
    frames = std::max(0, frames);
    for (int c = 0; c < applicationInfo.numInputs; ++c)
    {
        fftmemory::release(inputBuffers[c]);
        // Each old buffer is released before its replacement is allocated. setBlockSize does this
        // under the processing mutex, so no block can use a buffer while it is replaced.
        inputBuffers[c] = fftmemory::allocateZeroed<T>(size_t(frames));
    }
    for (int c = 0; c < applicationInfo.numOutputs; ++c)
    {
        fftmemory::release(outputBuffers[c]);
        outputBuffers[c] = fftmemory::allocateZeroed<T>(size_t(frames));
    }
    bufferFrames = frames;
}

template <typename T>
std::unique_lock<std::mutex> SpecializedAudioApplication<T>::lockForChange()
{
    // This thread already holds processingMutex for applying a value. Locking a std::mutex again
    // on its holding thread is undefined, so an empty lock is returned instead.
    if (chainHeldForApplying)
        return std::unique_lock<std::mutex>();
    // The count rises before the wait, so new blocks stop trying the mutex and the wait lasts at
    // most until the block in progress ends.
    changesWaiting.fetch_add(1, std::memory_order_relaxed);
    std::unique_lock<std::mutex> lock(processingMutex);
    changesWaiting.fetch_sub(1, std::memory_order_relaxed);
    return lock;
}

template <typename T>
bool SpecializedAudioApplication<T>::holdChainForApplying()
{
    // Refused while a change waits, so applying a value never takes the mutex ahead of that
    // change.
    if (changesWaiting.load(std::memory_order_relaxed) != 0 || !processingMutex.try_lock())
        return false;
    chainHeldForApplying = true;
    return true;
}

template <typename T>
void SpecializedAudioApplication<T>::releaseChainForApplying()
{
    if (!chainHeldForApplying)
        return;
    chainHeldForApplying = false;
    processingMutex.unlock();
}

template <typename T>
void SpecializedAudioApplication<T>::setBlockSize(int n)
{
    std::unique_lock<std::mutex> lock = lockForChange();
    // Announced sizes above maxBlockSize are limited: 100000 becomes 65536, with buffers of 131072
    // frames. Because 2n is even, (2n) % 4 is 0 or 2, which is exactly the amount needed to reach
    // the next multiple of 4 (n = 5 gives 10 + 2 = 12).
    n = std::min(n, maxBlockSize);
    blockSize = n;
    // Twice the block, brought up to a whole number of 4-sample vectors (512 gives 1024, 3 gives 8).
    allocateChannelBuffers(n > 0 ? 2 * n + (2 * n) % 4 : 0);
}

template <typename T>
void SpecializedAudioApplication<T>::processReplacing(MultichannelAudioBuffer<float>& buffer)
{
    // Values posted from other threads are applied at block boundaries, without waiting, before
    // the block reaches the chain.
    applyPostedValuesIfFree();
    processHostBlock(buffer);
}

template <typename T>
void SpecializedAudioApplication<T>::processDoubleReplacing(MultichannelAudioBuffer<double>& buffer)
{
    applyPostedValuesIfFree();
    processHostBlock(buffer);
}

namespace {

// A work sample as the host's sample type. A double beyond the range of float (which a finite block can reach
// from huge input) becomes the largest float of its sign instead of an infinity.
template <typename HostSample, typename T>
HostSample toHostSample(T x)
{
    // This applies only when the host type is narrower than the work type (a float host over
    // double work); a double host gets the value cast unchanged.
    if constexpr (sizeof(HostSample) < sizeof(T))
    {
        constexpr T largest = static_cast<T>(std::numeric_limits<HostSample>::max());
        // A NaN fails both comparisons and is converted as it is.
        if (x > largest)
            return std::numeric_limits<HostSample>::max();
        if (x < -largest)
            return -std::numeric_limits<HostSample>::max();
    }
    return static_cast<HostSample>(x);
}

} // namespace

template <typename T>
template <typename HostSample>
void SpecializedAudioApplication<T>::processHostBlock(MultichannelAudioBuffer<HostSample>& buffer)
{
    const int n = buffer.numFrames;
    // A negative frame count leaves the host's outputs untouched.
    if (n < 0)
        return;
    const int numInputs = applicationInfo.numInputs;
    const int numOutputs = applicationInfo.numOutputs;
    // Host inputs beyond the application's count are ignored. Every host output is handled, and
    // the extra ones are silenced below.
    const int hostInputs = std::min(std::max(0, buffer.numInputs), numInputs);
    const int hostOutputs = std::max(0, buffer.numOutputs);
    std::unique_lock<std::mutex> lock(processingMutex, std::defer_lock);
    if (changesWaiting.load(std::memory_order_relaxed) == 0)
        lock.try_lock();
    // Read only with the mutex held: a change writes both.
    const int chunk = lock.owns_lock() ? std::min(blockSize, bufferFrames) : 0;
    if (chunk <= 0)
    {
        // A change holds the chain, or nothing is set up yet: silence, without waiting.
        for (int c = 0; c < hostOutputs; ++c)
            if (buffer.outputs != nullptr && buffer.outputs[c] != nullptr)
                std::fill(buffer.outputs[c], buffer.outputs[c] + n, HostSample(0));
        return;
    }
    // A block of 0 frames runs the chain with 0 frames (pending changes take effect) and writes nothing.
    int done = 0;
    do
    {
        const int frames = std::min(chunk, n - done);
        for (int c = 0; c < numInputs; ++c)
        {
            // A host input that is missing, null or beyond the host's count is read as silence.
            const HostSample* in = c < hostInputs && buffer.inputs != nullptr ? buffer.inputs[c] : nullptr;
            T* work = inputBuffers[c];
            if (in == nullptr)
                std::fill(work, work + frames, T(0));
            else
                for (int i = 0; i < frames; ++i)
                    work[i] = static_cast<T>(in[done + i]);
        }
        // The work view covers only this chunk, so processDouble always sees frames samples from
        // the start of the work buffers.
        MultichannelAudioBuffer<T> work(numInputs, numOutputs, frames, inputBuffers, outputBuffers);
        // Runs with processingMutex held, so a change taken through lockForChange never overlaps
        // it.
        processDouble(work);
        for (int c = 0; c < hostOutputs; ++c)
        {
            HostSample* out = buffer.outputs != nullptr ? buffer.outputs[c] : nullptr;
            if (out == nullptr)
                continue;
            // An output the application does not have is silent.
            if (c >= numOutputs)
                std::fill(out + done, out + done + frames, HostSample(0));
            else
                for (int i = 0; i < frames; ++i)
                    out[done + i] = toHostSample<HostSample>(outputBuffers[c][i]);
        }
        done += frames;
    } while (done < n);
}

// Only the double work type is instantiated here; it matches the extern template declaration in
// the header.
template class SpecializedAudioApplication<double>;
