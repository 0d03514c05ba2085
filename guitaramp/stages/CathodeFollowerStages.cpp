/*
 * Models two coupled stages, each a gain triode whose output drives a cathode follower; index 0 of
 * the per-triode arrays is the gain triode and index 1 the follower. The bypassed-input stage
 * builds tables of the follower's cathode voltage vk2 and of the gain triode's plate current
 * against the gain triode's grid-cathode voltage. It loads them from recorded results, or builds
 * them from two headroom scans followed by a Newton sweep, with continuation solves between the
 * points. The unbypassed stage builds its vk2 table against the input voltage through polarizeAC,
 * plus a grid-current table over the range where the grid conducts, and only when
 * computeStageCurves is set. Both stages compute each triode's small-signal gain and output
 * impedance from mu, rp and the resistors.
 */
#include "guitaramp/stages/CathodeFollowerStages.h"

#include "guitaramp/stages/StageSolving.h"
#include "guitaramp/stages/TriodeStage.h"
#include "src/interpolation/PrecomputedSplines.h"

#include <cmath>
#include <iostream>

namespace
{
// Continuation solves per volt of a scan or table step: 0.02 V apart.
constexpr double continuationStepsPerVolt = 50.0;
// Below this a grid current counts as none.
constexpr double gridCurrentThreshold = 1e-18;
// The unbypassed stage's scans stop once the follower moves by no more than this (volts).
constexpr double settledChange = 1e-9;
// The bypassed-input stage's table step (volts of grid-cathode voltage).
constexpr double bypassedTableStep = 0.1;
// The name of the bypassed-input stage's range scans and tables among the results the build
// computed: the two limits, the knot count and the knots, then the values and spline of the
// follower voltage and of the plate current.
const char* const bypassedTablesStep = "CathodeFollowerBypassedCathodeInputStage tables";

// Solves at start + h, start + 2h, ... start + (count - 1) h, the abscissa accumulated; each only
// carries the solution on as the next starting guess.
template <typename Solve> void continueAlong(double start, double h, int count, Solve solve)
{
    // v is accumulated rather than recomputed from k. Example: a 0.1 V step at 50 per volt gives 5
    // sub-steps with h = 0.02, so solves run at +0.02, +0.04, +0.06 and +0.08, and the caller then
    // solves the next point at +0.1.
    double v = start;
    for (int k = 1; k < count; ++k)
    {
        v += h;
        solve(v);
    }
}
} // namespace

// ---------------------------------------------------------------------------
// Bypassed-cathode input triode

CathodeFollowerBypassedCathodeInputStage::CathodeFollowerBypassedCathodeInputStage(TriodeModel* tube,
                                                                                   CoupledStagesComponents c,
                                                                                   double fs)
    : BaseCathodeFollowerCoupledStage(tube, c, fs), outputTable(nullptr), plateCurrentTable(nullptr),
      cathodeCapacitor(c.cathodeCapacitor1), inverseCathodeCapacitor(1.0 / c.cathodeCapacitor1),
      cathodeSlopeHistory{0.0, 0.0, 0.0, 0.0}, cathodeVoltage(0.0)
{
    // This initialize also computes the small-signal figures before building or loading the
    // tables, and it needs idleStatus from the base constructor.
    initialize();
    for (double& h : cathodeSlopeHistory)
        h = 0.0;
    // The cathode starts at its idle voltage, so a quiet input does not charge the bypass
    // capacitor up from zero.
    cathodeVoltage = idleStatus.vk1;
}

CathodeFollowerBypassedCathodeInputStage::~CathodeFollowerBypassedCathodeInputStage()
{
    delete outputTable;
    delete plateCurrentTable;
    outputTable = nullptr;
    plateCurrentTable = nullptr;
}

void CathodeFollowerBypassedCathodeInputStage::process(const double* in, double* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = process(in[i]);
}

