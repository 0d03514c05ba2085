/*
 * Builds and maintains Dovrel's second stage, whose grid source resistance follows Gain.
 * setStabilityCoefficient builds the transfer table and three 20-knot fitted tables, then fills
 * and publishes the first through setGridResistance. Each later Rg change refills the writer's
 * table with evaluateRgFit and swaps it into the shared slot. getActiveFitTable and clone read or
 * copy that hand-over without the audio thread taking part.
 */
#include "pedals/dovrel/DVRLStage2VariableRgApproximation.h"

// The three indices start distinct (reader 0, shared 1, writer 2) and are only ever swapped, so
// each side holds a table the other does not. The tables stay null until setStabilityCoefficient.
DVRLStage2VariableRgApproximation::DVRLStage2VariableRgApproximation(Triode t, double supplyVoltage, double Ra,
                                                                     double Rk, double Ck, double Rg, double Cx,
                                                                     double RL, double Cc, double Co, double fs)
    : TriodeGainStage(t, supplyVoltage, Ra, Rk, Ck, Rg, Cx, RL, Cc, Co, fs), fitSlope(-32.650406 / Rg),
      fitConductance(1.0 / Rg), fitTables{nullptr, nullptr, nullptr}, fitTableShared(1), fitTableWriter(2),
      fitTableReader(0)
{
    completeConstruction(unbypassedCathodeFigures(triode, Ra, Rk, RL));
    initInterpolator(-15.0, triode.vgMax, 0.1);
}

DVRLStage2VariableRgApproximation::DVRLStage2VariableRgApproximation(const DVRLStage2VariableRgApproximation& other)
    : TriodeGainStage(other), fitSlope(other.fitSlope), fitConductance(other.fitConductance),
      fitTables{copyOf(other.fitTables[0]), copyOf(other.fitTables[1]), copyOf(other.fitTables[2])},
      fitTableShared(other.fitTableShared.load(std::memory_order_acquire)), fitTableWriter(other.fitTableWriter),
      fitTableReader(other.fitTableReader)
{
}

DVRLStage2VariableRgApproximation::~DVRLStage2VariableRgApproximation()
{
    for (CubicSpline* table : fitTables)
        delete table;
}

void DVRLStage2VariableRgApproximation::setStabilityCoefficient(double s, double second)
{
    TriodeGainStage::setStabilityCoefficient(s, second);
    initInputOutputTableWithoutGridCurrent(-supplyVoltage, supplyVoltage, 0.1);
    // Fitted-table knots: the threshold, fixed inputs in volts, the supply.
    static const double inputs[18] = {7, 12, 22, 32, 42, 57, 72, 87, 102, 127, 142, 167, 192, 212, 237, 262, 282, 300};
    // The first knot takes the transfer table's value at the threshold, so the fitted spline
    // starts where the transfer table's range of use ends.
    const double atThreshold = transferTable->interpolateGeneric(gridCurrentThreshold, true);
    for (CubicSpline*& table : fitTables)
    {
        double* xs = new double[20];
        double* ys = new double[20];
        xs[0] = gridCurrentThreshold;
        ys[0] = atThreshold;
        for (int i = 0; i < 18; ++i)
        {
            xs[i + 1] = inputs[i];
            // These zeros are placeholders. setGridResistance below overwrites knots 1 to 19 with
            // the fit and keeps knot 0.
            ys[i + 1] = 0.0;
        }
        xs[19] = supplyVoltage;
        ys[19] = 0.0;
        replaceTable(table, new CubicSpline(xs, ys, 20));
        table->calcDeriv();
    }
    // Every table was just replaced, so the indices return to their starting layout.
    fitTableReader = 0;
    fitTableShared.store(1, std::memory_order_relaxed);
    fitTableWriter = 2;
    setGridResistance(gridResistance);
}

void DVRLStage2VariableRgApproximation::setGridResistance(double Rg)
{
    gridResistance = Rg;
    gridConductance = 1.0 / Rg;
    fitSlope = -32.650406 / Rg;
    fitConductance = 1.0 / Rg;
    if (fitTables[fitTableWriter])
    {
        CubicSpline* table = fitTables[fitTableWriter];
        // Starts at i = 1 so the threshold knot keeps the transfer table's value.
        for (int i = 1; i < 20; ++i)
            table->setValue(i, evaluateRgFit(table->getX()[i]));
        table->calcDeriv();
        // For example, with writer 2 and shared 1, shared becomes 2 | 4 = 6 and the writer gets 1
        // back. If the reader has not yet taken a fresh table, the writer gets that unread table
        // back, which the reader never held.
        fitTableWriter = fitTableShared.exchange(fitTableWriter | freshBit, std::memory_order_acq_rel) & indexMask;
    }
    millerFilter->setResistor(Rg);
}

const CubicSpline* DVRLStage2VariableRgApproximation::getActiveFitTable() const
{
    const unsigned shared = fitTableShared.load(std::memory_order_acquire);
    // A fresh mark means the next reading adopts the shared index; otherwise the reader's own
    // table stays in use.
    return fitTables[(shared & freshBit) ? (shared & indexMask) : fitTableReader];
}

DVRLStage2VariableRgApproximation* DVRLStage2VariableRgApproximation::clone() const
{
    DVRLStage2VariableRgApproximation* copy = new DVRLStage2VariableRgApproximation(
        triode, supplyVoltage, anodeResistance, cathodeResistance, cathodeCapacitance, gridResistance,
        extraGridAnodeCapacitance, loadResistance, couplingCapacitance, outputCapacitance, sampleRate);
    // The constructor rebuilds no tables itself, so they are copied afterwards, and the fitted
    // tables are copied with the indices that select among them.
    copy->copyTablesFrom(*this);
    for (int k = 0; k < 3; ++k)
        replaceTable(copy->fitTables[k], fitTables[k] ? new CubicSpline(*fitTables[k]) : nullptr);
    copy->fitTableShared.store(fitTableShared.load(std::memory_order_acquire), std::memory_order_relaxed);
    copy->fitTableWriter = fitTableWriter;
    copy->fitTableReader = fitTableReader;
    return copy;
}
