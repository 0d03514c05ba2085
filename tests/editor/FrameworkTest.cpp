// The editor tree: edits from controls to the master, parameter changes back to the controls, slave
// ownership, the kit's file-chooser message, and the application editor's events, frame, idle pacing
// and bundle.

#include <unistd.h>

#include <climits>
#include <cmath>
#include <limits>

#include "tests/editor/EditorTesting.h"

using namespace editortest;

namespace
{
const ::testing::Environment* const artwork = ::testing::AddGlobalTestEnvironment(new SolvaneArtwork);

// A control whose normalised value is whatever the test says.
struct FixedControl : public CControl
{
    FixedControl(int32 tag, float v) : CControl(CRect(0, 0, 10, 10), nullptr, tag), fixed(v) {}
    float getValueNormalized() const override { return fixed; }
    float fixed;
};

// A master without application that writes its hooks down.
class RecordingMaster : public GUIEditorMaster
{
public:
    explicit RecordingMaster(ParameterIndexMap* map, int numControls = 4) : GUIEditorMaster(numControls, map, 1) {}
    using GUIEditor::notify;
    void createViews(CFrame*) override {}
    void notify(Observable*, Event) override {}
    bool onKeyDown(VstKeyCode&) override { return false; }
    bool onKeyUp(VstKeyCode&) override { return false; }
    bool onWheel(float) override { return false; }
    bool setKnobMode(int) override { return true; }
    void onValueChanged(GUIEditor*, int index, float value) override
    {
        log.push_back("value " + std::to_string(index) + " " + guitest::Recorder::number(value));
    }
    void onSlaveValueChanged(GUIEditorSlave* slave, int index, float value) override
    {
        log.push_back("slave " + std::to_string(slave->id) + " value " + std::to_string(index) + " " +
                      guitest::Recorder::number(value));
    }
    void onSlaveBeginEdit(GUIEditorSlave* slave, int index) override
    {
        log.push_back("slave " + std::to_string(slave->id) + " begin " + std::to_string(index));
    }
    void onSlaveEndEdit(GUIEditorSlave* slave, int index) override
    {
        log.push_back("slave " + std::to_string(slave->id) + " end " + std::to_string(index));
    }
    void onControlUpdated(int index, float value) override
    {
        log.push_back("updated " + std::to_string(index) + " " + guitest::Recorder::number(value));
    }
    bool handleEvent(GUIEditor* source, const Event& event) override
    {
        events.push_back(event.code);
        chooser = fileSelectorOf(event);
        (void)source;
        return handled;
    }
    std::vector<std::string> log;
    std::vector<int> events;
    CNewFileSelector* chooser = nullptr;
    bool handled = true;
};

// A slave that counts its deletions and writes its hooks down.
class CountedSlave : public GUIEditorSlave
{
public:
    CountedSlave(int numControls, long id, int* deletions) : GUIEditorSlave(nullptr, numControls, nullptr, id),
                                                              deletions(deletions)
    {
    }
    ~CountedSlave() override { ++*deletions; }
    void onValueChanged(GUIEditor*, int index, float value) override
    {
        log.push_back("value " + std::to_string(index) + " " + guitest::Recorder::number(value));
    }
    void onControlUpdated(int index, float value) override
    {
        log.push_back("updated " + std::to_string(index) + " " + guitest::Recorder::number(value));
    }
    void onClose() override { ++closes; }
    int* deletions;
    int closes = 0;
    std::vector<std::string> log;
};

// Gives each control index i of editor a plain control (tag i).
std::vector<CControl*> giveControls(GUIEditor& editor)
{
    std::vector<CControl*> made;
    for (int i = 0; i < editor.getNumControls(); ++i)
    {
        made.push_back(new CControl(CRect(0, 0, 10, 10), &editor, i));
        editor.storeControl(made.back());
    }
    return made;
}

void release(std::vector<CControl*>& controls)
{
    for (CControl* control : controls)
        control->forget();
    controls.clear();
}
}  // namespace

// ---- edits ----------------------------------------------------------------------------------

