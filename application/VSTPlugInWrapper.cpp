/*
 * Turns each host call of the VST 2.4 effect into a call on the owned application, and each
 * application event into a host call. Control operations hold an AudioApplication::ControlScope
 * for their whole body, while setParameter and getParameter post and read values without one. The
 * two processing calls wrap the host's channel pointers without taking the scope. Programs and the
 * bank are written and read as UTF-8 JSON chunks, and a chunk is refused whole before anything is
 * applied. VSTEditor forwards the host's editor calls to the application's editor and tracks the
 * window handle.
 */
#include "application/VSTPlugInWrapper.h"

#include <cstring>
#include <limits>
#include <string>

#include "foundation/JSON.h"

namespace {

// Writes text into a host text buffer (the boundary hands over AudioEffect::kTextBufferSize zeroed bytes
// and cuts the text to the host's size).
void writeText(char* destination, const String& text)
{
    // The text is converted to UTF-8 and cut to kTextBufferSize bytes, so a long name never
    // overruns the host's buffer.
    copyTextBounded(destination, utf8Of(text), AudioEffect::kTextBufferSize);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Editor bridge

VSTPlugInWrapper::VSTEditor::VSTEditor(AudioEffect* effect, ApplicationEditorInterface* editor)
    : AEffEditor(effect), editor(editor), rect()
{
}

// The rectangle is a member, so the pointer handed to the host stays valid after the call returns.
// Window sizes are narrowed to int16_t.
bool VSTPlugInWrapper::VSTEditor::getRect(ERect** hostRect)
{
    rect.top = 0;
    rect.left = 0;
    rect.bottom = static_cast<int16_t>(editor->getWindowHeight());
    rect.right = static_cast<int16_t>(editor->getWindowWidth());
    if (hostRect != nullptr)
        *hostRect = &rect;
    return true;
}

// The handle is stored before the editor opens, so isOpen already reports true while the
// application's editor is opening.
bool VSTPlugInWrapper::VSTEditor::open(void* window)
{
    systemWindow = window;
    return editor->open(window);
}

// The handle is cleared after the editor closes; the wrapper's destructor relies on isOpen to
// avoid closing twice.
void VSTPlugInWrapper::VSTEditor::close()
{
    editor->close();
    systemWindow = nullptr;
}

void VSTPlugInWrapper::VSTEditor::idle()
{
    // The controls of values applied on a thread that does not wait follow here at the latest.
    {
        // The scope is taken and released inside its own block, so the application's editor idles
        // without holding the control side.
        AudioApplication::ControlScope control(static_cast<VSTPlugInWrapper*>(effect)->application);
    }
    editor->idle();
}

bool VSTPlugInWrapper::VSTEditor::onKeyDown(VstKeyCode& keyCode)
{
    return editor->onKeyDown(keyCode);
}

bool VSTPlugInWrapper::VSTEditor::onKeyUp(VstKeyCode& keyCode)
{
    return editor->onKeyUp(keyCode);
}

bool VSTPlugInWrapper::VSTEditor::onWheel(float distance)
{
    return editor->onWheel(distance);
}

bool VSTPlugInWrapper::VSTEditor::setKnobMode(VstInt32 mode)
{
    return editor->setKnobMode(mode);
}

// ---------------------------------------------------------------------------------------
// Construction

VSTPlugInWrapper::VSTPlugInWrapper(audioMasterCallback audioMaster, AudioApplication* application)
    : AudioEffectX(audioMaster, application->programBank.programs.items.getSize(),
                   application->parameters.getSize()),
      application(application),
      chunkData(0)
{
    // Registering here is what routes the application's parameter, gesture, latency and tail
    // events to notify.
    application->addObserver(this);
    const ApplicationInfo& info = application->applicationInfo;
    setUniqueID(info.uniqueID);
    setNumInputs(info.numInputs);
    setNumOutputs(info.numOutputs);
    canProcessReplacing(true);
    canDoubleReplacing(info.canDoubleReplacing);
    isSynth(false);
    // Any tail size below one sample, including a negative one, is declared as no tail.
    noTail(application->tailSize < 1);
    setInitialDelay(application->latency);
    // With programs as chunks, the host saves and restores state through getChunk and setChunk
    // rather than through per-parameter values.
    programsAreChunks(true);
    if (application->editor != nullptr)
        setEditor(new VSTEditor(this, application->editor));
}

VSTPlugInWrapper::~VSTPlugInWrapper()
{
    // The bridge outlives the application's editor (the base deletes it last): an editor still open
    // is closed while it exists.
    if (editor != nullptr && editor->isOpen())
        editor->close();
    // The application is deleted after the editor is closed, so close never runs on an editor
    // whose application is gone.
    delete application;
    application = nullptr;
}

void VSTPlugInWrapper::open()
{
    setFlag(effFlagsHasEditor, application->editor != nullptr);
}

void VSTPlugInWrapper::suspend()
{
    application->suspend();
}

void VSTPlugInWrapper::resume()
{
    application->resume();
}

void VSTPlugInWrapper::setSampleRate(float newSampleRate)
{
    // The scope spans the whole change, so no other control call sees a half-updated rate.
    AudioApplication::ControlScope control(application);
    application->setSampleRate(newSampleRate);
}

void VSTPlugInWrapper::setBlockSize(VstInt32 newBlockSize)
{
    AudioApplication::ControlScope control(application);
    application->setBlockSize(newBlockSize);
}

// ---------------------------------------------------------------------------------------
// Audio

void VSTPlugInWrapper::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    // The buffer only wraps the host's pointers for this block. No control scope is taken, so the
    // audio thread never waits on the control side.
    MultichannelAudioBuffer<float> buffer(getNumInputs(), getNumOutputs(), sampleFrames, inputs, outputs);
    application->processReplacing(buffer);
}

void VSTPlugInWrapper::processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames)
{
    MultichannelAudioBuffer<double> buffer(getNumInputs(), getNumOutputs(), sampleFrames, inputs, outputs);
    application->processDoubleReplacing(buffer);
}

