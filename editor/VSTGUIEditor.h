#pragma once

// The window's side towards the GUI kit: owns the kit frame while the window is open (the frame
// member of the kit's editor interface), answers the kit's questions (knob mode, size changes,
// idle requests), passes the host's keys to the frame and makes the plug-in's bundle known to the
// kit, so that images load by file name from the bundle's resources.
//
// Threads: the host's user-interface thread. The knob mode and the kit's bundle reference are
// process-wide values shared by every editor of the process.

#include <cstdint>
#include <string>

#include "platform/gui/vstgui.h"
#include "platform/vst/AEffect.h"

class VSTGUIEditor : public VSTGUI::VSTGUIEditorInterface
{
public:
    // No frame; the next paced idle is due at once; the kit's bundle reference is the process's
    // bundle, of which this editor holds one reference.
    VSTGUIEditor();
    // Gives back the editor's reference of the bundle (the process keeps its own).
    ~VSTGUIEditor() override;

    // The kit asks for an idle: at most one editor idle every 100 ms (see pacedIdle).
    void doIdleStuff() override;
    VSTGUI::int32 getKnobMode() const override { return knobMode; }
    // Edits reach the editors through the controls' listeners, not through here.
    void beginEdit(VSTGUI::int32) override {}
    void endEdit(VSTGUI::int32) override {}
    // Every size change is allowed.
    bool beforeSizeChange(const VSTGUI::CRect&, const VSTGUI::CRect&) override { return true; }
    VSTGUI::CFrame* getFrame() const override { return frame; }

    // The frame's idle (its window's events and redrawing) when a frame exists.
    virtual void idle();
    // Nothing: the frame draws itself.
    virtual void draw() {}
    // The host's keys, for the open frame; true when the frame used the key.
    virtual bool onKeyDown(VstKeyCode& key);
    virtual bool onKeyUp(VstKeyCode& key);
    // Stores the knob mode of every editor of the process; true.
    virtual bool setKnobMode(int mode);
    // The wheel is not used: false.
    virtual bool onWheel(float distance);

    // Lets the thread rest for milliseconds.
    void wait(unsigned int milliseconds);
    // Milliseconds of a monotonic clock, in 64 bits (it does not wrap).
    static uint64_t getTicks();
    // The bundle of the module that holds this code: created on the first call, the same object for
    // the whole process after that; null when the module's folder cannot be determined.
    static VSTGUI::PluginBundle* getBundleRef();
    // The bundle folder of the module file at modulePath: the folder holding it (its resources lie
    // beside it). False, with "Could not determine bundle location.\n" on standard output, when the
    // path has no folder.
    static bool bundleFolderOf(const char* modulePath, std::string& folder);

    // The earliest time (getTicks) of the next paced idle.
    uint64_t nextIdleTime;
    // The knob mode last set by a host or a window; 0 at load.
    static VSTGUI::int32 knobMode;

protected:
    // The paced idle at time now (milliseconds of getTicks). Early by less than 54 ms it waits 4 ms
    // and idles; earlier still it waits 4 ms and returns. An idle moves the next one to 100 ms after
    // the (adjusted) time. True when it idled.
    bool pacedIdle(uint64_t now);

private:
    // The reference this editor holds, given back on destruction.
    VSTGUI::PluginBundle* bundle;
};
