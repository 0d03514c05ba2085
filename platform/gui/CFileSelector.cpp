/*
 * Runs a file chooser as an overlay inside the editor's frame rather than a desktop window.
 * CNewFileSelector holds the settings and the result; run() builds a FileSelectorPanel and pushes
 * it onto the frame, and the panel lists a folder through FileListView. The panel reports back
 * through finish() when the user chooses or cancels, or through panelGone() when the frame
 * destroys it first. Either path notifies the delegate once, then calls forget() to balance the
 * remember() in run(). The selector and its panel point at each other, and each clears its side
 * before the other can call back.
 */
#include "platform/gui/CFileSelector.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/gui/CFrame.h"
#include "platform/gui/Controls.h"
#include "platform/gui/FileSelectorPanel.h"

namespace fs = std::filesystem;

namespace VSTGUI
{
// Delegates compare the pointer they receive against this one, so the text itself is never
// inspected.
const char* const CNewFileSelector::kSelectEndMessage = "CNewFileSelector Select End Message";

// Null strings become empty strings. The mac type argument is ignored.
CFileExtension::CFileExtension(const char* description, const char* extension, const char* mimeType, int32)
    : description(description != nullptr ? description : ""),
      extension(extension != nullptr ? extension : ""),
      mimeType(mimeType != nullptr ? mimeType : "")
{
}

CNewFileSelector* CNewFileSelector::create(CFrame* frame, Style style)
{
    return frame != nullptr ? new CNewFileSelector(frame, style) : nullptr;
}

CNewFileSelector::CNewFileSelector(CFrame* frame, Style style) : frame(frame), style(style)
{
    // HOME is used only when it is an absolute path; an unset or relative value falls back to the
    // root folder.
    const char* home = std::getenv("HOME");
    initialDirectory = home != nullptr && home[0] == '/' ? home : "/";
}

void CNewFileSelector::setTitle(const char* newTitle)
{
    title = newTitle != nullptr ? newTitle : "";
}

void CNewFileSelector::setInitialDirectory(const char* path)
{
    // A null or relative path is ignored, so the previous initial folder stays.
    if (path != nullptr && path[0] == '/')
        initialDirectory = path;
}

void CNewFileSelector::setDefaultSaveName(const char* name)
{
    defaultSaveName = name != nullptr ? name : "";
}

void CNewFileSelector::setDefaultExtension(const CFileExtension& extension)
{
    // Put first because a save that lacks a matching extension gets the first extension appended;
    // a later call displaces an earlier default.
    extensions.insert(extensions.begin(), extension);
}

void CNewFileSelector::addFileExtension(const CFileExtension& extension)
{
    extensions.push_back(extension);
}

const char* CNewFileSelector::getSelectedFile(uint32 index) const
{
    return index < selected.size() ? selected[index].c_str() : nullptr;
}

bool CNewFileSelector::run(CBaseObject* newDelegate)
{
    // Refuses when already running, when there is no open frame, or when another overlay (another
    // chooser or a menu) is on top.
    if (panel != nullptr || frame == nullptr || !frame->isOpen() || frame->getTopOverlay() != nullptr)
        return false;
    // A new run starts with no selection, so a cancelled run reports zero selected files.
    selected.clear();
    delegate = newDelegate;
    panel = new FileSelectorPanel(this, frame->getViewSize());
    // Alive until the end is reported, whoever else lets go of it.
    remember();
    frame->pushOverlay(panel);
    return true;
}

void CNewFileSelector::cancel()
{
    if (panel != nullptr)
        finish(std::string());
}

void CNewFileSelector::finish(const std::string& path)
{
    if (panel == nullptr)
        return;
    // Holds a reference so that the forget() at the end cannot destroy this object while the
    // function is still running.
    SharedPointer<CNewFileSelector> keep(this);
    FileSelectorPanel* closing = panel;
    // Cleared before the overlay is removed, so any panelGone() call made while the panel is
    // destroyed returns early and the delegate is told only once.
    panel = nullptr;
    closing->detachSelector();
    frame->removeOverlay(closing);
    // An empty path means cancelled, and leaves the selection empty.
    if (!path.empty())
        selected.assign(1, path);
    if (delegate != nullptr)
        delegate->notify(this, kSelectEndMessage);
    delegate = nullptr;
    forget();
}

void CNewFileSelector::panelGone(FileSelectorPanel* gone)
{
    // Ignores a panel that is not the current one, including every call made after finish() has
    // already cleared it.
    if (panel != gone || panel == nullptr)
        return;
    SharedPointer<CNewFileSelector> keep(this);
    panel = nullptr;
    if (delegate != nullptr)
        delegate->notify(this, kSelectEndMessage);
    delegate = nullptr;
    forget();
}

// ---- the panel ----------------------------------------------------------------------------

namespace
{
constexpr CCoord kRowHeight = 16;
// Tags let valueChanged tell the controls apart.
constexpr int32 kAcceptTag = 1;
constexpr int32 kCancelTag = 2;
constexpr int32 kNameTag = 3;

bool endsWithExtension(const std::string& name, const std::string& extension)
{
    // Needs at least one character before the dot: "a.json" (6 > 5) can match "json", while
    // ".json" (5) cannot. An empty extension never matches.
    if (extension.empty() || name.size() <= extension.size() + 1)
        return false;
    const std::string tail = name.substr(name.size() - extension.size() - 1);
    if (tail[0] != '.')
        return false;
    // Compared case-insensitively, so "PRESET.JSON" matches "json".
    for (size_t i = 0; i < extension.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(tail[i + 1])) != std::tolower(static_cast<unsigned char>(extension[i])))
            return false;
    return true;
}
}  // namespace

