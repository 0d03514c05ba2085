#pragma once

// The host-independent core of the plug-in. The application holds the product record, the parameter
// objects, the program bank with the current program, the editor, and the block size, latency, tail
// size and processing mode. The VST wrapper hands it the host's calls; the editor sends it the user's
// edits and bank requests as events; it reports changes to its observers (the editor first, then the
// wrapper) as events. SpecializedAudioApplication<double> adds double-precision work buffers, into
// which float and double host blocks are copied before the derived application processes them.
//
// Threads: the host's user-interface thread calls everything except processReplacing and
// processDoubleReplacing, which its audio thread calls; a host may also set and read parameters from its
// audio thread or another one. controlMutex keeps the control side to one thread at a time (ControlScope).
// A value a host sets is posted first, without a lock, and applied by whichever thread can have the control
// side without waiting: the setting thread itself when it is free, else the thread holding it as that
// thread lets go, or the audio thread at its next block. A value applied without waiting takes whatever
// else it needs (the chain's locks, holdForApplying) with tries too, and waits for a later turn when any
// of it is busy; its editor control follows on the user-interface thread (the next control call or editor
// idle). So the audio thread never waits for a lock another thread takes, a value set while a long
// operation (a chunk) holds the control side is applied right after that operation, and the newest value
// of each parameter is the one that stays. Events are delivered synchronously on the posting thread. A
// block never waits: it only tries the processing mutex (below).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "application/ApplicationInfo.h"
#include "application/ApplicationEditorInterface.h"
#include "application/Parameter.h"
#include "application/ProgramBank.h"
#include "dsp/AudioComponents.h"
#include "foundation/Event.h"
#include "foundation/PointersArray.h"

// One block as the host hands it over; owns nothing.
template <typename T>
class MultichannelAudioBuffer
{
public:
    MultichannelAudioBuffer(int32_t numInputs_, int32_t numOutputs_, int32_t numFrames_, T** inputs_, T** outputs_)
        : numInputs(numInputs_), numOutputs(numOutputs_), numFrames(numFrames_), inputs(inputs_), outputs(outputs_)
    {
    }
    virtual ~MultichannelAudioBuffer() {}

    int32_t numInputs;
    int32_t numOutputs;
    int32_t numFrames;
    T** inputs;  // one pointer per input channel
    T** outputs; // one pointer per output channel
};

// The events exchanged between the application, its editor and the wrapper, with their payloads.
struct AudioApplicationEvent
{
    enum Code : int32_t
    {
        kParameterSet = 0,     // ParameterValue
        kParameterChanged = 1, // ParameterValue: the user moved a control
        kBeginEdit = 2,        // int32 parameter index: a control gesture starts
        kEndEdit = 3,          // int32 parameter index: the gesture ends
        kLoadBank = 4,         // request: String path; answer: Result
        kSaveBank = 5,         // request: String path; answer: Result
        kLatencyChanged = 6,   // int32 samples
        kTailSizeChanged = 7   // int32 samples
    };

    // The type text of the bank requests and answers; every other event has none.
    static const char* const typeName;

    struct ParameterValue
    {
        int32_t index;
        float value; // normalised
    };

    // Codes 0 and 1.
    static Event parameterEvent(int32_t code, int32_t index, float value);
    // Codes 2, 3, 6 and 7: one int32 (a parameter index or a number of samples).
    static Event integerEvent(int32_t code, int32_t value);
    // Codes 4 and 5, request: the chosen file's path.
    static Event bankRequest(int32_t code, const String& path);
    // Codes 4 and 5, answer: a copy of the outcome.
    static Event bankAnswer(int32_t code, const Result& result);

    // The payload of an event made by the matching builder above, or null when the event has none or
    // one of another kind.
    static const ParameterValue* parameterValueOf(const Event& event);
    static const int32_t* integerOf(const Event& event);
    static const String* pathOf(const Event& event);
    static const Result* resultOf(const Event& event);
};

class AudioApplication : public AudioComponent, public Observer, public Observable
{
public:
    // Routings of the audio chain.
    enum ProcessingMode : int32_t
    {
        kProcessingCopy = 0,   // input channel k copied to output channel k
        kProcessingMono = 1,   // channel 0 processed, the result on both outputs
        kProcessingStereo = 2, // each channel processed (as 3)
        kProcessingDefault = 3 // each channel processed; the mode the application starts in
    };

    // Copies info, gives the parameter array info.numParameters empty slots and builds the bank
    // "Default" holding defaultProgram. Block size, latency and tail 0, mode 3, no current program
    // (-1), no editor. The derived constructor fills the parameters and selects program 0.
    AudioApplication(const ApplicationInfo& info, const Program& defaultProgram, float sampleRate);
    // Deletes the editor, then the bank and the parameters; posts nothing.
    ~AudioApplication() override;

