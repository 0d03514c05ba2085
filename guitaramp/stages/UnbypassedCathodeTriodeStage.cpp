#include "guitaramp/stages/UnbypassedCathodeTriodeStage.h"

#include "guitaramp/stages/StageSolving.h"
#include "src/interpolation/PrecomputedSplines.h"

#include <cmath>
#include <iostream>

namespace
{
// Scan steps run intermediate solves only from 0.4 V up (5 per volt, truncated).
constexpr double subStepsPerVolt = 5.0;
// Below this a grid current counts as none.
constexpr double gridCurrentThreshold = 1e-18;
// The tables' step (volts of input).
constexpr double tableStep = 0.1;
// The name of the range scans and the tables among the results the build computed: the two
// limits, the knot counts of the output and grid-current tables (0 when no grid current flows),
// then of each table its knots, values and spline.
const char* const tablesStep = "UnbypassedCathodeTriodeStage tables";
} // namespace

BaseUnbypassedCathodeTriodeStage::BaseUnbypassedCathodeTriodeStage(TriodeModel* tube,
                                                                   UnbypassedCathodeTriodeStageComponents c,
                                                                   OutputNodes node, double fs)
    : BaseTriodeStage(tube, c, fs), outputTable(nullptr), gridCurrentTable(nullptr), hasGridCurrentTable(false),
      outputNode(node), plateOutputImpedance(0.0), cathodeOutputImpedance(0.0)
{
    initialize();
    // A cathode output starts from the idle cathode voltage, as a plate output from the idle plate.
    if (outputNode != PlateOutput)
        dcFilter.setMemory(idleStatus.vk, 0.0);
}

BaseUnbypassedCathodeTriodeStage::~BaseUnbypassedCathodeTriodeStage()
{
    delete outputTable;
    if (hasGridCurrentTable)
        delete gridCurrentTable;
    outputTable = nullptr;
    gridCurrentTable = nullptr;
}

double BaseUnbypassedCathodeTriodeStage::getOutputImpedance()
{
    return outputNode == PlateOutput ? plateOutputImpedance : cathodeOutputImpedance;
}

void BaseUnbypassedCathodeTriodeStage::process(const double* in, double* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = process(in[i]);
}

void BaseUnbypassedCathodeTriodeStage::calculateGain()
{
    const double mu = model->plateModel->getMu();
    const double rp = model->internals.plateResistance;
    gain = mu * plateResistor / (plateResistor + rp + (mu + 1.0) * cathodeResistor);
}

void BaseUnbypassedCathodeTriodeStage::calculateInputCapacitance()
{
    const TriodeInternals& tube = model->internals;
    inputCapacitance = (gridPlateCapacitor + tube.gridPlateCapacitance) * (1.0 + gain) + tube.gridCathodeCapacitance;
    inverseInputCapacitance = 1.0 / inputCapacitance;
}

void BaseUnbypassedCathodeTriodeStage::calculateOutputImpedance()
{
    const double mu = model->plateModel->getMu();
    const double rp = model->internals.plateResistance;
    // The plate looks into rp plus the cathode resistor raised by mu + 1; the cathode looks into
    // rp plus the plate resistor divided by mu + 1.
    const double r = rp + (mu + 1.0) * cathodeResistor;
    plateOutputImpedance = plateResistor * r / (plateResistor + r);
    const double q = (rp + plateResistor) / (mu + 1.0);
    cathodeOutputImpedance = cathodeResistor * q / (cathodeResistor + q);
    outputFactor = outputNode == PlateOutput
                       ? (plateLoadResistor + plateOutputImpedance) / plateLoadResistor
                       : (cathodeLoadResistor + cathodeOutputImpedance) / cathodeLoadResistor;
}

double BaseUnbypassedCathodeTriodeStage::findHeadroomLimit(double start, TriodeStageStatus& s, double step)
{
    const int subSteps = StageSolving::subStepsOf(step, subStepsPerVolt);
    double previous = 0.0;
    double x = start;
    // The input stays within the supply voltage either side.
    while (x >= -supplyVoltage && x <= supplyVoltage)
    {
        polarizeAC(x, s);
        const double v = outputNodeVoltage(s);
        // Equal, or not a number: the output stopped moving between the last two steps.
        if (!(std::fabs(v - previous) > 0.0))
            break;
        if (subSteps > 1)
        {
            const double subStep = step / subSteps;
            for (int k = 1; k < subSteps; ++k)
                polarizeAC(x + k * subStep, s);
        }
        previous = v;
        x += step;
    }
    return StageSolving::wholeTowardZero(x - step);
}

