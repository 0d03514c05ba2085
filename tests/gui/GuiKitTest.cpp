// The GUI kit driven headlessly: frames drawn offscreen, mouse and key events handed to
// the frame as the window would hand them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "tests/gui/GuiTesting.h"

using namespace VSTGUI;
using namespace guitest;

namespace
{
// Each test gets an opened 300 x 200 frame; the editor stub and the recorder keep logs of the
// gesture and value reports the checks compare.
class FrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        frame = new CFrame(CRect(0, 0, 300, 200), &editor);
        ASSERT_TRUE(frame->open(nullptr));
    }
    void TearDown() override
    {
        // Closing releases the views the frame holds, as the
        // ClosingReleasesEveryViewAndReopeningBuildsAnew test shows with counted views.
        if (frame != nullptr)
            frame->close();
    }

    EditorStub editor;
    Recorder recorder;
    CFrame* frame = nullptr;
};

// Counts live instances, to see the frame release what it holds.
struct CountedView : public CView
{
    // Shared by all tests; each test that uses it must leave it back at zero.
    static int alive;
    explicit CountedView(const CRect& size) : CView(size) { ++alive; }
    ~CountedView() override { --alive; }
};
int CountedView::alive = 0;
}  // namespace

TEST_F(FrameTest, KnobDragReportsBeginValuesEndInOrderToListenerAndEditor)
{
    // One picture 50 high and no bitmap: the knob still follows the mouse, it only draws no
    // filmstrip.
    CAnimKnob* knob = new CAnimKnob(CRect(10, 10, 60, 60), &recorder, 7, 1, 50, nullptr);
    knob->setValue(0.5f);
    frame->addView(knob);
    // Linear mode: 200 pixels for the whole range; up and right raise the value.
    press(frame, 30, 30);
    drag(frame, 30, 10);   // 20 up: +0.1
    drag(frame, 50, 10);   // 20 right as well: +0.2
    drag(frame, 50, 10);   // no movement: no report
    release(frame, 50, 10);
    // The listener gets every value between begin and end; the editor gets only the gesture's
    // begin and end, once each.
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"begin 7", "value 7 0.6", "value 7 0.7", "end 7"}));
    EXPECT_EQ(editor.log, (std::vector<std::string>{"begin 7", "end 7"}));
    EXPECT_NEAR(knob->getValue(), 0.7f, 1e-6f);
}

TEST_F(FrameTest, KnobModesFollowTheMouseAsNamed)
{
    CKnob* knob = new CKnob(CRect(0, 0, 100, 100), &recorder, 1, nullptr, nullptr);
    frame->addView(knob);
    // Circular: the value follows the angle; pointing straight up (half way round the
    // 270 degree sweep from down-left) is 0.5.
    editor.knobMode = CKnob::kCircularMode;
    press(frame, 50, 5);
    EXPECT_NEAR(knob->getValue(), 0.5f, 1e-3f);
    drag(frame, 95, 50);  // pointing right: 3/4 pi + 5/4 pi into the sweep -> 5/6
    EXPECT_NEAR(knob->getValue(), 5.0f / 6.0f, 1e-3f);
    release(frame, 95, 50);
    // Linear, with Shift ten times finer.
    editor.knobMode = CKnob::kLinearMode;
    knob->setValue(0.2f);
    // Normally 20 pixels up add 0.1; with Shift they add 0.01, so 0.2 becomes 0.21.
    press(frame, 50, 50, kLButton | kShift);
    drag(frame, 50, 30, kLButton | kShift);
    release(frame, 50, 30, kLButton | kShift);
    EXPECT_NEAR(knob->getValue(), 0.21f, 1e-5f);
}

TEST_F(FrameTest, ControlClickRestoresTheDefaultValueAsOneGesture)
{
    CAnimKnob* knob = new CAnimKnob(CRect(0, 0, 40, 40), &recorder, 2, 1, 40, nullptr);
    knob->setDefaultValue(0.25f);
    knob->setValue(0.9f);
    frame->addView(knob);
    // Control with the left button sets the default value without a drag, reported as one begin,
    // value and end.
    click(frame, 20, 20, kLButton | kControl);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.25f);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"begin 2", "value 2 0.25", "end 2"}));
}

