// Helpers of the GUI kit tests: a listener and an editor that write down what they are
// told, filmstrips whose pictures are told apart by colour, and pixel reading.
#pragma once

#include <cairo.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gui/BitmapFiles.h"
#include "platform/gui/vstgui.h"
#include "platform/vst/AudioEffectX.h"

namespace guitest
{
using namespace VSTGUI;

// Writes down every report in order: "begin 3", "value 3 0.25", "end 3".
struct Recorder : public IControlListener
{
    std::vector<std::string> log;

    static std::string number(float value)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.4g", static_cast<double>(value));
        return text;
    }
    void valueChanged(CControl* control) override
    {
        log.push_back("value " + std::to_string(control->getTag()) + " " + number(control->getValueNormalized()));
    }
    void controlBeginEdit(CControl* control) override { log.push_back("begin " + std::to_string(control->getTag())); }
    void controlEndEdit(CControl* control) override { log.push_back("end " + std::to_string(control->getTag())); }
};

// The frame's editor: knob mode and the gestures the frame passes on.
struct EditorStub : public VSTGUIEditorInterface
{
    int32 knobMode = 2;
    std::vector<std::string> log;
    int32 getKnobMode() const override { return knobMode; }
    void beginEdit(int32 index) override { log.push_back("begin " + std::to_string(index)); }
    void endEdit(int32 index) override { log.push_back("end " + std::to_string(index)); }
};

// A filmstrip of `pictures` pictures of width x height; picture k is filled with the
// colour (k, 200, 100), so a drawn pixel's red value names the picture shown.
inline CBitmap* numberedFilmstrip(int width, int height, int pictures)
{
    CBitmap* bitmap = new CBitmap(width, height * pictures);
    cairo_t* cr = cairo_create(bitmap->getSurface());
    for (int k = 0; k < pictures; ++k)
    {
        cairo_rectangle(cr, 0, k * height, width, height);
        cairo_set_source_rgb(cr, k / 255.0, 200 / 255.0, 100 / 255.0);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(bitmap->getSurface());
    return bitmap;
}

// The pixel at (x, y) as 0xAARRGGBB.
inline uint32_t pixel(cairo_surface_t* image, int x, int y)
{
    cairo_surface_flush(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    return reinterpret_cast<const uint32_t*>(data + stride * y)[x];
}

inline int red(uint32_t argb)
{
    return static_cast<int>((argb >> 16) & 0xff);
}

// The picture a filmstrip control shows now (red value at its centre in a fresh render).
inline int shownPicture(CFrame* frame, CView* view)
{
    cairo_surface_t* image = frame->renderSnapshot();
    CPoint centre = view->getViewSize().getCenter();
    view->getParentView()->localToFrame(centre);
    const int picture = red(pixel(image, static_cast<int>(centre.x), static_cast<int>(centre.y)));
    cairo_surface_destroy(image);
    return picture;
}

// A path in the temporary folder that no other test process uses.
inline std::string privateTempPath(const std::string& name)
{
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder != nullptr && folder[0] != '\0' ? folder : "/tmp") + "/" + name + "-" +
           std::to_string(getpid());
}

// Mouse gestures in frame coordinates.
inline void press(CFrame* frame, CCoord x, CCoord y, int32 buttons = kLButton)
{
    CPoint where(x, y);
    frame->onMouseDown(where, CButtonState(buttons));
}
inline void drag(CFrame* frame, CCoord x, CCoord y, int32 buttons = kLButton)
{
    CPoint where(x, y);
    frame->onMouseMoved(where, CButtonState(buttons));
}
inline void release(CFrame* frame, CCoord x, CCoord y, int32 buttons = kLButton)
{
    CPoint where(x, y);
    frame->onMouseUp(where, CButtonState(buttons));
}
inline void click(CFrame* frame, CCoord x, CCoord y, int32 buttons = kLButton)
{
    press(frame, x, y, buttons);
    release(frame, x, y, buttons);
}
inline void typeKey(CFrame* frame, VstInt32 character, unsigned char virt = 0)
{
    VstKeyCode key{};
    key.character = character;
    key.virt = virt;
    frame->onKeyDown(key);
}
}  // namespace guitest
