#include "pedals/ferrick/FRCK.h"

#include "pedals/ferrick/Booster.h"
#include "pedals/ferrick/FRCKBuffers.h"
#include "pedals/ferrick/FRCKToneLevelCircuit.h"
#include "pedals/shared/AnalogHPF.h"
#include "pedals/shared/DiodeClippingOpAmpStage.h"
#include "src/utils/MathUtils.h"

namespace
{
// The clipping stage runs at the channel rate as it reads in single precision.
double singlePrecisionRate(double fs)
{
    return static_cast<double>(static_cast<float>(fs));
}
} // namespace

FRCK::FRCK(double sampleRate)
    : fs(sampleRate), boostOn(false), inputBuffer(new FRCKInputBuffer(sampleRate)),
      clipper(new DiodeClippingOpAmpStage(gainResistorMin, groundLegResistor, groundLegCapacitor, feedbackCapacitor,
                                          singlePrecisionRate(sampleRate))),
      toneLevelSweep(new FRCKToneLevelCircuit(sampleRate)), outputBuffer(new FRCKOutputBuffer(sampleRate)),
      booster(new Booster(sampleRate)), coupling(new AnalogHPF(couplingResistor, couplingCapacitor, sampleRate))
{
    coupling->setState(bias, 0.0);
}

FRCK::~FRCK()
{
    delete inputBuffer;
    delete clipper;
    delete toneLevelSweep;
    delete outputBuffer;
    delete booster;
    delete coupling;
}

double FRCK::process(double x)
{
    const double clipped = clipper->process(coupling->processTrapezoidal(inputBuffer->process(x)));
    const double buffered = outputBuffer->process(toneLevelSweep->process(clipped) + bias);
    return boostOn.load(std::memory_order_relaxed) ? booster->process(buffered) : buffered;
}

void FRCK::setParameterDrive(float v)
{
    // The log taper (a = 5.5) written out: the effect hands over values in 0..1.
    clipper->setGainResistor(MathUtils::Curves::logTaper(v, 5.5) * drivePotentiometer + gainResistorMin);
}

void FRCK::setParameterToneLevelSweep(float sweep, float tone, float level)
{
    clipper->setHPFRes((1.0 - sweep) * 5000.0 + 2000.0);
    toneLevelSweep->setSettings(1.0 - sweep, tone, level);
}

void FRCK::setParameterBoost(float v)
{
    boostOn.store(v >= 0.5f, std::memory_order_relaxed);
}

void FRCK::setParameterBoostLevel(float v)
{
    booster->setLevel(v);
}

void FRCK::resetFilters()
{
    inputBuffer->resetFilters();
    clipper->resetFilters();
    toneLevelSweep->tdfii.resetMemory();
    outputBuffer->resetFilters();
    booster->resetFilters();
    // A fresh high-pass also clears its stored current, which setState keeps: after a NaN
    // it would hold NaN and keep every later sample NaN.
    *coupling = AnalogHPF(couplingResistor, couplingCapacitor, fs);
    coupling->setState(bias, 0.0);
}

void FRCK::setSampleRate(double sampleRate)
{
    fs = sampleRate;
    inputBuffer->setSampleRate(sampleRate);
    clipper->setSampleRate(singlePrecisionRate(sampleRate));
    toneLevelSweep->setSampleRate(sampleRate);
    outputBuffer->setSampleRate(sampleRate);
    booster->setSampleRate(sampleRate);
    coupling->setSampleRate(sampleRate);
    resetFilters();
}
