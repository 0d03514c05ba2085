#pragma once

// Small circuit models of order 3 to 6 whose analogue transfer functions are known in closed form, for
// testing the factorizer against H(jw) evaluated directly from the model's polynomials; their polynomial
// helpers (product, expansion from roots, evaluation) serve every test of this folder.

#include "dsp/FilterFactorizer.h"

#include <cmath>
#include <complex>
#include <functional>
#include <mutex>
#include <vector>

namespace toy {

using Cx = std::complex<double>;
using Poly = std::vector<double>; // ascending powers

inline Poly multiply(const Poly& a, const Poly& b)
{
    Poly c(a.size() + b.size() - 1, 0.0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j)
            c[i + j] += a[i] * b[j];
    return c;
}

// gain times the product of (s - root); complex roots must come with their conjugates.
inline Poly fromRoots(const std::vector<Cx>& roots, double gain = 1.0)
{
    std::vector<Cx> c{gain};
    for (const Cx& r : roots)
    {
        std::vector<Cx> next(c.size() + 1, 0.0);
        for (size_t j = 0; j < c.size(); ++j)
        {
            next[j + 1] += c[j];
            next[j] -= r * c[j];
        }
        c = next;
    }
    Poly p;
    for (const Cx& v : c)
        p.push_back(v.real());
    return p;
}

inline Cx evaluate(const double* c, int order, Cx x)
{
    Cx v = 0.0;
    for (int k = order; k >= 0; --k)
        v = v * x + c[k];
    return v;
}

// A transfer function built by a model from its normalised parameters (0..1).
struct TransferFunction
{
    Poly num;
    Poly den;
};
using Design = std::function<TransferFunction(const float* parameters)>;

inline double w(double hz)
{
    return 2.0 * M_PI * hz;
}

// Third-order RC ladder of equal sections, tau = 1/(2 pi fc): 1 / (tau^3 s^3 + 5 tau^2 s^2 + 6 tau s + 1).
// Parameter 0 sets fc from 200 Hz to 20 kHz.
inline TransferFunction rcLadder(const float* p)
{
    const double tau = 1.0 / w(200.0 * std::pow(100.0, p[0]));
    return {{1.0}, {1.0, 6.0 * tau, 5.0 * tau * tau, tau * tau * tau}};
}

// Resonance w/Q s / (s^2 + w/Q s + w^2).
inline TransferFunction resonance(double hz, double q)
{
    return {{0.0, w(hz) / q}, {w(hz) * w(hz), w(hz) / q, 1.0}};
}

inline TransferFunction product(const TransferFunction& a, const TransferFunction& b)
{
    return {multiply(a.num, b.num), multiply(a.den, b.den)};
}

// Fourth-order band-pass of two resonances: parameter 0 sets the lower centre (200 Hz .. 2 kHz), parameter 1
// the resonance (Q 0.7 .. 8), parameter 2 the ratio of the centres (1.5 .. 4).
inline TransferFunction resonantBandPass(const float* p)
{
    const double f1 = 200.0 * std::pow(10.0, p[0]);
    const double q = 0.7 + 7.3 * p[1];
    const double ratio = 1.5 + 2.5 * p[2];
    return product(resonance(f1, q), resonance(f1 * ratio, q));
}

// Fifth-order mix: a first-order shelf (s + a)/(s + b), a peaking section and a resonant low-pass.
inline TransferFunction shelfPeakLowPass(const float* p)
{
    const double a = w(100.0 + 900.0 * p[0]);
    const double b = w(300.0);
    const double fp = 500.0 + 5000.0 * p[1];
    const double gain = 0.25 + 3.75 * p[2]; // peak gain
    const double qp = 1.5;
    const TransferFunction shelf{{a, 1.0}, {b, 1.0}};
    const TransferFunction peak{{w(fp) * w(fp), gain * w(fp) / qp, 1.0}, {w(fp) * w(fp), w(fp) / qp, 1.0}};
    const double fl = 6000.0 + 8000.0 * p[3];
    const TransferFunction lowPass{{w(fl) * w(fl)}, {w(fl) * w(fl), w(fl) / 0.9, 1.0}};
    return product(product(shelf, peak), lowPass);
}

// Sixth-order: the resonant band-pass followed by a notch (s^2 + wn^2) / (s^2 + wn/Q s + wn^2).
inline TransferFunction bandPassWithNotch(const float* p)
{
    const double fn = 1000.0 + 9000.0 * p[3];
    const TransferFunction notch{{w(fn) * w(fn), 0.0, 1.0}, {w(fn) * w(fn), w(fn) / 2.0, 1.0}};
    return product(resonantBandPass(p), notch);
}

// Sixth-order with real zeros and poles only: three first-order shelves and a third-order ladder.
inline TransferFunction shelvesAndLadder(const float* p)
{
    TransferFunction t = rcLadder(p);
    const double z1 = w(50.0 + 500.0 * p[1]);
    const double z2 = w(2000.0 + 5000.0 * p[2]);
    const double z3 = w(100.0 + 100.0 * p[3]);
    t = product(t, TransferFunction{{z1, 1.0}, {w(150.0), 1.0}});
    t = product(t, TransferFunction{{z2, 1.0}, {w(4000.0), 1.0}});
    return product(t, TransferFunction{{z3, 1.0}, {w(400.0), 1.0}});
}

inline TransferFunction inverted(TransferFunction t)
{
    for (double& c : t.num)
        c = -c;
    return t;
}

// An inverting band-pass: the resonant band-pass times -1 (negative leading-coefficient ratio).
inline TransferFunction invertingBandPass(const float* p)
{
    return inverted(resonantBandPass(p));
}

// Third-order: a first-order shelf (s + a)/(s + b) whose pole is the lowest, so that it leads the cascade,
// followed by a resonant low-pass. Parameter 0 sets the shelf's zero (500 Hz .. 5 kHz), parameter 1 the
// low-pass corner (3 kHz .. 15 kHz).
inline TransferFunction shelfLowPass(const float* p)
{
    const double a = w(500.0 * std::pow(10.0, p[0]));
    const double fl = 3000.0 + 12000.0 * p[1];
    const TransferFunction shelf{{a, 1.0}, {w(200.0), 1.0}};
    return product(shelf, TransferFunction{{w(fl) * w(fl)}, {w(fl) * w(fl), w(fl) / 0.9, 1.0}});
}

// A model of order ORDER over one of the designs above, following the models' contract: coefficients
// written under the factorizer's mutex, then the change flag.
template <int ORDER>
class Model : public FilterWrapper<double, ORDER, 4>, public FilterFactorizer<Model<ORDER>, double>
{
public:
    struct Settings
    {
        int associationMode = 1;
        int sortMode = 0;
        int stateMode = 0;
        int crossfadeMode = 1;
        bool dewarp = false;
        double jumpThreshold = 1000.0;
    };