    AudioApplication(const AudioApplication&) = delete;
    AudioApplication& operator=(const AudioApplication&) = delete;

    // Stores the latency (samples) and posts it to the observers (code 6). Allocates nothing unless an
    // observer kept the last such event.
    virtual void setLatency(int samples);
    // Stores the tail (samples) and posts it to the observers (code 7), allocating as setLatency.
    virtual void setTailSize(int samples);
    // The host's block size in frames (user-interface thread).
    virtual void setBlockSize(int n) { blockSize = n; }
    // One of ProcessingMode; read once per block by the audio thread.
    virtual void setProcessingMode(int mode) { processingMode.store(mode, std::memory_order_relaxed); }
    // Applies the normalised value that parameter index already holds to the audio chain.
    virtual void setParameter(int index, float normalizedValue) = 0;
    virtual void suspend() {}
    virtual void resume() {}
    // Audio thread: one host block.
    virtual void processReplacing(MultichannelAudioBuffer<float>& buffer) { processFloat(buffer); }
    virtual void processDoubleReplacing(MultichannelAudioBuffer<double>& buffer) { processDouble(buffer); }

    // Handles the editor's events, holding controlMutex: a value (codes 0, 1) is applied and passed on,
    // a gesture (2, 3) passed on, a bank request (4, 5) carried out and answered with its Result.
    // Others are ignored.
    void notify(Observable* sender, Event event) override;

    // Makes program index current and applies it; the current index, or one that names no program
    // of the bank, changes nothing.
    void setCurrentProgram(int index);
    // Every value of the current program, by index, to its parameter, the audio chain and the editor.
    // Reports nothing to the host.
    void applyCurrentProgram();
    // The steps of one value change, from the editor (codes 0 and 1) or the host: parameter index (which
    // must exist), the current program, the audio chain, and the editor's control unless the editor is
    // the sender (with editorLater, at the next control call or editor idle instead). Reports nothing.
    void applyParameterValue(int index, float value, const Observable* sender = nullptr, bool editorLater = false);

    // Reads the bank document in the file at path; on success it becomes the bank, and program 0 is
    // selected and applied. The answer is "OK", "Error opening the file.", "Empty file" or "Error
    // parsing the file.", and a failure changes nothing.
    Result loadBank(const String& path);
    // Writes the bank (its default program set to 0) to the file at path. The text goes to a new file
    // beside it, which replaces the old one only once every byte is written and synchronised to disk,
    // so a failed save leaves the old file whole; the answer is "OK" or the system's error text.
    Result saveBank(const String& path);

    // Parameter index (null outside the array) and the current program (null when it names none).
    Parameter<float>* parameterAt(int index) const;

    // Any thread, without waiting: posts value as the newest for parameter index (an index of no
    // parameter is ignored), then applies the posted values when the control side is free.
    void postParameterValue(int index, float value);
    // Any thread, without waiting: the normalised value of parameter index as the host set it last, also
    // while that value still waits to be applied; 0 for an index of no parameter.
    float parameterValue(int index) const;
    // Any thread, without waiting: applies the posted values (in index order, each the newest) when the
    // control side is free and no operation of it is in progress on this thread. The audio thread calls
    // it before each block.
    void applyPostedValuesIfFree();

    // Holds the control side of an application (none for null) for one host call, event or editor command:
    // waits for controlMutex; the outermost scope of a thread applies the values posted before it at once,
    // and those posted meanwhile once it lets go (when the control side is free then).
    class ControlScope
    {
    public:
        explicit ControlScope(AudioApplication* application);
        ~ControlScope();
        ControlScope(const ControlScope&) = delete;
        ControlScope& operator=(const ControlScope&) = delete;

    private:
        AudioApplication* const application;
    };
    Program* currentProgramObject();

    ApplicationInfo applicationInfo;
    int32_t blockSize;
    int32_t latency;
    int32_t tailSize;
    std::atomic<int32_t> processingMode;
    // Entry i is parameter i; owned.
    OwnedPointersArray<Parameter<float>, ObjectAllocator> parameters;
    ProgramBank programBank;
    int32_t currentProgram;
    // Owned; null while the application has no editor.
    ApplicationEditorInterface* editor;
    // Serialises the control side (parameter values, programs, the bank, chunks, rate and block size):
    // a host may set parameters from its audio or automation thread while its user-interface thread
    // restores a chunk or the editor posts an edit. Held through ControlScope: by the VST wrapper around
    // each host call but setting and reading a parameter value (which post and read without waiting), by
    // notify around each event it handles and by the editor's commands. Recursive, because a call can
    // come back on the same thread (an event posted while a value is applied, a host answering a report
    // with a call). Block processing only tries it, to apply posted values.
    std::recursive_mutex controlMutex;

protected:
    // For applying value to parameter index without waiting (with controlMutex held): takes, with tries,
    // whatever else that change takes (the chain's locks), or nothing and false when some of it is busy;
    // releaseForApplying gives it back. Nothing here.
    virtual bool holdForApplying(int index, float value);
    virtual void releaseForApplying(int index);

