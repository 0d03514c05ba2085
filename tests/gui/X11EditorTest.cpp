// The editor of a real plug-in module in a real X server (a private Xvfb): opened by the
// host side as a Linux host does, embedded as a child of the host's window, showing what
// the same editor draws offscreen, taking X events, closing and opening again.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>

#include "platform/gui/BitmapFiles.h"
#include "tests/gui/GuiTesting.h"
#include "tests/gui/TestEditorEffect.h"
#include "tests/support/EditorWindowTesting.h"
#include "tools/vsthost/EditorHost.h"
#include "tools/vsthost/HostedPlugin.h"

using namespace VSTGUI;
using namespace guitest;

namespace
{
// The fixture loads the module at TEST_EDITOR_PLUGIN, with its resources, and exposes it to each
// test as plugin.
class X11EditorTest : public testsupport::EditorWindowTest
{
protected:
    X11EditorTest() : EditorWindowTest(TEST_EDITOR_PLUGIN, TEST_EDITOR_RESOURCES) {}

    // The same editor drawn offscreen in this process, with the given parameter values.
    static cairo_surface_t* offscreen(const std::vector<std::pair<int, float>>& values = {})
    {
        // A null host callback is enough here. Before open, the editor has no frame, so
        // setParameter only stores the values; open then seeds the controls from them.
        TestEditorEffect effect(nullptr);
        for (const auto& value : values)
            effect.setParameter(value.first, value.second);
        auto* gui = static_cast<TestEditorGui*>(effect.getEditor());
        // Opened without a parent window, the frame paints offscreen. The caller owns the returned
        // surface and must destroy it.
        EXPECT_TRUE(gui->open(nullptr));
        cairo_surface_t* image = gui->getOpenFrame()->renderSnapshot();
        gui->close();
        return image;
    }
};
}  // namespace

TEST_F(X11EditorTest, OpensAsAnEmbeddedChildAndShowsWhatItDrawsOffscreen)
{
    std::string error;
    // Opens the editor the way a Linux host would: it is embedded as a child of a host window.
    std::unique_ptr<EditorHost> host = EditorHost::open(*plugin, error);
    ASSERT_NE(host, nullptr) << error;
    EXPECT_EQ(host->width(), TestEditorGui::kWidth);
    EXPECT_EQ(host->height(), TestEditorGui::kHeight);
    const std::vector<unsigned long> children = host->childWindows();
    // Exactly one child window must exist, and it must carry XEmbed info.
    ASSERT_EQ(children.size(), 1u);
    EXPECT_TRUE(host->hasXEmbedInfo(children[0]));
    // Idles let the editor map and paint before the capture.
    host->runIdles(6);

    cairo_surface_t* shown = host->capture();
    cairo_surface_t* expected = offscreen();
    // The comparison is pixel-exact: any difference fails.
    EXPECT_EQ(differingPixels(shown, expected), 0);
    cairo_surface_destroy(shown);
    cairo_surface_destroy(expected);

    // A change from the host reaches the window at the next idles.
    plugin->setParameter(0, 1.0f);
    plugin->setParameter(2, 1.0f);
    host->runIdles(3);
    shown = host->capture();
    expected = offscreen({{0, 1.0f}, {2, 1.0f}});
    cairo_surface_t* before = offscreen();
    // Keeps the next check from passing vacuously: the new values must change more than 100
    // pixels.
    EXPECT_GT(differingPixels(expected, before), 100) << "the change must show";
    EXPECT_EQ(differingPixels(shown, expected), 0);
    for (cairo_surface_t* image : {shown, expected, before})
        cairo_surface_destroy(image);
}

