#pragma once

#include <atomic>

#include "pedals/dovrel/TriodeGainStage.h"
#include "src/filters/AdamsBashforth.h"

// A common-cathode triode stage whose cathode resistor Rk is bypassed by a capacitor Ck. The
// cathode voltage is a state integrated sample by sample from the net current into the bypass
// capacitor (fifth-order Adams-Bashforth), the anode current comes from the anode-current table
// at the present grid-cathode voltage, and grid current is solved in closed form. Only the
// anode-current table is built; the grid-current threshold is not used.
//
// Threads: the process operations run on the audio thread; setCathodeBypassCapacitor may be
// called from the user-interface thread while they run (the capacitor's reciprocal, the only
// value of it that a sample reads, is published as one atomic value).
class TGSBypassedCathode : public TriodeGainStage
{
public:
    // Builds the stage and its anode-current table over -15 V .. vgMax; states at zero.
    TGSBypassedCathode(Triode t, double supplyVoltage, double Ra, double Rk, double Ck, double Rg, double Cx,
                       double RL, double Cc, double Co, double fs);
    ~TGSBypassedCathode() override;
    // An exact copy: values, tables, filters and states (an engine's copy).
    TGSBypassedCathode(const TGSBypassedCathode& other);
    TGSBypassedCathode& operator=(const TGSBypassedCathode&) = delete;

    // The per-sample core for the grid input x: grid current (if x is above the cathode), anode
    // current, one integration step of the cathode voltage, and the anode voltage on the AC load
    // line for the anode current before the cathode moved.
    double getOutputBypassedCathode(double x)
    {
        const double vk = cathodeVoltage;
        double vg = x;
        double ig = 0.0;
        if (x > vk)
        {
            vg = getGridCurrentLimitedInput(x);
            ig = (x - vg) * gridConductance;
        }
        return getOutputBypassedCathodeFromVg(vg, ig);
    }

    // Steps 2 to 6 of the core for a grid voltage vg and grid current ig given by the caller.
    double getOutputBypassedCathodeFromVg(double vg, double ig)
    {
        const double ip = anodeCurrentTable->interpolateGeneric(vg - cathodeVoltage, true);
        integrateCathode(cathodeVoltage, cathodeHistory, ig, ip, cathodeConductance, getCathodeElastance(),
                         samplePeriod);
        return getXAnodeVoltageAC(ip);
    }

    // Steps 3 to 5 of the core, for a double or lanes of doubles (Lanes): with the grid current ig
    // and the anode current ip, the net current into the bypass capacitor over its capacitance
    // (dvk/dt, from the cathode conductance 1/Rk and the elastance 1/Ck), one fifth-order
    // Adams-Bashforth step of the cathode voltage vk over the sample period T, and the history
    // (newest first) moved on.
    template <class V>
    static void integrateCathode(V& vk, V* history, V ig, V ip, V cathodeConductance, V elastance, V T)
    {
        const V f = (ig + ip - vk * cathodeConductance) * elastance;
        vk = adamsBashforth5(vk, f, history, T);
    }

    // What the core reads per sample besides the tables, the AC load line and the elastance:
    // 1/Rk, the sample period and the grid's 1/Rg.
    double getCathodeConductance() const { return cathodeConductance; }
    double getSamplePeriod() const { return samplePeriod; }
    double getGridConductance() const { return gridConductance; }
    // Puts back the cathode voltage and its history (newest first) as the core left them, for
    // block loops that hold them elsewhere meanwhile.
    void setCathodeState(double vk, const double* history)
    {
        cathodeVoltage = vk;
        setCathodeHistory(history);
    }
    // 1/Ck as the next sample reads it. Any thread.
    double getCathodeElastance() const { return cathodeElastance.load(std::memory_order_relaxed); }

    // Process variants (c = the core, M = Miller filter, H = coupling filter, Z = output filter,
    // d = output divider). The variants with Z need Co > 0.
    double processDCCoupledWithoutMiller(double x) { return getOutputBypassedCathode(x); }
    double processDCCoupled(double x) { return getOutputBypassedCathode(millerFilter->process(x)); }
    double processDCCoupledAnodeBypass(double x) { return outputFilter->process(processDCCoupled(x)); }
    double processWithoutZo(double x) { return couplingFilter->process(processDCCoupled(x)); }
    double processWithoutMiller(double x)
    {
        return couplingFilter->process(outputDivider * getOutputBypassedCathode(x));
    }
    double process(double x) { return couplingFilter->process(outputDivider * processDCCoupled(x)); }
    double processAnodeBypass(double x) { return outputFilter->process(process(x)); }

    // A new bypass capacitance Ck (F), effective from the next sample; the cathode voltage and
    // its history carry on. Any thread.
    void setCathodeBypassCapacitor(double Ck);

    // A new grid source resistance Rg: its reciprocal and the Miller filter's resistance. No
    // table depends on it. Not for use while audio runs.
    void setGridResistance(double Rg);

    // A new stage with this stage's record and current ten values (a changed Ck or Rg
    // included); its states start at zero.
    TGSBypassedCathode* clone() const;

    // The cathode-voltage derivative of the last four samples, newest first.
    const double* getCathodeHistory() const { return cathodeHistory; }
    // Puts back a history that getCathodeHistory gave (four values, newest first).
    void setCathodeHistory(const double* history)
    {
        for (int i = 0; i < 4; ++i)
            cathodeHistory[i] = history[i];
    }

private:
    double cathodeHistory[4];              // f1 .. f4
    double cathodeConductance;             // 1/Rk
    std::atomic<double> cathodeElastance;  // 1/Ck
};
