#include "guitaramp/stages/UnbypassedCathodeTriodeStage.h"

#include "guitaramp/stages/StageSolving.h"

#include <cmath>
#include <iostream>

namespace
{
// Scan steps run intermediate solves only from 0.4 V up (5 per volt, truncated).
constexpr double subStepsPerVolt = 5.0;
// Below this a grid current counts as none.
constexpr double gridCurrentThreshold = 1e-18;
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
    double* knots = new double[n];
    double* values = new double[n];
    double* gridKnots = nullptr;
    double* gridValues = nullptr;
    int gridCount = 0;
    if (hasGridCurrentTable)
        delete gridCurrentTable;
    gridCurrentTable = nullptr;
    hasGridCurrentTable = false;

    double x = viMin;
    for (int i = 0; i < n; ++i)
    {
        knots[i] = x;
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
        x += step;
    }
    delete outputTable;
    outputTable = new CubicConstantStepInterpolator(knots, values, n, 0.0);
    if (gridKnots != nullptr)
    {
        gridCurrentTable = new CubicConstantStepInterpolator(gridKnots, gridValues, gridCount, 0.0);
        hasGridCurrentTable = true;
    }
}

void BaseUnbypassedCathodeTriodeStage::initialize()
{
    calculateGain();
    calculateInputCapacitance();
    calculateOutputImpedance();
    TriodeStageStatus s1 = idleStatus;
    const double viMin = findHeadroomLimit(0.0, s1, -0.1);
    TriodeStageStatus s2 = idleStatus;
    const double viMax = findHeadroomLimit(0.0, s2, 0.1);
    std::cout << "viMin=" << viMin << "    viMax=" << viMax << std::endl;
    // The sweep starts from the solution where the downward scan stopped.
    createInterpolators(viMin, viMax, 0.1, s1);
}
