#include "editor/VSTGUIEditor.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

using namespace VSTGUI;

int32 VSTGUIEditor::knobMode = 0;

namespace
{
// The process's bundle, created once, given back when the library unloads.
struct ProcessBundle
{
    PluginBundle* bundle;

    ProcessBundle() : bundle(nullptr)
    {
        Dl_info info{};
        if (dladdr(reinterpret_cast<const void*>(&VSTGUIEditor::getBundleRef), &info) == 0 ||
            info.dli_fname == nullptr || info.dli_fname[0] == '\0')
            return;
        std::string folder;
        if (VSTGUIEditor::bundleFolderOf(info.dli_fname, folder))
            bundle = PluginBundle::create(folder);
    }
    ~ProcessBundle()
    {
        if (gBundleRef == bundle)
            gBundleRef = nullptr;
        if (bundle != nullptr)
            bundle->forget();
    }
};
}  // namespace

VSTGUIEditor::VSTGUIEditor() : nextIdleTime(getTicks()), bundle(getBundleRef())
{
    // Every editor sets the same process-wide bundle and holds a reference of its own, so that no
    // editor's end takes the bundle from another editor (or from the kit).
    if (bundle != nullptr)
        bundle->remember();
    gBundleRef = bundle;
}

VSTGUIEditor::~VSTGUIEditor()
{
    if (bundle != nullptr)
        bundle->forget();
}

void VSTGUIEditor::doIdleStuff()
{
    pacedIdle(getTicks());
}

bool VSTGUIEditor::pacedIdle(uint64_t now)
{
    if (now < nextIdleTime)
    {
        wait(4);
        now += 4;
        // Written without a subtraction, which would wrap for deadlines below 50 ms.
        if (now + 50 < nextIdleTime)
            return false;
    }
    idle();
    nextIdleTime = now + 100;
    return true;
}

void VSTGUIEditor::idle()
{
    if (frame != nullptr)
        frame->idle();
}

bool VSTGUIEditor::onKeyDown(VstKeyCode& key)
{
    return frame != nullptr && frame->onKeyDown(key) > 0;
}

bool VSTGUIEditor::onKeyUp(VstKeyCode& key)
{
    return frame != nullptr && frame->onKeyUp(key) > 0;
}

bool VSTGUIEditor::setKnobMode(int mode)
{
    knobMode = mode;
    return true;
}

bool VSTGUIEditor::onWheel(float)
{
    return false;
}

void VSTGUIEditor::wait(unsigned int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

uint64_t VSTGUIEditor::getTicks()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

PluginBundle* VSTGUIEditor::getBundleRef()
{
    // Built on the first call (thread-safe), once per process.
    static ProcessBundle processBundle;
    return processBundle.bundle;
}

bool VSTGUIEditor::bundleFolderOf(const char* modulePath, std::string& folder)
{
    const char* slash = modulePath != nullptr ? std::strrchr(modulePath, '/') : nullptr;
    if (slash == nullptr)
    {
        std::fputs("Could not determine bundle location.\n", stdout);
        std::fflush(stdout);
        return false;
    }
    // The module sits in the bundle's folder ("/" alone for a module at the root).
    folder.assign(modulePath, slash == modulePath ? 1 : static_cast<size_t>(slash - modulePath));
    return true;
}
