#pragma once

// The section editors: one slave editor per processing section, drawing the section's panel in the
// window. AudioProcessorEditor knows the section's processors (its channel instances), builds the
// panel when the window opens, gives each control the processors' current value and the default
// program's value as its default, and reports edits to the window editor. Its control index is the
// section's own parameter index. TubeStageEditor edits the SRPP tube stage: a status button and a
// triode-type menu that is dimmed while the stage is off.
//
// Threads: the host's user-interface thread, except onControlUpdated (with parameterChanged, see
// GUIEditor.h), which only sets control values, the menu's opacity and its mouse state.

#include "application/Parameter.h"
#include "dsp/AudioComponents.h"
#include "editor/GUIEditor.h"
#include "foundation/LinkedList.h"

class AudioProcessorEditor : public GUIEditorSlave
{
public:
    AudioProcessorEditor(GUIEditorMaster* master, int numControls, ParameterIndexMap* parameterMap, long id);
    // Frees the list's nodes; the processors are the application's.
    ~AudioProcessorEditor() override;

    using GUIEditorSlave::valueChanged;

    // The edit is stored in the processors' records first (setParameter), then forwarded to the
    // master as every slave does.
    void valueChanged(GUIEditor* source, int index, float value) override;
    // Builds the panel inside container (the window is opening).
    void createViews() override = 0;
    // Stores value as the value of record index of every processor that has such a record; nothing
    // is applied to the processing. A negative index changes nothing.
    virtual void setParameter(int index, float value);
    // A reported change is shown again on the control (an index outside the list is ignored).
    void onControlUpdated(int index, float value) override;

    // The section's processors in the order they were added; not owned.
    LinkedList<ParametricComponent*> processors;

protected:
    // An image among the bundle's resources, with one reference for the caller (empty when
    // missing).
    static VSTGUI::CBitmap* loadImage(const char* name);
    // The rectangle of an image control placed at (x, y) whose image holds `pictures` pictures
    // stacked vertically: as wide as the image, one picture high; normalised.
    static VSTGUI::CRect imageControlRect(int x, int y, const VSTGUI::CBitmap* image, int pictures);
    // The panel: a ViewContainer (0, 0, width, height) with the window editor as mouse listener,
    // added to container; null without a container.
    ViewContainer* createPanel();
    // Stores control at its tag and adds it to panel (the panel takes the creator's reference).
    void addControl(ViewContainer* panel, VSTGUI::CControl* control);
    // Every control shows record i of the first processor and restores the default program's value
    // of its application parameter on the kit's reset gesture.
    void setInitialValues();
    // The application's stepped parameter behind local index, or null.
    const ParameterStepped<float>* steppedParameterAt(int index) const;
};

class TubeStageEditor : public AudioProcessorEditor
{
public:
    enum Tag
    {
        kStatus = 0,
        kTriodeType = 1,
        kNumControls
    };

    TubeStageEditor(GUIEditorMaster* master, ParameterIndexMap* parameterMap, long id);
    ~TubeStageEditor() override;

    // The status switch's edits keep the menu's state in step.
    void onValueChanged(GUIEditor* source, int index, float value) override;
    // As the base, and the menu's state when the status changed.
    void onControlUpdated(int index, float value) override;
    // A transparent 100 x 100 panel with the kit's two-state button and the triode-type menu.
    void createViews() override;
    // The menu is dimmed (alpha 0.4) and takes no mouse while the status reads below 0.5.
    void updateTriodeTypeMenu();
};
