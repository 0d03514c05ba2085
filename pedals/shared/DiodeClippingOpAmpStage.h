#pragma once

#include <cstdint>

// Non-inverting op-amp gain stage with diode clipping in its feedback path: the overdrive
// core of both pedals. The op-amp is ideal, so its inverting input follows the input x.
//
//   inverting input -> Rh -> node vC -> Ch -> ground    (gain-setting leg; Ch lets the gain fall
//                                                         to 1 at low frequencies)
//   output -> inverting input, in parallel: Rg, Cf and the clipping diodes
//
// Capacitors use trapezoidal companion models; the output y is found per sample by
// Newton-Raphson on the current balance at the inverting input.
class DiodeClippingOpAmpStage
{
public:
    // Diode arrangement of the feedback path.
    enum ClippingTypes : std::uint32_t
    {
        symmetric = 0,  // two antiparallel diodes
        asymmetric = 1  // one diode for y above x, two in series for y below x
    };

    // Where each Newton iteration starts from.
    enum NewtonEstimate
    {
        unlimitedEstimate,  // the estimate as it stands
        railLimitedEstimate // limited to the op-amp's swing of +/-4.5 V around the bias first
    };

    // Component values in ohms and farads, sample rate in Hz; zero state, symmetric clipping.
    DiodeClippingOpAmpStage(double gainResistor, double hpfResistor, double hpfCapacitor, double feedbackCapacitor,
                            double sampleRate, NewtonEstimate estimate = unlimitedEstimate);
    virtual ~DiodeClippingOpAmpStage() = default;

    // One output sample (volts) for the input x (volts). Audio thread.
    double process(double x);

    // Component and rate setters keep the state. UI thread (Drive, Sweep, Fat) or on a rate change.
    void setGainResistor(double gainResistor);
    void setHPFRes(double hpfResistor);
    void setHPFCap(double hpfCapacitor);
    void setSampleRate(double sampleRate);

    // Recomputes the derived values from the stored components and rate.
    void optimize();

    // Takes effect on the next sample.
    void setClippingType(ClippingTypes type) { clippingType = type; }

    // Zeroes the six state values.
    void resetFilters();

    // Newton steps taken by the last process call (1..100).
    int lastNewtonSteps() const { return newtonSteps; }

    // Diode constants.
    static constexpr double Is = 1.084e-8;         // saturation current, A
    static constexpr double k = 45.7596899;        // exponent factor of one diode, per volt
    static constexpr double kSeries = 22.87984495; // two diodes in series, per volt
    static constexpr double railLimit = 4.5;       // volts

private:
    template <ClippingTypes type, NewtonEstimate estimate>
    double solveOutput(double x, double knownCurrents, double y);

    double Rg;    // gain resistor, ohms
    double invRg;
    double Rh;    // ground-leg resistor, ohms
    double invRh;
    double Ch;    // ground-leg capacitor, farads
    double Cf;    // feedback capacitor, farads
    double fs;    // Hz

    double vC; // node between Rh and Ch at the last sample, V
    double x1; // previous input, V
    double y1; // previous output, V
    double iF; // feedback-capacitor companion current, A
    double iH; // ground-leg capacitor companion current, A
    double y2; // output before the previous one, V

    ClippingTypes clippingType;

    double gH; // 2 fs Ch
    double nH; // 1 / (gH + 1/Rh)
    double gF; // 2 fs Cf
    double cY; // gF + 1/Rg: output coefficient of the balance
    double cX; // -(gF + 1/Rh + 1/Rg): input coefficient of the balance
    double dS; // Is k: diode derivative factor (the same for both types, 2 Is kSeries being equal)

    NewtonEstimate newtonEstimate;
    int newtonSteps;
};
