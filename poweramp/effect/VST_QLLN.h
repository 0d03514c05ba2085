#pragma once

#include "poweramp/dynamics/Compressors.h"
#include "poweramp/networks/QLLNLinearizedPowerAmp.h"
#include "poweramp/networks/QLLNSpeakerResonanceFilter.h"
#include "poweramp/oversampling/HBOversampler.h"
#include "poweramp/shell/VSTWrapper.h"
#include "poweramp/tubes/PentodePair.h"
#include "src/filters/DCFilter.h"

#include <atomic>
#include <cstdint>

// Quillon's one program: the Init values and the name "Init".
class PlugInProgram : public VSTProgram
{
public:
    PlugInProgram();
};

// Quillon, the output stage of a tube guitar amplifier, as a VST 2.4 effect on the shell revision.
// Per channel (left, then right) it runs, on whole blocks and in place: the input gain, the meter's
// peak detector, the power-amplifier network (volume, depth, presence, feedback), a 15 Hz DC
// filter, the push-pull pentode pair at 2, 4 or 8 times the host rate, the output gain, the
// supply-sag compressor and the speaker resonance, mixed with the unfiltered signal. Thirteen
// parameters and one program; its editor (QLLN_GUI) shows the meters' envelopes.
//
// Threads: the host sets parameters from its user-interface thread, from its audio thread between
// blocks, or from two threads at once. Each call stores its value (atomically) and marks it
// pending; the audio thread applies whatever is pending at the start of its next block, from the
// latest stored values, before it runs the block. So no setter ever waits, none touches a filter
// while a block runs it, a block uses one value of each setting throughout, and two threads
// setting at once leave the state that the latest values give. The sample rate takes the same
// way. The meters' envelopes are published whole for an editor to read from any thread.
class VST_QLLN : public VSTWrapper
{
public:
    enum Parameter
    {
        kInputLevel = 0,
        kVolume,
        kDepth,
        kPresence,
        kBias,
        kTubes,
        kFeedback,
        kSpeakerResonance,
        kSagging,
        kOutputLevel,
        kOversampling,
        kMode,
        kBypass,
        kNumParams
    };

    // Builds both channels' processing objects at 44100 Hz, the parameter objects and the program,
    // and applies the program (mono, 4x, 6L6, bias -45 V).
    explicit VST_QLLN(audioMasterCallback audioMaster);
    ~VST_QLLN() override;

    // Stores the normalised value (limited to 0..1, NaN as 0) in the parameter object and the
    // program and marks it pending for the next block (see the class comment). Other indices
    // change nothing. Any thread.
    void setParameter(VstInt32 index, float value) override;
    // Host rate in Hz; applied at the start of the next block. Rates outside minSampleRate ..
    // maxSampleRate (and NaN) are ignored: the effect keeps the rate it has (user-interface thread).
    void setSampleRate(float fs) override;
    // One block of n frames (at most the block size) from the shell's buffers (audio thread).
    // Flush-to-zero and denormals-are-zero are set for the block. A mono or stereo block with a
    // sample that is not finite in its output is silenced and every state returns to that of a new
    // effect; a bypassed block is copied as it is (the state is reset all the same).
    void processSound(double** inputs, double** outputs, int n) override;

    // Clears the memory of every filter of both channels: the power-amplifier sections, the pentode
    // pair's output filters and the oversampler's stage filters, the DC filters, the sag compressors
    // and the speaker sections (audio thread, between blocks).
    void resetFilters();

    // The factor the oversamplers run at (2, 4 or 8) once the pending changes are applied.
    static unsigned oversamplingFactorOf(float value);

    // Per channel, left first; owned.
    HBOversampler<QLLNPentodePair>* oversampler[2];
    QLLNPentodePair* pentodePair[2];
    QLLNLinearizedPowerAmp* powerAmp[2];
    DCFilter* dcFilter[2];
    QLLNSpeakerResonanceFilter* speakerFilter[2];
    SoftKneeCompressor* sagCompressor[2];
    PeakDetector* peakDetector[2]; // the meters: the level after the input gain
    // Share of the speaker-resonance filter in the output, 0..1.
    std::atomic<double> speakerMix;

    static constexpr VstInt32 kUniqueId = fourCharCode('Q', 'L', 'L', 'N');
    static constexpr float minSampleRate = 8000.0f;   // Hz
    static constexpr float maxSampleRate = 768000.0f; // Hz
    static constexpr double baseSampleRate = 44100.0; // Hz, until the host sets its own

protected:
    // The oversamplers' stage buffers for host blocks of up to n frames (the shell calls it while
    // no block runs).
    void allocateBlockBuffers(int n) override;

private:
    // Pending changes: bit k for parameter k, and the sample rate.
    static constexpr std::uint32_t changeSampleRate = 1u << kNumParams;
    // Applies every pending change from the latest stored values (audio thread, or the
    // constructor).
    void applyChanges();
    // One channel's chain on x (in place) into y.
    void processChannel(int channel, double* x, double* y, int n, double inputGain, double outputGain, double mix);
    // A circuit model's block; a model whose cascade has carried nothing since it was built or
    // cleared is switched to its new cascade without a fade (there is nothing to fade out of).
    template <class Model>
    void runCascade(Model& model, bool& idle, const double* in, double* out, int n);
    // Every state back to that of a new effect: resetFilters, the pentode pairs' charged output
    // filters and the meters.
    void returnToRest();

    std::atomic<std::uint32_t> pendingChanges;
    std::atomic<float> requestedSampleRate;
    // Per channel: the power-amplifier and the speaker cascade have carried nothing since they
    // were built or cleared (audio thread).
    bool powerAmpIdle[2];
    bool speakerIdle[2];
};
