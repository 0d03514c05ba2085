/*
 * Implements the section editors. An edit from a panel control is stored into every processor of
 * the section before it is forwarded like any slave edit, and values reported back are set on the
 * controls. The helpers here load images, size image controls, create the panel and store
 * controls; setInitialValues then seeds each control from the first processor and from the
 * template program. TubeStageEditor places a two-state switch and a triode-type menu. It keeps the
 * menu's dimming in step with the switch, whether the status changes by the mouse or by a reported
 * update.
 */
#include "editor/AudioProcessorEditor.h"

#include <algorithm>

#include "application/AudioApplication.h"
#include "editor/OwnControls.h"

using namespace VSTGUI;

// ---- AudioProcessorEditor ---------------------------------------------------------------------

AudioProcessorEditor::AudioProcessorEditor(GUIEditorMaster* master_, int numControls, ParameterIndexMap* parameterMap_,
                                           long id_)
    : GUIEditorSlave(master_, numControls, parameterMap_, id_)
{
}

AudioProcessorEditor::~AudioProcessorEditor() {}

void AudioProcessorEditor::valueChanged(GUIEditor*, int index, float value)
{
    // The value is stored first, so the processors' records already hold it when the master posts
    // its event.
    setParameter(index, value);
    GUIEditorSlave::valueChanged(this, index, value);
}

void AudioProcessorEditor::setParameter(int index, float value)
{
    if (index < 0)
        return;
    for (LinkedList<ParametricComponent*>::Node* node = processors.head; node != nullptr; node = node->next)
    {
        ParametricComponent* processor = node->value;
        // Only processors with more than index records take the value: index 5 skips a processor
        // that holds 5 records or fewer.
        if (processor != nullptr && processor->parameters.items.size > index)
            processor->setParameter(index, value);
    }
}

void AudioProcessorEditor::onControlUpdated(int index, float value)
{
    setControlValue(index, value);
}

CBitmap* AudioProcessorEditor::loadImage(const char* name)
{
    return new CBitmap(CResourceDescription(name));
}

CRect AudioProcessorEditor::imageControlRect(int left, int top, const CBitmap* image, int pictures)
{
    // A null image gives a 0 x 0 rectangle at (left, top).
    const CCoord w = image != nullptr ? image->getWidth() : 0;
    const CCoord h = image != nullptr ? image->getHeight() : 0;
    // Example: an image 40 wide and 60 high with 2 pictures, placed at (32, 34), gives (32, 34,
    // 72, 64). A pictures count of 0 or less keeps the whole height.
    CRect rect(left, top, left + w, top + (pictures > 0 ? h / pictures : h));
    // normalize orders the edges so that left <= right and top <= bottom.
    rect.normalize();
    return rect;
}

ViewContainer* AudioProcessorEditor::createPanel()
{
    if (container == nullptr)
        return nullptr;
    ViewContainer* panel = new ViewContainer(CRect(0, 0, width, height), master);
    container->addView(panel);
    return panel;
}

void AudioProcessorEditor::addControl(ViewContainer* panel, CControl* control)
{
    // storeControl runs first, so the removal below can find the control at its tag.
    storeControl(control);
    if (panel == nullptr || !panel->addView(control))
    {
        // Without a panel the control would show nowhere: it is not kept.
        std::lock_guard<std::recursive_mutex> guard(controlsLock);
        // The slot is cleared only if it still holds this very control, so another control stored
        // at the same tag is left alone.
        const int tag = control->getTag();
        if (getControl(tag) == control)
            controls.storage.data[tag] = nullptr;
        control->forget();
    }
}

