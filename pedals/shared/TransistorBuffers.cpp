#include "pedals/shared/TransistorBuffers.h"

#include <algorithm>

#include "pedals/shared/BJTModel.h"
#include "pedals/shared/NewtonRaphson.h"

EmitterFollowerInputBuffer::EmitterFollowerInputBuffer(double sampleRate) : fs(sampleRate)
{
    optimize();
}

void EmitterFollowerInputBuffer::setSampleRate(double sampleRate)
{
    fs = sampleRate;
    optimize();
}

void EmitterFollowerInputBuffer::optimize()
{
    gIn = 2.0 * fs * Cin;
    gOut = 2.0 * fs * Cout;
    const double baseNorm = 1.0 / (Gs * Gb + gIn * (Gs + Gb));
    baseGain = gIn * Gs * baseNorm;
    baseHist = Gs * baseNorm;
    baseBias = bias * Gb * (Gs + gIn) * baseNorm;
    nodeAGain = Gb / Gs;
    outNorm = 1.0 / (gOut + Gl);
}

void EmitterFollowerInputBuffer::resetFilters()
{
    vA1 = bias;
    vE1 = restEmitter;
    x1 = 0.0;
    vO1 = bias;
    iIn1 = 0.0;
    iOut1 = 0.0;
}

double EmitterFollowerInputBuffer::process(double x)
{
    // Base: Cin's companion model feeding Rs, with Rb to the bias; the base current is neglected.
    const double vB = baseGain * (x - x1 + vA1) - baseHist * iIn1 + baseBias;
    const double vA = vB + (vB - bias) * nodeAGain;

    // Output node through Cout's companion model: vO = outOffset + outSlope vE.
    const double vC1 = vE1 - vO1;
    const double outSlope = gOut * outNorm;
    const double outOffset = (-gOut * vC1 - iOut1 + bias * Gl) * outNorm;

    // Emitter balance: current into Re and through Cout/Rl equals the emitter current. The load
    // current is linear in vE, loadSlope vE + loadOffset; the solution lies below vB when the
    // load draws current there, so it draws at most the load current at vE = vB.
    const double loadSlope = Ge + outSlope * Gl;
    const double loadOffset = (outOffset - bias) * Gl;
    const double largestCurrent = std::max(loadSlope * vB + loadOffset, 0.0);
    const double guess = ((-0.001072 * vB + 0.01882) * vB + 0.8821) * vB - 0.3925;
    const double vE = NewtonRaphson::solve(
        guess,
        [&](double& e, double& F, double& dF) {
            double Ie;
            double dIe;
            BJTModel::boundedEmitterCurrent(vB, largestCurrent, e, Ie, dIe);
            F = loadSlope * e + loadOffset - Ie;
            dF = loadSlope - dIe;
        },
        newtonSteps);
    const double vO = outOffset + outSlope * vE;

    iIn1 = gIn * ((x - vA) - (x1 - vA1)) - iIn1;
    iOut1 = gOut * ((vE - vO) - (vE1 - vO1)) - iOut1;
    vE1 = vE;
    vA1 = vA;
    x1 = x;
    vO1 = vO;
    return vO;
}

EmitterFollowerOutputBuffer::EmitterFollowerOutputBuffer(double sampleRate) : fs(sampleRate)
{
    optimize();
}

void EmitterFollowerOutputBuffer::setSampleRate(double sampleRate)
{
    fs = sampleRate;
    optimize();
}

void EmitterFollowerOutputBuffer::optimize()
{
    gCo = 2.0 * fs * Co;
    const double outNorm = 1.0 / (Gs * Gl + gCo * (Gs + Gl));
    outGain = gCo * Gs * outNorm;
    outHist = Gs * outNorm;
    GlOverGs = Gl / Gs;
}

void EmitterFollowerOutputBuffer::resetFilters()
{
    vM1 = restEmitter;
    vO1 = 0.0;
    iC1 = 0.0;
}

double EmitterFollowerOutputBuffer::process(double x)
{
    // Output node through Rs and Co's companion model: vO = outOffset + outGain vE.
    const double vC1 = vM1 - vO1;
    const double outOffset = -outGain * vC1 - outHist * iC1;

    // Emitter balance: current into Re and through Rs, Co and Rl equals the emitter current. The
    // load current is linear in vE; the solution draws at most the load current at vE = x.
    const double loadSlope = Ge + outGain * Gl;
    const double loadOffset = outOffset * Gl;
    const double largestCurrent = std::max(loadSlope * x + loadOffset, 0.0);
    const double guess = ((-0.001114 * x + 0.01836) * x + 0.8893) * x - 0.4114;
    const double vE = NewtonRaphson::solve(
        guess,
        [&](double& e, double& F, double& dF) {
            double Ie;
            double dIe;
            BJTModel::boundedEmitterCurrent(x, largestCurrent, e, Ie, dIe);
            F = loadSlope * e + loadOffset - Ie;
            dF = loadSlope - dIe;
        },
        newtonSteps);
    const double vO = outOffset + outGain * vE;
    const double vM = vE - vO * GlOverGs;

    iC1 = gCo * ((vM - vO) - (vM1 - vO1)) - iC1;
    vM1 = vM;
    vO1 = vO;
    return vO;
}
