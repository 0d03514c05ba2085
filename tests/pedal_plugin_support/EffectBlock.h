#pragma once

// In-process helpers of the pedal effect tests: a host callback that answers only its version,
// an instance built by the module's entry and started as a host starts one, a parameter's display
// text, a stereo block of double samples run through an effect's double-precision callback,
// discrete parameters heard on both sides of their edges, and a parameter changed from a second
// thread while blocks run.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/vst/AEffect.h"
#include "platform/vst/PluginEntry.h"
#include "tests/support/ConcurrentRun.h"

namespace PedalPluginTesting
{

inline VstIntPtr silentHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

// The effect that createEffectInstance builds (what a host's instance of the module is), started
// as a host starts one: open, 44.1 kHz, blocks of 512 frames, resume; suspended and closed (the
// effect deletes itself) when it goes. In this process, so that a test sees what it counts.
class StartedInstance
{
public:
    StartedInstance() : record(createEffectInstance(silentHost)->getAeffect())
    {
        dispatch(effOpen);
        dispatch(effSetSampleRate, 0, 44100.0f);
        dispatch(effSetBlockSize, 512);
        dispatch(effMainsChanged, 1);
    }
    ~StartedInstance()
    {
        dispatch(effMainsChanged, 0);
        dispatch(effClose);
    }
    StartedInstance(const StartedInstance&) = delete;
    StartedInstance& operator=(const StartedInstance&) = delete;

private:
    void dispatch(VstInt32 opcode, VstIntPtr value = 0, float opt = 0.0f)
    {
        record->dispatcher(record, opcode, 0, value, nullptr, opt);
    }
    AEffect* record;
};

// The effect's display text of parameter index.
template <class Effect>
std::string display(Effect& effect, VstInt32 index)
{
    char text[64] = {};
    effect.getParameterDisplay(index, text);
    return text;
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

// The sound of a fresh effect at 44.1 kHz with the given parameters set (index, value) in order:
// both outputs of one block of a hot stereo signal (left and right differ), appended.
template <class Effect>
std::vector<double> soundWith(const std::vector<std::pair<VstInt32, float>>& settings)
{
    Effect effect(silentHost);
    effect.setSampleRate(44100.0f);
    effect.setBlockSize(384);
    for (const auto& setting : settings)
        effect.setParameter(setting.first, setting.second);
    Block block(384);
    for (int i = 0; i < 384; ++i)
    {
        block.left[i] = 0.8 * std::sin(0.09 * i) + 0.3 * std::sin(0.31 * i);
        block.right[i] = -0.6 * std::sin(0.05 * i);
    }
    block.process(effect, 384);
    std::vector<double> sound = block.outLeft;
    sound.insert(sound.end(), block.outRight.begin(), block.outRight.end());
    return sound;
}

// The largest float below `edge` and the smallest float at or above it: the two host values on
// either side of a threshold compared with v < edge (in double precision).
inline std::pair<float, float> floatsAround(double edge)
{
    float f = static_cast<float>(edge);
    if (static_cast<double>(f) < edge)
        return {f, std::nextafter(f, 2.0f)};
    return {std::nextafter(f, -1.0f), f};
}

// A discrete parameter's host value, a value well inside the position it must select, and a
// value inside a neighbouring position.
struct EdgeCase
{
    VstInt32 index;
    float value;
    float sameAs;
    float otherThan;
};

// Each case heard through a fresh effect (soundWith) with the drive at 0.8, the input level at 1,
// the effect stereo (with bypass off when the mode itself is the case) and then the settings of
// `context` (a channel to listen on, say), so that every switch changes what is heard: it sounds
// as at sameAs and not as at otherThan. Each sound is made once.
template <class Effect>
void expectEdgesHeard(const std::vector<EdgeCase>& cases, VstInt32 drive, VstInt32 inputLevel, VstInt32 mode,
                      VstInt32 bypass, const std::vector<std::pair<VstInt32, float>>& context = {})
{
    std::map<std::pair<VstInt32, float>, std::vector<double>> sounds;
    for (const EdgeCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "parameter " << c.index << " at " << c.value);
        auto sound = [&](float v) {
            std::vector<double>& heard = sounds[{c.index, v}];
            if (heard.empty())
            {
                std::vector<std::pair<VstInt32, float>> settings = {
                    {drive, 0.8f}, {inputLevel, 1.0f}, {c.index == mode ? bypass : mode, c.index == mode ? 0.0f : 1.0f}};
                settings.insert(settings.end(), context.begin(), context.end());
                settings.push_back({c.index, v});
                heard = soundWith<Effect>(settings);
            }
            return heard;
        };
        const std::vector<double> heard = sound(c.value);
        EXPECT_EQ(heard, sound(c.sameAs));
        EXPECT_NE(heard, sound(c.otherThan));
    }
}

// What finiteWhileAnotherThreadSets found.
struct ConcurrentRunOutcome
{
    bool finite;            // every output sample
    int overlappingBlocks;  // blocks that ran from start to end while the other thread was setting
};

// Runs blocks of a changing signal through `effect` on the calling thread (the host's audio
// thread) while a second thread (its user-interface thread) sets parameter `index` to each of
// `values` in turn, at least `rounds` times over and until at least 16 blocks have run while it
// was setting, and then stops (on the last of `values`).
template <class Effect>
ConcurrentRunOutcome finiteWhileAnotherThreadSets(Effect& effect, VstInt32 index, const std::vector<float>& values,
                                                  int rounds)
{
    Block block(64);
    bool finite = true;
    const int overlapping = testsupport::runAlongside(
        [&](int) {
            for (float v : values)
                effect.setParameter(index, v);
        },
        rounds,
        [&](int n) {
            for (int i = 0; i < 64; ++i)
            {
                block.left[i] = 0.5 * std::sin(0.01 * (64 * n + i));
                block.right[i] = 0.4 * std::sin(0.013 * (64 * n + i));
            }
            block.process(effect, 64);
            for (int i = 0; i < 64; ++i)
                finite = finite && std::isfinite(block.outLeft[i]) && std::isfinite(block.outRight[i]);
        });
    return {finite, overlapping};
}

// What oversamplingChangedFromAnotherThread found.
struct FactorChangeOutcome
{
    bool finite;        // every output sample while the factor changed
    int overlappingBlocks; // blocks that ran while the other thread changed the factor
    std::string shown;  // the factor's display text afterwards
    bool soundsAsAlone; // the effect then sounds exactly like one given the last factor alone
};

// Two effects at 44100 Hz in the given mode (parameter modeIndex) with some drive: the first
// has its oversampling factor set from a second thread over and over (2x, 4x, 8x, ending on 8x)
// while its blocks run (finiteWhileAnotherThreadSets), the second is given 8x alone. Both are
// then brought to rest (a block with NaN in it) and given the same signal.
template <class Effect>
FactorChangeOutcome oversamplingChangedFromAnotherThread(VstInt32 modeIndex, float mode)
{
    Effect changed(silentHost), alone(silentHost);
    for (Effect* e : {&changed, &alone})
    {
        e->setSampleRate(44100.0f);
        e->setParameter(modeIndex, mode);
        e->setParameter(Effect::kDrive, 0.8f);
    }
    FactorChangeOutcome outcome{};
    const ConcurrentRunOutcome run = finiteWhileAnotherThreadSets(changed, Effect::kOversampling, {0.5f, 0.0f, 1.0f}, 60);
    outcome.finite = run.finite;
    outcome.overlappingBlocks = run.overlappingBlocks;
    alone.setParameter(Effect::kOversampling, 1.0f);
    outcome.shown = display(changed, Effect::kOversampling);

    Block rest(64);
    rest.left[10] = rest.right[10] = std::numeric_limits<double>::quiet_NaN();
    Block a(700), b(700);
    for (int i = 0; i < 700; ++i)
    {
        a.left[i] = b.left[i] = 0.6 * std::sin(0.02 * i);
        a.right[i] = b.right[i] = 0.3 * std::sin(0.03 * i);
    }
    rest.process(changed, 64);
    a.process(changed, 700);
    rest.process(alone, 64);
    b.process(alone, 700);
    outcome.soundsAsAlone = a.outLeft == b.outLeft && a.outRight == b.outRight;
    return outcome;
}

} // namespace PedalPluginTesting