// The list of the current folder's entries.
class FileListView : public CView
{
public:
    FileListView(const CRect& size, FileSelectorPanel* panel) : CView(size), panel(panel) {}

    void draw(CDrawContext* context) override
    {
        context->setFillColor(CColor(16, 16, 16, 255));
        context->drawRect(size, kDrawFilled);
        context->setFrameColor(kGreyCColor);
        context->setLineWidth(1);
        context->setDrawMode(kAliasing);
        context->drawRect(size, kDrawStroked);
        context->saveGlobalState();
        // Clips to the list so that long rows and the last partial row cannot draw outside it.
        context->setClipRect(size);
        context->setFont(kNormalFontSmaller);
        const auto& entries = panel->getEntries();
        for (int32 row = 0; row < visibleRows(); ++row)
        {
            const int32 index = firstRow + row;
            if (index >= static_cast<int32>(entries.size()))
                break;
            const CRect rowRect(size.left + 2, size.top + 2 + row * kRowHeight, size.right - 2,
                                size.top + 2 + (row + 1) * kRowHeight);
            if (index == panel->getSelectedIndex())
            {
                context->setFillColor(CColor(90, 90, 90, 255));
                context->drawRect(rowRect, kDrawFilled);
            }
            const FileSelectorPanel::Entry& entry = entries[static_cast<size_t>(index)];
            context->setFontColor(entry.isDirectory ? CColor(200, 200, 120, 255) : kWhiteCColor);
            CRect textRect = rowRect;
            textRect.left += 4;
            // Folders are drawn with a trailing slash and in a yellowish colour to set them apart
            // from files.
            const std::string shown = entry.isDirectory ? entry.name + "/" : entry.name;
            context->drawString(shown.c_str(), textRect, kLeftText, true, kTruncateTail);
        }
        context->restoreGlobalState();
        setDirty(false);
    }

    // Rows that fit inside the 2-pixel padding, at least one: a height of 200 gives (196) / 16 =
    // 12 rows.
    int32 visibleRows() const { return std::max<int32>(1, static_cast<int32>((size.getHeight() - 4) / kRowHeight)); }

    int32 rowAt(const CPoint& where) const
    {
        const int32 row = static_cast<int32>((where.y - size.top - 2) / kRowHeight);
        const int32 index = firstRow + row;
        // Returns -1 for points past the last entry, so callers can ignore empty space.
        return row >= 0 && index < static_cast<int32>(panel->getEntries().size()) ? index : -1;
    }

    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override
    {
        const int32 index = rowAt(where);
        if (index < 0)
            return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        // Clicking the row that is already selected opens it, like a double-click.
        const bool again = index == panel->getSelectedIndex();
        panel->select(index);
        if (buttons.isDoubleClick() || again)
            panel->openSelected();
        // Clicks are consumed even on empty space, so they never reach views under the panel.
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }

    bool onWheel(const CPoint&, const float& distance, const CButtonState&) override
    {
        // Each wheel step moves three rows; a positive distance scrolls toward the top.
        scrollTo(firstRow - static_cast<int32>(std::lround(distance * 3)));
        return true;
    }

    void scrollTo(int32 row)
    {
        const int32 count = static_cast<int32>(panel->getEntries().size());
        // Keeps a full page shown where possible: with 30 entries and 12 visible rows, the first
        // row stays within 0..18.
        const int32 clamped = std::max(0, std::min(row, std::max(0, count - visibleRows())));
        if (clamped != firstRow)
        {
            firstRow = clamped;
            invalid();
        }
    }

    void showRow(int32 index)
    {
        if (index < firstRow)
            scrollTo(index);
        else if (index >= firstRow + visibleRows())
            scrollTo(index - visibleRows() + 1);
        // Redraws even without scrolling, because the highlighted row has changed.
        invalid();
    }

    void reset()
    {
        firstRow = 0;
        invalid();
    }

private:
    FileSelectorPanel* panel;
    int32 firstRow = 0;
};

FileSelectorPanel::FileSelectorPanel(CNewFileSelector* selector, const CRect& frameSize)
    : CViewContainer(frameSize), selector(selector)
{
    // Covers the whole frame with a translucent black layer, which dims the editor and catches
    // clicks beside the box.
    setBackgroundColor(CColor(0, 0, 0, 160));
    // The box is at most 520×360, keeps 4 pixels of margin on each side, and is centred. An
    // 800×600 frame puts it at (140, 120).
    const CCoord width = std::min<CCoord>(frameSize.getWidth() - 8, 520);
    const CCoord height = std::min<CCoord>(frameSize.getHeight() - 8, 360);
    const CCoord left = std::floor((frameSize.getWidth() - width) / 2);
    const CCoord top = std::floor((frameSize.getHeight() - height) / 2);
    box = new CViewContainer(CRect(left, top, left + width, top + height));
    box->setBackgroundColor(CColor(32, 32, 32, 255));
    addView(box);

    const bool saving = selector->getStyle() == CNewFileSelector::kSelectSaveFile;
    std::string heading = selector->getTitle();
    if (heading.empty())
        heading = saving ? "Save file" : "Open file";
    CTextLabel* titleLabel = new CTextLabel(CRect(8, 4, width - 8, 22), heading.c_str());
    titleLabel->setFont(kNormalFont);
    titleLabel->setBackColor(kTransparentCColor);
    titleLabel->setFrameColor(kTransparentCColor);
    box->addView(titleLabel);

    folderLabel = new CTextLabel(CRect(8, 24, width - 8, 40));
    folderLabel->setFont(kNormalFontSmaller);
    folderLabel->setHoriAlign(kLeftText);
    // Cuts the path at its head, so the deepest folder names stay visible.
    folderLabel->setTextTruncateMode(kTruncateHead);
    folderLabel->setFontColor(CColor(200, 200, 200, 255));
    folderLabel->setBackColor(kTransparentCColor);
    folderLabel->setFrameColor(kTransparentCColor);
    box->addView(folderLabel);

    const CCoord listBottom = height - 60;
    list = new FileListView(CRect(8, 44, width - 8, std::max<CCoord>(60, listBottom)), this);
    box->addView(list);

    nameField = new CTextEdit(CRect(8, height - 52, width - 8, height - 34), this, kNameTag,
                              saving ? selector->getDefaultSaveName().c_str() : "");
    nameField->setFont(kNormalFontSmaller);
    nameField->setHoriAlign(kLeftText);
    nameField->setTextInset(CPoint(4, 0));
    nameField->setBackColor(kBlackCColor);
    nameField->setFrameColor(kGreyCColor);
    // Passes every keystroke to the field at once, so accept() reads the typed text without
    // waiting for the edit to end.
    nameField->setImmediateTextChange(true);
    box->addView(nameField);

    std::string filter;
    for (const CFileExtension& extension : selector->getExtensions())
    {
        if (!filter.empty())
            filter += ", ";
        // Builds a line such as "JSON file (*.json), Text (*.txt)" for display only; the filtering
        // is done by matches().
        filter += extension.getDescription() + " (*." + extension.getExtension() + ")";
    }
    CTextLabel* filterLabel = new CTextLabel(CRect(8, height - 28, width - 120, height - 8), filter.c_str());
    filterLabel->setFont(kNormalFontSmaller);
    filterLabel->setHoriAlign(kLeftText);
    filterLabel->setFontColor(CColor(200, 200, 200, 255));
    filterLabel->setBackColor(kTransparentCColor);
    filterLabel->setFrameColor(kTransparentCColor);
    box->addView(filterLabel);

    acceptButton = makeButton(CRect(width - 110, height - 28, width - 60, height - 8), saving ? "Save" : "Open", kAcceptTag);
    box->addView(acceptButton);
    box->addView(makeButton(CRect(width - 56, height - 28, width - 8, height - 8), "Cancel", kCancelTag));

    showFolder(selector->getInitialDirectory());
}