TEST_F(FrameTest, FilmstripsShowThePictureOfTheirValue)
{
    // (control, value, picture) for filmstrips of 7 and 100 pictures and 3-way switches.
    CBitmap* seven = numberedFilmstrip(20, 20, 7);
    CBitmap* hundred = numberedFilmstrip(20, 20, 100);
    CBitmap* three = numberedFilmstrip(60, 20, 3);
    CBitmap* two = numberedFilmstrip(20, 20, 2);
    // Seven pictures 20 high from a 20-wide strip of seven.
    CAnimKnob* knob = new CAnimKnob(CRect(0, 0, 20, 20), nullptr, 0, 7, 20, seven);
    // Given no picture count, the knob takes it from the strip, as the count check below shows.
    CAnimKnob* sizedKnob = new CAnimKnob(CRect(30, 0, 50, 20), nullptr, 0, seven);
    CMovieBitmap* meter = new CMovieBitmap(CRect(60, 0, 80, 20), nullptr, 0, 100, 20, hundred);
    // Three positions with pictures 20 high from a 60-wide strip.
    CHorizontalSwitch* selector = new CHorizontalSwitch(CRect(90, 0, 150, 20), nullptr, 0, 3, 20, 3, three);
    COnOffButton* button = new COnOffButton(CRect(160, 0, 180, 20), nullptr, 0, two);
    for (CView* view : std::vector<CView*>{knob, sizedKnob, meter, selector, button})
        frame->addView(view);
    EXPECT_EQ(sizedKnob->getNumSubPixmaps(), 7);
    struct Case
    {
        CControl* control;
        float value;
        int picture;
    };
    // Knob: 0.16 x 6 = 0.96 gives 0 and 0.17 x 6 = 1.02 gives 1, while 0.999 x 6 = 5.994 stays at
    // 5. Meter: 0.5 x 99 = 49.5 rounds up to 50, 0.994 x 99 = 98.4 down to 98.
    const Case cases[] = {
        // The kit's knob: int(value x (N - 1)), the last picture only at the maximum.
        {knob, 0.0f, 0}, {knob, 0.16f, 0}, {knob, 0.17f, 1}, {knob, 0.999f, 5}, {knob, 1.0f, 6},
        {sizedKnob, 0.5f, 3},
        // Meters and switches: the nearest picture.
        {meter, 0.0f, 0}, {meter, 0.5f, 50}, {meter, 0.994f, 98}, {meter, 1.0f, 99},
        {selector, 0.0f, 0}, {selector, 0.5f, 1}, {selector, 1.0f, 2},
        // The two-state button shows "on" only at its maximum.
        {button, 0.0f, 0}, {button, 0.99f, 0}, {button, 1.0f, 1},
    };
    for (const Case& c : cases)
    {
        c.control->setValue(c.value);
        // Compared with the picture the frame shows for that control after the value change.
        EXPECT_EQ(shownPicture(frame, c.control), c.picture) << "value " << c.value;
    }
    // Inverted, value 0 shows the last picture, 6 of 0..6.
    knob->setInverseBitmap(true);
    knob->setValue(0.0f);
    EXPECT_EQ(shownPicture(frame, knob), 6);
    for (CBitmap* bitmap : {seven, hundred, three, two})
        bitmap->forget();
}

TEST_F(FrameTest, HorizontalSwitchChoosesThePositionUnderTheMouseInsideItsMouseArea)
{
    // The switch is 180 wide but takes the mouse only inside the 90 x 10 area set below.
    CHorizontalSwitch* selector = new CHorizontalSwitch(CRect(0, 0, 180, 100), &recorder, 10, 3, 100, 3, nullptr);
    selector->setMouseableArea(CRect(45, 45, 135, 55));
    frame->addView(selector);
    // The area 45..135 splits into thirds of 30: 45..75, 75..105 and 105..135. The first click
    // picks position 0, the value the switch already has, so that gesture reports no value.
    click(frame, 50, 50);    // first third
    click(frame, 100, 50);   // second third
    click(frame, 130, 50);   // third third
    click(frame, 170, 50);   // outside the mouse area: nothing
    // Inside the x range but below the area's bottom at 55: nothing.
    click(frame, 130, 80);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"begin 10", "end 10", "begin 10", "value 10 0.5", "end 10",
                                                      "begin 10", "value 10 1", "end 10"}));
}

