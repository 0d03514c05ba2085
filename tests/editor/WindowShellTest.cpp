// The equaliser's window as the application builds it, opened offscreen and driven with the mouse and
// keys as a user drives it: the bars' layout, every top-bar command, bank files saved and loaded
// through the file chooser, the value labels, the about text, and host changes from another thread.

#include <filesystem>
#include <fstream>
#include <thread>

#include "editor/DefaultGUIWrapper.h"
#include "platform/gui/FileSelectorPanel.h"
#include "tests/editor/EditorTesting.h"

using namespace editortest;
namespace fs = std::filesystem;

namespace
{
// The centre of view in frame coordinates.
CPoint centreOf(CView* view)
{
    CPoint centre = view->getViewSize().getCenter();
    view->localToFrame(centre);
    return centre;
}

void clickOn(CFrame* frame, CView* view)
{
    const CPoint at = centreOf(view);
    guitest::click(frame, at.x, at.y);
}

// The text a view shows, "" for a view without one.
std::string textOf(CView* view)
{
    if (auto* button = dynamic_cast<CTextButton*>(view))
        return button->getTitle();
    if (auto* label = dynamic_cast<CTextLabel*>(view))
        return label->getText();
    return "";
}

std::vector<std::string> entriesOf(COptionMenu* menu)
{
    std::vector<std::string> entries;
    for (int i = 0; i < menu->getNbEntries(); ++i)
        entries.push_back(menu->getEntry(i)->getTitle());
    return entries;
}

// The equaliser's application and its own window, open offscreen; the window's posts are logged.
class WindowShell : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SettingsBuffer::clear();
        app.reset(new SolvaneApplication());
        window = dynamic_cast<DefaultGUIWrapper*>(app->editor);
        ASSERT_NE(window, nullptr);
        window->addObserver(&log);
        ASSERT_TRUE(window->open(nullptr));
        frame = window->getFrame();
        folder = fs::path(guitest::privateTempPath("shell"));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        if (window != nullptr && window->getFrame() != nullptr)
            window->close();
        fs::remove_all(folder);
        SettingsBuffer::clear();
    }

    CViewContainer* topBar() const { return static_cast<CViewContainer*>(static_cast<CViewContainer*>(frame->getView(1))->getView(0)); }
    CViewContainer* bottomBar() const { return static_cast<CViewContainer*>(static_cast<CViewContainer*>(frame->getView(2))->getView(0)); }
    // The top bar's element showing text.
    CView* topElement(const std::string& text) const
    {
        for (int i = 0; i < topBar()->getNbViews(); ++i)
            if (textOf(topBar()->getView(i)) == text)
                return topBar()->getView(i);
        return nullptr;
    }
    void press(const std::string& text) { clickOn(frame, topElement(text)); }

    std::vector<std::string> programNames() const
    {
        std::vector<std::string> names;
        const Array<Program>& programs = app->programBank.programs.items;
        for (int i = 0; i < programs.getSize(); ++i)
            names.push_back(utf8Of(programs[i].name));
        return names;
    }
    // A bank of programs of those names, values 0.1, 0.2, ... for the i-th (all records), the first
    // current.
    void makeBank(const std::vector<std::string>& names)
    {
        Array<Program>& programs = app->programBank.programs.items;
        const Program model = programs[0];
        programs.clear();
        for (size_t i = 0; i < names.size(); ++i)
        {
            Program program(model);
            program.name = names[i].c_str();
            for (int j = 0; j < program.parameters.items.getSize(); ++j)
                program.parameters.items[j].value = program.parameters.items[j].storedValue = 0.1f * (i + 1);
            programs.add(program);
        }
        app->currentProgram = 0;
        app->applyCurrentProgram();
        window->refreshPresetMenu();
    }
    // Whether the application's parameters hold program index's values.
    bool applied(int index) const
    {
        const Program& program = app->programBank.programs.items[index];
        for (int j = 0; j < program.parameters.items.getSize(); ++j)
            if (app->parameterAt(j)->getNormalizedValue() != program.parameters.items[j].value)
                return false;
        return true;
    }
    // Opens the preset menu and clicks entry (a row of the open list).
    void choosePreset(int entry)
    {
        clickOn(frame, window->presetMenu);
        CView* list = frame->getTopOverlay();
        ASSERT_NE(list, nullptr);
        // Rows of 16 pixels from 2 pixels below the list's top, which lies under the menu.
        const CPoint menuBottom = centreOf(window->presetMenu) + CPoint(0, 8);
        guitest::click(frame, menuBottom.x, menuBottom.y + 2 + 16 * entry + 8);
    }
    bool enabled(CView* view) const { return view->getMouseEnabled() && view->getAlphaValue() == 1.0f; }
    bool dimmed(CView* view) const { return !view->getMouseEnabled() && view->getAlphaValue() == 0.4f; }
    std::vector<int> bankRequests() const
    {
        std::vector<int> codes;
        for (const Posted& p : log.posted)
            if (p.code == AudioApplicationEvent::kLoadBank || p.code == AudioApplicationEvent::kSaveBank)
                codes.push_back(p.code);
        return codes;
    }
    // The file chooser shown now, showing the test's folder.
    FileSelectorPanel* chooserPanel()
    {
        FileSelectorPanel* panel = dynamic_cast<FileSelectorPanel*>(frame->getTopOverlay());
        if (panel != nullptr)
            panel->showFolder(folder.string());
        return panel;
    }
    // The dialog's labels' texts, top to bottom.
    std::vector<std::string> dialogTexts() const
    {
        std::vector<std::string> texts;
        CViewContainer* dialog = dynamic_cast<CViewContainer*>(frame->getModalView());
        for (int i = 0; dialog != nullptr && i < dialog->getNbViews(); ++i)
            if (dynamic_cast<CTextLabel*>(dialog->getView(i)) != nullptr &&
                dynamic_cast<CTextEdit*>(dialog->getView(i)) == nullptr)
                texts.push_back(textOf(dialog->getView(i)));
        return texts;
    }
    // The dialog's button showing text.
    CView* dialogButton(const std::string& text) const
    {
        CViewContainer* dialog = dynamic_cast<CViewContainer*>(frame->getModalView());
        for (int i = 0; dialog != nullptr && i < dialog->getNbViews(); ++i)
            if (dynamic_cast<CTextButton*>(dialog->getView(i)) != nullptr && textOf(dialog->getView(i)) == text)
                return dialog->getView(i);
        return nullptr;
    }

    std::unique_ptr<SolvaneApplication> app;
    DefaultGUIWrapper* window = nullptr;
    CFrame* frame = nullptr;
    PostLog log;
    fs::path folder;
};

enum Kind
{
    kLabel,
    kField,
    kButton,
    kMenu,
    kKnob
};

struct Element
{
    Kind kind;
    const char* text;
    int tag;
    CRect rect;
};

