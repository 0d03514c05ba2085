// The generated editor images: every file an editor loads exists for its product, holds
// whole pictures (height divisible by the picture count), and has a size the editor's
// layout can use: panels as large as the editor, pictures that hold their mouse areas and
// fit where they are placed.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "platform/gui/BitmapFiles.h"
#include "tests/gui/GuiTesting.h"

using namespace VSTGUI;

namespace
{
// One image as the editors need it. Sizes are of one picture; 0 means no bound.
struct Expected
{
    const char* product;
    const char* name;
    int pictures;
    int width;        // exact width
    int height;       // exact picture height
    int minWidth;     // the mouse area it must hold
    int minHeight;
    int maxWidth;     // the room it has where it is placed
    int maxHeight;
};

const Expected kImages[] = {
    // Solvane: section panels fill the 890 x 489 content area at y 0, 123 and 367.
    {"Solvane", "RAD5FrontPanel.png", 1, 890, 123, 0, 0, 0, 0},
    {"Solvane", "VOR1EFrontPanel.png", 1, 890, 244, 0, 0, 0, 0},
    {"Solvane", "DIV3UFrontPanel.png", 1, 890, 122, 0, 0, 0, 0},
    {"Solvane", "MetalToggleSwitch.png", 2, 0, 0, 8, 8, 68, 40},    // tube stage: (32, 34), menu at y 74
    {"Solvane", "HalvornKnob.png", 99, 0, 0, 16, 16, 94, 92},       // RAD5: knob at x 246, y 31; next at 340
    {"Solvane", "HalvornSelector5.png", 5, 0, 0, 16, 16, 130, 110},
    {"Solvane", "HalvornSelector6.png", 6, 0, 0, 16, 16, 130, 110},
    {"Solvane", "HalvornSelector7.png", 7, 0, 0, 16, 16, 130, 110},
    {"Solvane", "HalvornSelector11.png", 11, 0, 0, 16, 16, 130, 110},
    // Zorvat: 890 x 162.
    {"Zorvat", "FrontPanel.bmp", 1, 890, 162, 0, 0, 0, 0},
    {"Zorvat", "BackPanel.bmp", 1, 890, 162, 0, 0, 0, 0},
    {"Zorvat", "PlasticKnob.png", 99, 0, 0, 60, 60, 0, 152},
    {"Zorvat", "MetalSwitch.png", 2, 0, 0, 18, 18, 0, 0},
    {"Zorvat", "PowerSwitch.png", 2, 0, 0, 39, 66, 119, 103},       // at (771, 59)
    {"Zorvat", "PanelSwitch.png", 2, 0, 0, 4, 4, 20, 90},           // at (870, 72)
    {"Zorvat", "OversamplingLeds.png", 3, 0, 0, 135, 55, 341, 160},
    {"Zorvat", "ChannelLeds.png", 3, 0, 0, 484, 65, 725, 144},
    // Quillon: 890 x 162.
    {"Quillon", "FrontPanel.bmp", 1, 890, 162, 0, 0, 0, 0},
    {"Quillon", "BackPanelSym.bmp", 1, 890, 162, 0, 0, 0, 0},
    {"Quillon", "SmallPlasticKnob.png", 99, 0, 0, 30, 30, 95, 133},
    {"Quillon", "MetalKnob.png", 99, 0, 0, 60, 60, 0, 85},          // front knobs at y 77
    {"Quillon", "OversamplingLeds.png", 3, 0, 0, 135, 55, 0, 153},
    {"Quillon", "StereoSwitch.png", 2, 0, 0, 76, 38, 0, 64},
    {"Quillon", "PowerSwitch.png", 2, 0, 0, 38, 38, 0, 64},
    {"Quillon", "PanelSwitch.png", 2, 0, 0, 4, 4, 20, 90},
    {"Quillon", "SimpleMeter.png", 100, 0, 0, 1, 10, 9, 139},       // two meters 9 apart from y 23
    {"Quillon", "ClippingIndicator.png", 2, 0, 0, 1, 1, 9, 21},     // bottom 2 above the meter
    // Dovrel: 890 x 162.
    {"Dovrel", "FrontPanel.bmp", 1, 890, 162, 0, 0, 0, 0},
    {"Dovrel", "BackPanel.bmp", 1, 890, 162, 0, 0, 0, 0},
    {"Dovrel", "MetalKnob.png", 99, 0, 0, 60, 60, 0, 92},           // at y 70
    {"Dovrel", "MetalSwitch.png", 2, 0, 0, 18, 18, 0, 0},
    {"Dovrel", "PowerSwitch.png", 2, 0, 0, 39, 66, 154, 153},       // at (736, 9)
    {"Dovrel", "PanelSwitch.png", 2, 0, 0, 4, 4, 20, 90},
    {"Dovrel", "OversamplingLeds.png", 3, 0, 0, 135, 55, 0, 153},
    // Ferrick: 309 x 411; its foot switches are pictures of the whole editor.
    {"Ferrick", "FrontPanel.bmp", 1, 309, 411, 0, 0, 0, 0},
    {"Ferrick", "BackPanelSym.bmp", 1, 309, 411, 0, 0, 0, 0},
    {"Ferrick", "PowerSwitch.png", 2, 309, 411, 0, 0, 0, 0},
    {"Ferrick", "BoostSwitch.png", 2, 309, 411, 0, 0, 0, 0},
    {"Ferrick", "MetalKnob.png", 99, 0, 0, 75, 75, 0, 0},
    {"Ferrick", "PlasticSwitch.png", 2, 0, 0, 4, 4, 28, 0},          // at x 281
    {"Ferrick", "PanelSwitch.png", 2, 0, 0, 4, 4, 0, 24},            // at y 387
    {"Ferrick", "PlasticSwitch3Pos.png", 3, 0, 0, 6, 4, 175, 0},
    {"Ferrick", "FaderBody.png", 1, 0, 0, 20, 4, 221, 42},           // at x 88; faders 42 apart
    {"Ferrick", "FaderHead.png", 1, 0, 0, 2, 2, 0, 0},
    // Kestrin: 263 x 350.
    {"Kestrin", "FrontPanel.bmp", 1, 263, 350, 0, 0, 0, 0},
    {"Kestrin", "BackPanelSym.bmp", 1, 263, 350, 0, 0, 0, 0},
    {"Kestrin", "FootSwitch.png", 2, 263, 350, 0, 0, 0, 0},
    {"Kestrin", "PlasticKnob.png", 99, 0, 0, 75, 75, 0, 0},
    {"Kestrin", "MetalSwitch.png", 2, 0, 0, 4, 4, 0, 0},
    {"Kestrin", "PlasticSwitch.png", 2, 0, 0, 4, 4, 45, 33},         // Plugin Mode at (218, 317)
    {"Kestrin", "PanelSwitch.png", 2, 0, 0, 4, 4, 95, 33},           // at (123, 317)
    {"Kestrin", "PlasticSwitch3Pos.png", 3, 0, 0, 6, 4, 152, 0},
    {"Kestrin", "FaderBody.png", 1, 0, 0, 20, 4, 198, 67},           // at (65, 283)
    {"Kestrin", "FaderHead.png", 1, 0, 0, 2, 2, 0, 0},
};

struct Size
{
    int width = 0;
    int height = 0;
};

Size imageSize(const std::string& path)
{
    std::string error;
    cairo_surface_t* image = readImageFile(path, &error);
    if (image == nullptr)
        return Size{};
    Size size{cairo_image_surface_get_width(image), cairo_image_surface_get_height(image)};
    cairo_surface_destroy(image);
    return size;
}

std::set<std::string> listed(const char* product)
{
    static const std::map<std::string, std::string> lists = {
        {"Solvane", SOLVANE_IMAGES}, {"Zorvat", ZORVAT_IMAGES},   {"Quillon", QUILLON_IMAGES},
        {"Ferrick", FERRICK_IMAGES}, {"Dovrel", DOVREL_IMAGES},   {"Kestrin", KESTRIN_IMAGES}};
    std::set<std::string> names;
    std::stringstream paths(lists.at(product));
    std::string path;
    while (std::getline(paths, path, '|'))
        names.insert(path.substr(path.rfind('/') + 1));
    return names;
}
}  // namespace

