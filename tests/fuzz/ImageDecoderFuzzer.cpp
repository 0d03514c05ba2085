// Arbitrary bytes as an image file: a refusal comes with a reason; an accepted image stays
// within the size limits, and written as BMP it decodes again to the same size.
#include <cairo.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gui/BitmapFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    cairo_surface_t* image = VSTGUI::decodeImage(data, size, &error);
    if (image == nullptr)
    {
        if (error.empty())
            std::abort();
        return 0;
    }
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    if (width <= 0 || height <= 0 || width > VSTGUI::kMaxImageSide || height > VSTGUI::kMaxImageSide)
        std::abort();
    // Small images only: writing large ones would slow the search down.
    if (static_cast<long>(width) * height <= 4096)
    {
        static const std::string path = "/tmp/image-decoder-fuzzer-" + std::to_string(getpid()) + ".bmp";
        if (!VSTGUI::writeBmpFile(image, path))
            std::abort();
        std::ifstream in(path, std::ios::binary);
        const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        unlink(path.c_str());
        cairo_surface_t* back = VSTGUI::decodeImage(bytes.data(), bytes.size(), &error);
        if (back == nullptr || cairo_image_surface_get_width(back) != width ||
            cairo_image_surface_get_height(back) != height)
            std::abort();
        cairo_surface_destroy(back);
    }
    cairo_surface_destroy(image);
    return 0;
}