bool isKind(CView* view, Kind kind)
{
    switch (kind)
    {
    case kLabel:
        return dynamic_cast<CTextLabel*>(view) != nullptr && dynamic_cast<CTextEdit*>(view) == nullptr &&
               dynamic_cast<COptionMenu*>(view) == nullptr;
    case kField:
        return dynamic_cast<CTextEdit*>(view) != nullptr;
    case kButton:
        return dynamic_cast<TextButton*>(view) != nullptr;
    case kMenu:
        return dynamic_cast<OptionMenu*>(view) != nullptr;
    case kKnob:
        return dynamic_cast<VectorSimpleKnob*>(view) != nullptr;
    }
    return false;
}

void expectElements(CViewContainer* bar, const std::vector<Element>& elements)
{
    ASSERT_EQ(bar->getNbViews(), static_cast<int>(elements.size()));
    for (size_t i = 0; i < elements.size(); ++i)
    {
        CView* view = bar->getView(static_cast<int>(i));
        const Element& e = elements[i];
        EXPECT_TRUE(isKind(view, e.kind)) << i << " " << e.text;
        EXPECT_EQ(view->getViewSize(), e.rect) << i << " " << e.text;
        if (e.kind == kLabel || e.kind == kButton)
        {
            EXPECT_EQ(textOf(view), e.text) << i;
        }
        if (auto* control = dynamic_cast<CControl*>(view); control != nullptr && e.kind != kLabel)
        {
            EXPECT_EQ(control->getTag(), e.tag) << i << " " << e.text;
        }
        if (auto* label = dynamic_cast<CTextLabel*>(view); label != nullptr && e.kind == kLabel)
        {
            const bool separator = std::string(e.text) == "|";
            EXPECT_EQ(label->getFont()->getSize(), separator ? 14 : 10) << e.text;
            EXPECT_EQ(label->getFontColor(), separator ? kGreyCColor : kWhiteCColor) << e.text;
            EXPECT_EQ(label->getBackColor().alpha, 0) << e.text;
            EXPECT_EQ(label->getFrameColor().alpha, 0) << e.text;
        }
        if (auto* menu = dynamic_cast<OptionMenu*>(view))
        {
            EXPECT_EQ(menu->getStyle(), 1024);
            EXPECT_EQ(menu->getBackColor(), kBlackCColor);
            EXPECT_EQ(menu->getFrameColor(), kGreyCColor);
            EXPECT_EQ(menu->getFont()->getSize(), 10);
        }
    }
}
}  // namespace

// ---- layout -----------------------------------------------------------------------------------

TEST_F(WindowShell, BarsHoldTheirElementsInPlace)
{
    EXPECT_EQ(frame->getViewSize(), CRect(0, 0, 892, 537));
    EXPECT_EQ(frame->getView(0)->getViewSize(), CRect(1, 24, 891, 513));
    EXPECT_EQ(topBar()->getViewSize(), CRect(1, 1, 891, 23));
    EXPECT_EQ(bottomBar()->getViewSize(), CRect(1, 1, 891, 23));
    expectElements(topBar(), {{kLabel, "BANK", -1, CRect(6, 6, 36, 17)},
                              {kField, "", 6007, CRect(39, 3, 113, 19)},
                              {kButton, "Load", 6000, CRect(117, 3, 149, 19)},
                              {kButton, "Save", 6001, CRect(153, 3, 185, 19)},
                              {kLabel, "|", -1, CRect(189, 1, 192, 19)},
                              {kLabel, "PRESET", -1, CRect(193, 6, 239, 17)},
                              {kMenu, "", 6002, CRect(241, 3, 341, 19)},
                              {kButton, "+", 6003, CRect(345, 3, 361, 19)},
                              {kButton, "-", 6004, CRect(365, 3, 381, 19)},
                              {kButton, "Revert", 6005, CRect(385, 3, 425, 19)},
                              {kButton, "Store", 6006, CRect(429, 3, 469, 19)},
                              {kLabel, "|", -1, CRect(473, 1, 476, 19)},
                              {kLabel, "SETTINGS", -1, CRect(479, 6, 531, 17)},
                              {kButton, "Copy", 6009, CRect(535, 3, 571, 19)},
                              {kButton, "Paste", 6010, CRect(575, 3, 611, 19)},
                              {kButton, "?", 6011, CRect(871, 3, 887, 19)}});
    expectElements(bottomBar(), {{kLabel, "64 bit", -1, CRect(7, 6, 47, 17)},
                                 {kLabel, "|", -1, CRect(52, 1, 55, 19)},
                                 {kLabel, "INPUT", -1, CRect(55, 6, 90, 17)},
                                 {kLabel, "OVERSAMPLING", -1, CRect(525, 6, 609, 17)},
                                 {kLabel, "|", -1, CRect(647, 1, 650, 19)},
                                 {kLabel, "ROUTING", -1, CRect(651, 6, 701, 17)},
                                 {kLabel, "|", -1, CRect(767, 1, 770, 19)},
                                 {kLabel, "OUTPUT", -1, CRect(771, 6, 816, 17)},
                                 {kLabel, "|", -1, CRect(838, 1, 841, 19)},
                                 {kLabel, "v 1.0.2", -1, CRect(845, 6, 885, 17)},
                                 {kKnob, "", 0, CRect(91, 3, 107, 19)},
                                 {kKnob, "", 1, CRect(818, 3, 834, 19)},
                                 {kMenu, "", 2, CRect(611, 3, 643, 19)},
                                 {kMenu, "", 3, CRect(703, 3, 763, 19)}});
    // The four controls of the window's list, each the control of its tag.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(window->getControl(i), bottomBar()->getView(10 + i)) << i;
    EXPECT_EQ(static_cast<VectorSimpleKnob*>(window->getControl(0))->lineWidth, 2.0);
    // The menus list the steps as the parameters spell them.
    EXPECT_EQ(entriesOf(static_cast<COptionMenu*>(window->getControl(2))), (std::vector<std::string>{"Off", "2x"}));
    EXPECT_EQ(entriesOf(static_cast<COptionMenu*>(window->getControl(3))), (std::vector<std::string>{"Mono", "Stereo"}));
    // Value labels over the content area, hidden; the about overlay above everything.
    ASSERT_EQ(frame->getNbViews(), 6);
    const CRect labels[] = {CRect(75, 493, 123, 509), CRect(801, 493, 849, 509)};
    for (int i = 0; i < 2; ++i)
    {
        CTextLabel* label = dynamic_cast<CTextLabel*>(frame->getView(3 + i));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getViewSize(), labels[i]);
        EXPECT_FALSE(label->isVisible());
        EXPECT_EQ(label->getAlphaValue(), 0.0f);
        EXPECT_EQ(label->getBackColor(), kBlackCColor);
        EXPECT_EQ(label->getFrameColor(), kGreyCColor);
    }
    EXPECT_EQ(window->inputValueLabel, frame->getView(3));
    EXPECT_EQ(window->outputValueLabel, frame->getView(4));
    EXPECT_EQ(frame->getView(5), window->aboutOverlay);
    EXPECT_STREQ(window->bankNameField->getText(), "Default");
    EXPECT_EQ(entriesOf(window->presetMenu), std::vector<std::string>{"Default"});
    ASSERT_TRUE(frame->saveSnapshot(EDITOR_SNAPSHOT_DIR "/solvane-shell.png"));
}

