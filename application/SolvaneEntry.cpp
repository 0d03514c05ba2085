// The plug-in module's factory: the equaliser's application, then the VST effect around it.
#include "application/SolvaneApplication.h"
#include "application/VSTPlugInWrapper.h"
#include "platform/vst/PluginEntry.h"

AudioEffect* createEffectInstance(audioMasterCallback audioMaster)
{
    return new VSTPlugInWrapper(audioMaster, new SolvaneApplication());
}
