/*
 * Constructs the unbypassed-cathode stage and rebuilds its transfer table whenever the stability
 * coefficient or grid resistance changes. Clone copies the tables so that the new stage can
 * process at once.
 */
#include "pedals/dovrel/TGSUnbypassedCathode.h"

TGSUnbypassedCathode::TGSUnbypassedCathode(Triode t, double supplyVoltage, double Ra, double Rk, double Ck, double Rg,
                                           double Cx, double RL, double Cc, double Co, double fs)
    : TriodeGainStage(t, supplyVoltage, Ra, Rk, Ck, Rg, Cx, RL, Cc, Co, fs)
{
    completeConstruction(unbypassedCathodeFigures(triode, Ra, Rk, RL));
    initInterpolator(-15.0, triode.vgMax, 0.1);
}

TGSUnbypassedCathode::TGSUnbypassedCathode(const TGSUnbypassedCathode& other)
    : TriodeGainStage(other)
{
}

TGSUnbypassedCathode::~TGSUnbypassedCathode() = default;

void TGSUnbypassedCathode::setStabilityCoefficient(double s, double second)
{
    TriodeGainStage::setStabilityCoefficient(s, second);
    // The base tables must exist first, because the transfer table is computed from them. Its
    // range runs from -B+ to B+.
    initInputOutputTableWithoutGridCurrent(-supplyVoltage, supplyVoltage, 0.1);
}

void TGSUnbypassedCathode::setGridResistance(double Rg)
{
    // The grid resistor is set first, so the rebuilt table uses the new value.
    setGridResistor(Rg);
    initInputOutputTableWithoutGridCurrent(-supplyVoltage, supplyVoltage, 0.1);
}

TGSUnbypassedCathode* TGSUnbypassedCathode::clone() const
{
    TGSUnbypassedCathode* copy =
        new TGSUnbypassedCathode(triode, supplyVoltage, anodeResistance, cathodeResistance, cathodeCapacitance,
                                 gridResistance, extraGridAnodeCapacitance, loadResistance, couplingCapacitance,
                                 outputCapacitance, sampleRate);
    // Without this copy the clone would have no transfer table until setStabilityCoefficient ran.
    copy->copyTablesFrom(*this);
    return copy;
}
