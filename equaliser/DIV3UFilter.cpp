#include "equaliser/DIV3UFilter.h"

#include "equaliser/NetworkArithmetic.h"

#include <climits>
#include <cmath>
#include <mutex>

namespace {

constexpr int kSteps = 11;

// The component values are the single-precision numbers nearest to the marked values, widened, except the
// low-pass capacitors of steps 1 and 10, which are the nearest doubles.
// High-pass T: series capacitors Chp and shunt inductor Lhp (corners "out", 50 Hz .. 1970 Hz).
const double kChp[kSteps] = {double(1.3e-7f),  double(6.15e-6f), double(4.15e-6f), double(3.15e-6f),
                             double(2.15e-6f), double(1.15e-6f), double(6.5e-7f),  double(4e-7f),
                             double(3e-7f),    double(2e-7f),    double(1.5e-7f)}; // F
const double kLhp[kSteps] = {double(0.02f),  double(0.8f),   double(0.5f),   double(0.39f),
                             double(0.26f),  double(0.17f),  double(0.078f), double(0.056f),
                             double(0.042f), double(0.028f), double(0.021f)}; // H
// Low-pass T: shunt capacitor Clp and series inductors Llp (corners 1630 Hz .. 36.6 kHz).
const double kClp[kSteps] = {double(2.8e-7f), 2.42e-7,         double(1.5e-7f), double(1.22e-7f),
                             double(1e-7f),   double(8.8e-8f), double(6.1e-8f), double(5e-8f),
                             double(4.4e-8f), double(3.5e-8f), 1.95e-8}; // F
const double kLlp[kSteps] = {double(0.08f),   double(0.052f), double(0.039f), double(0.026f),
                             double(0.02f),   double(0.016f), double(0.013f), double(0.01f),
                             double(0.008f),  double(0.0065f), double(0.001625f)}; // H

int stepOf(float setting)
{
    return NetworkSettings::selectorPosition(setting, kSteps);
}

} // namespace

DIV3UFilter::DIV3UFilter(float sampleRate)
    : FilterWrapper<double, 6, 2>(sampleRate),
      FilterFactorizer<DIV3UFilter, double>(1, 0, 0, 1, false, 1000.0)
{
    dewarp = true;
    coefficientsChanged = true;
    jumpThreshold = 1.0;
    crossfadePosition = 0.0;
    // 20 ms at the factorizer's initial period (1/44100 s, whatever the rate given): 882 samples.
    crossfadeLength = static_cast<int>(20.0f / (samplePeriod * 1000.0f));
    crossfadeMode = 2;
    stateMode = 0;
    updateCoefficients();
    factorize();
}

DIV3UFilter::~DIV3UFilter() = default;

void DIV3UFilter::setParameter(int index, float value)
{
    bool changed;
    {
        SettingsLock lock(*this);
        changed = stepOf(parameters[index]) != stepOf(value);
        parameters[index] = value;
        for (int i = 0; i < 2; ++i)
            parameters[i] = NetworkSettings::clamp(parameters[i]);
        if (changed)
            computeCoefficients();
    }
    if (changed)
        coefficientsChanged = true;
}

void DIV3UFilter::setSampleRate(float sampleRate)
{
    // A rate that is not a positive number would leave the fade without a duration for every later rate.
    if (!(sampleRate > 0.0f) || !std::isfinite(sampleRate))
        return;
    FilterWrapper<double, 6, 2>::setSampleRate(sampleRate);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The fade's duration in ms at the rate it was computed for, then its length at the new rate.
        const float milliseconds = static_cast<float>(static_cast<long long>(crossfadeLength) * 1000) * samplePeriod;
        const double samples = static_cast<double>(sampleRate) * milliseconds / 1000.0;
        crossfadeLength = samples < static_cast<double>(INT_MAX) ? static_cast<int>(samples) : INT_MAX;
        samplePeriod = 1.0f / sampleRate;
    }
    coefficientsChanged = true;
}

void DIV3UFilter::updateCoefficients()
{
    std::lock_guard<std::mutex> lock(mutex);
    computeCoefficients();
}

void DIV3UFilter::computeCoefficients()
{
    const int p = stepOf(parameters[0]);
    const int q = stepOf(parameters[1]);
    const double Clp = kClp[q];
    const double Llp = kLlp[q];
    double* num = transferFunction.analogNum;
    double* den = transferFunction.analogDen;

    // Two-tree sums of the network (the source's and the load's 500 Ohm included).
    if (p == 0)
    {
        // High-pass out: the low-pass T alone, third order.
        const double n[7] = {500.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        const double d[7] = {1000.0, 250000.0 * Clp + 2.0 * Llp, 1000.0 * Clp * Llp, Clp * Llp * Llp, 0.0, 0.0, 0.0};
        for (int k = 0; k < 7; ++k)
        {
            num[k] = n[k];
            den[k] = d[k];
        }
        return;
    }
    const double Chp = kChp[p];
    const double Lhp = kLhp[p];
    const double C2 = Chp * Chp;
    const double L = Lhp + Llp;
    for (int k = 0; k < 7; ++k)
        num[k] = 0.0;
    num[3] = 500.0 * C2 * Lhp;
    den[0] = 1.0;
    den[1] = 1000.0 * Chp + 500.0 * Clp;
    den[2] = 250000.0 * C2 + 250000.0 * Chp * Clp + 2.0 * Chp * Lhp + 2.0 * Chp * Llp + Clp * Llp;
    den[3] = 1000.0 * C2 * L + 1000.0 * Chp * Clp * L;
    den[4] = 250000.0 * C2 * Clp * L + 2.0 * C2 * Lhp * Llp + 2.0 * Chp * Clp * Lhp * Llp + Chp * Clp * Llp * Llp;
    den[5] = 1000.0 * C2 * Clp * Lhp * Llp + 500.0 * C2 * Clp * Llp * Llp;
    den[6] = C2 * Clp * Lhp * Llp * Llp;
}

bool DIV3UFilter::isBypassed()
{
    SettingsLock lock(*this);
    return stepOf(parameters[0]) == 0 && stepOf(parameters[1]) == kSteps - 1;
}

void DIV3UFilter::getHighPassComponents(double& capacitance1, double& capacitance2, double& inductance)
{
    std::lock_guard<std::mutex> lock(mutex);
    const int p = stepOf(parameters[0]);
    capacitance1 = capacitance2 = kChp[p];
    inductance = kLhp[p];
}

void DIV3UFilter::getLowPassComponents(double& capacitance, double& inductance1, double& inductance2)
{
    std::lock_guard<std::mutex> lock(mutex);
    const int q = stepOf(parameters[1]);
    capacitance = kClp[q];
    inductance1 = inductance2 = kLlp[q];
}
