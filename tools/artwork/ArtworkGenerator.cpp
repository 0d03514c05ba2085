// artwork_generator: draws the images the editors load (tools/artwork/ArtworkCatalogue.h).
//
//   artwork_generator PRODUCT OUTPUT_FOLDER FILE...
//
// Writes each named FILE of PRODUCT (Solvane, Zorvat, Quillon, Ferrick, Dovrel, Kestrin)
// into OUTPUT_FOLDER: ".png" names as PNG, ".bmp" names as 24-bit BMP. An unknown product
// or file name is an error (exit 1), and so is a file that cannot be written.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/gui/BitmapFiles.h"
#include "tools/artwork/ArtworkCatalogue.h"

namespace
{
bool endsWith(const std::string& text, const char* tail)
{
    const size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

bool write(const std::string& name, const ArtworkImage& image, const std::string& path)
{
    cairo_surface_t* surface = paintArtwork(image);
    const bool written =
        endsWith(name, ".bmp") ? VSTGUI::writeBmpFile(surface, path) : VSTGUI::writePngFile(surface, path);
    cairo_surface_destroy(surface);
    return written;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: artwork_generator PRODUCT OUTPUT_FOLDER FILE...\n");
        return 2;
    }
    ArtworkCatalogue catalogue;
    if (!artworkCatalogueOf(argv[1], catalogue))
    {
        std::fprintf(stderr, "artwork_generator: unknown product %s\n", argv[1]);
        return 1;
    }
    const std::string folder = argv[2];
    for (int i = 3; i < argc; ++i)
    {
        const std::string name = argv[i];
        const auto image = catalogue.find(name);
        if (image == catalogue.end())
        {
            std::fprintf(stderr, "artwork_generator: %s has no image %s\n", argv[1], name.c_str());
            return 1;
        }
        if (!write(name, image->second, folder + "/" + name))
        {
            std::fprintf(stderr, "artwork_generator: cannot write %s/%s\n", folder.c_str(), name.c_str());
            return 1;
        }
    }
    return 0;
}
