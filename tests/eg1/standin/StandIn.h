// Facts about the stand-in product that the tests compare with what a host sees.
#pragma once

#include "platform/vst/AEffect.h"

namespace StandIn
{
constexpr VstInt32 kUniqueId = fourCharCode('E', 'g', 'S', 'i');
constexpr const char* kEffectName = "Shell Stand-in";
constexpr const char* kVendor = "Vorlan";
// Longer than the 64-byte product field, so hosts see it cut at 63 bytes.
constexpr const char* kProduct =
    "Shell Stand-in: a soft clipper on the earlier shell and its half-band oversampler";
constexpr VstInt32 kVendorVersion = 1010;

enum Parameter : VstInt32
{
    kInputLevel = 0,   // slider 0..2, linear: input gain
    kDrive = 1,        // slider 1..20, slow start: the clipper's drive
    kOversampling = 2, // switch "2", "4", "8": oversampling factor
    kPluginMode = 3,   // switch "Mono", "Stereo"
    kBypass = 4,       // switch "Off", "On"
    kOutputLevel = 5,  // slider 0..2, linear: output gain
    kNumParameters = 6
};

// The Init program's values, in parameter order: unit gains, the lowest
// drive, 4x oversampling, stereo, not bypassed.
constexpr float kInitValues[kNumParameters] = {0.5f, 0.0f, 0.5f, 1.0f, 0.0f, 0.5f};
}
