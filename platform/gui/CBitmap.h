// Images of the editors, loaded by file name from the plug-in's resources folder (PNG or
// BMP by content). Reference counted: controls keep their own reference to their images.
#pragma once

#include <string>

#include "platform/gui/GuiBase.h"

typedef struct _cairo_surface cairo_surface_t;

namespace VSTGUI
{
class CDrawContext;

// Names an image among the plug-in's resources.
class CResourceDescription
{
public:
    CResourceDescription(const char* name) : name(name != nullptr ? name : "") {}
    const char* getName() const { return name.c_str(); }

private:
    std::string name;
};

class CBitmap : public CBaseObject
{
public:
    // Loads the named image from the resources folder. A missing or unreadable file gives
    // an empty bitmap (0 by 0, isLoaded false) and one line on standard error.
    explicit CBitmap(const CResourceDescription& description);
    // A transparent bitmap of the given size in pixels.
    CBitmap(CCoord width, CCoord height);
    // Wraps an image surface (takes one reference of it).
    explicit CBitmap(cairo_surface_t* surface);
    ~CBitmap() override;

    CCoord getWidth() const { return width; }
    CCoord getHeight() const { return height; }
    bool isLoaded() const { return surface != nullptr; }
    const std::string& getResourceName() const { return resourceName; }
    cairo_surface_t* getSurface() const { return surface; }

    // Draws the part of the image starting at offset into rect, with opacity alpha (0..1).
    virtual void draw(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint(0, 0),
                      float alpha = 1.0f);

    // The size in pixels of the named image in the resources folder as its file's header gives
    // it, without decoding the image; 0 by 0 (and one line on standard error) when it cannot be
    // read. Layouts that only need the size take it from here rather than from a loaded image.
    static CPoint sizeOf(const CResourceDescription& description);

    // The folder images are loaded from: the one a test or tool set, else the resources of
    // the bundle in gBundleRef, else the resources folder beside the module that holds this
    // kit (the plug-in).
    static void setResourceFolder(const std::string& folder);
    static std::string getResourceFolder();

private:
    cairo_surface_t* surface = nullptr;
    CCoord width = 0;
    CCoord height = 0;
    std::string resourceName;
};
}  // namespace VSTGUI
