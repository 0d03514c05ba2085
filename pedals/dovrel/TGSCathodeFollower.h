#pragma once

#include "pedals/dovrel/TriodeGainStage.h"

// A cathode follower: the anode sits at the supply and the output is the cathode voltage across
// Rk. Its anode-current table is taken with the whole supply across the tube; the cathode-voltage
// and grid-current tables of the base and a transfer table of the cathode voltage against the
// grid input make a sample one table reading and the coupling filter.
// Usable for processing once setStabilityCoefficient has built the tables.
class TGSCathodeFollower : public TriodeGainStage
{
public:
    // Builds the stage with the follower's small-signal figures and its anode-current table over
    // -15 V .. vgMax.
    TGSCathodeFollower(Triode t, double supplyVoltage, double Ra, double Rk, double Ck, double Rg, double Cx,
                       double RL, double Cc, double Co, double fs);
    ~TGSCathodeFollower() override;
    // An exact copy: values, tables, filters and states (an engine's copy).
    TGSCathodeFollower(const TGSCathodeFollower& other);
    TGSCathodeFollower& operator=(const TGSCathodeFollower&) = delete;

    // The anode-current table over grid-cathode voltages from..to with the anode-cathode voltage
    // at the supply.
    void initInterpolator(double from, double to, double step);

    // The cathode (output) voltage for the grid input x: the self-bias cathode voltage at the
    // grid voltage, plus the grid current's drop across Rk above the threshold.
    double getOutputForIOTable(double x) const;

    // The transfer table over from..to, the knot at `to` included.
    void initInputOutputTable(double from, double to, double step);

    // The base tables (cathode voltage, threshold, grid current), then the transfer table over
    // 0 .. B+ in steps of 0.1 V.
    void setStabilityCoefficient(double s, double second);

    // One sample: the transfer table, then the coupling filter. Audio thread.
    double process(double x) { return couplingFilter->process(transferTable->interpolateGeneric(x, true)); }
    // process, then the output filter (needs Co > 0).
    double processAnodeBypass(double x) { return outputFilter->process(process(x)); }

    // A new follower with this stage's record, current values and tables; filters start afresh.
    TGSCathodeFollower* clone() const;
};
