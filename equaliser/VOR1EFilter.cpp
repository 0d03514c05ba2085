#include "equaliser/VOR1EFilter.h"

#include "equaliser/NetworkArithmetic.h"

#include <mutex>

namespace {

// Hi Boost Frequency: the resonant branch's capacitor and inductor (resonance 3.1 .. 22.6 kHz).
const double kCb[7] = {1.5e-8, 1.5e-8, 1e-8, 1e-8, 6.8e-9, 6.8e-9, 3.3e-9}; // F
const double kLb[7] = {0.175, 0.1, 0.09, 0.065, 0.035, 0.023, 0.015};      // H
// Hi Cut Frequency: the capacitor in series with R75.
const double kChc[6] = {1.94e-7, 1.47e-7, 1.15e-7, 9.4e-8, 6.9e-8, 4.7e-8}; // F
// Lo Frequency: Cla across the Lo Cut resistance, Clb across the Lo Boost resistance.
const double kCla[6] = {1e-7, 4.7e-8, 3.3e-8, 2.2e-8, 1.5e-8, 1e-8};      // F
const double kClb[6] = {2.2e-6, 1e-6, 6.8e-7, 4.7e-7, 3.3e-7, 2.2e-7};    // F

// Fixed resistors (Ohm).
constexpr double kRw = 1.0;         // winding resistance of Lb
constexpr double kR75 = 75.0;       // in series with Chc
constexpr double kRs = 1000.01;     // series resistor towards the Lo Cut stage
constexpr double kRt = 10000.01;    // Rt1 (OUT-GND) and Rt2 (OUT-P)

} // namespace

VOR1EFilter::VOR1EFilter(float sampleRate)
    : FilterWrapper<double, 5, 8>(sampleRate),
      FilterFactorizer<VOR1EFilter, double>(1, 0, 0, 1, false, 1000.0)
{
    dewarp = true;
    coefficientsChanged = true;
    updateCoefficients();
    factorize();
}

VOR1EFilter::~VOR1EFilter() = default;

void VOR1EFilter::setParameter(int index, float value)
{
    {
        SettingsLock lock(*this);
        float v = value;
        if (index == 1)
            v = NetworkSettings::risingTaper(value);
        else if (index == 5 || index == 6)
            v = NetworkSettings::fallingTaper(value);
        parameters[index] = v;
        for (int i = 0; i < 8; ++i)
            parameters[i] = NetworkSettings::clamp(parameters[i]);
        computeCoefficients();
    }
    coefficientsChanged = true;
}

void VOR1EFilter::setSampleRate(float sampleRate)
{
    FilterWrapper<double, 5, 8>::setSampleRate(sampleRate);
    coefficientsChanged = true;
}

void VOR1EFilter::updateCoefficients()
{
    std::lock_guard<std::mutex> lock(mutex);
    computeCoefficients();
}

VOR1EFilter::Controls VOR1EFilter::controls() const
{
    Controls c;
    c.hiBoost = parameters[0];
    c.hiCut = parameters[1];
    c.hiQ = parameters[4];
    c.loBoost = parameters[5];
    c.loCut = parameters[6];
    c.boostFrequency = NetworkSettings::selectorPosition(parameters[2], 7);
    c.cutFrequency = NetworkSettings::selectorPosition(parameters[3], 6);
    c.loFrequency = NetworkSettings::selectorPosition(parameters[7], 6);
    if (dewarp)
    {
        if ((c.cutFrequency == 4 || c.cutFrequency == 5) && c.loFrequency == 4 && c.hiCut < 0.1f)
            c.hiCut = 0.1f;
        if (c.boostFrequency == 6 && c.hiBoost < 0.1f && c.hiQ < 0.5f)
            c.hiQ = 0.5f;
    }
    return c;
}

