#pragma once

// The passive high-pass and low-pass filter behind the "DIV-3U" section, as a circuit model: a third-order
// high-pass T and a third-order low-pass T in cascade between 500 Ohm terminations, each corner chosen by an
// eleven-step selector.
//
//   IN --500-- Chp --+-- Chp -- Llp --+-- Llp -- OUT
//                    |                |           |
//                   Lhp              Clp         500
//                    |                |           |
//                   GND              GND         GND
//
// High-pass step 0 takes the high-pass T out of the circuit (the transfer function drops to third order);
// low-pass step 10 is the highest corner (36.6 kHz), which the section treats as off. The passband level is
// 0.5 (-6.02 dB), set by the terminations.
//
// A step change re-factorises with a 20 ms cross-fade whenever a pole or zero moves by 1 rad/s or more; the
// fade keeps its duration across rate changes.
//
// Threads: as VOR1EFilter; a selector move within its step computes nothing and raises no flag.

#include "dsp/FilterFactorizer.h"

class DIV3UFilter : public FilterWrapper<double, 6, 2>, public FilterFactorizer<DIV3UFilter, double>
{
public:
    // Builds the model at the given rate (Hz) with both settings 0.5 and its first cascade.
    explicit DIV3UFilter(float sampleRate);
    ~DIV3UFilter() override;

    // Stores setting index (0 high-pass, 1 low-pass; not checked), clamped to 0.005..0.995; recomputes and
    // raises the change flag only when the step changes (the new value's step taken before the clamp).
    void setParameter(int index, float value);
    // Stores the rate (Hz), recomputes, rescales the cross-fade to keep its duration and raises the change flag.
    // A rate that is not finite and positive changes nothing.
    void setSampleRate(float sampleRate) override;
    // Writes analogNum and analogDen from the current settings (under the factorizer's mutex).
    void updateCoefficients() override;

    // True when the high-pass stands at step 0 (out) and the low-pass at step 10.
    bool isBypassed();
    // Chp (F), Chp (F) and Lhp (H) of the current high-pass step, step 0's row included.
    void getHighPassComponents(double& capacitance1, double& capacitance2, double& inductance);
    // Clp (F), Llp (H) and Llp (H) of the current low-pass step.
    void getLowPassComponents(double& capacitance, double& inductance1, double& inductance2);

private:
    void computeCoefficients();
};