TEST_F(FrameTest, SliderWithoutFreeClickNeverJumpsAndDrawsItsHandleAtTheValue)
{
    CBitmap* body = numberedFilmstrip(133, 24, 1);
    CBitmap* handle = new CBitmap(12, 22);
    cairo_t* cr = cairo_create(handle->getSurface());
    cairo_set_source_rgb(cr, 250 / 255.0, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    CHorizontalSlider* fader =
        new CHorizontalSlider(CRect(65, 100, 198, 124), &recorder, 3, 65, 65 + 133 - 12 - 1, handle, body);
    // The handle is drawn one pixel below the body's top.
    fader->setOffsetHandle(CPoint(0, 1));
    fader->setFreeClick(false);
    fader->setValue(0.0f);
    frame->addView(fader);
    press(frame, 150, 110);  // far right of the handle: no jump
    EXPECT_FLOAT_EQ(fader->getValue(), 0.0f);
    drag(frame, 210, 110);   // 60 of 120 pixels of travel
    release(frame, 210, 110);
    EXPECT_FLOAT_EQ(fader->getValue(), 0.5f);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"begin 3", "value 3 0.5", "end 3"}));
    // Handle left edge at 65 + 0.5 x 120 = 125, one pixel down: the body shows at 124.
    cairo_surface_t* image = frame->renderSnapshot();
    // The handle covers x 125..136, its 12 pixels, from y 101 down.
    EXPECT_EQ(pixel(image, 125, 101), 0xfffa0000u);  // handle
    EXPECT_EQ(pixel(image, 136, 101), 0xfffa0000u);
    EXPECT_EQ(pixel(image, 124, 110), 0xff00c864u);  // body left of it
    EXPECT_EQ(pixel(image, 137, 110), 0xff00c864u);  // and right of it
    EXPECT_EQ(pixel(image, 125, 100), 0xff00c864u);  // the handle starts a pixel down
    cairo_surface_destroy(image);
    fader->setFreeClick(true);
    // With free click the handle's middle, 6 pixels into it, goes to the mouse: left edge 101 - 6
    // = 95, and (95 - 65) / 120 = 0.25.
    click(frame, 65 + 6 + 30, 110);  // handle centred under the mouse: 30 / 120
    EXPECT_FLOAT_EQ(fader->getValue(), 0.25f);
    body->forget();
    handle->forget();
}

TEST_F(FrameTest, OptionMenuListChoosesEntriesAndCloseWithoutChoiceEndsTheEdit)
{
    COptionMenu* menu = new COptionMenu(CRect(10, 10, 90, 26), &recorder, 5, nullptr, nullptr, COptionMenu::kCheckStyle);
    for (const char* name : {"EL34", "6L6", "KT88"})
        menu->addEntry(name);
    frame->addView(menu);
    // The kit's value is the entry index: 0.5 of 0..2 is entry 1.
    menu->setValueNormalized(0.5f);
    EXPECT_EQ(menu->getCurrentIndex(), 1);
    EXPECT_STREQ(menu->getCurrent()->getTitle(), "6L6");

    // A click on the menu opens its list as the frame's top overlay.
    click(frame, 50, 18);
    ASSERT_TRUE(menu->isPopupOpen());
    EXPECT_EQ(frame->getTopOverlay() != nullptr, true);
    // The list opens under the menu; its third row is "KT88".
    click(frame, 40, 26 + 2 + 2 * 16 + 8);
    EXPECT_FALSE(menu->isPopupOpen());
    EXPECT_EQ(menu->getCurrentIndex(), 2);
    // Entry 2 of 0..2 is reported as the normalized value 1.
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"begin 5", "value 5 1", "end 5"}));

    // Opened again and closed by a click on the menu itself: no choice, and the mouse is
    // over the menu when the edit ends.
    recorder.log.clear();
    click(frame, 50, 18);
    // The second click lands on the menu and closes the list.
    click(frame, 50, 18);
    EXPECT_FALSE(menu->isPopupOpen());
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"begin 5", "end 5"}));
    CPoint where;
    frame->getCurrentMouseLocation(where);
    EXPECT_TRUE(menu->getViewSize().pointInside(where));

    // Keys: down moves the highlight, Return chooses.
    recorder.log.clear();
    menu->setCurrent(0);
    click(frame, 50, 18);
    // From entry 0, down highlights entry 1 and Return takes it: 1 of 0..2 is 0.5.
    typeKey(frame, 0, VKEY_DOWN);
    typeKey(frame, 0, VKEY_RETURN);
    EXPECT_EQ(menu->getCurrentIndex(), 1);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"begin 5", "value 5 0.5", "end 5"}));
}

TEST_F(FrameTest, MenuEntriesSeparatorsAndChecks)
{
    COptionMenu* menu = new COptionMenu(CRect(0, 0, 50, 16), nullptr, 0, nullptr, nullptr,
                                        COptionMenu::kMultipleCheckStyle);
    menu->addEntry("a");
    menu->addSeparator();
    menu->addEntry("b");
    frame->addView(menu);
    // The separator counts as an entry, so three entries give a maximum of 2.
    EXPECT_EQ(menu->getMax(), 2.0f);
    EXPECT_TRUE(menu->setCurrent(1, false));  // "b", the second entry that is no separator
    EXPECT_EQ(menu->getCurrentIndex(true), 2);
    EXPECT_EQ(menu->getCurrentIndex(false), 1);
    menu->setValue(0.0f);  // multiple-check style: choosing toggles the entry's mark
    EXPECT_TRUE(menu->isCheckEntry(0));
    menu->setValue(0.0f);
    EXPECT_FALSE(menu->isCheckEntry(0));
    menu->removeAllEntry();
    EXPECT_EQ(menu->getNbEntries(), 0);
    menu->setValue(1.0f);  // no entry: ignored
    EXPECT_EQ(menu->getCurrent(), nullptr);
}

