// The kit's controls: knobs (drawn or from a filmstrip), buttons, switches, a slider, a
// movie bitmap, text labels, text buttons, an option menu with its pop-up drawn inside the
// window, and a text field. Filmstrip images hold their pictures stacked vertically.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/CControl.h"
#include "platform/gui/CDrawContext.h"

namespace VSTGUI
{
// ---- knobs --------------------------------------------------------------------------------

// A rotary control. How it follows the mouse is the editor's knob mode: 0 circular (the
// value follows the angle of the mouse around the centre), 1 relative circular (angle
// changes move the value), 2 linear (moving right or up raises the value; 200 pixels for
// the whole range, ten times finer with Shift). Ctrl+click restores the default value.
class CKnob : public CControl
{
public:
    enum KnobMode
    {
        kCircularMode = 0,
        kRelativeCircularMode = 1,
        kLinearMode = 2,
    };

    CKnob(const CRect& size, IControlListener* listener, int32 tag, CBitmap* background, CBitmap* handle,
          const CPoint& offset = CPoint(0, 0), int32 drawStyle = 0);
    ~CKnob() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;

    // Angle of the minimum and the sweep to the maximum, in radians; angles grow clockwise
    // on screen from the positive x axis (so 3/4 pi points down-left).
    void setStartAngle(float angle) { startAngle = angle; }
    float getStartAngle() const { return startAngle; }
    void setRangeAngle(float angle) { rangeAngle = angle; }
    float getRangeAngle() const { return rangeAngle; }
    // Pixels of linear movement for the whole range.
    void setZoomFactor(float factor) { zoomFactor = factor; }
    float getZoomFactor() const { return zoomFactor; }
    void setColorHandle(const CColor& color) { colorHandle = color; }
    void setHandleLineWidth(CCoord width) { handleLineWidth = width; }
    const CPoint& getOffset() const { return offset; }
    int32 getDrawStyle() const { return drawStyle; }
    // The angle that shows a normalised value.
    float valueToAngle(float normalized) const { return startAngle + normalized * rangeAngle; }

protected:
    int32 knobMode() const;
    float angleAt(const CPoint& where) const;

    CBitmap* handleBitmap;
    CPoint offset;
    int32 drawStyle;
    float startAngle;
    float rangeAngle;
    float zoomFactor = 200.0f;
    CColor colorHandle = kWhiteCColor;
    CCoord handleLineWidth = 2;
    // Drag state.
    CPoint firstPoint;
    float startValue = 0;
    float lastAngle = 0;
    bool dragging = false;
};

// A knob shown as one picture of a filmstrip: picture int(value x (N - 1)) of N, so the
// last picture shows only at the maximum. Without an image it draws nothing.
class CAnimKnob : public CKnob
{
public:
    CAnimKnob(const CRect& size, IControlListener* listener, int32 tag, int32 subPixmaps, CCoord heightOfOneImage,
              CBitmap* background, const CPoint& offset = CPoint(0, 0));
    // The picture count taken from the image: its height over the control's height.
    CAnimKnob(const CRect& size, IControlListener* listener, int32 tag, CBitmap* background,
              const CPoint& offset = CPoint(0, 0));

    void draw(CDrawContext* context) override;
    void setNumSubPixmaps(int32 count) { subPixmaps = count; }
    int32 getNumSubPixmaps() const { return subPixmaps; }
    void setHeightOfOneImage(CCoord height) { heightOfOneImage = height; }
    CCoord getHeightOfOneImage() const { return heightOfOneImage; }
    // Shows the pictures in reverse order.
    void setInverseBitmap(bool state) { inverseBitmap = state; }
    bool getInverseBitmap() const { return inverseBitmap; }

protected:
    int32 subPixmaps;
    CCoord heightOfOneImage;
    bool inverseBitmap = false;
};

// ---- buttons and switches -----------------------------------------------------------------

// A two-state button: a click switches between minimum and maximum. The image's upper half
// shows off, the lower half on; on is shown only at the maximum.
class COnOffButton : public CControl
{
public:
    COnOffButton(const CRect& size, IControlListener* listener, int32 tag, CBitmap* background, int32 style = 0);
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    int32 getStyle() const { return style; }

protected:
    int32 style;
};

// A switch of positions side by side: a click or drag at x chooses position
// int(x / (width / positions)); the value is position / (positions - 1). It shows picture
// round(value x (N - 1)) of its N.
class CHorizontalSwitch : public CControl
{
public:
    CHorizontalSwitch(const CRect& size, IControlListener* listener, int32 tag, int32 subPixmaps,
                      CCoord heightOfOneImage, int32 maxPositions, CBitmap* background,
                      const CPoint& offset = CPoint(0, 0));
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    int32 getNumSubPixmaps() const { return subPixmaps; }
    int32 getMaxPositions() const { return maxPositions; }

protected:
    void moveTo(const CPoint& where);

