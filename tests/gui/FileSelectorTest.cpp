// The file chooser inside the editor's window: what it lists, how it ends, and that it
// reports its end to its delegate exactly once in every case.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/gui/FileSelectorPanel.h"
#include "tests/gui/GuiTesting.h"

using namespace VSTGUI;
using namespace guitest;
namespace fs = std::filesystem;

namespace
{
// A delegate that keeps what the chooser reported.
struct Delegate : public CBaseObject
{
    // Counts end reports; every chooser in these tests must report its end exactly once.
    int ends = 0;
    std::string chosen;
    CMessageResult notify(CBaseObject* sender, const char* message) override
    {
        if (message != CNewFileSelector::kSelectEndMessage)
            return kMessageUnknown;
        ++ends;
        auto* selector = static_cast<CNewFileSelector*>(sender);
        // Cleared when nothing is selected, so a cancel after an earlier choice reads as empty.
        chosen = selector->getNumSelectedFiles() > 0 ? selector->getSelectedFile(0) : "";
        return kMessageNotified;
    }
};

class FileSelectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder is wiped first so files from an earlier run cannot show up in the listings.
        folder = fs::path(privateTempPath("chooser"));
        fs::remove_all(folder);
        fs::create_directories(folder / "sub");
        // Other.JSON checks that the extension matches in any letter case, notes.txt and
        // .hidden.json that other types and hidden files stay out, and sub that folders are
        // listed.
        std::ofstream(folder / "bank.json") << "{}";
        std::ofstream(folder / "Other.JSON") << "{}";
        std::ofstream(folder / "notes.txt") << "x";
        std::ofstream(folder / ".hidden.json") << "{}";
        std::ofstream(folder / "sub" / "inner.json") << "{}";
        frame = new CFrame(CRect(0, 0, 892, 537), &editor);
        frame->open(nullptr);
    }
    void TearDown() override
    {
        // A test that closes the frame itself sets it to null so it is not closed twice.
        if (frame != nullptr)
            frame->close();
        fs::remove_all(folder);
    }

    CNewFileSelector* start(CNewFileSelector::Style style)
    {
        // Every chooser the tests start shows JSON files only, opens in the test folder and offers
        // My Bank as the save name.
        CNewFileSelector* selector = CNewFileSelector::create(frame, style);
        selector->addFileExtension(CFileExtension("JSON file", "json", "application/json"));
        selector->setInitialDirectory(folder.c_str());
        selector->setDefaultSaveName("My Bank");
        EXPECT_TRUE(selector->run(&delegate));
        // As the editor does: it gives up its own reference; the chooser keeps itself.
        selector->forget();
        // Tests use this pointer only while the chooser runs, since the reference left is the
        // chooser's own.
        return selector;
    }

    std::vector<std::string> names(FileSelectorPanel* panel)
    {
        std::vector<std::string> shown;
        for (const auto& entry : panel->getEntries())
            shown.push_back(entry.isDirectory ? entry.name + "/" : entry.name);
        return shown;
    }

    EditorStub editor;
    Delegate delegate;
    CFrame* frame = nullptr;
    fs::path folder;
};
}  // namespace

TEST_F(FileSelectorTest, ListsFoldersThenFilesOfItsTypeAndOpensAChosenFile)
{
    CNewFileSelector* selector = start(CNewFileSelector::kSelectFile);
    FileSelectorPanel* panel = selector->getPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(frame->getTopOverlay(), panel);
    // Folders come first; files follow in byte order, which puts the upper-case Other.JSON before
    // bank.json.
    EXPECT_EQ(names(panel), (std::vector<std::string>{"../", "sub/", "Other.JSON", "bank.json"}));
    // Into the sub-folder with a double selection, and back up with "..".
    panel->select(1);
    panel->openSelected();
    EXPECT_EQ(names(panel), (std::vector<std::string>{"../", "inner.json"}));
    panel->select(0);
    panel->openSelected();
    // Compared with the resolved path, since after going up the chooser's folder equals the
    // canonical one.
    EXPECT_EQ(fs::path(panel->getFolder()), fs::canonical(folder));
    // Choosing a file by clicking its row twice.
    panel->select(3);
    panel->openSelected();
    EXPECT_EQ(delegate.ends, 1);
    EXPECT_EQ(fs::path(delegate.chosen), fs::canonical(folder) / "bank.json");
    // Ending takes the panel off the frame's top overlay.
    EXPECT_EQ(frame->getTopOverlay(), nullptr);
}

TEST_F(FileSelectorTest, SavingAddsTheExtensionAndOpeningNeedsAnExistingFile)
{
    CNewFileSelector* saving = start(CNewFileSelector::kSelectSaveFile);
    FileSelectorPanel* panel = saving->getPanel();
    EXPECT_STREQ(panel->getNameField()->getText(), "My Bank");
    // Accepting a save name adds the chooser's extension, so My Bank becomes My Bank.json; the
    // file need not exist.
    panel->accept();
    EXPECT_EQ(delegate.ends, 1);
    EXPECT_EQ(fs::path(delegate.chosen), fs::canonical(folder) / "My Bank.json");

    CNewFileSelector* opening = start(CNewFileSelector::kSelectFile);
    panel = opening->getPanel();
    panel->getNameField()->setText("absent.json");
    panel->accept();
    EXPECT_EQ(delegate.ends, 1) << "a missing file must not end an open chooser";
    panel->getNameField()->setText("sub");
    panel->accept();  // a folder name opens the folder
    EXPECT_EQ(names(panel), (std::vector<std::string>{"../", "inner.json"}));
    panel->getNameField()->setText("inner.json");
    panel->accept();
    EXPECT_EQ(delegate.ends, 2);
    EXPECT_EQ(fs::path(delegate.chosen), fs::canonical(folder) / "sub" / "inner.json");
}

TEST_F(FileSelectorTest, CancelEscapeAndClosingTheEditorEndWithoutAFile)
{
    CNewFileSelector* first = start(CNewFileSelector::kSelectFile);
    // Clicks anywhere but the chooser reach nothing else; its Cancel button ends it.
    CViewContainer* box = first->getPanel()->getBox();
    const CRect area = box->getViewSize();
    // A point near the box's bottom-right corner, where the Cancel button lies; the end report
    // carries no file.
    click(frame, area.right - 30, area.bottom - 18);
    EXPECT_EQ(delegate.ends, 1);
    EXPECT_EQ(delegate.chosen, "");

    start(CNewFileSelector::kSelectFile);
    typeKey(frame, 0, VKEY_ESCAPE);
    EXPECT_EQ(delegate.ends, 2);

    start(CNewFileSelector::kSelectFile);
    frame->close();  // the editor closes with the chooser open
    // Nulled so TearDown does not close the frame a second time.
    frame = nullptr;
    EXPECT_EQ(delegate.ends, 3);
    EXPECT_EQ(delegate.chosen, "");
}

TEST_F(FileSelectorTest, NoChooserWithoutAFrameOrWhileAnotherRuns)
{
    // Without a frame no chooser is made.
    EXPECT_EQ(CNewFileSelector::create(nullptr), nullptr);
    start(CNewFileSelector::kSelectFile);
    CNewFileSelector* second = CNewFileSelector::create(frame, CNewFileSelector::kSelectFile);
    // While the first chooser runs, a second one refuses to run; the test releases it itself.
    EXPECT_FALSE(second->run(&delegate));
    second->forget();
    typeKey(frame, 0, VKEY_ESCAPE);
    // One end only: Escape ended the first chooser, and the refused one never reported.
    EXPECT_EQ(delegate.ends, 1);
}
