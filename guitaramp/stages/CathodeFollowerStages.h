#pragma once

// The two coupled stages the engine builds around its tonestacks, both a gain triode DC-coupled
// into a cathode follower:
// - CathodeFollowerBypassedCathodeInputStage: the gain triode's cathode resistor is bypassed, so
//   its cathode voltage is a state. Tables of the follower voltage and the gain triode's plate
//   current against the grid-cathode voltage; per sample a closed-form grid current, two lookups
//   and a fifth-order Adams-Bashforth step of the cathode.
// - CathodeFollowerUnbypassedCathodeInputStage: a plain cathode resistor, so the follower voltage
//   is a fixed curve of the input voltage, computed at construction or supplied by the owner.

#include "guitaramp/stages/CoupledStages.h"
#include "src/filters/AdamsBashforth.h"
#include "src/interpolation/owning/Interpolators.h"

class CathodeFollowerBypassedCathodeInputStage : public BaseCathodeFollowerCoupledStage
{
public:
    // The base's construction (idle point), the small-signal figures, the range scans (printed)
    // and the tables; the cathode starts at its idle voltage with a zero integrator history.
    CathodeFollowerBypassedCathodeInputStage(TriodeModel* model, CoupledStagesComponents components,
                                             double sampleRate);
    ~CathodeFollowerBypassedCathodeInputStage() override;

    // One sample (audio thread): the follower voltage through the DC blocker, times the output
    // factor; vin is the voltage at the far end of gridResistor1.
    double process(double vin) { return dcFilter.process(step(vin, nullptr)) * outputFactor; }
    // out[i] = process(in[i]) for i = 0 .. n-1; nothing for n <= 0 (audio thread).
    void process(const double* in, double* out, int n);
    // The same state step, returning the follower's cathode voltage read from its table (no DC
    // blocker, no output factor).
    double getOutputStageCathodeVoltage(double vin) { return step(vin, nullptr); }
    // As above, also writing the grid current (0 when the grid is not above the cathode).
    double getOutputStageCathodeVoltage(double vin, double& gridCurrent) { return step(vin, &gridCurrent); }

    // gain[0] = mu Rp1 / (Rp1 + rp) (cathode bypassed), gain[1] = mu Rk2 / (Rk2 (mu + 1) + rp).
    void calculateGain() override;
    void calculateInputCapacitance() override;
    // Rp1 parallel to rp; the follower's (Rp1 + rp) / (mu + 1) parallel to Rk2; the factor over
    // the follower's load.
    void calculateOutputImpedance() override;

    // Construction steps.
    // The settled operating point for an imposed grid-cathode voltage, the follower on its AC load;
    // Newton from status into status.
    void calculateVk2OnACLoadLine(double vgk, CoupledStagesStatus& status);
    // Walks vgk in steps until the follower voltage stops changing (exactly equal or not a number),
    // within the supply voltage either side; returns the last whole volt inside, toward zero.
    double findHeadroomLimit(double vgk, CoupledStagesStatus status, double step);
    // Tabulates the follower voltage and the plate current over [vgkMin, vgkMax] in steps.
    void createInterpolators(double vgkMin, double vgkMax, double step);
    void initialize();

    CubicConstantStepInterpolator* outputTable;       // owned: vk2 against vgk
    CubicConstantStepInterpolator* plateCurrentTable; // owned: ip1 against vgk
    double cathodeCapacitor, inverseCathodeCapacitor; // F, 1/F
    double cathodeSlopeHistory[4];                    // dVk1/dt (V/s) of the last four samples, newest first
    double cathodeVoltage;                            // V at the gain triode's cathode

