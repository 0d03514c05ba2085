#include "pedals/ferrick/Booster.h"

#include <algorithm>

#include "pedals/shared/BJTModel.h"
#include "pedals/shared/NewtonRaphson.h"

Booster::Booster(double sampleRate) : fs(sampleRate)
{
    optimize();
    setLevel(1.0);
}

void Booster::setLevel(double v)
{
    R7 = 1000000.0 * (1.0 - v) + 1.0;
    R8 = 1000000.0 * v + 1.0;
    G7 = 1.0 / R7;
    G8 = 1.0 / R8;
    optimize();
}

void Booster::setSampleRate(double sampleRate)
{
    fs = sampleRate;
    optimize();
}

void Booster::optimize()
{
    g1 = 2.0 * fs * C1;
    g2 = 2.0 * fs * C2;
    invG2 = 1.0 / g2;
    G34 = G3 + G4;
    pNorm = 1.0 / (g1 * G34 + (G1 + G2) * (G34 + g1));
    bNorm = 1.0 / (G34 + g1);
    outNorm = 1.0 / (G6 * (g2 * (G7 + G8) + G7 * G8) + g2 * G7 * G8);
}

void Booster::resetFilters()
{
    vP1 = 0.0;
    vB1 = restBase;
    vC1 = restCollector;
    vW1 = 0.0;
    vE1 = 0.0;
    vE2 = 0.0;
    i1 = 0.0;
    i2 = 0.0;
}

double Booster::process(double x)
{
    // Node P and base together (linear): R1/R2 divider into C1's companion model and the R3/R4 bias.
    const double vP = (g1 * ((vP1 - vB1) * G34 + supply * G4) + x * G1 * (G34 + g1) + i1 * G34) * pNorm;
    const double vB = (g1 * (vB1 - vP1 + vP) - i1 + supply * G4) * bNorm;

    // Emitter: the emitter current flows through R5 alone (base current neglected), so the
    // solution lies between 0 and vB and draws at most max(vB, 0) G5.
    const double largestCurrent = std::max(vB, 0.0) * G5;
    const double vE = NewtonRaphson::solve(
        2.0 * vE1 - vE2,
        [&](double& e, double& F, double& dF) {
            double Ie;
            double dIe;
            BJTModel::boundedEmitterCurrent(vB, largestCurrent, e, Ie, dIe);
            F = e * G5 - Ie;
            dF = G5 - dIe;
        },
        newtonSteps);

    // Collector current G5 vE drawn from R6 and through C2 into the potentiometer.
    const double out = (g2 * G6 * G7 * (supply - vC1 + vW1) - g2 * G7 * G5 * vE - G6 * G7 * i2) * outNorm;
    const double vW = out * (1.0 + R7 * G8);
    const double vC = vW + (vC1 - vW1) + ((vW - out) * G7 + i2) * invG2;

    i1 = g1 * ((vP - vB) - (vP1 - vB1)) - i1;
    i2 = g2 * ((vC - vW) - (vC1 - vW1)) - i2;
    vP1 = vP;
    vB1 = vB;
    vC1 = vC;
    vW1 = vW;
    vE2 = vE1;
    vE1 = vE;
    return out;
}
