// Facts about the test effect that the tests compare with what a host sees.
#pragma once

#include "platform/vst/AEffect.h"

namespace TestGain
{
constexpr VstInt32 kUniqueId = fourCharCode('T', 's', 'G', 'n');
constexpr const char* kEffectName = "Test Gain";
constexpr const char* kVendor = "AnalogueSuite Tests";
// Longer than the 64-byte product field; its 63rd and 64th bytes are one character (u
// with diaeresis), so a correct cut keeps 62 bytes.
constexpr const char* kProduct = "Test Gain, a tiny effect that checks the VST layer: gr\xc3\xb6\xc3\x9f"
                                 "ere \xc3\xbc"
                                 "ber caf\xc3\xa9";
constexpr VstInt32 kVendorVersion = 1000;
constexpr const char* kDefaultProgramName = "Default";
enum Parameter : VstInt32
{
    kGain = 0,   // normalised v -> linear gain 2v, shown in dB
    kDelay = 1,  // normalised v -> round(64 v) samples of delay, reported as latency
    kNumParameters = 2
};
constexpr VstInt32 kMaxDelay = 64;
// The editor's rectangle and the key that makes it raise the gain by one step.
constexpr short kEditorWidth = 200;
constexpr short kEditorHeight = 120;
constexpr char kRaiseGainKey = '+';
constexpr float kGainStep = 0.125f;
}
