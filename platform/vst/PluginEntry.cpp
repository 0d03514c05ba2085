/*
 * Turns a host callback into the module's effect record, and answers null on any failure,
 * including a thrown exception.
 */
#include "platform/vst/PluginEntry.h"

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback audioMaster)
{
    if (audioMaster == nullptr)
        return nullptr;
    try
    {
        if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
            return nullptr;
        AudioEffect* effect = createEffectInstance(audioMaster);
        // A null effect yields null instead of being dereferenced.
        return effect != nullptr ? effect->getAeffect() : nullptr;
    }
    catch (...)
    {
        return nullptr;
    }
}
