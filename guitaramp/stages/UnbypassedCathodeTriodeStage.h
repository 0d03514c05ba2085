#pragma once

// A triode stage whose cathode resistor has no bypass capacitor: the cathode follows the input at
// once, so the stage's only memory is its output DC blocker. At construction it tabulates its
// output node voltage (plate or cathode) against the input voltage with the stage on its AC loads,
// and, where grid current flows, the grid current; per sample it only looks the output up.

#include "guitaramp/stages/TriodeStage.h"
#include "src/interpolation/owning/Interpolators.h"

using UnbypassedCathodeTriodeStageComponents = TriodeStageComponents;

class BaseUnbypassedCathodeTriodeStage : public BaseTriodeStage
{
public:
    enum OutputNodes
    {
        PlateOutput = 0,
        CathodeOutput = 1 // any value but PlateOutput selects the cathode
    };

    // The base's construction, then the small-signal figures, the range scans (printed) and the
    // tables. The DC blocker starts from the idle voltage of the output node.
    BaseUnbypassedCathodeTriodeStage(TriodeModel* model, UnbypassedCathodeTriodeStageComponents c,
                                     OutputNodes outputNode, double sampleRate);
    ~BaseUnbypassedCathodeTriodeStage() override;

    // Ohms of the selected output node.
    double getOutputImpedance() override;

    // One sample (audio thread): vi is the voltage at the input side of the grid resistor.
    double process(double vi) { return dcFilter.process(outputTable->interpolate(vi)) * outputFactor; }
    // As process(vi), also storing the grid current at vi in ig; 0 when no grid current flows
    // anywhere in the tabulated range (the stage then has no grid-current table).
    double process(double vi, double& ig)
    {
        ig = hasGridCurrentTable ? gridCurrentTable->interpolate(vi) : 0.0;
        return process(vi);
    }
    // out[i] = process(in[i]) for i = 0 .. n-1 (audio thread).
    void process(const double* in, double* out, int n);

    // gain = mu Rp / (Rp + rp + (mu + 1) Rk).
    void calculateGain() override;
    // Miller: (Cgp external + Cgp) (1 + gain) + Cgk.
    void calculateInputCapacitance() override;
    // Both nodes' impedances; the output factor over the selected node's load.
    void calculateOutputImpedance() override;

    // Construction steps.
    // Walks the input voltage from start until the output node stops changing, within the
    // supply voltage either side; s is left at the last solution. Returns the last whole volt
    // inside, truncated toward zero.
    double findHeadroomLimit(double start, TriodeStageStatus& s, double step);
    // Tabulates the output node and the grid current over [viMin, viMax] in steps, from s.
    void createInterpolators(double viMin, double viMax, double step, TriodeStageStatus s);
    void initialize();

    CubicConstantStepInterpolator* outputTable;      // owned: output node voltage against vi
    CubicConstantStepInterpolator* gridCurrentTable; // owned while hasGridCurrentTable
    bool hasGridCurrentTable;
    OutputNodes outputNode;
    double plateOutputImpedance;   // ohms
    double cathodeOutputImpedance; // ohms

private:
    double outputNodeVoltage(const TriodeStageStatus& s) const { return outputNode == PlateOutput ? s.vp : s.vk; }
    // Replaces both tables with these (owned from now on); no grid-current table when it is null.
    void installTables(CubicConstantStepInterpolator* output, CubicConstantStepInterpolator* gridCurrent);
    // The tables from the results the build computed for this key (printing the limits as the
    // scans do); false, with nothing changed, when there are none.
    bool takePrecomputedTables(const std::vector<double>& key);
};

// The unbypassed stage with its output at the plate.
class UnbypassedCathodeTriodeStage : public BaseUnbypassedCathodeTriodeStage
{
public:
    UnbypassedCathodeTriodeStage(TriodeModel* model, UnbypassedCathodeTriodeStageComponents c, double sampleRate)
        : BaseUnbypassedCathodeTriodeStage(model, c, PlateOutput, sampleRate)
    {
    }
    ~UnbypassedCathodeTriodeStage() override = default;
};
