/*
 * Keeps the high-pass's derived coefficients in step with R, C and fs: the constructor and every
 * setter end with updateCoefficient.
 */
#include "pedals/shared/AnalogHPF.h"

AnalogHPF::AnalogHPF(double R_, double C_, double sampleRate)
    : fs(sampleRate), kBE(0.0), previousInput(0.0), previousOutput(0.0), current(0.0), R(R_), invR(1.0 / R_),
      C(C_), g(0.0), h(0.0)
{
    updateCoefficient();
}

void AnalogHPF::setResistorAndCapacitor(double newR, double newC)
{
    R = newR;
    invR = 1.0 / newR;
    C = newC;
    updateCoefficient();
}

void AnalogHPF::setSampleRate(double sampleRate)
{
    fs = sampleRate;
    updateCoefficient();
}

void AnalogHPF::updateCoefficient()
{
    // With R 1 kΩ, C 1 µF and fs 48 kHz, rcfs is 48, so kBE is 48/49.
    const double rcfs = R * C * fs;
    kBE = rcfs / (rcfs + 1.0);
    g = 2.0 * C * fs;
    h = R / (2.0 * rcfs + 1.0);
}
