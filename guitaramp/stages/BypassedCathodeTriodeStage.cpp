/*
 * Models a common-cathode triode stage with a bypassed cathode resistor. initialize first looks up
 * tables recorded under this stage's precomputation key. If there are none, it scans outward from
 * the idle grid-cathode voltage in both directions with findHeadroomLimit, tabulates the plate
 * current between the two limits with createInterpolators, and offers the result for recording.
 * calculateVpOnACLoadLine is the Newton solver that both the scans and the table use, each solve
 * starting from the previous one's answer. The fully bypassed subclass then derives its
 * small-signal gain, Miller input capacitance and output impedance from the tube's mu and plate
 * resistance.
 */
#include "guitaramp/stages/BypassedCathodeTriodeStage.h"

#include "guitaramp/stages/StageSolving.h"
#include "src/interpolation/PrecomputedSplines.h"

#include <cmath>
#include <iostream>

namespace
{
// Copies the fields in declaration order; the cathode capacitor is left out because the base stage
// takes only these nine.
TriodeStageComponents firstNine(const BypassedCathodeTriodeStageComponents& c)
{
    return TriodeStageComponents{c.supplyVoltage,       c.gridResistor,       c.plateResistor,
                                 c.cathodeResistor,     c.plateLoadResistor,  c.cathodeLoadResistor,
                                 c.gridPlateCapacitor,  c.couplingCapacitor,  c.networkCapacitor};
}

// Scan and table steps run intermediate solves only from 0.4 V up (5 per volt, truncated).
constexpr double subStepsPerVolt = 5.0;
// The table's step (volts of grid-cathode voltage).
constexpr double tableStep = 0.1;
// The name of the range scans and the table among the results the build computed: the two limits,
// the knot count, the knots, then the plate current's values and spline.
const char* const tablesStep = "BypassedCathodeTriodeStage tables";
} // namespace

BaseBypassedCathodeTriodeStage::BaseBypassedCathodeTriodeStage(TriodeModel* tube,
                                                               BypassedCathodeTriodeStageComponents c, double fs)
    : BaseTriodeStage(tube, firstNine(c), fs), plateCurrentTable(nullptr), cathodeCapacitor(c.cathodeCapacitor),
      inverseCathodeCapacitor(1.0 / c.cathodeCapacitor), cathodeSlopeHistory{0.0, 0.0, 0.0},
      cathodeVoltage(0.0)
{
    // initialize reads idleStatus and the base's resistor values, so it can only run here, after
    // the base constructor has finished.
    initialize();
    cathodeSlopeHistory[0] = cathodeSlopeHistory[1] = cathodeSlopeHistory[2] = 0.0;
    // Starting the integrator at the idle cathode voltage with an empty slope history means a
    // quiet input does not first charge the capacitor up from 0 V.
    cathodeVoltage = idleStatus.vk;
}

BaseBypassedCathodeTriodeStage::~BaseBypassedCathodeTriodeStage()
{
    delete plateCurrentTable;
    plateCurrentTable = nullptr;
}

void BaseBypassedCathodeTriodeStage::setCathodeCapacitor(double farads)
{
    // The stores are relaxed and independent; the sample step reads only the inverse, so the two
    // values never have to be seen together.
    cathodeCapacitor.store(farads, std::memory_order_relaxed);
    inverseCathodeCapacitor.store(1.0 / farads, std::memory_order_relaxed);
}

void BaseBypassedCathodeTriodeStage::process(const double* in, double* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = process(in[i]);
}

