/*
 * Builds and runs the default plug-in window. A top bar holds bank file, preset and settings
 * commands; a content area holds the slave editors' panels; a bottom bar holds the knobs and menus
 * that are the master's four own controls. Bar commands are handled in onValueChanged under the
 * application's control scope. Bank loads and saves go out as events after a file chooser ends,
 * and the application's results come back through notify. Parameter changes from any thread only
 * mark the preset menu dirty; onIdle then updates the menu, the value labels and the scrolling
 * about text. Every editor in the process shares one mutex-guarded settings clipboard.
 */
#include "editor/DefaultGUIWrapper.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "application/AudioApplication.h"
#include "editor/OwnControls.h"

using namespace VSTGUI;

namespace
{
const CColor kGrey(127, 127, 127, 255);
// A white tint over the bars' black.
const CColor kBarTint(255, 255, 255, 16);
// The about layer darkens the window.
const CColor kOverlayShade(0, 0, 0, 200);

// Bar texts and the value labels; separators; the about lines.
const CFontRef kBarFont = kNormalFontSmaller;     // Arial 10
const CFontRef kSeparatorFont = kNormalFontBig;   // Arial 14
const CFontRef kAboutFont = kNormalFont;          // Arial 12

// Buttons and labels as dimmed when they do not apply.
constexpr float kDimmedAlpha = 0.4f;

const char* const kLoadFailedMessage = "The selected file is not a valid bank\nfor this plug-in.";
const char* const kSaveFailedMessage = "An error has occurred while trying to\nsave the bank.";

// A black bar at rect with its tinted inner bar (1, 1, width - 1, 23), which is returned.
CViewContainer* createBar(const CRect& rect, CViewContainer*& inner)
{
    // The inner bar is 22 high from (1, 1). On a 24-high bar this leaves a one-pixel black edge on
    // every side. The caller gets the inner bar through inner, to add its views.
    CViewContainer* bar = new CViewContainer(rect);
    bar->setBackgroundColor(kBlackCColor);
    inner = new CViewContainer(CRect(1, 1, rect.getWidth() - 1, 23));
    inner->setBackgroundColor(kBarTint);
    bar->addView(inner);
    return bar;
}

// A caption: white, centred, on nothing.
CTextLabel* createLabel(const CRect& rect, const char* text, CFontRef font)
{
    CTextLabel* label = new CTextLabel(rect, text);
    label->setFont(font);
    label->setBackColor(kTransparentCColor);
    label->setFrameColor(kTransparentCColor);
    return label;
}

// A floating value text, hidden until its knob is grabbed.
CTextLabel* createValueLabel(const CRect& rect)
{
    // The label is both hidden and fully transparent, so updateValueLabel's fade branch skips it
    // until an edit shows it.
    CTextLabel* label = new CTextLabel(rect, "");
    label->setFont(kBarFont);
    label->setBackColor(kBlackCColor);
    label->setFrameColor(kGrey);
    label->setVisible(false);
    label->setAlphaValue(0.0f);
    return label;
}

OptionMenu* createMenu(const CRect& rect, IControlListener* listener, int tag)
{
    OptionMenu* menu = new OptionMenu(rect, listener, tag, nullptr, nullptr, COptionMenu::kCheckStyle);
    menu->setBackColor(kBlackCColor);
    menu->setFrameColor(kGrey);
    menu->setFont(kBarFont);
    return menu;
}

VectorSimpleKnob* createKnob(const CRect& rect, IControlListener* listener, int tag)
{
    VectorSimpleKnob* knob = new VectorSimpleKnob(rect, listener, tag);
    knob->lineWidth = 2.0;
    return knob;
}

// Takes mouse input, fully opaque, or neither, dimmed.
void enable(CView* view, bool state)
{
    if (view == nullptr)
        return;
    view->setMouseEnabled(state);
    view->setAlphaValue(state ? 1.0f : kDimmedAlpha);
}

bool isEmpty(const String& text)
{
    // A null string counts as empty before utf8Of is asked for its text.
    return text.isNull() || utf8Of(text)[0] == '\0';
}

// The name offered for a saved bank: the bank's name as one file name, so that a name read from a
// bank file cannot point the save at another folder.
std::string saveNameOf(const String& bankName)
{
    std::string name = utf8Of(bankName);
    // Example: a bank named "Live/Set A" is offered as "Live_Set A".
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

// The clipboard and its lock live at file scope, so every editor in the process copies into and
// pastes from the same Program.
std::mutex settingsLock;
std::unique_ptr<Program> settingsBuffer;
}  // namespace

// ---- SettingsBuffer ---------------------------------------------------------------------------

void SettingsBuffer::copyFrom(const Program& program)
{
    std::lock_guard<std::mutex> guard(settingsLock);
    // The first copy takes the whole program. Later copies only overwrite values up to the shorter
    // of the two parameter counts, so the buffer's own values past that count are kept.
    if (settingsBuffer == nullptr)
    {
        settingsBuffer.reset(new Program(program));
        return;
    }
    const int count = std::min(settingsBuffer->parameters.items.getSize(), program.parameters.items.getSize());
    for (int j = 0; j < count; ++j)
        settingsBuffer->setParameter(j, program.parameters.items[j].value);
}

bool SettingsBuffer::pasteInto(Program& program)
{
    std::lock_guard<std::mutex> guard(settingsLock);
    // With nothing copied yet, the target is untouched, and false tells the caller not to apply
    // anything.
    if (settingsBuffer == nullptr)
        return false;
    // Example: a buffer of 12 values pasted into a program of 10 sets parameters 0 to 9 and
    // ignores the last two.
    const int count = std::min(settingsBuffer->parameters.items.getSize(), program.parameters.items.getSize());
    for (int j = 0; j < count; ++j)
        program.setParameter(j, settingsBuffer->parameters.items[j].value);
    return true;
}

bool SettingsBuffer::holdsProgram()
{
    std::lock_guard<std::mutex> guard(settingsLock);
    return settingsBuffer != nullptr;
}

void SettingsBuffer::clear()
{
    std::lock_guard<std::mutex> guard(settingsLock);
    settingsBuffer.reset();
}

// ---- DefaultGUIWrapper ------------------------------------------------------------------------

DefaultGUIWrapper::DefaultGUIWrapper(AudioApplication* application_, ParameterIndexMap* parameterMap_, int width_,
                                     int height_, int border_)
    : AudioApplicationEditor(application_, 4, parameterMap_, 1),
      editorRect(0, 0, width_ + 2 * border_, height_ + 2 * border_ + 46),
      inputValueLabel(nullptr),
      outputValueLabel(nullptr),
      aboutOverlay(nullptr),
      aboutTextView(nullptr),
      dialog(nullptr),
      border(border_),
      contentRect(0, 0, width_, height_),
      presetMenu(nullptr),
      loadSelector(nullptr),
      saveSelector(nullptr),
      bankNameField(nullptr),
      removeButton(nullptr),
      addButton(nullptr),
      revertButton(nullptr),
      storeButton(nullptr),
      copyButton(nullptr),
      pasteButton(nullptr),
      aboutText(application_ != nullptr ? application_->applicationInfo.about : String()),
      aboutLineCount(0),
      presetMenuDirty(false)
{
    // Example: width 400, height 300 and border 5 give a window of 410 x 356.
    width = static_cast<int32_t>(editorRect.getWidth());
    height = static_cast<int32_t>(editorRect.getHeight());
    // The count is taken once: both the about view's height and its scroll reset use
    // aboutLineCount.
    aboutLineCount = aboutText.isNull() ? 0 : aboutText.countLines();
    clearControls();
}

DefaultGUIWrapper::~DefaultGUIWrapper()
{
    // The base would take the window down after this editor's parts are gone, so a chooser or a
    // dialog still open would report to a half-destroyed editor.
    if (frame != nullptr)
        close();
}

// ---- the window -------------------------------------------------------------------------------

CTextLabel* DefaultGUIWrapper::createSeparator(int sx, int sy)
{
    // A grey "|", 3 wide and 18 high, at (sx, sy), set between groups of a bar.
    CTextLabel* separator = createLabel(CRect(sx, sy, sx + 3, sy + 18), "|", kSeparatorFont);
    separator->setFontColor(kGrey);
    return separator;
}

void DefaultGUIWrapper::createViews(CFrame* newFrame)
{
    // The application's control scope spans the whole build, covering the reads of its parameters,
    // programs and version below.
    AudioApplication::ControlScope control(application);
    newFrame->setBackgroundColor(kBlackCColor);
    const CCoord w = editorRect.getWidth();
    const CCoord h = editorRect.getHeight();
    // Right edge of the inner bars, where the right-anchored elements take their places from.
    const CCoord r = w - 1;

    // The content starts border in from the left and border + 23 from the top, and keeps
    // contentRect's size.
    CViewContainer* content = new CViewContainer(CRect(border, border + 23, contentRect.getWidth() + border,
                                                       contentRect.getHeight() + border + 23));
    content->setBackgroundColor(kTransparentCColor);
    CViewContainer* top = nullptr;
    CViewContainer* bottom = nullptr;
    CViewContainer* topBar = createBar(CRect(0, 0, w, 24), top);
    CViewContainer* bottomBar = createBar(CRect(0, h - 24, w, h), bottom);
    // The slaves build their panels into content before it joins the frame. content is added
    // first, so the bars and the later labels and overlay draw over it.
    createSlaveViews(content);
    newFrame->addView(content);
    newFrame->addView(topBar);
    newFrame->addView(bottomBar);

    // Top bar: bank, preset, settings.
    top->addView(createLabel(CRect(6, 6, 36, 17), "BANK", kBarFont));
    bankNameField = new CTextEdit(CRect(39, 3, 113, 19), this, kBankNameTag, "");
    bankNameField->setFrameColor(kGrey);
    bankNameField->setFont(kBarFont);
    bankNameField->setTextTruncateMode(kTruncateTail);
    // Immediate text change reports each keystroke as a value change, so kBankNameTag renames the
    // bank while the user types.
    bankNameField->setImmediateTextChange(true);
    top->addView(bankNameField);
    top->addView(new TextButton(CRect(117, 3, 149, 19), this, kLoadTag, "Load", CTextButton::kKickStyle));
    top->addView(new TextButton(CRect(153, 3, 185, 19), this, kSaveTag, "Save", CTextButton::kKickStyle));
    top->addView(createSeparator(189, 1));
    top->addView(createLabel(CRect(193, 6, 239, 17), "PRESET", kBarFont));
    presetMenu = createMenu(CRect(241, 3, 341, 19), this, kPresetMenuTag);
    top->addView(presetMenu);
    addButton = new TextButton(CRect(345, 3, 361, 19), this, kAddTag, "+", CTextButton::kKickStyle);
    top->addView(addButton);
    removeButton = new TextButton(CRect(365, 3, 381, 19), this, kRemoveTag, "-", CTextButton::kKickStyle);
    top->addView(removeButton);
    revertButton = new TextButton(CRect(385, 3, 425, 19), this, kRevertTag, "Revert", CTextButton::kKickStyle);
    top->addView(revertButton);
    storeButton = new TextButton(CRect(429, 3, 469, 19), this, kStoreTag, "Store", CTextButton::kKickStyle);
    top->addView(storeButton);
    top->addView(createSeparator(473, 1));
    top->addView(createLabel(CRect(479, 6, 531, 17), "SETTINGS", kBarFont));
    copyButton = new TextButton(CRect(535, 3, 571, 19), this, kCopyTag, "Copy", CTextButton::kKickStyle);
    top->addView(copyButton);
    pasteButton = new TextButton(CRect(575, 3, 611, 19), this, kPasteTag, "Paste", CTextButton::kKickStyle);
    top->addView(pasteButton);

    // Bottom bar: word size, levels, oversampling, routing, version; its controls are added last.
    bottom->addView(createLabel(CRect(7, 6, 47, 17), "64 bit", kBarFont));
    bottom->addView(createSeparator(52, 1));
    bottom->addView(createLabel(CRect(55, 6, 90, 17), "INPUT", kBarFont));
    VectorSimpleKnob* inputKnob = createKnob(CRect(91, 3, 107, 19), this, 0);
    // Right-side elements are placed from r, so they keep their distance from the right edge
    // whatever the window's width.
    bottom->addView(createLabel(CRect(r - 366, 6, r - 282, 17), "OVERSAMPLING", kBarFont));
    OptionMenu* oversamplingMenu = createMenu(CRect(r - 280, 3, r - 248, 19), this, 2);
    bottom->addView(createSeparator(static_cast<int>(r - 244), 1));
    bottom->addView(createLabel(CRect(r - 240, 6, r - 190, 17), "ROUTING", kBarFont));
    OptionMenu* routingMenu = createMenu(CRect(r - 188, 3, r - 128, 19), this, 3);
    bottom->addView(createSeparator(static_cast<int>(r - 124), 1));
    bottom->addView(createLabel(CRect(r - 120, 6, r - 75, 17), "OUTPUT", kBarFont));
    VectorSimpleKnob* outputKnob = createKnob(CRect(r - 73, 3, r - 57, 19), this, 1);
    bottom->addView(createSeparator(static_cast<int>(r - 53), 1));
    const String version = String("v ") + (application != nullptr ? formatVersion(application->applicationInfo, false)
                                                                   : String(""));
    bottom->addView(createLabel(CRect(r - 46, 6, r - 6, 17), utf8Of(version), kBarFont));

    // The value labels float over the content area, just above the bottom bar.
    inputValueLabel = createValueLabel(CRect(75, h - 44, 123, h - 28));
    outputValueLabel = createValueLabel(CRect(r - 90, h - 44, r - 42, h - 28));
    newFrame->addView(inputValueLabel);
    newFrame->addView(outputValueLabel);

    // Tags 2 and 3 are the control indices whose mapped parameters give the menus' entries.
    fillParameterMenu(oversamplingMenu, 2);
    fillParameterMenu(routingMenu, 3);
    // Without about text there is no "?" button and no overlay, and aboutOverlay stays null.
    if (!isEmpty(aboutText))
        createAbout(newFrame, top);

    // The controls join the window's list only once their menus are filled: from then on a host's
    // parameter thread may select their entries.
    CControl* bottomControls[] = {inputKnob, outputKnob, oversamplingMenu, routingMenu};
    for (CControl* control : bottomControls)
    {
        bottom->addView(control);
        // Each control is filed under its tag, 0 to 3: the four controls the constructor counted.
        storeControl(control);
    }
    setKnobMode(CKnob::kLinearMode);

    // Each control shows the current program's value at its mapped application index. An index
    // past the program's parameter count leaves the control as created.
    if (Program* program = application != nullptr ? application->currentProgramObject() : nullptr)
        for (int i = 0; i < getNumControls(); ++i)
        {
            int global = 0;
            if (globalIndexOf(parameterMap, i, global) && global < program->parameters.items.getSize())
                setControlValue(i, program->parameters.items[global].value);
        }
    // Fills the preset list, the bank name and the button states, then redraws the whole frame.
    refreshPresetMenu();
}

void DefaultGUIWrapper::createAbout(CFrame* newFrame, CViewContainer* topBar)
{
    const CCoord w = editorRect.getWidth();
    const CCoord h = editorRect.getHeight();
    // The "?" button is 16 wide and sits 4 in from the inner bar's right edge.
    topBar->addView(new TextButton(CRect(w - 1 - 20, 3, w - 1 - 4, 19), this, kAboutTag, "?", CTextButton::kKickStyle));
    aboutOverlay = new CViewContainer(editorRect);
    aboutOverlay->setBackgroundColor(kOverlayShade);
    aboutOverlay->setVisible(false);
    // The text view is one window height plus 16 per line. Its lines start at y = h, below the
    // visible area, so scrolling upward brings them in from the bottom. Example: h 356 with 3
    // lines gives a height of 404, with lines at 356, 372 and 388.
    aboutTextView = new CViewContainer(CRect(0, 0, w, h + 16 * aboutLineCount));
    aboutTextView->setBackgroundColor(kTransparentCColor);
    const Array<String> lines = aboutText.splitLines();
    for (int i = 0; i < lines.size; ++i)
    {
        const int top = static_cast<int>(h + 16 * i);
        aboutTextView->addView(createLabel(CRect(0, top, w, top + 16), utf8Of(lines[i]), kAboutFont));
    }
    aboutOverlay->addView(aboutTextView);
    // A click anywhere on the overlay closes it: an invisible button over all of it.
    TextButton* closer = new TextButton(editorRect, this, kAboutTag, "", CTextButton::kKickStyle);
    // An alpha just above zero keeps the closer practically invisible over the text.
    closer->setAlphaValue(0.0001f);
    aboutOverlay->addView(closer);
    // Added last, so the overlay lies over every earlier view of the frame.
    newFrame->addView(aboutOverlay);
}

void DefaultGUIWrapper::fillParameterMenu(OptionMenu* menu, int controlIndex)
{
    if (menu == nullptr)
        return;
    int global = 0;
    const ParameterStepped<float>* stepped =
        application != nullptr && globalIndexOf(parameterMap, controlIndex, global)
            ? dynamic_cast<const ParameterStepped<float>*>(application->parameterAt(global))
            : nullptr;
    // A control with no mapped stepped parameter gets a single "N.A." entry, so the menu is never
    // empty.
    if (stepped == nullptr)
    {
        menu->addEntry("N.A.");
        return;
    }
    // Entry i is step i, which onControlUpdated relies on when it selects getStepIndex().
    for (int i = 0; i < stepped->stepNames.size; ++i)
        menu->addEntry(utf8Of(stepped->stepNames[i]));
}

void DefaultGUIWrapper::clearControls()
{
    // The base list goes first. Each pointer below is then nulled, so no hook after closing
    // reaches a released view.
    GUIEditor::clearControls();
    // The frame releases the views; a chooser still running when the window closes is no longer
    // waited for, so its late end is not taken for a request.
    inputValueLabel = nullptr;
    outputValueLabel = nullptr;
    aboutOverlay = nullptr;
    aboutTextView = nullptr;
    dialog = nullptr;
    presetMenu = nullptr;
    loadSelector = nullptr;
    saveSelector = nullptr;
    bankNameField = nullptr;
    removeButton = nullptr;
    addButton = nullptr;
    revertButton = nullptr;
    storeButton = nullptr;
    copyButton = nullptr;
    pasteButton = nullptr;
}

// ---- the application's answers ----------------------------------------------------------------

void DefaultGUIWrapper::notify(Observable*, Event event)
{
    // Only the two bank results are handled; every other event code is ignored.
    if (event.code != AudioApplicationEvent::kLoadBank && event.code != AudioApplicationEvent::kSaveBank)
        return;
    // An event carrying no Result is ignored.
    const Result* result = AudioApplicationEvent::resultOf(event);
    if (result == nullptr)
        return;
    if (event.code == AudioApplicationEvent::kLoadBank)
    {
        // A failed load shows what the bank holds now, whatever the failure left.
        refreshPresetMenu();
        if (!result->ok)
            showAlert(kLoadFailedMessage);
    }
    else if (!result->ok)
    {
        // A save leaves the bank as it was, so only a failure needs showing.
        showAlert(kSaveFailedMessage);
    }
}

// ---- commands ---------------------------------------------------------------------------------

void DefaultGUIWrapper::onValueChanged(GUIEditor*, int tag, float value)
{
    // Kick-style buttons report 1 on press and 0 on release, and their commands run on the press
    // only. The preset menu and the bank name field act on every change.
    const bool pressed = value == 1.0f;
    switch (tag)
    {
    case kLoadTag:
        if (pressed)
            openLoadBankSelector();
        return;
    case kSaveTag:
        if (pressed)
            openSaveBankSelector();
        return;
    case kPresetMenuTag:
        selectProgram();
        return;
    case kAddTag:
        if (pressed)
            addProgram();
        return;
    case kRemoveTag:
        if (pressed)
            removeProgram();
        return;
    case kRevertTag:
        if (pressed && application != nullptr)
        {
            AudioApplication::ControlScope control(application);
            Program* program = application->currentProgramObject();
            if (program == nullptr)
                return;
            // The menu and buttons are refreshed before applyCurrentProgram, both inside the same
            // control scope.
            program->revert(true);
            refreshPresetMenu();
            application->applyCurrentProgram();
        }
        return;
    case kStoreTag:
        if (pressed && application != nullptr)
        {
            AudioApplication::ControlScope control(application);
            if (Program* program = application->currentProgramObject())
            {
                program->store();
                refreshPresetMenu();
            }
        }
        return;
    case kBankNameTag:
        if (bankNameField != nullptr && application != nullptr)
        {
            AudioApplication::ControlScope control(application);
            // Each keystroke renames the bank; the field itself is compared and reset only in
            // showBank.
            application->programBank.name = String(bankNameField->getText());
        }
        return;
    case kCopyTag:
        if (pressed)
            copySettings();
        return;
    case kPasteTag:
        if (pressed)
            pasteSettings();
        return;
    case kAboutTag:
        if (pressed)
            toggleAbout();
        return;
    case kAlertOKTag:
    // OK on an alert and Cancel on the rename dialog both just close the dialog.
    case kRenameCancelTag:
        if (pressed)
            closeDialog();
        return;
    case kRenameOKTag:
        if (pressed)
            renameProgram();
        return;
    default:
        return;
    }
}

void DefaultGUIWrapper::selectProgram()
{
    if (presetMenu == nullptr || application == nullptr)
        return;
    AudioApplication::ControlScope control(application);
    // The menu may list a bank that has since shrunk: only an entry naming a program is taken.
    const int chosen = presetMenu->getCurrentIndex(false);
    if (chosen >= 0 && chosen < application->programBank.programs.items.getSize() &&
        chosen != application->currentProgram)
        application->setCurrentProgram(chosen);
    // The menu is refreshed in every case, so an out-of-range choice is replaced by the current
    // program again.
    refreshPresetMenu();
}

void DefaultGUIWrapper::addProgram()
{
    if (application == nullptr)
        return;
    AudioApplication::ControlScope control(application);
    const Program* current = application->currentProgramObject();
    if (current == nullptr)
        return;
    ProgramBank& bank = application->programBank;
    // The new program carries the current program's values under a new name.
    Program added(*current);
    String name;
    // The first free number is taken: with "Preset 1" and "Preset 3" in the bank, the new one is
    // "Preset 2".
    for (int n = 1;; ++n)
    {
        name = String("Preset ") + std::to_string(n).c_str();
        if (!bank.containsProgramNamed(name))
            break;
    }
    added.name = name;
    // The new program is taken to be the bank's last item after put.
    bank.programs.put(added);
    const int newIndex = bank.programs.items.getSize() - 1;
    if (newIndex != application->currentProgram)
        application->setCurrentProgram(newIndex);
    refreshPresetMenu();
}

void DefaultGUIWrapper::removeProgram()
{
    if (application == nullptr)
        return;
    AudioApplication::ControlScope control(application);
    ProgramBank& bank = application->programBank;
    const int count = bank.programs.items.getSize();
    const int current = application->currentProgram;
    // The bank keeps at least one program, whatever reaches this command.
    if (count < 2 || current < 0 || current >= count)
        return;
    bank.removeProgram(current);
    // Example: removing program 2 of 4 makes program 1 current. Removing program 0 keeps index 0,
    // now the former second program.
    application->currentProgram = current > 0 ? current - 1 : 0;
    // Applied here because the current index was set directly rather than through
    // setCurrentProgram.
    application->applyCurrentProgram();
    refreshPresetMenu();
}

void DefaultGUIWrapper::copySettings()
{
    if (application == nullptr)
        return;
    AudioApplication::ControlScope control(application);
    const Program* program = application->currentProgramObject();
    if (program == nullptr)
        return;
    // Paste becomes available at once; showBank later derives the same state from holdsProgram.
    enable(pasteButton, true);
    SettingsBuffer::copyFrom(*program);
}

void DefaultGUIWrapper::pasteSettings()
{
    if (application == nullptr)
        return;
    AudioApplication::ControlScope control(application);
    Program* program = application->currentProgramObject();
    // When nothing was pasted, nothing is applied and the menu stays as it was.
    if (program == nullptr || !SettingsBuffer::pasteInto(*program))
        return;
    application->applyCurrentProgram();
    refreshPresetMenu();
}

bool DefaultGUIWrapper::aboutShown() const
{
    // The overlay counts as shown only while it is visible and not fully transparent.
    return aboutOverlay != nullptr && aboutOverlay->isVisible() && aboutOverlay->getAlphaValue() > 0.0f;
}

void DefaultGUIWrapper::toggleAbout()
{
    if (isEmpty(aboutText) || aboutOverlay == nullptr || aboutTextView == nullptr)
        return;
    // Opening and closing both reset the overlay to the whole window and move the text back below
    // the visible area, so each showing scrolls from the start.
    aboutOverlay->setViewSize(editorRect);
    aboutOverlay->setVisible(!aboutShown());
    aboutTextView->setViewSize(CRect(0, 0, editorRect.getWidth(), editorRect.getHeight() + 16 * aboutLineCount));
}

void DefaultGUIWrapper::renameProgram()
{
    // An empty name changes nothing, and the dialog still closes.
    if (application != nullptr && !isEmpty(textValueHolder.text))
    {
        AudioApplication::ControlScope control(application);
        if (Program* program = application->currentProgramObject())
        {
            // Names stay unique in the bank: a saved bank keeps only the first of two alike.
            program->name = application->programBank.uniqueProgramName(application->currentProgram,
                                                                        textValueHolder.text);
            refreshPresetMenu();
        }
    }
    closeDialog();
}

void DefaultGUIWrapper::frameCentre(int& cx, int& cy) const
{
    // Without a frame, the centre is (0, 0).
    const CPoint centre = frame != nullptr ? frame->getViewSize().getCenter() : CPoint();
    cx = static_cast<int>(centre.x);
    cy = static_cast<int>(centre.y);
}

void DefaultGUIWrapper::openRenameDialog()
{
    if (frame == nullptr || application == nullptr)
        return;
    AudioApplication::ControlScope control(application);
    const Program* program = application->currentProgramObject();
    if (program == nullptr)
        return;
    TextInputDialogBuilder builder(this, kRenameOKTag);
    builder.cancelTag = kRenameCancelTag;
    builder.cancelText = "Cancel";
    builder.threeButtons = false;
    frameCentre(builder.x, builder.y);
    builder.centred = true;
    builder.title = "RENAME PRESET";
    builder.setMessage("Change preset name to:");
    // The field's row.
    builder.lineCount += 1;
    builder.initialText = program->name;
    builder.valueHolder = &textValueHolder;
    // The holder starts with the current name, so OK without typing offers the same name to
    // uniqueProgramName.
    textValueHolder.text = program->name;
    // showDialog releases the built view if it cannot be shown.
    showDialog(builder.build());
}

void DefaultGUIWrapper::showAlert(const char* message)
{
    if (frame == nullptr)
        return;
    AlertDialogBuilder builder(this, kAlertOKTag);
    frameCentre(builder.x, builder.y);
    builder.centred = true;
    builder.title = "Error";
    builder.setMessage(message);
    showDialog(builder.build());
}

bool DefaultGUIWrapper::showDialog(CViewContainer* view)
{
    // Only one dialog shows at a time. A second one while dialog is set is released at once and
    // never shown, and so is one the frame refuses as its modal view.
    if (frame == nullptr || dialog != nullptr || !frame->setModalView(view))
    {
        view->forget();
        return false;
    }
    dialog = view;
    return true;
}

void DefaultGUIWrapper::closeDialog()
{
    CViewContainer* closing = dialog;
    // dialog is cleared first, so a close reached again during removal finds nothing. removeView
    // with true also releases the view.
    dialog = nullptr;
    if (closing != nullptr && frame != nullptr)
        frame->removeView(closing, true);
}

// ---- bank files -------------------------------------------------------------------------------

void DefaultGUIWrapper::openLoadBankSelector()
{
    CNewFileSelector* chooser = CNewFileSelector::create(frame, CNewFileSelector::kSelectFile);
    if (chooser == nullptr)
        return;
    chooser->addFileExtension(CFileExtension("JSON file", "json", "application/json"));
    chooser->setTitle("Choose a sound bank file...");
    // Waited for only once it runs: a chooser that cannot run goes at once with the reference below.
    if (chooser->run(this))
        loadSelector = chooser;
    chooser->forget();
}

void DefaultGUIWrapper::openSaveBankSelector()
{
    CNewFileSelector* chooser = CNewFileSelector::create(frame, CNewFileSelector::kSelectSaveFile);
    if (chooser == nullptr)
        return;
    chooser->addFileExtension(CFileExtension("JSON file", "json", "application/json"));
    if (application != nullptr)
    {
        AudioApplication::ControlScope control(application);
        // The bank's name is read under the control scope and offered with each '/' replaced.
        chooser->setDefaultSaveName(saveNameOf(application->programBank.name).c_str());
    }
    chooser->setTitle("Save sound bank as...");
    if (chooser->run(this))
        saveSelector = chooser;
    chooser->forget();
}

bool DefaultGUIWrapper::handleEvent(GUIEditor*, const Event& event)
{
    // Events that carry no file chooser are not handled here, and false reports that.
    CNewFileSelector* chooser = fileSelectorOf(event);
    if (chooser == nullptr)
        return false;
    const bool load = chooser == loadSelector;
    const bool save = chooser == saveSelector;
    // A chooser ends once: the stored address is not compared again (a later chooser may be given
    // the same address).
    if (load)
        loadSelector = nullptr;
    if (save)
        saveSelector = nullptr;
    const char* path = chooser->getSelectedFile(0);
    // A chooser this editor no longer waits for, or one that ended without a file, returns false
    // here.
    if ((!load && !save) || path == nullptr)
        return false;
    // The request goes to the observers; its outcome returns through notify as a kLoadBank or
    // kSaveBank result.
    notifyObservers(AudioApplicationEvent::bankRequest(load ? AudioApplicationEvent::kLoadBank
                                                            : AudioApplicationEvent::kSaveBank,
                                                       String(path)));
    return true;
}

// ---- edits, updates, idle ---------------------------------------------------------------------

void DefaultGUIWrapper::onBeginEdit(GUIEditor*, int index)
{
    // Only knobs 0 and 1 have value labels. beginEdit marks the label as editing, which
    // updateValueLabel reads at idle.
    CTextLabel* label = index == 0 ? inputValueLabel : index == 1 ? outputValueLabel : nullptr;
    if (label != nullptr)
        label->beginEdit();
}

void DefaultGUIWrapper::onEndEdit(GUIEditor*, int tag)
{
    if (tag == 0 || tag == 1)
    {
        if (CTextLabel* label = tag == 0 ? inputValueLabel : outputValueLabel)
            label->endEdit();
    }
    else if (tag == kPresetMenuTag && presetMenu != nullptr && frame != nullptr)
    {
        // The edit ends with the mouse on the menu itself (a click on the open menu): rename.
        CPoint where;
        frame->getCurrentMouseLocation(where);
        presetMenu->frameToLocal(where);
        if (presetMenu->getViewSize().pointInside(where))
            openRenameDialog();
    }
    else if (tag == kBankNameTag && bankNameField != nullptr)
    {
        bankNameField->setFrameColor(kGrey);
    }
    // Every ending edit refreshes the bank display, the window's own controls here and the slaves'
    // through onSlaveEndEdit.
    refreshPresetMenu();
}

void DefaultGUIWrapper::onSlaveEndEdit(GUIEditorSlave*, int)
{
    refreshPresetMenu();
}

void DefaultGUIWrapper::parameterChanged(int index, float value)
{
    // The base handles the change, and the menu is only marked. The host may call this off the
    // user-interface thread, and the refresh waits for idle.
    GUIEditorMaster::parameterChanged(index, value);
    presetMenuDirty.store(true);
}

void DefaultGUIWrapper::onControlUpdated(int index, float)
{
    // Runs under the editor's lock, possibly on the host's parameter thread: selections only.
    if (index == 2 || index == 3)
    {
        int global = 0;
        // getControl may give a knob, or null; dynamic_cast keeps only a menu.
        COptionMenu* menu = dynamic_cast<COptionMenu*>(getControl(index));
        const Parameter<float>* parameter =
            menu != nullptr && application != nullptr && globalIndexOf(parameterMap, index, global)
                ? application->parameterAt(global)
                : nullptr;
        if (parameter != nullptr)
            menu->setCurrent(parameter->getStepIndex(), true);
    }
    presetMenuDirty.store(true);
}

void DefaultGUIWrapper::refreshPresetMenu()
{
    showBank(true);
}

void DefaultGUIWrapper::showBank(bool wholeFrame)
{
    // The mark is cleared first, so a change that arrives during the refresh marks it again for
    // the next idle.
    presetMenuDirty.store(false);
    if (application == nullptr)
        return;
    AudioApplication::ControlScope control(application);
    const Array<Program>& programs = application->programBank.programs.items;
    const int n = programs.getSize();
    const int c = application->currentProgram;
    if (presetMenu != nullptr)
    {
        std::vector<std::string> titles;
        for (int i = 0; i < n; ++i)
            titles.push_back(utf8Of(programs[i].modified ? programs[i].name + "*" : programs[i].name));
        // wholeFrame always rebuilds the entries. Otherwise they are rebuilt only when their count
        // or any title differs.
        bool same = !wholeFrame && presetMenu->getNbEntries() == n;
        for (int i = 0; same && i < n; ++i)
            same = titles[static_cast<size_t>(i)] == presetMenu->getEntry(i)->getTitle();
        if (!same)
        {
            presetMenu->removeAllEntry();
            for (const std::string& title : titles)
                presetMenu->addEntry(title.c_str());
        }
        // An empty bank, or no current program, selects nothing.
        if (c >= 0 && c < n && (wholeFrame || !same || presetMenu->getCurrentIndex() != c))
        {
            // Example: with 4 programs and program 2 current, s = 0.25 and the value is 0.625, the
            // middle of the third entry's span, so rounding cannot land on a neighbour.
            const float s = 1.0f / static_cast<float>(n);
            presetMenu->setValueNormalized(static_cast<float>(c) * s + 0.5f * s);
        }
    }
    // Remove is enabled only with two or more programs, the same floor removeProgram checks.
    enable(removeButton, n >= 2);
    if (bankNameField != nullptr)
    {
        const char* name = utf8Of(application->programBank.name);
        // The text is set only when it differs, so an unchanged name does not reset the field.
        if (std::string(bankNameField->getText()) != name)
            bankNameField->setText(name);
    }
    const Program* current = application->currentProgramObject();
    const bool modified = current != nullptr && current->modified;
    enable(revertButton, modified);
    enable(storeButton, modified);
    enable(pasteButton, SettingsBuffer::holdsProgram());
    if (wholeFrame)
        redrawFrame();
}

void DefaultGUIWrapper::updateValueLabel(CTextLabel* label, int controlIndex)
{
    if (label == nullptr)
        return;
    // While its knob is held, the label shows the parameter's display text at full opacity.
    if (label->isEditing())
    {
        String text;
        int global = 0;
        if (application != nullptr && globalIndexOf(parameterMap, controlIndex, global))
        {
            AudioApplication::ControlScope control(application);
            if (const Parameter<float>* parameter = application->parameterAt(global))
                text = parameter->getDisplayText(false);
        }
        label->setText(utf8Of(text));
        label->setAlphaValue(1.0f);
        label->setVisible(true);
        return;
    }
    if (label->isVisible() && label->getAlphaValue() > 0.0f)
    {
        // Each idle after release keeps 75% of the alpha. From 1.0 it falls below 0.01 on the 17th
        // idle (0.75^16 is about 0.0100, 0.75^17 about 0.0075), and the label then hides.
        const float alpha = label->getAlphaValue() * 0.75f;
        label->setAlphaValue(alpha);
        label->setVisible(alpha > 0.01f);
    }
}

void DefaultGUIWrapper::scrollAbout()
{
    if (isEmpty(aboutText) || aboutTextView == nullptr || !aboutShown())
        return;
    CRect rect = aboutTextView->getViewSize();
    // The text moves one pixel up per idle. Example: with h 356 and 3 lines, the bottom starts at
    // 404 and goes below 0 on the 405th idle, when the text starts again below the window.
    rect.offset(0, -1);
    aboutTextView->setViewSize(rect, true);
    if (rect.bottom < 0)
        aboutTextView->setViewSize(CRect(0, 0, editorRect.getWidth(), editorRect.getHeight() + 16 * aboutLineCount));
}

void DefaultGUIWrapper::onIdle()
{
    // Parameters changed since the last idle (on any thread): the menu and buttons catch up here,
    // redrawing only what differs (a host's automation marks the menu at every change).
    if (presetMenuDirty.load())
        showBank(false);
    // Control 0 is the input knob and control 1 the output knob, the indices their labels follow.
    updateValueLabel(inputValueLabel, 0);
    updateValueLabel(outputValueLabel, 1);
    scrollAbout();
}
