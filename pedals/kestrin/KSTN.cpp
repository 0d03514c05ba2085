#include "pedals/kestrin/KSTN.h"

#include "src/utils/MathUtils.h"

KSTN::KSTN(double sampleRate)
    : fs(sampleRate), inputBufferOn(true), outputBufferOn(true), inputBuffer(sampleRate),
      clipper(gainResistorMin, groundLegResistor, groundLegCapacitor, feedbackCapacitor, sampleRate,
              DiodeClippingOpAmpStage::railLimitedEstimate),
      toneLevel(sampleRate), outputBuffer(sampleRate), coupling(couplingResistor, couplingCapacitor, sampleRate)
{
    coupling.setState(bias, 0.0);
}

double KSTN::process(double x)
{
    double v = x;
    if (inputBufferOn.load(std::memory_order_relaxed))
        v = coupling.processBackwardEuler(inputBuffer.process(v));
    v = toneLevel.process(clipper.process(v));
    if (outputBufferOn.load(std::memory_order_relaxed))
        v = outputBuffer.process(v + bias);
    return v;
}

void KSTN::processBlock(const double* in, double* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = process(in[i]);
}

void KSTN::setParameterDrive(float v)
{
    clipper.setGainResistor(gainResistorMin + drivePotentiometer * MathUtils::Curves::scaleToLog(v, 5.5));
}

void KSTN::setParameterToneLevel(float tone, float level)
{
    toneLevel.setSettings(tone, level);
}

void KSTN::setParameterClippingType(float v)
{
    clipper.setClippingType(v >= 0.5f ? DiodeClippingOpAmpStage::asymmetric : DiodeClippingOpAmpStage::symmetric);
}

void KSTN::setParameterFatMode(float v)
{
    clipper.setHPFCap(v >= 0.5f ? fatCapacitor : groundLegCapacitor);
}

void KSTN::setParameterInputBuffer(float v)
{
    inputBufferOn.store(!(v < 0.5f), std::memory_order_relaxed);
}

void KSTN::setParameterOutputBuffer(float v)
{
    outputBufferOn.store(!(v < 0.5f), std::memory_order_relaxed);
}

void KSTN::resetFilters()
{
    inputBuffer.resetFilters();
    clipper.resetFilters();
    toneLevel.resetFilters();
    outputBuffer.resetFilters();
    // A fresh high-pass is at rest in every state value, its stored current included.
    coupling = AnalogHPF(couplingResistor, couplingCapacitor, fs);
    coupling.setState(bias, 0.0);
}

void KSTN::setSampleRate(double sampleRate)
{
    fs = sampleRate;
    inputBuffer.setSampleRate(sampleRate);
    clipper.setSampleRate(sampleRate);
    toneLevel.setSampleRate(sampleRate);
    outputBuffer.setSampleRate(sampleRate);
    coupling.setSampleRate(sampleRate);
    resetFilters();
}
