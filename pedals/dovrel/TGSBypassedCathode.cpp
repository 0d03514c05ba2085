/*
 * Constructs the bypassed-cathode stage, keeping 1/Rk and 1/Ck for the per-sample integration of
 * the cathode voltage. It updates these values when Ck or Rg changes and makes fresh stages from
 * the current values.
 */
#include "pedals/dovrel/TGSBypassedCathode.h"

TGSBypassedCathode::TGSBypassedCathode(Triode t, double supplyVoltage, double Ra, double Rk, double Ck, double Rg,
                                       double Cx, double RL, double Cc, double Co, double fs)
    : TriodeGainStage(t, supplyVoltage, Ra, Rk, Ck, Rg, Cx, RL, Cc, Co, fs), cathodeHistory{0.0, 0.0, 0.0, 0.0},
      cathodeConductance(1.0 / Rk), cathodeElastance(1.0 / Ck)
{
    // The figures for the bypassed cathode finish the base before the table is built.
    completeConstruction(bypassedCathodeFigures(triode, Ra, Rk, RL));
    // Builds the anode-current table from -15 V to the triode's vgMax in 0.1 V steps.
    initInterpolator(-15.0, triode.vgMax, 0.1);
}

// The atomic elastance cannot be copied, so it is loaded.
TGSBypassedCathode::TGSBypassedCathode(const TGSBypassedCathode& other)
    : TriodeGainStage(other), cathodeHistory{other.cathodeHistory[0], other.cathodeHistory[1], other.cathodeHistory[2],
                                             other.cathodeHistory[3]},
      cathodeConductance(other.cathodeConductance),
      cathodeElastance(other.cathodeElastance.load(std::memory_order_relaxed))
{
}

TGSBypassedCathode::~TGSBypassedCathode() = default;

void TGSBypassedCathode::setCathodeBypassCapacitor(double Ck)
{
    // cathodeCapacitance is kept as a plain value for clone, and only the atomic reciprocal is
    // read per sample.
    cathodeCapacitance = Ck;
    cathodeElastance.store(1.0 / Ck, std::memory_order_relaxed);
}

void TGSBypassedCathode::setGridResistance(double Rg)
{
    gridResistance = Rg;
    gridConductance = 1.0 / Rg;
    // The Miller filter uses the same resistance, so it stays consistent with gridConductance.
    millerFilter->setResistor(Rg);
}

TGSBypassedCathode* TGSBypassedCathode::clone() const
{
    // Running the constructor again starts the new stage's cathode voltage and history at zero.
    return new TGSBypassedCathode(triode, supplyVoltage, anodeResistance, cathodeResistance, cathodeCapacitance,
                                  gridResistance, extraGridAnodeCapacitance, loadResistance, couplingCapacitance,
                                  outputCapacitance, sampleRate);
}
