// The section editors inside the equaliser's window, opened offscreen: every control in its place,
// edits reaching the application's parameters and sections, and host changes moving the controls.

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "editor/DefaultGUIWrapper.h"
#include "tests/editor/EditorTesting.h"
#include "tests/gui/PanelTextTesting.h"

using namespace editortest;

namespace
{
const ::testing::Environment* const artwork = ::testing::AddGlobalTestEnvironment(new SolvaneArtwork);

enum Kind
{
    kSwitch,    // OnOffSwitch
    kKnob,      // FilmstripKnob
    kKitButton, // the kit's COnOffButton
    kMenu       // OptionMenu
};

// Every control of the four panels: application parameter, kind, and rectangle in its panel
// (images: toggle 28 x 72 in 2 pictures, knob 64 x 64 pictures, selectors 100 x 100 pictures).
const struct ControlPlace
{
    int parameter;
    Kind kind;
    CRect rect;
} controlPlaces[] = {
    {10, kSwitch, CRect(61, 43, 89, 79)},      {11, kKnob, CRect(246, 31, 310, 95)},
    {14, kKnob, CRect(116, 12, 216, 112)},     {12, kKnob, CRect(470, 31, 534, 95)},
    {15, kKnob, CRect(340, 12, 440, 112)},     {13, kKnob, CRect(694, 31, 758, 95)},
    {16, kKnob, CRect(564, 12, 664, 112)},     {1, kSwitch, CRect(157, 167, 185, 203)},
    {7, kKnob, CRect(241, 28, 305, 92)},       {8, kKnob, CRect(342, 28, 406, 92)},
    {2, kKnob, CRect(483, 28, 547, 92)},       {3, kKnob, CRect(582, 28, 646, 92)},
    {9, kKnob, CRect(274, 134, 374, 234)},     {4, kKnob, CRect(514, 134, 614, 234)},
    {5, kKnob, CRect(664, 9, 764, 109)},       {6, kKnob, CRect(412, 153, 476, 217)},
    {17, kSwitch, CRect(181, 42, 209, 78)},    {18, kKnob, CRect(272, 11, 372, 111)},
    {19, kKnob, CRect(517, 11, 617, 111)},     {20, kKitButton, CRect(32, 34, 60, 70)},
    {21, kMenu, CRect(25, 74, 75, 90)},
};

bool isKind(CControl* control, Kind kind)
{
    switch (kind)
    {
    case kSwitch:
        return dynamic_cast<OnOffSwitch*>(control) != nullptr;
    case kKnob:
        return dynamic_cast<FilmstripKnob*>(control) != nullptr;
    case kKitButton:
        return dynamic_cast<COnOffButton*>(control) != nullptr && dynamic_cast<OnOffSwitch*>(control) == nullptr;
    case kMenu:
        return dynamic_cast<OptionMenu*>(control) != nullptr;
    }
    return false;
}

// The values of every control of the four panels, by application parameter.
std::map<int, float> controlValues(const EqualiserWindow& eq)
{
    std::map<int, float> values;
    for (const ControlPlace& place : controlPlaces)
    {
        int local = 0;
        AudioProcessorEditor* editor = eq.editorOf(place.parameter, local);
        values[place.parameter] = editor->getControlValue(local);
    }
    return values;
}
}  // namespace

TEST(SectionEditors, PanelsTakeTheSizeOfTheirImages)
{
    EqualiserWindow eq;
    EXPECT_EQ(eq.rad5->width, 890);
    EXPECT_EQ(eq.rad5->height, 123);
    EXPECT_EQ(eq.vor1e->width, 890);
    EXPECT_EQ(eq.vor1e->height, 244);
    EXPECT_EQ(eq.div3u->width, 890);
    EXPECT_EQ(eq.div3u->height, 122);
    EXPECT_EQ(eq.tubeStage->width, 100);
    EXPECT_EQ(eq.tubeStage->height, 100);
    EXPECT_EQ(eq.vor1e->getNumControls(), 9);
    EXPECT_EQ(eq.rad5->getNumControls(), 7);
    EXPECT_EQ(eq.div3u->getNumControls(), 3);
    EXPECT_EQ(eq.tubeStage->getNumControls(), 2);
}