// A control reporting NaN or an infinite value is seen as 0.
TEST(EditorFramework, ControlValuesThatAreNoNumbersReachTheEditorAsZero)
{
    RecordingMaster master(nullptr);
    const struct
    {
        float reported;
        const char* seen;
    } cases[] = {{std::numeric_limits<float>::quiet_NaN(), "value 2 0"},
                 {std::numeric_limits<float>::infinity(), "value 2 0"},
                 {-std::numeric_limits<float>::infinity(), "value 2 0"},
                 {0.375f, "value 2 0.375"}};
    for (const auto& c : cases)
    {
        FixedControl control(2, c.reported);
        master.log.clear();
        master.valueChanged(&control);
        EXPECT_EQ(master.log, std::vector<std::string>{c.seen});
    }
}

// A slave passes an edit to its master only for indices of its control list; its own hook always
// sees it.
TEST(EditorFramework, SlaveForwardsEditsOfItsOwnControlIndicesOnly)
{
    int deletions = 0;
    RecordingMaster master(nullptr);
    CountedSlave* slave = new CountedSlave(3, 7, &deletions);
    master.addSlave(slave, nullptr);
    ASSERT_EQ(slave->master, &master);
    for (int tag : {0, 2, 3, 50, -1})
    {
        FixedControl control(tag, 0.5f);
        slave->controlBeginEdit(&control);
        slave->valueChanged(&control);
        slave->controlEndEdit(&control);
    }
    EXPECT_EQ(slave->log, (std::vector<std::string>{"value 0 0.5", "value 2 0.5", "value 3 0.5", "value 50 0.5",
                                                    "value -1 0.5"}));
    EXPECT_EQ(master.log, (std::vector<std::string>{"slave 7 begin 0", "slave 7 value 0 0.5", "slave 7 end 0",
                                                    "slave 7 begin 2", "slave 7 value 2 0.5", "slave 7 end 2"}));
}

// The master's own map wins; otherwise every slave whose map holds the index follows.
TEST(EditorFramework, ParameterChangesFindTheEditorsWhoseMapsHoldThem)
{
    ParameterIndexMap masterMap{{5, 0}, {6, 1}};
    ParameterIndexMap first{{5, 0}, {7, 1}, {9, 2}};
    ParameterIndexMap second{{9, 1}, {8, 0}};
    int deletions = 0;
    RecordingMaster master(&masterMap, 2);
    CountedSlave* a = new CountedSlave(3, 1, &deletions);
    CountedSlave* b = new CountedSlave(2, 2, &deletions);
    master.addSlave(a, &first);
    master.addSlave(b, &second);
    std::vector<CControl*> made = giveControls(master);
    std::vector<CControl*> madeA = giveControls(*a);
    std::vector<CControl*> madeB = giveControls(*b);

    master.parameterChanged(5, 0.25f); // the master's own, though the first slave's map holds it too
    EXPECT_EQ(made[0]->getValueNormalized(), 0.25f);
    EXPECT_EQ(madeA[0]->getValueNormalized(), 0.0f);
    EXPECT_EQ(master.log, std::vector<std::string>{"updated 0 0.25"});

    master.parameterChanged(9, 0.75f); // both slaves
    EXPECT_EQ(madeA[2]->getValueNormalized(), 0.75f);
    EXPECT_EQ(madeB[1]->getValueNormalized(), 0.75f);
    EXPECT_EQ(a->log, std::vector<std::string>{"updated 2 0.75"});
    EXPECT_EQ(b->log, std::vector<std::string>{"updated 1 0.75"});

    master.parameterChanged(3, 0.5f); // nobody's
    EXPECT_EQ(master.log.size(), 1u);
    EXPECT_EQ(a->log.size(), 1u);
    EXPECT_EQ(b->log.size(), 1u);
    release(made);
    release(madeA);
    release(madeB);
}

// Control indices outside the list are missing controls, never entries beyond the list.
TEST(EditorFramework, ControlIndicesOutsideTheListAreMissingControls)
{
    RecordingMaster master(nullptr, 2);
    std::vector<CControl*> made = giveControls(master);
    for (int index : {-1, 2, 3, 1000, INT_MIN, INT_MAX})
    {
        master.setControlValue(index, 0.5f);
        master.setControlDefaultValue(index, 0.5f);
        EXPECT_EQ(master.getControlValue(index), -1.0f) << index;
        EXPECT_EQ(master.getControl(index), nullptr) << index;
        master.parameterChanged(index, 0.5f);
    }
    CControl* outside = new CControl(CRect(0, 0, 1, 1), &master, 2);
    EXPECT_FALSE(master.storeControl(outside));
    outside->forget();
    EXPECT_EQ(master.getControlValue(0), 0.0f);
    EXPECT_EQ(master.getControlValue(1), 0.0f);
    master.controls.set(1, nullptr);
    EXPECT_EQ(master.getControlValue(1), -1.0f);
    release(made);
}

