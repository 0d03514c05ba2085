#pragma once

// The editor tree over the GUI kit. One master editor (GUIEditorMaster) stands for the window and
// owns the section editors (GUIEditorSlave), each of which draws one panel. Every editor keeps a
// fixed-size list of the controls it created, indexed by the control's tag, and a ParameterIndexMap
// between its local control index and the application's parameter index.
//
// Edits travel from a control to its editor (the control's listener), from a slave to the master,
// and from the master to the application as events (AudioApplicationEditor). Parameter changes
// travel the other way: the master finds the editor whose map holds the parameter and sets that
// editor's control.
//
// Threads: everything runs on the host's user-interface thread except parameterChanged (and the
// setControlValue and onControlUpdated it calls), which runs on whatever thread sets a parameter
// through the application. An editor's control list is guarded by its own lock, held by
// parameterChanged while it touches a control and by clearControls and control storage, so a
// parameter thread never meets a control that a closing window is about to release. A master takes
// its own lock before a slave's, never the other way round.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "application/ApplicationEditorInterface.h"
#include "application/ParameterIndexMap.h"
#include "foundation/Event.h"
#include "foundation/PointersArray.h"
#include "platform/gui/vstgui.h"

class AudioApplication;
class GUIEditorMaster;
class ViewContainer;

// A listener of the kit's controls that is also a kit object, so that it can be the delegate of the
// kit's file chooser.
class EditorListener : public VSTGUI::IControlListener, public VSTGUI::CBaseObject
{
};

class GUIEditor : public EditorListener
{
public:
    // Code of the event that notify hands to handleEvent when the kit's file chooser has ended; its
    // payload is the chooser (read it with fileSelectorOf).
    static constexpr int32_t kFileSelectorEvent = 3;

    // numControls null entries (none for a negative count), rectangle 0, closed.
    GUIEditor(int numControls, ParameterIndexMap* parameterMap, long id);
    // Frees the control list; the controls belong to the view hierarchy.
    ~GUIEditor() override;

    // The kit's control callbacks (user-interface thread). A value change reads the control's
    // normalised value (a NaN or infinite one counts as 0) and its tag, and calls
    // valueChanged(this, tag, value); gestures call beginEdit / endEdit(this, tag).
    void valueChanged(VSTGUI::CControl* control) override;
    VSTGUI::int32 controlModifierClicked(VSTGUI::CControl*, VSTGUI::CButtonState) override { return 0; }
    void controlBeginEdit(VSTGUI::CControl* control) override;
    void controlEndEdit(VSTGUI::CControl* control) override;
    void controlTagWillChange(VSTGUI::CControl*) override {}
    void controlTagDidChange(VSTGUI::CControl*) override {}

    // An edit of control index of source (the editor in which it happened). Nothing here; slaves
    // pass edits to their master, which turns them into the application's events.
    virtual void beginEdit(GUIEditor* source, int index);
    virtual void endEdit(GUIEditor* source, int index);
    virtual void valueChanged(GUIEditor* source, int index, float value);
    // Hooks of the concrete editors, empty here.
    virtual void onValueChanged(GUIEditor* source, int index, float value);
    virtual void onBeginEdit(GUIEditor* source, int index);
    virtual void onEndEdit(GUIEditor* source, int index);
    // An event for this editor (the file chooser's end); true when it was handled. False here.
    virtual bool handleEvent(GUIEditor* source, const Event& event);
    // Mouse hooks called by a ViewContainer whose listener this editor is; where is in the
    // container's parent coordinates. Empty here.
    virtual void onMouseDown(ViewContainer* container, VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons);
    virtual void onMouseMoved(ViewContainer* container, VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons);
    virtual void onMouseUp(ViewContainer* container, VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons);

    // Marks the editor open; true.
    virtual bool open(void* parent);
    // onClose, clearControls, then closed.
    virtual void close();
    // The control at index takes the normalised value; nothing for a null entry or an index
    // outside the list.
    virtual void setControlValue(int index, float value);
    // The value the control at index restores on the kit's reset gesture, given normalised.
    virtual void setControlDefaultValue(int index, float value);
    // The normalised value of the control at index; -1 for a null entry or an index outside.
    virtual float getControlValue(int index);
    // Every entry becomes null; no control is released.
    virtual void clearControls();
    // The application reports that control index (local) shows value now: setControlValue, then
    // onControlUpdated. Any thread that sets parameters.
    virtual void parameterChanged(int index, float value);
    // The kit's message entry: the file chooser's end message becomes a kFileSelectorEvent handed
    // to handleEvent (kMessageNotified when handled); any other message is not handled.
    VSTGUI::CMessageResult notify(VSTGUI::CBaseObject* sender, const char* message) override;
    // The editor's periodic work; nothing here.
    virtual void idle();
    // Hooks: called by close, by the masters' idle, and by parameterChanged.
    virtual void onClose();
    virtual void onIdle();
    virtual void onControlUpdated(int index, float value);

    // The number of entries of the control list.
    int getNumControls() const { return controls.size; }
    // The control at index, null for a null entry or an index outside the list.
    VSTGUI::CControl* getControl(int index) const;
    // Stores control at the index equal to its tag; false (nothing stored) when the tag is outside
    // the list.
    bool storeControl(VSTGUI::CControl* control);

    // The chooser of a kFileSelectorEvent, null for any other event.
    static VSTGUI::CNewFileSelector* fileSelectorOf(const Event& event);