// A section editor takes its panel's size from the image file's header and decodes nothing before
// it opens: panels cut right after their headers, which no decoder reads, give the same sizes.
TEST(SectionEditors, PanelSizesComeFromTheImageHeadersAlone)
{
    const std::string folder = ::testing::TempDir() + "/section-panel-headers";
    std::filesystem::create_directories(folder);
    for (const char* name : {"RAD5FrontPanel.png", "VOR1EFrontPanel.png", "DIV3UFrontPanel.png"})
    {
        std::ifstream whole(std::string(SOLVANE_ARTWORK_DIR) + "/" + name, std::ios::binary);
        char header[24];
        ASSERT_TRUE(whole.read(header, sizeof header)) << name;
        std::ofstream(folder + "/" + name, std::ios::binary).write(header, sizeof header);
    }
    CBitmap::setResourceFolder(folder);
    std::unique_ptr<RAD5Editor> rad5(new RAD5Editor(nullptr, nullptr, -1));
    std::unique_ptr<VOR1EEditor> vor1e(new VOR1EEditor(nullptr, nullptr, -1));
    std::unique_ptr<DIV3UEditor> div3u(new DIV3UEditor(nullptr, nullptr, -1));
    CBitmap::setResourceFolder(SOLVANE_ARTWORK_DIR);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(rad5->width, 890);
    EXPECT_EQ(rad5->height, 123);
    EXPECT_EQ(vor1e->width, 890);
    EXPECT_EQ(vor1e->height, 244);
    EXPECT_EQ(div3u->width, 890);
    EXPECT_EQ(div3u->height, 122);
}

// Every control exists, of its kind, at its place, with the editor as listener and its local index
// as tag; each panel sits at its place in the window's content area.
TEST(SectionEditors, EveryControlIsInItsPlace)
{
    EqualiserWindow eq;
    ASSERT_TRUE(eq.window->open(nullptr));
    for (const ControlPlace& place : controlPlaces)
    {
        int local = -1;
        AudioProcessorEditor* editor = eq.editorOf(place.parameter, local);
        ASSERT_NE(editor, nullptr) << place.parameter;
        CControl* control = editor->getControl(local);
        ASSERT_NE(control, nullptr) << place.parameter;
        EXPECT_TRUE(isKind(control, place.kind)) << place.parameter;
        EXPECT_EQ(control->getViewSize(), place.rect) << place.parameter;
        EXPECT_EQ(control->getTag(), local);
        EXPECT_EQ(control->getListener(), static_cast<IControlListener*>(editor));
        ASSERT_NE(editor->container, nullptr);
        EXPECT_EQ(control->getParentView()->getParentView(), editor->container);
        EXPECT_EQ(control->getFrame(), eq.window->getFrame());
    }
    EXPECT_EQ(eq.rad5->container->getViewSize(), CRect(0, 0, 890, 123));
    EXPECT_EQ(eq.vor1e->container->getViewSize(), CRect(0, 123, 890, 367));
    EXPECT_EQ(eq.div3u->container->getViewSize(), CRect(0, 367, 890, 489));
    EXPECT_EQ(eq.tubeStage->container->getViewSize(), CRect(665, 256, 765, 356));
    // Knobs and selectors count their pictures from their images.
    EXPECT_EQ(static_cast<FilmstripKnob*>(eq.vor1e->getControl(1))->getNumSubPixmaps(), 99);
    EXPECT_EQ(static_cast<FilmstripKnob*>(eq.vor1e->getControl(4))->getNumSubPixmaps(), 6);
    EXPECT_EQ(static_cast<FilmstripKnob*>(eq.vor1e->getControl(3))->getNumSubPixmaps(), 7);
    EXPECT_EQ(static_cast<FilmstripKnob*>(eq.rad5->getControl(5))->getNumSubPixmaps(), 11);
    EXPECT_EQ(static_cast<FilmstripKnob*>(eq.rad5->getControl(4))->getNumSubPixmaps(), 5);
    // "Mid Cut Frequency" at 0.5 shows its sixth picture of eleven.
    EXPECT_EQ(static_cast<FilmstripKnob*>(eq.rad5->getControl(5))->pictureFor(0.5f), 5);
    eq.window->close();
}

