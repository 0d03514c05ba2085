// What an open editor shows of texts, and where its controls draw: the texts printed on its panel
// images and inside its control images (as the artwork draws them, their ink measured with the
// kit's own text layout), the pixels each image control covers (at least half opaque, in any of
// its pictures: a knob's picture is mostly a transparent margin, a selector's a row of LEDs) and
// the rectangles of the controls that draw a text of their own (labels, menus), whose text stays
// inside them. Tests of every editor expect the texts to stand clear of each other and of every
// control but their own.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/vstgui.h"
#include "tools/artwork/ArtworkCatalogue.h"

namespace guitest
{
// Texts closer than this (pixels of ink to ink) read as one caption.
constexpr int kCaptionClearance = 2;

struct ShownText
{
    std::string text;
    VSTGUI::CRect ink;          // frame coordinates
    const VSTGUI::CView* owner; // the panel's view or the control whose image holds it
    int picture;                // the picture of the owner's image that holds it
};

struct ShownControl
{
    std::string name;          // its image, or the kit's text it draws
    VSTGUI::CRect box;         // the box of what it covers, frame coordinates
    std::vector<bool> covered; // row by row over box: the pixels it covers in any picture
    const VSTGUI::CView* view;

    // Whether the control covers a pixel of area (frame coordinates).
    bool covers(const VSTGUI::CRect& area) const;
};

struct ShownFace
{
    std::vector<ShownText> texts;
    std::vector<ShownControl> controls;
};

// The texts and controls of every visible view of the open frame; images are looked up in the
// product's catalogue by their resource names.
ShownFace shownFace(VSTGUI::CFrame* frame, const ArtworkCatalogue& catalogue);

// Expects that no two texts shown at once come closer than kCaptionClearance and that no text's
// ink box holds a pixel covered by a control other than the one whose image holds it. face names
// the face in the messages.
void expectTextsStandClear(const ShownFace& shown, const std::string& face);
}  // namespace guitest
