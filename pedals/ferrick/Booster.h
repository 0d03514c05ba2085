#pragma once

// Ferrick's clean boost: a common-emitter transistor stage on a 9 V supply with a 1 MOhm
// output level potentiometer. Input around 0 V, output (the wiper) around 0 V, inverted.
//
//   input -> R1 -> node P;  P -> R2 -> ground;  P -> C1 -> base
//   base -> R4 -> +9 V;  base -> R3 -> ground;  emitter -> R5 -> ground
//   collector -> R6 -> +9 V;  collector -> C2 -> top of the pot W
//   pot: R7 from W to the wiper (the output), R8 from the wiper to ground
//
// Transistor as in BJTModel; capacitors use the trapezoidal companion model. The emitter is
// solved per sample by Newton-Raphson.
class Booster
{
public:
    // fs in Hz; starts at rest with the level at full.
    explicit Booster(double fs);
    virtual ~Booster() = default;

    // One output sample (volts) for the input x (volts). Audio thread.
    double process(double x);

    // Level potentiometer position 0..1 (linear, 1 ohm left at each end); keeps the state. UI thread.
    void setLevel(double v);

    // Keeps the state.
    void setSampleRate(double fs);

    // Recomputes the derived coefficients.
    void optimize();

    // Restores the rest state.
    void resetFilters();

    // Newton steps taken by the last process call.
    int lastNewtonSteps() const { return newtonSteps; }

    // Emitter and collector voltages after the last sample, in volts.
    double getEmitterVoltage() const { return vE1; }
    double getCollectorVoltage() const { return vC1; }

    static constexpr double supply = 9.0;                       // V
    static constexpr double restBase = 0.8181818;               // V, 9 R3 / (R3 + R4)
    static constexpr double restCollector = 7.938755357807092;  // V

private:
    double C1 = 1e-6; // F
    double C2 = 1e-7;
    double R1 = 10000.0; // ohms
    double R2 = 220000.0;
    double R3 = 10000.0;
    double R4 = 100000.0;
    double R5 = 2000.0;
    double R6 = 10000.0;
    double R7 = 1.0;
    double R8 = 1000001.0;
    double G1 = 1.0 / 10000.0; // siemens
    double G2 = 4.5454545454545455e-6;
    double G3 = 1.0 / 10000.0;
    double G4 = 1.0 / 100000.0;
    double G5 = 1.0 / 2000.0;
    double G6 = 1.0 / 10000.0;
    double G7 = 1.0;
    double G8 = 1.0 / 1000001.0;
    double fs;

    double vP1 = 0.0;              // node P
    double vB1 = restBase;         // base
    double vC1 = restCollector;    // collector
    double vW1 = 0.0;              // top of the potentiometer
    double vE1 = 0.0;              // last emitter voltage
    double vE2 = 0.0;              // the one before
    double i1 = 0.0;               // companion current of C1
    double i2 = 0.0;               // companion current of C2

    double g1 = 0.0;      // 2 fs C1
    double g2 = 0.0;      // 2 fs C2
    double invG2 = 0.0;   // 1 / g2
    double G34 = 0.0;     // G3 + G4
    double pNorm = 0.0;   // 1 / (g1 G34 + (G1 + G2)(G34 + g1))
    double bNorm = 0.0;   // 1 / (G34 + g1)
    double outNorm = 0.0; // 1 / (G6 (g2 (G7 + G8) + G7 G8) + g2 G7 G8)

    int newtonSteps = 0;
};