TEST_F(FrameTest, ModalViewAloneTakesTheMouseUntilItIsRemoved)
{
    COnOffButton* behind = new COnOffButton(CRect(0, 0, 300, 200), &recorder, 1, nullptr);
    frame->addView(behind);
    CViewContainer* dialog = new CViewContainer(CRect(100, 50, 200, 150));
    CTextButton* ok = new CTextButton(CRect(10, 10, 60, 30), &recorder, 6012, "OK");
    dialog->addView(ok);
    ASSERT_TRUE(frame->setModalView(dialog));
    click(frame, 20, 20);   // outside the dialog: swallowed
    click(frame, 130, 70);  // the dialog's button (frame 110..160, 60..80)
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"begin 6012", "value 6012 1", "end 6012"}));
    // The button behind, which covers the whole frame, was never toggled.
    EXPECT_FLOAT_EQ(behind->getValue(), 0.0f);
    // Removing the view ends the modal state.
    EXPECT_TRUE(frame->removeView(dialog));
    EXPECT_EQ(frame->getModalView(), nullptr);
    recorder.log.clear();
    click(frame, 20, 20);
    // With no modal view the same click reaches the button behind and turns it on.
    EXPECT_FLOAT_EQ(behind->getValue(), 1.0f);
}

TEST(ModalView, ASecondModalViewIsRefused)
{
    EditorStub editor;
    CFrame* frame = new CFrame(CRect(0, 0, 50, 50), &editor);
    frame->open(nullptr);
    CView* first = new CView(CRect(0, 0, 10, 10));
    CView* second = new CView(CRect(0, 0, 10, 10));
    EXPECT_TRUE(frame->setModalView(first));
    // Refused while the first is modal, so the frame does not take the second and the test
    // releases it; the first goes with the frame when it closes.
    EXPECT_FALSE(frame->setModalView(second));
    second->forget();
    frame->close();
}

TEST_F(FrameTest, KickButtonReportsItsMaximumOnceWhenReleasedOverIt)
{
    CTextButton* button = new CTextButton(CRect(10, 10, 60, 30), &recorder, 6000, "Load");
    frame->addView(button);
    press(frame, 20, 20);
    EXPECT_FLOAT_EQ(button->getValue(), 1.0f);  // shown pressed, nothing reported yet
    release(frame, 20, 20);
    EXPECT_FLOAT_EQ(button->getValue(), 0.0f);
    press(frame, 20, 20);
    // Dragged off the button before release: the gesture ends without a value.
    drag(frame, 200, 150);
    release(frame, 200, 150);  // released elsewhere: no report
    EXPECT_EQ(recorder.log,
              (std::vector<std::string>{"begin 6000", "value 6000 1", "end 6000", "begin 6000", "end 6000"}));
}

TEST_F(FrameTest, TextEditTakesHostAndTypedKeysAndReportsEveryChangeWhenImmediate)
{
    // With immediate change each edit is reported as it happens, not only at the end.
    CTextEdit* field = new CTextEdit(CRect(10, 10, 110, 26), &recorder, 6007, "Bank");
    field->setImmediateTextChange(true);
    frame->addView(field);
    typeKey(frame, 'x');  // no focus yet: nobody takes it
    EXPECT_STREQ(field->getText(), "Bank");
    click(frame, 20, 18);
    EXPECT_TRUE(field->isEditingText());
    typeKey(frame, 0xE9);                 // e acute, from an X11 Latin-1 key
    typeKey(frame, ' ', VKEY_SPACE);      // space as the host sends it
    typeKey(frame, '1');
    // The Latin-1 key 0xE9 is stored in UTF-8 as the two bytes C3 A9.
    EXPECT_STREQ(field->getText(), "Bank\xC3\xA9 1");
    typeKey(frame, 0, VKEY_BACK);
    typeKey(frame, 0, VKEY_BACK);
    typeKey(frame, 0, VKEY_BACK);  // removes the two-byte character at once
    EXPECT_STREQ(field->getText(), "Bank");
    typeKey(frame, 0, VKEY_LEFT);
    typeKey(frame, 'x');
    // Left moves the cursor before the last k, so x lands between n and k.
    EXPECT_STREQ(field->getText(), "Banxk");
    typeKey(frame, 0, VKEY_RETURN);
    EXPECT_FALSE(field->isEditingText());
    ASSERT_GE(recorder.log.size(), 2u);
    EXPECT_EQ(recorder.log.front(), "begin 6007");
    EXPECT_EQ(recorder.log.back(), "end 6007");
    // One report per change: 3 typed + 3 removed + 1 typed.
    EXPECT_EQ(std::count_if(recorder.log.begin(), recorder.log.end(),
                            [](const std::string& line) { return line.rfind("value", 0) == 0; }),
              7);
}

