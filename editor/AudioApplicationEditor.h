#pragma once

// The application's master editor: the editor tree's master (GUIEditorMaster) and the window's side
// towards the kit (VSTGUIEditor) at once. It opens and closes the frame, drives the idle of the
// whole tree, and turns every edit of a control that drives a parameter into an
// AudioApplicationEvent for the application: code 2 when a gesture begins, code 1 for each value,
// code 3 when it ends, each with the application's parameter index. The window's concrete editor
// derives from it and builds the views (createViews) and handles the application's events
// (notify).
//
// Threads: the host's user-interface thread, except parameterChanged (GUIEditor.h). Events are
// posted on the user-interface thread and handled by the application before the posting returns.

#include "editor/GUIEditor.h"
#include "editor/VSTGUIEditor.h"

class AudioApplicationEditor : public GUIEditorMaster, public VSTGUIEditor
{
public:
    // The master part with the application, the control count, the map and the id; the kit part
    // (see VSTGUIEditor); then the application is registered as an observer of this editor (a null
    // application registers nothing).
    AudioApplicationEditor(AudioApplication* application, int numControls, ParameterIndexMap* parameterMap, long id);
    // Takes a window that is still open down first.
    ~AudioApplicationEditor() override;

    using GUIEditorMaster::beginEdit;
    using GUIEditorMaster::endEdit;
    using GUIEditorMaster::valueChanged;

    // The window's own controls: the hook, then the event for the control's parameter when the
    // editor's map holds the control index.
    void beginEdit(GUIEditor* source, int index) override;
    void endEdit(GUIEditor* source, int index) override;
    void valueChanged(GUIEditor* source, int index, float value) override;
    // A slave's controls: the hook, then the event for the parameter the slave's map gives.
    void slaveValueChanged(GUIEditorSlave* slave, int index, float value) override;
    void slaveBeginEdit(GUIEditorSlave* slave, int index) override;
    void slaveEndEdit(GUIEditorSlave* slave, int index) override;

    // Builds a frame of width x height, opens it in parent (an X11 window id; null: offscreen only),
    // and builds the views through createViews whatever the opening gave. True when the frame shows.
    bool open(void* parent) override;
    // onClose, every slave closed, controls forgotten, then the frame taken down with its views.
    void close() override;
    // The editor idle: onIdle, every slave's idle, then the frame's idle when a frame exists. Every
    // host idle comes here; the kit's idle requests come paced (doIdleStuff).
    void idle() override;

    // Redraws the whole frame at its next idle.
    void redrawFrame();

    // The host's keys, wheel and knob mode (VSTGUIEditor).
    bool onKeyDown(VstKeyCode& key) override { return VSTGUIEditor::onKeyDown(key); }
    bool onKeyUp(VstKeyCode& key) override { return VSTGUIEditor::onKeyUp(key); }
    bool onWheel(float distance) override { return VSTGUIEditor::onWheel(distance); }
    bool setKnobMode(int mode) override { return VSTGUIEditor::setKnobMode(mode); }

private:
    // The frame's end: the member is cleared first, then the frame is closed (it releases its views
    // and itself).
    void closeFrame();
};
