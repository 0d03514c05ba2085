/*
 * Keeps the low-pass's derived coefficients in step with R, C and fs: the constructor and every
 * setter end with updateCoefficient.
 */
#include "pedals/shared/AnalogLPF.h"

AnalogLPF::AnalogLPF(double R_, double C_, double sampleRate)
    : fs(sampleRate), kBE(0.0), previousOutput(0.0), current(0.0), R(R_), invR(1.0 / R_), C(C_), g(0.0), h(0.0)
{
    updateCoefficient();
}

void AnalogLPF::setResistorAndCapacitor(double newR, double newC)
{
    R = newR;
    invR = 1.0 / newR;
    C = newC;
    updateCoefficient();
}

void AnalogLPF::setSampleRate(double sampleRate)
{
    fs = sampleRate;
    updateCoefficient();
}

void AnalogLPF::updateCoefficient()
{
    const double rcfs = R * C * fs;
    // With the same 1 kΩ, 1 µF and 48 kHz, rcfs is 48: kBE is 1/49, g is 96 and h is 1/97.
    kBE = 1.0 / (rcfs + 1.0);
    g = 2.0 * rcfs;
    h = 1.0 / (2.0 * rcfs + 1.0);
}
