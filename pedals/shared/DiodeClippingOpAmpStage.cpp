#include "pedals/shared/DiodeClippingOpAmpStage.h"

#include <algorithm>
#include <cmath>

#include "pedals/shared/NewtonRaphson.h"
#include "src/utils/MathUtils.h"

DiodeClippingOpAmpStage::DiodeClippingOpAmpStage(double gainResistor, double hpfResistor, double hpfCapacitor,
                                                 double feedbackCapacitor, double sampleRate, NewtonEstimate estimate)
    : Rg(gainResistor), invRg(1.0 / gainResistor), Rh(hpfResistor), invRh(1.0 / hpfResistor), Ch(hpfCapacitor),
      Cf(feedbackCapacitor), fs(sampleRate), vC(0.0), x1(0.0), y1(0.0), iF(0.0), iH(0.0), y2(0.0),
      clippingType(symmetric), gH(0.0), nH(0.0), gF(0.0), cY(0.0), cX(0.0), dS(0.0), newtonEstimate(estimate),
      newtonSteps(0)
{
    optimize();
}

void DiodeClippingOpAmpStage::setGainResistor(double gainResistor)
{
    Rg = gainResistor;
    invRg = 1.0 / gainResistor;
    optimize();
}

void DiodeClippingOpAmpStage::setHPFRes(double hpfResistor)
{
    Rh = hpfResistor;
    invRh = 1.0 / hpfResistor;
    optimize();
}

void DiodeClippingOpAmpStage::setHPFCap(double hpfCapacitor)
{
    Ch = hpfCapacitor;
    optimize();
}

void DiodeClippingOpAmpStage::setSampleRate(double sampleRate)
{
    fs = sampleRate;
    optimize();
}

void DiodeClippingOpAmpStage::optimize()
{
    gH = 2.0 * fs * Ch;
    nH = 1.0 / (gH + invRh);
    gF = 2.0 * fs * Cf;
    cY = gF + invRg;
    cX = -(gF + invRh + invRg);
    dS = Is * k;
}

void DiodeClippingOpAmpStage::resetFilters()
{
    vC = 0.0;
    x1 = 0.0;
    y1 = 0.0;
    iF = 0.0;
    iH = 0.0;
    y2 = 0.0;
}

namespace
{
// The diode arrangement at the voltage v = y - x across it: e = exp(k v) (on the half exponent for
// the asymmetric type), the current (A), and current and derivative (A/V) both multiplied by e,
// which lets a Newton step take one division instead of two. dS = Is k.
struct DiodeValues
{
    double e;
    double current;
    double currentTimesE;
    double derivativeTimesE;
};

template <DiodeClippingOpAmpStage::ClippingTypes type>
DiodeValues diodes(double v, double dS)
{
    using Stage = DiodeClippingOpAmpStage;
    DiodeValues d;
    if (type == Stage::symmetric)
    {
        // Is (e - 1/e), derivative dS (e + 1/e): the two antiparallel diodes
        d.e = std::exp(Stage::k * v);
        const double e2 = d.e * d.e;
        d.current = Stage::Is * (d.e - 1.0 / d.e);
        d.currentTimesE = Stage::Is * (e2 - 1.0);
        d.derivativeTimesE = dS * (e2 + 1.0);
    }
    else
    {
        // Is (e^2 - 1/e), derivative dS (e^2 + 0.5/e), e on the half exponent: one diode forward,
        // two in series backward
        d.e = std::exp(Stage::kSeries * v);
        const double e3 = d.e * d.e * d.e;
        d.current = Stage::Is * (d.e * d.e - 1.0 / d.e);
        d.currentTimesE = Stage::Is * (e3 - 1.0);
        d.derivativeTimesE = dS * (e3 + 0.5);
    }
    return d;
}
} // namespace

// Newton-Raphson on the current balance at the inverting input:
//   F(y) = diode current(y - x) + cY y + knownCurrents,
// where knownCurrents gathers the terms that do not depend on y (ground-leg current, feedback
// capacitor history and the input term).
//
// With F0 = F(x), the balance without diode current, the solution carries a diode current of
// at most |F0| in the direction of -F0. An estimate whose diode current exceeds that (by more
// than Is) lies far out on an exponential, where Newton crawls at about 1/k volt per step and
// exp overflows a little further out; on a hot signal the extrapolated first guess lands there
// and a non-converged sample spoils the next guess in turn. Such an estimate is moved to a
// bound on the solution, seen from outside, before F is evaluated: the diode voltage
// min(ln(1 + |F0|/Is) / k, |F0| / cY). Estimates inside that range follow plain Newton steps.
template <DiodeClippingOpAmpStage::ClippingTypes type, DiodeClippingOpAmpStage::NewtonEstimate estimate>
double DiodeClippingOpAmpStage::solveOutput(double x, double knownCurrents, double y)
{
    const double F0 = cY * x + knownCurrents;
    const double largestDiodeCurrent = std::abs(F0) + Is;
    return NewtonRaphson::solve(
        y,
        [&](double& estimateY, double& F, double& dF) {
            if (estimate == railLimitedEstimate)
                estimateY = MathUtils::Clipping::clipBetween(estimateY, -railLimit, railLimit);
            DiodeValues d = diodes<type>(estimateY - x, dS);
            if (!(std::abs(d.current) <= largestDiodeCurrent))
            {
                const bool forward = F0 < 0.0;
                const double kSide = (type == asymmetric && !forward) ? kSeries : k;
                const double bound = std::min(std::log1p(std::abs(F0) / Is) / kSide, std::abs(F0) / cY);
                estimateY = x + (forward ? bound : -bound);
                d = diodes<type>(estimateY - x, dS);
            }
            // F and F' multiplied by e > 0: the same step
            F = d.currentTimesE + (cY * estimateY + knownCurrents) * d.e;
            dF = d.derivativeTimesE + cY * d.e;
        },
        newtonSteps);
}

double DiodeClippingOpAmpStage::process(double x)
{
    // Ground leg: trapezoidal companion of Ch.
    const double vCnew = (x * invRh + gH * vC + iH) * nH;

    // Current through Rh, feedback-capacitor history and input term of the balance.
    const double knownCurrents = vCnew * invRh + gF * (x1 - y1) + cX * x - iF;

    // Start from the linear extrapolation of the last two outputs.
    const double guess = 2.0 * y1 - y2;

    double y;
    const bool limited = newtonEstimate == railLimitedEstimate;
    if (clippingType == asymmetric)
        y = limited ? solveOutput<asymmetric, railLimitedEstimate>(x, knownCurrents, guess)
                    : solveOutput<asymmetric, unlimitedEstimate>(x, knownCurrents, guess);
    else
        y = limited ? solveOutput<symmetric, railLimitedEstimate>(x, knownCurrents, guess)
                    : solveOutput<symmetric, unlimitedEstimate>(x, knownCurrents, guess);

    iF = gF * ((y - x) - (y1 - x1)) - iF;
    iH = gH * (vCnew - vC) - iH;
    y2 = y1;
    vC = vCnew;
    x1 = x;
    y1 = y;
    return y;
}