void CathodeFollowerBypassedCathodeInputStage::calculateGain()
{
    const double mu = model->plateModel->getMu();
    const double rp = model->internals.plateResistance;
    gain[0] = mu * plateResistor[0] / (plateResistor[0] + rp);
    // The follower's gain stays below 1. Example: mu 100, Rk 100 k and rp 62.5 k give 1e7 /
    // (10.1e6 + 62.5e3), about 0.984.
    gain[1] = mu * cathodeResistor[1] / (cathodeResistor[1] * (mu + 1.0) + rp);
}

void CathodeFollowerBypassedCathodeInputStage::calculateInputCapacitance()
{
    calculateCoupledInputCapacitances();
}

void CathodeFollowerBypassedCathodeInputStage::calculateOutputImpedance()
{
    const double mu = model->plateModel->getMu();
    const double rp = model->internals.plateResistance;
    outputImpedance[0] = plateResistor[0] * rp / (plateResistor[0] + rp);
    // r is (Rp + rp) / (mu + 1), placed in parallel with the follower's cathode resistor. Example:
    // (100 k + 62.5 k) / 101, about 1.61 k, in parallel with 100 k gives about 1.58 k.
    const double r = (plateResistor[0] + rp) / (mu + 1.0);
    outputImpedance[1] = r * cathodeResistor[1] / (r + cathodeResistor[1]);
    outputFactor = (outputImpedance[1] + cathodeLoadResistor[1]) / cathodeLoadResistor[1];
}

void CathodeFollowerBypassedCathodeInputStage::calculateVk2OnACLoadLine(double vgk, CoupledStagesStatus& status)
{
    for (int iteration = 0; iteration < stageNewtonIterations; ++iteration)
    {
        double F[4], J[4][4];
        nodeEquations(0.0, status, F, J);
        // The grid-cathode voltage is imposed in place of the grid node; the cathode stays on its
        // resistor alone (the settled state, no capacitor current).
        F[0] = status.vg1 - status.vk1 - vgk;
        // Row 0 becomes the constraint vg1 - vk1 = vgk, so column 0 is vg1 and column 1 is vk1.
        J[0][0] = 1.0;
        J[0][1] = -1.0;
        J[0][2] = 0.0;
        J[0][3] = 0.0;
        // Adds the follower's AC load current, measured from its idle cathode voltage, to row 3,
        // and its derivative to the vk2 diagonal; at idle vk2 the load draws nothing.
        F[3] += (status.vk2 - idleStatus.vk2) * inverseCathodeLoadResistor[1];
        J[3][3] += inverseCathodeLoadResistor[1];
        double d[4];
        StageSolving::solveByCramersRule(J, F, d);
        // The loop ends once applyUpdate reports false, or after stageNewtonIterations.
        if (!applyUpdate(status, d))
            break;
    }
}

// status is taken by value, so the caller's idle state is untouched. Unlike the unbypassed scan,
// this one stops only on an exact repeat or a NaN. Because previous starts at 0, the first point
// stops the walk only if vk2 solves to exactly 0 V.
double CathodeFollowerBypassedCathodeInputStage::findHeadroomLimit(double vgk, CoupledStagesStatus status,
                                                                   double step)
{
    const int subSteps = StageSolving::subStepsOf(step, continuationStepsPerVolt);
    const double h = subSteps != 0 ? step / subSteps : 0.0;
    double previous = 0.0;
    // The supply voltage bounds the walk either side, should the follower never settle.
    while (vgk >= -supplyVoltage[0] && vgk <= supplyVoltage[0])
    {
        calculateVk2OnACLoadLine(vgk, status);
        const double change = std::fabs(status.vk2 - previous);
        if (change == 0.0 || std::isnan(change))
            break;
        if (subSteps > 1)
            continueAlong(vgk, h, subSteps, [&](double v) { calculateVk2OnACLoadLine(v, status); });
        vgk += step;
        previous = status.vk2;
    }
    // Example: step 0.1 from 0, with vk2 first repeating at 5.3; vgk - step is 5.2, which
    // truncates to 5.
    return StageSolving::wholeTowardZero(vgk - step);
}

