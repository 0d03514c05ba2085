#pragma once

#include <atomic>

#include "pedals/kestrin/KSTNBuffers.h"
#include "pedals/kestrin/KSTNToneLevelCircuit.h"
#include "pedals/shared/AnalogHPF.h"
#include "pedals/shared/DiodeClippingOpAmpStage.h"

// One channel of Kestrin's overdrive circuit, one sample at a time at the oversampled rate
// (volts in, volts out):
//   [input buffer -> coupling high-pass (backward Euler, removes the 4.5 V bias)]
//   -> diode-clipping op-amp stage -> tone and level network
//   -> [4.5 V bias added -> output buffer (back to 0 V through its output capacitor)]
// The bracketed parts are switched by the In Buffer and Out Buffer controls.
// Setters run on the host's user-interface thread, process on its audio thread.
class KSTN
{
public:
    // Builds every part at fs (Hz) with both buffers on; the coupling high-pass starts at rest
    // on the bias.
    explicit KSTN(double fs);
    virtual ~KSTN() = default;

    KSTN(const KSTN&) = delete;
    KSTN& operator=(const KSTN&) = delete;

    // One sample through the signal path. Audio thread.
    double process(double x);
    // process() over a block: out[i] = process(in[i]) for i < n (out may be in), with the
    // stages' Newton-Raphson solutions of successive samples stepped side by side. Audio thread.
    void processBlock(const double* in, double* out, int n);
    // processBlock of two channels at once, each in place (left engine on leftSamples, right on
    // rightSamples), both channels' solutions stepped side by side; the same results. Audio thread.
    static void processPair(KSTN& left, KSTN& right, double* leftSamples, double* rightSamples, int n);

    // Drive 0..1: gain resistor 51 kOhm plus a 1 MOhm log-taper potentiometer.
    void setParameterDrive(float v);
    // Tone and Level 0..1 for the tone and level network (both glide).
    void setParameterToneLevel(float tone, float level);
    // Asym.: asymmetric diode arrangement for v >= 0.5, otherwise the symmetric pair.
    void setParameterClippingType(float v);
    // Fat: ground-leg capacitor 94 nF for v >= 0.5 (half the corner frequency), else 47 nF.
    void setParameterFatMode(float v);
    // In Buffer, Out Buffer: on unless v < 0.5. Switching keeps every state.
    void setParameterInputBuffer(float v);
    void setParameterOutputBuffer(float v);

    // Returns every part to rest (the tone network keeps its settings).
    void resetFilters();
    // Retunes every part to fs (Hz) and then returns it to rest.
    void setSampleRate(double fs);

    static constexpr double bias = 4.5;                 // V
    // Volts: the largest input the channel hands over. The circuit runs on 9 V with its signal
    // on the 4.5 V bias, so its buffers and op-amp swing at most that far either way; a larger
    // input would drive them beyond their supply, where the models have no rails, and charge
    // the output buffer's capacitor for most of a second.
    static constexpr double largestInput = bias;
    static constexpr double gainResistorMin = 51000.0;  // ohms, Drive at 0
    static constexpr double drivePotentiometer = 1e6;   // ohms
    static constexpr double groundLegResistor = 4700.0; // ohms
    static constexpr double groundLegCapacitor = 4.7e-8; // F
    static constexpr double fatCapacitor = 9.4e-8;      // F
    static constexpr double feedbackCapacitor = 5.1e-11; // F
    static constexpr double couplingResistor = 1000.0;  // ohms
    static constexpr double couplingCapacitor = 1e-5;   // F

private:
    // The switches a block runs with.
    struct Path
    {
        bool inputBuffer;
        bool outputBuffer;
        DiodeClippingOpAmpStage::ClippingTypes clipping;
        bool operator==(const Path& other) const
        {
            return inputBuffer == other.inputBuffer && outputBuffer == other.outputBuffer && clipping == other.clipping;
        }
    };
    Path currentPath() const;

    // Engines 0 and 1 (or this engine twice) on in[0], in[1] to out[0], out[1].
    static void processLanes(KSTN* const* engines, const double* const* in, double* const* out, int n, Path path);
    template <DiodeClippingOpAmpStage::ClippingTypes type>
    static void processLanesWith(KSTN* const* engines, const double* const* in, double* const* out, int n, Path path);

    double fs;
    std::atomic<bool> inputBufferOn;
    std::atomic<bool> outputBufferOn;
    KSTNInputBuffer inputBuffer;
    DiodeClippingOpAmpStage clipper;
    KSTNToneLevelCircuit toneLevel;
    KSTNOutputBuffer outputBuffer;
    AnalogHPF coupling;
};
