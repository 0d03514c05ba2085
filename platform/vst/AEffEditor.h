// The editor of an effect as the host sees it: a rectangle, open into a host window,
// close, idle, and key and knob-mode requests. Every operation runs on the host's
// user-interface thread. The effect owns its editor (AudioEffect::setEditor).
#pragma once

#include "platform/vst/AEffect.h"

class AudioEffect;

class AEffEditor
{
public:
    explicit AEffEditor(AudioEffect* effect = nullptr) : effect(effect), systemWindow(nullptr) {}
    virtual ~AEffEditor() = default;

    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    virtual AudioEffect* getEffect() { return effect; }
    // Hands out the editor's rectangle in pixels; false when there is none.
    virtual bool getRect(ERect** rect);
    // Opens the editor into the host's window (an X11 window id on Linux); keeps the handle.
    virtual bool open(void* ptr);
    // Closes the editor and forgets the window.
    virtual void close() { systemWindow = nullptr; }
    virtual bool isOpen() { return systemWindow != nullptr; }
    // Periodic work while open.
    virtual void idle() {}

    // Deprecated host requests, kept so older hosts find an answer.
    virtual void draw(ERect*) {}
    virtual VstInt32 mouse(VstInt32, VstInt32) { return 0; }
    virtual VstInt32 key(VstInt32) { return 0; }
    virtual void top() {}
    virtual void sleep() {}

    // Keys typed while the editor has the focus; true when the editor used the key.
    virtual bool onKeyDown(VstKeyCode&) { return false; }
    virtual bool onKeyUp(VstKeyCode&) { return false; }
    // Mouse wheel turned by distance steps; true when used.
    virtual bool onWheel(float) { return false; }
    // How knobs follow the mouse: 0 circular, 1 circular relative, 2 linear.
    virtual bool setKnobMode(VstInt32) { return false; }

protected:
    AudioEffect* effect;
    void* systemWindow;
};
