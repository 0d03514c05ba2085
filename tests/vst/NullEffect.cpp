// A plug-in module whose factory gives no effect, for the hosts' failure paths.
#include "platform/vst/PluginEntry.h"

AudioEffect* createEffectInstance(audioMasterCallback)
{
    return nullptr;
}
