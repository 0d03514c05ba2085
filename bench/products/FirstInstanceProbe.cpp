// What a host's scan does with a plug-in, in a process of its own: loads the module with dlopen,
// calls its entry (VSTPluginMain, or main for plug-ins that export only that older name), opens and
// closes the effect `instances` times and unloads the module. Exits with 0 when every step worked.
// The products bench times whole runs of it; it links nothing but the C++ runtime, so that its own
// start costs every plug-in the same.
//
// Usage: first_instance_probe <module.so> [instances]
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "platform/vst/AEffect.h"

namespace
{
// The host a scan is: it answers its version and nothing else.
VstIntPtr host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

typedef AEffect* (*Entry)(audioMasterCallback);
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <module.so> [instances]\n", argv[0]);
        return 2;
    }
    const int instances = argc > 2 ? std::atoi(argv[2]) : 1;
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
    {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    Entry entry = reinterpret_cast<Entry>(dlsym(module, "VSTPluginMain"));
    if (entry == nullptr)
        entry = reinterpret_cast<Entry>(dlsym(module, "main"));
    if (entry == nullptr)
        return 1;
    for (int k = 0; k < instances; ++k)
    {
        AEffect* effect = entry(host);
        if (effect == nullptr || effect->magic != kEffectMagic)
            return 1;
        effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    }
    return dlclose(module) == 0 ? 0 : 1;
}