// ---------------------------------------------------------------------------------------
// Parameters and programs

void VSTPlugInWrapper::setParameter(VstInt32 index, float value)
{
    // The call posts the value and returns, so an automation or audio thread never blocks here.
    application->postParameterValue(index, value);
}

float VSTPlugInWrapper::getParameter(VstInt32 index)
{
    return application->parameterValue(index);
}

VstInt32 VSTPlugInWrapper::getProgram()
{
    AudioApplication::ControlScope control(application);
    return application->currentProgram;
}

void VSTPlugInWrapper::setProgram(VstInt32 program)
{
    AudioApplication::ControlScope control(application);
    application->setCurrentProgram(program);
}

void VSTPlugInWrapper::setProgramName(char* name)
{
    AudioApplication::ControlScope control(application);
    // Without a current program the rename is ignored.
    if (Program* program = application->currentProgramObject())
        program->name = application->programBank.uniqueProgramName(application->currentProgram, String(name));
}

void VSTPlugInWrapper::getProgramName(char* name)
{
    AudioApplication::ControlScope control(application);
    const Program* program = application->currentProgramObject();
    // Without a current program the host gets an empty name.
    writeText(name, program == nullptr ? String() : program->name);
}

void VSTPlugInWrapper::getParameterDisplay(VstInt32 index, char* text)
{
    AudioApplication::ControlScope control(application);
    const Parameter<float>* parameter = application->parameterAt(index);
    writeText(text, parameter == nullptr ? String() : parameter->getValueText());
}

void VSTPlugInWrapper::getParameterName(VstInt32 index, char* text)
{
    AudioApplication::ControlScope control(application);
    const Parameter<float>* parameter = application->parameterAt(index);
    writeText(text, parameter == nullptr ? String() : parameter->getName());
}

bool VSTPlugInWrapper::getProgramNameIndexed(VstInt32, VstInt32 index, char* text)
{
    AudioApplication::ControlScope control(application);
    const Array<Program>& programs = application->programBank.programs.items;
    // The range is checked against the bank itself, not the program count declared at
    // construction.
    if (index < 0 || index >= programs.getSize())
        return false;
    writeText(text, programs[index].name);
    return true;
}

// ---------------------------------------------------------------------------------------
// Chunks

VstInt32 VSTPlugInWrapper::getChunk(void** data, bool isPreset)
{
    // The null check comes before the scope, so a bad call never touches the control side.
    if (data == nullptr)
        return 0;
    AudioApplication::ControlScope control(application);
    Variant document = newJSONObject();
    if (isPreset)
    {
        const Program* program = application->currentProgramObject();
        if (program == nullptr)
            return 0;
        program->toJSON(document);
    }
    else
    {
        // The bank is copied so that marking the current program as default does not change the
        // application's own bank.
        ProgramBank bank(application->programBank);
        bank.defaultProgramIndex = application->currentProgram;
        bank.toJSON(document);
    }
    if (document.isNull())
        return 0;
    const String text = JSON::toString(document);
    const size_t length = std::strlen(utf8Of(text));
    // The length is kept below the VstInt32 maximum so that adding the terminating zero still fits
    // the returned size.
    if (length >= static_cast<size_t>(std::numeric_limits<VstInt32>::max()))
        return 0;
    const VstInt32 size = static_cast<VstInt32>(length) + 1;
    // The buffer is reused, so the pointer from the previous getChunk is no longer valid after
    // this call.
    chunkData.resize(size);
    std::memcpy(chunkData.data, utf8Of(text), length);
    chunkData.data[length] = '\0';
    *data = chunkData.data;
    return size;
}

