#pragma once

// The passive boost-and-cut equaliser network behind the "VOR-1E" section, as a circuit model: from eight
// normalised control settings it computes the network's voltage transfer function, two polynomials in s of
// degree 5, and its factorizer runs them as a cascade of digital sections.
//
// The network (an ideal source drives IN against GND; the output OUT is unloaded):
//
//   Rhb1  IN-W    (1 - s0) * 10 kOhm      Hi Boost pot, upper leg
//   Rhb2  W-O     s0 * 10 kOhm            Hi Boost pot, lower leg, bridged by the resonant branch
//   Rw, Rq, Lb, Cb in series  W-O         1 Ohm, q * 2.2 kOhm, Hi Boost Frequency selector
//   Rhc1  O-X     (1 - h) * 1 kOhm        Hi Cut pot
//   Rhc2  X-P     h * 1 kOhm, bridged by R75 (75 Ohm) + Chc in series (Hi Cut Frequency selector)
//   Rs    O-Q     1000.01 Ohm
//   Rlc   Q-OUT   s6 * 100 kOhm, bridged by Cla      Lo Cut
//   Rt1   OUT-GND 10000.01 Ohm
//   Rt2   OUT-P   10000.01 Ohm
//   Rlb   P-GND   s5 * 10 kOhm, bridged by Clb       Lo Boost (Cla, Clb: Lo Frequency selector)
//
// Settings (index: control, how it is stored): 0 Hi Boost; 1 Hi Cut, through the rising taper; 2 Hi Boost
// Frequency, 7 positions; 3 Hi Cut Frequency, 6 positions; 4 Hi Q; 5 Lo Boost and 6 Lo Cut, through the
// falling taper; 7 Lo Frequency, 6 positions. While warping correction is on, two interlocks keep the network
// away from settings the correction handles badly: Hi Cut computes as at least 0.1 when Hi Cut Frequency
// stands at position 4 or 5 and Lo Frequency at 4, and Hi Q as at least 0.5 when Hi Boost Frequency stands at
// 6 and Hi Boost is below 0.1.
//
// Threads: the setters run on the thread that delivers parameter and rate changes; every store and
// computation of the coefficients happens under the factorizer's mutex, which the audio thread's rebuild also
// takes, and the change flag is raised after it is released.

#include "dsp/FilterFactorizer.h"

class VOR1EFilter : public FilterWrapper<double, 5, 8>, public FilterFactorizer<VOR1EFilter, double>
{
public:
    // Builds the model at the given rate (Hz) with every setting 0.5 and its first cascade.
    explicit VOR1EFilter(float sampleRate);
    ~VOR1EFilter() override;

    // Stores setting index (0..7, not checked) from a normalised value, tapered and clamped to 0.005..0.995,
    // recomputes the coefficients and raises the change flag; every call recomputes.
    void setParameter(int index, float value);
    // Stores the rate (Hz), recomputes and raises the change flag, so the audio thread rebuilds at that rate.
    void setSampleRate(float sampleRate) override;
    // Writes analogNum and analogDen from the current settings (under the factorizer's mutex).
    void updateCoefficients() override;

    // The value the computation uses for setting index: for 1 and 4 after their interlocks.
    float getSetting(int index);
    // Cb (F) and Lb (H) of the current Hi Boost Frequency position.
    void getBoostFrequencyComponents(double& capacitance, double& inductance);
    // Chc (F) of the current Hi Cut Frequency position.
    void getHiCutCapacitance(double& capacitance);
    // Cla (F, across Lo Cut) and Clb (F, across Lo Boost) of the current Lo Frequency position.
    void getLoFrequencyCapacitances(double& cutCapacitance, double& boostCapacitance);

private:
    // The settings as the network sees them: positions looked up, interlocks applied.
    struct Controls
    {
        float hiBoost;  // s0
        float hiCut;    // h
        float hiQ;      // q
        float loBoost;  // s5
        float loCut;    // s6
        int boostFrequency;
        int cutFrequency;
        int loFrequency;
    };
    // Caller holds `mutex`.
    Controls controls() const;
    void computeCoefficients();
};