// The about text (28 lines) waits below the window: a view of H + 16 x 28 pixels whose first line
// starts at y = H; an invisible button over the whole overlay closes it.
TEST_F(WindowShell, AboutOverlayWaitsBelowTheWindow)
{
    CViewContainer* overlay = window->aboutOverlay;
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(window->aboutLineCount, 28);
    EXPECT_EQ(overlay->getViewSize(), CRect(0, 0, 892, 537));
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(overlay->getBackgroundColor(), CColor(0, 0, 0, 200));
    ASSERT_EQ(overlay->getNbViews(), 2);
    EXPECT_EQ(overlay->getView(0), window->aboutTextView);
    EXPECT_EQ(window->aboutTextView->getViewSize(), CRect(0, 0, 892, 537 + 16 * 28));
    ASSERT_EQ(window->aboutTextView->getNbViews(), 28);
    const Array<String> lines = app->applicationInfo.about.splitLines();
    for (int i = 0; i < 28; ++i)
    {
        CTextLabel* line = static_cast<CTextLabel*>(window->aboutTextView->getView(i));
        EXPECT_EQ(line->getViewSize(), CRect(0, 537 + 16 * i, 892, 553 + 16 * i)) << i;
        EXPECT_STREQ(line->getText(), utf8Of(lines[i])) << i;
        EXPECT_EQ(line->getFont()->getSize(), 12);
    }
    TextButton* closer = dynamic_cast<TextButton*>(overlay->getView(1));
    ASSERT_NE(closer, nullptr);
    EXPECT_EQ(closer->getTag(), 6011);
    EXPECT_EQ(closer->getViewSize(), CRect(0, 0, 892, 537));
    EXPECT_FLOAT_EQ(closer->getAlphaValue(), 0.0001f);
}

// Without an about text: no "?", no overlay; everything else as before.
TEST_F(WindowShell, NoAboutTextNoAboutButton)
{
    window->close();
    app->removeObserver(app->editor);
    delete app->editor;
    app->applicationInfo.about = String("");
    window = new DefaultGUIWrapper(app.get(), &applicationParameterMap(), 890, 489, 1);
    app->editor = window;
    app->addObserver(window);
    ASSERT_TRUE(window->open(nullptr));
    frame = window->getFrame();
    EXPECT_EQ(window->aboutLineCount, 1);
    EXPECT_EQ(topElement("?"), nullptr);
    EXPECT_EQ(topBar()->getNbViews(), 15);
    EXPECT_EQ(frame->getNbViews(), 5);
    EXPECT_EQ(window->aboutOverlay, nullptr);
    // "?" pressed anyway (a command with its tag): nothing.
    window->onValueChanged(window, DefaultGUIWrapper::kAboutTag, 1.0f);
    window->idle();
}

// A window map without entries for the menus leaves each with "N.A."; the knobs still drive their
// parameters.
TEST_F(WindowShell, MenusWithoutAParameterSayNotAvailable)
{
    static ParameterIndexMap levelsOnly{{0, 0}, {22, 1}};
    window->close();
    app->removeObserver(app->editor);
    delete app->editor;
    window = new DefaultGUIWrapper(app.get(), &levelsOnly, 890, 489, 1);
    app->editor = window;
    app->addObserver(window);
    ASSERT_TRUE(window->open(nullptr));
    frame = window->getFrame();
    for (int i : {2, 3})
        EXPECT_EQ(entriesOf(static_cast<COptionMenu*>(window->getControl(i))), std::vector<std::string>{"N.A."});
    // A host change of a parameter the map does not hold moves no menu.
    const int before = static_cast<COptionMenu*>(window->getControl(2))->getCurrentIndex();
    app->notify(nullptr, AudioApplicationEvent::parameterEvent(AudioApplicationEvent::kParameterSet, 23, 1.0f));
    EXPECT_EQ(static_cast<COptionMenu*>(window->getControl(2))->getCurrentIndex(), before);
}

// Each opening builds new views whose controls show what the current program holds, not what the
// parameter objects hold.
TEST_F(WindowShell, ReopenedControlsShowTheCurrentProgram)
{
    CView* firstTopBar = frame->getView(1);
    window->close();
    Program* program = app->currentProgramObject();
    const int parameters[] = {0, 22, 23, 24};
    const float programValues[] = {0.25f, 0.75f, 1.0f, 0.0f};
    for (int i = 0; i < 4; ++i)
    {
        program->parameters.items[parameters[i]].value = programValues[i];
        app->parameterAt(parameters[i])->setNormalizedValue(0.5f);
    }
    ASSERT_TRUE(window->open(nullptr));
    frame = window->getFrame();
    EXPECT_NE(frame->getView(1), firstTopBar);
    EXPECT_EQ(window->getControlValue(0), 0.25f);
    EXPECT_EQ(window->getControlValue(1), 0.75f);
    EXPECT_EQ(static_cast<COptionMenu*>(window->getControl(2))->getCurrentIndex(), 1);
    EXPECT_EQ(static_cast<COptionMenu*>(window->getControl(3))->getCurrentIndex(), 0);
    EXPECT_EQ(entriesOf(static_cast<COptionMenu*>(window->getControl(3))), (std::vector<std::string>{"Mono", "Stereo"}));
    EXPECT_EQ(window->getKnobMode(), CKnob::kLinearMode);
}

// ---- presets ----------------------------------------------------------------------------------

