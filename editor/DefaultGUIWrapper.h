#pragma once

// The equaliser's editor window: the application editor that the application builds and the VST
// wrapper opens for the host. The window is a black frame with five layers: a top bar 24 pixels
// high with the bank, preset and settings commands; the content area in which the section editors
// (the slaves) place their panels; a bottom bar 24 pixels high with the input level, oversampling,
// routing and output level controls and the version; two value labels that float above the bottom
// bar while a level knob is dragged; and the about overlay, hidden until "?" is pressed.
//
// Top-bar commands (tags of the window's own controls, outside its control list):
//   6000 "Load", 6001 "Save"          choose a bank file; the application loads or saves it when the
//                                     chooser ends (events 4 and 5) and answers at once
//   6002 preset menu                  select a program; ending an edit over the menu opens the rename
//                                     dialog
//   6003 "+", 6004 "-"                add a copy of the current program, remove the current program
//   6005 "Revert", 6006 "Store"       the current program back to its stored values, or stored
//   6007 bank name field              the bank's name, at every keystroke
//   6009 "Copy", 6010 "Paste"         the current program's values to and from a buffer shared by
//                                     every editor of the process
//   6011 "?" and the overlay          show or hide the about text
//   6012 alert "OK", 6013 rename "OK", 6014 rename "Cancel"
// Bank errors show as alerts; every dialog is the frame's modal view.
//
// Threads: the host's user-interface thread, except onControlUpdated, which runs on whichever thread
// sets a parameter through the application (under the application's control mutex, then the editor's
// lock). It only moves the menus' selection and marks the preset menu for a rebuild, which the next
// idle does: the menu's entries and the buttons are touched by the user-interface thread alone. The
// commands take the application's control mutex while they read or change the bank and programs, and
// never take it while holding the editor's lock.

#include <atomic>

#include "application/Program.h"
#include "editor/AudioApplicationEditor.h"
#include "editor/Dialogs.h"

class OptionMenu;
class TextButton;

class DefaultGUIWrapper : public AudioApplicationEditor
{
public:
    // Tags of the window's commands.
    enum CommandTag
    {
        kLoadTag = 6000,
        kSaveTag = 6001,
        kPresetMenuTag = 6002,
        kAddTag = 6003,
        kRemoveTag = 6004,
        kRevertTag = 6005,
        kStoreTag = 6006,
        kBankNameTag = 6007,
        kCopyTag = 6009,
        kPasteTag = 6010,
        kAboutTag = 6011,
        kAlertOKTag = 6012,
        kRenameOKTag = 6013,
        kRenameCancelTag = 6014
    };

    // The content area is width x height inside a frame border of `border` pixels; the window adds
    // the border on every side and the two bars: (width + 2 border) x (height + 2 border + 46).
    // 4 controls (input and output knob, oversampling and routing menu), the map of the window's own
    // controls, editor id 1. The about text is the application's.
    DefaultGUIWrapper(AudioApplication* application, ParameterIndexMap* parameterMap, int width, int height,
                      int border);
    // Takes an open window down first, while this editor's own parts still exist.
    ~DefaultGUIWrapper() override;

    using GUIEditorMaster::notify;

    // Builds the window in frame: the bars with their controls, the slaves' panels, the value labels
    // and the about overlay; knobs then follow linear drags; the controls show the current program's
    // values and the preset menu the bank.
    void createViews(VSTGUI::CFrame* frame) override;
    // The application's answers to the bank requests: a loaded bank shows; a failed load or save
    // shows an alert.
    void notify(Observable* source, Event event) override;

    // The commands of the window's own controls (table above).
    void onValueChanged(GUIEditor* source, int tag, float value) override;
    // A level knob grabbed: its value label shows.
    void onBeginEdit(GUIEditor* source, int index) override;
    // A level knob released, a preset menu edit over (rename when the mouse is on the menu), the
    // bank name's edit over; then the preset menu is rebuilt.
    void onEndEdit(GUIEditor* source, int tag) override;
    // The end of a file chooser: the chosen path goes to the application as a load or save request.
    // False for any other event, a chooser this editor is not waiting for, or one without a file.
    bool handleEvent(GUIEditor* source, const Event& event) override;
    // Forgets every view (the frame releases them) and the choosers it waits for.
    void clearControls() override;
    // Value labels fade, the about text scrolls, and a preset menu marked for a rebuild is rebuilt.
    void onIdle() override;
    // Any thread: the control of the parameter moves (see GUIEditorMaster), and the preset menu is
    // marked for a rebuild at the next idle, so a program modified by the host shows its "*" whichever
    // of its parameters moved.
    void parameterChanged(int index, float value) override;
    // Any thread: a menu's selection follows its parameter's step; the preset menu is marked for a
    // rebuild at the next idle.
    void onControlUpdated(int index, float value) override;
    // A section control released: the preset menu shows a modified program at once.
    void onSlaveEndEdit(GUIEditorSlave* slave, int index) override;