// Opening shows the first processor's stored values and gives each control the default program's
// value of its parameter as its reset value.
TEST(SectionEditors, ControlsStartFromTheFirstProcessorAndResetToTheDefaultProgram)
{
    EqualiserWindow eq;
    SolvaneApplication& app = *eq.application;
    app.vor1eLeft.setParameter(2, 0.125f);
    app.vor1eRight.setParameter(2, 0.875f);
    app.rad5Left.setParameter(5, 0.625f);
    app.tubeStageLeft.setParameter(1, 0.3f);
    ASSERT_TRUE(eq.window->open(nullptr));
    const Program& defaults = app.programBank.templateProgram;
    for (const ControlPlace& place : controlPlaces)
    {
        int local = 0;
        AudioProcessorEditor* editor = eq.editorOf(place.parameter, local);
        ParametricComponent* first = editor->processors.head->value;
        CControl* control = editor->getControl(local);
        EXPECT_FLOAT_EQ(control->getValueNormalized(), place.kind == kMenu
                                                           ? std::min(3, int(4 * first->parameters.items[local].value)) / 3.0f
                                                           : first->parameters.items[local].value)
            << place.parameter;
        const float expectedDefault = defaults.parameters.items[place.parameter].value;
        EXPECT_FLOAT_EQ(control->getDefaultValue(), control->getMin() + expectedDefault * control->getRange())
            << place.parameter;
    }
    EXPECT_EQ(eq.vor1e->getControlValue(2), 0.125f);
    // The reset gesture (Ctrl+click) brings the default back and reports it as an edit.
    CControl* hiCut = eq.vor1e->getControl(2);
    CPoint where = hiCut->getViewSize().getCenter();
    hiCut->getParentView()->localToFrame(where);
    guitest::click(eq.window->getFrame(), where.x, where.y, kLButton | kControl);
    EXPECT_FLOAT_EQ(app.parameterAt(3)->getNormalizedValue(), defaults.parameters.items[3].value);
    eq.window->close();
}

// Each control drives its application parameter (and both channels' section records) and follows the
// host's changes of it, and only of it.
TEST(SectionEditors, ControlsDriveAndFollowTheirParameters)
{
    EqualiserWindow eq;
    SolvaneApplication& app = *eq.application;
    ASSERT_TRUE(eq.window->open(nullptr));
    for (const ControlPlace& place : controlPlaces)
    {
        int local = 0;
        AudioProcessorEditor* editor = eq.editorOf(place.parameter, local);
        CControl* control = editor->getControl(local);
        // The user: a value the control can show exactly (menus: entry 2 of 4).
        const float edited = place.kind == kMenu ? 2.0f / 3.0f : place.kind == kKnob ? 0.3125f : 1.0f;
        if (place.kind == kSwitch || place.kind == kKitButton)
            control->setValueNormalized(0.0f);
        eq.log.posted.clear();
        control->beginEdit();
        control->setValueNormalized(edited);
        control->valueChanged();
        control->endEdit();
        EXPECT_EQ(eq.log.posted, (std::vector<Posted>{{2, place.parameter, 0}, {1, place.parameter, edited},
                                                      {3, place.parameter, 0}}))
            << place.parameter;
        EXPECT_EQ(app.parameterAt(place.parameter)->getNormalizedValue(), edited) << place.parameter;
        for (LinkedList<ParametricComponent*>::Node* node = editor->processors.head; node != nullptr; node = node->next)
            EXPECT_EQ(node->value->parameters.items[local].value, edited) << place.parameter;

        // The host: only this control moves.
        const std::map<int, float> before = controlValues(eq);
        const float hosted = place.kind == kMenu ? 0.1f : 0.75f;
        eq.hostSets(place.parameter, hosted);
        const std::map<int, float> after = controlValues(eq);
        for (const auto& entry : before)
        {
            if (entry.first != place.parameter)
            {
                EXPECT_EQ(after.at(entry.first), entry.second) << place.parameter << " moved " << entry.first;
            }
        }
        EXPECT_EQ(after.at(place.parameter), place.kind == kMenu ? 0.0f : hosted) << place.parameter;
    }
    eq.window->close();
}

