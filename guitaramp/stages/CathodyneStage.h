#pragma once

// The base of a cathodyne (split-load) triode stage, a building block for a phase splitter: the
// plate resistor feeds the plate, the cathode sits on a bias resistor over a second cathode
// resistor to ground, and the grid leak returns the grid to the tap between the two. It solves the
// DC and AC operating points on four nodes and keeps the idle point, two cut-off points and a DC
// blocker for each of its three outputs (plate, cathode, tap). It processes no samples itself.

#include "src/filters/DCFilter.h"
#include "src/filters/TriodeModel.h"

// Ohms and volts.
struct CathodyneStageComponents
{
    double supplyVoltage;       // V at the top of the plate resistor
    double gridResistor;        // between the stage's input voltage and the grid
    double gridLeakResistor;    // from the grid to the tap
    double plateResistor;       // from the supply to the plate
    double cathodeBiasResistor; // from the cathode to the tap
    double cathodeResistor;     // from the tap to ground
    double cathodeLoadResistor; // AC load at the cathode, to the idle cathode voltage
    double tapLoadResistor;     // AC load at the tap, to the idle tap voltage
    double plateLoadResistor;   // AC load at the plate, to the idle plate voltage
    double furtherValue1;       // kept with its reciprocal, not read
    double furtherValue2;       // kept with its reciprocal, not read
    double furtherValue3;       // not kept
    double furtherValue4;       // kept with its reciprocal, not read
};

struct CathodyneStageStatus
{
    double vg;  // grid
    double vk1; // cathode
    double vk2; // tap
    double vp;  // plate
    double ip;  // plate current
    double ig;  // grid current
};

class BaseCathodyneStage
{
public:
    // Stores the values with their reciprocals, solves and prints the idle and cut-off points, and
    // presets the three 10 Hz DC blockers so that each output's idle voltage gives 0.
    BaseCathodyneStage(TriodeModel* model, CathodyneStageComponents c, double sampleRate);
    virtual ~BaseCathodyneStage() = default;

    // Small-signal figures of a concrete phase splitter.
    virtual void calculateGain() = 0;
    virtual void calculateInputCapacitance() = 0;
    virtual void calculateOutputImpedance() = 0;

    // New sample rate in Hz: the period and the three DC blockers' coefficients.
    void setSampleRate(double fs);

    // Operating point for the input voltage vin on the DC, or with the AC loads, from s into s.
    void polarizeDC(double vin, CathodyneStageStatus& s);
    void polarizeAC(double vin, CathodyneStageStatus& s);
    // Construction steps: fill and print the status records.
    void calculateIdleStatus();
    void calculateCutOffStatus();

    BaseCathodyneStage(const BaseCathodyneStage&) = delete;
    BaseCathodyneStage& operator=(const BaseCathodyneStage&) = delete;

    double sampleRate;   // Hz
    double samplePeriod; // s
    double supplyVoltage;
    double gridResistor, inverseGridResistor;
    double gridLeakResistor, inverseGridLeakResistor;
    double plateResistor, inversePlateResistor;
    double cathodeBiasResistor, inverseCathodeBiasResistor;
    double cathodeResistor, inverseCathodeResistor;
    double plateLoadResistor, inversePlateLoadResistor;
    double cathodeLoadResistor, inverseCathodeLoadResistor;
    double tapLoadResistor, inverseTapLoadResistor;
    double furtherValue1, inverseFurtherValue1;
    double furtherValue2, inverseFurtherValue2;
    double furtherValue4, inverseFurtherValue4;
    TriodeModel* model; // borrowed
    CathodyneStageStatus idleStatus;
    CathodyneStageStatus dcCutOffStatus;
    CathodyneStageStatus acCutOffStatus;
    DCFilter plateFilter;
    DCFilter cathodeFilter;
    DCFilter tapFilter;

private:
    void polarize(double vin, CathodyneStageStatus& s, bool acLoads);
};
