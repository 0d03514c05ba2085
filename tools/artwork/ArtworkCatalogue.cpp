// The editors' images in our own style (dark panels with printed labels, metal and plastic knobs
// with a pointer, lit LEDs), at the sizes the editors' layouts need.
#include "tools/artwork/ArtworkCatalogue.h"

#include <algorithm>
#include <cmath>

#include "platform/gui/CDrawContext.h"

using namespace VSTGUI;

namespace
{
// ---- colours and small painting helpers --------------------------------------------------------

const CColor kPanelTop(52, 54, 60);
// Bottom stop of the front panel's vertical gradient, under the top stop kPanelTop.
const CColor kPanelBottom(30, 31, 36);
// Top and bottom gradient stops that drawPanel uses in place of the front ones when it paints a
// back panel.
const CColor kBackTop(40, 46, 56);
const CColor kBackBottom(24, 27, 34);
// Colour of ordinary labels and unselected selector ticks; drawPanel uses kTitle instead for any
// label of size 12 or more.
const CColor kLabel(214, 214, 206);
const CColor kTitle(236, 196, 96);
// Lit and dark LED colours, shared by led(), the rocker's lit half and the clipping indicator.
const CColor kLedOn(255, 64, 40);
const CColor kLedOff(70, 20, 16);

// Sets the cairo source from a 0-255 CColor. The optional alpha multiplies the colour's own alpha,
// so 0.18 on an opaque colour gives 18 percent opacity, as the panel's light bevel edge uses.
void setColour(cairo_t* cr, const CColor& c, double alpha = 1.0)
{
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0 * alpha);
}

// Where the texts drawn on a context are noted, if anywhere (user data of the context).
const cairo_user_data_key_t drawnTextsKey = {};

// Text centred on (cx, cy), or starting at cx when left is set.
void text(cairo_t* cr, const char* s, double cx, double cy, double size, const CColor& colour, bool bold = true,
          bool left = false)
{
    // Each call builds its own font and draw context on cr, so font and colour settings never
    // carry over from one text to the next.
    CFontDesc font("Arial", size, bold ? CFontDesc::kBoldFace : CFontDesc::kNormalFace);
    CDrawContext context(cr);
    context.setFont(&font);
    context.setFontColor(colour);
    // The text box is the measured string width plus 4 pixels; when centred, half of that width
    // lies on each side of cx.
    const double width = context.getStringWidth(s) + 4;
    const double x = left ? cx : cx - width / 2;
    // The box reaches size pixels above and below cy, so cy is the box's vertical middle.
    const CRect rect(x, cy - size, x + width, cy + size);
    const CHoriTxtAlign align = left ? kLeftText : kCenterText;
    context.drawString(s, rect, align);
    // The ink rectangle is noted only when paintArtwork has attached a vector to cr. Here the
    // picture index is left 0 and the rectangle is in surface coordinates; paintArtwork corrects
    // both after the picture is painted.
    if (auto* texts = static_cast<std::vector<DrawnText>*>(cairo_get_user_data(cr, &drawnTextsKey)))
        texts->push_back(DrawnText{s, context.getStringInkRect(s, rect, align), 0});
}

// Starts a fresh path so a circle never joins a path an earlier call left open; the caller fills
// or strokes it.
void circle(cairo_t* cr, double cx, double cy, double r)
{
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
}

// Four quarter arcs run clockwise from the top-right corner. Cairo joins each arc to the previous
// end with a straight line, and those joins form the four sides.
void roundRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    cairo_new_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Paints a lamp of radius r: first a near-black ring 1.5 pixels wider, then the lamp itself with a
// radial gradient whose bright centre sits up-left of the middle, which gives the highlight.
void led(cairo_t* cr, double cx, double cy, double r, bool on)
{
    circle(cr, cx, cy, r + 1.5);
    setColour(cr, CColor(10, 10, 10));
    cairo_fill(cr);
    // The gradient is created on each call and destroyed after the fill, so nothing is kept from
    // one LED to the next.
    cairo_pattern_t* glow = cairo_pattern_create_radial(cx - r / 3, cy - r / 3, r / 6, cx, cy, r);
    const CColor inner = on ? CColor(255, 190, 160) : CColor(120, 40, 32);
    const CColor outer = on ? kLedOn : kLedOff;
    cairo_pattern_add_color_stop_rgb(glow, 0, inner.red / 255.0, inner.green / 255.0, inner.blue / 255.0);
    cairo_pattern_add_color_stop_rgb(glow, 1, outer.red / 255.0, outer.green / 255.0, outer.blue / 255.0);
    circle(cr, cx, cy, r);
    cairo_set_source(cr, glow);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
}

void screw(cairo_t* cr, double cx, double cy)
{
    circle(cr, cx, cy, 4);
    cairo_pattern_t* metal = cairo_pattern_create_linear(cx - 4, cy - 4, cx + 4, cy + 4);
    cairo_pattern_add_color_stop_rgb(metal, 0, 0.85, 0.85, 0.85);
    cairo_pattern_add_color_stop_rgb(metal, 1, 0.35, 0.35, 0.38);
    cairo_set_source(cr, metal);
    cairo_fill(cr);
    cairo_pattern_destroy(metal);
    cairo_set_line_width(cr, 1.2);
    setColour(cr, CColor(40, 40, 40));
    cairo_move_to(cr, cx - 3, cy + 1);
    cairo_line_to(cr, cx + 3, cy - 1);
    cairo_stroke(cr);
}

