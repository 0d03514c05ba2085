#pragma once

#include <atomic>
#include <cstdint>

#include "pedals/dovrel/DVRLSmoothing.h"
#include "pedals/shared/tdfii/TDFII.h"

// Dovrel's passive tone and volume network, driven by the cathode follower of stage 4 (an ideal
// source behind 532 Ohm) and loaded by stage 5:
//   IN -> C1 (470 pF + Shape x 120 pF) -> treble pot 250 kOhm, wiper W at Treble from its
//         lower end B;
//   IN -> slope resistance 50 kOhm + Balance x 100 kOhm -> M;  M -> 100 nF -> B;  M -> 22 nF -> X;
//   B -> Lows x 1 MOhm + (1 - Mids) x 10 kOhm -> X;  X -> Mids x 10 kOhm -> ground;
//   W -> 100 kOhm -> volume pot 250 kOhm (Volume from its grounded end) -> OUT;
//   OUT loaded by 470 kOhm and 105.718 pF (stage 5's input capacitance).
// H(s) = (b3 s^3 + b2 s^2 + b1 s) / (a4 s^4 + ... + a0) from its nodal analysis
// (DVRLTonestackCoefficients.h, generated), discretised by the bilinear transform (K = 2 fs) and
// run through a fourth-order TDFII with stored coefficients. The settings glide to their targets
// inside the audio path and the coefficients follow every step.
//
// Threads: setSettings runs on the user-interface thread and only stores targets (atomics) and
// raises `changed`; process glides and recomputes on the audio thread. setSampleRate, init and
// the direct setters are for moments when no audio runs.
class DVRLTonestack
{
public:
    // fs in Hz. Settings and targets: Balance 0, Shape 0, Lows and Volume at the log taper of
    // 0.5, Mids and Treble 0.5. No coefficients yet: the filter passes its input through until
    // the first init.
    explicit DVRLTonestack(double fs);
    ~DVRLTonestack();

    // An exact copy: settings, targets, glide, coefficients and filter state.
    DVRLTonestack(const DVRLTonestack& other);
    DVRLTonestack& operator=(const DVRLTonestack&) = delete;

    // New targets, each 0..1 (values outside are limited first, NaN counts as 0); Lows and
    // Volume through the log taper (a = 5.5). Starts the glide unless every target stays as it
    // was. User-interface thread.
    void setSettings(double balance, double shape, double lows, double mids, double treble, double volume);

    // The glide step when one is due, then one sample through the filter. Audio thread.
    double process(double x)
    {
        if (changed.load(std::memory_order_relaxed))
            smoothParameters();
        return filter->process(x);
    }

    // Every smoothingPeriod-th call: the six settings move 0.1 % of the way to their targets
    // and the coefficients are recomputed.
    void smoothParameters();

    // Coefficients from the six smoothed settings, handed to the filter (its state is kept).
    void init();

    // fs in Hz; recomputes the coefficients. The smoothing period stays as constructed.
    void setSampleRate(double fs);

    // One setting at once, without gliding (Lows and Volume through the taper); recomputes.
    void setShape(double v);
    void setMids(double v);
    void setTreble(double v);
    void setLows(double v);
    void setVolume(double v);

    // H(s) for settings after their tapers: five coefficients each, element i that of s^i.
    static void analogCoefficients(double balance, double shape, double lows, double mids, double treble,
                                   double volume, double* analogDen, double* analogNum);

    // What the audio path carries from one sample to the next: the filter's state, the smoothed
    // settings, the sample counter and whether a glide is under way. restoreState puts back what
    // saveState gave (the coefficients stay: init gives those of the settings).
    struct State
    {
        double filter[5];
        double settings[6];
        std::uint32_t sampleCounter;
        bool gliding;
    };
    State saveState() const;
    void restoreState(const State& state);
    // Raises the glide flag, as a setting change does (audio thread, or no audio running).
    void restartSmoothing() { changed.store(true, std::memory_order_release); }

    // Smoothed settings and targets, in the order Balance, Shape, Lows, Mids, Treble, Volume.
    double getSetting(int i) const { return settings[i]; }
    double getTarget(int i) const { return targets[i].load(std::memory_order_relaxed); }
    bool isSmoothing() const { return changed.load(std::memory_order_relaxed); }
    std::uint32_t getSmoothingPeriod() const { return smoothingPeriod; }
    const TDFII& getFilter() const { return *filter; }

    enum Setting
    {
        balance = 0,
        shape,
        lows,
        mids,
        treble,
        volume,
        settingCount
    };

private:
    double settings[settingCount]; // smoothed, after the tapers
    double sampleRate;             // Hz
    TDFII* filter;                 // fourth order
    std::atomic<bool> changed;     // a glide is under way
    std::atomic<double> targets[settingCount];
    std::uint32_t sampleCounter;
    std::uint32_t smoothingPeriod;
};
