#pragma once

// The pedals' bipolar-transistor emitter followers (the same design in both pedals, which
// carry them under their own class names). Transistor model: BJTModel. Capacitors use the
// trapezoidal companion model i(n) = 2 fs C (vC(n) - vC(n-1)) - i(n-1). The emitter voltage is
// solved per sample by Newton-Raphson from a cubic first guess of vE from vB.

// Input buffer: takes the guitar signal (around 0 V) and delivers it on the 4.5 V bias.
//   input -> Cin -> node A -> Rs -> base;  base -> Rb -> 4.5 V
//   emitter -> Re -> ground;  emitter -> Cout -> output O;  O -> Rl -> 4.5 V
class EmitterFollowerInputBuffer
{
public:
    // fs in Hz; starts at rest.
    explicit EmitterFollowerInputBuffer(double fs);
    virtual ~EmitterFollowerInputBuffer() = default;

    // One sample: input in volts around 0, output vO in volts around 4.5. Audio thread.
    double process(double x);

    // Keeps the state.
    void setSampleRate(double fs);

    // Recomputes the derived coefficients from the component values and fs.
    void optimize();

    // Restores the rest state.
    void resetFilters();

    // Newton steps taken by the last process call.
    int lastNewtonSteps() const { return newtonSteps; }

    static constexpr double restEmitter = 3.86075; // V, emitter at rest with the base at 4.5 V
    static constexpr double bias = 4.5;            // V

private:
    double Cin = 2.7e-8; // F
    double Cout = 1e-6;  // F
    double Rs = 1000.0;  // ohms
    double Rb = 510000.0;
    double Re = 10000.0;
    double Rl = 10000.0;
    double Gs = 0.001; // siemens
    double Gb = 1.0 / 510000.0;
    double Ge = 0.0001;
    double Gl = 0.0001;
    double fs;

    double vA1 = bias;        // node A
    double vE1 = restEmitter; // emitter
    double x1 = 0.0;          // previous input
    double vO1 = bias;        // previous output
    double iIn1 = 0.0;        // companion current of Cin
    double iOut1 = 0.0;       // companion current of Cout

    double gIn = 0.0;      // 2 fs Cin
    double gOut = 0.0;     // 2 fs Cout
    double baseGain = 0.0; // gIn Gs / (Gs Gb + gIn (Gs + Gb))
    double baseHist = 0.0; // Gs / (Gs Gb + gIn (Gs + Gb))
    double baseBias = 0.0; // 4.5 Gb (Gs + gIn) / (Gs Gb + gIn (Gs + Gb))
    double nodeAGain = 0.0; // Gb / Gs
    double outNorm = 0.0;  // 1 / (gOut + Gl)

    int newtonSteps = 0;
};

// Output buffer: takes the processed signal on the 4.5 V bias at its base and delivers it
// around 0 V through its output capacitor.
//   base = input;  emitter -> Re -> ground;  emitter -> Rs -> node M -> Co -> output O;  O -> Rl -> ground
class EmitterFollowerOutputBuffer
{
public:
    // fs in Hz; starts at rest.
    explicit EmitterFollowerOutputBuffer(double fs);
    virtual ~EmitterFollowerOutputBuffer() = default;

    // One sample: base voltage in volts around 4.5, output vO in volts around 0. Audio thread.
    double process(double x);

    // Keeps the state.
    void setSampleRate(double fs);

    // Recomputes the derived coefficients from the component values and fs.
    void optimize();

    // Restores the rest state.
    void resetFilters();

    // Newton steps taken by the last process call.
    int lastNewtonSteps() const { return newtonSteps; }

    static constexpr double restEmitter = EmitterFollowerInputBuffer::restEmitter;

private:
    double Co = 1e-5;    // F
    double Re = 10000.0; // ohms
    double Rs = 100.0;
    double Rl = 10000.0;
    double Ge = 0.0001; // siemens
    double Gs = 0.01;
    double Gl = 0.0001;

    double gCo = 0.0;     // 2 fs Co
    double outGain = 0.0; // gCo Gs / (Gs Gl + gCo (Gs + Gl))
    double outHist = 0.0; // Gs / (Gs Gl + gCo (Gs + Gl))
    double GlOverGs = 0.0;

    double fs;

    double vM1 = restEmitter; // node M
    double vO1 = 0.0;         // previous output
    double iC1 = 0.0;         // companion current of Co

    int newtonSteps = 0;
};