    // One sample's step of the gain triode's cathode for a double or lanes of doubles (stages
    // side by side): the capacitor's dV/dt, cathode current in (plate current ip, grid current ig),
    // resistor current out; the cathode voltage vk moves by a fifth-order Adams-Bashforth step
    // over the period T (adamsBashforth5), and the slope history h (newest first) moves on.
    template <class V>
    static void integrate(V& vk, V* h, V ip, V ig, V inverseCathodeResistor, V inverseCathodeCapacitor, V T)
    {
        const V f = (ip + ig - vk * inverseCathodeResistor) * inverseCathodeCapacitor;
        vk = adamsBashforth5(vk, f, h, T);
    }

private:
    // Replaces both tables with these (owned from now on).
    void installTables(CubicConstantStepInterpolator* output, CubicConstantStepInterpolator* plateCurrent);

    double step(double vin, double* gridCurrentOut)
    {
        double gridCurrent = 0.0;
        double v = vin;
        // A conducting grid: the drop across the source resistance leaves the grid below the input.
        if (v > cathodeVoltage)
            gridCurrent = model->gridModel->calculateGridCurrentDirect(v, cathodeVoltage, gridResistor[0],
                                                                       inverseGridResistor[0]);
        const double vgk = v - cathodeVoltage;
        integrate(cathodeVoltage, cathodeSlopeHistory, plateCurrentTable->interpolate(vgk), gridCurrent,
                  inverseCathodeResistor[0], inverseCathodeCapacitor, samplePeriod);
        if (gridCurrentOut != nullptr)
            *gridCurrentOut = gridCurrent;
        return outputTable->interpolate(vgk);
    }
};

class CathodeFollowerUnbypassedCathodeInputStage : public BaseCathodeFollowerCoupledStage
{
public:
    // The base's construction (idle point) and the small-signal figures; with computeStageCurves
    // also the range scans (printed) and the curves. Without, the owner supplies the curve through
    // createPlateVoltageInterpolator before processing.
    CathodeFollowerUnbypassedCathodeInputStage(TriodeModel* model, CoupledStagesComponents components,
                                               double sampleRate, bool computeStageCurves);
    ~CathodeFollowerUnbypassedCathodeInputStage() override;

    // One sample (audio thread): the curve at vi through the DC blocker, times the output factor.
    // A stage that has no curve yet outputs 0 and leaves its state alone.
    double process(double vi)
    {
        if (outputTable == nullptr)
            return 0.0;
        return dcFilter.process(outputTable->interpolate(vi)) * outputFactor;
    }
    // As process(vi), also writing the grid current at vi; 0 when no grid current flows anywhere in
    // the computed range, or the curve was supplied without one.
    double process(double vi, double& gridCurrent)
    {
        gridCurrent = hasGridCurrentTable ? gridCurrentTable->interpolate(vi) : 0.0;
        return process(vi);
    }
    // out[i] = process(in[i]) for i = 0 .. n-1 (audio thread).
    void process(const double* in, double* out, int n);

    // Installs the curve (input volts x to follower volts y, n knots a constant step apart); the
    // stage takes over both arrays, created with new[]. A curve it had is deleted.
    void createPlateVoltageInterpolator(double* x, double* y, int n);
    // Installs the grid-current curve the same way.
    void createGridCurrentInterpolator(double* x, double* y, int n);
    void initializeStageProperties();
    void initializeStageCurves();
    // Walks the input voltage in steps until the follower voltage changes by at most 1e-9 V,
    // within the supply voltage either side; status is left at the last solution.
    double findHeadroomLimit(double vi, CoupledStagesStatus& status, double step);
    // Sweeps [viMin, viMax] in steps with continuation solves between points: the follower curve
    // and, from the first point that draws grid current, the grid-current curve.
    void createInterpolators(double viMin, double viMax, double step, CoupledStagesStatus status);

    // gain[0] = mu Rp1 / (Rp1 + rp + (mu + 1) Rk1), gain[1] = mu Rk2 / (rp + (mu + 1) Rk2).
    void calculateGain() override;
    void calculateInputCapacitance() override;
    void calculateOutputImpedance() override;

    CubicConstantStepInterpolator* outputTable;      // owned: vk2 against the input voltage
    CubicConstantStepInterpolator* gridCurrentTable; // owned while hasGridCurrentTable
    bool hasGridCurrentTable;
};
