// The earlier generation's bitmap editor: a fixed-size editor with a front and a back panel
// on one area, flipped by a panel switch (tag 1000) that both panels show. Every other
// control carries the index of the parameter it edits as its tag, reports edits to the
// effect as host automation (setParameterAutomated) and shows every change the effect
// reports back. A product's editor is this class with its own layout table.
//
// Threads: open, close, idle, valueChanged and switchPanel run on the host's user-interface
// thread. setParameter may come from any thread (a host automating from its audio thread
// included): it only stores the value, lock-free and without allocating, and the next idle
// (or open) shows it on the control, so no view is touched outside the user-interface thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gui/vstgui.h"

// One control of a layout table, written as e.g.
//   PanelControl::knob(1, "MetalKnob.png", -6, 12, PanelControl::kFront).withMouseArea(25, 25, 75, 75)
struct PanelControl
{
    enum Kind
    {
        // CAnimKnob: a filmstrip of 99 pictures.
        kKnob,
        // COnOffButton: off in the first picture, on in the second.
        kButton,
        // CHorizontalSwitch: `frames` positions, one picture each.
        kSelector,
        // CHorizontalSlider: `image` is the body, `handle` the handle.
        kFader,
        // COptionMenu without an image on a rectangle of width x height, `entries` items.
        kMenu,
        // CMovieBitmap: a filmstrip of `frames` pictures that takes no value from the effect.
        kMeter,
    };
    enum Face
    {
        kFront,
        kBack,
        kBoth,
    };
    // Where (x, y) puts the control: its top-left corner, or its bottom-left corner.
    enum Anchor
    {
        kTopLeft,
        kBottomLeft,
    };

    static constexpr int kKnobFrames = 99;

    static PanelControl knob(VSTGUI::int32 tag, const char* image, double x, double y, Face face)
    {
        return make(tag, kKnob, image, kKnobFrames, x, y, face);
    }
    static PanelControl button(VSTGUI::int32 tag, const char* image, double x, double y, Face face)
    {
        return make(tag, kButton, image, 2, x, y, face);
    }
    static PanelControl selector(VSTGUI::int32 tag, const char* image, int positions, double x, double y, Face face)
    {
        return make(tag, kSelector, image, positions, x, y, face);
    }
    static PanelControl fader(VSTGUI::int32 tag, const char* body, const char* handle, double x, double y, Face face)
    {
        PanelControl row = make(tag, kFader, body, 1, x, y, face);
        row.handle = handle;
        return row;
    }
    static PanelControl menu(VSTGUI::int32 tag, const VSTGUI::CRect& size, const char* const* entries,
                             int numEntries, Face face)
    {
        PanelControl row = make(tag, kMenu, nullptr, 1, size.left, size.top, face);
        row.width = size.getWidth();
        row.height = size.getHeight();
        row.entries = entries;
        row.numEntries = numEntries;
        return row;
    }
    static PanelControl meter(VSTGUI::int32 tag, const char* image, int frames, double x, double y, Face face)
    {
        return make(tag, kMeter, image, frames, x, y, face);
    }
    // The part that takes the mouse, relative to the control or in editor coordinates as
    // the layout says.
    PanelControl withMouseArea(double left, double top, double right, double bottom) const
    {
        PanelControl row = *this;
        row.hasMouseArea = true;
        row.mouseArea = VSTGUI::CRect(left, top, right, bottom);
        return row;
    }
    // The value the reset gesture restores (otherwise the kit's default).
    PanelControl withDefault(float value) const
    {
        PanelControl row = *this;
        row.defaultValue = value;
        return row;
    }
    // (x, y) is the bottom-left corner.
    PanelControl anchoredAtBottom() const
    {
        PanelControl row = *this;
        row.anchor = kBottomLeft;
        return row;
    }

    VSTGUI::int32 tag = -1;
    Kind kind = kKnob;
    const char* image = nullptr;
    const char* handle = nullptr;
    int frames = 1;
    double x = 0;
    double y = 0;
    Face face = kFront;
    bool hasMouseArea = false;
    VSTGUI::CRect mouseArea;
    // Below 0: the kit's default.
    float defaultValue = -1.0f;
    Anchor anchor = kTopLeft;
    // Menus: size (no image) and entries.
    double width = 0;
    double height = 0;
    const char* const* entries = nullptr;
    int numEntries = 0;

private:
    static PanelControl make(VSTGUI::int32 tag, Kind kind, const char* image, int frames, double x, double y,
                             Face face)
    {
        PanelControl row;
        row.tag = tag;
        row.kind = kind;
        row.image = image;
        row.frames = frames;
        row.x = x;
        row.y = y;
        row.face = face;
        return row;
    }
};

// The version label, shown on the back panel only.
struct PanelLabel
{
    VSTGUI::CRect rect;
    const char* text;
    VSTGUI::CFontRef font;
    // The kit's default colour unless set.
    bool hasFontColor;
    VSTGUI::CColor fontColor;
};

