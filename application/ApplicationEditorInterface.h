#pragma once

// What the application and its VST wrapper need of the application's editor, so that neither
// depends on the GUI kit. The editor posts the user's edits to the application as events (codes
// 1, 2 and 3 of AudioApplicationEvent, bank requests as 4 and 5) and receives the application's
// events, so it is both an observer and an observable; the application owns it and moves its
// controls with parameterChanged; the wrapper's editor object opens, idles and closes it for the
// host. The editor framework's AudioApplicationEditor implements it.

#include <cstdint>

#include "foundation/Event.h"
#include "platform/vst/AEffect.h"

class ApplicationEditorInterface : public Observer, public Observable
{
public:
    virtual ~ApplicationEditorInterface() {}

    // Application parameter index now holds the normalised value: the matching control follows.
    // Any thread that sets parameters.
    virtual void parameterChanged(int index, float value) = 0;

    // The host's editor calls, on its user-interface thread. open builds the window inside the
    // host's window (an X11 window id; null: offscreen) and answers whether it shows; close takes it
    // down; idle is the editor's periodic work.
    virtual bool open(void* parentWindow) = 0;
    virtual void close() = 0;
    virtual void idle() = 0;
    // The window's size in pixels.
    virtual int32_t getEditorWidth() const = 0;
    virtual int32_t getEditorHeight() const = 0;
    // Keys go to the open window (true when it used them); the wheel is not used; the knob mode is
    // kept for every editor of the process.
    virtual bool onKeyDown(VstKeyCode& key) = 0;
    virtual bool onKeyUp(VstKeyCode& key) = 0;
    virtual bool onWheel(float distance) = 0;
    virtual bool setKnobMode(int mode) = 0;
};