    // The derived application's processing of one block (audio thread); empty here.
    virtual void processFloat(MultichannelAudioBuffer<float>&) {}
    virtual void processDouble(MultichannelAudioBuffer<double>&) {}

    // Stores parameter as entry index, deleting the object it replaces.
    void setParameterObject(int index, Parameter<float>* parameter);

private:
    // Posts value with code through the event kept in `posted`: when no observer kept that event (only
    // `posted` holds its payload), the payload takes the new value, so that a latency change reported from
    // a host's processing thread (an oversampling change there) allocates nothing; otherwise the event is
    // made anew and the kept one stays as its holder saw it.
    void postInteger(Event& posted, int32_t code, int32_t value);

    // The last latency and tail events posted (with their payloads), for the next post.
    Event latencyEvent;
    Event tailSizeEvent;

    // A parameter's newest posted value: `posted` counts its posts, `taken` the post last applied.
    struct PostedValue
    {
        std::atomic<float> value{0.0f};
        std::atomic<std::uint32_t> posted{0};
        std::atomic<std::uint32_t> taken{0};
    };
    // One per parameter; fixed at construction.
    std::unique_ptr<PostedValue[]> postedValues;
    // Set by every post, cleared by the pass that applies them.
    std::atomic<bool> somePosted;
    // Scopes of the thread that holds controlMutex (written by that thread only).
    int controlDepth;

    // Parameters whose editor control waits for the user-interface thread (written under controlMutex).
    std::unique_ptr<bool[]> editorBehind;

    // With controlMutex held and no operation of it in progress: applies every posted value not applied
    // (without waiting: only those whose holdForApplying succeeds, the others stay posted).
    void applyPostedValues(bool withoutWaiting);
    // With controlMutex held: the editor's controls of the parameters applied without it follow.
    void bringEditorUpToDate();
};

// The application's processing in double precision over its own work buffers. A host block is
// copied (widened from float) into the input work buffers, processed by processDouble on the work
// buffers, and the work outputs are copied (narrowed) back, so a host may pass the same pointers for
// input and output.
//
// The processing mutex keeps the work buffers, and whatever a derived application runs under it,
// away from changes made on the user-interface thread: a change takes it through lockForChange
// (waiting at most for the end of the block in progress), and a host block that comes while a change
// holds it, or waits for it, is answered with silence instead of waiting. Before the first
// setBlockSize every block is silence; a block longer than the block size is processed in pieces of
// the block size.
template <typename T>
class SpecializedAudioApplication : public AudioApplication
{
public:
    // Longest block the work buffers are sized for; longer announced sizes are limited to it.
    static constexpr int maxBlockSize = 1 << 16;

    SpecializedAudioApplication(const ApplicationInfo& info, const Program& defaultProgram, float sampleRate);
    ~SpecializedAudioApplication() override;

    // Stores n and reallocates the work buffers for 2n frames brought up to a multiple of 4
    // (user-interface thread; waits for a block in progress).
    void setBlockSize(int n) override;
    void processReplacing(MultichannelAudioBuffer<float>& buffer) override;
    void processDoubleReplacing(MultichannelAudioBuffer<double>& buffer) override;

    // Frees the work buffers and allocates each anew for frames samples, zero-filled and aligned.
    void allocateChannelBuffers(int frames);

    // numInputs and numOutputs pointers to the work buffers, null entries until the first
    // setBlockSize.
    T** inputBuffers;
    T** outputBuffers;
    // Samples in each work buffer.
    int bufferFrames;

protected:
    // Takes the processing mutex for a change (user-interface thread): blocks that start from now on
    // are silent, and the call returns once the block in progress, if any, has ended. Holds nothing while
    // the thread holds the mutex already for applying a value (chainHeldForApplying).
    std::unique_lock<std::mutex> lockForChange();
    // For holdForApplying: takes the processing mutex with a try (false when it is busy or a change waits
    // for it); lockForChange then takes nothing until releaseChainForApplying.
    bool holdChainForApplying();
    void releaseChainForApplying();

    // Held by the user-interface thread around every change that the audio thread must not meet,
    // tried (never waited for) by the audio thread around each block.
    std::mutex processingMutex;
    // Changes waiting for the mutex; while there is one, blocks do not try to take it, so that a host
    // that runs blocks back to back cannot keep a change waiting.
    std::atomic<int> changesWaiting;
    // Set while the control side holds the processing mutex for applying a value (holdChainForApplying).
    bool chainHeldForApplying;

private:
    template <typename HostSample>
    void processHostBlock(MultichannelAudioBuffer<HostSample>& buffer);
};

extern template class SpecializedAudioApplication<double>;
