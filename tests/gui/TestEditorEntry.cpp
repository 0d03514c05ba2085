// The test editor effect as a plug-in module.
#include "platform/vst/PluginEntry.h"
#include "tests/gui/TestEditorEffect.h"

AudioEffect* createEffectInstance(audioMasterCallback host)
{
    return new TestEditorEffect(host);
}