void BaseBypassedCathodeTriodeStage::calculateVpOnACLoadLine(double vgk, TriodeStageStatus& s)
{
    const TriodePlateCurrentModel& plate = *model->plateModel;
    const TriodeGridCurrentModel& grid = *model->gridModel;
    // Each iteration evaluates the currents and their partial derivatives at the current guess,
    // solves J d = F and subtracts d. The loop stops after stageNewtonIterations, or once every
    // update is within stageNewtonTolerance. Written as a negated comparison, the test also stops
    // the loop when an update is not a number.
    for (int iteration = 0; iteration < stageNewtonIterations; ++iteration)
    {
        const double vg = s.vg, vk = s.vk, vp = s.vp;
        const double Ip = plate.calculatePlateCurrent(vg, vk, vp);
        const double IpG = plate.calculatePlateCurrent1stDerivativeByVg(vg, vk, vp);
        const double IpK = plate.calculatePlateCurrent1stDerivativeByVk(vg, vk, vp);
        const double IpP = plate.calculatePlateCurrent1stDerivativeByVp(vg, vk, vp);
        const double Ig = grid.calculateGridCurrent(vg, vk, vp);
        const double IgG = grid.calculateGridCurrent1stDerivativeByVg(vg, vk, vp);
        const double IgK = grid.calculateGridCurrent1stDerivativeByVk(vg, vk, vp);
        const double IgP = grid.calculateGridCurrent1stDerivativeByVp(vg, vk, vp);

        // Held grid-cathode voltage; the cathode on its resistor alone (settled, no capacitor
        // current); the plate on its AC load. Jacobian columns vk, vg, vp.
        const double F[3] = {vg - vk - vgk, vk * inverseCathodeResistor - Ip - Ig,
                             (supplyVoltage - vp) * inversePlateResistor - Ip -
                                 (vp - idleStatus.vp) * inversePlateLoadResistor};
        const double J[3][3] = {{-1.0, 1.0, 0.0},
                                {inverseCathodeResistor - IpK - IgK, -IpG - IgG, -IpP - IgP},
                                {-IpK, -IpG, -inversePlateResistor - IpP - inversePlateLoadResistor}};
        double d[3];
        StageSolving::solveByCramersRule(J, F, d);
        // d comes back in the Jacobian's column order, so d[0] corrects vk, d[1] corrects vg and
        // d[2] corrects vp.
        s.vk = vk - d[0];
        s.vg = vg - d[1];
        s.vp = vp - d[2];
        if (!(std::fabs(d[0]) > stageNewtonTolerance || std::fabs(d[1]) > stageNewtonTolerance ||
              std::fabs(d[2]) > stageNewtonTolerance))
            break;
    }
}

// s is taken by value, and each solve starts from the last one's result. previous starts at 0, so
// the first point ends the walk only if the plate solves to exactly 0 V.
double BaseBypassedCathodeTriodeStage::findHeadroomLimit(double start, TriodeStageStatus s, double step)
{
    // By the rule noted above, a 0.1 V step gives no intermediate solves; they start only at 0.4 V
    // steps and up.
    const int subSteps = StageSolving::subStepsOf(step, subStepsPerVolt);
    double previous = 0.0;
    double x = start;
    // The supply voltage bounds the walk either side, should the plate voltage never settle.
    while (x >= -supplyVoltage && x <= supplyVoltage)
    {
        calculateVpOnACLoadLine(x, s);
        // Equal, or not a number: the plate stopped moving between the last two steps.
        if (!(std::fabs(s.vp - previous) > 0.0))
            break;
        const double solved = s.vp;
        if (subSteps > 1)
        {
            // The intermediate solves move s on to just short of the next step, which keeps
            // Newton's starting guess close on large steps.
            const double subStep = step / subSteps;
            for (int k = 1; k < subSteps; ++k)
                calculateVpOnACLoadLine(x + k * subStep, s);
        }
        previous = solved;
        x += step;
    }
    // x is one step past the point where the plate stopped moving, so x - step is the last point
    // that moved. Example: start 0, step -0.1, and the plate first repeats at -3.7; the result is
    // -3.6 truncated toward zero, which is -3.
    return StageSolving::wholeTowardZero(x - step);
}

void BaseBypassedCathodeTriodeStage::createInterpolators(double vgkMin, double vgkMax, double step)
{
    // The count is the number of steps plus one, so both limits get a knot.
    const int n = StageSolving::stepsBetween(vgkMin, vgkMax, step) + 1;
    double* knots = StageSolving::sweepKnots(vgkMin, step, n);
    double* values = new double[n];
    // The sweep starts at vgkMin, so the first guess is dcCutOffStatus rather than the idle point
    // the scans began from.
    TriodeStageStatus s = dcCutOffStatus;
    const int subSteps = StageSolving::subStepsOf(step, subStepsPerVolt);
    for (int i = 0; i < n; ++i)
    {
        const double x = knots[i];
        calculateVpOnACLoadLine(x, s);
        // The plate current on the AC load line: through Rp, less what the load takes.
        values[i] = (supplyVoltage - s.vp) * inversePlateResistor - (s.vp - idleStatus.vp) * inversePlateLoadResistor;
        if (subSteps > 1)
        {
            const double subStep = step / subSteps;
            for (int k = 1; k < subSteps; ++k)
                calculateVpOnACLoadLine(x + k * subStep, s);
        }
    }
    delete plateCurrentTable;
    // knots and values are not freed here; they pass to the new table, which replaces any earlier
    // one.
    plateCurrentTable = new CubicConstantStepInterpolator(knots, values, n, 0.0);
}

