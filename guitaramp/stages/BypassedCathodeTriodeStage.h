#pragma once

// A common-cathode triode gain stage whose cathode resistor is bypassed by a capacitor. At
// construction it tabulates the plate current against the grid-cathode voltage with the plate on
// its AC load line and the cathode settled on its resistor. Per sample it looks the current up,
// integrates the cathode voltage that the bypass capacitor holds (fourth-order Adams-Bashforth)
// and reads the plate voltage off the AC load line.

#include "guitaramp/stages/TriodeStage.h"
#include "src/interpolation/owning/Interpolators.h"

#include <atomic>

// The nine values of TriodeStageComponents, then the cathode bypass capacitance.
struct BypassedCathodeTriodeStageComponents
{
    double supplyVoltage;
    double gridResistor;
    double plateResistor;
    double cathodeResistor;
    double plateLoadResistor;
    double cathodeLoadResistor;
    double gridPlateCapacitor;
    double couplingCapacitor;
    double networkCapacitor;
    double cathodeCapacitor; // F across the cathode resistor
};

using FullyBypassedCathodeTriodeStageComponents = BypassedCathodeTriodeStageComponents;

class BaseBypassedCathodeTriodeStage : public BaseTriodeStage
{
public:
    // The base's construction from the first nine values, then the table (printing its range), the
    // cathode capacitor, a zero integrator history and the cathode at its idle voltage.
    BaseBypassedCathodeTriodeStage(TriodeModel* model, BypassedCathodeTriodeStageComponents c, double sampleRate);
    ~BaseBypassedCathodeTriodeStage() override;

    // New bypass capacitance in farads (engine's parameter path, any thread); the next sample
    // integrates with it. Nothing else is recomputed.
    void setCathodeCapacitor(double farads);

    // One sample (audio thread): vg is the voltage at the input side of the grid resistor; the
    // result is the open-circuit source voltage behind the output impedance, without its DC level.
    double process(double vg)
    {
        const double vp = step(vg, nullptr);
        return dcFilter.process(vp) * outputFactor;
    }
    // out[i] = process(in[i]) for i = 0 .. n-1 (audio thread).
    void process(const double* in, double* out, int n);
    // The same sample step, returning the plate voltage itself (no DC blocker, no output factor).
    double getPlateVoltage(double vg) { return step(vg, nullptr); }
    // As getPlateVoltage(vg), also storing the step's grid current (0 when the grid does not conduct).
    double getPlateVoltage(double vg, double& ig) { return step(vg, &ig); }

    // Construction steps.
    // The operating point with the grid-cathode voltage held at vgk, the cathode settled on its
    // resistor and the plate on its AC load; Newton from s, written into s (not ip, ig).
    void calculateVpOnACLoadLine(double vgk, TriodeStageStatus& s);
    // Walks vgk from start in steps until the plate voltage stops changing; returns the last whole
    // volt inside, truncated toward zero. Bounded by the supply voltage either side.
    double findHeadroomLimit(double start, TriodeStageStatus s, double step);
    // Tabulates the plate current on the AC load line over [vgkMin, vgkMax] in steps.
    void createInterpolators(double vgkMin, double vgkMax, double step);
    void initialize();

    CubicConstantStepInterpolator* plateCurrentTable; // owned: plate current against vgk
    // Written by the parameter path while samples run: each is read whole, old or new.
    std::atomic<double> cathodeCapacitor;
    std::atomic<double> inverseCathodeCapacitor;
    double cathodeSlopeHistory[3]; // dVk/dt (V/s) of the last three samples, newest first
    double cathodeVoltage;         // V

    // One sample's cathode step for a double or lanes of doubles (stages side by side): the
    // capacitor takes what the tube sends into the cathode (plate current ip, grid current ig)
    // less what the resistor drains, over its capacitance; the cathode voltage vk moves by a
    // fourth-order Adams-Bashforth step over the period T, (55 f - 59 h1 + 37 h2 - 9 h3) / 24,
    // and the slope history h (newest first) moves on.
    template <class V>
    static void integrate(V& vk, V* h, V ip, V ig, V inverseCathodeResistor, V inverseCathodeCapacitor, V T)
    {
        const V f = (ip + ig - vk * inverseCathodeResistor) * inverseCathodeCapacitor;
        vk = vk + T * (2.2916666666666665 * f - 2.4583333333333335 * h[0] + 1.5416666666666667 * h[1] - 0.375 * h[2]);
        h[2] = h[1];
        h[1] = h[0];
        h[0] = f;
    }

private:
    double step(double vg, double* gridCurrent)
    {
        const double vk = cathodeVoltage;
        double ig = 0.0;
        // A conducting grid: the drop across the grid resistor leaves the grid below the source.
        if (vg > vk)
            ig = model->gridModel->calculateGridCurrentDirect(vg, vk, gridResistor, inverseGridResistor);
        const double ip = plateCurrentTable->interpolate(vg - vk);
        integrate(cathodeVoltage, cathodeSlopeHistory, ip, ig, inverseCathodeResistor,
                  inverseCathodeCapacitor.load(std::memory_order_relaxed), samplePeriod);
        if (gridCurrent != nullptr)
            *gridCurrent = ig;
        return acLoadLine.x0 + ip * acLoadLine.inverseSlope;
    }
};

// The concrete bypassed-cathode stage with its small-signal figures.
class FullyBypassedCathodeTriodeStage : public BaseBypassedCathodeTriodeStage
{
public:
    // Builds the base, then computes and prints gain, input capacitance and output impedance.
    FullyBypassedCathodeTriodeStage(TriodeModel* model, FullyBypassedCathodeTriodeStageComponents c,
                                    double sampleRate);
    ~FullyBypassedCathodeTriodeStage() override = default;

    // gain = mu Rp / (Rp + rp): the cathode counts as bypassed.
    void calculateGain() override;
    // Miller: (Cgp external + Cgp) (1 + gain) + Cgk.
    void calculateInputCapacitance() override;
    // Rp parallel to rp; the output factor over the plate load.
    void calculateOutputImpedance() override;
};
