// Solvane's editor in a real X server (a private Xvfb), opened by the host side through the built
// module as a Linux host does: the window shows what the same editor draws offscreen, follows the
// host's parameter changes, and a click on a panel reaches the host as a complete gesture.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "application/SolvaneApplication.h"
#include "editor/AudioApplicationEditor.h"
#include "platform/gui/BitmapFiles.h"
#include "tests/gui/GuiTesting.h"
#include "tests/support/EditorWindowTesting.h"
#include "tools/vsthost/EditorHost.h"
#include "tools/vsthost/HostedPlugin.h"

using namespace VSTGUI;

namespace
{
class SolvaneWindowTest : public testsupport::EditorWindowTest
{
protected:
    SolvaneWindowTest() : EditorWindowTest(SOLVANE_PLUGIN, SOLVANE_RESOURCES) {}

    // The same editor drawn offscreen in this process, after the given host changes (and, when asked,
    // with a copy of the program added as the window's "+" adds it).
    static cairo_surface_t* offscreen(const std::vector<std::pair<int, float>>& values = {}, bool added = false)
    {
        SolvaneApplication app;
        Observable host;
        for (const auto& value : values)
            app.notify(&host, AudioApplicationEvent::parameterEvent(AudioApplicationEvent::kParameterSet,
                                                                    value.first, value.second));
        if (added)
        {
            Program copy(*app.currentProgramObject());
            copy.name = "Preset 1";
            app.programBank.programs.put(copy);
            app.setCurrentProgram(1);
        }
        EXPECT_TRUE(app.editor->open(nullptr));
        cairo_surface_t* image = dynamic_cast<AudioApplicationEditor*>(app.editor)->getFrame()->renderSnapshot();
        app.editor->close();
        return image;
    }
};
}  // namespace

TEST_F(SolvaneWindowTest, ShowsWhatItDrawsOffscreenAndFollowsTheHost)
{
    std::string error;
    std::unique_ptr<EditorHost> host = EditorHost::open(*plugin, error);
    ASSERT_NE(host, nullptr) << error;
    EXPECT_EQ(host->width(), 892);
    EXPECT_EQ(host->height(), 537);
    ASSERT_EQ(host->childWindows().size(), 1u);
    host->runIdles(6);
    ASSERT_TRUE(host->screenshot(EDITOR_SNAPSHOT_DIR "/solvane-x11.png", error)) << error;
    cairo_surface_t* shown = host->capture();
    cairo_surface_t* expected = offscreen();
    EXPECT_EQ(differingPixels(shown, expected), 0);
    cairo_surface_destroy(shown);

    // VOR-1E off, its Hi Boost up, DIV-3U's high-pass selector moved, the tube stage off (menu dimmed).
    const std::vector<std::pair<int, float>> changes = {{1, 0.0f}, {2, 1.0f}, {18, 0.9f}, {20, 0.0f}};
    for (const auto& change : changes)
        plugin->setParameter(change.first, change.second);
    host->runIdles(6);
    shown = host->capture();
    cairo_surface_t* changed = offscreen(changes);
    EXPECT_GT(differingPixels(changed, expected), 1000) << "the changes must show";
    EXPECT_EQ(differingPixels(shown, changed), 0);
    for (cairo_surface_t* image : {shown, expected, changed})
        cairo_surface_destroy(image);
}

// A click on the RAD-5 status switch: begin, the new value, end, each for parameter 10.
TEST_F(SolvaneWindowTest, AClickOnAPanelReachesTheHostAsAGesture)
{
    std::string error;
    std::unique_ptr<EditorHost> host = EditorHost::open(*plugin, error);
    ASSERT_NE(host, nullptr) << error;
    host->runIdles(3);
    const float before = plugin->getParameter(10);
    // The switch lies at (61, 43) in the RAD-5 panel, at (1, 24) in the window.
    clickAt(host->childWindows().at(0), 1 + 61 + 14, 24 + 43 + 18);
    host->runIdles(3);
    const float after = before >= 1.0f ? 0.0f : 1.0f;
    EXPECT_FLOAT_EQ(plugin->getParameter(10), after);
    const std::vector<HostedPlugin::HostEvent> expected = {
        {audioMasterBeginEdit, 10, 0.0f}, {audioMasterAutomate, 10, after}, {audioMasterEndEdit, 10, 0.0f}};
    EXPECT_EQ(plugin->events(), expected);
}

TEST_F(SolvaneWindowTest, ClosingAndOpeningAgainDrawsEveryTime)
{
    cairo_surface_t* expected = offscreen();
    expectEveryOpeningShows(expected);
    cairo_surface_destroy(expected);
}

// The top bar in the X server: "+" adds and selects "Preset 1", which the host reads back and the
// window shows as the same window drawn offscreen does; "?" darkens the window with the about layer.
TEST_F(SolvaneWindowTest, TopBarCommandsWorkInTheWindow)
{
    std::string error;
    std::unique_ptr<EditorHost> host = EditorHost::open(*plugin, error);
    ASSERT_NE(host, nullptr) << error;
    host->runIdles(3);
    const unsigned long child = host->childWindows().at(0);
    EXPECT_EQ(plugin->currentProgram(), 0);
    // "+" at (345, 3) - (361, 19) in the top bar's inner bar at (1, 1).
    clickAt(child, 1 + 353, 1 + 11);
    host->runIdles(3);
    EXPECT_EQ(plugin->currentProgram(), 1);
    EXPECT_EQ(plugin->programName(), "Preset 1");
    cairo_surface_t* shown = host->capture();
    cairo_surface_t* expected = offscreen({}, true);
    EXPECT_EQ(differingPixels(shown, expected), 0);
    // "?" at the right end of the top bar: the about layer covers the window.
    const uint32_t before = guitest::pixel(shown, 445, 300);
    clickAt(child, 1 + 879, 1 + 11);
    host->runIdles(3);
    cairo_surface_t* about = host->capture();
    const uint32_t after = guitest::pixel(about, 445, 300);
    EXPECT_LT(guitest::red(after), guitest::red(before) / 3 + 1);
    ASSERT_TRUE(host->screenshot(EDITOR_SNAPSHOT_DIR "/solvane-x11-about.png", error)) << error;
    for (cairo_surface_t* image : {shown, expected, about})
        cairo_surface_destroy(image);
}

// vsthost opens the built module's whole editor on a private X server and saves what it shows: the
// window as it is drawn offscreen.
TEST_F(SolvaneWindowTest, VsthostScreenshotShowsTheWholeWindow)
{
    const std::string shot = EDITOR_SNAPSHOT_DIR "/solvane-vsthost.png";
    std::remove(shot.c_str());
    const std::string command = std::string("env -u DISPLAY '") + VSTHOST_EXE + "' '" + SOLVANE_PLUGIN +
                                "' --editor --virtual-display --screenshot '" + shot + "' > /dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    std::string error;
    cairo_surface_t* saved = readImageFile(shot, &error);
    ASSERT_NE(saved, nullptr) << error;
    cairo_surface_t* expected = offscreen();
    EXPECT_EQ(differingPixels(saved, expected), 0);
    cairo_surface_destroy(saved);
    cairo_surface_destroy(expected);
}
