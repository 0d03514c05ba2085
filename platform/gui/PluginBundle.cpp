/*
 * Makes a bundle only for a non-empty folder, and holds the process-wide bundle pointer.
 */
#include "platform/gui/PluginBundle.h"

namespace VSTGUI
{
PluginBundle* gBundleRef = nullptr;

PluginBundle* PluginBundle::create(const std::string& folder)
{
    if (folder.empty())
        return nullptr;
    return new PluginBundle(folder);
}
}  // namespace VSTGUI