    Model(float rate, Design d, Settings s)
        : FilterWrapper<double, ORDER, 4>(rate),
          FilterFactorizer<Model<ORDER>, double>(s.associationMode, s.sortMode, s.stateMode, s.crossfadeMode,
                                                 s.dewarp, s.jumpThreshold),
          design(std::move(d))
    {
        this->coefficientsChanged = true;
        updateCoefficients();
        this->factorize();
    }

    Model(float rate, Design d) : Model(rate, std::move(d), Settings()) {}

    void updateCoefficients() override
    {
        const TransferFunction t = design(this->parameters.getData());
        std::lock_guard<std::mutex> lock(this->mutex);
        for (int i = 0; i <= ORDER; ++i)
        {
            this->transferFunction.analogNum[i] = i < static_cast<int>(t.num.size()) ? t.num[i] : 0.0;
            this->transferFunction.analogDen[i] = i < static_cast<int>(t.den.size()) ? t.den[i] : 0.0;
        }
    }

    void setSampleRate(float rate) override
    {
        FilterWrapper<double, ORDER, 4>::setSampleRate(rate);
        this->coefficientsChanged = true;
    }

    // A control change from the user-interface thread.
    void setParameter(int index, float value)
    {
        this->parameters[index] = value;
        updateCoefficients();
        this->coefficientsChanged = true;
    }

    // H(jw) of the model's polynomials at hz.
    Cx analogResponse(double hz)
    {
        const Cx s(0.0, w(hz));
        return evaluate(this->transferFunction.analogNum, ORDER, s) / evaluate(this->transferFunction.analogDen, ORDER, s);
    }

    Design design;
};

// Response of a cascade's digital sections at hz.
inline Cx digitalResponse(const SectionArray& sections, double hz, double fs)
{
    const Cx z1 = std::polar(1.0, -w(hz) / fs);
    Cx h = 1.0;
    for (int i = 0; i < sections.getSize(); ++i)
        h *= evaluate(sections[i]->digitalNum, sections[i]->order, z1) /
             evaluate(sections[i]->digitalDen, sections[i]->order, z1);
    return h;
}

// Product of the sections' analogue transfer functions at hz.
inline Cx analogCascadeResponse(const SectionArray& sections, double hz)
{
    const Cx s(0.0, w(hz));
    Cx h = 1.0;
    for (int i = 0; i < sections.getSize(); ++i)
        h *= evaluate(sections[i]->analogNum, sections[i]->order, s) /
             evaluate(sections[i]->analogDen, sections[i]->order, s);
    return h;
}

inline double decibels(Cx v)
{
    return 20.0 * std::log10(std::abs(v));
}

} // namespace toy