TEST_F(X11EditorTest, AnExposedWindowIsRepaintedFromItsPicture)
{
    std::string error;
    std::unique_ptr<EditorHost> host = EditorHost::open(*plugin, error);
    ASSERT_NE(host, nullptr) << error;
    host->runIdles(3);
    const unsigned long child = host->childWindows().at(0);
    cairo_surface_t* expected = offscreen();
    // Another client paints over the editor, then the server asks it to repaint.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // A second connection draws straight onto the editor's child window, bypassing the editor.
    GC gc = XCreateGC(display, child, 0, nullptr);
    XSetForeground(display, gc, 0xff00ff);
    XFillRectangle(display, child, gc, 0, 0, TestEditorGui::kWidth, TestEditorGui::kHeight);
    XSync(display, False);
    cairo_surface_t* spoilt = host->capture();
    // The capture must show the overpainting, or the repaint check below would prove nothing.
    EXPECT_GT(differingPixels(spoilt, expected), 1000);
    // A zero width and height clear the whole window, and True makes the server send Expose
    // events.
    XClearArea(display, child, 0, 0, 0, 0, True);
    XFreeGC(display, gc);
    XSync(display, False);
    XCloseDisplay(display);
    // The repaint happens only while idles run.
    host->runIdles(3);
    cairo_surface_t* shown = host->capture();
    EXPECT_EQ(differingPixels(shown, expected), 0);
    for (cairo_surface_t* image : {spoilt, shown, expected})
        cairo_surface_destroy(image);
}

TEST_F(X11EditorTest, ClosingAndOpeningAgainDrawsEveryTime)
{
    cairo_surface_t* expected = offscreen();
    // The fixture's helper opens and closes the editor repeatedly and compares each opening with
    // this picture.
    expectEveryOpeningShows(expected);
    cairo_surface_destroy(expected);
}

TEST_F(X11EditorTest, AClickFromTheXServerReachesTheEffectAndTheHost)
{
    std::string error;
    std::unique_ptr<EditorHost> host = EditorHost::open(*plugin, error);
    ASSERT_NE(host, nullptr) << error;
    // The Fat button lies at (78, 97).
    clickAt(host->childWindows().at(0), 85, 104);
    host->runIdles(3);
    EXPECT_FLOAT_EQ(plugin->getParameter(1), 1.0f);
    // A single click must report begin-edit, one automation with the new value 1.0, then end-edit,
    // all for parameter 1 and in that order.
    const std::vector<HostedPlugin::HostEvent> expected = {
        {audioMasterBeginEdit, 1, 0.0f}, {audioMasterAutomate, 1, 1.0f}, {audioMasterEndEdit, 1, 0.0f}};
    EXPECT_EQ(plugin->events(), expected);
}

TEST_F(X11EditorTest, AHostThatDestroysItsWindowBeforeClosingTheEditorSurvives)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // The host window has the editor's own size, 263 by 350.
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 263, 350, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    // effEditOpen answers 1 when the editor opened.
    ASSERT_EQ(plugin->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window)), 1);
    plugin->dispatch(effEditIdle);
    // The parent disappears while the editor is still embedded. The idle and close that follow
    // must not end the process.
    XDestroyWindow(display, window);
    XSync(display, False);
    plugin->dispatch(effEditIdle);
    plugin->dispatch(effEditClose);
    XCloseDisplay(display);
    // Still a working editor afterwards.
    std::string error;
    // A fresh open after all this proves the module still works.
    EXPECT_NE(EditorHost::open(*plugin, error), nullptr) << error;
}

TEST_F(X11EditorTest, AFrameGivenNoWindowStaysOffscreenWithoutEndingTheProcess)
{
    EditorStub editor;
    CFrame* frame = new CFrame(CRect(0, 0, 50, 50), &editor);
    // A window id no X server has given out: Xlib's default error handler would exit.
    EXPECT_FALSE(frame->open(reinterpret_cast<void*>(0x3fffffe)));
    EXPECT_TRUE(frame->isOpen());
    EXPECT_FALSE(frame->hasWindow());
    frame->idle();
    frame->close();
}

