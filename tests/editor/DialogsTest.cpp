// The dialogs' builders: the box, texts and buttons of alerts, confirmations and text inputs, at the
// places their sizes give, and the value holder that keeps what is typed.

#include "editor/Dialogs.h"
#include "tests/editor/EditorTesting.h"

using namespace editortest;

namespace
{
// A dialog's parts: the outline, the labels, the buttons and the field, in the order they were added.
struct Parts
{
    CViewContainer* outline = nullptr;
    std::vector<CTextLabel*> labels;
    std::vector<CTextButton*> buttons;
    CTextEdit* field = nullptr;
};

Parts partsOf(CViewContainer* dialog)
{
    Parts parts;
    for (int i = 0; i < dialog->getNbViews(); ++i)
    {
        CView* view = dialog->getView(i);
        if (auto* container = dynamic_cast<CViewContainer*>(view))
            parts.outline = container;
        else if (auto* field = dynamic_cast<CTextEdit*>(view))
            parts.field = field;
        else if (auto* label = dynamic_cast<CTextLabel*>(view))
            parts.labels.push_back(label);
        else if (auto* button = dynamic_cast<CTextButton*>(view))
            parts.buttons.push_back(button);
    }
    return parts;
}

int widthIn(CFontRef font, const char* text)
{
    return static_cast<int>(font->getStringWidth(text));
}
}  // namespace

// The load error: two lines, 16 x 2 + 24 + 56 = 112 high, as wide as its wider line + 32; a black box
// with a grey outline, the red title, white lines, and OK 48 x 24 centred at y = 72.
TEST(Dialogs, AlertWithTwoLines)
{
    guitest::Recorder listener;
    AlertDialogBuilder builder(&listener, 6012);
    EXPECT_STREQ(utf8Of(builder.title), "Alert");
    builder.title = "Error";
    builder.x = 20;
    builder.y = 30;
    builder.setMessage("The selected file is not a valid bank\nfor this plug-in.");
    EXPECT_EQ(builder.lineCount, 2);
    const int first = widthIn(kNormalFont, "The selected file is not a valid bank");
    const int second = widthIn(kNormalFont, "for this plug-in.");
    ASSERT_GT(first, second);
    EXPECT_EQ(builder.messageWidth, first);
    CViewContainer* dialog = builder.build();
    const int w = std::max(first + 32, 80);
    EXPECT_EQ(dialog->getViewSize(), CRect(20, 30, 20 + w, 30 + 112));
    EXPECT_TRUE(dialog->wantsFocus());
    EXPECT_EQ(dialog->getBackgroundColor(), kBlackCColor);
    EXPECT_EQ(dialog->getBackgroundColorDrawStyle(), kDrawFilled);
    const Parts parts = partsOf(dialog);
    ASSERT_NE(parts.outline, nullptr);
    EXPECT_EQ(parts.outline->getViewSize(), CRect(0, 0, w, 112));
    EXPECT_EQ(parts.outline->getBackgroundColor(), kGreyCColor);
    EXPECT_EQ(parts.outline->getBackgroundColorDrawStyle(), kDrawStroked);
    ASSERT_EQ(parts.labels.size(), 3u);
    EXPECT_STREQ(parts.labels[0]->getText(), "Error");
    EXPECT_EQ(parts.labels[0]->getViewSize(), CRect(0, 4, w, 20));
    EXPECT_EQ(parts.labels[0]->getFontColor(), kRedCColor);
    EXPECT_EQ(parts.labels[0]->getHoriAlign(), kCenterText);
    EXPECT_EQ(parts.labels[1]->getViewSize(), CRect(16, 24, 16 + first, 40));
    EXPECT_EQ(parts.labels[2]->getViewSize(), CRect(16, 40, 16 + first, 56));
    EXPECT_STREQ(parts.labels[2]->getText(), "for this plug-in.");
    for (CTextLabel* label : parts.labels)
    {
        EXPECT_EQ(label->getBackColor().alpha, 0);
        EXPECT_EQ(label->getFrameColor().alpha, 0);
        EXPECT_EQ(label->getFont()->getSize(), 12);
    }
    EXPECT_EQ(parts.labels[1]->getHoriAlign(), kLeftText);
    EXPECT_EQ(parts.labels[1]->getFontColor(), kWhiteCColor);
    ASSERT_EQ(parts.buttons.size(), 1u);
    CTextButton* ok = parts.buttons[0];
    EXPECT_EQ(ok->getViewSize(), CRect(w / 2.0 - 24, 72, w / 2.0 + 24, 96));
    EXPECT_STREQ(ok->getTitle(), "OK");
    EXPECT_EQ(ok->getTag(), 6012);
    EXPECT_EQ(ok->getListener(), &listener);
    EXPECT_EQ(ok->getStyle(), CTextButton::kKickStyle);
    EXPECT_EQ(ok->getFont()->getSize(), 10);
    EXPECT_EQ(ok->getRoundRadius(), 0);
    dialog->forget();
}