// ---- knobs and selectors -----------------------------------------------------------------------

enum class KnobStyle
{
    // Metal gives a knurled skirt, a brushed cap and a dark pointer; Plastic gives a dark domed
    // body with a ring and a light pointer.
    Metal,
    Plastic,
};

// Angle of a normalised value: 3/4 pi (down-left) clockwise through 3/2 pi (down-right).
double knobAngle(double normalized)
{
    // The sweep is 3/2 pi (270 degrees) starting at 3/4 pi. Cairo's y axis points down, so angles
    // grow clockwise. Worked: 0 gives 3/4 pi (down-left), 0.5 gives 3/2 pi (straight up), and 1
    // gives 9/4 pi, the same direction as 1/4 pi (down-right).
    return 3.0 * M_PI / 4.0 + normalized * 3.0 * M_PI / 2.0;
}

// Draws the knob without its pointer. The shadow is painted first, slightly larger and offset
// down-right, so the body painted over it leaves a dark crescent on the lower right.
void knobBody(cairo_t* cr, double cx, double cy, double r, KnobStyle style)
{
    // Shadow.
    circle(cr, cx + r * 0.06, cy + r * 0.1, r * 1.02);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_fill(cr);
    if (style == KnobStyle::Metal)
    {
        // Knurled skirt, then a brushed cap.
        circle(cr, cx, cy, r);
        setColour(cr, CColor(60, 60, 64));
        cairo_fill(cr);
        cairo_set_line_width(cr, 1);
        setColour(cr, CColor(120, 120, 126));
        // 48 radial strokes, one every 7.5 degrees, between 0.84r and 0.98r. They are gathered
        // into one path and stroked once.
        for (int i = 0; i < 48; ++i)
        {
            const double a = i * 2 * M_PI / 48;
            cairo_move_to(cr, cx + r * 0.84 * std::cos(a), cy + r * 0.84 * std::sin(a));
            cairo_line_to(cr, cx + r * 0.98 * std::cos(a), cy + r * 0.98 * std::sin(a));
        }
        cairo_stroke(cr);
        // A diagonal gradient runs from light at the top-left to dark at the bottom-right. It
        // fills a cap of 0.8r that covers the inner ends of the knurl strokes.
        cairo_pattern_t* cap = cairo_pattern_create_linear(cx - r, cy - r, cx + r, cy + r);
        cairo_pattern_add_color_stop_rgb(cap, 0, 0.93, 0.93, 0.95);
        cairo_pattern_add_color_stop_rgb(cap, 0.5, 0.66, 0.67, 0.70);
        cairo_pattern_add_color_stop_rgb(cap, 1, 0.42, 0.43, 0.46);
        circle(cr, cx, cy, r * 0.8);
        cairo_set_source(cr, cap);
        cairo_fill(cr);
        cairo_pattern_destroy(cap);
    }
    else
    {
        // The radial gradient's light focus lies up-left of centre, which gives the plastic body
        // its dome; the ring at 0.72r is stroked on top of it.
        cairo_pattern_t* body = cairo_pattern_create_radial(cx - r * 0.35, cy - r * 0.35, r * 0.1, cx, cy, r);
        cairo_pattern_add_color_stop_rgb(body, 0, 0.32, 0.32, 0.34);
        cairo_pattern_add_color_stop_rgb(body, 1, 0.07, 0.07, 0.08);
        circle(cr, cx, cy, r);
        cairo_set_source(cr, body);
        cairo_fill(cr);
        cairo_pattern_destroy(body);
        circle(cr, cx, cy, r * 0.72);
        cairo_set_line_width(cr, 1);
        setColour(cr, CColor(80, 80, 84));
        cairo_stroke(cr);
    }
}

// The pointer line runs from 0.25r to 0.74r along angle. Its width is 0.12r but never under 2
// pixels (r 25 gives 3). It is dark on metal caps and light on plastic ones.
void pointer(cairo_t* cr, double cx, double cy, double r, double angle, KnobStyle style)
{
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, std::max(2.0, r * 0.12));
    setColour(cr, style == KnobStyle::Metal ? CColor(25, 25, 28) : CColor(245, 245, 240));
    cairo_move_to(cr, cx + r * 0.25 * std::cos(angle), cy + r * 0.25 * std::sin(angle));
    cairo_line_to(cr, cx + r * 0.74 * std::cos(angle), cy + r * 0.74 * std::sin(angle));
    cairo_stroke(cr);
    // The line cap is part of cairo's lasting state on cr; setting it back to butt keeps later
    // strokes on the same context square-ended.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

// A filmstrip knob: frame k points at k / (frames - 1). bodyRatio: body diameter over the
// picture's width (the rest is a transparent margin the mouse area ignores).
void drawKnob(cairo_t* cr, int size, int frame, int frames, double bodyRatio, KnobStyle style)
{
    // The centre moves down one picture height per frame because the pictures are stacked on one
    // surface. This matches paintArtwork's y0 because knob() makes each picture size by size.
    const double cx = size / 2.0, cy = size / 2.0 + frame * size;
    const double r = size * bodyRatio / 2;
    knobBody(cr, cx, cy, r, style);
    // Frame k of frames points at k / (frames - 1); with 99 frames, frame 49 gives 0.5, straight
    // up. A single-frame strip points at the minimum rather than dividing by zero.
    pointer(cr, cx, cy, r, knobAngle(frames > 1 ? frame / double(frames - 1) : 0), style);
}

