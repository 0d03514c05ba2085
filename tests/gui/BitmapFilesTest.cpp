// Image files: PNG and BMP told apart by content, BMP read back as written, malformed files
// refused, sizes read from the headers alone, and bitmaps loaded by name from the resources
// folder only.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/gui/GuiTesting.h"

using namespace VSTGUI;
using namespace guitest;

namespace
{
// Builds an opaque ARGB32 test image whose red, green and blue bytes vary with x, y and x + y, so
// a swapped row, a shifted column or a wrong padding byte changes some pixel; the caller owns the
// surface and must destroy it.
cairo_surface_t* sampleImage(int width, int height)
{
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Cairo needs a flush before its pixel data is written directly, and the mark_dirty call after
    // the loop tells it the data changed; without them cairo could keep or later overwrite stale
    // contents.
    cairo_surface_flush(image);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // The row start comes from the stride, which cairo may make wider than width x 4
            // bytes.
            uint32_t* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(image) +
                                                        cairo_image_surface_get_stride(image) * y);
            row[x] = 0xff000000u | (uint32_t(x * 7 % 256) << 16) | (uint32_t(y * 13 % 256) << 8) | uint32_t((x + y) % 256);
        }
    cairo_surface_mark_dirty(image);
    return image;
}

// Reads the whole file; a file that cannot be opened gives an empty vector, not an error.
std::vector<unsigned char> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the value little-endian into the four bytes starting at at, the byte order of every BMP
// header field; the vector must already be long enough to hold them.
void putLE32(std::vector<unsigned char>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}
}  // namespace

TEST(BitmapFiles, BmpWrittenAndReadBackHasTheSamePixelsWithOddWidthPadding)
{
    cairo_surface_t* image = sampleImage(13, 5);
    const std::string path = privateTempPath("sample.bmp");
    ASSERT_TRUE(writeBmpFile(image, path));
    std::vector<unsigned char> bytes = fileBytes(path);
    // The 54 bytes are the 14-byte file header and the 40-byte info header; 39 = 13 pixels x 3
    // bytes, so the written file holds 24-bit pixels and no alpha, in 254 bytes in all.
    ASSERT_EQ(bytes.size(), 54u + 40u * 5u);  // rows of 39 bytes padded to 40
    std::string error;
    // decodeImage tells the format from the content, so the bytes are given without a file name.
    cairo_surface_t* back = decodeImage(bytes.data(), bytes.size(), &error);
    ASSERT_NE(back, nullptr) << error;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 13; ++x)
            ASSERT_EQ(pixel(back, x, y), pixel(image, x, y)) << x << "," << y;
    cairo_surface_destroy(back);
    cairo_surface_destroy(image);
    std::filesystem::remove(path);
}

TEST(BitmapFiles, TopDown32BitBmpWithAnAlphaMask)
{
    // 2 x 2, top-down, BI_BITFIELDS with a 56-byte header: masks R G B A.
    std::vector<unsigned char> bytes(14 + 56 + 16, 0);
    // Offsets follow the BMP layout: file size at 2, pixel offset at 10 (just after the 14 + 56
    // header bytes), header size at 14, width at 18, height at 22, planes at 26, bits per pixel at
    // 28 and compression at 30, where 3 means bit-field masks.
    bytes[0] = 'B';
    bytes[1] = 'M';
    putLE32(bytes, 2, static_cast<uint32_t>(bytes.size()));
    putLE32(bytes, 10, 14 + 56);
    putLE32(bytes, 14, 56);
    putLE32(bytes, 18, 2);
    // A negative height, here -2, marks a top-down file, whose first stored row is the top of the
    // picture.
    putLE32(bytes, 22, static_cast<uint32_t>(-2));
    bytes[26] = 1;
    bytes[28] = 32;
    putLE32(bytes, 30, 3);
    // The four masks follow the 40 bytes of the basic info header, at 54 to 69, and the pixels
    // start right after them at 70.
    putLE32(bytes, 54, 0x00ff0000u);
    putLE32(bytes, 58, 0x0000ff00u);
    putLE32(bytes, 62, 0x000000ffu);
    putLE32(bytes, 66, 0xff000000u);
    // Under these masks each stored value reads as A R G B from high byte to low; the second pixel
    // is alpha 0x80 with full green.
    const uint32_t pixels[4] = {0xffff0000u, 0x8000ff00u, 0x00000000u, 0xff0000ffu};
    for (int i = 0; i < 4; ++i)
        putLE32(bytes, 70 + 4 * i, pixels[i]);
    std::string error;
    cairo_surface_t* image = decodeImage(bytes.data(), bytes.size(), &error);
    ASSERT_NE(image, nullptr) << error;
    EXPECT_EQ(pixel(image, 0, 0), 0xffff0000u);  // first row in the file is the top
    // Cairo keeps colours premultiplied: green 255 x 128 / 255 = 128, so 0x8000ff00 comes back as
    // 0x80008000.
    EXPECT_EQ(pixel(image, 1, 0), 0x80008000u);  // half transparent green, premultiplied
    EXPECT_EQ(pixel(image, 0, 1), 0x00000000u);
    EXPECT_EQ(pixel(image, 1, 1), 0xff0000ffu);
    cairo_surface_destroy(image);
}