void CathodeFollowerBypassedCathodeInputStage::createInterpolators(double vgkMin, double vgkMax, double step)
{
    const TriodePlateCurrentModel& plate = *model->plateModel;
    const int n = StageSolving::stepsBetween(vgkMin, vgkMax, step) + 1;
    double* outputKnots = StageSolving::sweepKnots(vgkMin, step, n);
    double* outputValues = new double[n];
    double* currentValues = new double[n];
    CoupledStagesStatus status{};
    // With vk1 at 0, setting vg1 to vgkMin already satisfies the first point's constraint. The
    // plate and follower voltages start at the supply, not at idle, because the sweep begins at
    // the low end.
    status.vg1 = vgkMin;
    status.vk1 = 0.0;
    status.vp1 = supplyVoltage[0];
    status.vk2 = supplyVoltage[0];
    const int subSteps = StageSolving::subStepsOf(step, continuationStepsPerVolt);
    const double h = subSteps != 0 ? step / subSteps : 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double v = outputKnots[i];
        calculateVk2OnACLoadLine(v, status);
        outputValues[i] = status.vk2;
        // The plate current comes from the solved node voltages through the plate model, not from
        // a load line.
        currentValues[i] = plate.calculatePlateCurrent(status.vg1, status.vk1, status.vp1);
        if (subSteps > 1)
            continueAlong(v, h, subSteps, [&](double u) { calculateVk2OnACLoadLine(u, status); });
    }
    // The plate-current table gets a copy of the knots, not the same array.
    installTables(new CubicConstantStepInterpolator(outputKnots, outputValues, n, 0.0),
                  new CubicConstantStepInterpolator(StageSolving::copied(outputKnots, n), currentValues, n, 0.0));
}

void CathodeFollowerBypassedCathodeInputStage::installTables(CubicConstantStepInterpolator* output,
                                                             CubicConstantStepInterpolator* plateCurrent)
{
    // Both old tables are deleted before the new ones are installed; both the loading path and the
    // building path end here.
    delete outputTable;
    delete plateCurrentTable;
    outputTable = output;
    plateCurrentTable = plateCurrent;
}

void CathodeFollowerBypassedCathodeInputStage::initialize()
{
    calculateGain();
    calculateInputCapacitance();
    calculateOutputImpedance();
    const std::vector<double> key = precomputationKey();
    if (const PrecomputedResult* built = PrecomputedResults::find(bypassedTablesStep, key))
    {
        PrecomputedReader read(*built);
        int n = 0;
        const double* knots = nullptr;
        // Passing 2 tells the reader that two splines follow the knots: the follower voltage
        // first, then the plate current, matching the recording order below.
        if (StageSolving::readRecordedScans(*built, read, 2, n, knots))
        {
            const RecordedSpline output = readSpline(read, n);
            const RecordedSpline current = readSpline(read, n);
            installTables(new CubicConstantStepInterpolator(knots, output.values, n, 0.0, output.spline),
                          new CubicConstantStepInterpolator(knots, current.values, n, 0.0, current.spline));
            return;
        }
    }
    const double vgk0 = StageSolving::nearestWhole(idleStatus.vg1 - idleStatus.vk1);
    const double vgkMin = findHeadroomLimit(vgk0, idleStatus, -bypassedTableStep);
    const double vgkMax = findHeadroomLimit(vgk0, idleStatus, bypassedTableStep);
    std::cout << "vgkMin=" << vgkMin << "    vgkMax=" << vgkMax << std::endl;
    createInterpolators(vgkMin, vgkMax, bypassedTableStep);
    PrecomputedResults::computed();
    if (PrecomputedResults::recording())
    {
        // The layout is: limits, knot count, knots, the output spline, then the plate-current
        // spline. The two tables share the same knots, so they are written once.
        std::vector<double> values = {vgkMin, vgkMax, static_cast<double>(outputTable->n)};
        values.insert(values.end(), outputTable->x, outputTable->x + outputTable->n);
        recordSpline(values, *outputTable);
        recordSpline(values, *plateCurrentTable);
        PrecomputedResults::offer(bypassedTablesStep, key, values);
    }
}

