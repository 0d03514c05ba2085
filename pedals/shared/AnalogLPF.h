#pragma once

// First-order RC low-pass: series resistor R, capacitor C to ground, output across C.
// Solved per sample by backward Euler or by the trapezoidal rule (capacitor companion model).
// A plain value type: no virtual operations, no allocation.
class AnalogLPF
{
public:
    // R in ohms, C in farads, sampleRate in Hz; state at zero.
    AnalogLPF(double R, double C, double sampleRate);

    // One sample by backward Euler: y = yp + (x - yp) kBE.
    double processBackwardEuler(double x)
    {
        const double y = previousOutput + (x - previousOutput) * kBE;
        previousOutput = y;
        return y;
    }

    // The trapezoidal rule's coefficients and state on lanes V (a double for one filter, or
    // lanes of doubles for filters side by side), for block loops that keep them in registers:
    // taken with trapezoid(), stepped by process, the state given back with setTrapezoidState.
    template <class V>
    struct Trapezoid
    {
        V g, R, h, invR;
        V previousOutput, current;

        // The companion model of C with vC = y and i = (x - y) / R, solved for y.
        V process(V x)
        {
            const V y = (g * previousOutput + R * current + x) * h;
            previousOutput = y;
            current = (x - y) * invR;
            return y;
        }
    };
    Trapezoid<double> trapezoid() const { return {g, R, h, invR, previousOutput, current}; }
    void setTrapezoidState(const Trapezoid<double>& t)
    {
        previousOutput = t.previousOutput;
        current = t.current;
    }

    // One sample by the trapezoidal rule (Trapezoid::process).
    double processTrapezoidal(double x)
    {
        Trapezoid<double> t = trapezoid();
        const double y = t.process(x);
        setTrapezoidState(t);
        return y;
    }

    // Same as processTrapezoidal.
    double process(double x) { return processTrapezoidal(x); }

    // The whole state (volts, amperes), to be put back later with setState.
    struct State
    {
        double previousOutput;
        double current;
    };
    State getState() const { return {previousOutput, current}; }
    void setState(const State& state)
    {
        previousOutput = state.previousOutput;
        current = state.current;
    }

    // Component and rate changes keep the state, so playback continues without a jump.
    void setResistor(double newR) { setResistorAndCapacitor(newR, C); }
    void setCapacitor(double newC) { setResistorAndCapacitor(R, newC); }
    void setResistorAndCapacitor(double newR, double newC);
    void setSampleRate(double sampleRate);

    // Recomputes kBE, g and h from the stored R, C and fs.
    void updateCoefficient();

private:
    double fs;             // Hz
    double kBE;            // 1 / (R C fs + 1)
    double previousOutput; // V
    double current;        // A, through R at the last trapezoidal step
    double R;              // ohms
    double invR;           // siemens
    double C;              // farads
    double g;              // 2 R C fs
    double h;              // 1 / (2 R C fs + 1)
};