void AudioProcessorEditor::setInitialValues()
{
    // Defaults come from the application's template program; without a master or an application,
    // controls get values but no defaults.
    const Program* defaults = nullptr;
    if (master != nullptr && master->application != nullptr)
        defaults = &master->application->programBank.templateProgram;
    ParametricComponent* first = processors.head != nullptr ? processors.head->value : nullptr;
    for (int i = 0; i < getNumControls(); ++i)
    {
        // Values come from the first processor only; a control beyond that processor's record
        // count keeps the value it had.
        if (first != nullptr && i < first->parameters.items.size)
            setControlValue(i, first->parameters.items.storage.data[i].value);
        int global = 0;
        // The default is looked up by the application's parameter index, not the control index,
        // and checked against the template's size.
        if (defaults != nullptr && globalIndexOf(parameterMap, i, global) && global >= 0 &&
            global < defaults->parameters.items.size)
            setControlDefaultValue(i, defaults->parameters.items.storage.data[global].value);
    }
}

const ParameterStepped<float>* AudioProcessorEditor::steppedParameterAt(int index) const
{
    int global = 0;
    if (master == nullptr || master->application == nullptr || !globalIndexOf(parameterMap, index, global))
        return nullptr;
    // dynamic_cast yields null when the parameter is not a stepped float parameter, so callers get
    // null in that case too.
    return dynamic_cast<const ParameterStepped<float>*>(master->application->parameterAt(global));
}

// ---- TubeStageEditor --------------------------------------------------------------------------

TubeStageEditor::TubeStageEditor(GUIEditorMaster* master_, ParameterIndexMap* parameterMap_, long id_)
    : AudioProcessorEditor(master_, kNumControls, parameterMap_, id_)
{
    // The size createPanel gives the panel.
    width = 100;
    height = 100;
}

TubeStageEditor::~TubeStageEditor() {}

void TubeStageEditor::onValueChanged(GUIEditor*, int index, float)
{
    // Only the status switch affects the menu; other edits leave it as it is.
    if (index == kStatus)
        updateTriodeTypeMenu();
}

void TubeStageEditor::onControlUpdated(int index, float value)
{
    // The base sets the control's value first, so updateTriodeTypeMenu reads the new status.
    AudioProcessorEditor::onControlUpdated(index, value);
    if (index == kStatus)
        updateTriodeTypeMenu();
}

void TubeStageEditor::updateTriodeTypeMenu()
{
    // The lock is held across reading the status and changing the menu, because onControlUpdated
    // may call this off the user-interface thread.
    std::lock_guard<std::recursive_mutex> guard(controlsLock);
    CControl* menu = getControl(kTriodeType);
    if (menu == nullptr)
        return;
    // Example: a status of 0.5 or more shows the menu at full opacity and lets it take clicks; 0.4
    // dims it.
    const bool stageOn = getControlValue(kStatus) >= 0.5f;
    menu->setAlphaValue(stageOn ? 1.0f : 0.4f);
    menu->setMouseEnabled(stageOn);
}

void TubeStageEditor::createViews()
{
    // false makes the SharedPointer take loadImage's reference rather than add one, so the bitmap
    // goes when toggle does unless a control holds it.
    SharedPointer<CBitmap> toggle(loadImage("MetalToggleSwitch.png"), false);
    ViewContainer* panel = createPanel();
    // Without a container nothing is built, and the image is released with toggle.
    if (panel == nullptr)
        return;
    panel->setBackgroundColor(kTransparentCColor);
    container->setBackgroundColor(kTransparentCColor);

    // 2 pictures: the switch image holds both states stacked, so the control is half the image's
    // height.
    addControl(panel, new COnOffButton(imageControlRect(32, 34, toggle, 2), this, kStatus, toggle, 0));
    OptionMenu* menu = new OptionMenu(CRect(25, 74, 75, 90), this, kTriodeType, nullptr, nullptr, 0x400);
    // The entries come from the application's parameter behind kTriodeType, when it is a stepped
    // one.
    menu->addStepNames(steppedParameterAt(kTriodeType));
    addControl(panel, menu);

    // Values are set only after both controls are stored, so setControlValue finds them; the menu
    // is then dimmed to match the status just set.
    setInitialValues();
    updateTriodeTypeMenu();
}