    int32 subPixmaps;
    CCoord heightOfOneImage;
    int32 maxPositions;
    CPoint offset;
};

// ---- slider -------------------------------------------------------------------------------

// A horizontal fader: a handle image moves over a background image between two positions.
// Dragging moves it (ten times finer with Shift); with free click a click first puts the
// handle under the mouse, without it a click never makes the value jump.
class CHorizontalSlider : public CControl
{
public:
    enum Style
    {
        // The minimum at the left end (the usual fader).
        kLeft = 1 << 3,
        // The minimum at the right end.
        kRight = 1 << 4,
    };

    // minPos, maxPos: left edge of the handle at the minimum and at the maximum, in the
    // coordinates of size (its parent's).
    CHorizontalSlider(const CRect& size, IControlListener* listener, int32 tag, int32 minPos, int32 maxPos,
                      CBitmap* handle, CBitmap* background, const CPoint& offset = CPoint(0, 0),
                      int32 style = kLeft);
    ~CHorizontalSlider() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;

    // Added to the handle's drawing position.
    void setOffsetHandle(const CPoint& handleOffset) { offsetHandle = handleOffset; }
    const CPoint& getOffsetHandle() const { return offsetHandle; }
    void setFreeClick(bool state) { freeClick = state; }
    bool getFreeClick() const { return freeClick; }
    // Pixels of movement for the whole range (default: the handle's travel).
    void setZoomFactor(float factor) { zoomFactor = factor; }
    int32 getStyle() const { return style; }
    // Left edge of the handle for a normalised value, in the coordinates of size.
    CCoord handlePosition(float normalized) const;

protected:
    float valueAt(CCoord x) const;

    CBitmap* handle;
    CPoint offset;
    CPoint offsetHandle;
    int32 minPos;
    int32 maxPos;
    int32 style;
    bool freeClick = true;
    float zoomFactor = 0;
    CCoord dragStartX = 0;
    float dragStartValue = 0;
};
typedef CHorizontalSlider CSlider;

// ---- movie bitmap -------------------------------------------------------------------------

// Shows picture round(value x (N - 1)) of a filmstrip (meters). Takes no mouse input.
class CMovieBitmap : public CControl
{
public:
    CMovieBitmap(const CRect& size, IControlListener* listener, int32 tag, int32 subPixmaps, CCoord heightOfOneImage,
                 CBitmap* background, const CPoint& offset = CPoint(0, 0));
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    int32 getNumSubPixmaps() const { return subPixmaps; }

protected:
    int32 subPixmaps;
    CCoord heightOfOneImage;
    CPoint offset;
};

// ---- texts --------------------------------------------------------------------------------

// A control that shows a text: background colour, one-pixel frame, text in a font and
// colour, aligned inside the rectangle less the inset. Defaults: white text, centred,
// black background and frame.
class CParamDisplay : public CControl
{
public:
    enum Style
    {
        kNoFrame = 1 << 3,
        kNoTextStyle = 1 << 5,
        kNoDrawStyle = 1 << 6,
    };

    CParamDisplay(const CRect& size, CBitmap* background = nullptr, int32 style = 0);
    ~CParamDisplay() override;

    void draw(CDrawContext* context) override;