TEST_F(X11EditorTest, KeysTypedIntoTheWindowReachATextFieldThatTakesAndReturnsTheFocus)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window host = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 60, 0, 0, 0);
    XMapWindow(display, host);
    XSync(display, False);
    // The host holds the focus beforehand, so the test can watch it move to the editor and back.
    XSetInputFocus(display, host, RevertToParent, CurrentTime);
    EditorStub editor;
    Recorder recorder;
    CFrame* frame = new CFrame(CRect(0, 0, 200, 60), &editor);
    ASSERT_TRUE(frame->open(reinterpret_cast<void*>(host)));
    CTextEdit* field = new CTextEdit(CRect(10, 10, 190, 30), &recorder, 6007, "");
    // With immediate change, getText reflects each key as it arrives.
    field->setImmediateTextChange(true);
    frame->addView(field);
    frame->idle();
    const Window editorWindow = frame->getWindowId();
    // Builds a synthetic event for the editor's own window. Button events land at (20, 20), inside
    // the field. With an empty event mask, XSendEvent delivers to the window's creating client.
    // The frame then idles to process the event.
    auto send = [&](int type, unsigned int detail, unsigned int state) {
        XEvent event{};
        event.xany.type = type;
        event.xany.display = display;
        event.xany.window = editorWindow;
        if (type == ButtonPress || type == ButtonRelease)
        {
            event.xbutton.button = detail;
            event.xbutton.x = 20;
            event.xbutton.y = 20;
            event.xbutton.state = state;
            event.xbutton.same_screen = True;
        }
        else
        {
            event.xkey.keycode = detail;
            event.xkey.state = state;
            event.xkey.same_screen = True;
        }
        XSendEvent(display, editorWindow, False, NoEventMask, &event);
        XSync(display, False);
        frame->idle();
    };
    send(ButtonPress, Button1, 0);
    send(ButtonRelease, Button1, Button1Mask);
    EXPECT_TRUE(field->isEditingText());
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    EXPECT_EQ(focus, editorWindow);
    // The sequence types "bank", erases the k, retypes it and adds " 2". The shift on b
    // capitalises it, so the result is "Bank 2" and backspace is exercised.
    const struct
    {
        KeySym symbol;
        unsigned int state;
    } keys[] = {{XK_b, ShiftMask}, {XK_a, 0}, {XK_n, 0}, {XK_k, 0}, {XK_BackSpace, 0}, {XK_k, 0}, {XK_space, 0},
                {XK_2, 0}};
    for (const auto& key : keys)
        send(KeyPress, XKeysymToKeycode(display, key.symbol), key.state);
    EXPECT_STREQ(field->getText(), "Bank 2");
    // Return must end editing and hand the input focus back to the host window.
    send(KeyPress, XKeysymToKeycode(display, XK_Return), 0);
    EXPECT_FALSE(field->isEditingText());
    XGetInputFocus(display, &focus, &revert);
    EXPECT_EQ(focus, host);
    // The recorder's first and last entries must be the begin and end of editing for tag 6007.
    EXPECT_EQ(recorder.log.front(), "begin 6007");
    EXPECT_EQ(recorder.log.back(), "end 6007");
    frame->close();
    XDestroyWindow(display, host);
    XCloseDisplay(display);
}

TEST_F(X11EditorTest, VsthostOpensTheEditorAndSavesTheWindowPicture)
{
    const std::string shot = privateTempPath("editor_screenshot.png");
    // Both paths are single-quoted, so the shell passes them whole.
    const std::string program = std::string("'") + VSTHOST_EXE + "' '" + TEST_EDITOR_PLUGIN + "'";
    cairo_surface_t* expected = offscreen();
    // On this test's X server, and on a private one of its own without $DISPLAY.
    for (const std::string& command :
         {program + " --editor --screenshot '" + shot + "' --seconds 0.2",
          "env -u DISPLAY " + program + " --editor --virtual-display --screenshot '" + shot + "'"})
    {
        // Removing the file first stops a stale picture from passing.
        std::remove(shot.c_str());
        const int status = std::system((command + " > /dev/null").c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
        std::string error;
        cairo_surface_t* saved = readImageFile(shot, &error);
        std::remove(shot.c_str());
        ASSERT_NE(saved, nullptr) << error;
        EXPECT_EQ(differingPixels(saved, expected), 0) << command;
        cairo_surface_destroy(saved);
    }
    cairo_surface_destroy(expected);
    // Editor options without --editor are a usage error.
    const int status = std::system((program + " --screenshot '" + shot + "' 2> /dev/null").c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
}