// Real mouse gestures in the window: a knob dragged in the window's linear knob mode and a status
// switch clicked.
TEST(SectionEditors, MouseGesturesReachTheApplication)
{
    EqualiserWindow eq;
    ASSERT_TRUE(eq.window->open(nullptr));
    eq.window->setKnobMode(CKnob::kLinearMode);
    CFrame* frame = eq.window->getFrame();
    // RAD-5 "Lo Boost" knob (246, 31) in the panel at (0, 0) of the content area at (1, 24).
    eq.window->parameterChanged(11, 0.25f);
    const CCoord x = 1 + 246 + 32;
    const CCoord y = 24 + 31 + 32;
    guitest::press(frame, x, y);
    guitest::drag(frame, x, y - 50); // a quarter of the 200-pixel travel up
    guitest::release(frame, x, y - 50);
    ASSERT_GE(eq.log.posted.size(), 3u);
    EXPECT_EQ(eq.log.posted.front(), (Posted{2, 11, 0}));
    EXPECT_EQ(eq.log.posted.back(), (Posted{3, 11, 0}));
    EXPECT_NEAR(eq.application->parameterAt(11)->getNormalizedValue(), 0.5f, 1e-6);
    EXPECT_NEAR(eq.application->rad5Right.parameters.items[1].value, 0.5f, 1e-6);

    // DIV-3U status switch (181, 42) in the panel at (0, 367).
    eq.log.posted.clear();
    const float status = eq.application->parameterAt(17)->getNormalizedValue();
    guitest::click(frame, 1 + 181 + 10, 24 + 367 + 42 + 10);
    EXPECT_EQ(eq.log.posted, (std::vector<Posted>{{2, 17, 0}, {1, 17, status >= 1.0f ? 0.0f : 1.0f}, {3, 17, 0}}));
    eq.window->close();
}

// The triode-type menu lists the tubes and is dimmed, and takes no mouse, while the stage is off;
// the stage's own button is the kit's, on only at 1.
TEST(SectionEditors, TubeStageMenuFollowsTheStatus)
{
    EqualiserWindow eq;
    ASSERT_TRUE(eq.window->open(nullptr));
    OptionMenu* menu = dynamic_cast<OptionMenu*>(eq.tubeStage->getControl(1));
    CControl* button = eq.tubeStage->getControl(0);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->getNbEntries(), 4);
    const char* tubes[] = {"ECC81", "ECC82", "ECC83", "ECC88"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(menu->getEntry(i)->getTitle(), tubes[i]);
    EXPECT_EQ(menu->getStyle(), COptionMenu::kCheckStyle);
    eq.hostSets(21, 0.5f);
    EXPECT_STREQ(menu->getCurrent()->getTitle(), "ECC83");

    const struct
    {
        float status;
        float alpha;
        bool mouse;
    } cases[] = {{0.3f, 0.4f, false}, {0.5f, 1.0f, true}, {0.0f, 0.4f, false}, {0.7f, 1.0f, true}, {1.0f, 1.0f, true}};
    for (const auto& c : cases)
    {
        eq.hostSets(20, c.status); // reaches the editor's onControlUpdated with index 0
        EXPECT_EQ(menu->getAlphaValue(), c.alpha) << c.status;
        EXPECT_EQ(menu->getMouseEnabled(), c.mouse) << c.status;
    }
    // 0.7: the menu is active, the kit's button still shows its off picture.
    eq.hostSets(20, 0.7f);
    cairo_surface_t* shot = eq.window->getFrame()->renderSnapshot();
    CBitmap toggle(CResourceDescription("MetalToggleSwitch.png"));
    // A point of the button where its two pictures differ and the picture is opaque.
    int px = -1, py = -1;
    for (int yy = 0; yy < 36 && px < 0; ++yy)
        for (int xx = 0; xx < 28 && px < 0; ++xx)
        {
            const uint32_t off = guitest::pixel(toggle.getSurface(), xx, yy);
            if ((off >> 24) == 255 && off != guitest::pixel(toggle.getSurface(), xx, yy + 36))
            {
                px = xx;
                py = yy;
            }
        }
    ASSERT_GE(px, 0);
    CPoint at = button->getViewSize().getTopLeft() + CPoint(px, py);
    button->getParentView()->localToFrame(at);
    EXPECT_EQ(guitest::pixel(shot, int(at.x), int(at.y)), guitest::pixel(toggle.getSurface(), px, py));
    cairo_surface_destroy(shot);

    // The user's switch keeps the menu in step too.
    eq.hostSets(20, 1.0f);
    button->beginEdit();
    button->setValue(0.0f);
    button->valueChanged();
    button->endEdit();
    EXPECT_EQ(menu->getAlphaValue(), 0.4f);
    EXPECT_EQ(eq.application->tubeStageLeft.status, 0);
    eq.window->close();
}

