// A drawing surface for views: lines, rectangles, ellipses, gradients, bitmaps and text,
// drawn with cairo; text is laid out with Pango. Coordinates are those of the view being
// drawn (its parent's system); containers translate the context for their children.
#pragma once

#include <vector>

#include "platform/gui/GuiBase.h"

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;

namespace VSTGUI
{
class CBitmap;

// How a text that does not fit its rectangle is cut.
enum CTextTruncateMode
{
    kTruncateNone = 0,
    kTruncateHead,
    kTruncateTail,
};

class CDrawContext
{
public:
    // Draws with the given cairo context (not owned); its current transform is the origin.
    explicit CDrawContext(cairo_t* cairo);
    ~CDrawContext();
    CDrawContext(const CDrawContext&) = delete;
    CDrawContext& operator=(const CDrawContext&) = delete;

    cairo_t* getCairo() const { return cairo; }

    void setFrameColor(const CColor& color) { state.frameColor = color; }
    const CColor& getFrameColor() const { return state.frameColor; }
    void setFillColor(const CColor& color) { state.fillColor = color; }
    const CColor& getFillColor() const { return state.fillColor; }
    void setFontColor(const CColor& color) { state.fontColor = color; }
    const CColor& getFontColor() const { return state.fontColor; }
    // Line width in pixels.
    void setLineWidth(CCoord width) { state.lineWidth = width; }
    CCoord getLineWidth() const { return state.lineWidth; }
    void setLineStyle(CLineStyle style) { state.lineStyle = style; }
    CLineStyle getLineStyle() const { return state.lineStyle; }
    // kAntiAliasing and kNonIntegralMode bits; without kNonIntegralMode lines snap to pixels.
    void setDrawMode(int32 mode) { state.drawMode = mode; }
    int32 getDrawMode() const { return state.drawMode; }
    // Opacity 0..1 applied to everything drawn from now on (multiplied with nested alphas).
    void setGlobalAlpha(float alpha);
    float getGlobalAlpha() const { return state.globalAlpha; }
    // The font of drawString; size > 0 or style >= 0 override the font's own.
    void setFont(CFontRef font, CCoord size = 0, int32 style = -1);
    CFontRef getFont() const { return state.font; }

    void moveTo(const CPoint& point);
    void lineTo(const CPoint& point);
    void drawLine(const CPoint& start, const CPoint& end);
    void drawRect(const CRect& rect, CDrawStyle style = kDrawStroked);
    void drawRoundRect(const CRect& rect, CCoord radius, CDrawStyle style = kDrawStroked);
    // The ellipse inscribed in rect.
    void drawEllipse(const CRect& rect, CDrawStyle style = kDrawStroked);
    // Fills rect (with rounded corners of radius) with gradient along start -> end.
    void fillLinearGradient(const CRect& rect, const CGradient& gradient, const CPoint& start, const CPoint& end,
                            CCoord radius = 0);

    // Draws a UTF-8 text in the font and font colour, vertically centred in rect and aligned
    // horizontally as asked; cut with an ellipsis when truncate is not kTruncateNone.
    void drawString(const char* utf8Text, const CRect& rect, CHoriTxtAlign align = kCenterText, bool antialias = true,
                    CTextTruncateMode truncate = kTruncateNone);
    // Width of a UTF-8 text in the current font, in pixels.
    CCoord getStringWidth(const char* utf8Text);
    // The whole pixels drawString(utf8Text, rect, align) covers with ink (untruncated); empty for
    // an empty text.
    CRect getStringInkRect(const char* utf8Text, const CRect& rect, CHoriTxtAlign align = kCenterText);

    // Draws the part of bitmap that starts at offset into dest, with opacity alpha (0..1).
    void drawBitmap(CBitmap* bitmap, const CRect& dest, const CPoint& offset = CPoint(0, 0), float alpha = 1.0f);

    // Restricts drawing to rect (intersected with the clip in force) until restoreGlobalState.
    void setClipRect(const CRect& rect);
    // The clip in force, in current coordinates.
    CRect& getClipRect(CRect& rect) const;
    // Moves the origin by offset until restoreGlobalState.
    void translate(const CPoint& offset);
    // The current origin in the coordinates the context started with.
    CPoint getOffset() const { return state.offset; }
    void saveGlobalState();
    void restoreGlobalState();

private:
    struct State
    {
        CColor frameColor = kBlackCColor;
        CColor fillColor = kWhiteCColor;
        CColor fontColor = kWhiteCColor;
        CCoord lineWidth = 1;
        CLineStyle lineStyle = kLineSolid;
        int32 drawMode = kAntiAliasing;
        float globalAlpha = 1.0f;
        CFontRef font = nullptr;
        CCoord fontSize = 0;
        int32 fontStyle = -1;
        CPoint offset;
        CRect clip;
    };

    void setSourceColor(const CColor& color);
    void applyLineStyle();
    CCoord snap(CCoord coordinate) const;
    void pathRect(const CRect& rect, CCoord radius);
    void fillAndStroke(CDrawStyle style);
    PangoLayout* layoutFor(const char* utf8Text);
    // Where drawString draws a laid-out text from to place it in rect as align says.
    CPoint textOrigin(PangoLayout* text, const CRect& rect, CHoriTxtAlign align);

    cairo_t* cairo;
    PangoLayout* layout = nullptr;
    State state;
    std::vector<State> saved;
    CPoint penPosition;
};
}  // namespace VSTGUI
