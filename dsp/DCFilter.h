#pragma once

// One-pole, one-zero high-pass that removes the constant component of a signal (a DC blocker): the
// discretised RC high-pass y = alpha * (y1 + x - x1) with alpha = RC*fs / (1 + RC*fs), RC = 1 / (2*pi*cutoff).
class DCFilter
{
public:
    // cutoffHz in Hz, sampleRate in Hz; memories start at 0.
    DCFilter(double cutoffHz, double sampleRate);

    // Changes the rate and recomputes the coefficient; the memories stay.
    void setSampleRate(double sampleRate);
    // Changes the cutoff (Hz) and recomputes the coefficient; the memories stay.
    void setFrequency(double cutoffHz);
    // Recomputes alpha from cutoff and sampleRate.
    void updateCoefficient();
    // Clears the previous input and output.
    void resetMemory();
    // Presets the previous input and output.
    void setMemory(double x1, double y1);

    // One sample.
    double process(double x)
    {
        const double y = ((x - x1) + y1) * alpha;
        y1 = y;
        x1 = x;
        return y;
    }

    // n samples in order; in may equal out; nothing happens for n <= 0.
    void process(double* in, double* out, int n);

    double alpha;
    double cutoff;
    double sampleRate;
    double samplePeriod;
    double x1;
    double y1;
};
