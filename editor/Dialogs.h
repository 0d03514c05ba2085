#pragma once

// The editor's dialogs: views drawn inside the plug-in window, never windows of the desktop. A
// builder makes the view of one dialog: AlertDialogBuilder a title, a message and one button,
// ConfirmDialogBuilder two or three buttons, TextInputDialogBuilder a text field above them. A
// builder is a short-lived value on its caller's stack: the caller sets its fields, asks it for the
// view and discards it, then shows the view as the frame's modal view and takes it down itself when
// one of the buttons reports to the listener.
//
// Layout of a dialog of w x h pixels: a black box with a grey one-pixel border; the title in red at
// the top (0, 4, w, 20); message line i at (16, 24 + 16 i); the button row at y = 16 x line count
// + 40. Without a fixed size, w is the widest message line + 32 (at least a button + 32) and h is
// 16 x line count + button height + 56.
//
// User-interface thread.

#include "foundation/String.h"
#include "platform/gui/vstgui.h"

class DialogBuilder
{
public:
    virtual ~DialogBuilder() {}

    // The complete dialog view: box, texts, controls, able to take the keyboard focus. The caller
    // owns it until it hands it to the frame.
    virtual VSTGUI::CViewContainer* build();
    // The empty box at its place.
    virtual VSTGUI::CViewContainer* createDialogView() = 0;
    // Title and message lines.
    virtual void addText(VSTGUI::CViewContainer* dialogView) = 0;
    // Buttons and fields.
    virtual void addControls(VSTGUI::CViewContainer* dialogView) = 0;
};

// A title, a message and one button.
class AlertDialogBuilder : public DialogBuilder
{
public:
    // listener receives the buttons' value changes; okTag is the tag of the first button.
    AlertDialogBuilder(VSTGUI::IControlListener* listener, int okTag);

    // Stores the message and measures it: the line count becomes the number of its lines ("\n"
    // separated; none for an empty message) and the message width grows to its widest line in the
    // message font (it never shrinks). Returns this builder.
    AlertDialogBuilder& setMessage(const String& message);

    VSTGUI::CViewContainer* createDialogView() override;
    void addText(VSTGUI::CViewContainer* dialogView) override;
    // One button, centred on the button row.
    void addControls(VSTGUI::CViewContainer* dialogView) override;

    // Pixels; -1: computed from the message (width) and the line count (height).
    int width;
    int height;
    // The box's top-left corner in the frame, or its centre when centred is set.
    int x;
    int y;
    bool centred;
    int buttonWidth;
    // Also the height reserved for the button row.
    int buttonHeight;
    int okTag;
    String title;
    String message;
    String okText;
    VSTGUI::IControlListener* listener;
    // Widest message line in pixels.
    int messageWidth;
    // Rows of the body; the caller may raise it to reserve rows.
    int lineCount;
    VSTGUI::CFontRef messageFont;
    VSTGUI::CFontRef titleFont;
    VSTGUI::CFontRef buttonFont;

protected:
    // A button of the dialogs' look with text and tag at (left, top), buttonWidth x buttonHeight.
    void addButton(VSTGUI::CViewContainer* dialogView, VSTGUI::CCoord left, VSTGUI::CCoord top, const String& text,
                   int tag);
};

// OK and Cancel, and optionally a third button between them.
class ConfirmDialogBuilder : public AlertDialogBuilder
{
public:
    // Cancel and third tags -1 (a tag no command answers) until the caller sets them.
    ConfirmDialogBuilder(VSTGUI::IControlListener* listener, int okTag);

    // OK left and Cancel right of the centre, 4 pixels apart; with three buttons OK and Cancel move
    // out by half a button and the third sits centred.
    void addControls(VSTGUI::CViewContainer* dialogView) override;

    int cancelTag;
    int thirdTag;
    bool threeButtons;
    String cancelText;
    String thirdText;
};

class TextInputDialogValueHolder
{
public:
    // Listens to a dialog's text field and keeps the text it last reported.
    class Listener : public VSTGUI::IControlListener
    {
    public:
        Listener() {}
        ~Listener() override {}

        // The held text becomes the text of control (a text field; other controls change nothing).
        void valueChanged(VSTGUI::CControl* control) override;

        // Null until a field reports or the owner sets it.
        String text;
    };
};

// A text field on the row below the message, then the buttons of ConfirmDialogBuilder. The caller
// raises the line count by one after setMessage to reserve the field's row.
class TextInputDialogBuilder : public ConfirmDialogBuilder
{
public:
    TextInputDialogBuilder(VSTGUI::IControlListener* listener, int okTag);

    // The field (tag 0, reporting every keystroke to the value holder), then the buttons.
    void addControls(VSTGUI::CViewContainer* dialogView) override;

    // Shown in the field when the dialog opens.
    String initialText;
    // The field's listener; not owned; may be null.
    TextInputDialogValueHolder::Listener* valueHolder;
};
