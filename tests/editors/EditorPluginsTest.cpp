// Every built plug-in of the earlier generation with its editor, through the offline host's
// loader as a host drives it: the size it reports, opening offscreen and closing in any order,
// values from a host thread while the editor opens, idles and closes, and, under a private X
// server, screenshots of both panels taken with vsthost.
#include <gtest/gtest.h>

#include <cairo.h>
#include <dlfcn.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/BitmapFiles.h"
#include "tools/vsthost/HostedPlugin.h"
#include "tools/vsthost/VirtualDisplay.h"

using VSTGUI::readImageFile;

namespace
{
// What the products' editors are: size, where the panel switch is, the panel images.
struct EditorFacts
{
    // Editor size in pixels, which effEditGetRect must report.
    int width;
    int height;
    // The point vsthost clicks to turn panels: the switch's origin plus 8 in each direction.
    int panelSwitchX;
    int panelSwitchY;
    // File names inside the product's resources folder.
    const char* frontPanel;
    const char* backPanel;
};

const std::map<std::string, EditorFacts>& facts()
{
    // One row per product name; SetUp asserts that the product under test has exactly one entry,
    // so a built plug-in missing here fails instead of being skipped.
    static const std::map<std::string, EditorFacts> table = {
        {"Ferrick", {309, 411, 146 + 8, 387 + 8, "FrontPanel.bmp", "BackPanelSym.bmp"}},
        {"Kestrin", {263, 350, 123 + 8, 317 + 8, "FrontPanel.bmp", "BackPanelSym.bmp"}},
        {"Zorvat", {890, 162, 870 + 8, 72 + 8, "FrontPanel.bmp", "BackPanel.bmp"}},
        {"Dovrel", {890, 162, 870 + 8, 72 + 8, "FrontPanel.bmp", "BackPanel.bmp"}},
        {"Quillon", {890, 162, 870 + 8, 72 + 8, "FrontPanel.bmp", "BackPanelSym.bmp"}},
    };
    return table;
}

struct Product
{
    std::string name;
    std::string path;
};

// The plug-ins of this build, from "Name|path;Name|path".
std::vector<Product> products()
{
    std::vector<Product> found;
    // EDITOR_PLUGINS is a string set at build time; it is split into items on ';' and each item is
    // split at its first '|'.
    std::stringstream list(EDITOR_PLUGINS);
    std::string item;
    while (std::getline(list, item, ';'))
    {
        const std::string::size_type bar = item.find('|');
        // Items without a bar are dropped, such as an empty piece after a trailing ';'.
        if (bar != std::string::npos)
            found.push_back(Product{item.substr(0, bar), item.substr(bar + 1)});
    }
    return found;
}

std::string resourcesOf(const Product& product)
{
    // The folder of the plug-in binary with "/resources" appended; for example
    // "out/Dovrel/Dovrel.so" gives "out/Dovrel/resources".
    return product.path.substr(0, product.path.rfind('/')) + "/resources";
}

class EditorPlugin : public ::testing::TestWithParam<Product>
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(facts().count(GetParam().name), 1u) << GetParam().name;
        std::string error;
        // On failure, load fills error, which the next assertion prints.
        plugin = HostedPlugin::load(GetParam().path, error);
        ASSERT_NE(plugin, nullptr) << error;
        plugin->open();
    }
    VstIntPtr dispatch(VstInt32 opcode, VstIntPtr value = 0, void* ptr = nullptr)
    {
        // The index argument is always 0; only the opcode, value and pointer vary.
        return plugin->dispatch(opcode, 0, value, ptr);
    }

    std::unique_ptr<HostedPlugin> plugin;
};

// Test names come from the product name, so one instance shows as Built/EditorPlugin.Dovrel.
std::string nameOf(const ::testing::TestParamInfo<Product>& info)
{
    return info.param.name;
}
}  // namespace