// "+" takes the smallest free "Preset n", copies the current program's values, selects the copy and
// shows it unmodified; "-" removes the current program and selects the one before (the first when the
// first went); with one program left "-" is dimmed and does nothing.
TEST_F(WindowShell, AddAndRemovePrograms)
{
    press("+");
    EXPECT_EQ(programNames(), (std::vector<std::string>{"Default", "Preset 1"}));
    makeBank({"Preset 1", "Preset 3"});
    choosePreset(1);
    ASSERT_EQ(app->currentProgram, 1);
    app->currentProgramObject()->setParameter(5, 0.9f);
    press("+");
    EXPECT_EQ(programNames(), (std::vector<std::string>{"Preset 1", "Preset 3", "Preset 2"}));
    EXPECT_EQ(app->currentProgram, 2);
    const Program& added = app->programBank.programs.items[2];
    EXPECT_FALSE(added.modified);
    EXPECT_EQ(added.parameters.items[5].value, 0.9f);
    EXPECT_EQ(added.parameters.items[4].value, 0.2f);
    EXPECT_TRUE(applied(2));
    EXPECT_EQ(entriesOf(window->presetMenu), (std::vector<std::string>{"Preset 1", "Preset 3*", "Preset 2"}));
    EXPECT_EQ(window->presetMenu->getCurrentIndex(), 2);
    press("+");
    EXPECT_EQ(programNames().back(), "Preset 4");

    // "-" on the first program: the new first becomes current and is applied.
    choosePreset(0);
    ASSERT_EQ(app->currentProgram, 0);
    press("-");
    EXPECT_EQ(programNames(), (std::vector<std::string>{"Preset 3", "Preset 2", "Preset 4"}));
    EXPECT_EQ(app->currentProgram, 0);
    EXPECT_TRUE(applied(0));
    // "-" on the last: the one before.
    choosePreset(2);
    press("-");
    EXPECT_EQ(programNames(), (std::vector<std::string>{"Preset 3", "Preset 2"}));
    EXPECT_EQ(app->currentProgram, 1);
    EXPECT_TRUE(enabled(topElement("-")));
    press("-");
    EXPECT_EQ(programNames(), std::vector<std::string>{"Preset 3"});
    EXPECT_TRUE(dimmed(topElement("-")));
    // Whatever reaches the command, the bank keeps its last program.
    press("-");
    window->onValueChanged(window, DefaultGUIWrapper::kRemoveTag, 1.0f);
    EXPECT_EQ(programNames(), std::vector<std::string>{"Preset 3"});
    EXPECT_EQ(app->currentProgram, 0);
    // A button value other than 1 is not a press.
    window->onValueChanged(window, DefaultGUIWrapper::kAddTag, 0.5f);
    EXPECT_EQ(programNames().size(), 1u);
}

// Choosing an entry selects and applies its program; choosing the current entry applies nothing but
// shows the bank again.
TEST_F(WindowShell, ChoosingAPresetSelectsIt)
{
    makeBank({"A", "B", "C"});
    EXPECT_EQ(entriesOf(window->presetMenu), (std::vector<std::string>{"A", "B", "C"}));
    choosePreset(2);
    EXPECT_EQ(app->currentProgram, 2);
    EXPECT_TRUE(applied(2));
    EXPECT_EQ(window->presetMenu->getCurrentIndex(), 2);
    EXPECT_EQ(frame->getModalView(), nullptr) << "a choice in the list renames nothing";
    app->parameterAt(3)->setNormalizedValue(0.77f);
    app->programBank.programs.items[2].name = "C2";
    choosePreset(2);
    EXPECT_EQ(app->parameterAt(3)->getNormalizedValue(), 0.77f);
    EXPECT_EQ(entriesOf(window->presetMenu), (std::vector<std::string>{"A", "B", "C2"}));
    // Nothing is posted to the host.
    EXPECT_TRUE(log.posted.empty());

    // The menu selects the current program's entry in a bank of any size (25 programs: the middle of
    // entry c, not its lower edge, which single precision puts in entry c - 1 for c = 5).
    std::vector<std::string> names;
    for (int i = 0; i < 25; ++i)
        names.push_back("P" + std::to_string(i));
    makeBank(names);
    for (int c = 0; c < 25; ++c)
    {
        app->currentProgram = c;
        window->refreshPresetMenu();
        EXPECT_EQ(window->presetMenu->getCurrentIndex(), c);
    }
}