TEST(BitmapFiles, MalformedFilesAreRefusedWithAReason)
{
    cairo_surface_t* image = sampleImage(4, 4);
    const std::string path = privateTempPath("good.bmp");
    ASSERT_TRUE(writeBmpFile(image, path));
    cairo_surface_destroy(image);
    const std::vector<unsigned char> good = fileBytes(path);
    std::filesystem::remove(path);
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"text", {'h', 'e', 'l', 'l', 'o'}});
    // 30 bytes end inside the info header, before the compression field at 30.
    cases.push_back({"header only", std::vector<unsigned char>(good.begin(), good.begin() + 30)});
    // One byte short of the pixel data the header promises.
    cases.push_back({"pixels cut", std::vector<unsigned char>(good.begin(), good.end() - 1)});
    std::vector<unsigned char> huge = good;
    // A width of 100000 with the original pixel bytes must be refused.
    putLE32(huge, 18, 100000);
    cases.push_back({"huge width", huge});
    std::vector<unsigned char> rle = good;
    // Compression 1 is run-length coding, which the reader must refuse.
    putLE32(rle, 30, 1);
    cases.push_back({"compressed", rle});
    std::vector<unsigned char> offset = good;
    // An offset close to 2^32 lies far past the end of the file.
    putLE32(offset, 10, 0xfffffff0u);
    cases.push_back({"pixel offset past the end", offset});
    // The PNG signature and the length of a first chunk, with nothing after it.
    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13};
    cases.push_back({"truncated PNG", png});
    for (const Case& c : cases)
    {
        std::string error;
        cairo_surface_t* decoded = decodeImage(c.bytes.data(), c.bytes.size(), &error);
        // Each refusal needs a non-empty reason; a surface returned anyway is still destroyed so
        // the loop goes on without leaking it.
        EXPECT_EQ(decoded, nullptr) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        if (decoded != nullptr)
            cairo_surface_destroy(decoded);
    }
}