// ---------------------------------------------------------------------------
// Unbypassed-cathode input triode

CathodeFollowerUnbypassedCathodeInputStage::CathodeFollowerUnbypassedCathodeInputStage(TriodeModel* tube,
                                                                                       CoupledStagesComponents c,
                                                                                       double fs,
                                                                                       bool computeStageCurves)
    : BaseCathodeFollowerCoupledStage(tube, c, fs), outputTable(nullptr), gridCurrentTable(nullptr),
      hasGridCurrentTable(false)
{
    // The small-signal figures are always computed. Without computeStageCurves, outputTable stays
    // null and no grid table exists.
    initializeStageProperties();
    hasGridCurrentTable = false;
    if (computeStageCurves)
        initializeStageCurves();
}

CathodeFollowerUnbypassedCathodeInputStage::~CathodeFollowerUnbypassedCathodeInputStage()
{
    delete outputTable;
    // A grid table exists only if some sweep point drew current above the threshold; the flag
    // records whether it does.
    if (hasGridCurrentTable)
        delete gridCurrentTable;
    outputTable = nullptr;
    gridCurrentTable = nullptr;
}

void CathodeFollowerUnbypassedCathodeInputStage::process(const double* in, double* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = process(in[i]);
}

void CathodeFollowerUnbypassedCathodeInputStage::createPlateVoltageInterpolator(double* x, double* y, int n)
{
    delete outputTable;
    outputTable = new CubicConstantStepInterpolator(x, y, n, 0.0);
}

void CathodeFollowerUnbypassedCathodeInputStage::createGridCurrentInterpolator(double* x, double* y, int n)
{
    if (hasGridCurrentTable)
        delete gridCurrentTable;
    gridCurrentTable = new CubicConstantStepInterpolator(x, y, n, 0.0);
    hasGridCurrentTable = true;
}

void CathodeFollowerUnbypassedCathodeInputStage::initializeStageProperties()
{
    calculateGain();
    calculateInputCapacitance();
    calculateOutputImpedance();
}

void CathodeFollowerUnbypassedCathodeInputStage::calculateGain()
{
    const double mu = model->plateModel->getMu();
    const double rp = model->internals.plateResistance;
    // The cathode resistor degenerates the gain triode.
    gain[0] = mu * plateResistor[0] / (plateResistor[0] + rp + (mu + 1.0) * cathodeResistor[0]);
    gain[1] = mu * cathodeResistor[1] / (rp + (mu + 1.0) * cathodeResistor[1]);
}

void CathodeFollowerUnbypassedCathodeInputStage::calculateInputCapacitance()
{
    calculateCoupledInputCapacitances();
}

void CathodeFollowerUnbypassedCathodeInputStage::calculateOutputImpedance()
{
    const double mu = model->plateModel->getMu();
    const double rp = model->internals.plateResistance;
    // rc is the plate resistance raised by the unbypassed cathode resistor. Example: 62.5 k + 101
    // x 1.5 k = 214 k, which in parallel with 100 k gives about 68.2 k.
    const double rc = rp + (mu + 1.0) * cathodeResistor[0];
    outputImpedance[0] = rc * plateResistor[0] / (rc + plateResistor[0]);
    // The follower's figure uses rp + Rp, not rc.
    const double r = (rp + plateResistor[0]) / (mu + 1.0);
    outputImpedance[1] = r * cathodeResistor[1] / (r + cathodeResistor[1]);
    outputFactor = (outputImpedance[1] + cathodeLoadResistor[1]) / cathodeLoadResistor[1];
}