// "Revert" and "Store" apply to a modified program only: Store keeps its values as its stored ones,
// Revert brings the stored ones back and applies them.
TEST_F(WindowShell, RevertAndStore)
{
    makeBank({"A", "B"});
    EXPECT_TRUE(dimmed(topElement("Revert")));
    EXPECT_TRUE(dimmed(topElement("Store")));
    // The host moves the input level: the program is modified, which the window shows at its next idle.
    app->notify(nullptr, AudioApplicationEvent::parameterEvent(AudioApplicationEvent::kParameterSet, 0, 0.8f));
    EXPECT_EQ(entriesOf(window->presetMenu), (std::vector<std::string>{"A", "B"}));
    window->idle();
    EXPECT_EQ(entriesOf(window->presetMenu), (std::vector<std::string>{"A*", "B"}));
    press("Store");
    // So does a section's parameter.
    app->notify(nullptr, AudioApplicationEvent::parameterEvent(AudioApplicationEvent::kParameterSet, 5, 0.7f));
    EXPECT_EQ(entriesOf(window->presetMenu), (std::vector<std::string>{"A", "B"}));
    window->idle();
    EXPECT_EQ(entriesOf(window->presetMenu), (std::vector<std::string>{"A*", "B"}));
    EXPECT_TRUE(enabled(topElement("Revert")));
    EXPECT_TRUE(enabled(topElement("Store")));
    press("Store");
    const Program& a = app->programBank.programs.items[0];
    EXPECT_FALSE(a.modified);
    EXPECT_EQ(a.parameters.items[0].storedValue, 0.8f);
    EXPECT_EQ(entriesOf(window->presetMenu), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(dimmed(topElement("Store")));

    app->notify(nullptr, AudioApplicationEvent::parameterEvent(AudioApplicationEvent::kParameterSet, 9, 0.6f));
    app->notify(nullptr, AudioApplicationEvent::parameterEvent(AudioApplicationEvent::kParameterSet, 0, 0.3f));
    window->idle();
    EXPECT_EQ(entriesOf(window->presetMenu), (std::vector<std::string>{"A*", "B"}));
    press("Revert");
    EXPECT_FALSE(a.modified);
    EXPECT_EQ(a.parameters.items[0].value, 0.8f);
    EXPECT_EQ(a.parameters.items[9].value, 0.1f);
    EXPECT_TRUE(applied(0));
    EXPECT_EQ(app->parameterAt(9)->getNormalizedValue(), 0.1f);
    EXPECT_EQ(entriesOf(window->presetMenu), (std::vector<std::string>{"A", "B"}));
}

// Under automation the idle redraws what changed: the menu once it shows the "*", then only the moved
// control, never the whole window.
TEST_F(WindowShell, AutomationRedrawsOnlyWhatChanged)
{
    window->idle();
    app->notify(nullptr, AudioApplicationEvent::parameterEvent(AudioApplicationEvent::kParameterSet, 2, 0.75f));
    window->idle();
    EXPECT_EQ(entriesOf(window->presetMenu), std::vector<std::string>{"Default*"});
    const CRect whole(0, 0, 892, 537);
    EXPECT_NE(frame->getLastPaintArea(), whole);
    app->notify(nullptr, AudioApplicationEvent::parameterEvent(AudioApplicationEvent::kParameterSet, 2, 0.25f));
    window->idle();
    // VOR-1E's Hi Boost knob (64 x 64 at (483, 28) in the panel at (0, 123) of the content area).
    EXPECT_EQ(frame->getLastPaintArea(), CRect(1 + 483, 24 + 123 + 28, 1 + 483 + 64, 24 + 123 + 28 + 64));
    // A command shows the bank anew over the whole window.
    press("Store");
    window->idle();
    EXPECT_EQ(frame->getLastPaintArea(), whole);
}

// The bank name follows every keystroke in its field; the field shows a loaded bank's name.
TEST_F(WindowShell, BankNameFieldNamesTheBank)
{
    clickOn(frame, window->bankNameField);
    ASSERT_TRUE(window->bankNameField->isEditingText());
    for (int i = 0; i < 7; ++i)
        guitest::typeKey(frame, 0, VKEY_BACK);
    EXPECT_STREQ(utf8Of(app->programBank.name), "");
    guitest::typeKey(frame, 'M');
    EXPECT_STREQ(utf8Of(app->programBank.name), "M");
    guitest::typeKey(frame, 'y');
    EXPECT_STREQ(utf8Of(app->programBank.name), "My");
    guitest::typeKey(frame, 0, VKEY_RETURN);
    EXPECT_FALSE(window->bankNameField->isEditingText());
    EXPECT_EQ(window->bankNameField->getFrameColor(), kGreyCColor);
    EXPECT_STREQ(window->bankNameField->getText(), "My");
    EXPECT_TRUE(log.posted.empty());
}

// Copy keeps the current program's values; Paste puts them back into whatever program is current
// (marking it modified and applying it), also in another instance of the process once its menu has
// been shown again. Names are never copied.
TEST_F(WindowShell, CopyAndPaste)
{
    SolvaneApplication other;
    ASSERT_TRUE(other.editor->open(nullptr));
    DefaultGUIWrapper* otherWindow = static_cast<DefaultGUIWrapper*>(other.editor);
    makeBank({"A", "B"});
    EXPECT_TRUE(dimmed(topElement("Paste")));
    window->onValueChanged(window, DefaultGUIWrapper::kPasteTag, 1.0f);
    EXPECT_FALSE(app->programBank.programs.items[0].modified);
    press("Copy");
    EXPECT_TRUE(enabled(topElement("Paste")));
    choosePreset(1);
    press("Paste");
    const Program& b = app->programBank.programs.items[1];
    EXPECT_TRUE(b.modified);
    EXPECT_EQ(b.parameters.items[7].value, 0.1f);
    EXPECT_STREQ(utf8Of(b.name), "B");
    EXPECT_TRUE(applied(1));
    EXPECT_EQ(entriesOf(window->presetMenu), (std::vector<std::string>{"A", "B*"}));

    // Copy, edit, Paste: the copied values come back.
    press("Copy");
    app->notify(nullptr, AudioApplicationEvent::parameterEvent(AudioApplicationEvent::kParameterSet, 7, 0.9f));
    press("Paste");
    EXPECT_EQ(b.parameters.items[7].value, 0.1f);
    EXPECT_EQ(app->parameterAt(7)->getNormalizedValue(), 0.1f);

    // Another instance: its Paste is dimmed until its menu is shown again, then pastes.
    EXPECT_TRUE(dimmed(otherWindow->pasteButton));
    otherWindow->refreshPresetMenu();
    EXPECT_TRUE(enabled(otherWindow->pasteButton));
    clickOn(otherWindow->getFrame(), otherWindow->pasteButton);
    EXPECT_EQ(other.currentProgramObject()->parameters.items[7].value, 0.1f);
    EXPECT_EQ(other.parameterAt(7)->getNormalizedValue(), 0.1f);
    EXPECT_STREQ(utf8Of(other.currentProgramObject()->name), "Default");
    other.editor->close();
}

// A buffer of fewer values changes only the first ones, and the whole program is applied.
TEST_F(WindowShell, PasteOfAShorterBufferChangesTheFirstValues)
{
    Program shorter("short", 3);
    for (int j = 0; j < 3; ++j)
        shorter.parameters.items[j].value = 0.05f;
    SettingsBuffer::copyFrom(shorter);
    app->parameterAt(10)->setNormalizedValue(0.33f);
    window->onValueChanged(window, DefaultGUIWrapper::kPasteTag, 1.0f);
    const Program* program = app->currentProgramObject();
    for (int j = 0; j < program->parameters.items.getSize(); ++j)
        EXPECT_EQ(program->parameters.items[j].value, j < 3 ? 0.05f : app->programBank.templateProgram.parameters.items[j].value) << j;
    EXPECT_TRUE(applied(0));
}

// "?" shows the overlay with the text below the window; each idle moves it one pixel up until it has
// passed and starts again; a click anywhere hides it; the next "?" starts from below again.
TEST_F(WindowShell, AboutTextScrollsUpWhileShown)
{
    const CRect start(0, 0, 892, 537 + 16 * 28);
    press("?");
    EXPECT_TRUE(window->aboutOverlay->isVisible());
    EXPECT_EQ(window->aboutTextView->getViewSize(), start);
    for (int i = 0; i < 5; ++i)
        window->idle();
    EXPECT_EQ(window->aboutTextView->getViewSize(), CRect(0, -5, 892, 537 + 16 * 28 - 5));
    // Its bottom passes 0 after H + 16 x 28 + 1 idles in all: then it starts over.
    window->aboutTextView->setViewSize(CRect(0, -(537 + 16 * 28) + 1, 892, 1));
    window->idle();
    EXPECT_EQ(window->aboutTextView->getViewSize().bottom, 0);
    window->idle();
    EXPECT_EQ(window->aboutTextView->getViewSize(), start);
    window->idle();
    // A click anywhere, on the "?" too, hides it; hidden, it stays where it starts.
    press("?");
    EXPECT_FALSE(window->aboutOverlay->isVisible());
    window->idle();
    EXPECT_EQ(window->aboutTextView->getViewSize(), start);
    press("?");
    window->idle();
    window->idle();
    guitest::click(frame, 700, 12);
    EXPECT_FALSE(window->aboutOverlay->isVisible());
    press("?");
    EXPECT_EQ(window->aboutTextView->getViewSize(), start);
    guitest::click(frame, 100, 200);
    EXPECT_FALSE(window->aboutOverlay->isVisible());
}

// A level knob shows its value above the bottom bar while it is held; released, the label fades by a
// quarter each idle and is gone at the 17th.
TEST_F(WindowShell, LevelKnobsShowTheirValuesWhileHeld)
{
    CControl* knob = window->getControl(1);
    CTextLabel* label = window->outputValueLabel;
    const CPoint at = centreOf(knob);
    guitest::press(frame, at.x, at.y);
    guitest::drag(frame, at.x, at.y - 20);
    EXPECT_TRUE(label->isEditing());
    EXPECT_FALSE(window->inputValueLabel->isEditing());
    window->idle();
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->getAlphaValue(), 1.0f);
    EXPECT_STREQ(label->getText(), utf8Of(app->parameterAt(22)->getDisplayText(false)));
    EXPECT_NE(std::string(label->getText()), "");
    guitest::release(frame, at.x, at.y - 20);
    EXPECT_FALSE(label->isEditing());
    for (int i = 1; i <= 16; ++i)
    {
        window->idle();
        EXPECT_TRUE(label->isVisible()) << i;
    }
    window->idle();
    EXPECT_FALSE(label->isVisible());
    // The knob drove its parameter, reported as one gesture.
    ASSERT_GE(log.posted.size(), 3u);
    EXPECT_EQ(log.posted.front(), (Posted{2, 22, 0}));
    EXPECT_EQ(log.posted.back(), (Posted{3, 22, 0}));
    EXPECT_EQ(app->parameterAt(22)->getNormalizedValue(), window->getControlValue(1));
}

