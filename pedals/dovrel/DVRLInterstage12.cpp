/*
 * Models the Gain and Bright network between stages 1 and 2 as a second-order analogue transfer
 * function of the wiper split and bright capacitor, bilinear-transformed into a TDFII filter.
 * setSettings stores targets in atomics and raises changed. smoothParameters, every
 * smoothingPeriod samples, glides the smoothed values towards those targets and recomputes the
 * coefficients through init.
 */
#include "pedals/dovrel/DVRLInterstage12.h"

#include "src/filters/BilinearTransform.h"
#include "src/utils/MathUtils.h"

DVRLInterstage12::DVRLInterstage12(double sourceImpedance_, double potResistance_, double couplingCapacitance_,
                                   double loadCapacitance_, double fs)
    : smoothed{MathUtils::Curves::scaleToLog(0.5, 5.5), 0.0}, couplingCapacitance(couplingCapacitance_),
      brightCapacitance(0.0), loadCapacitance(loadCapacitance_), sourceImpedance(sourceImpedance_),
      brightResistance(brightResistor), potResistance(potResistance_), plateResistance(2200000.0),
      gridLeak(100000.0), seriesResistance(seriesResistor), gridStopperResistance(gridStopper), sampleRate(fs),
      filter(new TDFII(2)), changed(false), targets{{smoothed[gainIndex]}, {smoothed[brightIndex]}},
      sampleCounter(0), smoothingPeriod(DVRLSmoothing::periodFor(fs))
{
}

DVRLInterstage12::DVRLInterstage12(const DVRLInterstage12& other)
    : smoothed{other.smoothed[0], other.smoothed[1]}, couplingCapacitance(other.couplingCapacitance),
      brightCapacitance(other.brightCapacitance), loadCapacitance(other.loadCapacitance),
      sourceImpedance(other.sourceImpedance), brightResistance(other.brightResistance),
      potResistance(other.potResistance), plateResistance(other.plateResistance), gridLeak(other.gridLeak),
      seriesResistance(other.seriesResistance), gridStopperResistance(other.gridStopperResistance),
      sampleRate(other.sampleRate), filter(new TDFII(*other.filter)),
      changed(other.changed.load(std::memory_order_acquire)),
      targets{{other.targets[0].load(std::memory_order_relaxed)}, {other.targets[1].load(std::memory_order_relaxed)}},
      sampleCounter(other.sampleCounter), smoothingPeriod(other.smoothingPeriod)
{
}

DVRLInterstage12::~DVRLInterstage12()
{
    delete filter;
}

void DVRLInterstage12::setSettings(double newGain, double newBright)
{
    using DVRLSmoothing::setTarget;
    // setTarget reports whether a target moved. The release store of changed makes the new targets
    // visible to the audio thread's glide.
    const bool gainMoved = setTarget(
        targets[gainIndex], MathUtils::Curves::scaleToLog(MathUtils::Clipping::clampNormalised(newGain), 5.5));
    const bool brightMoved = setTarget(targets[brightIndex], MathUtils::Clipping::clampNormalised(newBright));
    if (gainMoved || brightMoved)
        changed.store(true, std::memory_order_release);
}

void DVRLInterstage12::smoothParameters()
{
    // At counter 0 the coefficients are recomputed at once. With a period of 32, samples 0, 32, 64
    // and so on glide and recompute, and the others only count.
    if (sampleCounter % smoothingPeriod == 0)
    {
        DVRLSmoothing::glide<2>(changed, smoothed, targets);
        init();
    }
    ++sampleCounter;
}

void DVRLInterstage12::analogCoefficients(double g, double b, double* analogDen, double* analogNum) const
{
    const double Zo = sourceImpedance;
    const double R1 = brightResistance;
    const double R2 = seriesResistance;
    const double P = potResistance;
    const double Rs = gridStopperResistance;
    const double Ci = loadCapacitance;
    // Bright at 0 zeroes CbR1, leaving num = [Z2, 0, 0] and a first-order denominator. The DC gain
    // is Z2 / (Zo + R1 + R2 + P) whatever Bright is.
    const double CbR1 = brightCapacitor * b * R1;
    const double Zs = Zo + R2 + (1.0 - g) * P; // source side of the wiper
    const double Z2 = g * P;                   // wiper to ground
    analogNum[0] = Z2;
    analogNum[1] = Z2 * CbR1;
    analogNum[2] = 0.0;
    analogDen[0] = Zo + R1 + R2 + P;
    analogDen[1] = CbR1 * (Zs + Z2) + Ci * (Z2 * (Zs + R1) + Rs * (Zs + R1 + Z2));
    analogDen[2] = CbR1 * Ci * (Z2 * Zs + Rs * (Zs + Z2));
}

void DVRLInterstage12::init()
{
    brightCapacitance = brightCapacitor * smoothed[brightIndex];
    double analogDen[3];
    double analogNum[3];
    analogCoefficients(smoothed[gainIndex], smoothed[brightIndex], analogDen, analogNum);
    double a[3];
    double b[3];
    // Unnormalised: setCoefficients divides both by a[0].
    bilinearTransform(analogDen, analogNum, a, b, 2, false, sampleRate);
    filter->setCoefficients(a, b);
}

void DVRLInterstage12::setSampleRate(double fs)
{
    sampleRate = fs;
    init();
}

// Applies at once, without the glide; the targets stay as they are.
void DVRLInterstage12::setGain(double g)
{
    smoothed[gainIndex] = MathUtils::Curves::scaleToLog(MathUtils::Clipping::clampNormalised(g), 5.5);
    init();
}

void DVRLInterstage12::setBright(double b)
{
    smoothed[brightIndex] = MathUtils::Clipping::clampNormalised(b);
    init();
}

void DVRLInterstage12::resetFilters()
{
    // Clears the filter's state, then recomputes the coefficients from the current smoothed
    // values.
    filter->reset();
    init();
}

DVRLInterstage12::State DVRLInterstage12::saveState() const
{
    const double* s = filter->getState();
    return {{s[0], s[1], s[2]}, smoothed[gainIndex], smoothed[brightIndex], sampleCounter,
            changed.load(std::memory_order_relaxed)};
}

void DVRLInterstage12::restoreState(const State& state)
{
    filter->setState(state.filter);
    smoothed[gainIndex] = state.gain;
    smoothed[brightIndex] = state.bright;
    sampleCounter = state.sampleCounter;
    // The saved glide flag goes back into changed.
    changed.store(state.gliding, std::memory_order_release);
}
