/*
 * Implements the editor-window fixture. The suite start brings up one VirtualDisplay that every
 * test of the suite shares, kept in a file-local pointer along with the reason it could not start.
 * Each test's SetUp then loads and opens the plug-in and points offscreen drawing at its
 * resources. Helpers compare images, send clicks through X and open the editor again and again.
 * SetUpTestSuite must run first, since SetUp reads the server pointer.
 */
#include "tests/support/EditorWindowTesting.h"

#include <dlfcn.h>

#include <cstdlib>
#include <utility>

#include "platform/gui/CBitmap.h"
#include "tests/gui/GuiTesting.h"
#include "tools/vsthost/EditorHost.h"
#include "tools/vsthost/VirtualDisplay.h"

#include <X11/Xlib.h>

namespace testsupport
{
namespace
{
// Null when the suite has no running server; SetUp then skips or fails with serverProblem as its
// message.
VirtualDisplay* server = nullptr;
std::string serverProblem;
}  // namespace

EditorWindowTest::EditorWindowTest(std::string module, std::string resources)
    : module(std::move(module)), resources(std::move(resources))
{
}

void EditorWindowTest::SetUpTestSuite()
{
    if (!VirtualDisplay::available())
    {
        serverProblem = "Xvfb is not installed";
        return;
    }
    server = new VirtualDisplay();
    // A server that fails to start is deleted at once, so server stays null and serverProblem
    // holds the reason start gave.
    if (!server->start(serverProblem))
    {
        delete server;
        server = nullptr;
    }
}

void EditorWindowTest::TearDownTestSuite()
{
    delete server;
    server = nullptr;
}

void EditorWindowTest::SetUp()
{
    // The module stays mapped to the end, so leak reports can name its frames.
    dlopen(module.c_str(), RTLD_NOW | RTLD_NODELETE);
    if (server == nullptr)
    {
        // Under CI a missing server is a failure; anywhere else the test is skipped.
        if (std::getenv("CI") != nullptr)
            FAIL() << serverProblem;
        GTEST_SKIP() << serverProblem;
    }
    std::string error;
    plugin = HostedPlugin::load(module, error);
    ASSERT_NE(plugin, nullptr) << error;
    plugin->open();
    VSTGUI::CBitmap::setResourceFolder(resources);
}

void EditorWindowTest::TearDown()
{
    // Clears the folder so the next test starts with none set.
    VSTGUI::CBitmap::setResourceFolder("");
}

int EditorWindowTest::differingPixels(cairo_surface_t* a, cairo_surface_t* b)
{
    const int width = cairo_image_surface_get_width(a);
    const int height = cairo_image_surface_get_height(a);
    // A size mismatch gives -1, which no count of differing pixels can be.
    if (width != cairo_image_surface_get_width(b) || height != cairo_image_surface_get_height(b))
        return -1;
    int differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            differing += (guitest::pixel(a, x, y) & 0xffffff) != (guitest::pixel(b, x, y) & 0xffffff);
    return differing;
}

void EditorWindowTest::clickAt(unsigned long window, int x, int y)
{
    // Opens its own connection to the default display and closes it once the events are flushed.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    for (int type : {ButtonPress, ButtonRelease})
    {
        XEvent event{};
        event.xbutton.type = type;
        event.xbutton.display = display;
        event.xbutton.window = window;
        event.xbutton.button = Button1;
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.same_screen = True;
        // The release carries Button1Mask, since the button is held at that moment; the press
        // carries no state.
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        XSendEvent(display, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    }
    // Flushes both events to the server before the connection closes.
    XSync(display, False);
    XCloseDisplay(display);
}
void EditorWindowTest::expectEveryOpeningShows(cairo_surface_t* expected, int rounds)
{
    for (int round = 0; round < rounds; ++round)
    {
        std::string error;
        // Each round opens a fresh host that is destroyed at the end of the round, so every round
        // is a new opening of the editor.
        std::unique_ptr<EditorHost> host = EditorHost::open(*plugin, error);
        ASSERT_NE(host, nullptr) << error;
        // Three idle calls (0.1 s at a host's 30 Hz), however long they take on a loaded machine.
        host->runIdles(3);
        cairo_surface_t* shown = host->capture();
        EXPECT_EQ(differingPixels(shown, expected), 0) << "round " << round;
        cairo_surface_destroy(shown);
    }
}

}  // namespace testsupport
