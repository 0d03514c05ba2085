/*
 * Implements the editor tree. GUIEditor keeps a lock-guarded control list indexed by tag, turns
 * the kit's control callbacks into its virtual edit chain, and turns the file chooser's end
 * message into an event. GUIEditorSlave forwards edits to its master and builds its panel's
 * container. GUIEditorMaster routes parameter changes through the index maps to its own controls
 * or to its slaves'. It owns the slaves and can remove, detach or release them. Parameter routing
 * holds the master's lock while a slave takes its own, which fixes the lock order.
 */
#include "editor/GUIEditor.h"

#include <cmath>

#include "editor/OwnControls.h"

using namespace VSTGUI;

namespace
{
// The payload of a file-chooser event: the chooser's address (the event does not own the chooser).
// Its deleter tells readers the payload's kind.
void deleteFileSelectorPayload(void* payload)
{
    // Frees only the box that holds the chooser's address, never the chooser; fileSelectorOf also
    // compares against this function's address to recognise the payload.
    delete static_cast<CNewFileSelector**>(payload);
}

Event fileSelectorEvent(CNewFileSelector* selector)
{
    Event::EventDataContainer* container = new Event::EventDataContainer();
    // The address is boxed in a new pointer so that the payload has a deleter of its own.
    container->setPayload(new CNewFileSelector*(selector), &deleteFileSelectorPayload);
    return Event(GUIEditor::kFileSelectorEvent, nullptr, container);
}
}  // namespace

// ---- GUIEditor --------------------------------------------------------------------------------

GUIEditor::GUIEditor(int numControls, ParameterIndexMap* parameterMap_, long id_)
    : controls(numControls > 0 ? numControls : 0),
      x(0),
      y(0),
      width(0),
      height(0),
      id(id_),
      parameterMap(parameterMap_),
      isOpen(false)
{
    // A negative count becomes an empty list: for -3 every getControl is null and storeControl
    // always fails.
    controls.setSize(numControls > 0 ? numControls : 0);
}

GUIEditor::~GUIEditor() {}

void GUIEditor::valueChanged(CControl* control)
{
    if (control == nullptr)
        return;
    float value = control->getValueNormalized();
    // A NaN or infinite value is replaced with 0, so the edit chain only ever receives finite
    // numbers.
    if (!std::isfinite(value))
        value = 0.0f;
    // The tag serves as the index. The virtual overload does nothing in the base; a slave passes
    // it on to its master.
    valueChanged(this, control->getTag(), value);
}

void GUIEditor::controlBeginEdit(CControl* control)
{
    if (control != nullptr)
        beginEdit(this, control->getTag());
}

void GUIEditor::controlEndEdit(CControl* control)
{
    if (control != nullptr)
        endEdit(this, control->getTag());
}

// The edit chain's defaults do nothing; only overriding editors act on an edit.
void GUIEditor::beginEdit(GUIEditor*, int) {}
void GUIEditor::endEdit(GUIEditor*, int) {}
void GUIEditor::valueChanged(GUIEditor*, int, float) {}
void GUIEditor::onValueChanged(GUIEditor*, int, float) {}
void GUIEditor::onBeginEdit(GUIEditor*, int) {}
void GUIEditor::onEndEdit(GUIEditor*, int) {}

bool GUIEditor::handleEvent(GUIEditor*, const Event&)
{
    return false;
}

void GUIEditor::onMouseDown(ViewContainer*, CPoint&, const CButtonState&) {}
void GUIEditor::onMouseMoved(ViewContainer*, CPoint&, const CButtonState&) {}
void GUIEditor::onMouseUp(ViewContainer*, CPoint&, const CButtonState&) {}

bool GUIEditor::open(void*)
{
    // Only marks the editor as open; the views are built by createViews and createSlaveViews.
    isOpen = true;
    return true;
}

void GUIEditor::close()
{
    // onClose still sees the stored controls; clearing them next leaves a parameter thread only
    // null entries, and isOpen falls last.
    onClose();
    clearControls();
    isOpen = false;
}

CControl* GUIEditor::getControl(int index) const
{
    // Takes no lock itself, so callers that touch the control hold controlsLock. For a list of 3,
    // index 5 or -1 gives null.
    return index >= 0 && index < controls.size ? controls.storage.data[index] : nullptr;
}

