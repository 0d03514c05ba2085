// Helpers of the earlier editors' tests: an in-process effect with a host that writes down
// what the effect reports (automation, edit gestures), the fixture that builds a product's
// effect with its editor, a table row of what the layout places where, and readers of the
// editor's state (attached placeholders, visible controls).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/BitmapFiles.h"
#include "platform/gui/vstgui.h"
#include "platform/vst/AudioEffectX.h"
#include "shell/PanelEditor.h"
#include "tests/gui/GuiTesting.h"
#include "tests/gui/PanelTextTesting.h"

namespace editortest
{
using namespace VSTGUI;

// What the effect told its host, in order.
struct HostEvent
{
    VstInt32 opcode;
    VstInt32 index;
    float value;
    bool operator==(const HostEvent& other) const
    {
        return opcode == other.opcode && index == other.index && value == other.value;
    }
};

inline std::vector<HostEvent>& hostEvents()
{
    static std::vector<HostEvent> events;
    return events;
}

// A host callback that answers as a 2.4 host and records automation and gestures.
inline VstIntPtr recordingHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt)
{
    switch (opcode)
    {
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterAutomate:
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
        hostEvents().push_back(HostEvent{opcode, index, opt});
        return 1;
    default:
        return 0;
    }
}

// The automation values the host got, in order.
inline std::vector<std::pair<VstInt32, float>> automations()
{
    std::vector<std::pair<VstInt32, float>> found;
    for (const HostEvent& event : hostEvents())
        if (event.opcode == audioMasterAutomate)
            found.emplace_back(event.index, event.value);
    return found;
}

// A product's effect, built in this process on the recording host with its images in
// `resources`, and its editor (closed until openEditor).
template <class Effect, class Editor>
class EditorOnEffect : public ::testing::Test
{
protected:
    explicit EditorOnEffect(std::string resources) : resources(std::move(resources)) {}

    void SetUp() override
    {
        CBitmap::setResourceFolder(resources);
        hostEvents().clear();
        effect.reset(new Effect(recordingHost));
        gui = dynamic_cast<Editor*>(effect->getEditor());
        ASSERT_NE(gui, nullptr);
    }
    void TearDown() override
    {
        effect.reset();
        CBitmap::setResourceFolder("");
    }
    VstIntPtr dispatch(VstInt32 opcode, VstIntPtr value = 0, void* ptr = nullptr)
    {
        AEffect* record = effect->getAeffect();
        return record->dispatcher(record, opcode, 0, value, ptr, 0.0f);
    }
    // Opens offscreen, as a host would through the dispatcher.
    void openEditor() { ASSERT_EQ(dispatch(effEditOpen), 1); }
    CFrame* frame() const { return gui->getOpenFrame(); }
    // The effect announces an editor of width x height, and opens a frame of that size.
    void openWithSize(CCoord width, CCoord height)
    {
        EXPECT_NE(effect->getAeffect()->flags & effFlagsHasEditor, 0);
        ERect* rect = nullptr;
        ASSERT_EQ(dispatch(effEditGetRect, 0, &rect), 1);
        EXPECT_EQ(rect->right - rect->left, width);
        EXPECT_EQ(rect->bottom - rect->top, height);

        openEditor();
        EXPECT_EQ(frame()->getViewSize(), CRect(0, 0, width, height));
    }

    const std::string resources;
    std::unique_ptr<Effect> effect;
    Editor* gui = nullptr;
};

// The size of a generated image (independent of the editor's code), width and full height.
inline CPoint imageSize(const std::string& folder, const std::string& name)
{
    std::string error;
    cairo_surface_t* image = readImageFile(folder + "/" + name, &error);
    EXPECT_NE(image, nullptr) << error;
    if (image == nullptr)
        return CPoint();
    const CPoint size(cairo_image_surface_get_width(image), cairo_image_surface_get_height(image));
    cairo_surface_destroy(image);
    return size;
}

// One control as the product's layout places it: tag, image and its picture count, top-left
// corner, the mouse area in editor coordinates (empty: the whole control) and its panel.
struct Placed
{
    int32 tag;
    const char* image;
    int frames;
    CCoord x;
    CCoord y;
    CRect mouseArea;
    enum Panel
    {
        front,
        back,
        both,
    } panel;
};

// Every row: the control with the tag lies where the row says, is as large as one picture
// of its image, takes the mouse where the row says, and shows on its panel only.
inline void expectPlacement(PanelEditor& gui, const std::string& resources, const std::vector<Placed>& rows)
{
    for (bool front : {true, false})
    {
        gui.switchPanel(front);
        for (const Placed& row : rows)
        {
            SCOPED_TRACE("tag " + std::to_string(row.tag) + " (" + row.image + ")");
            CControl* control = gui.controlWithTag(row.tag);
            ASSERT_NE(control, nullptr);
            const CPoint image = imageSize(resources, row.image);
            const CRect expected(row.x, row.y, row.x + image.x, row.y + image.y / row.frames);
            EXPECT_EQ(control->getViewSize(), expected);
            EXPECT_EQ(control->getMouseableArea(), row.mouseArea.isEmpty() ? expected : row.mouseArea);
            EXPECT_EQ(control->getTag(), row.tag);
            const bool shown = row.panel == Placed::both || (row.panel == Placed::front) == front;
            EXPECT_EQ(control->isVisible(), shown) << (front ? "front" : "back");
        }
    }
}

// On both panels of the open editor, the captions stand clear of each other and of every control
// but their own (product: the artwork's name of the product).
inline void expectCaptionsStandClear(PanelEditor& gui, const char* product)
{
    ArtworkCatalogue catalogue;
    ASSERT_TRUE(artworkCatalogueOf(product, catalogue));
    for (bool front : {true, false})
    {
        gui.switchPanel(front);
        const guitest::ShownFace shown = guitest::shownFace(gui.getOpenFrame(), catalogue);
        const std::string face = std::string(product) + (front ? " front" : " back");
        // The panel's own captions at least.
        EXPECT_GE(shown.texts.size(), 3u) << face;
        guitest::expectTextsStandClear(shown, face);
    }
}

// How many of the editor's two placeholders the frame holds.
inline int attachedPlaceholders(const PanelEditor& gui)
{
    CFrame* frame = gui.getOpenFrame();
    int count = 0;
    for (CView* placeholder : {gui.getFrontPlaceholder(), gui.getBackPlaceholder()})
        count += frame != nullptr && frame->isChild(placeholder);
    return count;
}

// A copy of a resources folder that a test may spoil.
class ResourceCopy
{
public:
    explicit ResourceCopy(const std::string& from)
        : folder(guitest::privateTempPath("editor-resources") + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())
    {
        std::filesystem::remove_all(folder);
        std::filesystem::copy(from, folder);
    }
    ~ResourceCopy() { std::filesystem::remove_all(folder); }
    void remove(const std::string& name) { std::filesystem::remove(folder + "/" + name); }
    void restore(const std::string& from, const std::string& name)
    {
        std::filesystem::copy_file(from + "/" + name, folder + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    const std::string folder;
};
}  // namespace editortest