TEST(EditorFramework, CloseForgetsEveryControl)
{
    int deletions = 0;
    RecordingMaster master(nullptr, 2);
    CountedSlave* slave = new CountedSlave(2, 1, &deletions);
    ParameterIndexMap map{{4, 1}};
    master.addSlave(slave, &map);
    EXPECT_TRUE(master.open(nullptr));
    slave->open(nullptr);
    std::vector<CControl*> made = giveControls(master);
    std::vector<CControl*> madeSlave = giveControls(*slave);
    master.close();
    EXPECT_FALSE(master.isOpen);
    EXPECT_FALSE(slave->isOpen);
    EXPECT_EQ(slave->closes, 1);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(master.controls[i], nullptr);
        EXPECT_EQ(slave->controls[i], nullptr);
    }
    master.parameterChanged(4, 0.9f);
    EXPECT_EQ(madeSlave[1]->getValueNormalized(), 0.0f);
    release(made);
    release(madeSlave);
}

// ---- slaves ---------------------------------------------------------------------------------

// Each slave is deleted exactly once, by whichever operation ends its ownership, and a detached
// slave comes back alive, without its master, for its new owner to delete.
TEST(EditorFramework, SlavesAreDeletedOnceAndDetachedSlavesStayAlive)
{
    int deletions = 0;
    {
        RecordingMaster master(nullptr);
        CountedSlave* s1 = new CountedSlave(1, 1, &deletions);
        CountedSlave* s2 = new CountedSlave(1, 2, &deletions);
        CountedSlave* s3 = new CountedSlave(1, 2, &deletions);
        CountedSlave* s4 = new CountedSlave(1, 4, &deletions);
        master.addSlave(s1, nullptr);
        master.addSlave(s2, nullptr);
        master.addSlave(s2, nullptr); // listed once
        master.addSlave(s3, nullptr);
        master.addSlave(9, s4, nullptr);
        EXPECT_EQ(master.slaves.size, 4);
        EXPECT_EQ(s4->id, 9);
        EXPECT_EQ(master.getSlave(2), s2); // the first of that id
        EXPECT_EQ(master.getSlave(3), nullptr);

        GUIEditorSlave* detached = master.detachSlave(2);
        ASSERT_EQ(detached, s2);
        EXPECT_EQ(deletions, 0);
        EXPECT_EQ(s2->master, nullptr);
        EXPECT_EQ(master.slaves.size, 3);
        EXPECT_EQ(master.getSlave(2), s3);
        EXPECT_EQ(master.detachSlave(77), nullptr);
        // The detached slave is alive: its edits reach its hook and no master.
        FixedControl control(0, 0.5f);
        s2->valueChanged(&control);
        EXPECT_EQ(s2->log, std::vector<std::string>{"value 0 0.5"});
        EXPECT_TRUE(master.log.empty());
        delete detached;
        EXPECT_EQ(deletions, 1);

        EXPECT_TRUE(master.removeSlave(2));
        EXPECT_EQ(deletions, 2);
        EXPECT_FALSE(master.removeSlave(2));
        EXPECT_EQ(master.slaves.size, 2);
    }
    EXPECT_EQ(deletions, 4);

    deletions = 0;
    {
        RecordingMaster master(nullptr);
        for (int i = 0; i < 3; ++i)
            master.addSlave(new CountedSlave(1, i, &deletions), nullptr);
        master.clearSlaves();
        EXPECT_EQ(deletions, 3);
        EXPECT_EQ(master.slaves.size, 0);
        master.addSlave(new CountedSlave(1, 5, &deletions), nullptr);
    }
    EXPECT_EQ(deletions, 4);

    deletions = 0;
    std::vector<CountedSlave*> kept;
    {
        RecordingMaster master(nullptr);
        for (int i = 0; i < 3; ++i)
        {
            kept.push_back(new CountedSlave(1, i, &deletions));
            master.addSlave(kept.back(), nullptr);
        }
        master.releaseSlaves();
        EXPECT_EQ(master.slaves.size, 0);
    }
    EXPECT_EQ(deletions, 0);
    for (CountedSlave* slave : kept)
        delete slave;
    EXPECT_EQ(deletions, 3);
}

