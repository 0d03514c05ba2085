/*
 * Keeps alpha in step with the cut-off and sample rate. Each setter recomputes alpha but leaves
 * the memories, so the filter runs on without a reset.
 */
#include "src/filters/DCFilter.h"

DCFilter::DCFilter() : DCFilter(1.0, 44100.0) {}

DCFilter::DCFilter(double cutoffHz, double rate)
    : alpha(0.0), cutoff(cutoffHz), sampleRate(rate), x1(0.0), y1(0.0)
{
    updateCoefficient();
}

void DCFilter::setSampleRate(double fs)
{
    sampleRate = fs;
    updateCoefficient();
}

void DCFilter::setFrequency(double hz)
{
    cutoff = hz;
    updateCoefficient();
}

void DCFilter::updateCoefficient()
{
    // RC high-pass: time constant RC = 1 / (2 pi fc), in samples k = RC * fs.
    const double twoPi = 6.283185307179586;
    const double RC = 1.0 / (twoPi * cutoff);
    const double k = RC * sampleRate;
    // Example: 1 Hz at 44100 Hz gives k ≈ 7018.8 and alpha ≈ 0.99986.
    alpha = k / (1.0 + k);
}

void DCFilter::setMemory(double x1_, double y1_)
{
    x1 = x1_;
    y1 = y1_;
}

void DCFilter::resetMemory()
{
    x1 = 0.0;
    y1 = 0.0;
}

void DCFilter::process(const double* in, double* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = process(in[i]);
}
