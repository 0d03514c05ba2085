#pragma once

// A shunt-regulated push-pull (SRPP) gain stage of two equal triodes, solved sample by sample at component
// level with Newton's method:
//
//                      B (supply)
//                      |
//                  upper triode, grid = vP1
//                      |
//                     vK2 ----||---- vOut          Cc coupling capacitor, RL load to ground
//                      |      Cc      |
//                     Rk2            RL
//                      |              |
//                     vP1            gnd
//                      |
//   x (input) -- lower triode grid
//                      |
//                     vK1 --+-- Rk1 -- gnd
//                           +-- Cb  -- gnd      Cb cathode bypass capacitor
//
// Both triodes draw plate current only (no grid current), so each cathode current equals its plate current.
// The capacitors are discretised with the trapezoidal rule. Voltages in volts, currents in amperes.

#include <array>
#include <memory>

#include "dsp/TriodeModels.h"

// The four values that describe a tube beyond its currents; the SRPP circuit does not read them.
struct TriodeInternals
{
    double plateResistance;          // ohm
    double gridCathodeCapacitance;   // F
    double gridPlateCapacitance;     // F
    double plateCathodeCapacitance;  // F
};

// One tube type: its current models, its internals and the linear gain the tube stage applies for it. The
// records are static data; the circuit keeps a pointer and never frees them.
struct TriodeModel
{
    const TriodeGridCurrentModel* gridModel;   // not used by the SRPP circuit
    const TriodePlateCurrentModel* plateModel; // the only model the circuit evaluates
    TriodeInternals internals;
    double outputGain;
};

// Component values of the circuit, in schematic terms.
struct SRPPComponents
{
    double supplyVoltage = 250.0;            // B, V: plate voltage of the upper triode
    double reserved = 10.0;                  // carried in the record; the circuit does not read it
    double lowerCathodeResistance = 470.0;   // Rk1, ohm
    double upperCathodeResistance = 1000.0;  // Rk2, ohm
    double loadResistance = 4400.0;          // RL, ohm
    double couplingCapacitance = 4.7e-6;     // Cc, F
    double bypassCapacitance = 0.00047022;   // Cb, F
};

// Supplies the first guess of a sample's Newton iteration.
class NLESolutionPredictor
{
public:
    virtual ~NLESolutionPredictor() = default;
    // Called once per sample with the previous sample's solution (lastSolution, four node voltages) and the
    // new input; writes all four values of guess.
    virtual void predict(const double* lastSolution, double* guess, double input) = 0;
};

// The circuit. Node order everywhere (state, iterate, guesses): vK1, vP1, vK2, vOut.
// Used by one thread at a time; processing allocates nothing.
class SRPPCircuitModel
{
public:
    static constexpr int maximumIterations = 50;
    // Newton stops once the output node moves by no more than this (V).
    static constexpr double outputStepTolerance = 0.0001;

    // Takes over predictor. The rate is held at single precision. Starts with every node voltage and both
    // capacitor currents at 0.
    SRPPCircuitModel(const TriodeModel* model, std::unique_ptr<NLESolutionPredictor> predictor,
                     SRPPComponents components, double sampleRate);

    // New rate (Hz): re-discretises Cb and Cc from the next sample on; voltages and currents carry over.
    void setSampleRate(float sampleRate);
    // Puts the circuit at the given node voltages with no current in either capacitor.
    void setState(const double state[4]);
    std::array<double, 4> getState() const;
    // Takes over predictor and hands back the one held before.
    std::unique_ptr<NLESolutionPredictor> setPredictor(std::unique_ptr<NLESolutionPredictor> predictor);
    // The tube type of the next sample on; nothing else changes.
    void setTriodeModel(const TriodeModel* triodeModel);

    // One sample: x is the lower grid voltage (V); returns vOut (V). An input or a solution that is not finite
    // leaves the circuit as it was and returns the previous vOut.
    double process(double x);
    // out[i] = process(in[i]) in order; in may equal out; n <= 0 does nothing. With the tube types' own plate law
    // and predictor (SRPPModeling) both are evaluated inline, to the same values.
    void process(const double* in, double* out, int n);
    // Two different circuits over blocks of n samples each, the same as left.process(inL, outL, n) and
    // right.process(inR, outR, n), bit for bit and whatever the other lane does (each lane keeps its own
    // iteration count, stop and recovery from a non-finite sample). With the tube types' own plate laws and
    // predictors in both, their Newton iterations run side by side in the two lanes of vector registers.
    // inL may equal outL and inR outR.
    static void processPair(SRPPCircuitModel& left, SRPPCircuitModel& right, const double* inL, const double* inR,
                            double* outL, double* outR, int n);

    const TriodeModel* model;

    // What the Newton iteration reads, for a value type V: a double, or lanes of doubles (one circuit a lane).
    template <class V>
    struct Coefficients
    {
        V B;     // V
        V Gk1;   // 1/Rk1, S
        V Rk2;   // ohm
        V Gk2;   // 1/Rk2, S
        V GL;    // 1/RL, S
        V Kb;    // 2 Cb fs: companion conductance of Cb, S
        V Kc;    // 2 Cc fs: companion conductance of Cc, S
        V P;     // 1/(-GL - Kc), ohm
        V KcP;   // Kc P
        V KcKcP; // Kc^2 P, S
    };
    // What a sample leaves to the next.
    template <class V>
    struct State
    {
        V s[4]; // solution of the last sample
        V hB;   // current through Cb at the last sample, A
        V hC;   // current through Cc at the last sample, A
    };

private:
    void updateDiscretisation();

    double fs; // Hz, a single-precision value
    double Cb; // F
    double Cc; // F
    Coefficients<double> coefficients;
    State<double> state;

    std::unique_ptr<NLESolutionPredictor> predictor;
};
