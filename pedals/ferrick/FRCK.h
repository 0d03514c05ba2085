#pragma once

#include <atomic>

class FRCKInputBuffer;
class FRCKOutputBuffer;
class FRCKToneLevelCircuit;
class DiodeClippingOpAmpStage;
class Booster;
class AnalogHPF;

// One channel of Ferrick's circuit, one sample at a time at the oversampled rate (volts in,
// volts out):
//   input buffer -> coupling high-pass (trapezoidal, removes the 4.5 V bias)
//   -> diode-clipping op-amp stage (symmetric) -> tone, level and sweep network
//   -> 4.5 V bias added -> output buffer (back to 0 V) -> [booster, when Boost is on]
// Setters run on the host's user-interface thread, process on its audio thread.
class FRCK
{
public:
    // Builds every part at fs (Hz), boost off; the coupling high-pass starts at rest on the bias.
    explicit FRCK(double fs);
    virtual ~FRCK();

    FRCK(const FRCK&) = delete;
    FRCK& operator=(const FRCK&) = delete;

    // One sample through the signal path. Audio thread.
    double process(double x);
    // process() over a block: out[i] = process(in[i]) for i < n (out may be in), with the
    // stages' Newton-Raphson solutions of successive samples stepped side by side. Audio thread.
    void processBlock(const double* in, double* out, int n);
    // processBlock of two channels at once, each in place (left engine on leftSamples, right on
    // rightSamples), both channels' solutions stepped side by side; the same results. Audio thread.
    static void processPair(FRCK& left, FRCK& right, double* leftSamples, double* rightSamples, int n);

    // Drive 0..1: gain resistor 51 kOhm plus a 1 MOhm log-taper potentiometer.
    void setParameterDrive(float v);
    // Sweep, Tone and Level 0..1. Sweep sets the clipping stage's ground-leg resistor
    // (7 kOhm at 0 to 2 kOhm at 1) and, as 1 - Sweep, the tone network's first setting.
    void setParameterToneLevelSweep(float sweep, float tone, float level);
    // Boost on for v >= 0.5; switching keeps the booster's state.
    void setParameterBoost(float v);
    // Boost Level 0..1: the booster's output potentiometer.
    void setParameterBoostLevel(float v);

    // Returns every part to rest; the tone network keeps its settings and its glide.
    void resetFilters();
    // Retunes every part to fs (Hz), then returns it to rest.
    void setSampleRate(double fs);

    static constexpr double bias = 4.5;                  // V
    // Volts: the largest input the channel hands over. The circuit runs on 9 V with its signal
    // on the 4.5 V bias, so its input buffer and op-amp swing at most that far either way; a
    // larger input would drive them beyond their supply, where the models have no rails (the
    // op-amp's output reached -29 V), and charge the output buffer's capacitor for most of a
    // second.
    static constexpr double largestInput = bias;
    static constexpr double gainResistorMin = 51000.0;   // ohms, Drive at 0
    static constexpr double drivePotentiometer = 1e6;    // ohms
    static constexpr double groundLegResistor = 4500.0;  // ohms, Sweep at 0.5
    static constexpr double groundLegCapacitor = 4.7e-8; // F
    static constexpr double feedbackCapacitor = 5.1e-11; // F
    static constexpr double couplingResistor = 1000.0;   // ohms
    static constexpr double couplingCapacitor = 1e-5;    // F

private:
    // Engines 0 and 1 (or this engine twice) on in[0], in[1] to out[0], out[1].
    static void processLanes(FRCK* const* engines, const double* const* in, double* const* out, int n, bool boost);

    double fs;
    std::atomic<bool> boostOn;
    FRCKInputBuffer* inputBuffer;
    DiodeClippingOpAmpStage* clipper;
    FRCKToneLevelCircuit* toneLevelSweep;
    FRCKOutputBuffer* outputBuffer;
    Booster* booster;
    AnalogHPF* coupling;
};
