/*
 * Keeps alpha in step with cutoff and sample rate: the constructor and both setters store their
 * inputs and then call updateCoefficient, and none of them touches x1 or y1. The block process
 * runs the one-sample filter in order, so its memory carries across consecutive blocks.
 */
#include "dsp/DCFilter.h"

DCFilter::DCFilter(double cutoffHz, double rate)
    : alpha(0.0), cutoff(cutoffHz), sampleRate(rate), samplePeriod(1.0 / rate), x1(0.0), y1(0.0)
{
    updateCoefficient();
}

void DCFilter::setSampleRate(double rate)
{
    sampleRate = rate;
    samplePeriod = 1.0 / rate;
    updateCoefficient();
}

void DCFilter::setFrequency(double cutoffHz)
{
    cutoff = cutoffHz;
    updateCoefficient();
}

void DCFilter::updateCoefficient()
{
    // k = RC * fs with RC = 1 / (2 pi cutoff).
    const double k = (1.0 / (cutoff * 6.283185307179586)) * sampleRate;
    // Example: a cutoff of 10 Hz at 48000 Hz gives k ≈ 763.94 and alpha ≈ 0.99869; a lower cutoff
    // or a higher rate pushes alpha toward 1.
    alpha = k / (1.0 + k);
}

void DCFilter::resetMemory()
{
    x1 = 0.0;
    y1 = 0.0;
}

void DCFilter::setMemory(double previousInput, double previousOutput)
{
    x1 = previousInput;
    y1 = previousOutput;
}

void DCFilter::process(double* in, double* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = process(in[i]);
}