    void setFont(CFontRef font);
    CFontRef getFont() const { return font; }
    void setFontColor(const CColor& color);
    const CColor& getFontColor() const { return fontColor; }
    void setBackColor(const CColor& color);
    const CColor& getBackColor() const { return backColor; }
    void setFrameColor(const CColor& color);
    const CColor& getFrameColor() const { return frameColor; }
    void setHoriAlign(CHoriTxtAlign align);
    CHoriTxtAlign getHoriAlign() const { return horiAlign; }
    void setTextInset(const CPoint& inset);
    const CPoint& getTextInset() const { return textInset; }
    void setTextTruncateMode(CTextTruncateMode mode);
    CTextTruncateMode getTextTruncateMode() const { return truncateMode; }
    void setStyle(int32 newStyle);
    int32 getStyle() const { return style; }

protected:
    // The text shown; derived controls give their own.
    virtual std::string displayText() const { return std::string(); }
    void drawBackAndFrame(CDrawContext* context);
    void drawText(CDrawContext* context, const std::string& text);

    CFontRef font;
    CColor fontColor = kWhiteCColor;
    CColor backColor = kBlackCColor;
    CColor frameColor = kBlackCColor;
    CHoriTxtAlign horiAlign = kCenterText;
    CPoint textInset;
    CTextTruncateMode truncateMode = kTruncateNone;
    int32 style;
};

class CTextLabel : public CParamDisplay
{
public:
    CTextLabel(const CRect& size, const char* text = nullptr, CBitmap* background = nullptr, int32 style = 0);
    virtual void setText(const char* text);
    void setText(const std::string& text) { setText(text.c_str()); }
    const char* getText() const { return text.c_str(); }

protected:
    std::string displayText() const override { return text; }
    std::string text;
};

// A text field. A click gives it the keyboard focus (the start of an edit); typed keys
// change its text; Return or a click elsewhere ends the edit, Escape restores the text it
// had. It reports its text when the edit ends, or at every change with immediate text
// change on.
class CTextEdit : public CTextLabel
{
public:
    CTextEdit(const CRect& size, IControlListener* listener, int32 tag, const char* text = nullptr,
              CBitmap* background = nullptr, int32 style = 0);

    void setText(const char* text) override;
    void setImmediateTextChange(bool state) { immediateTextChange = state; }
    bool getImmediateTextChange() const { return immediateTextChange; }
    bool isEditingText() const { return editingText; }

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    int32 onKeyDown(VstKeyCode& keyCode) override;
    void takeFocus() override;
    void looseFocus() override;

protected:
    void textEdited();

    bool immediateTextChange = false;
    bool editingText = false;
    std::string textBeforeEdit;
    // Byte offset of the caret in the text, always on a character boundary.
    size_t caret = 0;
};

// A button with a title: kKickStyle reports the maximum once when released over the button
// and goes back to the minimum; kOnOffStyle switches between minimum and maximum at each
// click. Drawn as a gradient with a frame and rounded corners.
class CTextButton : public CControl
{
public:
    enum Style
    {
        kKickStyle = 0,
        kOnOffStyle,
    };

    CTextButton(const CRect& size, IControlListener* listener = nullptr, int32 tag = -1, const char* title = nullptr,
                Style style = kKickStyle);
    ~CTextButton() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;