// The oversampling and routing menus follow their parameters' steps, from the host and through
// programs; the user's choice reaches the application.
TEST_F(WindowShell, MenusFollowTheirParameters)
{
    COptionMenu* oversampling = static_cast<COptionMenu*>(window->getControl(2));
    COptionMenu* routing = static_cast<COptionMenu*>(window->getControl(3));
    app->notify(nullptr, AudioApplicationEvent::parameterEvent(AudioApplicationEvent::kParameterSet, 23, 0.7f));
    EXPECT_EQ(oversampling->getCurrentIndex(), 1);
    app->notify(nullptr, AudioApplicationEvent::parameterEvent(AudioApplicationEvent::kParameterSet, 24, 0.2f));
    EXPECT_EQ(routing->getCurrentIndex(), 0);
    // The user chooses "Stereo" (the list opens above the menu; the keys choose the next entry).
    clickOn(frame, routing);
    ASSERT_NE(frame->getTopOverlay(), nullptr);
    guitest::typeKey(frame, 0, VKEY_DOWN);
    guitest::typeKey(frame, 0, VKEY_RETURN);
    EXPECT_EQ(routing->getCurrentIndex(), 1);
    EXPECT_EQ(app->parameterAt(24)->getNormalizedValue(), 1.0f);
    EXPECT_EQ(log.posted, (std::vector<Posted>{{2, 24, 0}, {1, 24, 1.0f}, {3, 24, 0}}));
    EXPECT_EQ(entriesOf(window->presetMenu), std::vector<std::string>{"Default*"});
}

// ---- rename -----------------------------------------------------------------------------------

// A second click on the preset menu (its edit ends with the mouse on it) opens the rename dialog; OK
// renames (keeping the modified mark), Cancel and an empty text keep the name.
TEST_F(WindowShell, RenameDialog)
{
    makeBank({"A", "B"});
    clickOn(frame, window->presetMenu);
    ASSERT_NE(frame->getTopOverlay(), nullptr);
    clickOn(frame, window->presetMenu);
    EXPECT_EQ(frame->getTopOverlay(), nullptr);
    CViewContainer* dialog = dynamic_cast<CViewContainer*>(frame->getModalView());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog, window->dialog);
    // Centred on the window (446, 268), 112 pixels high; the field on the second row; OK 52 pixels
    // left of the centre, Cancel 4 right of it, on the row at 72.
    const CRect box = dialog->getViewSize();
    EXPECT_EQ(box.getHeight(), 112);
    EXPECT_EQ(box.top, 268 - 56);
    const int w = static_cast<int>(box.getWidth());
    EXPECT_EQ(box.left, 446 - w / 2);
    EXPECT_EQ(dialogTexts(), (std::vector<std::string>{"RENAME PRESET", "Change preset name to:"}));
    ASSERT_TRUE(frame->saveSnapshot(EDITOR_SNAPSHOT_DIR "/solvane-rename.png"));
    CTextEdit* field = nullptr;
    for (int i = 0; i < dialog->getNbViews(); ++i)
        if (auto* edit = dynamic_cast<CTextEdit*>(dialog->getView(i)))
            field = edit;
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getViewSize().top, 40);
    EXPECT_EQ(field->getViewSize().bottom, 56);
    EXPECT_STREQ(field->getText(), "A");
    EXPECT_EQ(dialogButton("OK")->getViewSize(), CRect(w / 2.0 - 52, 72, w / 2.0 - 4, 96));
    EXPECT_EQ(dialogButton("Cancel")->getViewSize(), CRect(w / 2.0 + 4, 72, w / 2.0 + 52, 96));
    // The rest of the window takes no input while it shows.
    press("+");
    EXPECT_EQ(programNames().size(), 2u);

    // A one-letter name.
    clickOn(frame, field);
    guitest::typeKey(frame, 0, VKEY_BACK);
    guitest::typeKey(frame, 'Z');
    clickOn(frame, dialogButton("OK"));
    EXPECT_EQ(frame->getModalView(), nullptr);
    EXPECT_EQ(window->dialog, nullptr);
    EXPECT_EQ(programNames(), (std::vector<std::string>{"Z", "B"}));
    EXPECT_EQ(entriesOf(window->presetMenu), (std::vector<std::string>{"Z", "B"}));

    // OK without typing keeps the name, and a modified program keeps its mark.
    app->currentProgramObject()->setParameter(3, 0.4f);
    clickOn(frame, window->presetMenu);
    clickOn(frame, window->presetMenu);
    clickOn(frame, dialogButton("OK"));
    EXPECT_EQ(entriesOf(window->presetMenu), (std::vector<std::string>{"Z*", "B"}));

    // An emptied field keeps the name; Cancel keeps it too.
    clickOn(frame, window->presetMenu);
    clickOn(frame, window->presetMenu);
    dialog = static_cast<CViewContainer*>(frame->getModalView());
    for (int i = 0; i < dialog->getNbViews(); ++i)
        if (auto* edit = dynamic_cast<CTextEdit*>(dialog->getView(i)))
            field = edit;
    clickOn(frame, field);
    guitest::typeKey(frame, 0, VKEY_BACK);
    EXPECT_STREQ(utf8Of(window->textValueHolder.text), "");
    clickOn(frame, dialogButton("OK"));
    EXPECT_EQ(programNames()[0], "Z");
    clickOn(frame, window->presetMenu);
    clickOn(frame, window->presetMenu);
    dialog = static_cast<CViewContainer*>(frame->getModalView());
    for (int i = 0; i < dialog->getNbViews(); ++i)
        if (auto* edit = dynamic_cast<CTextEdit*>(dialog->getView(i)))
            field = edit;
    clickOn(frame, field);
    guitest::typeKey(frame, 'q');
    clickOn(frame, dialogButton("Cancel"));
    EXPECT_EQ(frame->getModalView(), nullptr);
    EXPECT_EQ(programNames()[0], "Z");
}

