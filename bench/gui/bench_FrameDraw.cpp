// A window the size of the largest editor (892 x 537) laid out like it: two bars of text
// buttons, labels and menus, four section panels with their images, filmstrip knobs and
// selectors, switches. Measures a full redraw, one knob's redraw, and an idle with nothing
// to draw. Drawn into the frame's offscreen image; the X window only copies that image.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/gui/vstgui.h"

using namespace VSTGUI;

namespace
{
// Stands in for the editor the frame expects, answering 2 whenever a knob asks for the mouse mode.
struct NoEditor : public VSTGUIEditorInterface
{
    int32 getKnobMode() const override { return 2; }
};

// Builds the whole layout once and keeps it alive for a benchmark. `knobs` holds only the
// filmstrip and selector controls, alternating filmstrip then selector for each of four positions
// in each of three panels, 24 in all.
struct Window
{
    NoEditor editor;
    CFrame* frame = nullptr;
    std::vector<CControl*> knobs;

    Window()
    {
        // Must be set before any CBitmap is made, since every image below is found through it; the
        // destructor clears it again.
        CBitmap::setResourceFolder(std::string(ARTWORK_DIR) + "/Solvane");
        frame = new CFrame(CRect(0, 0, 892, 537), &editor);
        frame->open(nullptr);
        frame->setBackgroundColor(kBlackCColor);
        CBitmap* knob = new CBitmap(CResourceDescription("HalvornKnob.png"));
        CBitmap* selector = new CBitmap(CResourceDescription("HalvornSelector11.png"));
        CBitmap* toggle = new CBitmap(CResourceDescription("MetalToggleSwitch.png"));
        // The false adopts the reference create returns rather than taking another, so the
        // gradient lives as long as the buttons hold it.
        SharedPointer<CGradient> face(CGradient::create(0, 1, CColor(40, 40, 40), kBlackCColor), false);
        CViewContainer* content = new CViewContainer(CRect(1, 24, 891, 513));
        content->setBackgroundColor(kTransparentCColor);
        const char* panels[] = {"RAD5FrontPanel.png", "VOR1EFrontPanel.png", "DIV3UFrontPanel.png"};
        const CCoord tops[] = {0, 123, 367};
        for (int p = 0; p < 3; ++p)
        {
            CBitmap* image = new CBitmap(CResourceDescription(panels[p]));
            // Each panel is as tall as its image; `tops` are relative to `content`, which itself
            // starts 24 px down, below the top bar.
            CViewContainer* panel = new CViewContainer(CRect(0, tops[p], 890, tops[p] + image->getHeight()));
            panel->setBackground(image);
            // Drops the reference from new once the panel has the image as its background.
            image->forget();
            for (int k = 0; k < 4; ++k)
            {
                const CCoord x = 120 + 180 * k;
                // No listener and tags 0 to 3 repeated in every panel: moving a control reaches
                // nothing but its own redraw.
                CAnimKnob* filmstrip = new CAnimKnob(CRect(x, 20, x + 64, 84), nullptr, k, 99, 64, knob);
                knobs.push_back(filmstrip);
                panel->addView(filmstrip);
                CAnimKnob* steps = new CAnimKnob(CRect(x + 70, 10, x + 170, 110), nullptr, k, 11, 100, selector);
                knobs.push_back(steps);
                panel->addView(steps);
            }
            panel->addView(new COnOffButton(CRect(60, 40, 88, 76), nullptr, 0, toggle));
            content->addView(panel);
        }
        frame->addView(content);
        // A bar 24 px high at 0 and at 513, so 513 + 24 fills the 537 px window around the content
        // area from 24 to 513.
        for (CCoord top : {0.0, 513.0})
        {
            CViewContainer* bar = new CViewContainer(CRect(0, top, 892, top + 24));
            bar->setBackgroundColor(kBlackCColor);
            CViewContainer* inner = new CViewContainer(CRect(1, 1, 891, 23));
            inner->setBackgroundColor(CColor(255, 255, 255, 16));
            for (int i = 0; i < 8; ++i)
            {
                CTextLabel* caption = new CTextLabel(CRect(6 + 110 * i, 5, 50 + 110 * i, 16), "PRESET");
                caption->setFont(kNormalFontSmaller);
                caption->setBackColor(kTransparentCColor);
                caption->setFrameColor(kTransparentCColor);
                inner->addView(caption);
                CTextButton* button = new CTextButton(CRect(54 + 110 * i, 2, 100 + 110 * i, 18), nullptr, 6000 + i, "Store");
                button->setFont(kNormalFontSmaller);
                button->setTextColor(kWhiteCColor);
                button->setFrameColor(kGreyCColor);
                button->setRoundRadius(0);
                button->setGradient(face);
                button->setGradientHighlighted(face);
                inner->addView(button);
            }
            COptionMenu* menu = new COptionMenu(CRect(600, 2, 700, 18), nullptr, 2, nullptr, nullptr, 1024);
            menu->addEntry("Default");
            menu->setCurrent(0);
            menu->setFont(kNormalFontSmaller);
            inner->addView(menu);
            bar->addView(inner);
            frame->addView(bar);
        }
        // Released only here, after every control that shares these three images has been created.
        for (CBitmap* image : {knob, selector, toggle})
            image->forget();
        // Paints the first frame, so each benchmark starts with nothing dirty.
        frame->idle();
    }
    ~Window()
    {
        frame->close();
        CBitmap::setResourceFolder("");
    }
};

void BM_FullWindowRedraw(benchmark::State& state)
{
    Window window;
    for (auto _ : state)
    {
        // Marks the whole frame dirty so the next idle repaints every view.
        window.frame->invalid();
        window.frame->idle();
    }
}
BENCHMARK(BM_FullWindowRedraw)->Unit(benchmark::kMillisecond);

void BM_OneKnobRedraw(benchmark::State& state)
{
    Window window;
    float value = 0;
    for (auto _ : state)
    {
        // Steps by 0.01 and wraps to 0 past 0.99, so each iteration gives a new value that dirties
        // the control.
        value = value > 0.99f ? 0.0f : value + 0.01f;
        // Index 5 is the selector at the third position of the first panel (indices 4 and 5 are
        // that position's filmstrip and selector).
        window.knobs[5]->setValue(value);
        window.frame->idle();
    }
}
BENCHMARK(BM_OneKnobRedraw)->Unit(benchmark::kMicrosecond);

void BM_IdleWithNothingToDraw(benchmark::State& state)
{
    Window window;
    // The paint count is compared after the loop, so the run fails if any idle painted.
    const uint64_t painted = window.frame->getPaintCount();
    for (auto _ : state)
        window.frame->idle();
    if (window.frame->getPaintCount() != painted)
        state.SkipWithError("an idle with nothing dirty drew");
}
BENCHMARK(BM_IdleWithNothingToDraw)->Unit(benchmark::kMicrosecond);
}  // namespace
