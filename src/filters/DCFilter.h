#pragma once

// One-pole RC high-pass (DC blocker), discretised with a backward
// difference: y = alpha * (x - x1 + y1). DC is removed; the gain at high
// frequencies is alpha.
class DCFilter
{
public:
    // Cut-off 1 Hz at 44100 Hz, memories zero.
    DCFilter();
    // Cut-off in Hz at the given sample rate in Hz, memories zero.
    DCFilter(double cutoffHz, double sampleRate);

    // Stores the sample rate (Hz) and recomputes alpha; memories stay.
    void setSampleRate(double fs);
    // Stores the cut-off (Hz) and recomputes alpha; memories stay.
    void setFrequency(double hz);
    // Recomputes alpha from the stored cut-off and rate.
    void updateCoefficient();
    // Presets the previous input and output.
    void setMemory(double x1, double y1);
    // Zeroes the previous input and output.
    void resetMemory();

    // One sample (audio thread).
    double process(double x) { return step(x, x1, y1, alpha); }
    // The same step for a double or lanes of doubles (filters side by side), with the memories
    // and alpha held by the caller.
    template <class V>
    static V step(V x, V& x1, V& y1, V alpha)
    {
        const V y = (x - x1 + y1) * alpha;
        x1 = x;
        y1 = y;
        return y;
    }

    // out[i] = process(in[i]) for i = 0 .. n - 1, in order (audio thread).
    void process(const double* in, double* out, int n);

    double alpha;
    double cutoff;     // Hz
    double sampleRate; // Hz
    double x1;
    double y1;
};