// A rotary selector of `positions` steps: ticks around, pointer on step `frame`.
void drawSelector(cairo_t* cr, int size, int frame, int positions)
{
    // r is 0.30 of the picture, which leaves room for ticks out to 1.45r, about 0.44 of the size,
    // inside the half-size margin.
    const double cx = size / 2.0, cy = size / 2.0 + frame * size;
    const double r = size * 0.30;
    cairo_set_line_width(cr, 2);
    // There is one tick per position, at the same angles the pointer uses. The current position's
    // tick is drawn in the title colour and the rest in the label colour. With 5 positions the
    // ticks sit at 0, 1/4, 1/2, 3/4 and 1 of the sweep.
    for (int i = 0; i < positions; ++i)
    {
        const double a = knobAngle(positions > 1 ? i / double(positions - 1) : 0);
        setColour(cr, i == frame ? kTitle : kLabel);
        cairo_move_to(cr, cx + r * 1.22 * std::cos(a), cy + r * 1.22 * std::sin(a));
        cairo_line_to(cr, cx + r * 1.45 * std::cos(a), cy + r * 1.45 * std::sin(a));
        cairo_stroke(cr);
    }
    // Body and pointer are painted after the ticks. The ticks start at 1.22r, beyond the shadow's
    // reach of roughly 1.14r, so the shadow does not cover them.
    knobBody(cr, cx, cy, r, KnobStyle::Plastic);
    pointer(cr, cx, cy, r, knobAngle(positions > 1 ? frame / double(positions - 1) : 0), KnobStyle::Plastic);
}

// ---- switches, LEDs, meters, faders ----------------------------------------------------------------

// A metal toggle: bat up when on (picture 1), down when off (picture 0).
void drawToggle(cairo_t* cr, double x, double y, double w, double h, bool on)
{
    // The nut's radius is 0.32 of the smaller side. The bat runs from the centre to a tip 8
    // percent from the top when on, or 8 percent from the bottom when off. For 28 by 36: r 8.96,
    // bat width 5.6, ball radius 3.64.
    const double cx = x + w / 2, cy = y + h / 2;
    const double r = std::min(w, h) * 0.32;
    circle(cr, cx, cy, r);
    cairo_pattern_t* nut = cairo_pattern_create_linear(cx - r, cy - r, cx + r, cy + r);
    cairo_pattern_add_color_stop_rgb(nut, 0, 0.9, 0.9, 0.9);
    cairo_pattern_add_color_stop_rgb(nut, 1, 0.35, 0.35, 0.38);
    cairo_set_source(cr, nut);
    cairo_fill(cr);
    cairo_pattern_destroy(nut);
    const double tipY = on ? y + h * 0.08 : y + h * 0.92;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, std::max(2.5, w * 0.2));
    setColour(cr, CColor(200, 200, 205));
    cairo_move_to(cr, cx, cy);
    cairo_line_to(cr, cx, tipY);
    cairo_stroke(cr);
    circle(cr, cx, tipY, std::max(1.5, w * 0.13));
    setColour(cr, CColor(240, 240, 240));
    cairo_fill(cr);
    // Restores the butt cap on cr, as pointer() does, so later strokes are not rounded.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

// A plastic rocker: the lit half shows which way it is pressed.
void drawRocker(cairo_t* cr, double x, double y, double w, double h, bool on)
{
    // A dark housing inset 1 pixel, then a lit half 3 pixels inside it. The half covers the upper
    // part when on (red) and the lower part when off (grey). For 24 by 24 when on, it starts at y
    // 3 and is 9 pixels high.
    roundRect(cr, x + 1, y + 1, w - 2, h - 2, 3);
    setColour(cr, CColor(12, 12, 12));
    cairo_fill(cr);
    roundRect(cr, x + 3, y + (on ? 3 : h / 2), w - 6, h / 2 - 3, 2);
    setColour(cr, on ? kLedOn : CColor(90, 90, 95));
    cairo_fill(cr);
}

// A slide switch of `positions` places with the knob at `frame`.
void drawSlideSwitch(cairo_t* cr, double x, double y, double w, double h, int frame, int positions)
{
    // The track is half the picture's height, centred vertically. The slot width splits the inner
    // width by positions, and the slider fills slot frame. For slide3 (42 wide, 3 places): slot
    // 12.67, and frame 2 starts at 27.33 and ends at 40, two pixels from the right edge.
    roundRect(cr, x + 1, y + h * 0.25, w - 2, h * 0.5, 3);
    setColour(cr, CColor(10, 10, 10));
    cairo_fill(cr);
    const double slot = (w - 4) / positions;
    roundRect(cr, x + 2 + frame * slot, y + 2, slot, h - 4, 2);
    // A vertical gradient over the picture's whole band, light at its top and dark at its bottom.
    cairo_pattern_t* cap = cairo_pattern_create_linear(0, y, 0, y + h);
    cairo_pattern_add_color_stop_rgb(cap, 0, 0.75, 0.75, 0.78);
    cairo_pattern_add_color_stop_rgb(cap, 1, 0.35, 0.35, 0.38);
    cairo_set_source(cr, cap);
    cairo_fill(cr);
    cairo_pattern_destroy(cap);
}