TEST(SectionEditors, StoredValuesOnlyForRecordsTheProcessorsHave)
{
    EqualiserWindow eq;
    SolvaneApplication& app = *eq.application;
    const float status = app.tubeStageLeft.parameters.items[0].value;
    const float type = app.tubeStageLeft.parameters.items[1].value;
    eq.tubeStage->setParameter(-1, 0.9f);
    eq.tubeStage->setParameter(5, 0.9f);
    eq.tubeStage->setParameter(2, 0.9f);
    EXPECT_EQ(app.tubeStageLeft.parameters.items.size, 2);
    EXPECT_EQ(app.tubeStageLeft.parameters.items[0].value, status);
    EXPECT_EQ(app.tubeStageRight.parameters.items[1].value, type);
    eq.tubeStage->setParameter(1, 0.9f);
    EXPECT_EQ(app.tubeStageLeft.parameters.items[1].value, 0.9f);
    EXPECT_EQ(app.tubeStageRight.parameters.items[1].value, 0.9f);
    // Stored, not applied: the stage keeps its tube until the application applies the value.
    EXPECT_EQ(app.tubeStageLeft.triodeType, SRPPModeling::ECC88);
}

// An edit is stored in every processor's record before it goes on, and only in records that exist.
TEST(SectionEditors, EditsAreStoredInTheProcessorsRecords)
{
    struct SpyProcessor : public ParametricComponent
    {
        explicit SpyProcessor(int count) : ParametricComponent(count, 0.5f) {}
        void setParameter(int index, float value) override
        {
            calls.push_back(index);
            ParametricComponent::setParameter(index, value);
        }
        std::vector<int> calls;
    } two(2), three(3);
    TubeStageEditor editor(nullptr, nullptr, -1);
    editor.processors.add(&two);
    editor.processors.add(&three);
    CControl* status = new CControl(CRect(0, 0, 10, 10), &editor, 0);
    status->setValue(0.25f);
    editor.valueChanged(status);
    status->forget();
    EXPECT_EQ(two.parameters.items[0].value, 0.25f);
    EXPECT_EQ(three.parameters.items[0].value, 0.25f);
    editor.setParameter(2, 0.75f);
    EXPECT_EQ(two.calls, std::vector<int>{0});
    EXPECT_EQ(three.calls, (std::vector<int>{0, 2}));
    EXPECT_EQ(three.parameters.items[2].value, 0.75f);
}

// A host that sets parameters from its own thread while the window opens and closes: the parameter
// thread never meets a control that the closing window releases.
TEST(SectionEditors, ParameterThreadMeetsOpeningAndClosingWindows)
{
    EqualiserWindow eq;
    std::atomic<bool> done(false);
    std::atomic<long> changes(0);
    std::thread host([&] {
        int i = 0;
        while (!done.load())
        {
            const int index = 1 + i % 21;
            eq.window->parameterChanged(index, (i % 7) / 6.0f);
            ++i;
            changes.fetch_add(1);
        }
    });
    for (int round = 0; round < 12; ++round)
    {
        ASSERT_TRUE(eq.window->open(nullptr));
        eq.window->idle();
        eq.window->close();
    }
    done = true;
    host.join();
    EXPECT_GT(changes.load(), 0);
}

// The window offscreen, written beside the test program for a look: the panels fill the content area.
TEST(SectionEditors, WindowSnapshotShowsEveryPanel)
{
    EqualiserWindow eq;
    ASSERT_TRUE(eq.window->open(nullptr));
    CFrame* frame = eq.window->getFrame();
    ASSERT_TRUE(frame->saveSnapshot(EDITOR_SNAPSHOT_DIR "/solvane-sections.png"));
    cairo_surface_t* shot = frame->renderSnapshot();
    // Above and below the content area: the black frame; inside it: the panels, not black.
    EXPECT_EQ(guitest::pixel(shot, 445, 10) & 0xffffff, 0u);
    EXPECT_EQ(guitest::pixel(shot, 445, 525) & 0xffffff, 0u);
    for (int y : {30, 24 + 200, 24 + 400})
        EXPECT_NE(guitest::pixel(shot, 20, y) & 0xffffff, 0u) << y;
    cairo_surface_destroy(shot);
    eq.window->close();
}