TEST_F(FrameTest, TextEditEscapeRestoresAndAClickElsewhereCommits)
{
    CTextEdit* field = new CTextEdit(CRect(10, 10, 110, 26), &recorder, 9, "abc");
    frame->addView(field);
    click(frame, 20, 18);
    typeKey(frame, 'd');
    // Escape puts back the text from before the edit and reports no value.
    typeKey(frame, 0, VKEY_ESCAPE);
    EXPECT_STREQ(field->getText(), "abc");
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"begin 9", "end 9"}));
    recorder.log.clear();
    click(frame, 20, 18);
    typeKey(frame, 'd');
    click(frame, 200, 150);  // focus lost: the text is reported once, then the edit ends
    EXPECT_STREQ(field->getText(), "abcd");
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"begin 9", "value 9 0", "end 9"}));
}

TEST_F(FrameTest, IdleRedrawsOnlyWhatChanged)
{
    CAnimKnob* knob = new CAnimKnob(CRect(10, 20, 60, 70), nullptr, 0, 1, 50, nullptr);
    CTextLabel* label = new CTextLabel(CRect(100, 100, 200, 120), "label");
    frame->addView(knob);
    frame->addView(label);
    // The first idle draws the new views; its paint count is the baseline.
    frame->idle();
    const uint64_t painted = frame->getPaintCount();
    frame->idle();
    frame->idle();
    EXPECT_EQ(frame->getPaintCount(), painted) << "an idle with nothing dirty drew";
    knob->setValue(0.3f);
    frame->idle();
    // One change, one paint, limited to the knob's rectangle.
    EXPECT_EQ(frame->getPaintCount(), painted + 1);
    EXPECT_EQ(frame->getLastPaintArea(), CRect(10, 20, 60, 70));
    label->setText("other");
    frame->idle();
    EXPECT_EQ(frame->getLastPaintArea(), CRect(100, 100, 200, 120));
    // Another thread sets a value (a host automating): shown at the next idle.
    std::thread automation([&] { knob->setValue(0.8f); });
    automation.join();
    frame->idle();
    // Three paints since the baseline: the knob, the label and the knob again.
    EXPECT_EQ(frame->getPaintCount(), painted + 3);
    EXPECT_EQ(frame->getLastPaintArea(), CRect(10, 20, 60, 70));
    // Views inside containers, with the containers' offsets.
    CViewContainer* panel = new CViewContainer(CRect(150, 10, 290, 90));
    CViewContainer* inner = new CViewContainer(CRect(5, 5, 100, 60));
    COnOffButton* button = new COnOffButton(CRect(3, 4, 13, 14), nullptr, 0, nullptr);
    inner->addView(button);
    panel->addView(inner);
    frame->addView(panel);
    // Draws the newly added panel so the next paint covers the button alone.
    frame->idle();
    button->setValue(1.0f);
    frame->idle();
    // Frame coordinates add the offsets: 150 + 5 + 3 = 158 and 10 + 5 + 4 = 19, then 10 across and
    // 10 down.
    EXPECT_EQ(frame->getLastPaintArea(), CRect(158, 19, 168, 29));
    inner->setDirty(true);
    frame->idle();
    // The whole inner container: 150 + 5 = 155 to 155 + 95 = 250, and 10 + 5 = 15 to 15 + 55 = 70.
    EXPECT_EQ(frame->getLastPaintArea(), CRect(155, 15, 250, 70));
}

TEST_F(FrameTest, AControlWithItsOwnDrawingIsCleanOnceDrawn)
{
    // As an editor's own switch: reads the value itself and marks itself clean.
    struct OwnSwitch : public COnOffButton
    {
        using COnOffButton::COnOffButton;
        int drawn = 0;
        void draw(CDrawContext*) override
        {
            ++drawn;
            (void)getValueNormalized();
            // Drawing clears the dirty mark, so the second idle has nothing left to draw.
            setDirty(false);
        }
    };
    OwnSwitch* own = new OwnSwitch(CRect(0, 0, 10, 10), nullptr, 0, nullptr);
    frame->addView(own);
    frame->idle();
    const int first = own->drawn;
    own->setValue(1.0f);
    frame->idle();
    frame->idle();
    // The value change was drawn once across two idles.
    EXPECT_EQ(own->drawn, first + 1);
    EXPECT_FALSE(own->isDirty());
}

