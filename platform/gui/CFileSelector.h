// A file chooser drawn inside the editor's own window (no window of the desktop): a list
// of folders and of the files that match its file types, a name field and Open/Save and
// Cancel buttons. It runs without blocking: run() shows it and returns; when the user
// chooses or cancels, it sends kSelectEndMessage to its delegate and takes itself down. It
// keeps itself alive until then.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/GuiBase.h"

namespace VSTGUI
{
class CFrame;
class FileSelectorPanel;

// A file type: "JSON file", "json", "application/json".
class CFileExtension
{
public:
    CFileExtension(const char* description, const char* extension, const char* mimeType = nullptr, int32 macType = 0);
    const std::string& getDescription() const { return description; }
    const std::string& getExtension() const { return extension; }
    const std::string& getMimeType() const { return mimeType; }

private:
    std::string description;
    std::string extension;
    std::string mimeType;
};

class CNewFileSelector : public CBaseObject
{
public:
    enum Style
    {
        kSelectFile = 0,
        kSelectSaveFile,
        kSelectDirectory,
    };

    // A chooser shown in frame; null without a frame.
    static CNewFileSelector* create(CFrame* frame = nullptr, Style style = kSelectFile);

    // Shows the chooser; delegate gets notify(this, kSelectEndMessage) when it ends. False
    // when it already runs or its frame has another chooser or menu open.
    bool run(CBaseObject* delegate);
    // Ends it as cancelled (the delegate is told).
    void cancel();

    void setTitle(const char* title);
    // The folder shown first (default: the user's home folder).
    void setInitialDirectory(const char* path);
    void setDefaultSaveName(const char* name);
    void setDefaultExtension(const CFileExtension& extension);
    void addFileExtension(const CFileExtension& extension);
    void setAllowMultiFileSelection(bool) {}

    int32 getNumSelectedFiles() const { return static_cast<int32>(selected.size()); }
    // The chosen path, null when there is none at index.
    const char* getSelectedFile(uint32 index) const;
    bool isRunning() const { return panel != nullptr; }
    Style getStyle() const { return style; }
    const std::string& getTitle() const { return title; }
    const std::vector<CFileExtension>& getExtensions() const { return extensions; }
    const std::string& getInitialDirectory() const { return initialDirectory; }
    const std::string& getDefaultSaveName() const { return defaultSaveName; }
    // The shown panel (tests drive it), null while not running.
    FileSelectorPanel* getPanel() const { return panel; }

    // The message of the end of a run, compared by address.
    static const char* const kSelectEndMessage;

    // Called by the panel: the user chose path, or cancelled (empty path).
    void finish(const std::string& path);
    // Called by the panel when the frame takes it down (the editor closed).
    void panelGone(FileSelectorPanel* gone);

private:
    CNewFileSelector(CFrame* frame, Style style);

    CFrame* frame;
    Style style;
    std::string title;
    std::string initialDirectory;
    std::string defaultSaveName;
    std::vector<CFileExtension> extensions;
    std::vector<std::string> selected;
    CBaseObject* delegate = nullptr;
    FileSelectorPanel* panel = nullptr;
};
}  // namespace VSTGUI
