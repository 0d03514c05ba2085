#include "equaliser/RAD5Filter.h"

#include "equaliser/NetworkArithmetic.h"

#include <mutex>

namespace {

// Lo Boost Frequency: the low resonant branch (201 .. 1027 Hz).
const double kCL[5] = {1.2e-6, 6.8e-7, 3.5e-7, 1.8e-7, 2e-7}; // F
const double kLL[5] = {0.52, 0.42, 0.28, 0.28, 0.12};        // H
// Mid Cut Frequency: the mid resonant branch, with a fixed 270 Ohm (200 Hz .. 7 kHz).
const double kCM[11] = {1.515e-6, 1e-6, 6.8e-7, 3.5e-7, 2.2e-7, 1.8e-7, 1.8e-7, 8.2e-8, 4.7e-8, 3e-8, 1.5e-8}; // F
const double kLM[11] = {0.42, 0.277, 0.145, 0.145, 0.108, 0.061, 0.034, 0.034, 0.034, 0.034, 0.034};          // H
// Hi Boost Frequency: the high resonant branch (1.5 .. 4.9 kHz).
const double kCH[5] = {1.8e-8, 1e-8, 5.9e-9, 3.3e-9, 2.2e-9}; // F
const double kLH[5] = {0.625, 0.625, 0.477, 0.477, 0.477};   // H

constexpr int kLowPositions = 5;
constexpr int kMidPositions = 11;
constexpr int kHighPositions = 5;

// Positions of the selector behind setting index, 0 for the pots.
int positionsOf(int index)
{
    switch (index)
    {
    case 3:
        return kLowPositions;
    case 4:
        return kMidPositions;
    case 5:
        return kHighPositions;
    default:
        return 0;
    }
}

} // namespace

RAD5Filter::RAD5Filter(float sampleRate)
    : FilterWrapper<double, 6, 6>(sampleRate),
      FilterFactorizer<RAD5Filter, double>(1, 0, 0, 1, false, 1000.0)
{
    coefficientsChanged = true;
    dewarp = true;
    jumpThreshold = 1.0;
    crossfadePosition = 0.0;
    // 200 ms at the factorizer's initial period (1/44100 s, whatever the rate given): 8820 samples.
    crossfadeLength = static_cast<int>(200.0f / (samplePeriod * 1000.0f));
    crossfadeMode = 2;
    stateMode = 2;
    updateCoefficients();
    factorize();
}

RAD5Filter::~RAD5Filter() = default;

void RAD5Filter::setParameter(int index, float value)
{
    bool recompute = true;
    {
        SettingsLock lock(*this);
        if (index == 1)
            value = NetworkSettings::risingTaper(value);
        const int positions = positionsOf(index);
        // The new value counts before it is clamped, so a value out of range may recompute what it does not
        // change.
        if (positions > 0)
            recompute = NetworkSettings::selectorPosition(parameters[index], positions) !=
                        NetworkSettings::selectorPosition(value, positions);
        parameters[index] = value;
        for (int i = 0; i < 6; ++i)
            parameters[i] = NetworkSettings::clamp(parameters[i]);
        if (recompute)
            computeCoefficients();
    }
    if (recompute)
        coefficientsChanged = true;
}

void RAD5Filter::setSampleRate(float sampleRate)
{
    FilterWrapper<double, 6, 6>::setSampleRate(sampleRate);
    coefficientsChanged = true;
}

void RAD5Filter::updateCoefficients()
{
    std::lock_guard<std::mutex> lock(mutex);
    computeCoefficients();
}

void RAD5Filter::computeCoefficients()
{
    const float s0 = parameters[0];
    const float s1 = parameters[1];
    const float s2 = parameters[2];

    // Pot legs (Ohm): the factors in single precision, the products and second legs in double, so that the two
    // legs of each pot add up to its value. Mid Cut goes through the rising taper once more here.
    const double RLa = 2500.0 * static_cast<double>(1.0f - s0);
    const double RLb = 2500.0 - RLa;
    const float m = (-5.5f * s1) / (4.5f * s1 + 1.0f) + 1.0f;
    const double RMa = 2500.0 * static_cast<double>(m);
    const double RMb = 2500.0 - RMa;
    const double RHa = 10000.0 * static_cast<double>(1.0f - s2);
    const double RHb = 10000.0 - RHa;

    const int low = NetworkSettings::selectorPosition(parameters[3], kLowPositions);
    const int mid = NetworkSettings::selectorPosition(parameters[4], kMidPositions);
    const int high = NetworkSettings::selectorPosition(parameters[5], kHighPositions);
    const double CL = kCL[low], LL = kLL[low];
    const double CM = kCM[mid], LM = kLM[mid];
    const double CH = kCH[high], LH = kLH[high];

    // Z1 = NL/PL, Z4 = PM/DM, Z5 = NH/PH.
    const SPolynomial PL(1.0, CL * RLb, LL * CL);
    const SPolynomial NL = RLa * PL + RLb * SPolynomial(1.0, 0.0, LL * CL);
    const SPolynomial PH(1.0, CH * RHb, LH * CH);
    const SPolynomial NH = RHa * PH + RHb * SPolynomial(1.0, 0.0, LH * CH);
    const SPolynomial QM(1.0, 270.0 * CM, LM * CM);
    const SPolynomial DM = SPolynomial(0.0, CM * RMb) + QM;
    const SPolynomial PM = SPolynomial(0.0, CM * RMa * RMb) + (RMa + RMb) * QM;
    // The output arm Z5 + 5100 is TB/PH; node B sees Z4 in parallel with it, PM TB / SB.
    const SPolynomial TB = 5100.0 * PH + NH;
    const SPolynomial SB = PM * PH + TB * DM;

    const SPolynomial N = 5100000.0 * (PL * PH * PM);
    const SPolynomial D = 1000.0 * PL * (PM * TB + 510.0 * SB) + NL * (1510.0 * SB + PM * TB);

    N.copyTo(transferFunction.analogNum, 6);
    D.copyTo(transferFunction.analogDen, 6);
}
