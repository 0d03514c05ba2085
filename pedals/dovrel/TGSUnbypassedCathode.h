#pragma once

#include "pedals/dovrel/TriodeGainStage.h"

// A common-cathode triode stage whose cathode resistor carries the signal (no bypass
// capacitor). Below the grid-current threshold a sample is one reading of the transfer table;
// above it the grid-current, cathode-voltage and anode-current tables give the anode voltage.
// Usable for processing once setStabilityCoefficient has built the tables.
class TGSUnbypassedCathode : public TriodeGainStage
{
public:
    // Builds the stage with the unbypassed small-signal figures and the anode-current table
    // along the AC load line through Ra + Rk, over -15 V .. vgMax.
    TGSUnbypassedCathode(Triode t, double supplyVoltage, double Ra, double Rk, double Ck, double Rg, double Cx,
                         double RL, double Cc, double Co, double fs);
    ~TGSUnbypassedCathode() override;
    // An exact copy: values, tables, filters and states (an engine's copy).
    TGSUnbypassedCathode(const TGSUnbypassedCathode& other);
    TGSUnbypassedCathode& operator=(const TGSUnbypassedCathode&) = delete;

    // The base tables, then the transfer table over -B+ .. B+ in steps of 0.1 V. The transfer
    // table is read only at or below the threshold, so it holds the curve without grid current
    // (initInputOutputTableWithoutGridCurrent): the two paths of getOutputUnbypassedCathode then
    // meet at the threshold.
    void setStabilityCoefficient(double s, double second);

    // A new grid source resistance: the base's grid-current work, then the transfer table again.
    // Not for use while audio runs.
    void setGridResistance(double Rg);

    // The per-sample core: the anode voltage for the grid input x.
    double getOutputUnbypassedCathode(double x) const
    {
        if (!(x > gridCurrentThreshold))
            return transferTable->interpolateGeneric(x, true);
        const double ig = gridCurrentTable->interpolateGeneric(x, true);
        const double vg = x - ig * gridResistance;
        const double vk = cathodeVoltageTable->interpolateGeneric(vg, true);
        const double ip = anodeCurrentTable->interpolateGeneric((vg - vk) + ig * cathodeResistance, true);
        return getXAnodeVoltageAC(ip);
    }

    // The anode voltage to ground, B+ - Ip Ra, for a grid voltage and grid current.
    double getOutputUnbypassedCathodeFromVgIg(double vg, double ig) const
    {
        const double vk = cathodeVoltageTable->interpolateGeneric(vg, true);
        const double ip = anodeCurrentTable->interpolateGeneric((vg - vk) + ig * cathodeResistance, true);
        return supplyVoltage - ip * anodeResistance;
    }

    // Process variants (u = the core, M = Miller filter, H = coupling filter, Z = output filter,
    // d = output divider). The variants with Z need Co > 0. Audio thread.
    double processDCCoupled(double x) { return getOutputUnbypassedCathode(millerFilter->process(x)); }
    double processDCCoupledAnodeBypass(double x) { return outputFilter->process(processDCCoupled(x)); }
    double processWithoutMillerWithoutZo(double x) { return couplingFilter->process(getOutputUnbypassedCathode(x)); }
    double processWithoutMiller(double x)
    {
        return couplingFilter->process(outputDivider * getOutputUnbypassedCathode(x));
    }
    double process(double x) { return couplingFilter->process(outputDivider * processDCCoupled(x)); }
    double processAnodeBypass(double x) { return outputFilter->process(process(x)); }

    // A new stage with this stage's record, current values and tables; filters start afresh.
    TGSUnbypassedCathode* clone() const;
};
