#pragma once

#include <atomic>
#include <cstdint>

#include "pedals/dovrel/DVRLSmoothing.h"
#include "pedals/shared/tdfii/TDFII.h"

// The network between Dovrel's first and second triode stages: stage 1's output (an ideal
// source behind its output impedance Zo) drives, in series, R1 = 470 kOhm bridged by the Bright
// capacitor b Cb (Cb = 470 pF, b the smoothed Bright switch), R2 = 100 kOhm and the Gain
// potentiometer P, whose lower end is grounded. From the wiper (g P above ground, g the smoothed
// Gain after its log taper) the grid stopper Rs = 120 kOhm leads to stage 2's grid, loaded by
// its Miller input capacitance Ci. The output is the grid voltage:
//   H(s) = (B1 s + B0) / (A2 s^2 + A1 s + A0), discretised by the bilinear transform (K = 2 fs)
// and run through a second-order TDFII with stored coefficients. Gain and Bright glide to their
// targets inside the audio path.
//
// Threads: setSettings runs on the user-interface thread and only stores targets (atomics)
// and raises `changed`; process glides and recomputes on the audio thread. setSampleRate, init
// and the direct setters (setGain, setBright) are for moments when no audio runs.
class DVRLInterstage12
{
public:
    // Zo, P in ohms, the coupling capacitance of stage 1 and the input capacitance Ci of stage 2
    // in farads, fs in Hz. Gain starts at the taper of 0.5, Bright off. No coefficients yet:
    // the filter passes its input through until the first init.
    DVRLInterstage12(double sourceImpedance, double potResistance, double couplingCapacitance,
                     double loadCapacitance, double fs);
    ~DVRLInterstage12();

    // An exact copy: values, targets, glide, coefficients and filter state.
    DVRLInterstage12(const DVRLInterstage12& other);
    DVRLInterstage12& operator=(const DVRLInterstage12&) = delete;

    // New targets: Gain 0..1 through the log taper (a = 5.5), Bright 0..1 (values outside are
    // limited first, NaN counts as 0); starts the glide unless both targets stay as they were.
    // User-interface thread.
    void setSettings(double gain, double bright);

    // The glide step when one is due, then one sample through the filter. Audio thread.
    double process(double x)
    {
        if (changed.load(std::memory_order_relaxed))
            smoothParameters();
        return filter->process(x);
    }

    // Every smoothingPeriod-th call: Gain and Bright move 0.1 % of the way to their targets and
    // the coefficients are recomputed.
    void smoothParameters();

    // Coefficients from the current (smoothed) values, handed to the filter (its state is kept).
    void init();

    // fs in Hz; recomputes the coefficients. The smoothing period stays as constructed.
    void setSampleRate(double fs);

    // Gain (before the taper) and Bright at once, without gliding; recomputes.
    void setGain(double g);
    void setBright(double b);

    // Clears the filter and recomputes its coefficients.
    void resetFilters();

    // H(s) of the network for Gain g (after the taper) and Bright b: analogDen and analogNum
    // get three coefficients each, element i that of s^i.
    void analogCoefficients(double g, double b, double* analogDen, double* analogNum) const;

    // What the audio path carries from one sample to the next: the filter's state, the smoothed
    // settings, the sample counter and whether a glide is under way. restoreState puts back what
    // saveState gave (the coefficients stay: init gives those of the settings).
    struct State
    {
        double filter[3];
        double gain;
        double bright;
        std::uint32_t sampleCounter;
        bool gliding;
    };
    State saveState() const;
    void restoreState(const State& state);
    // Raises the glide flag, as a setting change does (audio thread, or no audio running).
    void restartSmoothing() { changed.store(true, std::memory_order_release); }

    double getGain() const { return smoothed[gainIndex]; }
    double getBright() const { return smoothed[brightIndex]; }
    double getGainTarget() const { return targets[0].load(std::memory_order_relaxed); }
    double getBrightTarget() const { return targets[1].load(std::memory_order_relaxed); }
    bool isSmoothing() const { return changed.load(std::memory_order_relaxed); }
    std::uint32_t getSmoothingPeriod() const { return smoothingPeriod; }
    const TDFII& getFilter() const { return *filter; }

    static constexpr double brightCapacitor = 4.7e-10; // Cb, F
    static constexpr double brightResistor = 470000.0; // R1, ohms
    static constexpr double seriesResistor = 100000.0; // R2, ohms
    static constexpr double gridStopper = 120000.0;    // Rs, ohms

private:
    static constexpr int gainIndex = 0;
    static constexpr int brightIndex = 1;

    double smoothed[2];             // Gain after the taper, Bright (0 .. 1), side by side for the glide
    double couplingCapacitance;     // stage 1's coupling capacitor, F; held, not in H(s)
    double brightCapacitance;       // Cb b, F, recomputed with the coefficients
    double loadCapacitance;         // Ci, F
    double sourceImpedance;         // Zo, ohms
    double brightResistance;        // R1
    double potResistance;           // P
    double plateResistance;         // 2.2 MOhm; held, not in H(s)
    double gridLeak;                // 100 kOhm; held, not in H(s)
    double seriesResistance;        // R2
    double gridStopperResistance;   // Rs
    double sampleRate;              // Hz
    TDFII* filter;                  // second order
    std::atomic<bool> changed;      // a glide is under way
    std::atomic<double> targets[2]; // Gain after the taper, Bright
    std::uint32_t sampleCounter;
    std::uint32_t smoothingPeriod;
};
