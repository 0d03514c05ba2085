#pragma once

// Two triodes of one tube type solved as one circuit: a gain triode (1) whose plate is wired
// straight to the grid of a cathode follower (2). The follower's plate sits on its supply and its
// cathode carries the output; the follower's grid current loads the gain triode's plate, so the
// pair is solved together.
//
// BaseCoupledStages keeps the component values, the idle point, both triodes' small-signal figures,
// the tube model and the output DC blocker. BaseCathodeFollowerCoupledStage adds the node equations
// of this topology, their Newton solvers on the DC and the AC load line, and solves and prints the
// idle point when it is built. Index 0 of every array is the gain triode, index 1 the follower.

#include <vector>

#include "src/filters/DCFilter.h"
#include "src/filters/TriodeModel.h"

// Ohms, farads and volts. Fields ending in 1 belong to the gain triode, those ending in 2 to the
// follower. 1e50 and 999999999 ohms stand for no load.
struct CoupledStagesComponents
{
    double supplyVoltage1;       // at the top of the plate resistor
    double gridResistor1;        // in series with the grid
    double plateResistor1;
    double cathodeResistor1;
    double plateLoadResistor1;   // not read
    double cathodeLoadResistor1; // not read
    double gridPlateCapacitor1;  // beside the tube's own
    double couplingCapacitor1;   // not read
    double networkCapacitor1;    // not read
    double cathodeCapacitor1;    // across the cathode resistor (bypassed-input stage only)
    double supplyVoltage2;       // directly on the follower's plate
    double gridResistor2;        // not read
    double plateResistor2;       // not read (0 in the engine's records)
    double cathodeResistor2;
    double plateLoadResistor2;   // not read
    double cathodeLoadResistor2; // AC load at the follower's cathode, to its idle level
    double gridPlateCapacitor2;
    double couplingCapacitor2;   // not read
    double networkCapacitor2;    // not read
    double cathodeCapacitor2;    // not read
};

// One operating point of both triodes.
struct CoupledStagesStatus
{
    double vg1; // gain triode grid
    double vk1; // gain triode cathode
    double vp1; // gain triode plate = follower grid
    double ip1;
    double ig1;
    double vg2; // follower grid
    double vk2; // follower cathode: the stage output
    double vp2; // follower plate
    double ip2;
    double ig2;
};

class BaseCoupledStages
{
public:
    // Stores the model, the values with their reciprocals and the rate (Hz), and a 10 Hz DC blocker.
    BaseCoupledStages(TriodeModel* model, CoupledStagesComponents components, double sampleRate);
    virtual ~BaseCoupledStages() = default;

    // Small-signal figures, in this order (the input capacitance needs the gains).
    virtual void calculateGain() = 0;
    virtual void calculateInputCapacitance() = 0;
    virtual void calculateOutputImpedance() = 0;

    // New sample rate in Hz (engine set-up or rate change): the period and the DC blocker only.
    void setSampleRate(double fs);

    // What the stages' tables depend on, as the key of the results the build computed for them
    // (src/utils/PrecomputedResults.h): both triodes' component values and the idle point, which
    // also tells one tube model from another.
    std::vector<double> precomputationKey() const;

    BaseCoupledStages(const BaseCoupledStages&) = delete;
    BaseCoupledStages& operator=(const BaseCoupledStages&) = delete;

    double sampleRate;   // Hz
    double samplePeriod; // s
    double supplyVoltage[2];
    double gridResistor[2], inverseGridResistor[2];
    double plateResistor[2], inversePlateResistor[2];
    double cathodeResistor[2], inverseCathodeResistor[2];
    double plateLoadResistor[2], inversePlateLoadResistor[2];
    double cathodeLoadResistor[2], inverseCathodeLoadResistor[2];
    double gridPlateCapacitor[2], inverseGridPlateCapacitor[2];
    double couplingCapacitor[2], inverseCouplingCapacitor[2];
    double networkCapacitor[2], inverseNetworkCapacitor[2];
    double inputCapacitance[2], inverseInputCapacitance[2]; // F
    double gain[2];
    double outputImpedance[2]; // ohms
    double outputFactor;       // (Zo + RL) / RL of the follower's output
    TriodeModel* model;        // borrowed
    CoupledStagesStatus idleStatus;
    DCFilter dcFilter;

protected:
    // The input capacitances both concrete stages share: the gain triode's Miller capacitance,
    // and the follower's grid-cathode capacitance bootstrapped by its gain.
    void calculateCoupledInputCapacitances();
};

class BaseCathodeFollowerCoupledStage : public BaseCoupledStages
{
public:
    // The base's construction, then the idle point (printed) and the DC blocker preset so that the
    // idle follower voltage gives 0.
    BaseCathodeFollowerCoupledStage(TriodeModel* model, CoupledStagesComponents components, double sampleRate);
    ~BaseCathodeFollowerCoupledStage() override = default;

    // DC operating point for the input voltage vin (at the far end of gridResistor1): Newton on
    // vg1, vk1, vp1, vk2 from status, written into status (at most 100 iterations).
    void polarizeDC(double vin, CoupledStagesStatus& status);
    // The same with the follower's cathode load to its idle level (at most 10000 iterations).
    void polarizeAC(double vin, CoupledStagesStatus& status);
    // Solves the idle point at 0 V input and fills every field of idleStatus.
    void calculateIdleStatus();

protected:
    // Both triodes' currents and derivatives at a status; the residuals F1-F4 of the grid,
    // cathode and plate nodes of the gain triode and of the follower's cathode, and their
    // Jacobian (columns vg1, vk1, vp1, vk2). Each caller adds its own loads.
    void nodeEquations(double vin, const CoupledStagesStatus& s, double F[4], double J[4][4]) const;
    // Subtracts the Newton corrections d from vg1, vk1, vp1, vk2; answers whether to iterate again:
    // some correction above the tolerance and none that is not a number.
    static bool applyUpdate(CoupledStagesStatus& status, const double d[4]);

private:
    void polarize(double vin, CoupledStagesStatus& status, bool acLoad, int iterations);
};