// One line without "\n"; the empty message has none, so the box has no message row; a dialog's size
// is at least a button + 32 wide; centred, the box's top-left lies half its size up and left.
TEST(Dialogs, LineCountsSizesAndCentring)
{
    AlertDialogBuilder one(nullptr, 1);
    one.setMessage("Short");
    EXPECT_EQ(one.lineCount, 1);
    AlertDialogBuilder none(nullptr, 1);
    none.setMessage("");
    EXPECT_EQ(none.lineCount, 0);
    EXPECT_EQ(none.messageWidth, 0);
    none.x = 446;
    none.y = 268;
    none.centred = true;
    CViewContainer* dialog = none.build();
    EXPECT_EQ(dialog->getViewSize(), CRect(446 - 40, 268 - 40, 446 + 40, 268 + 40));
    const Parts parts = partsOf(dialog);
    EXPECT_EQ(parts.labels.size(), 1u);
    EXPECT_EQ(parts.buttons[0]->getViewSize().top, 40);
    dialog->forget();

    // An odd size: the halves are whole pixels.
    AlertDialogBuilder fixed(nullptr, 1);
    fixed.width = 101;
    fixed.height = 51;
    fixed.x = 200;
    fixed.y = 100;
    fixed.centred = true;
    dialog = fixed.build();
    EXPECT_EQ(dialog->getViewSize(), CRect(150, 75, 251, 126));
    dialog->forget();

    // The message width only grows on one builder.
    AlertDialogBuilder grows(nullptr, 1);
    grows.setMessage("A rather longer line of text");
    const int wide = grows.messageWidth;
    grows.setMessage("x");
    EXPECT_EQ(grows.messageWidth, wide);
    EXPECT_EQ(grows.lineCount, 1);
}

// OK left and Cancel right of the centre, 4 pixels from it; with a third button they move out by half
// a button and the third sits in the middle. Tags not set are -1, which no command answers.
TEST(Dialogs, ConfirmButtons)
{
    ConfirmDialogBuilder two(nullptr, 7);
    two.width = 300;
    two.setMessage("Sure?");
    CViewContainer* dialog = two.build();
    Parts parts = partsOf(dialog);
    ASSERT_EQ(parts.buttons.size(), 2u);
    EXPECT_EQ(parts.buttons[0]->getViewSize(), CRect(98, 56, 146, 80));
    EXPECT_EQ(parts.buttons[1]->getViewSize(), CRect(154, 56, 202, 80));
    EXPECT_STREQ(parts.buttons[1]->getTitle(), "Cancel");
    EXPECT_EQ(parts.buttons[0]->getTag(), 7);
    EXPECT_EQ(parts.buttons[1]->getTag(), -1);
    dialog->forget();

    ConfirmDialogBuilder three(nullptr, 7);
    three.width = 300;
    three.threeButtons = true;
    three.cancelTag = 8;
    three.thirdText = "Maybe";
    three.setMessage("Sure?");
    dialog = three.build();
    parts = partsOf(dialog);
    ASSERT_EQ(parts.buttons.size(), 3u);
    EXPECT_EQ(parts.buttons[0]->getViewSize(), CRect(74, 56, 122, 80));
    EXPECT_EQ(parts.buttons[1]->getViewSize(), CRect(178, 56, 226, 80));
    EXPECT_EQ(parts.buttons[2]->getViewSize(), CRect(126, 56, 174, 80));
    EXPECT_STREQ(parts.buttons[2]->getTitle(), "Maybe");
    EXPECT_EQ(parts.buttons[1]->getTag(), 8);
    EXPECT_EQ(parts.buttons[2]->getTag(), -1);
    dialog->forget();
}

// The rename dialog's layout: one message line and the field's row; the field reports every
// keystroke to the value holder.
TEST(Dialogs, TextInputField)
{
    guitest::Recorder listener;
    TextInputDialogValueHolder::Listener holder;
    EXPECT_TRUE(holder.text.isNull());
    TextInputDialogBuilder builder(&listener, 6013);
    builder.cancelTag = 6014;
    builder.setMessage("Change preset name to:");
    builder.lineCount += 1;
    builder.initialText = "Default";
    builder.valueHolder = &holder;
    CViewContainer* dialog = builder.build();
    const int mw = widthIn(kNormalFont, "Change preset name to:");
    const int w = std::max(mw + 32, 80);
    EXPECT_EQ(dialog->getViewSize(), CRect(0, 0, w, 112));
    const Parts parts = partsOf(dialog);
    ASSERT_NE(parts.field, nullptr);
    EXPECT_EQ(parts.field->getViewSize(), CRect(16, 40, 16 + mw, 56));
    EXPECT_STREQ(parts.field->getText(), "Default");
    EXPECT_EQ(parts.field->getTag(), 0);
    EXPECT_EQ(parts.field->getListener(), &holder);
    EXPECT_EQ(parts.field->getBackColor(), kBlackCColor);
    EXPECT_EQ(parts.field->getFrameColor(), kRedCColor);
    EXPECT_EQ(parts.field->getHoriAlign(), kLeftText);
    EXPECT_EQ(parts.field->getTextInset(), CPoint(4, 0));
    EXPECT_TRUE(parts.field->getImmediateTextChange());
    EXPECT_TRUE(parts.field->wantsFocus());
    ASSERT_EQ(parts.buttons.size(), 2u);
    EXPECT_EQ(parts.buttons[0]->getViewSize(), CRect(w / 2.0 - 52, 72, w / 2.0 - 4, 96));
    EXPECT_EQ(parts.buttons[1]->getViewSize(), CRect(w / 2.0 + 4, 72, w / 2.0 + 52, 96));
    EXPECT_EQ(parts.buttons[1]->getTag(), 6014);

    // Typed into a frame: every key reaches the holder.
    guitest::EditorStub editor;
    CFrame* frame = new CFrame(CRect(0, 0, 400, 300), &editor);
    frame->open(nullptr);
    ASSERT_TRUE(frame->setModalView(dialog));
    CPoint at = parts.field->getViewSize().getCenter();
    parts.field->localToFrame(at);
    guitest::click(frame, at.x, at.y);
    guitest::typeKey(frame, '2');
    EXPECT_STREQ(utf8Of(holder.text), "Default2");
    guitest::typeKey(frame, 0, VKEY_BACK);
    guitest::typeKey(frame, 0, VKEY_BACK);
    EXPECT_STREQ(utf8Of(holder.text), "Defaul");
    frame->close();
}