// A name another program has gets a number: a bank with two programs of one name would lose one when
// it is saved and loaded again.
TEST_F(WindowShell, RenamedProgramsKeepUniqueNames)
{
    makeBank({"A", "B"});
    window->textValueHolder.text = "B";
    window->onValueChanged(window, DefaultGUIWrapper::kRenameOKTag, 1.0f);
    EXPECT_EQ(programNames(), (std::vector<std::string>{"B 2", "B"}));
    const std::string path = (folder / "named.json").string();
    ASSERT_TRUE(app->saveBank(path.c_str()).ok);
    ASSERT_TRUE(app->loadBank(path.c_str()).ok);
    EXPECT_EQ(programNames(), (std::vector<std::string>{"B 2", "B"}));
}

// ---- bank files -------------------------------------------------------------------------------

// The bank saved through the chooser (under its name) loads back through the chooser: programs,
// names, values and the bank's name, shown in the menu and the field.
TEST_F(WindowShell, BankSavedFromTheWindowLoadsBack)
{
    makeBank({"A", "B", "C"});
    app->programBank.name = "Session";
    app->programBank.programs.items[1].parameters.items[6].value = 0.625f;
    window->refreshPresetMenu();
    press("Save");
    FileSelectorPanel* panel = chooserPanel();
    ASSERT_NE(panel, nullptr);
    CNewFileSelector* chooser = window->saveSelector;
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->getStyle(), CNewFileSelector::kSelectSaveFile);
    EXPECT_EQ(chooser->getTitle(), "Save sound bank as...");
    EXPECT_EQ(chooser->getDefaultSaveName(), "Session");
    ASSERT_EQ(chooser->getExtensions().size(), 1u);
    EXPECT_EQ(chooser->getExtensions()[0].getDescription(), "JSON file");
    EXPECT_EQ(chooser->getExtensions()[0].getExtension(), "json");
    EXPECT_EQ(chooser->getExtensions()[0].getMimeType(), "application/json");
    EXPECT_STREQ(panel->getNameField()->getText(), "Session");
    clickOn(frame, panel->getAcceptButton());
    EXPECT_EQ(frame->getTopOverlay(), nullptr);
    EXPECT_EQ(window->saveSelector, nullptr);
    EXPECT_EQ(frame->getModalView(), nullptr) << "a saved bank shows no alert";
    ASSERT_TRUE(fs::exists(folder / "Session.json"));
    EXPECT_EQ(bankRequests(), std::vector<int>{AudioApplicationEvent::kSaveBank});

    // Something else in its place.
    makeBank({"X"});
    app->programBank.name = "Other";
    window->refreshPresetMenu();
    EXPECT_STREQ(window->bankNameField->getText(), "Other");

    press("Load");
    panel = chooserPanel();
    ASSERT_NE(panel, nullptr);
    chooser = window->loadSelector;
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->getStyle(), CNewFileSelector::kSelectFile);
    EXPECT_EQ(chooser->getTitle(), "Choose a sound bank file...");
    EXPECT_EQ(chooser->getExtensions()[0].getExtension(), "json");
    int entry = -1;
    for (size_t i = 0; i < panel->getEntries().size(); ++i)
        if (panel->getEntries()[i].name == "Session.json")
            entry = static_cast<int>(i);
    ASSERT_GE(entry, 0);
    panel->select(entry);
    clickOn(frame, panel->getAcceptButton());
    EXPECT_EQ(frame->getModalView(), nullptr);
    EXPECT_EQ(programNames(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_STREQ(utf8Of(app->programBank.name), "Session");
    EXPECT_EQ(app->programBank.programs.items[1].parameters.items[6].value, 0.625f);
    EXPECT_EQ(entriesOf(window->presetMenu), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_STREQ(window->bankNameField->getText(), "Session");
    EXPECT_EQ(bankRequests(), (std::vector<int>{AudioApplicationEvent::kSaveBank, AudioApplicationEvent::kLoadBank}));

    // A bank name read from a file is offered as one file name in the chosen folder, never as a path.
    app->programBank.name = "../../elsewhere/bank";
    press("Save");
    ASSERT_NE(window->saveSelector, nullptr);
    EXPECT_EQ(window->saveSelector->getDefaultSaveName(), ".._.._elsewhere_bank");
    window->saveSelector->cancel();
}

// A file that is no bank of this plug-in: the one alert, its OK closes it; the bank stays and the
// menu shows it. A save that fails: its alert.
TEST_F(WindowShell, BankErrorsShowAlerts)
{
    std::ofstream(folder / "junk.json") << "{\"Name\": \"x\"}";
    makeBank({"A", "B"});
    press("Load");
    FileSelectorPanel* panel = chooserPanel();
    ASSERT_NE(panel, nullptr);
    // The menu lags behind the bank (as after a change it was not told of): a failed load shows the bank.
    app->programBank.programs.items[1].name = "B2";
    EXPECT_EQ(entriesOf(window->presetMenu), (std::vector<std::string>{"A", "B"}));
    panel->getNameField()->setText("junk.json");
    clickOn(frame, panel->getAcceptButton());
    ASSERT_NE(frame->getModalView(), nullptr);
    EXPECT_EQ(dialogTexts(), (std::vector<std::string>{"Error", "The selected file is not a valid bank",
                                                       "for this plug-in."}));
    const CRect box = frame->getModalView()->getViewSize();
    EXPECT_EQ(box.getHeight(), 112);
    ASSERT_TRUE(frame->saveSnapshot(EDITOR_SNAPSHOT_DIR "/solvane-alert.png"));
    EXPECT_EQ(programNames(), (std::vector<std::string>{"A", "B2"}));
    EXPECT_EQ(entriesOf(window->presetMenu), (std::vector<std::string>{"A", "B2"}));
    // The window takes no input until OK.
    press("+");
    EXPECT_EQ(programNames().size(), 2u);
    clickOn(frame, dialogButton("OK"));
    EXPECT_EQ(frame->getModalView(), nullptr);
    EXPECT_EQ(window->dialog, nullptr);

    press("Save");
    panel = chooserPanel();
    ASSERT_NE(panel, nullptr);
    panel->getNameField()->setText((folder / "missing" / "bank").c_str());
    clickOn(frame, panel->getAcceptButton());
    ASSERT_NE(frame->getModalView(), nullptr);
    EXPECT_EQ(dialogTexts(), (std::vector<std::string>{"Error", "An error has occurred while trying to",
                                                       "save the bank."}));
    clickOn(frame, dialogButton("OK"));
    EXPECT_EQ(frame->getModalView(), nullptr);
    EXPECT_EQ(bankRequests(), (std::vector<int>{AudioApplicationEvent::kLoadBank, AudioApplicationEvent::kSaveBank}));
}

// A cancelled chooser asks nothing of the application; a chooser that has ended, or that ends after
// the window closed, is not taken for a request.
TEST_F(WindowShell, OnlyAWaitedChooserMakesARequest)
{
    press("Load");
    ASSERT_NE(chooserPanel(), nullptr);
    window->loadSelector->cancel();
    EXPECT_EQ(window->loadSelector, nullptr);
    EXPECT_TRUE(bankRequests().empty());

    // A chooser kept alive after it chose: its end message again is not handled.
    std::ofstream(folder / "bank.json") << "{}";
    press("Load");
    CNewFileSelector* chooser = window->loadSelector;
    chooser->remember();
    FileSelectorPanel* panel = chooserPanel();
    panel->getNameField()->setText("bank.json");
    panel->accept();
    EXPECT_EQ(bankRequests(), std::vector<int>{AudioApplicationEvent::kLoadBank});
    // (The empty document is no bank: its alert goes.)
    clickOn(frame, dialogButton("OK"));
    EXPECT_EQ(frame->getModalView(), nullptr);
    EXPECT_EQ(window->notify(chooser, CNewFileSelector::kSelectEndMessage), kMessageUnknown);
    EXPECT_EQ(bankRequests(), std::vector<int>{AudioApplicationEvent::kLoadBank});
    chooser->forget();

    // The window closes while a chooser runs: the chooser ends with it, unanswered.
    press("Save");
    chooser = window->saveSelector;
    ASSERT_NE(chooser, nullptr);
    chooser->remember();
    window->close();
    EXPECT_FALSE(chooser->isRunning());
    EXPECT_EQ(window->saveSelector, nullptr);
    EXPECT_EQ(window->presetMenu, nullptr);
    EXPECT_EQ(window->bankNameField, nullptr);
    EXPECT_EQ(window->pasteButton, nullptr);
    EXPECT_EQ(window->aboutOverlay, nullptr);
    EXPECT_EQ(window->inputValueLabel, nullptr);
    EXPECT_EQ(bankRequests(), std::vector<int>{AudioApplicationEvent::kLoadBank});
    // Reopened, the old chooser's end (as if it had chosen) is still not a request.
    ASSERT_TRUE(window->open(nullptr));
    frame = window->getFrame();
    EXPECT_EQ(window->notify(chooser, CNewFileSelector::kSelectEndMessage), kMessageUnknown);
    EXPECT_EQ(bankRequests(), std::vector<int>{AudioApplicationEvent::kLoadBank});
    chooser->forget();
    // Commands and answers on a closed window change nothing and show nothing.
    window->close();
    window->refreshPresetMenu();
    window->idle();
    window->notify(app.get(), AudioApplicationEvent::bankAnswer(AudioApplicationEvent::kLoadBank,
                                                              Result(String("x"), false)));
}

// ---- odd states -------------------------------------------------------------------------------

// An empty bank (no current program) lists nothing and divides by nothing; a menu entry beyond the
// bank selects nothing.
TEST_F(WindowShell, EmptyBankAndStaleEntries)
{
    makeBank({"A", "B", "C"});
    // The bank shrinks behind the menu's back; the menu's third entry is chosen.
    app->programBank.removeProgram(2);
    app->programBank.removeProgram(1);
    window->presetMenu->setCurrent(2);
    window->onValueChanged(window, DefaultGUIWrapper::kPresetMenuTag, 1.0f);
    EXPECT_EQ(app->currentProgram, 0);
    EXPECT_EQ(entriesOf(window->presetMenu), std::vector<std::string>{"A"});

    app->programBank.programs.items.clear();
    app->currentProgram = -1;
    window->refreshPresetMenu();
    EXPECT_EQ(window->presetMenu->getNbEntries(), 0);
    EXPECT_TRUE(dimmed(window->removeButton));
    for (int tag : {DefaultGUIWrapper::kAddTag, DefaultGUIWrapper::kRemoveTag, DefaultGUIWrapper::kRevertTag,
                    DefaultGUIWrapper::kStoreTag, DefaultGUIWrapper::kCopyTag, DefaultGUIWrapper::kPasteTag,
                    DefaultGUIWrapper::kPresetMenuTag})
        window->onValueChanged(window, tag, 1.0f);
    EXPECT_EQ(app->programBank.programs.items.getSize(), 0);
    clickOn(frame, window->presetMenu);
    clickOn(frame, window->presetMenu);
    EXPECT_EQ(frame->getModalView(), nullptr);
    window->idle();
}

// A host sets parameters from its own thread (under the application's lock, as the wrapper does)
// while the user works the window and the window opens and closes: no lock waits for another in a
// circle, and the menu, rebuilt by the idle only, shows the changes.
TEST_F(WindowShell, HostThreadChangesWhileTheUserWorks)
{
    std::atomic<bool> done(false);
    std::atomic<long> changes(0);
    std::thread host([&] {
        for (int i = 0; !done.load(); ++i)
        {
            std::lock_guard<std::recursive_mutex> lock(app->controlMutex);
            const int index = i % 25;
            const float value = (i % 11) / 10.0f;
            Parameter<float>* parameter = app->parameterAt(index);
            parameter->setNormalizedValue(value);
            if (Program* program = app->currentProgramObject())
                program->setParameter(index, value);
            app->setParameter(index, value);
            app->editor->parameterChanged(index, value);
            changes.fetch_add(1);
        }
    });
    for (int round = 0; round < 6; ++round)
    {
        for (const char* command : {"+", "Copy", "Store", "Paste", "Revert", "-"})
        {
            press(command);
            window->idle();
        }
        choosePreset(0);
        window->idle();
        window->close();
        ASSERT_TRUE(window->open(nullptr));
        frame = window->getFrame();
    }
    done = true;
    host.join();
    EXPECT_GT(changes.load(), 0);

    // A change from another thread leaves the menu's entries to the idle.
    window->onValueChanged(window, DefaultGUIWrapper::kStoreTag, 1.0f);
    window->refreshPresetMenu();
    const std::vector<std::string> stored = entriesOf(window->presetMenu);
    std::thread([&] {
        app->notify(nullptr, AudioApplicationEvent::parameterEvent(AudioApplicationEvent::kParameterSet, 22, 0.1f));
    }).join();
    EXPECT_EQ(entriesOf(window->presetMenu), stored);
    window->idle();
    std::vector<std::string> expected;
    for (const std::string& name : programNames())
        expected.push_back(name + (app->programBank.programs.items[static_cast<int>(expected.size())].modified ? "*" : ""));
    EXPECT_EQ(entriesOf(window->presetMenu), expected);
    EXPECT_NE(expected, stored);
}
