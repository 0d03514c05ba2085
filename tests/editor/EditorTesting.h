#pragma once

// Helpers of the editor tests: a window editor that lays out the content area as the product's
// window does and records what the application tells it, an observer that records what the editor
// posts, the equaliser's application with its four section editors wired as the product wires
// them, and small stand-in slaves.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "application/SolvaneApplication.h"
#include "editor/AudioApplicationEditor.h"
#include "editor/AudioProcessorEditor.h"
#include "editor/EqualiserEditors.h"
#include "editor/OwnControls.h"
#include "tests/gui/GuiTesting.h"

namespace editortest
{
using namespace VSTGUI;

// What an editor posts, read back from the events: code, parameter index, value (code 1).
struct Posted
{
    int code;
    int index;
    float value;

    bool operator==(const Posted& other) const
    {
        return code == other.code && index == other.index && value == other.value;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Posted& p)
{
    return out << "{" << p.code << ", " << p.index << ", " << p.value << "}";
}

struct PostLog : public Observer
{
    std::vector<Posted> posted;
    void notify(Observable*, Event event) override
    {
        if (const AudioApplicationEvent::ParameterValue* change = AudioApplicationEvent::parameterValueOf(event))
            posted.push_back({event.code, change->index, change->value});
        else if (const int32_t* index = AudioApplicationEvent::integerOf(event))
            posted.push_back({event.code, *index, 0.0f});
        else
            posted.push_back({event.code, -1, 0.0f});
    }
};

// The window: 892 x 537, black, the content area (1, 24) - (891, 513) holding the section panels.
// Hooks write themselves down.
class TestWindow : public AudioApplicationEditor
{
public:
    explicit TestWindow(AudioApplication* application, ParameterIndexMap* map = &applicationParameterMap())
        : AudioApplicationEditor(application, 4, map, 1)
    {
        width = 892;
        height = 537;
    }

    void createViews(CFrame* newFrame) override
    {
        ++viewBuilds;
        newFrame->setBackgroundColor(kBlackCColor);
        CViewContainer* content = new CViewContainer(CRect(1, 24, 891, 513));
        content->setBackgroundColor(kTransparentCColor);
        createSlaveViews(content);
        newFrame->addView(content);
    }
    void notify(Observable*, Event event) override { received.push_back(event.code); }
    void onValueChanged(GUIEditor*, int index, float value) override
    {
        hooks.push_back("value " + std::to_string(index) + " " + guitest::Recorder::number(value));
    }
    void onSlaveValueChanged(GUIEditorSlave*, int index, float value) override
    {
        hooks.push_back("slave value " + std::to_string(index) + " " + guitest::Recorder::number(value));
    }
    void onIdle() override { ++idles; }
    void onControlUpdated(int index, float value) override
    {
        hooks.push_back("updated " + std::to_string(index) + " " + guitest::Recorder::number(value));
    }

    // Paced idle at a chosen time.
    bool idleAt(uint64_t now) { return pacedIdle(now); }

    std::vector<int> received;
    std::vector<std::string> hooks;
    int idles = 0;
    int viewBuilds = 0;
};

// The equaliser's application with its window and section editors, wired as the product wires them:
// the window is the application's editor and first observer, the sections are slaves with their maps,
// each given the section's two channel instances.
struct EqualiserWindow
{
    std::unique_ptr<SolvaneApplication> application;
    TestWindow* window;
    RAD5Editor* rad5;
    VOR1EEditor* vor1e;
    DIV3UEditor* div3u;
    TubeStageEditor* tubeStage;
    PostLog log;

    EqualiserWindow() : application(new SolvaneApplication())
    {
        SolvaneApplication& app = *application;
        // The application's own editor gives way to one whose hooks the tests can see.
        app.removeObserver(app.editor);
        delete app.editor;
        window = new TestWindow(&app);
        rad5 = new RAD5Editor(nullptr, nullptr, -1);
        vor1e = new VOR1EEditor(nullptr, nullptr, -1);
        div3u = new DIV3UEditor(nullptr, nullptr, -1);
        tubeStage = new TubeStageEditor(nullptr, nullptr, -1);
        rad5->processors.add(&app.rad5Left);
        rad5->processors.add(&app.rad5Right);
        vor1e->processors.add(&app.vor1eLeft);
        vor1e->processors.add(&app.vor1eRight);
        div3u->processors.add(&app.div3uLeft);
        div3u->processors.add(&app.div3uRight);
        tubeStage->processors.add(&app.tubeStageLeft);
        tubeStage->processors.add(&app.tubeStageRight);
        vor1e->y = 123;
        div3u->y = 367;
        tubeStage->x = 665;
        tubeStage->y = 256;
        window->addSlave(rad5, &rad5ParameterMap());
        window->addSlave(vor1e, &vor1eParameterMap());
        window->addSlave(div3u, &div3uParameterMap());
        window->addSlave(tubeStage, &tubeStageParameterMap());
        app.editor = window;
        app.addObserver(window);
        // Sees what the window posts, after the application has handled it.
        window->addObserver(&log);
    }

    // The slave whose map holds application parameter index, and its local index.
    AudioProcessorEditor* editorOf(int index, int& local) const
    {
        AudioProcessorEditor* editors[] = {rad5, vor1e, div3u, tubeStage};
        for (AudioProcessorEditor* editor : editors)
            if (editor->parameterMap->globalToLocal.containsKey(index))
            {
                local = editor->parameterMap->globalToLocal.get(index);
                return editor;
            }
        return nullptr;
    }

    // What a host's parameter change does: the application takes it from an observable that is not
    // its editor, applies it and moves the editor's control.
    void hostSets(int index, float value)
    {
        Observable host;
        application->notify(&host, AudioApplicationEvent::parameterEvent(AudioApplicationEvent::kParameterSet, index,
                                                                           value));
    }
};

// Points the kit at the product's generated images for the whole test program.
class SolvaneArtwork : public ::testing::Environment
{
public:
    void SetUp() override { CBitmap::setResourceFolder(SOLVANE_ARTWORK_DIR); }
};
}  // namespace editortest