TEST_F(FrameTest, ViewsChangedFromAHostThreadWhileTheFrameIdles)
{
    // A host setting parameters from its own thread: values, visibility and opacity
    // change while the user-interface thread draws.
    CAnimKnob* knob = new CAnimKnob(CRect(0, 0, 40, 40), nullptr, 0, 1, 40, nullptr);
    COptionMenu* menu = new COptionMenu(CRect(50, 0, 120, 16), nullptr, 1);
    for (const char* name : {"ECC81", "ECC82", "ECC83", "ECC88"})
        menu->addEntry(name);
    frame->addView(knob);
    frame->addView(menu);
    std::atomic<bool> done{false};
    std::thread host([&] {
        // The last pass, i = 19999, leaves the knob visible (19999 % 3 = 1) and the menu at 3 / 3,
        // entry 3.
        for (int i = 0; i < 20000; ++i)
        {
            knob->setValueNormalized((i % 100) / 99.0f);
            menu->setValueNormalized((i % 4) / 3.0f);
            menu->setAlphaValue(i % 2 ? 0.4f : 1.0f);
            menu->setMouseEnabled(i % 2 == 0);
            knob->setVisible(i % 3 != 0);
        }
        done = true;
    });
    // The frame idles on this thread for as long as the host thread is still changing views.
    while (!done)
        frame->idle();
    host.join();
    // Visible again and at 1, so the one idle below must draw it and leave it clean.
    knob->setVisible(true);
    knob->setValueNormalized(1.0f);
    frame->idle();
    EXPECT_FALSE(knob->isDirty());
    EXPECT_EQ(menu->getCurrentIndex(), 3);
}

TEST_F(FrameTest, IncrementalRedrawsEqualAFullRedraw)
{
    CBitmap* strip = numberedFilmstrip(40, 40, 99);
    std::vector<CControl*> knobs;
    for (int i = 0; i < 5; ++i)
    {
        // Five knobs side by side sharing one strip of 99 pictures 40 high.
        knobs.push_back(new CAnimKnob(CRect(10 + 50 * i, 30, 50 + 50 * i, 70), nullptr, i, 99, 40, strip));
        frame->addView(knobs.back());
    }
    CTextLabel* label = new CTextLabel(CRect(0, 150, 300, 170), "value");
    label->setBackColor(kTransparentCColor);
    frame->addView(label);
    frame->setBackgroundColor(CColor(30, 60, 90));
    frame->idle();
    for (int step = 0; step < 10; ++step)
    {
        // Step n sets knob n % 5 to n / 9, so every knob is set twice and the last one ends at 1.
        knobs[static_cast<size_t>(step % 5)]->setValue(step / 9.0f);
        label->setText(std::to_string(step).c_str());
        frame->idle();
    }
    // The backbuffer after the incremental paints is copied into an image surface of the frame's
    // size, so it is read pixel by pixel like the full render.
    cairo_surface_t* incremental = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 200);
    cairo_t* cr = cairo_create(incremental);
    cairo_set_source_surface(cr, frame->getBackbuffer(), 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // A fresh render of every view, which every incrementally painted pixel must match.
    cairo_surface_t* full = frame->renderSnapshot();
    int differing = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            differing += pixel(incremental, x, y) != pixel(full, x, y);
    EXPECT_EQ(differing, 0);
    cairo_surface_destroy(incremental);
    cairo_surface_destroy(full);
    strip->forget();
}

