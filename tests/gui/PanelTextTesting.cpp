/*
 * Records what a frame shows and checks that painted texts keep clear of each other and of other
 * controls. shownFace hands the frame to a Walk, which descends into visible containers and notes,
 * for each control, either a fully covering rectangle (labels, menus, text buttons) or the mask of
 * pixels that cover in any picture of its image. For every image found in the catalogue,
 * backgrounds included, it also notes the texts that paintArtwork fills in, placed at the owning
 * view's frame position and cached by image name. expectTextsStandClear then checks every pair of
 * texts and every text against other controls' masks, and reports each distinct fault once as a
 * test failure.
 */
#include "tests/gui/PanelTextTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>

namespace guitest
{
using namespace VSTGUI;

namespace
{
// A control image's pixels that cover what lies below at least half.
constexpr unsigned kCovering = 128;

// The pixels of a filmstrip that cover in any picture, relative to a picture's top-left corner.
ShownControl coveringPixels(CBitmap& bitmap, int pictureHeight)
{
    cairo_surface_t* surface = bitmap.getSurface();
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // The mask is one picture tall and every picture folds onto it through y % pictureHeight; with
    // pictureHeight 20, bitmap row 45 lands on mask row 5.
    std::vector<bool> any(static_cast<std::size_t>(width) * pictureHeight, false);
    // The box starts inverted, so left >= right after the loop means no pixel reached kCovering.
    int left = width, top = pictureHeight, right = 0, bottom = 0;
    for (int y = 0; y < height; ++y)
    {
        const auto* row = reinterpret_cast<const uint32_t*>(data + stride * y);
        const int within = y % pictureHeight;
        for (int x = 0; x < width; ++x)
            if ((row[x] >> 24) >= kCovering)
            {
                any[static_cast<std::size_t>(within) * width + x] = true;
                left = std::min(left, x);
                right = std::max(right, x + 1);
                top = std::min(top, within);
                bottom = std::max(bottom, within + 1);
            }
    }
    // The box stays empty and the view null here; control() sets both only when something covers.
    ShownControl covering{bitmap.getResourceName(), CRect(), {}, nullptr};
    if (left >= right)
        return covering;
    covering.box = CRect(left, top, right, bottom);
    // covered holds only the box's pixels, row by row at the box's width, which is how covers()
    // indexes it.
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            covering.covered.push_back(any[static_cast<std::size_t>(y) * width + x]);
    return covering;
}

// The view's rectangle in frame coordinates.
CRect inFrame(const CView& view)
{
    // Only the corner is converted; the size is the same in both coordinate systems.
    CPoint origin(view.getViewSize().left, view.getViewSize().top);
    view.localToFrame(origin);
    return CRect(origin, view.getViewSize().getSize());
}

// Walks the views of a frame and notes what they show.
class Walk
{
public:
    Walk(const ArtworkCatalogue& catalogue, ShownFace& shown) : catalogue(catalogue), shown(shown) {}

    // contentOrigin places background texts: (0, 0) for the frame and the container's frame corner
    // for nested ones.
    void container(const CViewContainer& views, const CPoint& contentOrigin)
    {
        if (CBitmap* background = views.getBackground())
            addTexts(background->getResourceName(), &views, contentOrigin);
        for (int32 i = 0; i < views.getNbViews(); ++i)
        {
            const CView* view = views.getView(i);
            // A hidden view is skipped together with everything inside it.
            if (view == nullptr || !view->isVisible())
                continue;
            if (const auto* inner = dynamic_cast<const CViewContainer*>(view))
                container(*inner, inFrame(*inner).getTopLeft());
            else
                control(*view);
        }
    }

private:
    void control(const CView& view)
    {
        const CRect rect = inFrame(view);
        // Labels, menus and text buttons draw their own text inside their rectangle.
        if (dynamic_cast<const CParamDisplay*>(&view) != nullptr || dynamic_cast<const CTextButton*>(&view) != nullptr)
        {
            // Every pixel counts as covering because this walk does not know where inside the
            // rectangle the text lands.
            const std::size_t pixels = static_cast<std::size_t>(rect.getWidth() * rect.getHeight());
            shown.controls.push_back(
                ShownControl{"the text of a label, menu or button", rect, std::vector<bool>(pixels, true), &view});
            return;
        }
        CBitmap* image = view.getBackground();
        // Nothing drawn (the panels' placeholders).
        if (image == nullptr || rect.isEmpty())
            return;
        // The picture height is the view's height, so a bitmap 5 times as tall as its view is read
        // as 5 pictures.
        ShownControl covering = coveringPixels(*image, static_cast<int>(rect.getHeight()));
        if (!covering.box.isEmpty())
        {
            // Moves the box from picture coordinates to frame coordinates.
            covering.box.offset(rect.getTopLeft());
            covering.view = &view;
            shown.controls.push_back(covering);
        }
        // Texts are noted even when the image covers nothing.
        addTexts(image->getResourceName(), &view, rect.getTopLeft());
    }