FileSelectorPanel::~FileSelectorPanel()
{
    // Reached while still attached only when the frame destroys the panel itself, such as when the
    // editor closes. The selector must then be told.
    if (selector != nullptr)
        selector->panelGone(this);
}

CTextButton* FileSelectorPanel::makeButton(const CRect& rect, const char* title, int32 tag)
{
    CTextButton* button = new CTextButton(rect, this, tag, title);
    button->setFont(kNormalFontSmaller);
    button->setTextColor(kWhiteCColor);
    button->setTextColorHighlighted(kRedCColor);
    button->setFrameColor(kGreyCColor);
    button->setFrameColorHighlighted(kRedCColor);
    button->setRoundRadius(0);
    // The false flag adopts the reference that create() returned, and both button states share
    // this single gradient.
    SharedPointer<CGradient> face(CGradient::create(0, 1, CColor(40, 40, 40, 255), kBlackCColor), false);
    button->setGradient(face);
    button->setGradientHighlighted(face);
    return button;
}

bool FileSelectorPanel::matches(const std::string& name) const
{
    // With no file types set, every file matches.
    if (selector == nullptr || selector->getExtensions().empty())
        return true;
    for (const CFileExtension& extension : selector->getExtensions())
        if (endsWithExtension(name, extension.getExtension()))
            return true;
    return false;
}

void FileSelectorPanel::showFolder(const std::string& path)
{
    std::error_code error;
    // Resolves "." and ".." in the path. A path that fails to resolve, or is not a folder, shows
    // the root instead.
    fs::path folder = fs::weakly_canonical(fs::path(path), error);
    if (error || !fs::is_directory(folder, error))
        folder = fs::path("/");
    folderPath = folder.string();
    entries.clear();
    // The root has no relative part, so it gets no ".." entry.
    if (folder.has_relative_path())
        entries.push_back({"..", true});
    std::vector<Entry> folders, files;
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error))
    {
        const std::string name = it->path().filename().string();
        // Hidden names, those starting with a dot, are never listed.
        if (name.empty() || name[0] == '.')
            continue;
        std::error_code kindError;
        if (it->is_directory(kindError))
            folders.push_back({name, true});
        else if (selector != nullptr && selector->getStyle() != CNewFileSelector::kSelectDirectory && matches(name))
            files.push_back({name, false});
    }
    // Sorting compares bytes, so it is case-sensitive ("B" comes before "a"). Folders come first,
    // then files.
    auto byName = [](const Entry& a, const Entry& b) { return a.name < b.name; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    entries.insert(entries.end(), folders.begin(), folders.end());
    entries.insert(entries.end(), files.begin(), files.end());
    // Index -1 means nothing is selected; a new folder starts without a selection and scrolled to
    // the top.
    selectedIndex = -1;
    folderLabel->setText(folderPath.c_str());
    list->reset();
}