// A foot switch (metal button with a LED above it) centred in (x, y, w, h).
void drawFootSwitch(cairo_t* cr, double x, double y, double w, double h, bool on)
{
    // The button's radius is half the box's smaller side, so it fills the box. The centre disc at
    // 0.45r is darker when on, as if pressed. The LED sits 9 pixels above the box's top edge,
    // outside the box, so it is clipped away if the box lies at the top of its picture.
    const double cx = x + w / 2, cy = y + h / 2;
    const double r = std::min(w, h) / 2;
    knobBody(cr, cx, cy, r, KnobStyle::Metal);
    circle(cr, cx, cy, r * 0.45);
    setColour(cr, on ? CColor(150, 150, 155) : CColor(205, 205, 210));
    cairo_fill(cr);
    led(cr, cx, y - 9, 4, on);
}

// The fill is blue for the back and grey for the front. cairo_fill_preserve keeps the path, so the
// same rounded rectangle is then outlined.
void drawPanelSwitch(cairo_t* cr, double x, double y, double w, double h, bool back)
{
    roundRect(cr, x + 1, y + 1, w - 2, h - 2, 3);
    setColour(cr, back ? CColor(60, 90, 130) : CColor(70, 70, 74));
    cairo_fill_preserve(cr);
    setColour(cr, CColor(150, 150, 150));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // A turning arrow: front or back.
    const double cx = x + w / 2, cy = y + h / 2, r = std::min(w, h) * 0.28;
    cairo_set_line_width(cr, 1.6);
    setColour(cr, kLabel);
    cairo_new_path(cr);
    // Both arcs cover the upper part of the circle, between pi + 0.3 and 2 pi - 0.3. The back arc
    // is traced counter-clockwise: cairo_arc_negative lowers its end angle by 2 pi, from pi + 0.3
    // to 0.3 - pi.
    if (back)
        cairo_arc_negative(cr, cx, cy, r, -0.3, M_PI + 0.3);
    else
        cairo_arc(cr, cx, cy, r, M_PI + 0.3, 2 * M_PI - 0.3);
    cairo_stroke(cr);
}

// LEDs at xs on one row, the one at index lit lit, each with its label above it (none when labels
// is empty).
void drawLedRow(cairo_t* cr, double y0, const std::vector<double>& xs, double ledY, int lit,
                const std::vector<const char*>& labels)
{
    // LED i is lit only when i equals lit, so a lit outside the range leaves every LED dark.
    // Labels are optional per LED: any LED past labels.size() gets none. Each label sits 14 pixels
    // above its LED's centre, in size 9.
    for (size_t i = 0; i < xs.size(); ++i)
    {
        led(cr, xs[i], y0 + ledY, 5, static_cast<int>(i) == lit);
        if (i < labels.size())
            text(cr, labels[i], xs[i], y0 + ledY - 14, 9, kLabel);
    }
}

// Black background, then a bar rising from 1 pixel above the bottom. fill rounds level times (h -
// 2): for 120 high and 100 frames, frame 50 gives round(50 / 99 x 118) = 60 pixels, and frame 99
// gives the full 118.
void drawMeter(cairo_t* cr, double y0, double w, double h, int frame, int frames)
{
    cairo_rectangle(cr, 0, y0, w, h);
    setColour(cr, CColor(8, 8, 8));
    cairo_fill(cr);
    const double level = frames > 1 ? frame / double(frames - 1) : 0;
    const double fill = std::round(level * (h - 2));
    // The gradient spans the whole meter: green at the bottom, yellow at 70 percent, red at the
    // top. Each height therefore has a fixed colour, and a taller bar shows more of the gradient.
    cairo_pattern_t* bar = cairo_pattern_create_linear(0, y0 + h, 0, y0);
    cairo_pattern_add_color_stop_rgb(bar, 0, 0.1, 0.8, 0.2);
    cairo_pattern_add_color_stop_rgb(bar, 0.7, 0.95, 0.85, 0.1);
    cairo_pattern_add_color_stop_rgb(bar, 1, 0.95, 0.15, 0.1);
    cairo_rectangle(cr, 1, y0 + h - 1 - fill, w - 2, fill);
    cairo_set_source(cr, bar);
    cairo_fill(cr);
    cairo_pattern_destroy(bar);
}

// The fader track: a dark rounded body, a 3-pixel black groove across the middle that stops 6
// pixels short of each end, and 11 scale ticks along the top.
void drawFaderBody(cairo_t* cr, double w, double h)
{
    roundRect(cr, 0.5, 0.5, w - 1, h - 1, 3);
    setColour(cr, CColor(20, 20, 22));
    cairo_fill(cr);
    cairo_rectangle(cr, 6, h / 2 - 1.5, w - 12, 3);
    setColour(cr, CColor(0, 0, 0));
    cairo_fill(cr);
    cairo_set_line_width(cr, 1);
    setColour(cr, CColor(120, 120, 120));
    for (int i = 0; i <= 10; ++i)
    {
        // Ticks are placed on whole pixels plus 0.5, so each 1-pixel line covers exactly one pixel
        // column. For 133 wide, i = 5 gives floor(66.5) + 0.5 = 66.5. Every fifth tick (0, 5, 10)
        // runs down to y 7, the others to y 5.
        const double x = std::floor(6 + i * (w - 12) / 10) + 0.5;
        cairo_move_to(cr, x, 2);
        cairo_line_to(cr, x, i % 5 == 0 ? 7 : 5);
    }
    cairo_stroke(cr);
}