TEST_F(FrameTest, SnapshotShowsBackgroundControlsAndText)
{
    frame->setBackgroundColor(CColor(20, 40, 60));
    CBitmap* strip = numberedFilmstrip(40, 40, 99);
    CAnimKnob* knob = new CAnimKnob(CRect(10, 10, 50, 50), nullptr, 0, 99, 40, strip);
    // Value 1 shows the last picture, 98 of 0..98.
    knob->setValue(1.0f);
    frame->addView(knob);
    CTextLabel* label = new CTextLabel(CRect(100, 100, 260, 130), "VERSION 1.0.1");
    label->setFont(kNormalFontBig);
    label->setBackColor(kBlackCColor);
    frame->addView(label);
    CViewContainer* outline = new CViewContainer(CRect(200, 10, 260, 60));
    outline->setBackgroundColor(kGreyCColor);
    // Stroked: only the border is drawn and the inside shows the frame background.
    outline->setBackgroundColorDrawStyle(kDrawStroked);
    frame->addView(outline);
    const std::string path = privateTempPath("gui_snapshot.png");
    ASSERT_TRUE(frame->saveSnapshot(path));
    std::string error;
    cairo_surface_t* image = readImageFile(path, &error);
    std::remove(path.c_str());
    ASSERT_NE(image, nullptr) << error;
    EXPECT_EQ(cairo_image_surface_get_width(image), 300);
    EXPECT_EQ(cairo_image_surface_get_height(image), 200);
    // The background colour 20, 40, 60 is the bytes 0x14, 0x28, 0x3c.
    EXPECT_EQ(pixel(image, 5, 150), 0xff14283cu);                // background
    EXPECT_EQ(pixel(image, 30, 30), 0xff62c864u);                // the knob's last picture, 98
    EXPECT_EQ(pixel(image, 200, 30), 0xff7f7f7fu);               // outline drawn
    EXPECT_EQ(pixel(image, 230, 30), 0xff14283cu);               // ... and only the outline
    // Text: white glyph pixels inside the label, none outside its text line.
    int bright = 0;
    double rows = 0, columns = 0;
    for (int y = 100; y < 130; ++y)
        for (int x = 100; x < 260; ++x)
            if (red(pixel(image, x, y)) > 200)
            {
                ++bright;
                rows += y;
                columns += x;
            }
    ASSERT_GT(bright, 40);
    // Centred in the label both ways (capitals and digits: their middle is the line's).
    EXPECT_NEAR(rows / bright, 115, 2.5);
    EXPECT_NEAR(columns / bright, 180, 8);
    cairo_surface_destroy(image);
    strip->forget();
}

// The ink box the context gives for a text is where drawString's pixels land: every drawn pixel lies
// inside it and each of its edges touches one, for each alignment, size and position.
TEST(DrawContext, StringInkRectHoldsExactlyTheDrawnText)
{
    const struct
    {
        const char* text;
        CCoord size;
        CHoriTxtAlign align;
        CRect rect;
    } cases[] = {
        {"OVERSAMPLING", 9, kCenterText, CRect(10, 20, 150, 38)},  {"2x", 8, kLeftText, CRect(3.5, 50, 40, 66)},
        {"Volume gy", 14, kRightText, CRect(40, 70, 190, 101)},   {"\xc3\xa9t\xc3\xa9", 11, kCenterText, CRect(0, 0, 60, 17)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 120);
        cairo_t* cr = cairo_create(surface);
        CFontDesc font("Arial", c.size, CFontDesc::kBoldFace);
        CRect ink;
        {
            // The context lives only in this block, so it is gone before the cairo context it
            // draws to is destroyed.
            CDrawContext context(cr);
            context.setFont(&font);
            context.drawString(c.text, c.rect, c.align);
            ink = context.getStringInkRect(c.text, c.rect, c.align);
        }
        cairo_destroy(cr);
        // Flushed so cairo's pending drawing is in the pixel data before it is read.
        cairo_surface_flush(surface);
        // Starts inverted so the first drawn pixel sets every edge; a pixel counts as drawn when
        // its alpha byte is not zero.
        CRect drawn(200, 120, 0, 0);
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 200; ++x)
                if ((guitest::pixel(surface, x, y) >> 24) != 0)
                    drawn = CRect(std::min<CCoord>(drawn.left, x), std::min<CCoord>(drawn.top, y),
                                  std::max<CCoord>(drawn.right, x + 1), std::max<CCoord>(drawn.bottom, y + 1));
        cairo_surface_destroy(surface);
        EXPECT_EQ(drawn, ink);
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    {
        CDrawContext context(cr);
        // An empty text has no ink.
        EXPECT_TRUE(context.getStringInkRect("", CRect(0, 0, 10, 10)).isEmpty());
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

TEST(Frame, ClosingReleasesEveryViewAndReopeningBuildsAnew)
{
    EditorStub editor;
    // Two rounds: after a close, a new frame on the same editor starts from scratch and the count
    // comes back to zero again.
    for (int round = 0; round < 2; ++round)
    {
        CFrame* frame = new CFrame(CRect(0, 0, 100, 100), &editor);
        frame->open(nullptr);
        CViewContainer* panel = new CViewContainer(CRect(0, 0, 50, 50));
        panel->addView(new CountedView(CRect(0, 0, 10, 10)));
        frame->addView(panel);
        frame->addView(new CountedView(CRect(20, 20, 30, 30)));
        frame->setModalView(new CountedView(CRect(0, 0, 5, 5)));
        // The panel's child, the frame's direct view and the modal view.
        EXPECT_EQ(CountedView::alive, 3);
        // A view detached without release stays with its holder.
        CountedView* kept = new CountedView(CRect(0, 0, 1, 1));
        frame->addView(kept);
        frame->removeView(kept, false);
        EXPECT_FALSE(kept->isAttached());
        frame->close();
        // Closing released all three; only the detached view is left.
        EXPECT_EQ(CountedView::alive, 1);
        kept->forget();
        EXPECT_EQ(CountedView::alive, 0);
    }
}

TEST(Frame, AttachingAViewTwiceIsRefused)
{
    EditorStub editor;
    CFrame* frame = new CFrame(CRect(0, 0, 100, 100), &editor);
    frame->open(nullptr);
    CView* view = new CView(CRect(0, 0, 10, 10));
    EXPECT_TRUE(frame->addView(view));
    // The view is already attached, so the second add is refused and the frame keeps one view.
    EXPECT_FALSE(frame->addView(view));
    EXPECT_EQ(frame->getNbViews(), 1);
    frame->close();
}

TEST_F(FrameTest, HiddenOrMouseDisabledViewsLetClicksThrough)
{
    COnOffButton* below = new COnOffButton(CRect(0, 0, 100, 100), &recorder, 1, nullptr);
    COnOffButton* above = new COnOffButton(CRect(0, 0, 100, 100), &recorder, 2, nullptr);
    frame->addView(below);
    // Added later, above lies over below and is offered clicks first.
    frame->addView(above);
    above->setMouseEnabled(false);
    // Mouse disabled: the click falls through to below, which turns on.
    click(frame, 50, 50);
    above->setMouseEnabled(true);
    above->setVisible(false);
    // Hidden: the click reaches below again, which turns off.
    click(frame, 50, 50);
    above->setVisible(true);
    above->setMouseableArea(CRect(0, 0, 10, 10));  // takes only its corner
    // Outside above's corner area the click reaches below; inside it, above.
    click(frame, 50, 50);
    click(frame, 5, 5);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"begin 1", "value 1 1", "end 1", "begin 1", "value 1 0",
                                                      "end 1", "begin 1", "value 1 1", "end 1", "begin 2",
                                                      "value 2 1", "end 2"}));
}