void BaseBypassedCathodeTriodeStage::initialize()
{
    const std::vector<double> key = precomputationKey();
    if (const PrecomputedResult* built = PrecomputedResults::find(tablesStep, key))
    {
        PrecomputedReader read(*built);
        int n = 0;
        const double* knots = nullptr;
        // Passing 1 tells the reader that one spline follows the knots; it is read back in the
        // order that the recording block below writes it.
        if (StageSolving::readRecordedScans(*built, read, 1, n, knots))
        {
            const RecordedSpline plateCurrent = readSpline(read, n);
            delete plateCurrentTable;
            plateCurrentTable =
                new CubicConstantStepInterpolator(knots, plateCurrent.values, n, 0.0, plateCurrent.spline);
            return;
        }
    }
    // Both scans start from the idle grid-cathode voltage, rounded to the nearest whole volt, and
    // from the same idle seed. Example: 1.62 V rounds to 2.
    const double start = StageSolving::nearestWhole(idleStatus.vg - idleStatus.vk);
    const double vgkMin = findHeadroomLimit(start, idleStatus, -tableStep);
    const double vgkMax = findHeadroomLimit(start, idleStatus, tableStep);
    std::cout << "vgkMin=" << vgkMin << "    vgkMax=" << vgkMax << std::endl;
    createInterpolators(vgkMin, vgkMax, tableStep);
    PrecomputedResults::computed();
    if (PrecomputedResults::recording())
    {
        // The record is: vgkMin, vgkMax, the knot count, the knots, and then the spline's values
        // and coefficients. This is the layout the lookup above reads back.
        std::vector<double> values = {vgkMin, vgkMax, static_cast<double>(plateCurrentTable->n)};
        values.insert(values.end(), plateCurrentTable->x, plateCurrentTable->x + plateCurrentTable->n);
        recordSpline(values, *plateCurrentTable);
        PrecomputedResults::offer(tablesStep, key, values);
    }
}

FullyBypassedCathodeTriodeStage::FullyBypassedCathodeTriodeStage(TriodeModel* tube,
                                                                 FullyBypassedCathodeTriodeStageComponents c,
                                                                 double fs)
    : BaseBypassedCathodeTriodeStage(tube, c, fs)
{
    calculateGain();
    calculateInputCapacitance();
    calculateOutputImpedance();
    std::cout << "Gain=" << gain << " Ci=" << inputCapacitance << " Zo=" << outputImpedance << std::endl;
}

void FullyBypassedCathodeTriodeStage::calculateGain()
{
    const double mu = model->plateModel->getMu();
    const double rp = model->internals.plateResistance;
    // With the cathode bypassed there is no degeneration term. Example: mu 100, Rp 100 k and rp
    // 62.5 k give 100 x 100 / 162.5, about 61.5.
    gain = mu * plateResistor / (plateResistor + rp);
}

void FullyBypassedCathodeTriodeStage::calculateInputCapacitance()
{
    const TriodeInternals& tube = model->internals;
    // The grid-plate capacitance appears multiplied by 1 + gain. Example: 1.7 pF in total at a
    // gain of 61.5 gives about 106 pF, plus Cgk.
    inputCapacitance = (gridPlateCapacitor + tube.gridPlateCapacitance) * (1.0 + gain) + tube.gridCathodeCapacitance;
    inverseInputCapacitance = 1.0 / inputCapacitance;
}

void FullyBypassedCathodeTriodeStage::calculateOutputImpedance()
{
    const double rp = model->internals.plateResistance;
    outputImpedance = plateResistor * rp / (plateResistor + rp);
    // The factor scales a loaded output back to the open-circuit source voltage. Example: Zo 38.5
    // k on a 1 M load gives (38.5 k + 1 M) / 1 M = 1.0385.
    outputFactor = (outputImpedance + plateLoadResistor) / plateLoadResistor;
}