// The size comes from the first bytes of the file: the decoded size for a whole file, the same for
// a file cut right after its header (which does not decode), and a refusal for anything else.
TEST(BitmapFiles, SizeIsReadFromTheHeaderAlone)
{
    const std::string folder = privateTempPath("sizes");
    std::filesystem::create_directories(folder);
    cairo_surface_t* image = sampleImage(13, 7);
    ASSERT_TRUE(writePngFile(image, folder + "/whole.png"));
    ASSERT_TRUE(writeBmpFile(image, folder + "/whole.bmp"));
    cairo_surface_destroy(image);
    // Writes raw bytes under the given name in the test folder.
    auto writeBytes = [&folder](const char* name, const std::vector<unsigned char>& bytes) {
        std::ofstream(folder + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    const std::vector<unsigned char> png = fileBytes(folder + "/whole.png");
    const std::vector<unsigned char> bmp = fileBytes(folder + "/whole.bmp");
    // 24 bytes of PNG are the 8-byte signature plus the IHDR chunk's length, type, width and
    // height; the 23 bytes of short.png lose the last byte of the height.
    writeBytes("header.png", std::vector<unsigned char>(png.begin(), png.begin() + 24));
    // 26 bytes of BMP are the 14-byte file header, the info header size, the width and the height.
    writeBytes("header.bmp", std::vector<unsigned char>(bmp.begin(), bmp.begin() + 26));
    writeBytes("short.png", std::vector<unsigned char>(png.begin(), png.begin() + 23));
    std::vector<unsigned char> wide = bmp;
    // Width 100000 must make readImageSize refuse as well, not only the decoder.
    putLE32(wide, 18, 100000);
    writeBytes("wide.bmp", wide);
    std::vector<unsigned char> flipped = bmp;
    // Height -7 marks the file top-down; its size must still read as 13 x 7.
    putLE32(flipped, 22, static_cast<uint32_t>(-7));
    writeBytes("topdown.bmp", flipped);
    writeBytes("text.png", {'h', 'e', 'l', 'l', 'o'});

    const struct
    {
        const char* name;
        bool read;
    } cases[] = {{"whole.png", true},  {"whole.bmp", true},  {"header.png", true}, {"header.bmp", true},
                 {"topdown.bmp", true}, {"short.png", false}, {"wide.bmp", false}, {"text.png", false},
                 {"missing.png", false}};
    for (const auto& c : cases)
    {
        // Starting at -1 shows that a successful read wrote both values.
        int width = -1, height = -1;
        std::string error;
        EXPECT_EQ(readImageSize(folder + "/" + c.name, width, height, &error), c.read) << c.name;
        if (c.read)
        {
            EXPECT_EQ(width, 13) << c.name;
            EXPECT_EQ(height, 7) << c.name;
        }
        else
            EXPECT_FALSE(error.empty()) << c.name;
    }
    EXPECT_EQ(decodeImage(png.data(), 24), nullptr);

    CBitmap::setResourceFolder(folder);
    EXPECT_EQ(CBitmap::sizeOf(CResourceDescription("header.png")), CPoint(13, 7));
    EXPECT_EQ(CBitmap::sizeOf(CResourceDescription("text.png")), CPoint(0, 0));
    // This path leads back into the same folder, yet a name that climbs out with .. is refused and
    // gives 0 x 0.
    EXPECT_EQ(CBitmap::sizeOf(CResourceDescription("../sizes/whole.png")), CPoint(0, 0));
    // The resource folder is set on the class, not on one bitmap, so it is cleared before the
    // folder is removed.
    CBitmap::setResourceFolder("");
    std::filesystem::remove_all(folder);
}

TEST(Bitmaps, LoadedByNameFromTheResourcesFolderOnly)
{
    const std::string folder = privateTempPath("resources");
    std::filesystem::create_directories(folder);
    cairo_surface_t* image = sampleImage(6, 8);
    ASSERT_TRUE(writePngFile(image, folder + "/picture.png"));
    // PNG content under a .bmp name is recognised by its content.
    ASSERT_TRUE(writePngFile(image, folder + "/panel.bmp"));
    cairo_surface_destroy(image);
    CBitmap::setResourceFolder(folder);
    for (const char* name : {"picture.png", "panel.bmp"})
    {
        // A bitmap built from a name loads it from the resource folder when constructed; forget
        // releases the test's reference.
        CBitmap* bitmap = new CBitmap(CResourceDescription(name));
        EXPECT_TRUE(bitmap->isLoaded()) << name;
        EXPECT_EQ(bitmap->getWidth(), 6);
        EXPECT_EQ(bitmap->getHeight(), 8);
        bitmap->forget();
    }
    // A missing file, a path through .., an empty name and .. alone are all refused and leave a
    // zero width.
    for (const char* name : {"missing.png", "../resources-test/picture.png", "", ".."})
    {
        CBitmap* bitmap = new CBitmap(CResourceDescription(name));
        EXPECT_FALSE(bitmap->isLoaded()) << name;
        EXPECT_EQ(bitmap->getWidth(), 0);
        bitmap->forget();
    }
    CBitmap::setResourceFolder("");
    std::filesystem::remove_all(folder);
}