bool GUIEditor::storeControl(CControl* control)
{
    if (control == nullptr)
        return false;
    const int index = control->getTag();
    // A tag outside the list is refused before the lock is taken; only the write is guarded.
    if (index < 0 || index >= controls.size)
        return false;
    std::lock_guard<std::recursive_mutex> guard(controlsLock);
    controls.storage.data[index] = control;
    return true;
}

void GUIEditor::setControlValue(int index, float value)
{
    std::lock_guard<std::recursive_mutex> guard(controlsLock);
    if (CControl* control = getControl(index))
        control->setValueNormalized(value);
}

void GUIEditor::setControlDefaultValue(int index, float value)
{
    std::lock_guard<std::recursive_mutex> guard(controlsLock);
    if (CControl* control = getControl(index))
        control->setDefaultValue(control->getMin() + value * (control->getMax() - control->getMin()));
}

float GUIEditor::getControlValue(int index)
{
    std::lock_guard<std::recursive_mutex> guard(controlsLock);
    CControl* control = getControl(index);
    // -1 lies outside the normalised range, so callers can tell a missing control from a real
    // value.
    return control != nullptr ? control->getValueNormalized() : -1.0f;
}

void GUIEditor::clearControls()
{
    std::lock_guard<std::recursive_mutex> guard(controlsLock);
    controls.resetElements();
}

void GUIEditor::parameterChanged(int index, float value)
{
    // The mutex is recursive because setControlValue takes the same lock again; onControlUpdated
    // also runs under it.
    std::lock_guard<std::recursive_mutex> guard(controlsLock);
    setControlValue(index, value);
    onControlUpdated(index, value);
}

CMessageResult GUIEditor::notify(CBaseObject* sender, const char* message)
{
    // The kit's message constant is compared by address, not by its text.
    if (message != CNewFileSelector::kSelectEndMessage)
        return kMessageUnknown;
    // A sender that is not a chooser casts to null, so the event carries null. The event lives
    // only for the handleEvent call.
    const Event event = fileSelectorEvent(dynamic_cast<CNewFileSelector*>(sender));
    return handleEvent(this, event) ? kMessageNotified : kMessageUnknown;
}

CNewFileSelector* GUIEditor::fileSelectorOf(const Event& event)
{
    // Code, data and deleter are all checked, so only a payload built by fileSelectorEvent is ever
    // dereferenced.
    if (event.code != kFileSelectorEvent || event.data == nullptr ||
        event.data->payload.deleter != &deleteFileSelectorPayload)
        return nullptr;
    return *static_cast<CNewFileSelector**>(event.data->payload.object);
}

void GUIEditor::idle() {}
void GUIEditor::onClose() {}
void GUIEditor::onIdle() {}
void GUIEditor::onControlUpdated(int, float) {}

bool GUIEditor::globalIndexOf(ParameterIndexMap* map, int local, int& global)
{
    // On false, global is left unchanged.
    if (map == nullptr || !map->localToGlobal.containsKey(local))
        return false;
    global = map->localToGlobal.get(local);
    return true;
}

bool GUIEditor::localIndexOf(ParameterIndexMap* map, int global, int& local)
{
    if (map == nullptr || !map->globalToLocal.containsKey(global))
        return false;
    local = map->globalToLocal.get(global);
    return true;
}

// ---- GUIEditorSlave ---------------------------------------------------------------------------

GUIEditorSlave::GUIEditorSlave(GUIEditorMaster* master_, int numControls, ParameterIndexMap* parameterMap_, long id_)
    : GUIEditor(numControls, parameterMap_, id_), container(nullptr), master(master_)
{
}

GUIEditorSlave::~GUIEditorSlave() {}

void GUIEditorSlave::beginEdit(GUIEditor* source, int index)
{
    // The hook sees every index; only an index inside the list reaches the master, so index 9 on a
    // nine-control slave stops here.
    onBeginEdit(source, index);
    if (master != nullptr && index >= 0 && index < getNumControls())
        master->slaveBeginEdit(this, index);
}

void GUIEditorSlave::endEdit(GUIEditor* source, int index)
{
    onEndEdit(source, index);
    if (master != nullptr && index >= 0 && index < getNumControls())
        master->slaveEndEdit(this, index);
}

