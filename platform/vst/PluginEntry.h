// The entry of every plug-in module. suite_add_plugin compiles PluginEntry.cpp into each
// module: it exports VSTPluginMain, which asks the host for its VST version (a host that
// answers 0 gets no effect), then calls the module's createEffectInstance and hands the
// host the effect's AEffect record. No exception leaves VSTPluginMain.
#pragma once

#include "platform/vst/AudioEffect.h"

// Defined once by each plug-in module: builds its effect for the given host callback.
AudioEffect* createEffectInstance(audioMasterCallback audioMaster);
