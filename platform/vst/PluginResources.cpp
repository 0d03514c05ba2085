/*
 * Finds a module's folder through dladdr, resolves symbolic links where realpath can, and appends
 * the resources folder name.
 */
#include "platform/vst/PluginResources.h"

#include <dlfcn.h>
#include <climits>
#include <cstdlib>

std::string pluginResourcesPathFor(const void* address)
{
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0')
        return std::string();
    std::string file = info.dli_fname;
    char resolved[PATH_MAX];
    // When realpath fails, the name the loader reported is used as given.
    if (realpath(file.c_str(), resolved) != nullptr)
        file = resolved;
    const std::string::size_type slash = file.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return file.substr(0, slash) + "/resources";
}

std::string pluginResourcesPath()
{
    // This function's own address identifies the module it is linked into.
    return pluginResourcesPathFor(reinterpret_cast<const void*>(&pluginResourcesPath));
}