void GUIEditorSlave::valueChanged(GUIEditor* source, int index, float value)
{
    onValueChanged(source, index, value);
    if (master != nullptr && index >= 0 && index < getNumControls())
        master->slaveValueChanged(this, index, value);
}

void GUIEditorSlave::createViewContainer(CViewContainer* parent)
{
    // The container takes the slave's rectangle, and the master is its listener.
    ViewContainer* view = new ViewContainer(CRect(x, y, x + width, y + height), master);
    view->mouseListenerEnabled = true;
    // Set before createViews, which fills this container.
    container = view;
    createViews();
    // With no parent, or when the parent refuses the view, the stored controls are forgotten and
    // the container is released along with the views createViews put in it.
    if (parent == nullptr || !parent->addView(view))
    {
        // Nowhere to show it: the panel goes with its views.
        clearControls();
        container = nullptr;
        view->forget();
    }
}

void GUIEditorSlave::createViews() {}

// ---- GUIEditorMaster --------------------------------------------------------------------------

GUIEditorMaster::GUIEditorMaster(AudioApplication* application_, int numControls, ParameterIndexMap* parameterMap_,
                                 long id_)
    : GUIEditor(numControls, parameterMap_, id_), slaves(0), application(application_)
{
}

// Delegates with a null application.
GUIEditorMaster::GUIEditorMaster(int numControls, ParameterIndexMap* parameterMap_, long id_)
    : GUIEditorMaster(nullptr, numControls, parameterMap_, id_)
{
}

GUIEditorMaster::~GUIEditorMaster()
{
    // The owning array deletes the slaves when it goes.
}

void GUIEditorMaster::beginEdit(GUIEditor* source, int index)
{
    onBeginEdit(source, index);
}

void GUIEditorMaster::endEdit(GUIEditor* source, int index)
{
    onEndEdit(source, index);
}

void GUIEditorMaster::valueChanged(GUIEditor* source, int index, float value)
{
    onValueChanged(source, index, value);
}

bool GUIEditorMaster::open(void* parent)
{
    return GUIEditor::open(parent);
}

void GUIEditorMaster::close()
{
    // Slaves close before the master's own onClose and clearControls run.
    for (int i = 0; i < slaves.size; ++i)
        if (GUIEditorSlave* slave = slaves.storage.data[i])
            slave->close();
    GUIEditor::close();
}

void GUIEditorMaster::parameterChanged(int index, float value)
{
    // The master's own map wins: once it holds the index, the slaves are not asked. Otherwise
    // every slave whose map holds it is updated, e.g. parameter 12 mapped to local 3 in one slave
    // sets that slave's control 3.
    std::lock_guard<std::recursive_mutex> guard(controlsLock);
    int local = 0;
    if (localIndexOf(parameterMap, index, local))
    {
        setControlValue(local, value);
        onControlUpdated(local, value);
        return;
    }
    for (int i = 0; i < slaves.size; ++i)
    {
        GUIEditorSlave* slave = slaves.storage.data[i];
        if (slave != nullptr && localIndexOf(slave->parameterMap, index, local))
            slave->parameterChanged(local, value);
    }
}

void GUIEditorMaster::idle()
{
    onIdle();
    for (int i = 0; i < slaves.size; ++i)
        if (GUIEditorSlave* slave = slaves.storage.data[i])
            slave->idle();
}

void GUIEditorMaster::slaveValueChanged(GUIEditorSlave* slave, int index, float value)
{
    onSlaveValueChanged(slave, index, value);
}

void GUIEditorMaster::slaveBeginEdit(GUIEditorSlave* slave, int index)
{
    onSlaveBeginEdit(slave, index);
}

void GUIEditorMaster::slaveEndEdit(GUIEditorSlave* slave, int index)
{
    onSlaveEndEdit(slave, index);
}

void GUIEditorMaster::onSlaveValueChanged(GUIEditorSlave*, int, float) {}
void GUIEditorMaster::onSlaveBeginEdit(GUIEditorSlave*, int) {}
void GUIEditorMaster::onSlaveEndEdit(GUIEditorSlave*, int) {}

