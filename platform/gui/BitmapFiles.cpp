/*
 * Turns PNG and BMP bytes into cairo ARGB32 image surfaces, and writes surfaces out as PNG or as
 * 24-bit BMP. decodeImage picks the decoder by the leading bytes. PNGs go through cairo's stream
 * reader, fed from memory. BMPs are parsed here, with their headers, masks and row layout checked
 * against the byte count before any pixel is read. readImageFile loads a whole file under the byte
 * limit, while readImageSize reads only the first 26 bytes. Failures return null or false, and the
 * text goes into the optional error string.
 */
#include "platform/gui/BitmapFiles.h"

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace VSTGUI
{
namespace
{
// The eight bytes every PNG starts with; decodeImage and readImageSize compare the file's first
// bytes against it.
const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Little-endian: for example, bytes 0x36 0x00 0x00 0x00 give 54.
uint32_t readLE32(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t readLE16(const unsigned char* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
// Big-endian, the byte order of PNG's header fields.
uint32_t readBE32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// A BMP's width and height (rows, whichever way they run) from its information header, which
// starts at byte 14 and holds them at bytes 18 and 22 of the file (needs 26 bytes).
void bmpSize(const unsigned char* data, int64_t& width, int64_t& height)
{
    // The signed width is kept as is, so a negative width fails sideInRange. Widening to int64_t
    // lets the height's magnitude be taken even for the most negative 32-bit value.
    width = static_cast<int32_t>(readLE32(data + 18));
    const int32_t rawHeight = static_cast<int32_t>(readLE32(data + 22));
    height = rawHeight < 0 ? -int64_t(rawHeight) : int64_t(rawHeight);
}

bool sideInRange(int64_t side)
{
    // Rejects zero and negative sides as well as sides above kMaxImageSide.
    return side > 0 && side <= kMaxImageSide;
}
void writeLE32(std::vector<unsigned char>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}
void writeLE16(std::vector<unsigned char>& out, uint16_t value)
{
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

// A null error pointer means the caller does not want the text.
void setError(std::string* error, const char* text)
{
    if (error != nullptr)
        *error = text;
}

// A cursor over in-memory bytes, for cairo's read callback.
struct PngSource
{
    const unsigned char* data;
    size_t size;
    size_t position;
};

cairo_status_t readPngBytes(void* closure, unsigned char* out, unsigned int length)
{
    PngSource* source = static_cast<PngSource*>(closure);
    // A request longer than the bytes left fails the whole read instead of returning a short read.
    // position only ever grows by checked lengths, so the subtraction cannot wrap.
    if (length > source->size - source->position)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, source->data + source->position, length);
    source->position += length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_surface_t* decodePng(const unsigned char* data, size_t size, std::string* error)
{
    PngSource source{data, size, 0};
    // cairo reports failure through the status of the surface it returns, so even a failed surface
    // is checked and destroyed.
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(readPngBytes, &source);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(surface);
        setError(error, "unreadable PNG image");
        return nullptr;
    }
    if (cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32)
        return surface;
    // Opaque or grey images come in other formats: every image of the kit is ARGB32.
    cairo_surface_t* converted = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(surface),
                                                            cairo_image_surface_get_height(surface));
    // Painting onto a fresh ARGB32 surface converts the pixels to that format; the decoded surface
    // is released afterwards.
    cairo_t* cr = cairo_create(converted);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return converted;
}

// Position of the lowest set bit and the width of a colour mask of a 32-bit BMP.
void maskShape(uint32_t mask, int& shift, int& bits)
{
    shift = 0;
    bits = 0;
    // A zero mask yields zero bits, and maskedChannel then gives 0 for that channel.
    if (mask == 0)
        return;
    // Example: 0x0000ff00 gives shift 8 and bits 8. Only the lowest run of set bits is counted.
    while ((mask & 1u) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    while ((mask & 1u) != 0)
    {
        mask >>= 1;
        ++bits;
    }
}

uint8_t maskedChannel(uint32_t pixel, uint32_t mask, int shift, int bits)
{
    if (bits == 0)
        return 0;
    const uint32_t value = (pixel & mask) >> shift;
    // The field is scaled to 0..255 with rounding. For a 5-bit field, 31 gives 255 and 16 gives
    // (4080 + 15) / 31 = 132. The 64-bit product keeps wide masks from overflowing.
    const uint32_t maximum = bits >= 32 ? 0xffffffffu : ((1u << bits) - 1u);
    return static_cast<uint8_t>((uint64_t(value) * 255u + maximum / 2) / maximum);
}

cairo_surface_t* decodeBmp(const unsigned char* data, size_t size, std::string* error)
{
    // File header (14 bytes) and at least the 40-byte information header.
    if (size < 14 + 40)
    {
        setError(error, "truncated BMP header");
        return nullptr;
    }
    // The pixel offset sits at byte 10 of the file header; the information header's size is at
    // byte 14.
    const uint32_t pixelOffset = readLE32(data + 10);
    const uint32_t headerSize = readLE32(data + 14);
    // The sum is taken in 64 bits so that a huge headerSize cannot wrap past size.
    if (headerSize < 40 || uint64_t(14) + headerSize > size)
    {
        setError(error, "unsupported BMP header");
        return nullptr;
    }
    int64_t width, height;
    bmpSize(data, width, height);
    const uint16_t planes = readLE16(data + 26);
    const uint16_t bitsPerPixel = readLE16(data + 28);
    const uint32_t compression = readLE32(data + 30);
    // The sign of the raw height decides the row order: negative means rows are stored top first.
    const bool topDown = static_cast<int32_t>(readLE32(data + 22)) < 0;
    if (planes != 1 || !sideInRange(width) || !sideInRange(height))
    {
        setError(error, "BMP size out of range");
        return nullptr;
    }
    // Accepts 24 bits per pixel uncompressed, and 32 bits per pixel either uncompressed or with
    // colour masks (compression 3).
    if (!((bitsPerPixel == 24 && compression == 0) || (bitsPerPixel == 32 && (compression == 0 || compression == 3))))
    {
        setError(error, "only uncompressed 24- and 32-bit BMP images are supported");
        return nullptr;
    }
    // Uncompressed 32-bit images carry no alpha: the fourth byte is padding.
    uint32_t redMask = 0x00ff0000u, greenMask = 0x0000ff00u, blueMask = 0x000000ffu, alphaMask = 0;
    // The masks are at bytes 54, 58 and 62. An alpha mask is read at byte 66 only when the header
    // is at least 56 bytes.
    if (compression == 3)
    {
        // Masks follow the 40-byte header (in it for the larger header versions).
        if (uint64_t(14) + 40 + 12 > size)
        {
            setError(error, "truncated BMP colour masks");
            return nullptr;
        }
        redMask = readLE32(data + 54);
        greenMask = readLE32(data + 58);
        blueMask = readLE32(data + 62);
        if (headerSize >= 56 && uint64_t(14) + 56 <= size)
            alphaMask = readLE32(data + 66);
    }
    // Rows are padded to a multiple of 4 bytes. Example: 3 pixels at 24 bits is 9 bytes, and (9 +
    // 3) & ~3 gives 12.
    const uint64_t stride = (uint64_t(width) * bitsPerPixel / 8 + 3) & ~uint64_t(3);
    // Every padded row must lie inside the data, and the pixels must start after both headers.
    if (uint64_t(pixelOffset) + stride * uint64_t(height) > size || pixelOffset < 14 + headerSize)
    {
        setError(error, "truncated BMP pixel data");
        return nullptr;
    }
    int redShift, redBits, greenShift, greenBits, blueShift, blueBits, alphaShift, alphaBits;
    maskShape(redMask, redShift, redBits);
    maskShape(greenMask, greenShift, greenBits);
    maskShape(blueMask, blueShift, blueBits);
    maskShape(alphaMask, alphaShift, alphaBits);

    // Both sides have already passed sideInRange before they are narrowed to int.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                                          static_cast<int>(height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(surface);
        setError(error, "out of memory for the BMP image");
        return nullptr;
    }
    // The flush before writing through the data pointer and mark_dirty afterwards are cairo's rule
    // for direct pixel access.
    cairo_surface_flush(surface);
    unsigned char* target = cairo_image_surface_get_data(surface);
    const int targetStride = cairo_image_surface_get_stride(surface);
    for (int64_t row = 0; row < height; ++row)
    {
        // Bottom-up files store the last row first, so surface row 0 reads source row height - 1.
        const int64_t sourceRow = topDown ? row : height - 1 - row;
        const unsigned char* in = data + pixelOffset + stride * sourceRow;
        uint32_t* out = reinterpret_cast<uint32_t*>(target + targetStride * row);
        for (int32_t x = 0; x < width; ++x)
        {
            // Without an alpha mask every pixel is opaque.
            uint32_t r, g, b, a = 255;
            if (bitsPerPixel == 24)
            {
                b = in[3 * x];
                g = in[3 * x + 1];
                r = in[3 * x + 2];
            }
            else
            {
                const uint32_t pixel = readLE32(in + 4 * x);
                r = maskedChannel(pixel, redMask, redShift, redBits);
                g = maskedChannel(pixel, greenMask, greenShift, greenBits);
                b = maskedChannel(pixel, blueMask, blueShift, blueBits);
                if (alphaBits > 0)
                    a = maskedChannel(pixel, alphaMask, alphaShift, alphaBits);
            }
            // Premultiplied, as cairo keeps it.
            r = (r * a + 127) / 255;
            g = (g * a + 127) / 255;
            b = (b * a + 127) / 255;
            // Example: r = 200 with a = 128 gives (25600 + 127) / 255 = 100. The channels are
            // packed into one native 32-bit word, as cairo's ARGB32 stores them.
            out[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}
}  // namespace

cairo_surface_t* decodeImage(const unsigned char* data, size_t size, std::string* error)
{
    // Null or empty input is rejected before any byte is read.
    if (data == nullptr || size == 0)
    {
        setError(error, "empty image file");
        return nullptr;
    }
    if (size > kMaxImageFileBytes)
    {
        setError(error, "image file too large");
        return nullptr;
    }
    // PNG is recognised by its full signature, BMP by its first two bytes "BM".
    if (size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0)
        return decodePng(data, size, error);
    if (size >= 2 && data[0] == 'B' && data[1] == 'M')
        return decodeBmp(data, size, error);
    setError(error, "neither a PNG nor a BMP image");
    return nullptr;
}

cairo_surface_t* readImageFile(const std::string& path, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        setError(error, "cannot open the image file");
        return nullptr;
    }
    std::vector<unsigned char> bytes;
    char buffer[65536];
    // The final partial chunk makes read fail while gcount is still positive, so the condition
    // keeps that last chunk.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
    {
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
        // Reading stops as soon as the limit is passed, without loading the rest of the file.
        if (bytes.size() > kMaxImageFileBytes)
        {
            setError(error, "image file too large");
            return nullptr;
        }
    }
    return decodeImage(bytes.data(), bytes.size(), error);
}

bool readImageSize(const std::string& path, int& width, int& height, std::string* error)
{
    // A PNG's first chunk is its header: length (4 bytes), "IHDR", width and height (big-endian);
    // a BMP's sizes end at byte 26.
    unsigned char header[26] = {};
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        setError(error, "cannot open the image file");
        return false;
    }
    // A short file leaves count below 26; each format below checks the bytes it needs.
    in.read(reinterpret_cast<char*>(header), sizeof header);
    const std::streamsize count = in.gcount();
    int64_t w = 0, h = 0;
    // A PNG needs 24 bytes here: the signature (8), the chunk length (4), "IHDR" (4), then the
    // width at byte 16 and the height at byte 20.
    if (count >= 24 && std::memcmp(header, kPngSignature, sizeof kPngSignature) == 0 &&
        std::memcmp(header + 12, "IHDR", 4) == 0)
    {
        w = readBE32(header + 16);
        h = readBE32(header + 20);
    }
    else if (count >= 26 && header[0] == 'B' && header[1] == 'M')
        bmpSize(header, w, h);
    else
    {
        setError(error, "neither a PNG nor a BMP image");
        return false;
    }
    // PNG sides are unsigned 32-bit values, held in int64_t so that values above INT_MAX fail this
    // check instead of turning negative.
    if (!sideInRange(w) || !sideInRange(h))
    {
        setError(error, "image size out of range");
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

bool writePngFile(cairo_surface_t* surface, const std::string& path)
{
    // A null surface gives false without touching the path.
    return surface != nullptr && cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

bool writeBmpFile(cairo_surface_t* surface, const std::string& path)
{
    if (surface == nullptr || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        return false;
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int sourceStride = cairo_image_surface_get_stride(surface);
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    // Both accepted formats store 4 bytes per pixel, which the row reader below relies on.
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)
        return false;
    const unsigned char* source = cairo_image_surface_get_data(surface);
    // Example: width 5 gives 15 bytes, padded to 16.
    const uint32_t stride = (uint32_t(width) * 3 + 3) & ~3u;
    const uint32_t pixelBytes = stride * uint32_t(height);
    std::vector<unsigned char> out;
    out.reserve(54 + pixelBytes);
    out.push_back('B');
    out.push_back('M');
    // The file size is the 54-byte header plus the pixels. The fields that follow are reserved 0,
    // pixel offset 54, header size 40, width, positive height (rows stored bottom-up), 1 plane, 24
    // bits, no compression, image size, resolution and zero palette counts.
    writeLE32(out, 54 + pixelBytes);
    writeLE32(out, 0);
    writeLE32(out, 54);
    writeLE32(out, 40);
    writeLE32(out, uint32_t(width));
    writeLE32(out, uint32_t(height));
    writeLE16(out, 1);
    writeLE16(out, 24);
    writeLE32(out, 0);
    writeLE32(out, pixelBytes);
    writeLE32(out, 2835);  // 72 dpi
    writeLE32(out, 2835);
    writeLE32(out, 0);
    writeLE32(out, 0);
    // The last surface row is written first, to match the positive height in the header.
    for (int row = height - 1; row >= 0; --row)
    {
        const uint32_t* in = reinterpret_cast<const uint32_t*>(source + sourceStride * row);
        // Each pixel is written as blue, green, red: the low three bytes of the ARGB32 word. Alpha
        // is dropped.
        for (int x = 0; x < width; ++x)
        {
            // Premultiplied colours are the colours over black.
            out.push_back(static_cast<unsigned char>(in[x]));
            out.push_back(static_cast<unsigned char>(in[x] >> 8));
            out.push_back(static_cast<unsigned char>(in[x] >> 16));
        }
        for (uint32_t pad = uint32_t(width) * 3; pad < stride; ++pad)
            out.push_back(0);
    }
    // An existing file is overwritten. The stream's state after the write gives the result, so a
    // failed open or a failed write returns false.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(file);
}
}  // namespace VSTGUI