// A slave taken out of an open window takes its panel with it, so no control of the window reports
// to an editor that is gone.
TEST(EditorFramework, RemovedSlavesLeaveTheOpenWindow)
{
    EqualiserWindow eq;
    ASSERT_TRUE(eq.window->open(nullptr));
    CFrame* frame = eq.window->getFrame();
    CViewContainer* content = static_cast<CViewContainer*>(frame->getView(0));
    ASSERT_EQ(content->getNbViews(), 4);
    eq.window->addSlave(44, eq.window->detachSlave(-1), &rad5ParameterMap()); // RAD5 back, with an id
    EXPECT_EQ(content->getNbViews(), 3);
    EXPECT_EQ(eq.rad5->container, nullptr);
    EXPECT_EQ(eq.rad5->controls[1], nullptr);
    EXPECT_TRUE(eq.window->removeSlave(-1)); // VOR1E, the first of id -1 now
    EXPECT_EQ(content->getNbViews(), 2);
    // A click where the VOR-1E knobs were reaches nothing that is gone.
    guitest::click(frame, 1 + 241 + 20, 24 + 123 + 28 + 20);
    eq.hostSets(2, 0.3f);
    eq.window->close();
    EXPECT_TRUE(eq.window->open(nullptr));
    EXPECT_EQ(static_cast<CViewContainer*>(eq.window->getFrame()->getView(0))->getNbViews(), 3);
    eq.window->close();
}

TEST(EditorFramework, SlaveFoundByItsContainer)
{
    EqualiserWindow eq;
    EXPECT_EQ(eq.window->getSlaveForContainer(nullptr), nullptr);
    ASSERT_TRUE(eq.window->open(nullptr));
    EXPECT_EQ(eq.window->getSlaveForContainer(eq.div3u->container), eq.div3u);
    EXPECT_EQ(eq.window->getSlaveForContainer(eq.tubeStage->container), eq.tubeStage);
    eq.window->close();
}

// ---- the kit's file chooser -----------------------------------------------------------------

TEST(EditorFramework, OnlyTheFileChoosersEndBecomesAnEvent)
{
    RecordingMaster master(nullptr);
    CViewContainer other(CRect(0, 0, 1, 1));
    EXPECT_EQ(master.notify(&other, "some other message"), kMessageUnknown);
    // The same text at another address is another message.
    const std::string copy = CNewFileSelector::kSelectEndMessage;
    EXPECT_EQ(master.notify(&other, copy.c_str()), kMessageUnknown);
    EXPECT_TRUE(master.events.empty());

    CFrame* frame = new CFrame(CRect(0, 0, 400, 300), nullptr);
    frame->open(nullptr);
    CNewFileSelector* chooser = CNewFileSelector::create(frame, CNewFileSelector::kSelectFile);
    EXPECT_EQ(master.notify(chooser, CNewFileSelector::kSelectEndMessage), kMessageNotified);
    EXPECT_EQ(master.events, std::vector<int>{GUIEditor::kFileSelectorEvent});
    EXPECT_EQ(master.chooser, chooser);
    master.handled = false;
    EXPECT_EQ(master.notify(chooser, CNewFileSelector::kSelectEndMessage), kMessageUnknown);
    EXPECT_EQ(GUIEditor::fileSelectorOf(AudioApplicationEvent::integerEvent(3, 5)), nullptr);
    chooser->forget();
    frame->close();
}

// ---- the application editor -----------------------------------------------------------------

// A gesture on a section control reaches the application as 2, 1, 3 with the global index: the
// parameter, the current program, both channels' sections, and the host side after it; the window
// is not told back what it reported.
TEST(ApplicationEditor, SectionGesturesBecomeEventsWithGlobalIndices)
{
    EqualiserWindow eq;
    ASSERT_TRUE(eq.window->open(nullptr));
    CControl* hiBoost = eq.vor1e->getControl(1);
    ASSERT_NE(hiBoost, nullptr);
    hiBoost->beginEdit();
    hiBoost->setValueNormalized(0.8125f);
    hiBoost->valueChanged();
    hiBoost->endEdit();
    EXPECT_EQ(eq.log.posted, (std::vector<Posted>{{2, 2, 0}, {1, 2, 0.8125f}, {3, 2, 0}}));
    EXPECT_EQ(eq.window->hooks, std::vector<std::string>{"slave value 1 0.8125"});
    EXPECT_EQ(eq.application->parameterAt(2)->getNormalizedValue(), 0.8125f);
    EXPECT_EQ(eq.application->currentProgramObject()->parameters.items[2].value, 0.8125f);
    EXPECT_TRUE(eq.application->currentProgramObject()->modified);
    EXPECT_EQ(eq.application->vor1eLeft.parameters.items[1].value, 0.8125f);
    EXPECT_EQ(eq.application->vor1eRight.parameters.items[1].value, 0.8125f);
    eq.window->close();
}

