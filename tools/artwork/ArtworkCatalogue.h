#pragma once

// The images the editors load, as our artwork draws them: per product, by file name. Filmstrips
// hold their pictures stacked vertically. The build draws them into files (artwork_generator);
// tests draw them to see where their texts lie.

#include <cairo.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/gui/GuiBase.h"

// One image: the size of one picture, the number of pictures and the painter (called once per
// picture with its index; y0 = index x height).
struct ArtworkImage
{
    int width;
    int height;
    int frames;
    std::function<void(cairo_t*, int frame, double y0)> paint;
};

typedef std::map<std::string, ArtworkImage> ArtworkCatalogue;

// A text an image holds: its characters, the whole pixels its ink covers (in the coordinates of
// its picture) and the picture that holds it.
struct DrawnText
{
    std::string text;
    VSTGUI::CRect ink;
    int picture;
};

// The images of product (Solvane, Zorvat, Quillon, Ferrick, Dovrel or Kestrin) into catalogue;
// false for any other name.
bool artworkCatalogueOf(const std::string& product, ArtworkCatalogue& catalogue);
// A new ARGB surface of width x (height x frames) holding every picture of image (the caller
// destroys it); with texts, every text it draws is added there.
cairo_surface_t* paintArtwork(const ArtworkImage& image, std::vector<DrawnText>* texts = nullptr);
