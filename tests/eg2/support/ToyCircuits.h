#pragma once

#include "src/filters/FilterFactorizer.h"
#include "src/filters/FilterWrapper.h"
#include "tests/eg2/support/Expansion.h"

#include <complex>
#include <vector>

namespace eg2test
{
// Runs one sample through a cascade of sections in index order.
inline double runCascade(BaseFilter* const* sections, int count, double x)
{
    for (int s = 0; s < count; ++s)
        x = sections[s]->process(x);
    return x;
}

// Digital response of a cascade at the normalised angle w (rad/sample).
inline std::complex<double> cascadeResponse(BaseFilter* const* sections, int count, double w)
{
    std::complex<double> h(1.0, 0.0);
    for (int s = 0; s < count; ++s)
    {
        const BaseFilter& f = *sections[s];
        h *= digitalResponse(std::vector<double>(f.a, f.a + f.order + 1), std::vector<double>(f.b, f.b + f.order + 1), w);
    }
    return h;
}

// Stores three settings and recomputes the model's coefficients.
template <class Model>
void storeSettings(Model& model, double s0, double s1, double s2)
{
    model.settings[0] = s0;
    model.settings[1] = s1;
    model.settings[2] = s2;
    model.updateCoefficients();
}

// Toy order-5 circuit: three buffered stages and a gain.
//   stage 1, high-pass: series C1, shunt R1 (R1 scaled by setting 0);
//   stage 2, notch: series R2 (setting 1), then L2 in series with C2 to ground, output across them;
//   stage 3, low-pass: series R3 (setting 2) and L3, shunt C3.
// The damping resistors move poles between real and complex, which changes the section
// structure of the factorised cascade.
class ToyFive : public FilterWrapper<5, 3>, public FilterFactorizer<ToyFive>
{
public:
    double gain;
    double C1 = 330e-9, L2 = 0.1, C2 = 253.3e-9, L3 = 10e-3, C3 = 100e-9;

    ToyFive(double fs, double stageGain, double s0, double s1, double s2, int association = 1, int state = 0)
        : FilterWrapper<5, 3>(fs), gain(stageGain)
    {
        associationMode = association;
        stateMode = state;
        storeSettings(*this, s0, s1, s2);
        factorize();
    }

    double R1() const { return 2e3 + 20e3 * settings[0]; }
    double R2() const { return 50.0 + 2000.0 * settings[1]; }
    double R3() const { return 50.0 + 2000.0 * settings[2]; }

    void setSettings(double s0, double s1, double s2)
    {
        storeSettings(*this, s0, s1, s2);
        changed = true;
    }

    void setSampleRate(double fs) override
    {
        sampleRate = fs;
        updateCoefficients();
        changed = true;
    }

    void updateCoefficients() override
    {
        const std::vector<double> n = multiply({0.0, gain * R1() * C1}, {1.0, 0.0, L2 * C2});
        const std::vector<double> d =
            multiply(multiply({1.0, R1() * C1}, {1.0, R2() * C2, L2 * C2}), {1.0, R3() * C3, L3 * C3});
        for (int k = 0; k <= 5; ++k)
        {
            analogNum[k] = k < static_cast<int>(n.size()) ? n[k] : 0.0;
            analogDen[k] = d[k];
        }
    }

    // The circuit's response at the angular frequency w (rad/s), from its impedances.
    std::complex<double> analogueResponse(double w) const
    {
        const std::complex<double> jw(0.0, w);
        const std::complex<double> zC1 = 1.0 / (jw * C1), zL2 = jw * L2, zC2 = 1.0 / (jw * C2);
        const std::complex<double> zL3 = jw * L3, zC3 = 1.0 / (jw * C3);
        const std::complex<double> h1 = R1() / (R1() + zC1);
        const std::complex<double> h2 = (zL2 + zC2) / (R2() + zL2 + zC2);
        const std::complex<double> h3 = zC3 / (R3() + zL3 + zC3);
        return gain * h1 * h2 * h3;
    }
};

// Toy order-6 circuit for timing: the order-5 circuit with a second high-pass stage.
class ToySix : public FilterWrapper<6, 3>, public FilterFactorizer<ToySix>
{
public:
    ToySix(double fs, double s0, double s1, double s2) : FilterWrapper<6, 3>(fs)
    {
        storeSettings(*this, s0, s1, s2);
        factorize();
    }

    void setSettings(double s0, double s1, double s2)
    {
        storeSettings(*this, s0, s1, s2);
        changed = true;
    }

    void updateCoefficients() override
    {
        const double R1 = 2e3 + 20e3 * settings[0], C1 = 330e-9;
        const double R2 = 50.0 + 2000.0 * settings[1], L2 = 0.1, C2 = 253.3e-9;
        const double R3 = 50.0 + 2000.0 * settings[2], L3 = 10e-3, C3 = 100e-9;
        const double R4 = 47e3, C4 = 22e-9;
        const std::vector<double> n = multiply(multiply({0.0, R1 * C1}, {0.0, R4 * C4}), {1.0, 0.0, L2 * C2});
        const std::vector<double> d = multiply(multiply(multiply({1.0, R1 * C1}, {1.0, R4 * C4}), {1.0, R2 * C2, L2 * C2}),
                                               {1.0, R3 * C3, L3 * C3});
        for (int k = 0; k <= 6; ++k)
        {
            analogNum[k] = k < static_cast<int>(n.size()) ? n[k] : 0.0;
            analogDen[k] = d[k];
        }
    }
};
} // namespace eg2test