void BaseUnbypassedCathodeTriodeStage::createInterpolators(double viMin, double viMax, double step,
                                                           TriodeStageStatus s)
{
    const int n = StageSolving::stepsBetween(viMin, viMax, step) + 1;
    double* knots = StageSolving::sweepKnots(viMin, step, n);
    double* values = new double[n];
    double* gridKnots = nullptr;
    double* gridValues = nullptr;
    int gridCount = 0;
    for (int i = 0; i < n; ++i)
    {
        const double x = knots[i];
        polarizeAC(x, s);
        values[i] = outputNodeVoltage(s);
        // The current through the grid resistor into the grid.
        const double ig = (x - s.vg) * inverseGridResistor;
        if (gridKnots == nullptr && ig > gridCurrentThreshold)
        {
            // The grid-current curve starts from zero one step below its first conducting knot.
            gridKnots = new double[n + 1 - i];
            gridValues = new double[n + 1 - i];
            gridKnots[0] = x - step;
            gridValues[0] = 0.0;
            gridCount = 1;
        }
        if (gridKnots != nullptr)
        {
            gridKnots[gridCount] = x;
            gridValues[gridCount] = ig;
            ++gridCount;
        }
    }
    installTables(new CubicConstantStepInterpolator(knots, values, n, 0.0),
                  gridKnots != nullptr ? new CubicConstantStepInterpolator(gridKnots, gridValues, gridCount, 0.0)
                                       : nullptr);
}

void BaseUnbypassedCathodeTriodeStage::installTables(CubicConstantStepInterpolator* output,
                                                     CubicConstantStepInterpolator* gridCurrent)
{
    delete outputTable;
    if (hasGridCurrentTable)
        delete gridCurrentTable;
    outputTable = output;
    gridCurrentTable = gridCurrent;
    hasGridCurrentTable = gridCurrent != nullptr;
}

bool BaseUnbypassedCathodeTriodeStage::takePrecomputedTables(const std::vector<double>& key)
{
    const PrecomputedResult* built = PrecomputedResults::find(tablesStep, key);
    if (built == nullptr)
        return false;
    PrecomputedReader read(*built);
    if (!read.has(4))
        return false;
    const double viMin = read.next();
    const double viMax = read.next();
    const int n = static_cast<int>(read.next());
    const int gridCount = static_cast<int>(read.next());
    if (n < 2 || gridCount < 0 || built->valueSize != 4 + 6 * n + 6 * gridCount)
        return false;
    std::cout << "viMin=" << viMin << "    viMax=" << viMax << std::endl;
    const double* knots = read.take(n);
    const RecordedSpline output = readSpline(read, n);
    CubicConstantStepInterpolator* gridCurrent = nullptr;
    if (gridCount > 0)
    {
        const double* gridKnots = read.take(gridCount);
        const RecordedSpline grid = readSpline(read, gridCount);
        gridCurrent = new CubicConstantStepInterpolator(gridKnots, grid.values, gridCount, 0.0, grid.spline);
    }
    installTables(new CubicConstantStepInterpolator(knots, output.values, n, 0.0, output.spline), gridCurrent);
    return true;
}

void BaseUnbypassedCathodeTriodeStage::initialize()
{
    calculateGain();
    calculateInputCapacitance();
    calculateOutputImpedance();
    const std::vector<double> key = precomputationKey();
    if (takePrecomputedTables(key))
        return;
    TriodeStageStatus s1 = idleStatus;
    const double viMin = findHeadroomLimit(0.0, s1, -tableStep);
    TriodeStageStatus s2 = idleStatus;
    const double viMax = findHeadroomLimit(0.0, s2, tableStep);
    std::cout << "viMin=" << viMin << "    viMax=" << viMax << std::endl;
    // The sweep starts from the solution where the downward scan stopped.
    createInterpolators(viMin, viMax, tableStep, s1);
    PrecomputedResults::computed();
    if (PrecomputedResults::recording())
    {
        const int gridCount = hasGridCurrentTable ? gridCurrentTable->n : 0;
        std::vector<double> values = {viMin, viMax, static_cast<double>(outputTable->n),
                                      static_cast<double>(gridCount)};
        values.insert(values.end(), outputTable->x, outputTable->x + outputTable->n);
        recordSpline(values, *outputTable);
        if (hasGridCurrentTable)
        {
            values.insert(values.end(), gridCurrentTable->x, gridCurrentTable->x + gridCount);
            recordSpline(values, *gridCurrentTable);
        }
        PrecomputedResults::offer(tablesStep, key, values);
    }
}