void FileSelectorPanel::select(int32 index)
{
    if (index < 0 || index >= static_cast<int32>(entries.size()))
        return;
    selectedIndex = index;
    // Selecting a file copies its name into the name field, while selecting a folder leaves the
    // field untouched.
    if (!entries[static_cast<size_t>(index)].isDirectory)
        nameField->setText(entries[static_cast<size_t>(index)].name.c_str());
    list->showRow(index);
}

void FileSelectorPanel::openSelected()
{
    if (selectedIndex < 0 || selectedIndex >= static_cast<int32>(entries.size()))
        return;
    // Copied rather than referenced, because showFolder() clears entries and a reference would
    // then dangle.
    const Entry entry = entries[static_cast<size_t>(selectedIndex)];
    if (entry.isDirectory)
        showFolder(entry.name == ".." ? fs::path(folderPath).parent_path().string()
                                      : (fs::path(folderPath) / entry.name).string());
    else
        accept();
}

void FileSelectorPanel::accept()
{
    if (selector == nullptr)
        return;
    const std::string typed = nameField->getText();
    // An empty field chooses the current folder in directory mode and does nothing otherwise.
    if (typed.empty())
    {
        if (selector->getStyle() == CNewFileSelector::kSelectDirectory)
            selector->finish(folderPath);
        return;
    }
    // An absolute typed path is used as is; a relative one is joined to the shown folder.
    fs::path chosen = typed[0] == '/' ? fs::path(typed) : fs::path(folderPath) / typed;
    std::error_code error;
    // A typed folder name is opened instead of chosen, and the field is cleared.
    if (fs::is_directory(chosen, error))
    {
        showFolder(chosen.string());
        nameField->setText("");
        return;
    }
    if (selector->getStyle() == CNewFileSelector::kSelectSaveFile)
    {
        // Saving does not check whether the file exists. A name that matches no type gets the
        // first extension, so "preset" becomes "preset.json", while "preset.JSON" is kept as
        // typed.
        if (!selector->getExtensions().empty() && !matches(chosen.filename().string()))
            chosen += "." + selector->getExtensions().front().getExtension();
        selector->finish(chosen.string());
        return;
    }
    // When opening, only an existing regular file ends the run; any other name leaves the panel
    // open.
    if (fs::is_regular_file(chosen, error))
        selector->finish(chosen.string());
}

void FileSelectorPanel::valueChanged(CControl* control)
{
    if (selector == nullptr)
        return;
    // Acts only when a button reaches its maximum value, that is, on the press. Changes to the
    // name field (kNameTag) are ignored.
    if (control->getTag() == kAcceptTag && control->getValue() == control->getMax())
        accept();
    else if (control->getTag() == kCancelTag && control->getValue() == control->getMax())
        selector->finish(std::string());
}

int32 FileSelectorPanel::onKeyDown(VstKeyCode& key)
{
    // Returns -1 once detached so the frame can pass the key on; while attached every key is
    // consumed, so none reaches the editor under the panel.
    if (selector == nullptr)
        return -1;
    if (key.virt == VKEY_ESCAPE)
    {
        selector->finish(std::string());
        return 1;
    }
    if (key.virt == VKEY_RETURN || key.virt == VKEY_ENTER)
    {
        // Return opens a selected folder. Otherwise it accepts what the name field holds.
        if (selectedIndex >= 0 && entries[static_cast<size_t>(selectedIndex)].isDirectory)
            openSelected();
        else
            accept();
        return 1;
    }
    if (key.virt == VKEY_UP || key.virt == VKEY_DOWN)
    {
        const int32 count = static_cast<int32>(entries.size());
        if (count > 0)
        {
            // With nothing selected, either arrow selects the first entry. Movement is clamped at
            // both ends of the list.
            const int32 next = selectedIndex < 0 ? 0 : selectedIndex + (key.virt == VKEY_UP ? -1 : 1);
            select(std::max(0, std::min(count - 1, next)));
        }
        return 1;
    }
    return 1;
}
}  // namespace VSTGUI
