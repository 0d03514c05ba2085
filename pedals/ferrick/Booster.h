#pragma once

#include "pedals/shared/BJTModel.h"
#include <atomic>

#include "src/utils/Lanes.h"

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
//
// The per-sample work is also offered in two halves around the Newton-Raphson (begin, then
// EmitterSolve steps, then end) on lanes V (a double, or a Lanes::Pair for two channels), so
// that a channel can step several stages' solutions side by side; process() is begin, solve,
// end on one lane.
class Booster
{
public:
    // State between samples.
    template <class V>
    struct State
    {
        V vP1; // node P
        V vB1; // base
        V vC1; // collector
        V vW1; // top of the potentiometer
        V vE1; // last emitter voltage
        V vE2; // the one before
        V i1;  // companion current of C1
        V i2;  // companion current of C2
    };

    // Derived coefficients (see coefficients).
    template <class V>
    struct Coefficients
    {
        V g1;         // 2 fs C1
        V g2;         // 2 fs C2
        V invG2;      // 1 / g2
        V G34;        // G3 + G4
        V pNorm;      // 1 / (g1 G34 + (G1 + G2)(G34 + g1))
        V bNorm;      // 1 / (G34 + g1)
        V outNorm;    // 1 / (G6 (g2 (G7 + G8) + G7 G8) + g2 G7 G8)
        V G1;         // siemens
        V G5;
        V G7;
        V G34g1;      // G34 + g1
        V supplyG4;   // 9 G4
        V g2G6G7;     // g2 G6 G7
        V g2G7G5;     // g2 G7 G5
        V G6G7;       // G6 G7
        V wiperRatio; // 1 + R7 G8: top of the potentiometer over the wiper
    };

    // One sample between begin and end.
    template <class V>
    struct Sample
    {
        V vP;
        V vB;
        EmitterSolve<V> emitter;

        void idle()
        {
            vP = vB = V{};
            emitter.idle();
        }
    };

    // fs in Hz; starts at rest with the level at full.
    explicit Booster(double fs);
    virtual ~Booster() = default;

    // One output sample (volts) for the input x (volts). Audio thread.
    double process(double x)
    {
        refreshCoefficients();
        return solveEmitterStage(*this, x);
    }

    // Node P and the base for input x, and the emitter's Newton-Raphson from the linear
    // extrapolation of the last two emitter voltages.
    template <class V>
    static void begin(const Coefficients<V>& c, const State<V>& s, V x, Sample<V>& p)
    {
        // Node P and base together (linear): R1/R2 divider into C1's companion model and the R3/R4 bias.
        p.vP = (c.g1 * ((s.vP1 - s.vB1) * c.G34 + c.supplyG4) + x * c.G1 * c.G34g1 + s.i1 * c.G34) * c.pNorm;
        p.vB = (c.g1 * (s.vB1 - s.vP1 + p.vP) - s.i1 + c.supplyG4) * c.bNorm;

        // Emitter: the emitter current flows through R5 alone (base current neglected), so the
        // solution lies between 0 and vB and draws at most max(vB, 0) G5.
        const V largestCurrent = Lanes::maxZero(p.vB) * c.G5;
        p.emitter.start(p.vB, c.G5, V{}, largestCurrent, 2.0 * s.vE1 - s.vE2);
    }

    // The wiper voltage for the solved emitter; advances the state.
    template <class V>
    static V end(const Coefficients<V>& c, State<V>& s, const Sample<V>& p)
    {
        const V vE = p.emitter.newton.x;
        // Collector current G5 vE drawn from R6 and through C2 into the potentiometer.
        const V out = (c.g2G6G7 * (supply - s.vC1 + s.vW1) - c.g2G7G5 * vE - c.G6G7 * s.i2) * c.outNorm;
        const V vW = out * c.wiperRatio;
        const V vC = vW + (s.vC1 - s.vW1) + ((vW - out) * c.G7 + s.i2) * c.invG2;

        s.i1 = c.g1 * ((p.vP - p.vB) - (s.vP1 - s.vB1)) - s.i1;
        s.i2 = c.g2 * ((vC - vW) - (s.vC1 - s.vW1)) - s.i2;
        s.vP1 = p.vP;
        s.vB1 = p.vB;
        s.vC1 = vC;
        s.vW1 = vW;
        s.vE2 = s.vE1;
        s.vE1 = vE;
        return out;
    }

    // Level potentiometer position 0..1 (linear, 1 ohm left at each end); keeps the state. Any
    // thread, several at once (the host's user-interface thread, its audio thread applying
    // automation): stores the position and calls optimize().
    void setLevel(double v);

    // Keeps the state. Stores the rate and calls optimize().
    void setSampleRate(double fs);

    // Marks the derived coefficients for recomputation from the stored level and rate; the audio
    // thread recomputes them at its next refreshCoefficients(). Any thread.
    void optimize() { changed.store(true, std::memory_order_release); }

    // When a setter has marked a change, recomputes `coefficients` from the level and rate as
    // they are now: whole, and never losing a change (the mark is taken down before the values
    // are read). Audio thread; process() does it on every sample, a block of the channel at its
    // start (one relaxed load when nothing changed).
    void refreshCoefficients()
    {
        if (changed.load(std::memory_order_relaxed) && changed.exchange(false, std::memory_order_acquire))
            coefficients = derivedValues();
    }

    // Restores the rest state.
    void resetFilters();

    // Newton steps taken by the last sample.
    int lastNewtonSteps() const { return newtonSteps; }
    void setLastNewtonSteps(int steps) { newtonSteps = steps; }

    // Emitter and collector voltages after the last sample, in volts.
    double getEmitterVoltage() const { return state.vE1; }
    double getCollectorVoltage() const { return state.vC1; }

    static constexpr double supply = 9.0;                       // V
    static constexpr double restBase = 0.8181818;               // V, 9 R3 / (R3 + R4)
    static constexpr double restCollector = 7.938755357807092;  // V

    State<double> state;
    // The coefficients in use on the audio thread (see refreshCoefficients).
    Coefficients<double> coefficients{};

private:
    double C1 = 1e-6; // F
    double C2 = 1e-7;
    double R1 = 10000.0; // ohms
    double R2 = 220000.0;
    double R3 = 10000.0;
    double R4 = 100000.0;
    double R5 = 2000.0;
    double R6 = 10000.0;
    double G1 = 1.0 / 10000.0; // siemens
    double G2 = 4.5454545454545455e-6;
    double G3 = 1.0 / 10000.0;
    double G4 = 1.0 / 100000.0;
    double G5 = 1.0 / 2000.0;
    double G6 = 1.0 / 10000.0;

    // The derived coefficients of the level and rate as they are now.
    Coefficients<double> derivedValues() const;

    // Level potentiometer position and rate as the setters store them (relaxed atomics: any
    // thread may set them). The potentiometer's two parts, R7 above the wiper and R8 below it,
    // follow from the position.
    std::atomic<double> level{1.0};
    std::atomic<double> fs;
    // Raised by optimize() after a setter stored its value, taken down by refreshCoefficients().
    std::atomic<bool> changed{true};

    int newtonSteps = 0;
};