// Everything that tells one product's editor from another's.
struct PanelLayout
{
    // Editor rectangle, pixels.
    int width;
    int height;
    // Tags 0 .. numParameters - 1 are parameters.
    int numParameters;
    const char* frontPanelImage;
    const char* backPanelImage;
    // The control images in the order open loads them, and whether the panel images come
    // before them (on the first open only).
    std::vector<const char*> controlImages;
    bool panelImagesFirst;
    PanelLabel label;
    // Controls in the order open creates them (later ones lie above earlier ones).
    std::vector<PanelControl> controls;
    // Mouse areas relative to each control's top-left corner (else editor coordinates).
    bool mouseAreasRelative;
    // The panel switch is created showing the panel (0 front, 1 back); else it keeps a new
    // control's value.
    bool panelSwitchShowsPanel;
};

class PanelEditor : public AEffGUIEditor, public VSTGUI::CControlListener
{
public:
    // The panel switch's tag: it is no parameter.
    static constexpr VSTGUI::int32 kPanelSwitchTag = 1000;
    // Most parameters an editor can show.
    static constexpr int kMaxParameters = 64;

    // effect: the AudioEffect whose parameters the controls edit. Builds no view and loads no
    // image; the editor starts closed on the front panel.
    PanelEditor(void* effect, const PanelLayout& layout);
    // Closes the editor if still open, then releases the panel images.
    ~PanelEditor() override;

    // Builds the frame in the host's window (null: offscreen) with every view, showing the
    // current parameter values and the panel shown last. False, with nothing built, when an
    // image cannot be loaded. Opening an open editor closes it first.
    bool open(void* parentWindow) override;
    // Takes every view down and releases the frame; nothing when closed.
    void close() override;
    // Shows changes reported from other threads, then lets the frame redraw.
    void idle() override;
    // The effect reports a parameter value (any thread): shown at the next idle. Indices
    // outside the parameters are ignored.
    void setParameter(VstInt32 index, float value) override;
    // A control was changed by the user: the panel switch flips the panels, a parameter's
    // control automates its parameter, other tags do nothing here.
    void valueChanged(VSTGUI::CControl* control) override;
    // Shows the front panel (true) or the back panel (false); user-interface thread.
    void switchPanel(bool front);

    // Open state, for the host side and tests.
    VSTGUI::CFrame* getOpenFrame() const { return frame; }
    bool isFrontPanelShown() const { return frontPanelShown; }
    bool arePanelImagesLoaded() const { return panelImagesLoaded; }
    VSTGUI::CBitmap* getFrontPanelImage() const { return frontPanelImage; }
    VSTGUI::CBitmap* getBackPanelImage() const { return backPanelImage; }
    // The control of a parameter index while open; null otherwise.
    VSTGUI::CControl* controlOf(int index) const;
    // The first control with this tag while open (1000: the panel switch); null otherwise.
    VSTGUI::CControl* controlWithTag(VSTGUI::int32 tag) const;
    VSTGUI::CTextLabel* getVersionLabel() const { return versionLabel; }
    VSTGUI::CView* getFrontPlaceholder() const { return frontPlaceholder; }
    VSTGUI::CView* getBackPlaceholder() const { return backPlaceholder; }
    const PanelLayout& getLayout() const { return layout; }

protected:
    // A click on a control whose tag is neither the panel switch nor a parameter.
    virtual void otherControlChanged(VSTGUI::CControl* control) { (void)control; }
    // Shows a parameter value on its control (user-interface thread).
    void showValue(int index, float value);

    // The controls in the layout's order while open (entry i is row i of the table).
    std::vector<VSTGUI::CControl*> created;

private:
    struct LoadedImage
    {
        const char* name;
        VSTGUI::CBitmap* bitmap;
    };

    bool loadPanelImages();
    VSTGUI::CBitmap* imageNamed(const std::vector<LoadedImage>& images, const char* name) const;
    VSTGUI::CControl* createControl(const PanelControl& row, const std::vector<LoadedImage>& images);
    bool isOnPanel(const PanelControl& row, bool front) const;
    void applyPendingValues();

    const PanelLayout& layout;
    VSTGUI::CTextLabel* versionLabel = nullptr;
    VSTGUI::CBitmap* frontPanelImage = nullptr;
    VSTGUI::CBitmap* backPanelImage = nullptr;
    VSTGUI::CAnimKnob* frontPlaceholder = nullptr;
    VSTGUI::CAnimKnob* backPlaceholder = nullptr;
    bool panelImagesLoaded = false;
    bool frontPanelShown = true;
    std::vector<VSTGUI::CControl*> controlByParameter;
    // Values reported by the effect and not shown yet: one bit per parameter index.
    std::unique_ptr<std::atomic<float>[]> pendingValues;
    std::atomic<std::uint64_t> pendingMask{0};
};
