#pragma once

// The common base of the guitar amplifier's triode gain stages: one triode with its plate resistor,
// cathode resistor, grid series resistance and AC loads, driven by a voltage at its input. The base
// keeps the component values with their reciprocals, solves the stage's operating points with the
// tube model, and derives the idle point, the DC and AC cut-off points and the two load lines that
// the concrete stages tabulate their transfer curves from. It owns the stage's 10 Hz output DC
// blocker and declares the small-signal figures (gain, input capacitance, output impedance) the
// engine sizes its networks with. A concrete stage first asks for the range scans and tables the
// build computed with its code for the same values (src/utils/PrecomputedResults.h) and solves
// them only when there are none.
//
// Volts against ground, amperes, ohms and farads, all doubles. While a stage is built it prints its
// operating points and load lines to standard output; nothing is printed while it processes.

#include <vector>

#include "src/filters/DCFilter.h"
#include "src/filters/TriodeModel.h"

// Component values of one stage.
struct TriodeStageComponents
{
    double supplyVoltage;       // V at the top of the plate resistor
    double gridResistor;        // ohms between the stage's input voltage and the grid
    double plateResistor;       // ohms from the supply to the plate
    double cathodeResistor;     // ohms from the cathode to ground
    double plateLoadResistor;   // ohms of AC load from the plate to its idle level
    double cathodeLoadResistor; // ohms of AC load from the cathode to its idle level; 1e50: none
    double gridPlateCapacitor;  // F between grid and plate, beside the tube's own
    double couplingCapacitor;   // F of the output coupling (the network after the stage models it)
    double networkCapacitor;    // F of the output network (the network after the stage models it)
};

// One operating point.
struct TriodeStageStatus
{
    double vg; // grid voltage
    double vk; // cathode voltage
    double vp; // plate voltage
    double ip; // plate current
    double ig; // grid current
};

// A straight line in the plate's (voltage, current) plane.
struct LoadLine
{
    double slope;        // A/V
    double inverseSlope; // V/A
    double x0;           // plate voltage at zero plate current
};

class BaseTriodeStage
{
public:
    // Stores the values with their reciprocals and the rate (Hz), solves and prints the idle point,
    // the two cut-off points and the two load lines, and sets the DC blocker to 10 Hz with its
    // memory preset so that the idle plate voltage gives 0 at the output.
    BaseTriodeStage(TriodeModel* model, TriodeStageComponents components, double sampleRate);

    // New sample rate in Hz (engine set-up or rate change); only the period and the DC blocker's
    // coefficient change.
    virtual void setSampleRate(double fs);
    // Ohms the next network sees as its source.
    virtual double getOutputImpedance();
    // Farads the stage's input presents to the network before it.
    virtual double getInputCapacitance();
    virtual ~BaseTriodeStage() = default;

    // Small-signal figures, in this order (the input capacitance needs the gain).
    virtual void calculateGain() = 0;
    virtual void calculateInputCapacitance() = 0;
    virtual void calculateOutputImpedance() = 0;

    // The DC operating point for the input voltage vin (at the far end of the grid resistor):
    // Newton-Raphson on the grid, cathode and plate nodes from s, written into s.
    void polarizeDC(double vin, TriodeStageStatus& s);
    // The same with the AC loads: the plate load to the idle plate voltage, the cathode load to
    // the idle cathode voltage.
    void polarizeAC(double vin, TriodeStageStatus& s);
    // Construction steps: fill and print the status records and load lines.
    void calculateIdleStatus();
    void calculateCutOffStatus();
    void calculateLoadLines();

    // What a stage's tables depend on, as the key of the results the build computed for them
    // (src/utils/PrecomputedResults.h): the component values and the idle and cut-off points, which
    // also tell one tube model from another.
    std::vector<double> precomputationKey() const;

    BaseTriodeStage(const BaseTriodeStage&) = delete;
    BaseTriodeStage& operator=(const BaseTriodeStage&) = delete;

    double sampleRate;   // Hz
    double samplePeriod; // s

    double supplyVoltage;
    double gridResistor, inverseGridResistor;
    double plateResistor, inversePlateResistor;
    double cathodeResistor, inverseCathodeResistor;
    double plateLoadResistor, inversePlateLoadResistor;
    double cathodeLoadResistor, inverseCathodeLoadResistor;
    double gridPlateCapacitor, inverseGridPlateCapacitor;
    double couplingCapacitor, inverseCouplingCapacitor;
    double networkCapacitor, inverseNetworkCapacitor;

    double inputCapacitance, inverseInputCapacitance; // F
    double gain;
    double outputImpedance; // ohms
    double outputFactor;    // (Zo + RL) / RL: loaded output voltage to the source voltage behind Zo

    TriodeModel* model; // borrowed

    TriodeStageStatus idleStatus;
    TriodeStageStatus dcCutOffStatus;
    TriodeStageStatus acCutOffStatus;
    LoadLine dcLoadLine;
    LoadLine acLoadLine;

    DCFilter dcFilter;

private:
    void polarize(double vin, TriodeStageStatus& s, bool acLoads);
};

// Iteration cap and tolerance (volts) of the stages' Newton solves at construction.
constexpr int stageNewtonIterations = 100;
constexpr double stageNewtonTolerance = 1e-6;
