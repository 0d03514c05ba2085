/*
 * Builds the editor's modal dialogs as view trees. build() is a template: createDialogView makes
 * the sized box, then addText and addControls fill it in that order, and the finished view asks
 * for focus. The alert builder sizes the box from its message's widest line and line count. The
 * confirm builder adds a Cancel button and an optional centred third one. The text input builder
 * adds an edit field whose typed text lands in a value holder's listener.
 */
#include "editor/Dialogs.h"

#include <algorithm>

#include "editor/OwnControls.h"

using namespace VSTGUI;

namespace
{
// Grey of the stroked inner border drawn around every dialog.
const CColor kDialogFrame(127, 127, 127, 255);
}  // namespace

// ---- DialogBuilder ----------------------------------------------------------------------------

CViewContainer* DialogBuilder::build()
{
    // The box comes first because addText and addControls lay out from its width.
    CViewContainer* view = createDialogView();
    addText(view);
    addControls(view);
    view->setWantsFocus(true);
    return view;
}

// ---- AlertDialogBuilder -----------------------------------------------------------------------

AlertDialogBuilder::AlertDialogBuilder(IControlListener* listener_, int okTag_)
    : width(-1),
      height(-1),
      x(0),
      y(0),
      centred(false),
      buttonWidth(48),
      buttonHeight(24),
      okTag(okTag_),
      title("Alert"),
      message(""),
      okText("OK"),
      listener(listener_),
      messageWidth(0),
      lineCount(0),
      messageFont(kNormalFont),
      titleFont(kNormalFont),
      buttonFont(kNormalFontSmaller)
{
}

AlertDialogBuilder& AlertDialogBuilder::setMessage(const String& newMessage)
{
    message = newMessage;
    // Counts the lines and widens messageWidth to the widest one in messageFont; createDialogView
    // and addText size from these.
    const Array<String> lines = message.splitLines();
    lineCount = 0;
    for (int i = 0; i < lines.size; ++i)
    {
        ++lineCount;
        messageWidth = std::max(messageWidth, static_cast<int>(messageFont->getStringWidth(utf8Of(lines[i]))));
    }
    return *this;
}

CViewContainer* AlertDialogBuilder::createDialogView()
{
    // Unset size (-1) follows the text: a 200-pixel message gives w 232, never below buttonWidth +
    // 32 (80 with the defaults); two lines give h 32 + 24 + 56 = 112.
    int w = width == -1 ? messageWidth + 32 : width;
    w = std::max(w, buttonWidth + 32);
    const int h = height == -1 ? 16 * lineCount + buttonHeight + 56 : height;
    CRect box(x, y, x + w, y + h);
    // With centred set, (x, y) is the box's centre rather than its top-left corner.
    if (centred)
        box.offset(-(w / 2), -(h / 2));
    CViewContainer* outer = new CViewContainer(box);
    outer->setBackgroundColor(kBlackCColor);
    outer->setBackgroundColorDrawStyle(kDrawFilled);
    // Inner container at the outer's origin, same size; stroked, so only its grey frame shows over
    // the black fill.
    CViewContainer* inner = new CViewContainer(CRect(0, 0, w, h));
    inner->setBackgroundColor(kDialogFrame);
    inner->setBackgroundColorDrawStyle(kDrawStroked);
    outer->addView(inner);
    return outer;
}

void AlertDialogBuilder::addText(CViewContainer* dialogView)
{
    const CCoord w = dialogView->getWidth();
    CTextLabel* titleLabel = new CTextLabel(CRect(0, 4, w, 20), utf8Of(title));
    titleLabel->setFont(titleFont);
    titleLabel->setFontColor(kRedCColor);
    titleLabel->setHoriAlign(kCenterText);
    titleLabel->setBackColor(kTransparentCColor);
    titleLabel->setFrameColor(kTransparentCColor);
    dialogView->addView(titleLabel);
    const Array<String> lines = message.splitLines();
    for (int i = 0; i < lines.size; ++i)
    {
        // Message lines sit 16 pixels apart below the title, starting at y 24, inset 16 pixels.
        CTextLabel* line =
            new CTextLabel(CRect(16, 24 + 16 * i, 16 + messageWidth, 40 + 16 * i), utf8Of(lines[i]));
        line->setFont(messageFont);
        line->setFontColor(kWhiteCColor);
        line->setHoriAlign(kLeftText);
        line->setBackColor(kTransparentCColor);
        line->setFrameColor(kTransparentCColor);
        dialogView->addView(line);
    }
}