void GUIEditorMaster::addSlave(GUIEditorSlave* slave, ParameterIndexMap* map)
{
    // A slave listed twice would be deleted twice.
    if (slave == nullptr || slaves.indexOf(slave) >= 0)
        return;
    // Master and map are set before the slave is appended, so it is linked once it is listed.
    slave->master = this;
    slave->parameterMap = map;
    slaves.add(slave);
}

void GUIEditorMaster::addSlave(long slaveId, GUIEditorSlave* slave, ParameterIndexMap* map)
{
    // The check is repeated so that a refused slave keeps its id.
    if (slave == nullptr || slaves.indexOf(slave) >= 0)
        return;
    slave->id = slaveId;
    addSlave(slave, map);
}

void GUIEditorMaster::createSlaveViews(CViewContainer* parent)
{
    for (int i = 0; i < slaves.size; ++i)
        if (GUIEditorSlave* slave = slaves.storage.data[i])
            slave->createViewContainer(parent);
}

// The first match wins; a later slave with the same id is never found by id.
int GUIEditorMaster::slaveIndexOf(long slaveId) const
{
    for (int i = 0; i < slaves.size; ++i)
    {
        const GUIEditorSlave* slave = slaves.storage.data[i];
        if (slave != nullptr && slave->id == slaveId)
            return i;
    }
    return -1;
}

GUIEditorSlave* GUIEditorMaster::getSlave(long slaveId)
{
    const int index = slaveIndexOf(slaveId);
    return index >= 0 ? slaves.storage.data[index] : nullptr;
}

void GUIEditorMaster::unlinkSlave(GUIEditorSlave* slave)
{
    // Closing first forgets the controls before the view goes; removeView with true also releases
    // the view, and container is cleared before that happens.
    slave->close();
    if (ViewContainer* view = slave->container)
    {
        slave->container = nullptr;
        if (CViewContainer* parent = view->getParentView())
            parent->removeView(view, true);
    }
    slave->master = nullptr;
}

bool GUIEditorMaster::removeSlave(long slaveId)
{
    const int index = slaveIndexOf(slaveId);
    if (index < 0)
        return false;
    // The lock keeps a parameter thread from walking the slaves while one is unlinked and deleted.
    std::lock_guard<std::recursive_mutex> guard(controlsLock);
    unlinkSlave(slaves.storage.data[index]);
    slaves.removeAt(index);
    return true;
}

GUIEditorSlave* GUIEditorMaster::detachSlave(long slaveId)
{
    const int index = slaveIndexOf(slaveId);
    if (index < 0)
        return nullptr;
    std::lock_guard<std::recursive_mutex> guard(controlsLock);
    GUIEditorSlave* slave = slaves.storage.data[index];
    unlinkSlave(slave);
    // The owning array deletes what it removes: the entry is emptied first, so the removal only
    // closes the gap and the slave is handed over alive.
    slaves.set(index, nullptr);
    slaves.removeAt(index);
    return slave;
}

GUIEditorSlave* GUIEditorMaster::getSlaveForContainer(ViewContainer* view)
{
    if (view == nullptr)
        return nullptr;
    for (int i = 0; i < slaves.size; ++i)
    {
        GUIEditorSlave* slave = slaves.storage.data[i];
        if (slave != nullptr && slave->container == view)
            return slave;
    }
    return nullptr;
}

void GUIEditorMaster::closeSlaves()
{
    for (int i = 0; i < slaves.size; ++i)
        if (GUIEditorSlave* slave = slaves.storage.data[i])
            slave->close();
}

void GUIEditorMaster::clearSlaves()
{
    std::lock_guard<std::recursive_mutex> guard(controlsLock);
    // Each slave leaves the window before the owning clear deletes it.
    for (int i = 0; i < slaves.size; ++i)
        if (GUIEditorSlave* slave = slaves.storage.data[i])
            unlinkSlave(slave);
    // The owning clear deletes each slave once and leaves no entry behind for the destructor.
    slaves.clear();
}

void GUIEditorMaster::releaseSlaves()
{
    // Under the lock, so a parameter thread never walks freed storage; released slaves keep their
    // master and container.
    std::lock_guard<std::recursive_mutex> guard(controlsLock);
    // The plain array's clear: entries and storage go, the slaves stay alive.
    slaves.PointersArray<GUIEditorSlave>::clear();
}
