/*
 * Sets up and retunes the clean-boost model. The setters store the level or the rate atomically
 * and mark a change. The audio thread later rebuilds the whole coefficient set from both values
 * through derivedValues. resetFilters returns the state to the transistor's rest bias.
 */
#include "pedals/ferrick/Booster.h"

Booster::Booster(double sampleRate) : fs(sampleRate)
{
    resetFilters();
    optimize();
    setLevel(1.0);
    // Clears the mark set above and fills coefficients at once, so they hold values from
    // construction on.
    refreshCoefficients();
}

void Booster::setLevel(double v)
{
    level.store(v, std::memory_order_relaxed);
    optimize();
}

void Booster::setSampleRate(double sampleRate)
{
    fs.store(sampleRate, std::memory_order_relaxed);
    optimize();
}

Booster::Coefficients<double> Booster::derivedValues() const
{
    const double v = level.load(std::memory_order_relaxed);
    const double rate = fs.load(std::memory_order_relaxed);
    // The extra 1 ohm keeps both conductances finite. v = 1 gives R7 = 1 and R8 = 1000001, so
    // wiperRatio is about 1.000001; v = 0 gives wiperRatio 1000002.
    const double R7 = 1000000.0 * (1.0 - v) + 1.0;
    const double R8 = 1000000.0 * v + 1.0;
    const double G7 = 1.0 / R7;
    const double G8 = 1.0 / R8;
    Coefficients<double> c;
    c.g1 = 2.0 * rate * C1;
    c.g2 = 2.0 * rate * C2;
    c.invG2 = 1.0 / c.g2;
    c.G34 = G3 + G4;
    c.pNorm = 1.0 / (c.g1 * c.G34 + (G1 + G2) * (c.G34 + c.g1));
    c.bNorm = 1.0 / (c.G34 + c.g1);
    c.outNorm = 1.0 / (G6 * (c.g2 * (G7 + G8) + G7 * G8) + c.g2 * G7 * G8);
    c.G1 = G1;
    c.G5 = G5;
    c.G7 = G7;
    c.G34g1 = c.G34 + c.g1;
    c.supplyG4 = supply * G4;
    c.g2G6G7 = c.g2 * G6 * G7;
    c.g2G7G5 = c.g2 * G7 * G5;
    c.G6G7 = G6 * G7;
    c.wiperRatio = 1.0 + R7 * G8;
    return c;
}

void Booster::resetFilters()
{
    state.vP1 = 0.0;
    state.vB1 = restBase;
    state.vC1 = restCollector;
    state.vW1 = 0.0;
    state.vE1 = 0.0;
    state.vE2 = 0.0;
    state.i1 = 0.0;
    state.i2 = 0.0;
}