// The fader handle has a light-to-dark horizontal gradient and a 1-pixel dark centre line; for 12
// wide the line covers x 5.5 to 6.5.
void drawFaderHead(cairo_t* cr, double w, double h)
{
    roundRect(cr, 0.5, 0.5, w - 1, h - 1, 2);
    cairo_pattern_t* cap = cairo_pattern_create_linear(0, 0, w, 0);
    cairo_pattern_add_color_stop_rgb(cap, 0, 0.85, 0.85, 0.88);
    cairo_pattern_add_color_stop_rgb(cap, 1, 0.45, 0.45, 0.48);
    cairo_set_source(cr, cap);
    cairo_fill(cr);
    cairo_pattern_destroy(cap);
    cairo_rectangle(cr, std::floor(w / 2) - 0.5, 2, 1, h - 4);
    setColour(cr, CColor(20, 20, 20));
    cairo_fill(cr);
}

// ---- panels --------------------------------------------------------------------------------------

struct Label
{
    // Centre of the text, in panel coordinates.
    double cx;
    double cy;
    // Not owned; in every catalogue here it points at a string literal.
    const char* text;
    // Font size; a size of 12 or more also selects the title colour in drawPanel.
    double size;
};

// Label centred under a knob picture of `knob` pixels placed at (x, y).
Label under(double x, double y, double knob, const char* name, double gap = 0.80)
{
    // Centres the label on the knob picture's middle column and places it gap knob-heights below
    // the picture's top. Worked: under(125, 10, 80, "GAIN") gives (165, 74). A gap of 1.02 puts
    // the label just below a knob picture; 1.6 puts it further down.
    return Label{x + knob / 2, y + knob * gap, name, 9};
}

// The background of a whole editor section: a vertical gradient, a 1-pixel bevel, corner screws on
// panels of at least 200 by 100, then every label. Labels are painted last so they lie over
// everything else.
void drawPanel(cairo_t* cr, int w, int h, bool back, const std::vector<Label>& labels)
{
    cairo_pattern_t* face = cairo_pattern_create_linear(0, 0, 0, h);
    const CColor top = back ? kBackTop : kPanelTop;
    const CColor bottom = back ? kBackBottom : kPanelBottom;
    cairo_pattern_add_color_stop_rgb(face, 0, top.red / 255.0, top.green / 255.0, top.blue / 255.0);
    cairo_pattern_add_color_stop_rgb(face, 1, bottom.red / 255.0, bottom.green / 255.0, bottom.blue / 255.0);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_set_source(cr, face);
    cairo_fill(cr);
    cairo_pattern_destroy(face);
    // Bevel: light top-left edge, dark bottom-right edge.
    cairo_set_line_width(cr, 1);
    setColour(cr, CColor(255, 255, 255), 0.18);
    cairo_move_to(cr, 0.5, h - 0.5);
    cairo_line_to(cr, 0.5, 0.5);
    cairo_line_to(cr, w - 0.5, 0.5);
    cairo_stroke(cr);
    setColour(cr, CColor(0, 0, 0), 0.6);
    cairo_move_to(cr, w - 0.5, 0.5);
    cairo_line_to(cr, w - 0.5, h - 0.5);
    cairo_line_to(cr, 0.5, h - 0.5);
    cairo_stroke(cr);
    // Smaller panels get no screws; every panel in these catalogues is large enough to get them.
    if (w >= 200 && h >= 100)
    {
        screw(cr, 8, 8);
        screw(cr, w - 8, 8);
        screw(cr, 8, h - 8);
        screw(cr, w - 8, h - 8);
    }
    for (const Label& label : labels)
        text(cr, label.text, label.cx, label.cy, label.size, label.size >= 12 ? kTitle : kLabel);
}

// ---- the products' images ------------------------------------------------------------------------

ArtworkImage knob(int size, double bodyRatio, KnobStyle style)
{
    // The lambda captures size, ratio and style by value, so the image still works after this
    // function returns. Every knob has 99 pictures. Its painter ignores y0 and finds its place
    // from frame.
    return ArtworkImage{size, size, 99, [=](cairo_t* cr, int frame, double) { drawKnob(cr, size, frame, 99, bodyRatio, style); }};
}

ArtworkImage selector(int size, int positions)
{
    // One picture per position; drawSelector also finds its place from frame.
    return ArtworkImage{size, size, positions, [=](cairo_t* cr, int frame, double) { drawSelector(cr, size, frame, positions); }};
}

ArtworkImage toggle(int w, int h)
{
    // Two pictures, 0 off and 1 on; the toggle fills the whole picture band starting at y0.
    return ArtworkImage{w, h, 2, [=](cairo_t* cr, int frame, double y0) { drawToggle(cr, 0, y0, w, h, frame == 1); }};
}

ArtworkImage rocker(int w, int h)
{
    return ArtworkImage{w, h, 2, [=](cairo_t* cr, int frame, double y0) { drawRocker(cr, 0, y0, w, h, frame == 1); }};
}

ArtworkImage panelSwitch()
{
    // A fixed 18 by 18 image; picture 1 is the back-panel look.
    return ArtworkImage{18, 18, 2, [](cairo_t* cr, int frame, double y0) { drawPanelSwitch(cr, 0, y0, 18, 18, frame == 1); }};
}

// A power switch picture with its toggle in the given box.
ArtworkImage powerSwitch(int w, int h, double bx, double by, double bw, double bh)
{
    // The picture is w by h, but only the toggle's box and an LED of radius 3, 6 pixels above the
    // box, are painted. The rest stays transparent because a new image surface starts cleared.
    return ArtworkImage{w, h, 2, [=](cairo_t* cr, int frame, double y0) {
                     drawToggle(cr, bx, y0 + by, bw, bh, frame == 1);
                     led(cr, bx + bw / 2, y0 + by - 6, 3, frame == 1);
                 }};
}

