// The GUI kit's value types and its reference-counted base object: coordinates, points,
// rectangles, colours, mouse button states, messages, fonts and gradients. Everything of
// the kit runs on the host's user-interface thread unless an operation says otherwise.
#pragma once

#include <cstdint>
#include <string>

namespace VSTGUI
{
typedef int32_t int32;
typedef uint32_t uint32;
typedef int16_t int16;
typedef uint8_t uint8;
// Pixels, as doubles: rectangles and points may lie between pixels.
typedef double CCoord;

// What an object answers to notify().
typedef int32 CMessageResult;
enum
{
    kMessageUnknown = 0,
    kMessageNotified = 1,
};

// Reference counting: an object starts with one reference held by its creator; remember()
// adds one, forget() drops one and deletes the object when none is left. Containers keep
// the reference they are handed and drop it when they let a view go.
class CBaseObject
{
public:
    CBaseObject() = default;
    virtual ~CBaseObject() = default;
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;

    virtual void remember() { ++referenceCount; }
    virtual void forget();
    int32 getNbReference() const { return referenceCount; }

    // A message from sender (a file selector's end, for example); kMessageUnknown when the
    // object does not handle it.
    virtual CMessageResult notify(CBaseObject* sender, const char* message);

private:
    int32 referenceCount = 1;
};

struct CPoint
{
    CCoord x = 0;
    CCoord y = 0;

    CPoint() = default;
    CPoint(CCoord x, CCoord y) : x(x), y(y) {}

    CPoint& offset(CCoord dx, CCoord dy)
    {
        x += dx;
        y += dy;
        return *this;
    }
    CPoint& operator+=(const CPoint& other) { return offset(other.x, other.y); }
    CPoint& operator-=(const CPoint& other) { return offset(-other.x, -other.y); }
    CPoint operator+(const CPoint& other) const { return CPoint(x + other.x, y + other.y); }
    CPoint operator-(const CPoint& other) const { return CPoint(x - other.x, y - other.y); }
    bool operator==(const CPoint& other) const { return x == other.x && y == other.y; }
    bool operator!=(const CPoint& other) const { return !(*this == other); }
};

// (left, top) - (right, bottom); a point is inside when left <= x < right and top <= y < bottom.
struct CRect
{
    CCoord left = 0;
    CCoord top = 0;
    CCoord right = 0;
    CCoord bottom = 0;

    CRect() = default;
    CRect(CCoord left, CCoord top, CCoord right, CCoord bottom) : left(left), top(top), right(right), bottom(bottom) {}
    // A rectangle at origin with size.x by size.y pixels.
    CRect(const CPoint& origin, const CPoint& size)
        : left(origin.x), top(origin.y), right(origin.x + size.x), bottom(origin.y + size.y)
    {
    }

    CCoord getWidth() const { return right - left; }
    CCoord getHeight() const { return bottom - top; }
    CRect& setWidth(CCoord width)
    {
        right = left + width;
        return *this;
    }
    CRect& setHeight(CCoord height)
    {
        bottom = top + height;
        return *this;
    }
    CPoint getTopLeft() const { return CPoint(left, top); }
    CPoint getSize() const { return CPoint(getWidth(), getHeight()); }
    CPoint getCenter() const { return CPoint(left + getWidth() / 2, top + getHeight() / 2); }

