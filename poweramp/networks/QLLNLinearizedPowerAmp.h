#pragma once

#include "poweramp/filters/FilterFactorizer.h"
#include "src/filters/FilterWrapper.h"

// The small-signal transfer function of the power amplifier's volume and negative-feedback network,
// of order 4 in s: a volume control (500 kohm, with the driving source's resistance in series), a
// presence control (25 kohm), a depth control (1 Mohm) and a feedback-amount control (5 kohm). Its
// coefficients are closed-form functions of the four settings. With every setting at 0.5 it is an
// inverting gain of about 3.19 (10.1 dB) that falls gently above 1 kHz; presence lifts the range of
// a few kilohertz, depth the lowest octaves, and more feedback lowers the gain.
//
// Settings: 0 volume and 1 depth (both tapered), 2 presence, 3 feedback, each kept within
// 0.005..0.995.
//
// Threads: setSettings and setSampleRate rewrite the analogue coefficients that the factorizer
// re-factorises from at the start of its next block: call them where no block runs at the same
// time (the effect applies them on the audio thread between blocks).
class QLLNLinearizedPowerAmp final : public FilterWrapper<4, 4>, public FilterFactorizer<QLLNLinearizedPowerAmp>
{
public:
    // sourceResistance in ohms, rate in Hz; settings 0.5, the coefficients, the first cascade
    // (without dewarping); the coefficients-changed flag stays clear.
    QLLNLinearizedPowerAmp(double sourceResistance, double sampleRate);
    ~QLLNLinearizedPowerAmp();

    // Normalised values 0..1: volume and depth through the taper v / (5.5 - 4.5 v), each setting
    // kept within 0.005..0.995 (not a number: 0.995); new coefficients, then a re-factorisation
    // requested.
    void setSettings(double volume, double depth, double presence, double feedback);
    // Stores the rate (Hz), new coefficients, a re-factorisation requested.
    void setSampleRate(double fs) override;
    // analogNum and analogDen from the settings and the source resistance.
    void updateCoefficients() override;

    double sourceResistance; // ohms, in series with the volume control

    // The smallest and largest setting the network takes.
    static constexpr double lowestSetting = 0.005;
    static constexpr double highestSetting = 0.995;
};