// A picture of a whole editor with only a foot switch in the box (the rest transparent).
ArtworkImage footSwitchOverlay(int w, int h, double bx, double by, double bw, double bh)
{
    // The box is offset by y0 so that each picture's switch lands in its own band.
    return ArtworkImage{w, h, 2,
                 [=](cairo_t* cr, int frame, double y0) { drawFootSwitch(cr, bx, y0 + by, bw, bh, frame == 1); }};
}

ArtworkImage oversamplingLeds()
{
    // Three pictures, each lighting one LED; positions and labels are fixed.
    return ArtworkImage{180, 100, 3, [](cairo_t* cr, int frame, double y0) {
                     drawLedRow(cr, y0, {52, 90, 128}, 50, frame, {"2x", "4x", "8x"});
                 }};
}

ArtworkImage slide3()
{
    // Three pictures, one per slider place.
    return ArtworkImage{42, 24, 3, [](cairo_t* cr, int frame, double y0) { drawSlideSwitch(cr, 0, y0, 42, 24, frame, 3); }};
}

ArtworkImage faderBody()
{
    // Single-picture images ignore frame and y0; y0 is always 0 for them.
    return ArtworkImage{133, 24, 1, [](cairo_t* cr, int, double) { drawFaderBody(cr, 133, 24); }};
}

ArtworkImage faderHead()
{
    return ArtworkImage{12, 22, 1, [](cairo_t* cr, int, double) { drawFaderHead(cr, 12, 22); }};
}

ArtworkImage panel(int w, int h, bool back, std::vector<Label> labels)
{
    // labels is captured by value into the painter, so the image owns its own copy of the vector.
    return ArtworkImage{w, h, 1, [=](cairo_t* cr, int, double) { drawPanel(cr, w, h, back, labels); }};
}

// Each product builder returns a fresh catalogue that maps a file name to its image. The same
// names recur in several products with different sizes, so an image belongs to one product's
// catalogue.
ArtworkCatalogue solvane()
{
    ArtworkCatalogue c;
    c["HalvornKnob.png"] = knob(64, 0.78, KnobStyle::Metal);
    c["HalvornSelector5.png"] = selector(100, 5);
    c["HalvornSelector6.png"] = selector(100, 6);
    c["HalvornSelector7.png"] = selector(100, 7);
    c["HalvornSelector11.png"] = selector(100, 11);
    c["MetalToggleSwitch.png"] = toggle(28, 36);
    // Section panels of the window's content area (890 wide; heights from the panels'
    // places: 0-123, 123-367, 367-489).
    c["RAD5FrontPanel.png"] =
        panel(890, 123, false,
              {{40, 20, "RAD5", 14}, under(61, 43, 28, "ON", 1.6), under(246, 31, 64, "LO BOOST", 1.02),
               under(116, 12, 100, "LO FREQ", 1.02), under(470, 31, 64, "MID CUT", 1.02),
               under(340, 12, 100, "MID FREQ", 1.02), under(694, 31, 64, "HI BOOST", 1.02),
               under(564, 12, 100, "HI FREQ", 1.02)});
    c["VOR1EFrontPanel.png"] =
        panel(890, 244, false,
              {{48, 20, "VOR1E", 14}, under(157, 167, 28, "ON", 1.6), under(241, 28, 64, "LO BOOST", 1.02),
               under(342, 28, 64, "LO CUT", 1.02), under(483, 28, 64, "HI BOOST", 1.02),
               under(582, 28, 64, "HI CUT", 1.02), under(274, 134, 100, "LO FREQ", 1.02),
               under(514, 134, 100, "HI BOOST FREQ", 1.02), under(664, 9, 100, "HI CUT FREQ", 1.02),
               under(412, 153, 64, "HI Q", 1.02), {715, 140, "TUBE STAGE", 9}});
    c["DIV3UFrontPanel.png"] =
        panel(890, 122, false,
              {{40, 20, "DIV3U", 14}, under(181, 42, 28, "ON", 1.6), under(272, 11, 100, "HI PASS", 1.02),
               under(517, 11, 100, "LO PASS", 1.02)});
    return c;
}

