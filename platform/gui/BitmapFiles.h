// Image files of the editors: PNG and uncompressed Windows BMP (24 or 32 bits per pixel),
// told apart by their content rather than their name. Images are cairo ARGB32 surfaces
// (premultiplied alpha).
#pragma once

#include <cstddef>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace VSTGUI
{
// Largest image file read, in bytes, and largest width or height, in pixels.
constexpr size_t kMaxImageFileBytes = 64u << 20;
constexpr int kMaxImageSide = 32767;

// Decodes an image held in memory; null (with a reason in error when given) when the bytes
// are neither a readable PNG nor a supported BMP.
cairo_surface_t* decodeImage(const unsigned char* data, size_t size, std::string* error = nullptr);
// Reads and decodes an image file; null with a reason when it cannot.
cairo_surface_t* readImageFile(const std::string& path, std::string* error = nullptr);
// The width and height in pixels an image file's header gives, without decoding the image (a
// few bytes read, no drawing library used); false with a reason when the file is neither a PNG
// nor a BMP or its size is out of range.
bool readImageSize(const std::string& path, int& width, int& height, std::string* error = nullptr);
// Writes an image surface as PNG; false when it cannot.
bool writePngFile(cairo_surface_t* surface, const std::string& path);
// Writes an image surface as a 24-bit bottom-up BMP (colours composited over black);
// false when it cannot.
bool writeBmpFile(cairo_surface_t* surface, const std::string& path);
}  // namespace VSTGUI
