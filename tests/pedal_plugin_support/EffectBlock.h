#pragma once

// In-process helpers of the pedal effect tests: a host callback that answers only its version,
// and a stereo block of double samples run through an effect's double-precision callback.

#include <vector>

#include "platform/vst/AEffect.h"

namespace PedalPluginTesting
{

inline VstIntPtr silentHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

// Left holds value, right -value; the outputs start at 7 so that untouched samples show.
struct Block
{
    explicit Block(int frames, double value = 0.25)
        : left(frames, value), right(frames, -value), outLeft(frames, 7.0), outRight(frames, 7.0)
    {
    }

    template <class Effect>
    void process(Effect& effect, int frames)
    {
        double* ins[2] = {left.data(), right.data()};
        double* outs[2] = {outLeft.data(), outRight.data()};
        effect.processDoubleReplacing(ins, outs, frames);
    }

    std::vector<double> left, right, outLeft, outRight;
};

} // namespace PedalPluginTesting
