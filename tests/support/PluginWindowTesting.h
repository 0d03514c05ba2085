#pragma once

// A built module's editor in a real X server: a private Xvfb started once for a test suite, the module loaded
// through the host side before each test with its images' folder set, and a pixel comparison of what the window
// shows with what the same editor draws offscreen. A suite derives from PluginWindowTest<Module>, where Module
// names the module (`static constexpr const char* path`) and its images' folder (`resources`). The program links
// vsthost_editor and the GUI kit.

#include <gtest/gtest.h>

#include <cairo.h>
#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/gui/CBitmap.h"
#include "tests/gui/GuiTesting.h"
#include "tools/vsthost/HostedPlugin.h"
#include "tools/vsthost/VirtualDisplay.h"

namespace testsupport
{
template <class Module>
class PluginWindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The module stays mapped to the end, so leak reports can name its frames.
        dlopen(Module::path, RTLD_NOW | RTLD_NODELETE);
        if (!VirtualDisplay::available())
        {
            serverProblem = "Xvfb is not installed";
            return;
        }
        server = new VirtualDisplay();
        if (!server->start(serverProblem))
        {
            delete server;
            server = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        if (server == nullptr)
        {
            // CI installs Xvfb: there a missing server is a failure, not a skip.
            if (std::getenv("CI") != nullptr)
                FAIL() << serverProblem;
            GTEST_SKIP() << serverProblem;
        }
        std::string error;
        plugin = HostedPlugin::load(Module::path, error);
        ASSERT_NE(plugin, nullptr) << error;
        plugin->open();
        VSTGUI::CBitmap::setResourceFolder(Module::resources);
    }
    void TearDown() override { VSTGUI::CBitmap::setResourceFolder(""); }

    // Pixels whose colour differs (alpha left out: the window has none); -1 when the sizes differ.
    static int differingPixels(cairo_surface_t* a, cairo_surface_t* b)
    {
        const int width = cairo_image_surface_get_width(a);
        const int height = cairo_image_surface_get_height(a);
        if (width != cairo_image_surface_get_width(b) || height != cairo_image_surface_get_height(b))
            return -1;
        int differing = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                differing += (guitest::pixel(a, x, y) & 0xffffff) != (guitest::pixel(b, x, y) & 0xffffff);
        return differing;
    }

    std::unique_ptr<HostedPlugin> plugin;

private:
    static inline VirtualDisplay* server = nullptr;
    static inline std::string serverProblem;
};
} // namespace testsupport