// This scan walks the input voltage vi through polarizeAC, not a grid-cathode voltage. status is a
// reference, so the caller keeps the state where the walk ended. The loop also ends once previous
// becomes NaN.
double CathodeFollowerUnbypassedCathodeInputStage::findHeadroomLimit(double vi, CoupledStagesStatus& status,
                                                                     double step)
{
    const int subSteps = StageSolving::subStepsOf(step, continuationStepsPerVolt);
    const double h = subSteps != 0 ? step / subSteps : 0.0;
    double previous = 0.0;
    while (vi >= -supplyVoltage[0] && vi <= supplyVoltage[0] && !std::isnan(previous))
    {
        polarizeAC(vi, status);
        const double change = std::fabs(status.vk2 - previous);
        if (change > 0.0)
        {
            if (subSteps > 1)
                continueAlong(vi, h, subSteps, [&](double v) { polarizeAC(v, status); });
            vi += step;
        }
        // A change of at most 1e-9 V (or not a number) ends the walk; only an exact repeat ends it
        // without the step above.
        if (!(change > settledChange))
            break;
        previous = status.vk2;
    }
    // Example: step 0.1 from 0, with vk2 repeating exactly at 4.3. vi is not advanced, so the
    // result is 4.2 truncated to 4. A change of 1e-10 V at 4.3 instead advances vi to 4.4 first,
    // so the result is 4.3, which also truncates to 4.
    return StageSolving::wholeTowardZero(vi - step);
}

void CathodeFollowerUnbypassedCathodeInputStage::initializeStageCurves()
{
    // Each scan gets its own copy because findHeadroomLimit moves the state it is given.
    CoupledStagesStatus a = idleStatus;
    CoupledStagesStatus b = idleStatus;
    // The scans start from 0 V of input in 0.1 V steps, while the table built after them uses 1 V
    // steps.
    const double viMin = findHeadroomLimit(0.0, a, -0.1);
    const double viMax = findHeadroomLimit(0.0, b, 0.1);
    std::cout << "viMin=" << viMin << "    viMax=" << viMax << std::endl;
    // The sweep starts from the operating point where the downward scan stopped.
    createInterpolators(viMin, viMax, 1.0, a);
}

void CathodeFollowerUnbypassedCathodeInputStage::createInterpolators(double viMin, double viMax, double step,
                                                                     CoupledStagesStatus status)
{
    // N steps give N + 1 knots, so viMin and the last knot at or below viMax are both included.
    const int N = StageSolving::stepsBetween(viMin, viMax, step);
    double* knots = new double[N + 1];
    double* values = new double[N + 1];
    double* gridKnots = nullptr;
    double* gridValues = nullptr;
    int gridCount = 0;
    const int subSteps = StageSolving::subStepsOf(step, continuationStepsPerVolt);
    const double h = subSteps != 0 ? step / subSteps : 0.0;
    double v = viMin;
    for (int i = 0; i <= N; ++i)
    {
        knots[i] = v;
        polarizeAC(v, status);
        values[i] = status.vk2;
        // The current through the source resistance into the grid.
        const double ig = (v - status.vg1) * inverseGridResistor[0];
        // The grid table starts at the first knot whose current exceeds 1e-18 A. Later points
        // below that threshold are not stored.
        if (ig > gridCurrentThreshold)
        {
            if (gridKnots == nullptr)
            {
                // Room for the leading zero point and every point from here on.
                gridKnots = new double[N + 2 - i];
                gridValues = new double[N + 2 - i];
                // The leading zero one step below lets the spline start from no current. Example:
                // with N = 40 and conduction first at i = 21, the arrays get 21 slots: the zero
                // point plus knots 21 to 40.
                gridKnots[0] = v - step;
                gridValues[0] = 0.0;
                gridCount = 1;
            }
            gridKnots[gridCount] = v;
            gridValues[gridCount] = ig;
            ++gridCount;
        }
        // At 50 solves per volt, the 1 V table step gets 50 sub-steps, 0.02 V apart.
        if (subSteps > 1)
            continueAlong(v, h, subSteps, [&](double u) { polarizeAC(u, status); });
        v += step;
    }
    // knots and values are not freed here; they pass to the new table.
    createPlateVoltageInterpolator(knots, values, N + 1);
    // If the grid never conducts, no grid table is built and hasGridCurrentTable stays false.
    if (gridKnots != nullptr)
        createGridCurrentInterpolator(gridKnots, gridValues, gridCount);
}