ArtworkCatalogue zorvat()
{
    ArtworkCatalogue c;
    c["PlasticKnob.png"] = knob(80, 0.55, KnobStyle::Plastic);
    c["MetalSwitch.png"] = toggle(18, 18);
    c["PowerSwitch.png"] = powerSwitch(52, 80, 13, 39, 26, 27);
    c["PanelSwitch.png"] = panelSwitch();
    c["OversamplingLeds.png"] = oversamplingLeds();
    // One LED per channel, at the same place in each channel (between its Gain and Volume knobs,
    // which lie 195 pixels apart from channel to channel) and inside the channel's third of the
    // selector, where a click selects it. The panel's section titles name the channels: labels
    // here would run into the knobs' and the toggles' captions.
    c["ChannelLeds.png"] = ArtworkImage{540, 70, 3, [](cairo_t* cr, int frame, double y0) {
                                     // No labels: the empty vector leaves every LED without one.
                                     drawLedRow(cr, y0, {65, 260, 455}, 60, frame, {});
                                 }};
    // k equals the size of this catalogue's knob image (80), so under() centres each label on its
    // knob.
    const double k = 80;
    c["FrontPanel.bmp"] =
        panel(890, 162, false,
              {{60, 24, "ZORVAT", 16}, {225, 8, "CLEAN", 10}, {420, 8, "RHYTHM", 10}, {645, 8, "LEAD", 10},
               under(125, 10, k, "GAIN"), under(245, 10, k, "VOLUME"), under(125, 70, k, "BASS"),
               under(185, 70, k, "MIDS"), under(245, 70, k, "TREBLE"), {225, 58, "BRIGHT", 8},
               under(320, 10, k, "GAIN"), under(440, 10, k, "VOLUME"), under(320, 70, k, "BASS"),
               under(380, 70, k, "MIDS"), under(440, 70, k, "TREBLE"), {403, 58, "BRIGHT", 8},
               {435, 58, "BOOST", 8}, under(515, 10, k, "GAIN"), under(695, 10, k, "VOLUME"),
               under(515, 70, k, "BASS"), under(575, 70, k, "MIDS"), under(635, 70, k, "TREBLE"),
               under(695, 70, k, "PRESENCE"), {613, 58, "BRIGHT", 8}, {673, 58, "SHAPE", 8},
               {796, 33, "MODE", 8}, {797, 150, "BYPASS", 8}});
    c["BackPanel.bmp"] = panel(890, 162, true,
                               {{60, 24, "ZORVAT", 16}, under(720, 15, k, "INPUT"), under(785, 15, k, "OUTPUT"),
                                {639, 30, "OVERSAMPLING", 9}});
    return c;
}

ArtworkCatalogue quillon()
{
    ArtworkCatalogue c;
    c["SmallPlasticKnob.png"] = knob(40, 0.6, KnobStyle::Plastic);
    c["MetalKnob.png"] = knob(80, 0.55, KnobStyle::Metal);
    c["OversamplingLeds.png"] = oversamplingLeds();
    c["StereoSwitch.png"] = ArtworkImage{76, 38, 2, [](cairo_t* cr, int frame, double y0) {
                                      // The caption is centred in the left 38 pixels, and the
                                      // toggle fills the right square.
                                      text(cr, frame == 1 ? "STEREO" : "MONO", 19, y0 + 19, 8, kLabel);
                                      drawToggle(cr, 38, y0, 38, 38, frame == 1);
                                  }};
    c["PowerSwitch.png"] = toggle(38, 38);
    c["PanelSwitch.png"] = panelSwitch();
    // 100 pictures of a 120-pixel meter, one per level step.
    c["SimpleMeter.png"] = ArtworkImage{8, 120, 100, [](cairo_t* cr, int frame, double y0) { drawMeter(cr, y0, 8, 120, frame, 100); }};
    c["ClippingIndicator.png"] = ArtworkImage{8, 8, 2, [](cairo_t* cr, int frame, double y0) {
                                           // A plain square, lit or dark, without led()'s ring and
                                           // gradient.
                                           cairo_rectangle(cr, 0, y0, 8, 8);
                                           setColour(cr, frame == 1 ? kLedOn : kLedOff);
                                           cairo_fill(cr);
                                       }};
    const double k = 80;
    c["FrontPanel.bmp"] = panel(890, 162, false,
                                {{100, 40, "QUILLON", 18}, under(325, 77, k, "DEPTH"), under(405, 77, k, "PRESENCE"),
                                 under(485, 77, k, "VOLUME"), {624, 144, "POWER", 8}});
    c["BackPanelSym.bmp"] =
        panel(890, 162, true,
              {{100, 40, "QUILLON", 18}, under(795, 29, 40, "INPUT", 1.1), under(528, 12, k, "BIAS"),
               under(603, 12, k, "SAG"), under(528, 88, k, "FEEDBACK"), under(603, 88, k, "SPEAKER"),
               under(678, 88, k, "OUTPUT"), {725, 36, "TUBE", 8}, {449, 34, "OVERSAMPLING", 9},
               {849, 152, "L  R", 8}});
    return c;
}

ArtworkCatalogue dovrel()
{
    ArtworkCatalogue c;
    c["MetalKnob.png"] = knob(80, 0.55, KnobStyle::Metal);
    c["MetalSwitch.png"] = toggle(18, 18);
    c["PowerSwitch.png"] = powerSwitch(52, 80, 13, 39, 26, 27);
    c["PanelSwitch.png"] = panelSwitch();
    c["OversamplingLeds.png"] = oversamplingLeds();
    const double k = 80;
    c["FrontPanel.bmp"] =
        panel(890, 162, false,
              {{60, 40, "DOVREL", 18}, {123, 68, "DEPTH", 8}, {162, 68, "BRIGHT", 8}, {201, 68, "SHAPE", 8},
               {695, 68, "MODE", 8}, under(220, 70, k, "GAIN"), under(295, 70, k, "LOWS"),
               under(370, 70, k, "MIDS"), under(445, 70, k, "TREBLE"), under(520, 70, k, "BALANCE"),
               under(595, 70, k, "VOLUME"), {762, 100, "BYPASS", 8}});
    c["BackPanel.bmp"] = panel(890, 162, true,
                               {{60, 40, "DOVREL", 18}, under(528, 20, k, "INPUT"), under(604, 20, k, "OUTPUT"),
                                {449, 34, "OVERSAMPLING", 9}});
    return c;
}