    CRect& offset(CCoord dx, CCoord dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    CRect& offset(const CPoint& by) { return offset(by.x, by.y); }
    // Moves the rectangle so that its top-left corner is at (x, y), keeping its size.
    CRect& moveTo(CCoord x, CCoord y) { return offset(x - left, y - top); }
    CRect& moveTo(const CPoint& where) { return moveTo(where.x, where.y); }
    CRect& inset(CCoord dx, CCoord dy)
    {
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
        return *this;
    }
    CRect& extend(CCoord dx, CCoord dy) { return inset(-dx, -dy); }
    // Swaps edges so that left <= right and top <= bottom.
    CRect& normalize();
    // Intersection with other (empty when they do not meet).
    CRect& bound(const CRect& other);
    // Smallest rectangle that holds both (an empty rectangle adds nothing).
    CRect& unite(const CRect& other);
    // Grows to whole pixels.
    CRect& makeIntegral();

    bool isEmpty() const { return right <= left || bottom <= top; }
    bool pointInside(const CPoint& where) const
    {
        return where.x >= left && where.x < right && where.y >= top && where.y < bottom;
    }
    bool rectOverlap(const CRect& other) const
    {
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
    bool operator==(const CRect& other) const
    {
        return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
    }
    bool operator!=(const CRect& other) const { return !(*this == other); }
};

// Red, green, blue and alpha bytes; alpha 255 is opaque.
struct CColor
{
    uint8 red = 0;
    uint8 green = 0;
    uint8 blue = 0;
    uint8 alpha = 255;

    constexpr CColor() = default;
    constexpr CColor(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255)
        : red(red), green(green), blue(blue), alpha(alpha)
    {
    }
    bool operator==(const CColor& other) const
    {
        return red == other.red && green == other.green && blue == other.blue && alpha == other.alpha;
    }
    bool operator!=(const CColor& other) const { return !(*this == other); }
};

constexpr CColor kTransparentCColor(255, 255, 255, 0);
constexpr CColor kBlackCColor(0, 0, 0, 255);
constexpr CColor kWhiteCColor(255, 255, 255, 255);
constexpr CColor kGreyCColor(127, 127, 127, 255);
constexpr CColor kRedCColor(255, 0, 0, 255);
constexpr CColor kGreenCColor(0, 255, 0, 255);
constexpr CColor kBlueCColor(0, 0, 255, 255);
constexpr CColor kYellowCColor(255, 255, 0, 255);

// Mouse buttons and modifier keys of one mouse event.
enum CButton : int32
{
    kLButton = 1 << 1,
    kMButton = 1 << 2,
    kRButton = 1 << 3,
    kShift = 1 << 4,
    kControl = 1 << 5,
    kAlt = 1 << 6,
    kDoubleClick = 1 << 8,
};

class CButtonState
{
public:
    CButtonState(int32 state = 0) : state(state) {}
    int32 getButtonState() const { return state & (kLButton | kMButton | kRButton); }
    int32 getModifierState() const { return state & (kShift | kControl | kAlt); }
    // True when the left button is the only button down (modifier keys do not matter).
    bool isLeftButton() const { return getButtonState() == kLButton; }
    bool isDoubleClick() const { return (state & kDoubleClick) != 0; }
    operator int32() const { return state; }
    int32 operator&(int32 mask) const { return state & mask; }
    bool operator==(const CButtonState& other) const { return state == other.state; }

private:
    int32 state;
};

enum CMouseEventResult
{
    kMouseEventNotImplemented = 0,
    kMouseEventHandled,
    kMouseEventNotHandled,
    kMouseDownEventHandledButDontNeedMovedOrUpEvents,
};

enum CHoriTxtAlign
{
    kLeftText = 0,
    kCenterText,
    kRightText,
};

enum CDrawStyle
{
    kDrawStroked = 0,
    kDrawFilled,
    kDrawFilledAndStroked,
};

enum CLineStyle
{
    kLineSolid = 0,
    kLineOnOffDash,
};

// Drawing modes of a context; kNonIntegralMode keeps coordinates between pixels as they are
// (otherwise lines are snapped to pixel centres).
enum CDrawMode : int32
{
    kAliasing = 0,
    kAntiAliasing = 1,
    kNonIntegralMode = 1 << 8,
};

// A font by family name and size in pixels. Reference counted; the predefined fonts below
// live as long as the module.
class CFontDesc : public CBaseObject
{
public:
    enum Style
    {
        kNormalFace = 0,
        kBoldFace = 1 << 1,
        kItalicFace = 1 << 2,
    };

    // predefined: one of the kit's own fonts below, never deleted by forget().
    CFontDesc(const char* name = "Arial", CCoord size = 12, int32 style = kNormalFace, bool predefined = false);
    ~CFontDesc() override;
    void forget() override;

    const std::string& getName() const { return name; }
    CCoord getSize() const { return size; }
    int32 getStyle() const { return style; }
    void setName(const char* newName);
    void setSize(CCoord newSize);
    void setStyle(int32 newStyle);

    // Width in pixels of a UTF-8 text laid out in this font (antialiased), whole pixels.
    CCoord getStringWidth(const char* utf8Text) const;
    // The font's description for the text layout engine (built on first use).
    void* getPlatformFont() const;

private:
    void dropPlatformFont();

    std::string name;
    CCoord size;
    int32 style;
    bool predefined;
    mutable void* platformFont = nullptr;
};
typedef CFontDesc* CFontRef;

// The kit's predefined fonts (Arial in several sizes).
extern const CFontRef kSystemFont;
extern const CFontRef kNormalFontVeryBig;
extern const CFontRef kNormalFontBig;
extern const CFontRef kNormalFont;
extern const CFontRef kNormalFontSmall;
extern const CFontRef kNormalFontSmaller;
extern const CFontRef kNormalFontVerySmall;

// A two-stop linear colour gradient: startColor at startOffset, endColor at endOffset
// (offsets 0..1 along the gradient's line).
class CGradient : public CBaseObject
{
public:
    static CGradient* create(double startOffset, double endOffset, const CColor& startColor, const CColor& endColor)
    {
        return new CGradient(startOffset, endOffset, startColor, endColor);
    }
    double getStartOffset() const { return startOffset; }
    double getEndOffset() const { return endOffset; }
    const CColor& getStartColor() const { return startColor; }
    const CColor& getEndColor() const { return endColor; }

private:
    CGradient(double startOffset, double endOffset, const CColor& startColor, const CColor& endColor)
        : startOffset(startOffset), endOffset(endOffset), startColor(startColor), endColor(endColor)
    {
    }
    double startOffset, endOffset;
    CColor startColor, endColor;
};

// Holds a counted reference for the scope it lives in.
template <typename T>
class SharedPointer
{
public:
    SharedPointer(T* object = nullptr, bool remember = true) : object(object)
    {
        if (object != nullptr && remember)
            object->remember();
    }
    ~SharedPointer()
    {
        if (object != nullptr)
            object->forget();
    }
    SharedPointer(const SharedPointer&) = delete;
    SharedPointer& operator=(const SharedPointer&) = delete;
    T* get() const { return object; }
    T* operator->() const { return object; }
    operator T*() const { return object; }

private:
    T* object;
};
}  // namespace VSTGUI
