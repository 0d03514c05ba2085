// The fixture of tests that open a built plug-in's editor in a real X server as a Linux host
// does: one private Xvfb for the test suite, the module loaded and opened for each test, and
// what those tests compare and send. X11's own headers stay out of here (their macros clash
// with names in the editors' headers).
#pragma once

#include <gtest/gtest.h>

#include <cairo.h>

#include <memory>
#include <string>

#include "tools/vsthost/HostedPlugin.h"

namespace testsupport
{
class EditorWindowTest : public ::testing::Test
{
protected:
    // `module` is the plug-in to load, `resources` the folder its images are read from when
    // this process draws the same editor offscreen.
    EditorWindowTest(std::string module, std::string resources);

    // One server for the suite; $DISPLAY points at it meanwhile.
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    // Loads and opens the module. Without a server the test is skipped, except under CI (which
    // installs Xvfb), where it fails.
    void SetUp() override;
    void TearDown() override;

    // Pixels whose colour differs (alpha left out: a window has none); -1 when the sizes differ.
    static int differingPixels(cairo_surface_t* a, cairo_surface_t* b);
    // A left click (press and release) at (x, y) of the window, sent through the X server.
    static void clickAt(unsigned long window, int x, int y);
    // Opens the editor in a host window, idles it and closes it `rounds` times: every opening
    // must show `expected` (the same editor drawn offscreen) pixel for pixel.
    void expectEveryOpeningShows(cairo_surface_t* expected, int rounds = 3);

    std::unique_ptr<HostedPlugin> plugin;

private:
    std::string module;
    std::string resources;
};
}  // namespace testsupport
