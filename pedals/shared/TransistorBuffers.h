#pragma once

#include "pedals/shared/BJTModel.h"
#include "src/utils/Lanes.h"

// The pedals' bipolar-transistor emitter followers (the same design in both pedals, which
// carry them under their own class names). Transistor model: BJTModel. Capacitors use the
// trapezoidal companion model i(n) = 2 fs C (vC(n) - vC(n-1)) - i(n-1). The emitter voltage is
// solved per sample by Newton-Raphson from a cubic first guess of vE from vB.
//
// Each buffer's per-sample work is also offered in two halves around its Newton-Raphson
// (begin, then EmitterSolve steps, then end) on lanes V (a double, or a Lanes::Pair for two
// channels), so that a channel can step several stages' solutions side by side; process()
// is begin, solve, end on one lane.

// Input buffer: takes the guitar signal (around 0 V) and delivers it on the 4.5 V bias.
//   input -> Cin -> node A -> Rs -> base;  base -> Rb -> 4.5 V
//   emitter -> Re -> ground;  emitter -> Cout -> output O;  O -> Rl -> 4.5 V
class EmitterFollowerInputBuffer
{
public:
    // State between samples.
    template <class V>
    struct State
    {
        V vA1;   // node A
        V vE1;   // emitter
        V x1;    // previous input
        V vO1;   // previous output
        V iIn1;  // companion current of Cin
        V iOut1; // companion current of Cout
    };

    // Derived coefficients (products of the component values with 2 fs), set by optimize().
    template <class V>
    struct Coefficients
    {
        V gIn;       // 2 fs Cin
        V gOut;      // 2 fs Cout
        V baseGain;  // gIn Gs / (Gs Gb + gIn (Gs + Gb))
        V baseHist;  // Gs / (Gs Gb + gIn (Gs + Gb))
        V baseBias;  // 4.5 Gb (Gs + gIn) / (Gs Gb + gIn (Gs + Gb))
        V nodeAGain; // Gb / Gs
        V outNorm;   // 1 / (gOut + Gl)
        V outSlope;  // gOut outNorm: dvO / dvE
        V loadSlope; // Ge + outSlope Gl: the emitter's load conductance
        V biasGl;    // 4.5 Gl
        V Gl;        // siemens
    };

    // One sample between begin and end.
    template <class V>
    struct Sample
    {
        V x;
        V vA;
        V outOffset; // vO = outOffset + outSlope vE
        EmitterSolve<V> emitter;

        void idle()
        {
            x = vA = outOffset = V{};
            emitter.idle();
        }
    };

    // fs in Hz; starts at rest.
    explicit EmitterFollowerInputBuffer(double fs);
    virtual ~EmitterFollowerInputBuffer() = default;

    // One sample: input in volts around 0, output vO in volts around 4.5. Audio thread.
    double process(double x) { return solveEmitterStage(*this, x); }

    // The base and the emitter's load for input x, and the Newton-Raphson from the cubic guess.
    template <class V>
    static void begin(const Coefficients<V>& c, const State<V>& s, V x, Sample<V>& p)
    {
        // Base: Cin's companion model feeding Rs, with Rb to the bias; the base current is neglected.
        const V vB = c.baseGain * (x - s.x1 + s.vA1) - c.baseHist * s.iIn1 + c.baseBias;
        p.x = x;
        p.vA = vB + (vB - bias) * c.nodeAGain;

        // Output node through Cout's companion model: vO = outOffset + outSlope vE.
        const V vC1 = s.vE1 - s.vO1;
        p.outOffset = (-c.gOut * vC1 - s.iOut1 + c.biasGl) * c.outNorm;

        // Emitter balance: current into Re and through Cout/Rl equals the emitter current. The
        // load current is linear in vE, loadSlope vE + loadOffset; the solution lies below vB when
        // the load draws current there, so it draws at most the load current at vE = vB.
        const V loadOffset = (p.outOffset - bias) * c.Gl;
        const V largestCurrent = Lanes::maxZero(c.loadSlope * vB + loadOffset);
        const V guess = ((-0.001072 * vB + 0.01882) * vB + 0.8821) * vB - 0.3925;
        p.emitter.start(vB, c.loadSlope, loadOffset, largestCurrent, guess);
    }

    // The output vO for the solved emitter; advances the state.
    template <class V>
    static V end(const Coefficients<V>& c, State<V>& s, const Sample<V>& p)
    {
        const V vE = p.emitter.newton.x;
        const V vO = p.outOffset + c.outSlope * vE;
        s.iIn1 = c.gIn * ((p.x - p.vA) - (s.x1 - s.vA1)) - s.iIn1;
        s.iOut1 = c.gOut * ((vE - vO) - (s.vE1 - s.vO1)) - s.iOut1;
        s.vE1 = vE;
        s.vA1 = p.vA;
        s.x1 = p.x;
        s.vO1 = vO;
        return vO;
    }