    void setTitle(const char* newTitle);
    const char* getTitle() const { return title.c_str(); }
    void setFont(CFontRef newFont);
    CFontRef getFont() const { return font; }
    void setTextColor(const CColor& color) { textColor = color; invalid(); }
    void setTextColorHighlighted(const CColor& color) { textColorHighlighted = color; invalid(); }
    void setFrameColor(const CColor& color) { frameColor = color; invalid(); }
    void setFrameColorHighlighted(const CColor& color) { frameColorHighlighted = color; invalid(); }
    void setFrameWidth(CCoord width) { frameWidth = width; invalid(); }
    void setRoundRadius(CCoord radius) { roundRadius = radius; invalid(); }
    CCoord getRoundRadius() const { return roundRadius; }
    // Gradients of the normal and the pressed face (the button keeps a reference).
    void setGradient(CGradient* gradient);
    void setGradientHighlighted(CGradient* gradient);
    void setTextAlignment(CHoriTxtAlign align) { textAlignment = align; invalid(); }
    Style getStyle() const { return style; }

protected:
    std::string title;
    Style style;
    CFontRef font;
    CColor textColor = kBlackCColor;
    CColor textColorHighlighted = kWhiteCColor;
    CColor frameColor = kBlackCColor;
    CColor frameColorHighlighted = kWhiteCColor;
    CCoord frameWidth = 1;
    CCoord roundRadius = 5;
    CGradient* gradient = nullptr;
    CGradient* gradientHighlighted = nullptr;
    CHoriTxtAlign textAlignment = kCenterText;
    bool pressedInside = false;
};

// ---- option menu --------------------------------------------------------------------------

class CMenuItem : public CBaseObject
{
public:
    enum Flags
    {
        kNoFlags = 0,
        kDisabled = 1 << 0,
        kChecked = 1 << 3,
        kSeparator = 1 << 4,
        kTitle = 1 << 5,
    };
    explicit CMenuItem(const char* title, int32 flags = kNoFlags) : title(title != nullptr ? title : ""), flags(flags) {}
    const char* getTitle() const { return title.c_str(); }
    void setTitle(const char* newTitle) { title = newTitle != nullptr ? newTitle : ""; }
    int32 getFlags() const { return flags; }
    bool isChecked() const { return (flags & kChecked) != 0; }
    void setChecked(bool state) { flags = state ? (flags | kChecked) : (flags & ~kChecked); }
    bool isSeparator() const { return (flags & kSeparator) != 0; }
    bool isEnabled() const { return (flags & kDisabled) == 0; }
    bool isTitle() const { return (flags & kTitle) != 0; }

private:
    std::string title;
    int32 flags;
};

class COptionMenuPopup;

// A menu of entries showing its current entry. A click opens the list inside the window,
// under the menu (above it when there is no room); a click on an entry makes it current
// and reports its index as the value (the value range is 0 .. entries - 1). The edit begins
// when the list opens and ends when it closes, chosen or not.
class COptionMenu : public CParamDisplay
{
public:
    enum Style
    {
        // The open list marks the current entry with a check mark.
        kCheckStyle = 1 << 10,
        // Choosing an entry toggles its own check mark.
        kMultipleCheckStyle = 1 << 11,
    };

    COptionMenu(const CRect& size, IControlListener* listener, int32 tag, CBitmap* background = nullptr,
                CBitmap* backgroundWhenClicked = nullptr, int32 style = 0);
    ~COptionMenu() override;

    // Adds an entry (at the end when index is outside the list); the menu keeps the item.
    CMenuItem* addEntry(const char* title, int32 index = -1, int32 itemFlags = CMenuItem::kNoFlags);
    CMenuItem* addEntry(CMenuItem* item, int32 index = -1);
    CMenuItem* addSeparator(int32 index = -1);
    bool removeEntry(int32 index);
    bool removeAllEntry();
    int32 getNbEntries() const { return static_cast<int32>(entries.size()); }
    CMenuItem* getEntry(int32 index) const;
    // The current entry's index, not counting separators unless countSeparator.
    int32 getCurrentIndex(bool countSeparator = false) const;
    CMenuItem* getCurrent() const { return getEntry(currentIndex.load()); }
    // Makes entry index current (counting separators) and sets the value to it.
    bool setCurrent(int32 index, bool countSeparator = true);
    bool checkEntry(int32 index, bool state);
    bool checkEntryAlone(int32 index);
    bool isCheckEntry(int32 index) const;

    // The value is an entry index: it makes that entry current.
    void setValue(float value) override;
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;

    // Opens the list inside the frame; false without a frame or entries.
    bool popup();
    bool isPopupOpen() const { return openPopup != nullptr; }
    // Called by the list: choose entry index (counting separators), or close unchosen (-1).
    void popupClosed(int32 chosenIndex);
    // Called by a list the frame takes down while it is open.
    void detachPopup(COptionMenuPopup* popupView);

protected:
    std::string displayText() const override;
    void updateRange();

    std::vector<CMenuItem*> entries;
    std::atomic<int32> currentIndex{-1};
    CBitmap* backgroundWhenClicked;
    COptionMenuPopup* openPopup = nullptr;
};
}  // namespace VSTGUI