VstInt32 VSTPlugInWrapper::setChunk(void* data, VstInt32 byteSize, bool isPreset)
{
    // A chunk larger than largestChunk is refused before any copy is made.
    if (data == nullptr || byteSize < 0 || byteSize > largestChunk)
        return 0;
    AudioApplication::ControlScope control(application);
    // The text ends at its first zero byte, and never past byteSize.
    const char* bytes = static_cast<const char*>(data);
    // For example, with byteSize 10 and a zero at offset 4 the text is 4 bytes long; with no zero
    // it is all 10 bytes.
    const std::string text(bytes, strnlen(bytes, static_cast<size_t>(byteSize)));

    // A chunk that does not read whole (garbage, a document cut short) is refused before anything is
    // applied: what a broken document yields up to its fault is not the state that was saved.
    Variant document;
    if (!JSON::parse(String(text.c_str()), document).ok)
        return 0;
    // A document that parses to null, such as an empty text, leaves everything unchanged but still
    // reports the chunk as read.
    if (document.isNull())
        return byteSize;

    if (isPreset)
    {
        Program* program = application->currentProgramObject();
        // If the program refuses the document, nothing is renamed or applied.
        if (program == nullptr || !program->fromJSON(document).ok)
            return 0;
        // The name is made unique before applying, as setProgramName does, so that a later bank
        // chunk still reads back whole.
        program->name = application->programBank.uniqueProgramName(application->currentProgram, program->name);
        application->applyCurrentProgram();
        return byteSize;
    }
    // A refused bank is left as it was.
    if (!application->programBank.fromJSON(document).ok)
        return 0;
    // The chunk's "Default Program" becomes current, or program 0 when it names none of the bank's
    // (the rest of the saved state is worth more than that one number); its values are applied
    // once, also when it was current before (its values are the chunk's).
    const int written = application->programBank.defaultProgramIndex;
    // For example, a written index of 5 in a bank of 3 programs, or -1, both select program 0.
    const int index = written >= 0 && written < application->programBank.programs.items.getSize() ? written : 0;
    // setCurrentProgram does nothing for the index that is already current, so in that case the
    // chunk's values are applied explicitly.
    if (index != application->currentProgram)
        application->setCurrentProgram(index);
    else
        application->applyCurrentProgram();
    return byteSize;
}

// ---------------------------------------------------------------------------------------
// Identity

VstInt32 VSTPlugInWrapper::getGetTailSize()
{
    return application->tailSize;
}

bool VSTPlugInWrapper::getEffectName(char* name)
{
    writeText(name, application->applicationInfo.name);
    return true;
}

bool VSTPlugInWrapper::getVendorString(char* text)
{
    writeText(text, application->applicationInfo.vendor);
    return true;
}

bool VSTPlugInWrapper::getProductString(char* text)
{
    writeText(text, formatProductString(application->applicationInfo));
    return true;
}

VstInt32 VSTPlugInWrapper::getVendorVersion()
{
    return application->applicationInfo.version;
}

// ---------------------------------------------------------------------------------------
// Events from the application

void VSTPlugInWrapper::notify(Observable*, Event event)
{
    // Events arrive on whichever thread posted them, and codes not listed below are ignored.
    switch (event.code)
    {
    case AudioApplicationEvent::kParameterSet:
    case AudioApplicationEvent::kParameterChanged:
        // The application has applied the value already: only the host is told.
        if (const AudioApplicationEvent::ParameterValue* change = AudioApplicationEvent::parameterValueOf(event))
            if (isParameterIndex(change->index))
                callHost(audioMasterAutomate, change->index, 0, nullptr, change->value);
        return;
    case AudioApplicationEvent::kBeginEdit:
        if (const int32_t* index = AudioApplicationEvent::integerOf(event))
            if (isParameterIndex(*index))
                beginEdit(*index);
        return;
    case AudioApplicationEvent::kEndEdit:
        if (const int32_t* index = AudioApplicationEvent::integerOf(event))
            if (isParameterIndex(*index))
                endEdit(*index);
        return;
    case AudioApplicationEvent::kLatencyChanged:
        if (const int32_t* samples = AudioApplicationEvent::integerOf(event))
        {
            // After a new initial delay, ioChanged asks the host to read the effect's latency
            // again.
            setInitialDelay(*samples);
            ioChanged();
        }
        return;
    case AudioApplicationEvent::kTailSizeChanged:
        if (const int32_t* samples = AudioApplicationEvent::integerOf(event))
        {
            // The tail flag is set only for exactly zero samples, and ioChanged then makes the
            // host reread it.
            noTail(*samples == 0);
            ioChanged();
        }
        return;
    default:
        return;
    }
}
