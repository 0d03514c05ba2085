#pragma once

// What the application and its VST wrapper need of the application's editor, so that neither
// depends on the GUI kit. The editor posts the user's edits to the application as events (codes 1,
// 2 and 3 of AudioApplicationEvent, bank requests as 4 and 5) and receives the application's events,
// so it is both an observer and an observable; the application owns it and moves its controls with
// parameterChanged. The wrapper's editor bridge hands the host's editor calls on to the operations
// below (window size, open, close, idle, keys, wheel, knob mode). The editor framework's
// AudioApplicationEditor implements it. User-interface thread, except parameterChanged, which runs
// on whichever thread the host sets a parameter from.

#include <cstdint>

#include "foundation/Event.h"
#include "platform/vst/AEffect.h"

class ApplicationEditorInterface : public Observer, public Observable
{
public:
    virtual ~ApplicationEditorInterface() {}

    // Application parameter index now holds the normalised value: the matching control follows.
    virtual void parameterChanged(int index, float value) = 0;

    // Size of the editor window in pixels.
    virtual int32_t getWindowWidth() const { return 0; }
    virtual int32_t getWindowHeight() const { return 0; }
    // Opens the editor inside the host's window (an X11 window id; null: offscreen); true when it is
    // open.
    virtual bool open(void* parentWindow)
    {
        (void)parentWindow;
        return false;
    }
    // Closes the editor and frees its views; nothing when it is closed.
    virtual void close() {}
    // The host's periodic call while the editor is open.
    virtual void idle() {}
    // Keys the host passes on while the editor has the focus; true when the editor used the key.
    virtual bool onKeyDown(VstKeyCode& key)
    {
        (void)key;
        return false;
    }
    virtual bool onKeyUp(VstKeyCode& key)
    {
        (void)key;
        return false;
    }
    // The mouse wheel turned by distance steps; true when used.
    virtual bool onWheel(float distance)
    {
        (void)distance;
        return false;
    }
    // How knobs follow the mouse (0 circular, 1 relative circular, 2 linear); true when taken.
    virtual bool setKnobMode(int mode)
    {
        (void)mode;
        return false;
    }
};