TEST_F(FrameTest, MouseWheelMovesAKnobByItsIncrement)
{
    CKnob* knob = new CKnob(CRect(0, 0, 40, 40), &recorder, 4, nullptr, nullptr);
    knob->setValue(0.5f);
    frame->addView(knob);
    // One wheel step adds 0.1 and the frame reports it handled; over no view it reports not
    // handled.
    EXPECT_TRUE(frame->onWheel(CPoint(20, 20), 1.0f, CButtonState(0)));
    EXPECT_NEAR(knob->getValue(), 0.6f, 1e-6f);
    EXPECT_FALSE(frame->onWheel(CPoint(200, 150), 1.0f, CButtonState(0)));
}

TEST(AEffGUIEditorBinding, GesturesReachTheHostForParameterTagsOnly)
{
    struct Host
    {
        // The host side: answers the version query, logs begin and end edits by parameter index,
        // and answers 0 to everything else.
        static VstIntPtr callback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float)
        {
            if (opcode == audioMasterVersion)
                return 2400;
            if (opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit)
                log().push_back((opcode == audioMasterBeginEdit ? "begin " : "end ") + std::to_string(index));
            return 0;
        }
        static std::vector<std::string>& log()
        {
            // A function-local static that lasts for the whole process, so the callback, which has
            // no object, can write to it.
            static std::vector<std::string> lines;
            return lines;
        }
    };
    struct Effect : public AudioEffectX
    {
        // One program and three parameters.
        Effect() : AudioEffectX(&Host::callback, 1, 3) {}
        void processReplacing(float**, float**, VstInt32) override {}
    };
    struct Gui : public AEffGUIEditor, public IControlListener
    {
        explicit Gui(void* effect) : AEffGUIEditor(effect) {}
        void valueChanged(CControl*) override {}
        bool open(void* parent) override
        {
            // Tag 2 is a parameter index within the three; tag -1 names no parameter.
            frame = new CFrame(CRect(0, 0, 100, 100), parent, this);
            frame->addView(new COnOffButton(CRect(0, 0, 10, 10), this, 2, nullptr));
            frame->addView(new COnOffButton(CRect(20, 0, 30, 10), this, -1, nullptr));
            return AEffGUIEditor::open(parent);
        }
    };
    Effect effect;
    Gui* gui = new Gui(&effect);
    effect.setEditor(gui);
    ASSERT_TRUE(gui->open(nullptr));
    // The button with tag 2: its gesture reaches the host as begin 2 and end 2.
    click(gui->getFrame(), 5, 5);
    click(gui->getFrame(), 25, 5);  // tag -1: no parameter, nothing for the host
    EXPECT_EQ(Host::log(), (std::vector<std::string>{"begin 2", "end 2"}));
    EXPECT_TRUE(gui->setKnobMode(2));
    EXPECT_EQ(gui->getKnobMode(), 2);
}
