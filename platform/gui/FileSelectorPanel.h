// The view of a running file chooser: it covers the frame (dimming it) and holds the box
// with the folder's entries, the name field and the buttons. Tests drive it through the
// operations below as the user would through the mouse and keys.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/CControl.h"
#include "platform/gui/CFileSelector.h"

namespace VSTGUI
{
class CTextButton;
class CTextEdit;
class CTextLabel;
class FileListView;

class FileSelectorPanel : public CViewContainer, public IControlListener
{
public:
    struct Entry
    {
        std::string name;
        bool isDirectory;
    };

    FileSelectorPanel(CNewFileSelector* selector, const CRect& frameSize);
    // Tells a chooser still running that its panel went (the frame closed).
    ~FileSelectorPanel() override;

    // Shows a folder: ".." first (but at the root), then its folders, then the files of the
    // chooser's types, each group by name; hidden entries are left out.
    void showFolder(const std::string& path);
    const std::string& getFolder() const { return folderPath; }
    const std::vector<Entry>& getEntries() const { return entries; }
    int32 getSelectedIndex() const { return selectedIndex; }
    // Selects an entry (a file's name goes into the name field).
    void select(int32 index);
    // Opens the selected folder, or accepts the selected file.
    void openSelected();
    // Accepts the name in the field: a folder is opened; a file ends the chooser (when
    // saving, the first file type's extension is added to a name without one; when opening,
    // only an existing file is accepted).
    void accept();
    CTextEdit* getNameField() const { return nameField; }
    CTextButton* getAcceptButton() const { return acceptButton; }
    CViewContainer* getBox() const { return box; }

    void valueChanged(CControl* control) override;
    int32 onKeyDown(VstKeyCode& keyCode) override;
    // The chooser ended: the panel no longer reports to it.
    void detachSelector() { selector = nullptr; }

private:
    bool matches(const std::string& name) const;
    CTextButton* makeButton(const CRect& rect, const char* title, int32 tag);

    CNewFileSelector* selector;
    CViewContainer* box = nullptr;
    CTextLabel* folderLabel = nullptr;
    FileListView* list = nullptr;
    CTextEdit* nameField = nullptr;
    CTextButton* acceptButton = nullptr;
    std::string folderPath;
    std::vector<Entry> entries;
    int32 selectedIndex = -1;
};
}  // namespace VSTGUI