// The window's own controls post only for indices its map holds.
TEST(ApplicationEditor, WindowControlsWithoutParameterPostNothing)
{
    EqualiserWindow eq;
    for (int tag : {6000, 6011, 4, -3})
    {
        FixedControl control(tag, 1.0f);
        eq.window->controlBeginEdit(&control);
        eq.window->valueChanged(&control);
        eq.window->controlEndEdit(&control);
    }
    EXPECT_TRUE(eq.log.posted.empty());
    EXPECT_EQ(eq.window->hooks, (std::vector<std::string>{"value 6000 1", "value 6011 1", "value 4 1", "value -3 1"}));
    // The map's control 1 is the output level, parameter 22.
    FixedControl output(1, 0.25f);
    eq.window->valueChanged(&output);
    EXPECT_EQ(eq.log.posted, (std::vector<Posted>{{1, 22, 0.25f}}));
    EXPECT_EQ(eq.application->parameterAt(22)->getNormalizedValue(), 0.25f);
}

TEST(ApplicationEditor, RegistersItsApplicationAsObserver)
{
    SolvaneApplication app;
    TestWindow* window = new TestWindow(&app);
    ASSERT_EQ(window->observers.items.size, 1);
    EXPECT_EQ(window->observers.items[0], static_cast<Observer*>(&app));
    TestWindow alone(nullptr);
    EXPECT_EQ(alone.observers.items.size, 0);
    delete window;
}

// The frame is exactly the editor's size; a second open rebuilds everything; idle and close without a
// frame do nothing harmful.
TEST(ApplicationEditor, OpenBuildsAFrameOfTheEditorsSize)
{
    EqualiserWindow eq;
    eq.window->idle();
    eq.window->close();
    EXPECT_EQ(eq.window->getFrame(), nullptr);
    VstKeyCode key{};
    EXPECT_FALSE(eq.window->onKeyDown(key));
    EXPECT_FALSE(eq.window->onWheel(1.0f));
    ASSERT_TRUE(eq.window->open(nullptr));
    CFrame* frame = eq.window->getFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getViewSize(), CRect(0, 0, 892, 537));
    EXPECT_EQ(eq.window->getWindowWidth(), 892);
    EXPECT_EQ(eq.window->getWindowHeight(), 537);
    EXPECT_TRUE(eq.window->isOpen);
    EXPECT_EQ(eq.window->viewBuilds, 1);
    EXPECT_EQ(frame->getEditor(), static_cast<VSTGUIEditorInterface*>(eq.window));
    // Opened twice: a fresh frame, not a second one beside the first.
    ASSERT_TRUE(eq.window->open(nullptr));
    EXPECT_EQ(eq.window->viewBuilds, 2);
    EXPECT_NE(eq.vor1e->getControl(0), nullptr);
    eq.window->idle();
    eq.window->close();
    EXPECT_EQ(eq.window->getFrame(), nullptr);
    EXPECT_FALSE(eq.window->isOpen);
    EXPECT_EQ(eq.vor1e->getControl(0), nullptr);
    eq.window->close();
}

TEST(ApplicationEditor, KnobModeIsSharedByTheProcess)
{
    TestWindow a(nullptr);
    TestWindow b(nullptr);
    EXPECT_TRUE(a.setKnobMode(2));
    EXPECT_EQ(b.getKnobMode(), 2);
    EXPECT_TRUE(b.setKnobMode(0));
    EXPECT_EQ(a.getKnobMode(), 0);
}

