/*
 * Provides reference counting, font descriptions, rectangle arithmetic and a drawing context on
 * top of a cairo context. CDrawContext keeps its own state (colours, line style, font, global
 * alpha, clip, offset) and applies it to cairo at each draw call. saveGlobalState and
 * restoreGlobalState move cairo's stack and this state stack in step. Text goes through one pango
 * layout per context, made on first use and set up again for each string. Each font caches a pango
 * description that is built on demand and dropped when its name, size or style changes. The
 * predefined fonts live in static storage and ignore forget.
 */
#include "platform/gui/CDrawContext.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "platform/gui/CBitmap.h"

namespace VSTGUI
{
// ---- base object and fonts --------------------------------------------------------------

void CBaseObject::forget()
{
    // Each forget drops one reference, and the last one deletes the object.
    if (--referenceCount == 0)
        delete this;
}

CMessageResult CBaseObject::notify(CBaseObject*, const char*)
{
    // The default answer for any message that a subclass does not handle.
    return kMessageUnknown;
}

namespace
{
PangoFontDescription* makeFontDescription(const std::string& name, CCoord size, int32 style)
{
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, name.c_str());
    // The size is in pixels, scaled by PANGO_SCALE, and sizes below 1 are raised to 1.
    pango_font_description_set_absolute_size(description, std::max<CCoord>(size, 1) * PANGO_SCALE);
    pango_font_description_set_weight(description,
                                      (style & CFontDesc::kBoldFace) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(description,
                                     (style & CFontDesc::kItalicFace) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return description;
}

// One small surface to measure texts on when no view is being drawn.
cairo_t* measuringContext()
{
    // Built once, on first use. cairo_create keeps its own reference to the surface, so destroying
    // the local reference here leaves the surface alive for the context.
    static cairo_t* context = [] {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_t* created = cairo_create(surface);
        cairo_surface_destroy(surface);
        return created;
    }();
    return context;
}

CCoord layoutWidth(PangoLayout* layout)
{
    PangoRectangle logical;
    // Uses the logical extents, not the ink extents, so the width includes the glyph advances and
    // side spacing.
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    return logical.width;
}
}  // namespace

// The predefined fonts are objects of the module; their addresses are constants, so other
// objects built at load time may keep them whatever the order of initialisation.
namespace
{
CFontDesc systemFont("Arial", 12, CFontDesc::kNormalFace, true);
CFontDesc normalFontVeryBig("Arial", 18, CFontDesc::kNormalFace, true);
CFontDesc normalFontBig("Arial", 14, CFontDesc::kNormalFace, true);
CFontDesc normalFont("Arial", 12, CFontDesc::kNormalFace, true);
CFontDesc normalFontSmall("Arial", 11, CFontDesc::kNormalFace, true);
CFontDesc normalFontSmaller("Arial", 10, CFontDesc::kNormalFace, true);
CFontDesc normalFontVerySmall("Arial", 9, CFontDesc::kNormalFace, true);
}  // namespace

const CFontRef kSystemFont = &systemFont;
const CFontRef kNormalFontVeryBig = &normalFontVeryBig;
const CFontRef kNormalFontBig = &normalFontBig;
const CFontRef kNormalFont = &normalFont;
const CFontRef kNormalFontSmall = &normalFontSmall;
const CFontRef kNormalFontSmaller = &normalFontSmaller;
const CFontRef kNormalFontVerySmall = &normalFontVerySmall;

// A null name falls back to "Arial".
CFontDesc::CFontDesc(const char* name, CCoord size, int32 style, bool predefined)
    : name(name != nullptr ? name : "Arial"), size(size), style(style), predefined(predefined)
{
}

void CFontDesc::forget()
{
    // Predefined fonts ignore forget, so their static objects are never deleted.
    if (!predefined)
        CBaseObject::forget();
}

CFontDesc::~CFontDesc()
{
    dropPlatformFont();
}

void CFontDesc::dropPlatformFont()
{
    // Clearing the pointer lets the next getPlatformFont build a new description.
    if (platformFont != nullptr)
        pango_font_description_free(static_cast<PangoFontDescription*>(platformFont));
    platformFont = nullptr;
}

void CFontDesc::setName(const char* newName)
{
    name = newName != nullptr ? newName : "Arial";
    // Every setter drops the cached description, so it is rebuilt with the new values on next use.
    dropPlatformFont();
}

void CFontDesc::setSize(CCoord newSize)
{
    size = newSize;
    dropPlatformFont();
}

void CFontDesc::setStyle(int32 newStyle)
{
    style = newStyle;
    dropPlatformFont();
}

void* CFontDesc::getPlatformFont() const
{
    if (platformFont == nullptr)
        platformFont = makeFontDescription(name, size, style);
    return platformFont;
}

CCoord CFontDesc::getStringWidth(const char* utf8Text) const
{
    // Measures through a temporary context on the shared 1 by 1 surface, so no view needs to be
    // drawing.
    CDrawContext context(measuringContext());
    context.setFont(const_cast<CFontDesc*>(this));
    return context.getStringWidth(utf8Text);
}

// ---- rectangles -----------------------------------------------------------------------

CRect& CRect::normalize()
{
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    return *this;
}

CRect& CRect::bound(const CRect& other)
{
    // Intersects the two rectangles. Disjoint rectangles collapse to zero size instead of turning
    // inverted: (0,0,10,10) bound by (20,0,30,10) gives left 20, and right is raised from 10 to
    // 20.
    left = std::max(left, other.left);
    top = std::max(top, other.top);
    right = std::min(right, other.right);
    bottom = std::min(bottom, other.bottom);
    if (right < left)
        right = left;
    if (bottom < top)
        bottom = top;
    return *this;
}

CRect& CRect::unite(const CRect& other)
{
    // An empty rectangle adds nothing, and it is replaced outright rather than stretched toward
    // its corner.
    if (other.isEmpty())
        return *this;
    if (isEmpty())
        return *this = other;
    left = std::min(left, other.left);
    top = std::min(top, other.top);
    right = std::max(right, other.right);
    bottom = std::max(bottom, other.bottom);
    return *this;
}

CRect& CRect::makeIntegral()
{
    // Rounds outward so that every partly covered pixel is included: (1.2, 0.5, 3.4, 2.0) becomes
    // (1, 0, 4, 2).
    left = std::floor(left);
    top = std::floor(top);
    right = std::ceil(right);
    bottom = std::ceil(bottom);
    return *this;
}

// ---- drawing context --------------------------------------------------------------------

CDrawContext::CDrawContext(cairo_t* cairo) : cairo(cairo)
{
    double x1, y1, x2, y2;
    // The starting clip is taken from cairo's current clip extents.
    cairo_clip_extents(cairo, &x1, &y1, &x2, &y2);
    state.clip = CRect(x1, y1, x2, y2);
    state.font = kSystemFont;
}

CDrawContext::~CDrawContext()
{
    if (layout != nullptr)
        g_object_unref(layout);
}

void CDrawContext::setGlobalAlpha(float alpha)
{
    // The clamped value scales the alpha of every colour, gradient stop and bitmap drawn later.
    state.globalAlpha = std::min(1.0f, std::max(0.0f, alpha));
}

void CDrawContext::setFont(CFontRef font, CCoord size, int32 style)
{
    state.font = font != nullptr ? font : kSystemFont;
    state.fontSize = size;
    state.fontStyle = style;
}

void CDrawContext::setSourceColor(const CColor& color)
{
    // Components go from 0..255 to 0..1. An alpha of 128 with a global alpha of 0.5 gives about
    // 0.25.
    cairo_set_source_rgba(cairo, color.red / 255.0, color.green / 255.0, color.blue / 255.0,
                          color.alpha / 255.0 * state.globalAlpha);
}

void CDrawContext::applyLineStyle()
{
    cairo_set_line_width(cairo, state.lineWidth);
    cairo_set_antialias(cairo, (state.drawMode & kAntiAliasing) ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    if (state.lineStyle == kLineOnOffDash)
    {
        // Dashes scale with the line width: width 1 gives 2 on, 2 off.
        const double dashes[] = {state.lineWidth * 2, state.lineWidth * 2};
        cairo_set_dash(cairo, dashes, 2, 0);
    }
    else
    {
        cairo_set_dash(cairo, nullptr, 0, 0);
    }
}

// Without non-integral mode, odd-width lines go through pixel centres so they stay crisp.
CCoord CDrawContext::snap(CCoord coordinate) const
{
    if (state.drawMode & kNonIntegralMode)
        return coordinate;
    // With line width 1, 10.3 becomes 10.5. With line width 2, it becomes 10.0.
    const bool odd = static_cast<long>(std::lround(state.lineWidth)) % 2 == 1;
    return std::floor(coordinate) + (odd ? 0.5 : 0.0);
}

void CDrawContext::moveTo(const CPoint& point)
{
    penPosition = point;
}

void CDrawContext::lineTo(const CPoint& point)
{
    // The line uses the frame colour, and the pen then moves to the end point.
    drawLine(penPosition, point);
    penPosition = point;
}

void CDrawContext::drawLine(const CPoint& start, const CPoint& end)
{
    applyLineStyle();
    setSourceColor(state.frameColor);
    cairo_new_path(cairo);
    cairo_move_to(cairo, snap(start.x), snap(start.y));
    cairo_line_to(cairo, snap(end.x), snap(end.y));
    cairo_stroke(cairo);
}

void CDrawContext::pathRect(const CRect& rect, CCoord radius)
{
    cairo_new_path(cairo);
    if (radius <= 0)
    {
        cairo_rectangle(cairo, rect.left, rect.top, rect.getWidth(), rect.getHeight());
        return;
    }
    // The radius is limited to half the shorter side: a 100 by 20 rectangle with radius 15 uses
    // 10.
    const CCoord r = std::min(radius, std::min(rect.getWidth(), rect.getHeight()) / 2);
    // The four corner arcs run clockwise from the top right and join into one closed outline.
    cairo_arc(cairo, rect.right - r, rect.top + r, r, -M_PI / 2, 0);
    cairo_arc(cairo, rect.right - r, rect.bottom - r, r, 0, M_PI / 2);
    cairo_arc(cairo, rect.left + r, rect.bottom - r, r, M_PI / 2, M_PI);
    cairo_arc(cairo, rect.left + r, rect.top + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cairo);
}

void CDrawContext::fillAndStroke(CDrawStyle style)
{
    if (style == kDrawFilled || style == kDrawFilledAndStroked)
    {
        setSourceColor(state.fillColor);
        // fill_preserve keeps the path, so the stroke that follows outlines the same shape.
        if (style == kDrawFilledAndStroked)
            cairo_fill_preserve(cairo);
        else
            cairo_fill(cairo);
    }
    if (style == kDrawStroked || style == kDrawFilledAndStroked)
    {
        setSourceColor(state.frameColor);
        cairo_stroke(cairo);
    }
}

void CDrawContext::drawRect(const CRect& rect, CDrawStyle style)
{
    drawRoundRect(rect, 0, style);
}

void CDrawContext::drawRoundRect(const CRect& rect, CCoord radius, CDrawStyle style)
{
    applyLineStyle();
    CRect path = rect;
    path.normalize();
    if (style != kDrawFilled)
    {
        // A stroked outline lies inside the rectangle.
        const CCoord half = state.lineWidth / 2;
        // With line width 2, each side moves in by 1.
        path.inset(half, half);
    }
    pathRect(path, radius);
    fillAndStroke(style);
}

void CDrawContext::drawEllipse(const CRect& rect, CDrawStyle style)
{
    applyLineStyle();
    CRect area = rect;
    area.normalize();
    // A rectangle with no width or no height draws nothing.
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return;
    cairo_new_path(cairo);
    // The scale applies only while the arc is added. After restore, the line width is applied
    // without the scale, so the stroke stays even.
    cairo_save(cairo);
    cairo_translate(cairo, area.left + area.getWidth() / 2, area.top + area.getHeight() / 2);
    cairo_scale(cairo, area.getWidth() / 2, area.getHeight() / 2);
    cairo_arc(cairo, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cairo);
    fillAndStroke(style);
}

void CDrawContext::fillLinearGradient(const CRect& rect, const CGradient& gradient, const CPoint& start,
                                      const CPoint& end, CCoord radius)
{
    // The gradient endpoints are in user coordinates, independent of rect.
    cairo_pattern_t* pattern = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    const CColor& a = gradient.getStartColor();
    const CColor& b = gradient.getEndColor();
    cairo_pattern_add_color_stop_rgba(pattern, gradient.getStartOffset(), a.red / 255.0, a.green / 255.0,
                                      a.blue / 255.0, a.alpha / 255.0 * state.globalAlpha);
    cairo_pattern_add_color_stop_rgba(pattern, gradient.getEndOffset(), b.red / 255.0, b.green / 255.0, b.blue / 255.0,
                                      b.alpha / 255.0 * state.globalAlpha);
    CRect area = rect;
    // normalize returns the rectangle itself, so pathRect receives the corrected area.
    pathRect(area.normalize(), radius);
    cairo_set_source(cairo, pattern);
    cairo_fill(cairo);
    cairo_pattern_destroy(pattern);
}

PangoLayout* CDrawContext::layoutFor(const char* utf8Text)
{
    if (layout == nullptr)
    {
        // The first call builds the layout with grey antialiasing and slight hinting. Later calls
        // only update it to cairo's current transform.
        layout = pango_cairo_create_layout(cairo);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
        cairo_font_options_destroy(options);
        pango_layout_context_changed(layout);
    }
    else
        pango_cairo_update_layout(cairo, layout);
    CFontRef font = state.font != nullptr ? state.font : kSystemFont;
    // A positive fontSize or a non-negative fontStyle overrides the font's own value, and a
    // description built for this purpose is freed once it is set. Otherwise the font's cached
    // description is used.
    if (state.fontSize > 0 || state.fontStyle >= 0)
    {
        PangoFontDescription* description =
            makeFontDescription(font->getName(), state.fontSize > 0 ? state.fontSize : font->getSize(),
                                state.fontStyle >= 0 ? state.fontStyle : font->getStyle());
        pango_layout_set_font_description(layout, description);
        pango_font_description_free(description);
    }
    else
    {
        pango_layout_set_font_description(layout, static_cast<PangoFontDescription*>(font->getPlatformFont()));
    }
    // Width and ellipsis are reset on every call, since drawString may have set them for the
    // string before.
    pango_layout_set_width(layout, -1);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
    pango_layout_set_text(layout, utf8Text != nullptr ? utf8Text : "", -1);
    return layout;
}

void CDrawContext::drawString(const char* utf8Text, const CRect& rect, CHoriTxtAlign align, bool,
                              CTextTruncateMode truncate)
{
    if (utf8Text == nullptr || utf8Text[0] == '\0')
        return;
    PangoLayout* text = layoutFor(utf8Text);
    // Truncation applies only when a mode is chosen and rect has a positive width.
    if (truncate != kTruncateNone && rect.getWidth() > 0)
    {
        pango_layout_set_width(text, static_cast<int>(rect.getWidth() * PANGO_SCALE));
        pango_layout_set_ellipsize(text, truncate == kTruncateHead ? PANGO_ELLIPSIZE_START : PANGO_ELLIPSIZE_END);
    }
    const CPoint origin = textOrigin(text, rect, align);
    // save and restore keep the source colour and the current point from carrying over to later
    // drawing.
    cairo_save(cairo);
    setSourceColor(state.fontColor);
    cairo_move_to(cairo, origin.x, origin.y);
    pango_cairo_show_layout(cairo, text);
    cairo_restore(cairo);
}

CRect CDrawContext::getStringInkRect(const char* utf8Text, const CRect& rect, CHoriTxtAlign align)
{
    if (utf8Text == nullptr || utf8Text[0] == '\0')
        return CRect();
    PangoLayout* text = layoutFor(utf8Text);
    const CPoint origin = textOrigin(text, rect, align);
    PangoRectangle ink;
    pango_layout_get_pixel_extents(text, &ink, nullptr);
    // The ink box is placed relative to the same origin that drawString uses.
    return CRect(origin.x + ink.x, origin.y + ink.y, origin.x + ink.x + ink.width, origin.y + ink.y + ink.height);
}

CPoint CDrawContext::textOrigin(PangoLayout* text, const CRect& rect, CHoriTxtAlign align)
{
    PangoRectangle logical;
    pango_layout_get_pixel_extents(text, nullptr, &logical);
    CCoord x = rect.left;
    // For a rect 100 wide and text 40 wide, centring gives x = left + 30. The text is always
    // centred vertically on its logical height.
    if (align == kCenterText)
        x = rect.left + (rect.getWidth() - logical.width) / 2;
    else if (align == kRightText)
        x = rect.right - logical.width;
    const CCoord y = rect.top + (rect.getHeight() - logical.height) / 2;
    // Subtracting logical.x and logical.y lines the logical box up with the computed point.
    // Rounding puts the text on whole pixels.
    return CPoint(std::round(x - logical.x), std::round(y - logical.y));
}

CCoord CDrawContext::getStringWidth(const char* utf8Text)
{
    if (utf8Text == nullptr || utf8Text[0] == '\0')
        return 0;
    return layoutWidth(layoutFor(utf8Text));
}

void CDrawContext::drawBitmap(CBitmap* bitmap, const CRect& dest, const CPoint& offset, float alpha)
{
    // A null bitmap or one with no surface draws nothing.
    if (bitmap == nullptr || bitmap->getSurface() == nullptr)
        return;
    CRect area = dest;
    area.normalize();
    if (area.isEmpty())
        return;
    cairo_save(cairo);
    cairo_new_path(cairo);
    cairo_rectangle(cairo, area.left, area.top, area.getWidth(), area.getHeight());
    cairo_clip(cairo);
    // Image point offset lands at the top left of area: with area.left 10 and offset.x 30, image
    // column 30 is drawn at x 10.
    cairo_set_source_surface(cairo, bitmap->getSurface(), area.left - offset.x, area.top - offset.y);
    // Bitmaps are placed on whole pixels: no resampling blur.
    cairo_pattern_set_filter(cairo_get_source(cairo), CAIRO_FILTER_NEAREST);
    // The bitmap alpha is clamped to 0..1, then multiplied by the global alpha.
    cairo_paint_with_alpha(cairo, std::min(1.0f, std::max(0.0f, alpha)) * state.globalAlpha);
    cairo_restore(cairo);
}

void CDrawContext::setClipRect(const CRect& rect)
{
    CRect clip = rect;
    clip.normalize();
    // state.clip and cairo's clip both narrow to the intersection. A clip can only shrink until
    // restoreGlobalState.
    state.clip.bound(clip);
    cairo_new_path(cairo);
    cairo_rectangle(cairo, clip.left, clip.top, clip.getWidth(), clip.getHeight());
    cairo_clip(cairo);
}

CRect& CDrawContext::getClipRect(CRect& rect) const
{
    rect = state.clip;
    return rect;
}

void CDrawContext::translate(const CPoint& by)
{
    cairo_translate(cairo, by.x, by.y);
    // The clip is kept in local coordinates: translating by (10, 5) moves it by (-10, -5).
    state.offset += by;
    state.clip.offset(-by.x, -by.y);
}

void CDrawContext::saveGlobalState()
{
    // cairo's saved state and this state are pushed together, so one restore pops both.
    cairo_save(cairo);
    saved.push_back(state);
}

void CDrawContext::restoreGlobalState()
{
    // A restore with nothing saved does nothing, so cairo's stack is never popped past what this
    // context saved.
    if (saved.empty())
        return;
    cairo_restore(cairo);
    state = saved.back();
    saved.pop_back();
}
}  // namespace VSTGUI