void AlertDialogBuilder::addButton(CViewContainer* dialogView, CCoord left, CCoord top, const String& text, int tag)
{
    // The dialogs' buttons look like the editor's text buttons, with the builder's font.
    TextButton* button = new TextButton(CRect(left, top, left + buttonWidth, top + buttonHeight), listener, tag, text,
                                        CTextButton::kKickStyle);
    button->setFont(buttonFont);
    dialogView->addView(button);
}

void AlertDialogBuilder::addControls(CViewContainer* dialogView)
{
    const CCoord half = dialogView->getWidth() / 2;
    // Button row 40 pixels below the first line's row: with two lines, top 72 and bottom 96 in a
    // 112-pixel box.
    addButton(dialogView, half - buttonWidth / 2, 16 * lineCount + 40, okText, okTag);
}

// ---- ConfirmDialogBuilder ---------------------------------------------------------------------

ConfirmDialogBuilder::ConfirmDialogBuilder(IControlListener* listener_, int okTag_)
    : AlertDialogBuilder(listener_, okTag_),
      cancelTag(-1),
      thirdTag(-1),
      threeButtons(false),
      cancelText("Cancel"),
      thirdText("")
{
}

void ConfirmDialogBuilder::addControls(CViewContainer* dialogView)
{
    const CCoord half = dialogView->getWidth() / 2;
    const CCoord row = 16 * lineCount + 40;
    const CCoord spread = threeButtons ? buttonWidth / 2 : 0;
    // OK and Cancel sit 4 pixels either side of the centre; with three buttons each moves out by
    // half a button, so with width 48 the third spans centre ±24 and leaves 4-pixel gaps.
    addButton(dialogView, half - (buttonWidth + 4) - spread, row, okText, okTag);
    addButton(dialogView, half + 4 + spread, row, cancelText, cancelTag);
    if (threeButtons)
        addButton(dialogView, half - buttonWidth / 2, row, thirdText, thirdTag);
}

// ---- TextInputDialogBuilder -------------------------------------------------------------------

void TextInputDialogValueHolder::Listener::valueChanged(CControl* control)
{
    // Only a text label control (a CTextEdit is one) updates the stored text; other controls are
    // ignored.
    if (const CTextLabel* field = dynamic_cast<const CTextLabel*>(control))
        text = String(field->getText());
}

TextInputDialogBuilder::TextInputDialogBuilder(IControlListener* listener_, int okTag_)
    : ConfirmDialogBuilder(listener_, okTag_), initialText(""), valueHolder(nullptr)
{
}

void TextInputDialogBuilder::addControls(CViewContainer* dialogView)
{
    // Message-wide, 16-pixel-high field with tag 0; its changes go to valueHolder, which may be
    // null.
    CTextEdit* field = new CTextEdit(CRect(16, 16 * lineCount + 8, 16 + messageWidth, 16 * lineCount + 24), valueHolder,
                                     0, utf8Of(initialText));
    field->setBackColor(kBlackCColor);
    field->setFrameColor(kRedCColor);
    field->setFont(kNormalFontSmaller);
    field->setHoriAlign(kLeftText);
    field->setTextInset(CPoint(4, 0));
    // Reports every keystroke, so the holder has the text even if the edit is never committed.
    field->setImmediateTextChange(true);
    field->setWantsFocus(true);
    dialogView->addView(field);
    // Then the OK and Cancel row, laid out as in a confirm dialog.
    ConfirmDialogBuilder::addControls(dialogView);
}