ArtworkCatalogue ferrick()
{
    ArtworkCatalogue c;
    c["MetalKnob.png"] = knob(100, 0.56, KnobStyle::Metal);
    // Both overlays are the size of the front panel below and differ only in the box's x.
    c["PowerSwitch.png"] = footSwitchOverlay(309, 411, 28, 343, 34, 33);
    c["BoostSwitch.png"] = footSwitchOverlay(309, 411, 247, 343, 34, 33);
    c["PlasticSwitch.png"] = rocker(24, 24);
    c["PanelSwitch.png"] = panelSwitch();
    c["PlasticSwitch3Pos.png"] = slide3();
    c["FaderHead.png"] = faderHead();
    c["FaderBody.png"] = faderBody();
    const double k = 100;
    c["FrontPanel.bmp"] = panel(309, 411, false,
                                {under(-6, 12, k, "DRIVE"), under(68, 12, k, "TONE"), under(139, 12, k, "LEVEL"),
                                 under(214, 12, k, "SWEEP"), {293, 184, "MODE", 8}, {154, 230, "FERRICK", 22},
                                 {45, 318, "BYPASS", 9}, {264, 318, "BOOST", 9}});
    c["BackPanelSym.bmp"] =
        panel(309, 411, true,
              {{154, 70, "FERRICK", 22}, {155, 212, "OVERSAMPLING", 9}, {139, 235, "2x", 8}, {155, 235, "4x", 8},
               {171, 235, "8x", 8}, {48, 304, "INPUT", 9}, {48, 346, "BOOST", 9}});
    return c;
}

ArtworkCatalogue kestrin()
{
    ArtworkCatalogue c;
    c["PlasticKnob.png"] = knob(100, 0.52, KnobStyle::Plastic);
    c["MetalSwitch.png"] = toggle(22, 22);
    c["FootSwitch.png"] = footSwitchOverlay(263, 350, 119, 275, 26, 27);
    c["PlasticSwitch.png"] = rocker(24, 24);
    c["PanelSwitch.png"] = panelSwitch();
    c["PlasticSwitch3Pos.png"] = slide3();
    c["FaderHead.png"] = faderHead();
    c["FaderBody.png"] = faderBody();
    const double k = 100;
    c["FrontPanel.bmp"] = panel(263, 350, false,
                                {under(3, 0, k, "DRIVE"), under(81, 0, k, "TONE"), under(159, 0, k, "LEVEL"),
                                 {89, 126, "FAT", 8}, {170, 126, "ASYM.", 8}, {131, 190, "KESTRIN", 22},
                                 {230, 310, "MODE", 8}});
    c["BackPanelSym.bmp"] =
        panel(263, 350, true,
              {{131, 60, "KESTRIN", 22}, {132, 196, "OVERSAMPLING", 9}, {116, 206, "2x", 8}, {132, 206, "4x", 8},
               {148, 206, "8x", 8}, {80, 244, "IN BUFFER", 8}, {183, 244, "OUT BUFFER", 8},
               {231, 296, "INPUT", 9}});
    return c;
}

// Maps each product name to its builder; only the builder of the requested product is run.
std::map<std::string, std::function<ArtworkCatalogue()>> products()
{
    return {{"Solvane", solvane}, {"Zorvat", zorvat}, {"Quillon", quillon},
            {"Ferrick", ferrick}, {"Dovrel", dovrel}, {"Kestrin", kestrin}};
}
}  // namespace

bool artworkCatalogueOf(const std::string& product, ArtworkCatalogue& catalogue)
{
    // The lookup is an exact, case-sensitive match on the std::string key.
    const auto all = products();
    const auto found = all.find(product);
    // On an unknown name, catalogue is left untouched.
    if (found == all.end())
        return false;
    // Replaces whatever catalogue held before.
    catalogue = found->second();
    return true;
}

cairo_surface_t* paintArtwork(const ArtworkImage& image, std::vector<DrawnText>* texts)
{
    // One surface holds all pictures stacked, height times frames rows in all. A new image surface
    // starts fully transparent, which the overlays rely on.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height * image.frames);
    cairo_t* cr = cairo_create(surface);
    for (int frame = 0; frame < image.frames; ++frame)
    {
        std::vector<DrawnText> drawn;
        // A vector is attached only when the caller asked for texts; otherwise null is attached
        // and text() records nothing. Each frame attaches its own vector in place of the previous
        // frame's. No destroy function is given because the vector lives on this stack.
        cairo_set_user_data(cr, &drawnTextsKey, texts != nullptr ? &drawn : nullptr, nullptr);
        // Saving and clipping keep the painter inside its own band, so a shape that spills past
        // its picture cannot bleed into a neighbour. The restore drops the clip and any source,
        // line or cap settings the painter left.
        cairo_save(cr);
        cairo_rectangle(cr, 0, frame * image.height, image.width, image.height);
        cairo_clip(cr);
        image.paint(cr, frame, frame * image.height);
        cairo_restore(cr);
        for (DrawnText& text : drawn)
        {
            // Ink rectangles arrive in surface coordinates; shifting them up by frame times height
            // makes them relative to their picture. With height 24, ink at y 50 in frame 2 becomes
            // y 2.
            text.ink.offset(0, -frame * image.height);
            // Sets the picture index that text() left at 0.
            text.picture = frame;
            texts->push_back(text);
        }
    }
    cairo_destroy(cr);
    // Flushing completes the pixel data before the caller reads or writes it; the context is no
    // longer needed and was destroyed first.
    cairo_surface_flush(surface);
    return surface;
}
