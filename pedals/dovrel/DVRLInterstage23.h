#pragma once

#include "pedals/shared/tdfii/TDFII.h"

// The network between Dovrel's second and third triode stages: stage 2's output (an ideal
// source behind its output impedance Zo) drives the coupling capacitor Cc; after it R1 (2.2 MOhm)
// bridged by C1 (120 pF) leads to node B, which R2 (330 kOhm) loads to ground and which feeds the
// grid stopper R3 (220 kOhm) into stage 3's grid, loaded by its Miller input capacitance Ci. The
// output is the grid voltage:
//   H(s) = (B2 s^2 + B1 s) / (A3 s^3 + A2 s^2 + A1 s + 1),
// discretised by the bilinear transform (K = 2 fs) and run through a third-order TDFII with
// stored coefficients. It blocks DC. Coefficients change only with the sample rate.
class DVRLInterstage23
{
public:
    // Ohms, farads, Hz; computes the coefficients.
    DVRLInterstage23(double sourceImpedance, double R1, double R2, double R3, double Cc, double C1, double Ci,
                     double fs);
    ~DVRLInterstage23();

    // An exact copy: values, coefficients and filter state.
    DVRLInterstage23(const DVRLInterstage23& other);
    DVRLInterstage23& operator=(const DVRLInterstage23&) = delete;

    // One sample. Audio thread.
    double process(double x) { return filter->process(x); }

    // Coefficients from the component values and the rate, handed to the filter (its state is
    // kept).
    void init();
    // fs in Hz; recomputes the coefficients.
    void setSampleRate(double fs);
    // Clears the filter and recomputes its coefficients.
    void resetFilters();

    // H(s): analogDen and analogNum get four coefficients each, element i that of s^i.
    void analogCoefficients(double* analogDen, double* analogNum) const;

    // The filter's state (four values); restoreState puts back what saveState gave.
    struct State
    {
        double filter[4];
    };
    State saveState() const;
    void restoreState(const State& state);

    const TDFII& getFilter() const { return *filter; }

private:
    double sampleRate;      // Hz
    double sourceImpedance; // Zo, ohms
    double R1;              // bridged series resistor, ohms
    double R2;              // node B to ground, ohms
    double R3;              // grid stopper, ohms
    double Cc;              // coupling capacitor, F
    double C1;              // bridging capacitor, F
    double Ci;              // stage 3's input capacitance, F
    TDFII* filter;          // third order
};