    // Keeps the state.
    void setSampleRate(double fs);

    // Recomputes the derived coefficients from the component values and fs.
    void optimize();

    // Restores the rest state.
    void resetFilters();

    // Newton steps taken by the last sample.
    int lastNewtonSteps() const { return newtonSteps; }
    void setLastNewtonSteps(int steps) { newtonSteps = steps; }

    static constexpr double restEmitter = 3.86075; // V, emitter at rest with the base at 4.5 V
    static constexpr double bias = 4.5;            // V

    State<double> state;
    Coefficients<double> coefficients;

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

    int newtonSteps = 0;
};

// Output buffer: takes the processed signal on the 4.5 V bias at its base and delivers it
// around 0 V through its output capacitor.
//   base = input;  emitter -> Re -> ground;  emitter -> Rs -> node M -> Co -> output O;  O -> Rl -> ground
class EmitterFollowerOutputBuffer
{
public:
    // State between samples.
    template <class V>
    struct State
    {
        V vM1; // node M
        V vO1; // previous output
        V iC1; // companion current of Co
    };

    // Derived coefficients, set by optimize().
    template <class V>
    struct Coefficients
    {
        V gCo;       // 2 fs Co
        V outGain;   // gCo Gs / (Gs Gl + gCo (Gs + Gl))
        V outHist;   // Gs / (Gs Gl + gCo (Gs + Gl))
        V GlOverGs;  // Gl / Gs
        V loadSlope; // Ge + outGain Gl: the emitter's load conductance
        V Gl;        // siemens
    };

    // One sample between begin and end.
    template <class V>
    struct Sample
    {
        V outOffset; // vO = outOffset + outGain vE
        EmitterSolve<V> emitter;

        void idle()
        {
            outOffset = V{};
            emitter.idle();
        }
    };

    // fs in Hz; starts at rest.
    explicit EmitterFollowerOutputBuffer(double fs);
    virtual ~EmitterFollowerOutputBuffer() = default;

    // One sample: base voltage in volts around 4.5, output vO in volts around 0. Audio thread.
    double process(double x) { return solveEmitterStage(*this, x); }

    // The emitter's load for base voltage x, and the Newton-Raphson from the cubic guess.
    template <class V>
    static void begin(const Coefficients<V>& c, const State<V>& s, V x, Sample<V>& p)
    {
        // Output node through Rs and Co's companion model: vO = outOffset + outGain vE.
        const V vC1 = s.vM1 - s.vO1;
        p.outOffset = -c.outGain * vC1 - c.outHist * s.iC1;

        // Emitter balance: current into Re and through Rs, Co and Rl equals the emitter current.
        // The load current is linear in vE; the solution draws at most the load current at vE = x.
        const V loadOffset = p.outOffset * c.Gl;
        const V largestCurrent = Lanes::maxZero(c.loadSlope * x + loadOffset);
        const V guess = ((-0.001114 * x + 0.01836) * x + 0.8893) * x - 0.4114;
        p.emitter.start(x, c.loadSlope, loadOffset, largestCurrent, guess);
    }

    // The output vO for the solved emitter; advances the state.
    template <class V>
    static V end(const Coefficients<V>& c, State<V>& s, const Sample<V>& p)
    {
        const V vE = p.emitter.newton.x;
        const V vO = p.outOffset + c.outGain * vE;
        const V vM = vE - vO * c.GlOverGs;
        s.iC1 = c.gCo * ((vM - vO) - (s.vM1 - s.vO1)) - s.iC1;
        s.vM1 = vM;
        s.vO1 = vO;
        return vO;
    }

    // Keeps the state.
    void setSampleRate(double fs);

    // Recomputes the derived coefficients from the component values and fs.
    void optimize();

    // Restores the rest state.
    void resetFilters();

    // Newton steps taken by the last sample.
    int lastNewtonSteps() const { return newtonSteps; }
    void setLastNewtonSteps(int steps) { newtonSteps = steps; }

    static constexpr double restEmitter = EmitterFollowerInputBuffer::restEmitter;

    State<double> state;
    Coefficients<double> coefficients;

private:
    double Co = 1e-5;    // F
    double Re = 10000.0; // ohms
    double Rs = 100.0;
    double Rl = 10000.0;
    double Ge = 0.0001; // siemens
    double Gs = 0.01;
    double Gl = 0.0001;

    double fs;

    int newtonSteps = 0;
};