void VOR1EFilter::computeCoefficients()
{
    const Controls c = controls();
    const double Cb = kCb[c.boostFrequency];
    const double Lb = kLb[c.boostFrequency];
    const double Chc = kChc[c.cutFrequency];
    const double Cla = kCla[c.loFrequency];
    const double Clb = kClb[c.loFrequency];

    // Element values (Ohm): the pot legs' complements in single precision, the legs themselves in double; the
    // variable resistors as single-precision products.
    const double Rhb1 = static_cast<double>(1.0f - c.hiBoost) * 10000.0;
    const double Rhb2 = static_cast<double>(c.hiBoost) * 10000.0;
    const double Rhc1 = static_cast<double>(1.0f - c.hiCut) * 1000.0;
    const double Rhc2 = static_cast<double>(c.hiCut) * 1000.0;
    const double Rq = static_cast<double>(c.hiQ * 2200.0f);
    const double Rlb = static_cast<double>(c.loBoost * 10000.0f);
    const double Rlc = static_cast<double>(c.loCut * 100000.0f);

    // The six composite branches, each impedance N/P:
    // Z1, IN(=GND)-O: Rhb1 in series with (Rhb2 parallel to Rw + Rq + s Lb + 1/(s Cb)).
    const SPolynomial Fb(1.0, Cb * (kRw + Rq), Lb * Cb);
    const SPolynomial P1 = Fb + SPolynomial(0.0, Cb * Rhb2);
    const SPolynomial N1 = Rhb1 * P1 + Rhb2 * Fb;
    // Z2, O-P: Rhc1 in series with (Rhc2 parallel to R75 + 1/(s Chc)).
    const SPolynomial P2(1.0, Chc * (kR75 + Rhc2));
    const SPolynomial N2 = Rhc1 * P2 + Rhc2 * SPolynomial(1.0, Chc * kR75);
    // Z3, O-OUT: Rs in series with (Rlc parallel to Cla).
    const SPolynomial P3(1.0, Cla * Rlc);
    const SPolynomial N3 = kRs * P3 + SPolynomial(Rlc);
    // Z4, OUT-GND: Rt1; Z5, OUT-P: Rt2.
    const SPolynomial P4(1.0), N4(kRt), P5(1.0), N5(kRt);
    // Z6, P-GND: Rlb parallel to Clb.
    const SPolynomial P6(1.0, Clb * Rlb);
    const SPolynomial N6(Rlb);

    // Numerator: the two-trees that hold OUT with IN.
    const SPolynomial N =
        P1 * (P2 * P3 * N4 * N5 * N6 + P3 * N2 * N4 * N6 + P2 * N3 * N4 * N6 + P3 * P6 * N2 * N4 * N5);

    // Denominator: with IN joined to GND the six branches join GND, O, OUT and P pairwise; every spanning tree
    // (three branches that are not one of the four triangles) contributes its branches' P times the other
    // branches' N.
    const SPolynomial* P[6] = {&P1, &P2, &P3, &P4, &P5, &P6};
    const SPolynomial* Nb[6] = {&N1, &N2, &N3, &N4, &N5, &N6};
    const int triangles[4][3] = {{0, 2, 3}, {0, 1, 5}, {3, 4, 5}, {1, 2, 4}};
    SPolynomial D;
    for (int a = 0; a < 6; ++a)
        for (int b = a + 1; b < 6; ++b)
            for (int t = b + 1; t < 6; ++t)
            {
                bool triangle = false;
                for (const auto& tri : triangles)
                    triangle = triangle || (tri[0] == a && tri[1] == b && tri[2] == t);
                if (triangle)
                    continue;
                SPolynomial term = *P[a] * *P[b] * *P[t];
                for (int k = 0; k < 6; ++k)
                    if (k != a && k != b && k != t)
                        term = term * *Nb[k];
                D = D + term;
            }

    N.copyTo(transferFunction.analogNum, 5);
    D.copyTo(transferFunction.analogDen, 5);
}

float VOR1EFilter::getSetting(int index)
{
    std::lock_guard<std::mutex> lock(mutex);
    const Controls c = controls();
    if (index == 1)
        return c.hiCut;
    if (index == 4)
        return c.hiQ;
    return parameters[index];
}

void VOR1EFilter::getBoostFrequencyComponents(double& capacitance, double& inductance)
{
    std::lock_guard<std::mutex> lock(mutex);
    const int position = controls().boostFrequency;
    capacitance = kCb[position];
    inductance = kLb[position];
}

void VOR1EFilter::getHiCutCapacitance(double& capacitance)
{
    std::lock_guard<std::mutex> lock(mutex);
    capacitance = kChc[controls().cutFrequency];
}

void VOR1EFilter::getLoFrequencyCapacitances(double& cutCapacitance, double& boostCapacitance)
{
    std::lock_guard<std::mutex> lock(mutex);
    const int position = controls().loFrequency;
    cutCapacitance = kCla[position];
    boostCapacitance = kClb[position];
}
