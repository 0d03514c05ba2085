#pragma once

// First-order RC high-pass: series capacitor C, resistor R to ground, output across R.
// Solved per sample by backward Euler or by the trapezoidal rule (capacitor companion model).
// A plain value type: no virtual operations, no allocation.
class AnalogHPF
{
public:
    // R in ohms, C in farads, sampleRate in Hz; state at zero.
    AnalogHPF(double R, double C, double sampleRate);

    // Backward Euler's coefficient and state on lanes V, as Trapezoid below: taken with
    // backwardEuler(), stepped by process, the state given back with setBackwardEulerState.
    template <class V>
    struct BackwardEuler
    {
        V kBE;
        V previousInput, previousOutput;

        // y = (x - xp + yp) kBE.
        V process(V x)
        {
            const V y = (x - previousInput + previousOutput) * kBE;
            previousOutput = y;
            previousInput = x;
            return y;
        }
    };
    BackwardEuler<double> backwardEuler() const { return {kBE, previousInput, previousOutput}; }
    void setBackwardEulerState(const BackwardEuler<double>& b)
    {
        previousInput = b.previousInput;
        previousOutput = b.previousOutput;
    }

    // One sample by backward Euler (BackwardEuler::process). The stored current is not updated.
    double processBackwardEuler(double x)
    {
        BackwardEuler<double> b = backwardEuler();
        const double y = b.process(x);
        setBackwardEulerState(b);
        return y;
    }

    // The trapezoidal rule's coefficients and state on lanes V (a double for one filter, or
    // lanes of doubles for filters side by side), for block loops that keep them in registers:
    // taken with trapezoid(), stepped by process, the state given back with setTrapezoidState.
    template <class V>
    struct Trapezoid
    {
        V g, h, invR;
        V previousInput, previousOutput, current;

        // The companion model i(n) = 2 C fs (vC(n) - vC(n-1)) - i(n-1) with vC = x - y and
        // i = y / R, solved for y.
        V process(V x)
        {
            const V y = ((x + previousOutput - previousInput) * g - current) * h;
            previousOutput = y;
            previousInput = x;
            current = y * invR;
            return y;
        }
    };
    Trapezoid<double> trapezoid() const { return {g, h, invR, previousInput, previousOutput, current}; }
    void setTrapezoidState(const Trapezoid<double>& t)
    {
        previousInput = t.previousInput;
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

    // Current through R after the last sample, in amperes.
    double getCurrent() const { return previousOutput * invR; }

    // Presets the previous input and output (volts); the stored current is left as it is.
    // setState(4.5, 0.0) starts a filter fed with a 4.5 V bias at rest.
    void setState(double previousInputValue, double previousOutputValue)
    {
        previousInput = previousInputValue;
        previousOutput = previousOutputValue;
    }

    // The whole state (volts, amperes), to be put back later with setState.
    struct State
    {
        double previousInput;
        double previousOutput;
        double current;
    };
    State getState() const { return {previousInput, previousOutput, current}; }
    void setState(const State& state)
    {
        previousInput = state.previousInput;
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
    double kBE;            // R C fs / (R C fs + 1)
    double previousInput;  // V
    double previousOutput; // V
    double current;        // A, through R at the last trapezoidal step
    double R;              // ohms
    double invR;           // siemens
    double C;              // farads
    double g;              // 2 C fs
    double h;              // R / (2 R C fs + 1)
};