TEST(Artwork, EachProductListNamesExactlyTheImagesItsEditorLoads)
{
    for (const char* product : {"Solvane", "Zorvat", "Quillon", "Ferrick", "Dovrel", "Kestrin"})
    {
        std::set<std::string> expected;
        for (const Expected& image : kImages)
            if (std::string(image.product) == product)
                expected.insert(image.name);
        EXPECT_EQ(listed(product), expected) << product;
    }
}

TEST(Artwork, EveryImageExistsWithWholePicturesOfAUsableSize)
{
    for (const Expected& e : kImages)
    {
        SCOPED_TRACE(std::string(e.product) + "/" + e.name);
        const Size size = imageSize(std::string(ARTWORK_DIR) + "/" + e.product + "/" + e.name);
        ASSERT_GT(size.width, 0) << "missing or unreadable";
        EXPECT_EQ(size.height % e.pictures, 0);
        const int picture = size.height / e.pictures;
        if (e.width > 0)
        {
            EXPECT_EQ(size.width, e.width);
        }
        if (e.height > 0)
        {
            EXPECT_EQ(picture, e.height);
        }
        EXPECT_GE(size.width, e.minWidth);
        EXPECT_GE(picture, e.minHeight);
        if (e.maxWidth > 0)
        {
            EXPECT_LE(size.width, e.maxWidth);
        }
        if (e.maxHeight > 0)
        {
            EXPECT_LE(picture, e.maxHeight);
        }
    }
}

TEST(Artwork, FaderHandleFitsItsBodyOnePixelDown)
{
    for (const char* product : {"Ferrick", "Kestrin"})
    {
        const std::string folder = std::string(ARTWORK_DIR) + "/" + product + "/";
        const Size body = imageSize(folder + "FaderBody.png");
        const Size head = imageSize(folder + "FaderHead.png");
        EXPECT_LT(head.width, body.width) << product;
        EXPECT_LE(head.height + 1, body.height) << product;
    }
}

TEST(Artwork, APluginGetsItsImagesInItsResourcesFolder)
{
    for (const Expected& e : kImages)
        if (std::string(e.product) == "Kestrin")
        {
            EXPECT_GT(imageSize(std::string(TEST_EDITOR_RESOURCES) + "/" + e.name).width, 0) << e.name;
        }
}
