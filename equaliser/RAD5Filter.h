#pragma once

// The passive mid-range equaliser network behind the "RAD-5" section, as a circuit model: a resistor ladder
// driven by an ideal source, whose three series/shunt pots are each bridged by a series-resonant branch chosen
// by a frequency selector. From six settings it computes the sixth-order transfer function and its factorizer
// runs it as a cascade of digital sections.
//
//   IN --Z1-- A --510-- B --Z5-- OUT        Z1 = RLa + (RLb parallel to LL + CL)    Lo Boost, 2.5 kOhm pot
//             |         |         |         Z4 = RMa + (RMb parallel to 270 + LM + CM)  Mid Cut, 2.5 kOhm pot
//            1000       Z4       5100       Z5 = RHa + (RHb parallel to LH + CH)    Hi Boost, 10 kOhm pot
//             |         |         |
//            GND       GND       GND
//
// Settings: 0 Lo Boost, 1 Mid Cut (stored through the rising taper, which the computation applies once more),
// 2 Hi Boost, 3 Lo Boost Frequency (5 positions), 4 Mid Cut Frequency (11), 5 Hi Boost Frequency (5). The
// network passes 0.0614336 (-24.23 dB) at both ends of the spectrum whatever the controls.
//
// A change re-factorises with a slow 200 ms cross-fade (8820 samples, fixed whatever the rate) whenever a pole
// or zero moves by 1 rad/s or more, the new cascade starting from silence.
//
// Threads: as VOR1EFilter; a selector move that stays on its position computes nothing and raises no flag.

#include "dsp/FilterFactorizer.h"

class RAD5Filter : public FilterWrapper<double, 6, 6>, public FilterFactorizer<RAD5Filter, double>
{
public:
    // Builds the model at the given rate (Hz) with every setting 0.5 and its first cascade.
    explicit RAD5Filter(float sampleRate);
    ~RAD5Filter() override;

    // Stores setting index (0..5, not checked) from a normalised value, clamped to 0.005..0.995; recomputes and
    // raises the change flag unless a selector stays on its position.
    void setParameter(int index, float value);
    // Stores the rate (Hz), recomputes and raises the change flag; the fade length stays as it is.
    void setSampleRate(float sampleRate) override;
    // Writes analogNum and analogDen from the current settings (under the factorizer's mutex).
    void updateCoefficients() override;

private:
    void computeCoefficients();
};