TEST_P(EditorPlugin, ReportsItsEditorAndSize)
{
    const EditorFacts& editor = facts().at(GetParam().name);
    EXPECT_TRUE(plugin->hasFlag(effFlagsHasEditor));
    ERect* rect = nullptr;
    // effEditGetRect writes a rectangle pointer through ptr, so the address of rect is passed.
    ASSERT_EQ(dispatch(effEditGetRect, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->right, editor.width);
    EXPECT_EQ(rect->bottom, editor.height);
}

TEST_P(EditorPlugin, OpensIdlesAndClosesInAnyOrder)
{
    // A null window: the editor draws offscreen.
    dispatch(effEditClose);
    dispatch(effEditIdle);
    for (int round = 0; round < 3; ++round)
    {
        ASSERT_EQ(dispatch(effEditOpen), 1) << round;
        dispatch(effEditIdle);
        dispatch(effEditClose);
        dispatch(effEditClose);
    }
    ASSERT_EQ(dispatch(effEditOpen), 1);
    // A second open without a close in between must also return 1.
    ASSERT_EQ(dispatch(effEditOpen), 1);
    dispatch(effEditIdle);
    // Closed by the host with the editor still open.
    plugin->close();
}

TEST_P(EditorPlugin, TakesValuesFromAHostThreadWhileOpeningIdlingAndClosing)
{
    AEffect* effect = plugin->effect();
    // The thread cycles through every parameter index as k % count, with values stepping through
    // 0, 1/6, and on up to 1 by k % 7, until stop is set.
    const VstInt32 count = plugin->numParams();
    std::atomic<bool> stop{false};
    std::thread automation([&]() {
        for (unsigned k = 0; !stop.load(); ++k)
            effect->setParameter(effect, static_cast<VstInt32>(k % static_cast<unsigned>(count)),
                                 static_cast<float>(k % 7) / 6.0f);
    });
    // Ten rounds of open, three idles and close, all while the thread keeps writing values.
    for (int round = 0; round < 10; ++round)
    {
        ASSERT_EQ(dispatch(effEditOpen), 1);
        for (int idle = 0; idle < 3; ++idle)
            dispatch(effEditIdle);
        dispatch(effEditClose);
    }
    // The thread is stopped and joined before the test ends, because it captures effect and stop
    // by reference.
    stop.store(true);
    automation.join();
}

namespace
{
// Share of the pixels of a screenshot that show the panel image unchanged.
double shareLikePanel(cairo_surface_t* shot, cairo_surface_t* panel)
{
    // Returns -1 when the sizes differ, which then fails the later check that like exceeds 0.5.
    const int width = cairo_image_surface_get_width(shot);
    const int height = cairo_image_surface_get_height(shot);
    if (width != cairo_image_surface_get_width(panel) || height != cairo_image_surface_get_height(panel))
        return -1.0;
    // Flushing makes pending drawing reach the pixel data before it is read directly.
    cairo_surface_flush(shot);
    cairo_surface_flush(panel);
    int same = 0;
    for (int y = 0; y < height; ++y)
    {
        // Rows are addressed through each surface's stride, which can be larger than width times
        // 4.
        const auto* a = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(shot) +
                                                         cairo_image_surface_get_stride(shot) * y);
        const auto* b = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(panel) +
                                                         cairo_image_surface_get_stride(panel) * y);
        for (int x = 0; x < width; ++x)
            same += (a[x] & 0xffffff) == (b[x] & 0xffffff);
    }
    return static_cast<double>(same) / (static_cast<double>(width) * height);
}
}  // namespace

TEST_P(EditorPlugin, VsthostShowsBothPanelsInAWindow)
{
    // Without Xvfb the test is skipped locally, but it fails when the CI environment variable is
    // set.
    if (!VirtualDisplay::available())
    {
        if (std::getenv("CI") != nullptr)
            FAIL() << "Xvfb is not installed";
        GTEST_SKIP() << "Xvfb is not installed";
    }
    const Product& product = GetParam();
    const EditorFacts& editor = facts().at(product.name);
    const std::string folder = SCREENSHOT_DIR;
    std::system(("mkdir -p '" + folder + "'").c_str());
    // Only the back-panel shot gets a click on the panel switch; the front shot shows the editor
    // as it opens.
    const std::string click =
        " --click " + std::to_string(editor.panelSwitchX) + "," + std::to_string(editor.panelSwitchY);
    struct Shot
    {
        const char* panel;
        std::string options;
        const char* image;
        const char* other;
    } shots[] = {{"front", "", editor.frontPanel, editor.backPanel},
                 {"back", click, editor.backPanel, editor.frontPanel}};
    for (const Shot& shot : shots)
    {
        const std::string path = folder + "/" + product.name + "-" + shot.panel + ".png";
        // The old screenshot is removed, so a vsthost run that writes none fails to read instead
        // of passing on a stale file.
        std::remove(path.c_str());
        // DISPLAY is unset, so vsthost can only use the virtual display it starts; its output is
        // discarded.
        const std::string command = "env -u DISPLAY '" + std::string(VSTHOST_EXE) + "' '" + product.path +
                                    "' --editor --virtual-display" + shot.options + " --screenshot '" + path +
                                    "' > /dev/null";
        const int status = std::system(command.c_str());
        // An abnormal end or any nonzero exit fails the test and prints the command.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
        std::string error;
        cairo_surface_t* picture = readImageFile(path, &error);
        ASSERT_NE(picture, nullptr) << error;
        cairo_surface_t* panel = readImageFile(resourcesOf(product) + "/" + shot.image, &error);
        cairo_surface_t* other = readImageFile(resourcesOf(product) + "/" + shot.other, &error);
        ASSERT_NE(panel, nullptr) << error;
        ASSERT_NE(other, nullptr) << error;
        EXPECT_EQ(cairo_image_surface_get_width(picture), editor.width);
        EXPECT_EQ(cairo_image_surface_get_height(picture), editor.height);
        // The panel's picture shows wherever no control lies; the other panel's hardly at all.
        const double like = shareLikePanel(picture, panel);
        const double unlike = shareLikePanel(picture, other);
        EXPECT_GT(like, 0.5) << shot.panel;
        // For example, if 70% of the pixels match the panel shown, fewer than 35% may match the
        // other one.
        EXPECT_LT(unlike, like / 2) << shot.panel;
        for (cairo_surface_t* image : {picture, panel, other})
            cairo_surface_destroy(image);
    }
}

namespace
{
// The modules stay mapped to the end: the font and drawing libraries their editors bring in
// keep caches for the life of the process.
struct KeepModules : public ::testing::Environment
{
    void SetUp() override
    {
        // RTLD_NODELETE keeps each module mapped even after a HostedPlugin unloads it.
        for (const Product& product : products())
            dlopen(product.path.c_str(), RTLD_NOW | RTLD_NODELETE);
    }
};
// Registered during static initialization; gtest takes ownership of the environment and runs its
// SetUp before any test.
const ::testing::Environment* const keepModules = ::testing::AddGlobalTestEnvironment(new KeepModules);
}  // namespace

// One instance of each test per product parsed from EDITOR_PLUGINS.
INSTANTIATE_TEST_SUITE_P(Built, EditorPlugin, ::testing::ValuesIn(products()), nameOf);