    // The menu's entries: the step names of the stepped application parameter that controlIndex
    // drives through the window's map, or the single entry "N.A.".
    void fillParameterMenu(OptionMenu* menu, int controlIndex);
    // The preset menu lists the bank ("*" after a modified program) with the current program
    // selected; "-", "Revert", "Store" and "Paste" are enabled as they apply; the bank name shows;
    // the frame is redrawn.
    void refreshPresetMenu();
    // The chooser for a bank to load, and for saving the bank (under its name).
    void openLoadBankSelector();
    void openSaveBankSelector();
    // A "|" label at (x, y, x + 3, y + 18).
    VSTGUI::CTextLabel* createSeparator(int x, int y);

    // The whole window (0, 0, W, H).
    VSTGUI::CRect editorRect;
    // The floating value texts of the level knobs; null while the window is closed.
    VSTGUI::CTextLabel* inputValueLabel;
    VSTGUI::CTextLabel* outputValueLabel;
    // The about layer and the scrolling view of its lines; only with an about text.
    VSTGUI::CViewContainer* aboutOverlay;
    VSTGUI::CViewContainer* aboutTextView;
    // The dialog shown now, null when none.
    VSTGUI::CViewContainer* dialog;
    // Frame border around the content area.
    int border;
    // The content area's size as given: (0, 0, width, height).
    VSTGUI::CRect contentRect;
    OptionMenu* presetMenu;
    // The choosers this editor waits for; only compared with a chooser that ends, never used.
    VSTGUI::CNewFileSelector* loadSelector;
    VSTGUI::CNewFileSelector* saveSelector;
    VSTGUI::CTextEdit* bankNameField;
    TextButton* removeButton;
    TextButton* addButton;
    TextButton* revertButton;
    TextButton* storeButton;
    TextButton* copyButton;
    TextButton* pasteButton;
    // The text typed into the rename dialog.
    TextInputDialogValueHolder::Listener textValueHolder;
    // The application's about text and its number of lines (0 without a text).
    String aboutText;
    long aboutLineCount;

private:
    // The about overlay: the "?" button in the top bar, and the layer with the lines below the window.
    void createAbout(VSTGUI::CFrame* frame, VSTGUI::CViewContainer* topBar);
    // The commands.
    void selectProgram();
    void addProgram();
    void removeProgram();
    void copySettings();
    void pasteSettings();
    void toggleAbout();
    void renameProgram();
    void openRenameDialog();
    // An alert titled "Error" with message, centred in the window.
    void showAlert(const char* message);
    // Shows view as the window's dialog (the frame's modal view); false, the view released, when
    // there is no window or another dialog is shown.
    bool showDialog(VSTGUI::CViewContainer* view);
    void closeDialog();
    // The value label of level knob controlIndex: shows its parameter's value while the knob is
    // held, then fades.
    void updateValueLabel(VSTGUI::CTextLabel* label, int controlIndex);
    void scrollAbout();
    // refreshPresetMenu; with wholeFrame clear (the idle's catching up) only what differs changes,
    // and the frame is not redrawn as a whole.
    void showBank(bool wholeFrame);
    // The centre of the window's frame, in whole pixels.
    void frameCentre(int& x, int& y) const;
    bool aboutShown() const;

    // Set by parameter changes from any thread; the idle rebuilds the preset menu.
    std::atomic<bool> presetMenuDirty;
};

// The values of "Copy", shared by every editor of the process (null before the first Copy; freed
// when the library is unloaded). Guarded by a lock of its own, taken inside an application's control
// mutex, never around it.
class SettingsBuffer
{
public:
    // The buffer becomes a copy of program's values (and name), or takes its values where it has
    // records.
    static void copyFrom(const Program& program);
    // program's first values take the buffer's (as many as both have; each marks program modified);
    // false, nothing changed, when nothing was copied yet.
    static bool pasteInto(Program& program);
    static bool holdsProgram();
    // Empties the buffer (tests).
    static void clear();
};
