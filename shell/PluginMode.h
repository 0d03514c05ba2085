#pragma once

#include <cstdint>

// Plug-in mode: bypass copies inputs to outputs, mono runs the left input
// through the left engine onto both outputs, stereo runs each channel
// through its own engine.
enum PluginMode : std::uint16_t
{
    PluginModeBypass = 0,
    PluginModeMono = 1,
    PluginModeStereo = 2
};
