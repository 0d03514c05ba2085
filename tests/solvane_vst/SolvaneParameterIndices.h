#pragma once

// Solvane's parameter indices as a host addresses them, typed from the parameter table (apart from the
// application's own enumeration, which is under test).

#include "platform/vst/AEffect.h"

namespace solvaneparameters {

enum : VstInt32
{
    kInputLevel = 0,
    kVORPower = 1,
    kVORHiBoost = 2,
    kVORHiCut = 3,
    kVORHiBoostFreq = 4,
    kVORHiCutFreq = 5,
    kVORHiQ = 6,
    kVORLoBoost = 7,
    kVORLoCut = 8,
    kVORLoFreq = 9,
    kRADPower = 10,
    kRADLoBoost = 11,
    kRADMidCut = 12,
    kRADHiBoost = 13,
    kRADLoBoostFreq = 14,
    kRADMidCutFreq = 15,
    kRADHiBoostFreq = 16,
    kDIVPower = 17,
    kDIVHiPassFreq = 18,
    kDIVLoPassFreq = 19,
    kTubeStage = 20,
    kTriodeType = 21,
    kOutputLevel = 22,
    kOversampling = 23,
    kRouting = 24
};

} // namespace solvaneparameters
