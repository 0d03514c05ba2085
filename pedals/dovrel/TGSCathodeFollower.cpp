/*
 * Builds and caches a cathode follower's tables. Its anode-current table is taken with the full
 * supply across the tube. Its transfer table maps grid input to cathode voltage, so a sample
 * becomes one table reading followed by the coupling filter. Each table is looked up under a name
 * and a key made from its range. It is reused when found, otherwise computed and offered for later
 * builds. setStabilityCoefficient must run before processing, because it builds the base tables
 * that the transfer table reads.
 */
#include "pedals/dovrel/TGSCathodeFollower.h"

namespace
{
// The follower's table builders' names among the results the build computed.
const char* const anodeCurrentStep = "TGSCathodeFollower anode current";
// The names are separate, so the two tables never stand in for each other under the same key.
const char* const transferStep = "TGSCathodeFollower transfer";
} // namespace

TGSCathodeFollower::TGSCathodeFollower(Triode t, double supplyVoltage, double Ra, double Rk, double Ck, double Rg,
                                       double Cx, double RL, double Cc, double Co, double fs)
    : TriodeGainStage(t, supplyVoltage, Ra, Rk, Ck, Rg, Cx, RL, Cc, Co, fs)
{
    completeConstruction(cathodeFollowerFigures(triode, Ra, Rk, RL));
    initInterpolator(-15.0, triode.vgMax, 0.1);
}

TGSCathodeFollower::TGSCathodeFollower(const TGSCathodeFollower& other)
    : TriodeGainStage(other)
{
}

TGSCathodeFollower::~TGSCathodeFollower() = default;

void TGSCathodeFollower::initInterpolator(double from, double to, double step)
{
    // The key holds the range and step, so a table recorded for another range is not reused.
    const std::vector<double> key = precomputationKey({from, to, step});
    if (!takeRecordedTable(anodeCurrentTable, anodeCurrentStep, key))
    {
        // The knot at `to` is included, so -15 .. 0 V in 0.1 V steps has 151 knots.
        replaceTable(anodeCurrentTable,
                     tabulate(from, step, knotsIncludingEnd(from, to, step),
                              [this](double vgk) { return getYAnodeCurrent(vgk, supplyVoltage); }));
        offerTable(anodeCurrentStep, key, *anodeCurrentTable);
    }
    // Printed whether the table was computed or reused.
    printTable("Ia (anode at B+)", from, to, anodeCurrentTable, "A");
}

double TGSCathodeFollower::getOutputForIOTable(double x) const
{
    double ig = 0.0;
    double vg = x;
    // At or below the threshold, ig stays 0 and vg equals x.
    if (x > gridCurrentThreshold)
    {
        ig = gridCurrentTable->interpolateGeneric(x, true);
        // The grid current drops across the grid resistance: 10 uA through 100 kOhm puts vg 1 V
        // below x.
        vg = x - ig * gridResistance;
    }
    // The same current through Rk adds to the cathode voltage: 10 uA through 10 kOhm adds 0.1 V.
    return cathodeVoltageTable->interpolateGeneric(vg, true) + ig * cathodeResistance;
}

void TGSCathodeFollower::initInputOutputTable(double from, double to, double step)
{
    const std::vector<double> key = precomputationKey({from, to, step});
    if (!takeRecordedTable(transferTable, transferStep, key))
    {
        replaceTable(transferTable, tabulate(from, step, knotsIncludingEnd(from, to, step),
                                             [this](double x) { return getOutputForIOTable(x); }));
        offerTable(transferStep, key, *transferTable);
    }
    printTable("IO (follower)", from, to, transferTable, "V");
}

void TGSCathodeFollower::setStabilityCoefficient(double s, double second)
{
    // The base goes first because getOutputForIOTable reads the threshold and the grid-current and
    // cathode-voltage tables that the base builds.
    TriodeGainStage::setStabilityCoefficient(s, second);
    // 0 .. B+ in 0.1 V steps.
    initInputOutputTable(0.0, supplyVoltage, 0.1);
}

TGSCathodeFollower* TGSCathodeFollower::clone() const
{
    TGSCathodeFollower* copy =
        new TGSCathodeFollower(triode, supplyVoltage, anodeResistance, cathodeResistance, cathodeCapacitance,
                               gridResistance, extraGridAnodeCapacitance, loadResistance, couplingCapacitance,
                               outputCapacitance, sampleRate);
    // Copying the tables gives the clone a transfer table without calling setStabilityCoefficient
    // again.
    copy->copyTablesFrom(*this);
    return copy;
}