// On the three panels, no caption runs into another or under a control (the tube stage's own
// panel, inside the passive section's, included).
TEST(SectionEditors, CaptionsStandClear)
{
    EqualiserWindow eq;
    ASSERT_TRUE(eq.window->open(nullptr));
    ArtworkCatalogue catalogue;
    ASSERT_TRUE(artworkCatalogueOf("Solvane", catalogue));
    const guitest::ShownFace shown = guitest::shownFace(eq.window->getFrame(), catalogue);
    // Every knob's and switch's caption and the sections' names.
    EXPECT_GE(shown.texts.size(), 22u);
    guitest::expectTextsStandClear(shown, "Solvane");
    eq.window->close();
}

// The editor the application builds for itself: the product's window with the four panels in place,
// each showing the application's own section instances.
TEST(SectionEditors, TheApplicationBuildsItsWindow)
{
    SolvaneApplication app;
    DefaultGUIWrapper* window = dynamic_cast<DefaultGUIWrapper*>(app.editor);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getWindowWidth(), 892);
    EXPECT_EQ(window->getWindowHeight(), 537);
    EXPECT_EQ(window->id, 1);
    EXPECT_EQ(window->parameterMap, &applicationParameterMap());
    ASSERT_EQ(window->slaves.size, 4);
    const struct
    {
        ParameterIndexMap* map;
        int x, y;
        ParametricComponent* left;
        ParametricComponent* right;
    } panels[] = {{&rad5ParameterMap(), 0, 0, &app.rad5Left, &app.rad5Right},
                  {&vor1eParameterMap(), 0, 123, &app.vor1eLeft, &app.vor1eRight},
                  {&div3uParameterMap(), 0, 367, &app.div3uLeft, &app.div3uRight},
                  {&tubeStageParameterMap(), 665, 256, &app.tubeStageLeft, &app.tubeStageRight}};
    for (int i = 0; i < 4; ++i)
    {
        AudioProcessorEditor* slave = dynamic_cast<AudioProcessorEditor*>(window->slaves[i]);
        ASSERT_NE(slave, nullptr);
        EXPECT_EQ(slave->master, window);
        EXPECT_EQ(slave->parameterMap, panels[i].map);
        EXPECT_EQ(slave->id, -1);
        EXPECT_EQ(slave->x, panels[i].x);
        EXPECT_EQ(slave->y, panels[i].y);
        ASSERT_EQ(slave->processors.count, 2);
        EXPECT_EQ(slave->processors.head->value, panels[i].left);
        EXPECT_EQ(slave->processors.head->next->value, panels[i].right);
    }
    window->setKnobMode(CKnob::kCircularMode);
    ASSERT_TRUE(app.editor->open(nullptr));
    EXPECT_EQ(window->getKnobMode(), CKnob::kLinearMode);
    CFrame* frame = window->getFrame();
    ASSERT_TRUE(frame->saveSnapshot(EDITOR_SNAPSHOT_DIR "/solvane-window.png"));
    // Content area between the bars; the bars black with their tint inside.
    EXPECT_EQ(frame->getView(0)->getViewSize(), CRect(1, 24, 891, 513));
    EXPECT_EQ(frame->getView(1)->getViewSize(), CRect(0, 0, 892, 24));
    EXPECT_EQ(frame->getView(2)->getViewSize(), CRect(0, 513, 892, 537));
    // A host change reaches the panel control through the application.
    Observable host;
    app.notify(&host, AudioApplicationEvent::parameterEvent(AudioApplicationEvent::kParameterSet, 19, 0.0f));
    EXPECT_EQ(static_cast<AudioProcessorEditor*>(window->slaves[2])->getControlValue(2), 0.0f);
    app.editor->idle();
    app.editor->close();
    EXPECT_EQ(window->getFrame(), nullptr);
}
