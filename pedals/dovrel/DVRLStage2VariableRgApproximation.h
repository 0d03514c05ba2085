#pragma once

#include <atomic>

#include "pedals/dovrel/TriodeGainStage.h"

// Dovrel's second triode stage: an unbypassed-cathode stage whose grid is fed through the Gain
// potentiometer, so that its source resistance Rg follows the Gain setting. Below the
// grid-current threshold a sample is one reading of the transfer table (built once). Above it
// the stage reads a 20-knot spline of a fitted closed form of the input and Rg, so a Gain change
// costs 19 evaluations of the fit and one small spline solve instead of rebuilding the
// grid-current and transfer tables.
//
// Threads: setGridResistance runs on the user-interface thread while the audio thread reads.
// The fitted tables are allocated once (three of them) and handed over without a lock: the
// writer fills a table that the reader does not own and publishes it by exchanging its index
// with the shared index (marked fresh); the reader, once per sample above the threshold, takes
// a fresh table by exchanging back the index of the one it read before. A table the audio
// thread may still read is therefore never refilled, however fast Gain changes follow each
// other, and neither side ever waits.
class DVRLStage2VariableRgApproximation : public TriodeGainStage
{
public:
    // Builds the stage as the unbypassed form and stores the fit's Rg terms.
    DVRLStage2VariableRgApproximation(Triode t, double supplyVoltage, double Ra, double Rk, double Ck, double Rg,
                                      double Cx, double RL, double Cc, double Co, double fs);
    ~DVRLStage2VariableRgApproximation() override;
    // An exact copy: values, tables, filters and states (an engine's copy).
    DVRLStage2VariableRgApproximation(const DVRLStage2VariableRgApproximation& other);
    DVRLStage2VariableRgApproximation& operator=(const DVRLStage2VariableRgApproximation&) = delete;

    // Builds every table: the base tables, the transfer table over -B+ .. B+ (without grid
    // current, as the unbypassed stage's: it is read only at or below the threshold), and the fitted
    // tables (knots at the threshold, 7, 12, ... 300 V and B+) filled for the current Rg.
    void setStabilityCoefficient(double s, double second);

    // A new source resistance Rg (ohms), applied through a freshly filled fitted table; the
    // threshold, grid-current and transfer tables stay. User-interface thread.
    void setGridResistance(double Rg);

    // The fitted anode voltage for the input x at the current Rg.
    double evaluateRgFit(double x) const
    {
        return 0.0024748086 * x + 2.8582456 + fitSlope * x +
               (660.5528 + 21467.586 / (x - 1.7360042)) /
                   (343.69293 / x + (66214.594 * x - 266685.56) * fitConductance);
    }

    // The per-sample core: above the threshold the latest fitted table read by bisection,
    // otherwise the transfer table. Audio thread.
    double getOutputUnbypassedCathode(double x)
    {
        if (x > gridCurrentThreshold)
            return readFitTable()->interpolateBinarySearch(x);
        return transferTable->interpolateGeneric(x, true);
    }

    // Process variants (u = the core, M = Miller filter, H = coupling filter, Z = output filter,
    // d = output divider). The variant with Z needs Co > 0. Audio thread.
    double processDCCoupledWithoutMiller(double x) { return getOutputUnbypassedCathode(x); }
    double processDCCoupled(double x) { return getOutputUnbypassedCathode(millerFilter->process(x)); }
    double processWithoutMillerWithoutZo(double x) { return couplingFilter->process(getOutputUnbypassedCathode(x)); }
    double processWithoutMiller(double x)
    {
        return couplingFilter->process(outputDivider * getOutputUnbypassedCathode(x));
    }
    double process(double x) { return couplingFilter->process(outputDivider * processDCCoupled(x)); }
    double processAnodeBypass(double x) { return outputFilter->process(process(x)); }

    // A new stage with this stage's record and current values (the current Rg), copies of its
    // tables and of its fitted tables, reading the same fitted table. Not while audio runs.
    DVRLStage2VariableRgApproximation* clone() const;

    // The fitted table that the next reading above the threshold uses (null before
    // setStabilityCoefficient). Not while audio runs.
    const CubicSpline* getActiveFitTable() const;
    double getFitSlope() const { return fitSlope; }
    double getFitConductance() const { return fitConductance; }

private:
    static constexpr unsigned freshBit = 4;
    static constexpr unsigned indexMask = 3;

    // The reader's side of the hand-over: adopts a freshly published table, if any.
    const CubicSpline* readFitTable()
    {
        if (fitTableShared.load(std::memory_order_relaxed) & freshBit)
            fitTableReader = fitTableShared.exchange(fitTableReader, std::memory_order_acq_rel) & indexMask;
        return fitTables[fitTableReader];
    }

    double fitSlope;                      // -32.650406 / Rg
    double fitConductance;                // 1 / Rg
    CubicSpline* fitTables[3];            // 20 knots each, arbitrary positions, owned
    std::atomic<unsigned> fitTableShared; // the table between the two sides, | freshBit once published
    unsigned fitTableWriter;              // the table setGridResistance fills next
    unsigned fitTableReader;              // the table the audio thread reads
};
