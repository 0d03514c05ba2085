/*
 * Keeps the stage's components and rate in relaxed atomics and turns them into Coefficients on the
 * audio thread. Setters store a value and mark a change with optimize. process refreshes the
 * coefficients on each sample. It then picks one of four solveSample instantiations by clipping
 * type and estimate policy. Each instantiation runs begin, the Newton-Raphson and end on one lane.
 */
#include "pedals/shared/DiodeClippingOpAmpStage.h"

DiodeClippingOpAmpStage::DiodeClippingOpAmpStage(double gainResistor, double hpfResistor, double hpfCapacitor,
                                                 double feedbackCapacitor, double sampleRate, NewtonEstimate estimate)
    : Rg(gainResistor), Rh(hpfResistor), Ch(hpfCapacitor), Cf(feedbackCapacitor), fs(sampleRate), changed(true),
      clippingType(symmetric), newtonEstimate(estimate), newtonSteps(0)
{
    resetFilters();
    // The mark is raised before refreshCoefficients, which would otherwise skip the computation
    // and leave coefficients zero.
    optimize();
    refreshCoefficients();
}

void DiodeClippingOpAmpStage::setGainResistor(double gainResistor)
{
    Rg.store(gainResistor, std::memory_order_relaxed);
    optimize();
}

void DiodeClippingOpAmpStage::setHPFRes(double hpfResistor)
{
    Rh.store(hpfResistor, std::memory_order_relaxed);
    optimize();
}

void DiodeClippingOpAmpStage::setHPFCap(double hpfCapacitor)
{
    Ch.store(hpfCapacitor, std::memory_order_relaxed);
    optimize();
}

void DiodeClippingOpAmpStage::setSampleRate(double sampleRate)
{
    fs.store(sampleRate, std::memory_order_relaxed);
    optimize();
}

DiodeClippingOpAmpStage::Coefficients<double> DiodeClippingOpAmpStage::derivedValues() const
{
    const double invRg = 1.0 / Rg.load(std::memory_order_relaxed);
    const double invRh = 1.0 / Rh.load(std::memory_order_relaxed);
    const double rate = fs.load(std::memory_order_relaxed);
    Coefficients<double> c;
    c.invRh = invRh;
    c.gH = 2.0 * rate * Ch.load(std::memory_order_relaxed);
    // The ground node's conductances are 1/Rh and gH, so nH is its inverse total, which begin
    // multiplies by the summed node currents.
    c.nH = 1.0 / (c.gH + invRh);
    c.gF = 2.0 * rate * Cf;
    c.cY = c.gF + invRg;
    c.cX = -(c.gF + invRh + invRg);
    c.dS = Is * k;
    return c;
}

void DiodeClippingOpAmpStage::resetFilters()
{
    state.vC = 0.0;
    state.x1 = 0.0;
    state.y1 = 0.0;
    state.iF = 0.0;
    state.iH = 0.0;
    state.y2 = 0.0;
}

template <DiodeClippingOpAmpStage::ClippingTypes type, DiodeClippingOpAmpStage::NewtonEstimate estimate>
double DiodeClippingOpAmpStage::solveSample(double x)
{
    Sample<double> sample;
    Solve<double, type, estimate> solve;
    begin(coefficients, state, x, sample, solve);
    solve.solve();
    // Kept for lastNewtonSteps and overwritten by every sample.
    newtonSteps = solve.newton.steps;
    return end(coefficients, state, sample, solve.newton.x);
}

double DiodeClippingOpAmpStage::process(double x)
{
    refreshCoefficients();
    // The estimate policy is fixed at construction. The clipping type may change between samples,
    // so it is loaded on each one.
    const bool limited = newtonEstimate == railLimitedEstimate;
    if (getClippingType() == asymmetric)
        return limited ? solveSample<asymmetric, railLimitedEstimate>(x) : solveSample<asymmetric, unlimitedEstimate>(x);
    return limited ? solveSample<symmetric, railLimitedEstimate>(x) : solveSample<symmetric, unlimitedEstimate>(x);
}
