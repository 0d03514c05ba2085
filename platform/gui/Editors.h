// The editor side of the kit: the interface a frame asks about knob mode, edits and idle
// (both API flavours), and AEffGUIEditor, the VST 2.4 editor that owns a frame in the
// window the host hands over (the flavour of the earlier editors).
#pragma once

#include "platform/gui/GuiBase.h"
#include "platform/vst/AEffEditor.h"

class AudioEffectX;

namespace VSTGUI
{
class CFrame;

// What a frame needs from the editor that owns it. The newer editors derive from it
// directly; AEffGUIEditor carries it for the earlier ones.
class VSTGUIEditorInterface
{
public:
    virtual ~VSTGUIEditorInterface() = default;
    // The kit asks for an idle pass (never while a host call is running here).
    virtual void doIdleStuff() {}
    // How knobs follow the mouse: 0 circular, 1 relative circular, 2 linear.
    virtual int32 getKnobMode() const { return 0; }
    // A control of the frame begins / ends a user gesture on tag `index`.
    virtual void beginEdit(int32 index) { (void)index; }
    virtual void endEdit(int32 index) { (void)index; }
    // The frame is about to change size; false refuses.
    virtual bool beforeSizeChange(const CRect& newSize, const CRect& oldSize)
    {
        (void)newSize;
        (void)oldSize;
        return true;
    }
    // The open frame, null while closed.
    virtual CFrame* getFrame() const { return frame; }

protected:
    CFrame* frame = nullptr;
};
}  // namespace VSTGUI

// The earlier editors' base: a VST 2.4 editor with a rectangle, a frame that derived
// editors create in open() and release in close(), the knob mode, and host key events
// passed to the frame. Gestures of its controls reach the effect as begin/end edit.
class AEffGUIEditor : public AEffEditor, public VSTGUI::VSTGUIEditorInterface
{
public:
    // effect: the AudioEffect this editor belongs to.
    explicit AEffGUIEditor(void* effect);
    // Releases a frame that was never closed.
    ~AEffGUIEditor() override;

    // Hands the host the editor's rectangle (set by derived editors in `rect`).
    bool getRect(ERect** rect) override;
    // Remembers the host window; derived editors create their frame in it, then call this.
    bool open(void* ptr) override;
    // Forgets the host window; derived editors release their frame first.
    void close() override;
    // Open while a frame exists.
    bool isOpen() override { return frame != nullptr; }
    // Host idle: the frame handles its window's events and redraws what changed.
    void idle() override;
    bool onKeyDown(VstKeyCode& keyCode) override;
    bool onKeyUp(VstKeyCode& keyCode) override;
    bool onWheel(float distance) override;
    // The knob mode is shared by every editor of the module.
    bool setKnobMode(VstInt32 mode) override;
    VSTGUI::int32 getKnobMode() const override { return knobMode; }

    // The effect reports a parameter change (any thread); derived editors show it.
    virtual void setParameter(VstInt32 index, float value)
    {
        (void)index;
        (void)value;
    }

    // Gestures of the controls, passed on to the effect (and so to the host) for indices
    // of its parameters.
    void beginEdit(VSTGUI::int32 index) override;
    void endEdit(VSTGUI::int32 index) override;
    void doIdleStuff() override { idle(); }

protected:
    ERect rect;
    static VstInt32 knobMode;

private:
    AudioEffectX* effectX() const;
};