    // Entry i: the control whose tag is i, not owned.
    PointersArray<VSTGUI::CControl> controls;
    // The panel's rectangle inside its parent view (pixels).
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    // Chosen by the owner, used by the slave lookups.
    int64_t id;
    // Local control index <-> application parameter index; not owned; may be null.
    ParameterIndexMap* parameterMap;
    // True between open and close; read from the parameter thread.
    std::atomic<bool> isOpen;

protected:
    // The application parameter index of local index in map; false without a map or entry.
    static bool globalIndexOf(ParameterIndexMap* map, int local, int& global);
    static bool localIndexOf(ParameterIndexMap* map, int global, int& local);

    // Guards the control list against a parameter thread (see the top of this file).
    std::recursive_mutex controlsLock;
};

class GUIEditorSlave : public GUIEditor
{
public:
    GUIEditorSlave(GUIEditorMaster* master, int numControls, ParameterIndexMap* parameterMap, long id);
    ~GUIEditorSlave() override;

    using GUIEditor::valueChanged;

    // The edit goes to this editor's hook, then, for an index inside the control list and when a
    // master is set, to the master's slave operations with this slave as the slave.
    void beginEdit(GUIEditor* source, int index) override;
    void endEdit(GUIEditor* source, int index) override;
    void valueChanged(GUIEditor* source, int index, float value) override;

    // Builds the view that holds this slave's panel: a ViewContainer at the slave's rectangle with
    // the master as mouse listener (mouse area empty), stored as container, filled by createViews
    // and added to parent. Opening windows only.
    void createViewContainer(VSTGUI::CViewContainer* parent);
    // Fills container with the panel and its controls; nothing here.
    virtual void createViews();

    // The view holding the panel while the window is open, else null; owned by the view hierarchy.
    ViewContainer* container;
    // Set when the slave is added to a master.
    GUIEditorMaster* master;
};

class GUIEditorMaster : public GUIEditor, public ApplicationEditorInterface
{
public:
    GUIEditorMaster(AudioApplication* application, int numControls, ParameterIndexMap* parameterMap, long id);
    GUIEditorMaster(int numControls, ParameterIndexMap* parameterMap, long id);
    // Deletes every slave it owns.
    ~GUIEditorMaster() override;

    using GUIEditor::valueChanged;
    using GUIEditor::notify;
    using ApplicationEditorInterface::notify;

    // Its own controls' edits go to the hooks.
    void beginEdit(GUIEditor* source, int index) override;
    void endEdit(GUIEditor* source, int index) override;
    void valueChanged(GUIEditor* source, int index, float value) override;
    // Marks the master open (slaves get their views through createSlaveViews); true.
    bool open(void* parent) override;
    // Closes every slave, then itself.
    void close() override;
    // An application parameter changed: the master's own control when its map holds the index,
    // otherwise the control of every slave whose map holds it.
    void parameterChanged(int index, float value) override;
    // onIdle, then every slave's idle.
    void idle() override;
    // The window's size: width and height.
    int32_t getWindowWidth() const override { return width; }
    int32_t getWindowHeight() const override { return height; }

    // A slave's edit of its control index; to the hooks here.
    virtual void slaveValueChanged(GUIEditorSlave* slave, int index, float value);
    virtual void slaveBeginEdit(GUIEditorSlave* slave, int index);
    virtual void slaveEndEdit(GUIEditorSlave* slave, int index);
    // Builds the window's own views in frame.
    virtual void createViews(VSTGUI::CFrame* frame) = 0;
    virtual void onSlaveValueChanged(GUIEditorSlave* slave, int index, float value);
    virtual void onSlaveBeginEdit(GUIEditorSlave* slave, int index);
    virtual void onSlaveEndEdit(GUIEditorSlave* slave, int index);

    // Takes ownership of slave: its master becomes this one and its map the given one, and it is
    // appended to the slaves. A null slave, or one already listed, is not added.
    void addSlave(GUIEditorSlave* slave, ParameterIndexMap* parameterMap);
    // The same, and the slave's id becomes id.
    void addSlave(long id, GUIEditorSlave* slave, ParameterIndexMap* parameterMap);
    // Every slave's view container and panel, in list order, added to parent.
    void createSlaveViews(VSTGUI::CViewContainer* parent);

    // The first slave (list order, null entries skipped) whose id is id, or null.
    GUIEditorSlave* getSlave(long id);
    // Removes that slave from the list and deletes it (its panel leaves the window first); false
    // when there is none.
    bool removeSlave(long id);
    // Removes that slave from the list without deleting it and returns it, null when there is none.
    // Its panel leaves the window and it no longer has a master; the caller owns it.
    GUIEditorSlave* detachSlave(long id);
    // The slave whose container is container, or null.
    GUIEditorSlave* getSlaveForContainer(ViewContainer* container);
    // close() on every slave.
    void closeSlaves();
    // Deletes every slave and empties the list.
    void clearSlaves();
    // Forgets every slave without deleting it and frees the list's storage: the slaves are then
    // their holders' to delete.
    void releaseSlaves();

    // Owned, in the order they were added.
    OwnedPointersArray<GUIEditorSlave, ObjectAllocator> slaves;
    // The application the window edits; not owned; may be null.
    AudioApplication* application;

private:
    // Index in slaves of the first slave whose id is id, or -1.
    int slaveIndexOf(long id) const;
    // Takes a slave's panel out of the window and forgets its controls and master.
    static void unlinkSlave(GUIEditorSlave* slave);
};
