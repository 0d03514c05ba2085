/*
 * Implements the window's master editor. Each edit from the window's own controls or from a
 * slave's controls first reaches its hook (onBeginEdit, onValueChanged, onSlaveEndEdit and the
 * rest). When the matching map yields an application index, the edit then becomes an event posted
 * to the observers. open and close bracket the frame's lifetime: close passes through the slaves
 * and the controls before the frame itself goes. idle fans out in the same order: hook, slaves,
 * frame.
 */
#include "editor/AudioApplicationEditor.h"

#include "application/AudioApplication.h"

using namespace VSTGUI;

AudioApplicationEditor::AudioApplicationEditor(AudioApplication* application_, int numControls,
                                               ParameterIndexMap* parameterMap_, long id_)
    : GUIEditorMaster(application_, numControls, parameterMap_, id_), VSTGUIEditor()
{
    // The application is registered through its Observer base, so it receives every event
    // notifyObservers posts from here on.
    if (application != nullptr)
        addObserver(static_cast<Observer*>(application));
}

AudioApplicationEditor::~AudioApplicationEditor()
{
    // A host that deletes the plug-in with its window open: the views go before the editors they
    // report to.
    if (frame != nullptr)
        AudioApplicationEditor::close();
}

void AudioApplicationEditor::beginEdit(GUIEditor* source, int index)
{
    onBeginEdit(source, index);
    // global is only meaningful when globalIndexOf succeeds; a control with no mapped parameter
    // raises the hook alone and posts no event.
    int global = 0;
    if (globalIndexOf(parameterMap, index, global))
        notifyObservers(AudioApplicationEvent::integerEvent(AudioApplicationEvent::kBeginEdit, global));
}

void AudioApplicationEditor::endEdit(GUIEditor* source, int index)
{
    onEndEdit(source, index);
    int global = 0;
    if (globalIndexOf(parameterMap, index, global))
        notifyObservers(AudioApplicationEvent::integerEvent(AudioApplicationEvent::kEndEdit, global));
}

void AudioApplicationEditor::valueChanged(GUIEditor* source, int index, float value)
{
    onValueChanged(source, index, value);
    int global = 0;
    if (globalIndexOf(parameterMap, index, global))
        notifyObservers(AudioApplicationEvent::parameterEvent(AudioApplicationEvent::kParameterChanged, global, value));
}

void AudioApplicationEditor::slaveValueChanged(GUIEditorSlave* slave, int index, float value)
{
    onSlaveValueChanged(slave, index, value);
    int global = 0;
    // A null slave still reaches the hook, but its map cannot be read, so no event is posted for
    // it.
    if (slave != nullptr && globalIndexOf(slave->parameterMap, index, global))
        notifyObservers(AudioApplicationEvent::parameterEvent(AudioApplicationEvent::kParameterChanged, global, value));
}

void AudioApplicationEditor::slaveBeginEdit(GUIEditorSlave* slave, int index)
{
    onSlaveBeginEdit(slave, index);
    int global = 0;
    if (slave != nullptr && globalIndexOf(slave->parameterMap, index, global))
        notifyObservers(AudioApplicationEvent::integerEvent(AudioApplicationEvent::kBeginEdit, global));
}

void AudioApplicationEditor::slaveEndEdit(GUIEditorSlave* slave, int index)
{
    onSlaveEndEdit(slave, index);
    int global = 0;
    if (slave != nullptr && globalIndexOf(slave->parameterMap, index, global))
        notifyObservers(AudioApplicationEvent::integerEvent(AudioApplicationEvent::kEndEdit, global));
}

bool AudioApplicationEditor::open(void* parent)
{
    // A host that opens twice without closing gets a fresh window, not a second frame beside a
    // forgotten one.
    if (frame != nullptr)
        close();
    // The frame takes width and height as they stand now, so a derived editor must have set them
    // before the host opens the window.
    CFrame* newFrame = new CFrame(CRect(0, 0, width, height), static_cast<VSTGUIEditorInterface*>(this));
    frame = newFrame;
    isOpen = newFrame->open(parent, CFrame::kDefaultNative);
    createViews(newFrame);
    return isOpen;
}

void AudioApplicationEditor::close()
{
    onClose();
    // Slaves close first, while the frame that holds their views still exists; the controls are
    // forgotten and the frame taken down only after them.
    for (int i = 0; i < slaves.size; ++i)
        if (GUIEditorSlave* slave = slaves.storage.data[i])
            slave->close();
    clearControls();
    isOpen = false;
    closeFrame();
}

void AudioApplicationEditor::closeFrame()
{
    // The member is cleared before the frame closes, so anything reached during the closing finds
    // no frame, and a second close does nothing.
    CFrame* leaving = frame;
    frame = nullptr;
    if (leaving != nullptr)
        leaving->close();
}

void AudioApplicationEditor::idle()
{
    onIdle();
    // Empty slots in the slave list are skipped; each remaining slave idles before the frame
    // draws.
    for (int i = 0; i < slaves.size; ++i)
        if (GUIEditorSlave* slave = slaves.storage.data[i])
            slave->idle();
    if (frame != nullptr)
        frame->idle();
}

void AudioApplicationEditor::redrawFrame()
{
    if (frame != nullptr)
        frame->invalid();
}
