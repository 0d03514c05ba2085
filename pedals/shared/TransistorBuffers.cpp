/*
 * Builds and re-rates the two emitter-follower buffers. Each constructor first resets the state,
 * then derives the coefficients. setSampleRate only re-derives the coefficients, so the capacitor
 * histories carry over a rate change. resetFilters sets both companion currents to zero and puts
 * each node at the bias or at the emitter's rest voltage.
 */
#include "pedals/shared/TransistorBuffers.h"

EmitterFollowerInputBuffer::EmitterFollowerInputBuffer(double sampleRate) : fs(sampleRate)
{
    resetFilters();
    optimize();
}

void EmitterFollowerInputBuffer::setSampleRate(double sampleRate)
{
    fs = sampleRate;
    optimize();
}

void EmitterFollowerInputBuffer::optimize()
{
    // Worked example at fs = 48 kHz: gIn = 2·48000·2.7e-8 = 2.592e-3, baseNorm ≈ 1 / 2.599e-6 ≈
    // 384757, so baseGain ≈ 0.997.
    Coefficients<double>& c = coefficients;
    c.gIn = 2.0 * fs * Cin;
    c.gOut = 2.0 * fs * Cout;
    const double baseNorm = 1.0 / (Gs * Gb + c.gIn * (Gs + Gb));
    c.baseGain = c.gIn * Gs * baseNorm;
    c.baseHist = Gs * baseNorm;
    // The numerators of baseGain·4.5 and baseBias sum to 4.5 times baseNorm's denominator. So at
    // rest (x = 0, x1 = 0, vA1 = 4.5, iIn1 = 0), begin's base comes out exactly at the bias.
    c.baseBias = bias * Gb * (Gs + c.gIn) * baseNorm;
    c.nodeAGain = Gb / Gs;
    c.outNorm = 1.0 / (c.gOut + Gl);
    c.outSlope = c.gOut * c.outNorm;
    c.loadSlope = Ge + c.outSlope * Gl;
    c.biasGl = bias * Gl;
    c.Gl = Gl;
}

void EmitterFollowerInputBuffer::resetFilters()
{
    // With the rest values, node A and the output both sit on the bias and Cin and Cout hold no
    // companion current, so silence in gives silence out from the first sample.
    state.vA1 = bias;
    state.vE1 = restEmitter;
    state.x1 = 0.0;
    state.vO1 = bias;
    state.iIn1 = 0.0;
    state.iOut1 = 0.0;
}

EmitterFollowerOutputBuffer::EmitterFollowerOutputBuffer(double sampleRate) : fs(sampleRate)
{
    resetFilters();
    optimize();
}

void EmitterFollowerOutputBuffer::setSampleRate(double sampleRate)
{
    fs = sampleRate;
    optimize();
}

void EmitterFollowerOutputBuffer::optimize()
{
    Coefficients<double>& c = coefficients;
    c.gCo = 2.0 * fs * Co;
    const double outNorm = 1.0 / (Gs * Gl + c.gCo * (Gs + Gl));
    c.outGain = c.gCo * Gs * outNorm;
    c.outHist = Gs * outNorm;
    c.GlOverGs = Gl / Gs;
    c.loadSlope = Ge + c.outGain * Gl;
    c.Gl = Gl;
}

void EmitterFollowerOutputBuffer::resetFilters()
{
    // Co starts charged to the emitter's rest voltage with the output at 0 V, so a base held at
    // 4.5 V produces no step at the output.
    state.vM1 = restEmitter;
    state.vO1 = 0.0;
    state.iC1 = 0.0;
}