// Idle requests of the kit are paced: at most one editor idle per 100 ms, early by less than 54 ms
// allowed, on a clock that does not wrap.
TEST(ApplicationEditor, KitIdleRequestsArePaced)
{
    TestWindow window(nullptr);
    // The first request after construction idles at once, and the next comes 100 ms after it
    // (the clock read around it, however long the call took).
    const uint64_t before = VSTGUIEditor::getTicks();
    window.doIdleStuff();
    const uint64_t after = VSTGUIEditor::getTicks();
    EXPECT_EQ(window.idles, 1);
    EXPECT_GE(window.nextIdleTime, before + 100);
    EXPECT_LE(window.nextIdleTime, after + 100);

    const uint64_t starts[] = {1000, (uint64_t(1) << 32) - 20, (uint64_t(1) << 32) - 90};
    for (uint64_t t0 : starts)
    {
        window.nextIdleTime = 0;
        window.idles = 0;
        EXPECT_TRUE(window.idleAt(t0));
        EXPECT_EQ(window.nextIdleTime, t0 + 100);
        EXPECT_FALSE(window.idleAt(t0 + 10)); // waits 4 ms, too early
        EXPECT_FALSE(window.idleAt(t0 + 45));
        EXPECT_EQ(window.nextIdleTime, t0 + 100);
        EXPECT_TRUE(window.idleAt(t0 + 46)); // 50 ms before the deadline once the wait is counted
        EXPECT_EQ(window.nextIdleTime, t0 + 150);
        EXPECT_TRUE(window.idleAt(t0 + 150 + 60));
        EXPECT_EQ(window.nextIdleTime, t0 + 310);
        EXPECT_EQ(window.idles, 3);
    }
    // A deadline near the clock's start is no reason never to idle again.
    window.nextIdleTime = 30;
    EXPECT_TRUE(window.idleAt(0));
    EXPECT_EQ(window.nextIdleTime, 104u);
}

// Host idles reach the editor idle directly and leave the pacing alone.
TEST(ApplicationEditor, HostIdleDrivesTheWholeTree)
{
    EqualiserWindow eq;
    const uint64_t next = eq.window->nextIdleTime;
    eq.window->idle();
    eq.window->idle();
    EXPECT_EQ(eq.window->idles, 2);
    EXPECT_EQ(eq.window->nextIdleTime, next);
}

// ---- the bundle -----------------------------------------------------------------------------

// One bundle for the whole process: every editor sets the same object and gives back only the
// reference it took.
TEST(ApplicationEditor, OneBundleReferencePerProcess)
{
    PluginBundle* bundle = VSTGUIEditor::getBundleRef();
    ASSERT_NE(bundle, nullptr);
    const int32 held = bundle->getNbReference();
    {
        TestWindow a(nullptr);
        EXPECT_EQ(gBundleRef, bundle);
        {
            TestWindow b(nullptr);
            TestWindow c(nullptr);
            EXPECT_EQ(gBundleRef, bundle);
            EXPECT_EQ(VSTGUIEditor::getBundleRef(), bundle);
            EXPECT_EQ(bundle->getNbReference(), held + 3);
        }
        EXPECT_EQ(bundle->getNbReference(), held + 1);
    }
    EXPECT_EQ(bundle->getNbReference(), held);
    EXPECT_EQ(gBundleRef, bundle);
    // The bundle is the folder of the module holding the editor code (this test program).
    char exe[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    std::string folder(exe);
    folder.resize(folder.rfind('/'));
    char real[PATH_MAX] = {};
    ASSERT_NE(realpath(bundle->getPath().c_str(), real), nullptr);
    EXPECT_EQ(std::string(real), folder);
    EXPECT_EQ(bundle->getResourcesPath(), bundle->getPath() + "/resources");
}

TEST(ApplicationEditor, BundleFolderOfAModulePath)
{
    const struct
    {
        const char* path;
        bool found;
        const char* folder;
    } cases[] = {{"/usr/lib/vst/Solvane.so", true, "/usr/lib/vst"},
                 {"/Solvane.so", true, "/"},
                 {"plugins/Solvane.so", true, "plugins"},
                 {"Solvane.so", false, ""},
                 {"", false, ""}};
    for (const auto& c : cases)
    {
        std::string folder;
        testing::internal::CaptureStdout();
        EXPECT_EQ(VSTGUIEditor::bundleFolderOf(c.path, folder), c.found) << c.path;
        const std::string printed = testing::internal::GetCapturedStdout();
        if (c.found)
        {
            EXPECT_EQ(folder, c.folder);
            EXPECT_EQ(printed, "");
        }
        else
            EXPECT_EQ(printed, "Could not determine bundle location.\n");
    }
}