    void addTexts(const std::string& imageName, const CView* owner, const CPoint& origin)
    {
        // An image missing from the catalogue contributes no texts.
        const auto image = catalogue.find(imageName);
        if (image == catalogue.end())
            return;
        auto drawn = texts.find(imageName);
        if (drawn == texts.end())
        {
            drawn = texts.emplace(imageName, std::vector<DrawnText>()).first;
            // Only the text list is wanted, so the painted surface is destroyed at once, and each
            // image name is painted only on its first appearance.
            cairo_surface_destroy(paintArtwork(image->second, &drawn->second));
        }
        for (const DrawnText& text : drawn->second)
        {
            CRect ink = text.ink;
            // offset changes the local copy and returns it, leaving the cached ink untouched for
            // later owners.
            shown.texts.push_back(ShownText{text.text, ink.offset(origin), owner, text.picture});
        }
    }

    const ArtworkCatalogue& catalogue;
    ShownFace& shown;
    // Each image's texts, drawn once.
    std::map<std::string, std::vector<DrawnText>> texts;
};

std::string describe(const CRect& r)
{
    return "(" + std::to_string(static_cast<int>(r.left)) + ", " + std::to_string(static_cast<int>(r.top)) + ")-(" +
           std::to_string(static_cast<int>(r.right)) + ", " + std::to_string(static_cast<int>(r.bottom)) + ")";
}
}  // namespace

bool ShownControl::covers(const CRect& area) const
{
    // Clipping the area to the box keeps every index inside covered.
    CRect common = area;
    common.bound(box);
    const int width = static_cast<int>(box.getWidth());
    for (int y = static_cast<int>(common.top); y < static_cast<int>(common.bottom); ++y)
        for (int x = static_cast<int>(common.left); x < static_cast<int>(common.right); ++x)
            if (covered[static_cast<std::size_t>(y - box.top) * width + static_cast<std::size_t>(x - box.left)])
                return true;
    return false;
}

ShownFace shownFace(CFrame* frame, const ArtworkCatalogue& catalogue)
{
    ShownFace shown;
    // A null frame gives an empty face, so the check passes trivially.
    if (frame != nullptr)
    {
        Walk walk(catalogue, shown);
        walk.container(*frame, CPoint(0, 0));
    }
    return shown;
}

void expectTextsStandClear(const ShownFace& shown, const std::string& face)
{
    // Each fault once, although a control's pictures repeat its texts.
    std::set<std::string> faults;
    const std::vector<ShownText>& texts = shown.texts;
    for (std::size_t i = 0; i < texts.size(); ++i)
    {
        const ShownText& a = texts[i];
        CRect reach = a.ink;
        // Growing the ink by kCaptionClearance on every side makes any overlap mean the texts are
        // closer than that.
        reach.extend(kCaptionClearance, kCaptionClearance);
        // Starting at i + 1 checks each pair once.
        for (std::size_t j = i + 1; j < texts.size(); ++j)
        {
            const ShownText& b = texts[j];
            // Different pictures of one image are never shown together.
            if ((a.owner != b.owner || a.picture == b.picture) && reach.rectOverlap(b.ink))
                faults.insert("\"" + a.text + "\" " + describe(a.ink) + " and \"" + b.text + "\" " + describe(b.ink) +
                              " are closer than " + std::to_string(kCaptionClearance) + " pixels");
        }
        // A text may lie on its own control's pixels; only other controls count.
        for (const ShownControl& control : shown.controls)
            if (control.view != a.owner && control.covers(a.ink))
                faults.insert("\"" + a.text + "\" " + describe(a.ink) + " crosses " + control.name + " " +
                              describe(control.box));
    }
    // The set yields failures sorted by message rather than in walk order.
    for (const std::string& fault : faults)
        ADD_FAILURE() << face << ": " << fault;
}
}  // namespace guitest
