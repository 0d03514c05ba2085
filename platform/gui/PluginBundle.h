// A plug-in's bundle: the folder that holds its module, with the files it ships (the editor
// images) in the folder's `resources`. The kit loads images from the bundle set in
// gBundleRef; without one, from the resources folder beside the module holding the kit.
#pragma once

#include <string>

#include "platform/gui/GuiBase.h"

namespace VSTGUI
{
class PluginBundle : public CBaseObject
{
public:
    // The bundle at folder (a path without a trailing slash); null for an empty path.
    static PluginBundle* create(const std::string& folder);

    const std::string& getPath() const { return path; }
    // The folder of the shipped files: <bundle>/resources.
    std::string getResourcesPath() const { return path + "/resources"; }

private:
    explicit PluginBundle(const std::string& folder) : path(folder) {}

    std::string path;
};

// The process-wide bundle the kit loads images from; null until an editor sets it. Set and
// read on the host's user-interface thread.
extern PluginBundle* gBundleRef;
}  // namespace VSTGUI
