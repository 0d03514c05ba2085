/*
 * Loads editor images from the resources folder into cairo image surfaces, and wraps surfaces that
 * already exist. The folder is worked out on every call: first the override set through
 * setResourceFolder, then the bundle in gBundleRef, then the folder found from an address inside
 * this module. A name must pass resourcePath before any file is opened. sizeOf reads only the file
 * header, while the constructor decodes the whole image. Each bitmap holds one reference to its
 * surface and releases it in the destructor. When no surface is made, width and height stay 0.
 */
#include "platform/gui/CBitmap.h"

#include <cairo.h>

#include <cstdio>

#include "platform/gui/BitmapFiles.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/DrawingLibraries.h"
#include "platform/gui/PluginBundle.h"
#include "platform/vst/PluginResources.h"

namespace VSTGUI
{
namespace
{
// A function-local static exists before its first use, whatever order the static initialisers run
// in. An empty string here means no override is set.
std::string& resourceFolderOverride()
{
    static std::string folder;
    return folder;
}
}  // namespace

void CBitmap::setResourceFolder(const std::string& folder)
{
    resourceFolderOverride() = folder;
}

std::string CBitmap::getResourceFolder()
{
    // Passing an empty string to setResourceFolder therefore brings back the default lookup.
    if (!resourceFolderOverride().empty())
        return resourceFolderOverride();
    if (gBundleRef != nullptr)
        return gBundleRef->getResourcesPath();
    // The address of this function is used to identify the module that holds this code.
    return pluginResourcesPathFor(reinterpret_cast<const void*>(&CBitmap::getResourceFolder));
}

namespace
{
// The file of the named image in the resources folder; empty (with one line on standard error)
// for a name that is not a plain file name: a name never leads out of the folder.
std::string resourcePath(const std::string& name)
{
    // "knob.png" gives folder + "/knob.png". A name such as "../x.png" is refused because it
    // contains '/'. The empty name, "." and ".." are refused as well.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    {
        std::fprintf(stderr, "image name not allowed: \"%s\"\n", name.c_str());
        return std::string();
    }
    return CBitmap::getResourceFolder() + "/" + name;
}
}  // namespace

CPoint CBitmap::sizeOf(const CResourceDescription& description)
{
    const std::string path = resourcePath(description.getName());
    if (path.empty())
        return CPoint(0, 0);
    int width = 0, height = 0;
    std::string error;
    if (!readImageSize(path, width, height, &error))
    {
        std::fprintf(stderr, "image %s not read: %s\n", path.c_str(), error.c_str());
        return CPoint(0, 0);
    }
    return CPoint(width, height);
}

// On every early return, surface stays null and the size stays 0 by 0, so isLoaded is false.
CBitmap::CBitmap(const CResourceDescription& description) : resourceName(description.getName())
{
    const std::string path = resourcePath(resourceName);
    if (path.empty())
        return;
    // When drawingLibrariesAvailable reports false, the file is never opened and the bitmap stays
    // empty.
    if (!drawingLibrariesAvailable())
    {
        std::fprintf(stderr, "image %s not loaded: no drawing libraries\n", path.c_str());
        return;
    }
    std::string error;
    surface = readImageFile(path, &error);
    if (surface == nullptr)
    {
        std::fprintf(stderr, "image %s not loaded: %s\n", path.c_str(), error.c_str());
        return;
    }
    width = cairo_image_surface_get_width(surface);
    height = cairo_image_surface_get_height(surface);
}

CBitmap::CBitmap(CCoord width, CCoord height)
{
    // Fractions are truncated: 10.7 by 3.2 gives 10 by 3. A size of zero, a negative size, or a
    // side above kMaxImageSide leaves the bitmap empty.
    const int w = width > 0 ? static_cast<int>(width) : 0;
    const int h = height > 0 ? static_cast<int>(height) : 0;
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide)
        return;
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    this->width = w;
    this->height = h;
}

CBitmap::CBitmap(cairo_surface_t* image)
{
    if (image == nullptr)
        return;
    // Takes a reference of its own, so the caller's reference stays valid. The destructor releases
    // only this one.
    surface = cairo_surface_reference(image);
    width = cairo_image_surface_get_width(surface);
    height = cairo_image_surface_get_height(surface);
}

CBitmap::~CBitmap()
{
    if (surface != nullptr)
        cairo_surface_destroy(surface);
}

void CBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint& offset, float alpha)
{
    // A null context draws nothing. Clipping to rect and applying the offset happen in drawBitmap.
    if (context != nullptr)
        context->drawBitmap(this, rect, offset, alpha);
}
}  // namespace VSTGUI
