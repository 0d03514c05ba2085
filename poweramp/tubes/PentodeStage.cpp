#include "poweramp/tubes/PentodeStage.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <typeinfo>
#include <vector>

#include "src/interpolation/PrecomputedSplines.h"

// ---------------------------------------------------------------------------
// Solver

namespace
{
// Solves J d = F for d by elimination in the written order, without pivoting: the Jacobian of
// the node equations has its diagonal dominated by the resistors' conductances.
void solve4(double J[4][4], double F[4], double d[4])
{
    double inversePivot[4];
    for (int c = 0; c < 3; ++c)
    {
        inversePivot[c] = 1.0 / J[c][c];
        for (int r = c + 1; r < 4; ++r)
        {
            const double f = J[r][c] * inversePivot[c];
            for (int k = c + 1; k < 4; ++k)
                J[r][k] -= f * J[c][k];
            F[r] -= f * F[c];
        }
    }
    inversePivot[3] = 1.0 / J[3][3];
    for (int r = 3; r >= 0; --r)
    {
        double s = F[r];
        for (int k = r + 1; k < 4; ++k)
            s -= J[r][k] * d[k];
        d[r] = s * inversePivot[r];
    }
}

// Newton steps below this size in every node (volts) end the solve.
constexpr double convergenceStep = 1e-6;
constexpr int maximumIterations = 100;
} // namespace

// The three currents of a tube and their derivatives at one point. A model whose type is exactly
// one of the shipped model classes is evaluated through its fused operation, which gives the
// values of its five separate operations bit for bit at a fraction of the cost; any other model
// (a class derived from one of those included) through its virtual operations.
class TubeEvaluator
{
public:
    explicit TubeEvaluator(const PentodeModel& m)
        : model(m), koren(typeid(*m.plate) == typeid(KorenPentodePlateCurrentModel)
                              ? static_cast<const KorenPentodePlateCurrentModel*>(m.plate)
                              : nullptr),
          korenScreen(typeid(*m.screen) == typeid(KorenPentodeScreenCurrentModel)
                          ? static_cast<const KorenPentodeScreenCurrentModel*>(m.screen)
                          : nullptr),
          zoelzer(typeid(*m.grid) == typeid(ZoelzerPentodeGridCurrentModel)
                      ? static_cast<const ZoelzerPentodeGridCurrentModel*>(m.grid)
                      : nullptr)
    {
    }

    void evaluate(double vg, double vk, double vs, double vp, PentodeCurrentAndDerivatives& grid,
                  PentodeCurrentAndDerivatives& screen, PentodeCurrentAndDerivatives& plate) const
    {
        if (zoelzer != nullptr)
            zoelzer->calculateCurrentAndDerivatives(vg, vk, vs, vp, grid);
        else
        {
            const PentodeGridCurrentModel& g = *model.grid;
            grid.current = g.calculateGridCurrent(vg, vk, vs, vp);
            grid.byVg = g.calculateGridCurrent1stDerivativeByVg(vg, vk, vs, vp);
            grid.byVk = g.calculateGridCurrent1stDerivativeByVk(vg, vk, vs, vp);
            grid.byVs = g.calculateGridCurrent1stDerivativeByVs(vg, vk, vs, vp);
            grid.byVp = g.calculateGridCurrent1stDerivativeByVp(vg, vk, vs, vp);
        }
        if (korenScreen != nullptr)
            korenScreen->calculateCurrentAndDerivatives(vg, vk, vs, vp, screen);
        else
        {
            const PentodeScreenCurrentModel& s = *model.screen;
            screen.current = s.calculateScreenCurrent(vg, vk, vs, vp);
            screen.byVg = s.calculateScreenCurrent1stDerivativeByVg(vg, vk, vs, vp);
            screen.byVk = s.calculateScreenCurrent1stDerivativeByVk(vg, vk, vs, vp);
            screen.byVs = s.calculateScreenCurrent1stDerivativeByVs(vg, vk, vs, vp);
            screen.byVp = s.calculateScreenCurrent1stDerivativeByVp(vg, vk, vs, vp);
        }
        if (koren != nullptr)
            koren->calculateCurrentAndDerivatives(vg, vk, vs, vp, plate);
        else
        {
            const PentodePlateCurrentModel& p = *model.plate;
            plate.current = p.calculatePlateCurrent(vg, vk, vs, vp);
            plate.byVg = p.calculatePlateCurrent1stDerivativeByVg(vg, vk, vs, vp);
            plate.byVk = p.calculatePlateCurrent1stDerivativeByVk(vg, vk, vs, vp);
            plate.byVs = p.calculatePlateCurrent1stDerivativeByVs(vg, vk, vs, vp);
            plate.byVp = p.calculatePlateCurrent1stDerivativeByVp(vg, vk, vs, vp);
        }
    }

private:
    const PentodeModel& model;
    const KorenPentodePlateCurrentModel* koren;
    const KorenPentodeScreenCurrentModel* korenScreen;
    const ZoelzerPentodeGridCurrentModel* zoelzer;
};

void BasePentodeStage::polarize(double x, PentodeStageStatus& status, bool ac) const
{
    const PentodeStageComponents& c = components;
    const TubeEvaluator tube(model);
    // The AC loads pull the cathode and the plate towards their idle voltages.
    const double vk0 = idleStatus.vk;
    const double vp0 = idleStatus.vp;

    double vg = status.vg, vk = status.vk, vs = status.vs, vp = status.vp;
    for (int iteration = 0; iteration < maximumIterations; ++iteration)
    {
        PentodeCurrentAndDerivatives grid, screen, plate;
        tube.evaluate(vg, vk, vs, vp, grid, screen, plate);
        const double Ig = grid.current, Is = screen.current, Ip = plate.current;
        const double gG = grid.byVg, gK = grid.byVk, gS = grid.byVs, gP = grid.byVp;
        const double sG = screen.byVg, sK = screen.byVk, sS = screen.byVs, sP = screen.byVp;
        const double pG = plate.byVg, pK = plate.byVk, pS = plate.byVs, pP = plate.byVp;

        // Kirchhoff's current law at the grid, the cathode, the screen and the plate.
        double F[4] = {
            (x - vg) / c.gridResistance - Ig,
            vk / c.cathodeResistance - Ip - Ig - Is,
            (c.screenSupplyVoltage - vs) / c.screenResistance - Is,
            (c.plateSupplyVoltage - vp) / c.plateLoadResistance - Ip,
        };
        double J[4][4] = {
            {-1.0 / c.gridResistance - gG, -gK, -gS, -gP},
            {-pG - gG - sG, 1.0 / c.cathodeResistance - pK - gK - sK, -pS - gS - sS, -pP - gP - sP},
            {-sG, -sK, -1.0 / c.screenResistance - sS, -sP},
            {-pG, -pK, -pS, -1.0 / c.plateLoadResistance - pP},
        };
        if (ac)
        {
            F[1] += (vk - vk0) / c.cathodeACLoad;
            J[1][1] += 1.0 / c.cathodeACLoad;
            F[3] -= (vp - vp0) / c.plateACLoad;
            J[3][3] -= 1.0 / c.plateACLoad;
        }

        double d[4];
        solve4(J, F, d);
        vg -= d[0];
        vk -= d[1];
        vs -= d[2];
        vp -= d[3];
        // A step that is not a number ends the solve too.
        if (!(std::fabs(d[0]) > convergenceStep || std::fabs(d[1]) > convergenceStep ||
              std::fabs(d[2]) > convergenceStep || std::fabs(d[3]) > convergenceStep))
            break;
    }

    status.input = x;
    status.vg = vg;
    status.vk = vk;
    status.vs = vs;
    status.vp = vp;
    status.screenCurrent = (c.screenSupplyVoltage - vs) / c.screenResistance;
    status.plateCurrent = (c.plateSupplyVoltage - vp) / c.plateLoadResistance;
    if (ac)
        status.plateCurrent -= (vp - vp0) / c.plateACLoad;
    status.gridCurrent = (x - vg) / c.gridResistance;
}

void BasePentodeStage::polarizeDC(double input, PentodeStageStatus& status) const
{
    polarize(input, status, false);
}

void BasePentodeStage::polarizeAC(double input, PentodeStageStatus& status) const
{
    polarize(input, status, true);
}

// ---------------------------------------------------------------------------
// BasePentodeStage

BasePentodeStage::BasePentodeStage(const PentodeModel& m, PentodeStageComponents c, double fs)
    : sampleRate(fs), inverseSampleRate(1.0 / fs), components(c), model(m), filter(1.0, 44100.0)
{
    filter.setSampleRate(fs);
    calculateIdleStatus();
    calculateCutOffStatus();
    calculateLoadLines();
    // An input at the idle plate voltage gives 0 at once.
    filter.setFrequency(10.0);
    filter.setMemory(idleStatus.vp, 0.0);
}

BasePentodeStage::~BasePentodeStage() = default;

void BasePentodeStage::setSampleRate(double fs)
{
    sampleRate = fs;
    inverseSampleRate = 1.0 / fs;
    filter.setSampleRate(fs);
}

double BasePentodeStage::getOutputImpedance() const
{
    return outputImpedance;
}

double BasePentodeStage::getInputCapacitance() const
{
    return inputCapacitance;
}

void BasePentodeStage::calculateIdleStatus()
{
    // Start with the grid at the input, the screen at its supply, the plate at 0 and the cathode
    // where the plate supply's short-circuit current would put it.
    idleStatus = PentodeStageStatus{};
    idleStatus.input = idleInput;
    idleStatus.vg = idleInput;
    idleStatus.vs = components.screenSupplyVoltage;
    idleStatus.vp = 0.0;
    idleStatus.vk = components.plateSupplyVoltage / components.plateLoadResistance * components.cathodeResistance;
    polarizeDC(idleInput, idleStatus);
}

void BasePentodeStage::calculateCutOffStatus()
{
    // Start with no current anywhere: the grid and cathode at 0, the screen and the plate at
    // their supplies.
    const PentodeStageStatus start = {cutOffInput, 0.0, 0.0, components.screenSupplyVoltage,
                                      components.plateSupplyVoltage, 0.0, 0.0, 0.0};
    cutOffDCStatus = start;
    polarizeDC(cutOffInput, cutOffDCStatus);
    cutOffDCStatus.screenCurrent = cutOffDCStatus.plateCurrent = cutOffDCStatus.gridCurrent = 0.0;
    cutOffACStatus = start;
    polarizeAC(cutOffInput, cutOffACStatus);
    cutOffACStatus.screenCurrent = cutOffACStatus.plateCurrent = cutOffACStatus.gridCurrent = 0.0;
}

void BasePentodeStage::calculateLoadLines()
{
    dcLoadLine.slope =
        (idleStatus.plateCurrent - cutOffDCStatus.plateCurrent) / (idleStatus.vp - cutOffDCStatus.vp);
    dcLoadLine.inverseSlope = 1.0 / dcLoadLine.slope;
    dcLoadLine.cutOffPlateVoltage = cutOffDCStatus.vp;
    acLoadLine.slope =
        (idleStatus.plateCurrent - cutOffACStatus.plateCurrent) / (idleStatus.vp - cutOffACStatus.vp);
    acLoadLine.inverseSlope = 1.0 / acLoadLine.slope;
    acLoadLine.cutOffPlateVoltage = cutOffACStatus.vp;
}

// ---------------------------------------------------------------------------
// Tables, and their process-wide sharing

struct BaseUnbypassedCathodePentodeStage::Tables
{
    std::unique_ptr<CubicConstantStepInterpolator> output;
    std::unique_ptr<CubicConstantStepInterpolator> screenCurrent;
    std::unique_ptr<CubicConstantStepInterpolator> gridCurrent; // null when no grid current flows
    double lowerLimit = 0.0;
    double upperLimit = 0.0;
};

namespace
{
// BaseUnbypassedCathodePentodeStage::tablesMade.
std::atomic<long> tablesMadeCount{0};

// The tables of the stages built from the six shipped tubes, solved once per tube, components and
// output node on first use and kept, read-only, until the module is unloaded. Those tubes are
// immutable globals, so their address names them for good; any other model is solved each time.
class SharedStageTables
{
public:
    typedef BaseUnbypassedCathodePentodeStage::Tables Tables;

    static bool isShippedTube(const PentodeModel& m)
    {
        for (const PentodeModel* tube : {&pentodeModelEL34_A, &pentodeModel6L6_A, &pentodeModelKT88_A,
                                         &pentodeModelEL34_B, &pentodeModel6L6_B, &pentodeModelKT88_B})
            if (&m == tube)
                return true;
        return false;
    }

    // The shared tables for the key, solved by `solve` under the lock when they are not there yet.
    template <class Solve>
    static std::shared_ptr<const Tables> get(const PentodeModel& m, const PentodeStageComponents& c, int node,
                                             Solve solve)
    {
        static std::mutex lock;
        static std::vector<Entry> entries;
        std::lock_guard<std::mutex> guard(lock);
        for (const Entry& e : entries)
            if (e.model == &m && e.node == node && std::memcmp(&e.components, &c, sizeof c) == 0)
                return e.tables;
        std::shared_ptr<const Tables> tables = solve();
        entries.push_back(Entry{&m, c, node, tables});
        return tables;
    }

private:
    struct Entry
    {
        const PentodeModel* model;
        PentodeStageComponents components;
        int node;
        std::shared_ptr<const Tables> tables;
    };
};

// A table over n knots from the arrays, which it takes over.
std::unique_ptr<CubicConstantStepInterpolator> table(double* knots, double* values, int n)
{
    // Step 0: the step is the distance of the first two knots.
    return std::unique_ptr<CubicConstantStepInterpolator>(
        new CubicConstantStepInterpolator(knots, values, n, 0.0, TakeOverVectors));
}

// The name of a stage's range searches and tables among the results the build computed: the two
// limits, the knot counts of the tables (output and screen current; grid current, 0 without), the
// output table's knots, then of each table its values and its spline's second derivatives and three
// coefficients (the screen-current table shares the output table's knots).
const char* const tablesStep = "BaseUnbypassedCathodePentodeStage tables";
constexpr int headerSize = 4;

// A table over n knots with the values and spline the build recorded, all read in place.
std::unique_ptr<CubicConstantStepInterpolator> recordedTable(const double* knots, PrecomputedReader& read, int n)
{
    const RecordedSpline recorded = readSpline(read, n);
    return std::unique_ptr<CubicConstantStepInterpolator>(
        new CubicConstantStepInterpolator(knots, recorded.values, n, 0.0, BorrowVectors, recorded.spline));
}

// The tables the build recorded for this key; null when there are none.
std::shared_ptr<const BaseUnbypassedCathodePentodeStage::Tables> recordedTables(const std::vector<double>& key)
{
    const PrecomputedResult* built = PrecomputedResults::find(tablesStep, key);
    if (built == nullptr)
        return nullptr;
    PrecomputedReader read(*built);
    if (!read.has(headerSize))
        return nullptr;
    auto tables = std::make_shared<BaseUnbypassedCathodePentodeStage::Tables>();
    tables->lowerLimit = read.next();
    tables->upperLimit = read.next();
    const int n = static_cast<int>(read.next());
    const int gridCount = static_cast<int>(read.next());
    if (n < 2 || gridCount < 0 || built->valueSize != headerSize + 11 * n + 6 * gridCount)
        return nullptr;
    const double* knots = read.take(n);
    tables->output = recordedTable(knots, read, n);
    tables->screenCurrent = recordedTable(knots, read, n);
    if (gridCount > 0)
    {
        const double* gridKnots = read.take(gridCount);
        tables->gridCurrent = recordedTable(gridKnots, read, gridCount);
    }
    return tables;
}
} // namespace

// ---------------------------------------------------------------------------
// BaseUnbypassedCathodePentodeStage

BaseUnbypassedCathodePentodeStage::BaseUnbypassedCathodePentodeStage(const PentodeModel& m,
                                                                     PentodeStageComponents c, OutputNodes node,
                                                                     double fs)
    : BasePentodeStage(m, c, fs), outputNode(node)
{
    initialize();
}

BaseUnbypassedCathodePentodeStage::~BaseUnbypassedCathodePentodeStage() = default;

long BaseUnbypassedCathodePentodeStage::tablesMade()
{
    return tablesMadeCount.load(std::memory_order_relaxed);
}

void BaseUnbypassedCathodePentodeStage::calculateGain()
{
    const double mu = model.plate->getMu();
    const double rp = model.internals.plateResistance;
    const double RL = components.plateLoadResistance;
    const double Rk = components.cathodeResistance;
    gain = mu * RL / (RL + rp + (mu + 1.0) * Rk);
}

void BaseUnbypassedCathodePentodeStage::calculateInputCapacitance()
{
    // The grid-plate capacitance appears (gain + 1) times larger at the grid (Miller).
    inputCapacitance = (components.extraGridPlateCapacitance + model.internals.gridPlateCapacitance) * (gain + 1.0) +
                       model.internals.gridCathodeCapacitance;
}

void BaseUnbypassedCathodePentodeStage::calculateOutputImpedance()
{
    const double mu = model.plate->getMu();
    const double rp = model.internals.plateResistance;
    const double RL = components.plateLoadResistance;
    const double Rk = components.cathodeResistance;
    // The plate sees the load in parallel with rp and the cathode resistor raised by mu + 1; the
    // cathode sees its resistor in parallel with rp and the load lowered by mu + 1.
    const double R1 = rp + (mu + 1.0) * Rk;
    plateOutputImpedance = RL * R1 / (RL + R1);
    const double R2 = (rp + RL) / (mu + 1.0);
    cathodeOutputImpedance = Rk * R2 / (Rk + R2);
    const double Z = outputNode == plateOutput ? plateOutputImpedance : cathodeOutputImpedance;
    const double L = outputNode == plateOutput ? components.plateACLoad : components.cathodeACLoad;
    loadingFactor = (Z + L) / L;
}

double BaseUnbypassedCathodePentodeStage::getOutputImpedance() const
{
    return outputNode == plateOutput ? plateOutputImpedance : cathodeOutputImpedance;
}

double BaseUnbypassedCathodePentodeStage::searchRange(PentodeStageStatus& status, double step) const
{
    double x = idleStatus.input;
    double previous = 0.0;
    // The step count bounds the search where the output would otherwise keep changing for ever
    // (downwards nothing else stops it).
    for (int steps = 0; components.plateSupplyVoltage >= x && steps < maximumSearchSteps; ++steps)
    {
        polarizeAC(x, status);
        const double out = outputOf(status);
        if (out == previous || out != out)
            break;
        x += step;
        previous = out;
    }
    return x;
}

void BaseUnbypassedCathodePentodeStage::initialize()
{
    calculateGain();
    calculateInputCapacitance();
    calculateOutputImpedance();

    auto solve = [this]() -> std::shared_ptr<const Tables> {
        tablesMadeCount.fetch_add(1, std::memory_order_relaxed);
        const std::vector<double> key = precomputationKey();
        if (std::shared_ptr<const Tables> recorded = recordedTables(key))
        {
            useTables(recorded);
            return recorded;
        }
        // Down from the idle point until the tube is so far cut off that the output no longer
        // changes; up until the solution stops being a number (the grid current's exponential
        // overflows) or stops changing.
        PentodeStageStatus lower = idleStatus;
        PentodeStageStatus upper = idleStatus;
        lowerLimit = searchRange(lower, -0.1);
        upperLimit = searchRange(upper, 0.1);
        createInterpolators(std::trunc(lowerLimit + 0.1), std::trunc(upperLimit - 0.1), 0.1, lower);
        PrecomputedResults::computed();
        if (PrecomputedResults::recording())
        {
            const int gridCount = gridCurrentInterpolator != nullptr ? gridCurrentInterpolator->n : 0;
            std::vector<double> values = {lowerLimit, upperLimit, static_cast<double>(outputInterpolator->n),
                                          static_cast<double>(gridCount)};
            values.insert(values.end(), outputInterpolator->x, outputInterpolator->x + outputInterpolator->n);
            recordSpline(values, *outputInterpolator);
            recordSpline(values, *screenCurrentInterpolator);
            if (gridCount > 0)
            {
                values.insert(values.end(), gridCurrentInterpolator->x, gridCurrentInterpolator->x + gridCount);
                recordSpline(values, *gridCurrentInterpolator);
            }
            PrecomputedResults::offer(tablesStep, key, values);
        }
        return tables;
    };
    if (!SharedStageTables::isShippedTube(model))
    {
        solve();
        return;
    }
    useTables(SharedStageTables::get(model, components, outputNode, solve));
}

void BaseUnbypassedCathodePentodeStage::useTables(std::shared_ptr<const Tables> t)
{
    tables = std::move(t);
    outputInterpolator = tables->output.get();
    screenCurrentInterpolator = tables->screenCurrent.get();
    gridCurrentInterpolator = tables->gridCurrent.get();
    hasGridCurrentTable = gridCurrentInterpolator != nullptr;
    lowerLimit = tables->lowerLimit;
    upperLimit = tables->upperLimit;
}

std::vector<double> BaseUnbypassedCathodePentodeStage::precomputationKey() const
{
    const PentodeStageComponents& c = components;
    std::vector<double> key = {c.plateSupplyVoltage, c.screenSupplyVoltage, c.gridResistance, c.screenResistance,
                               c.plateLoadResistance, c.cathodeResistance, c.plateACLoad, c.cathodeACLoad,
                               c.extraGridPlateCapacitance, static_cast<double>(outputNode)};
    for (const PentodeStageStatus* s : {&idleStatus, &cutOffDCStatus, &cutOffACStatus})
        key.insert(key.end(),
                   {s->input, s->vg, s->vk, s->vs, s->vp, s->screenCurrent, s->plateCurrent, s->gridCurrent});
    return key;
}

double BaseUnbypassedCathodePentodeStage::findHeadroomLimit(double start, PentodeStageStatus& status,
                                                            double step) const
{
    const long k = std::lround(5.0 * step);
    double x = start;
    double previous = 0.0;
    for (int steps = 0; components.plateSupplyVoltage >= x && steps < maximumSearchSteps; ++steps)
    {
        polarizeAC(x, status);
        const double out = outputOf(status);
        if (out == previous || out != out)
            break;
        for (long i = 1; i < k; ++i)
            polarizeAC(x + static_cast<double>(i) * step / static_cast<double>(k), status);
        x += step;
        previous = out;
    }
    return std::trunc(x - step);
}

void BaseUnbypassedCathodePentodeStage::createInterpolators(double from, double to, double step,
                                                            PentodeStageStatus status)
{
    // e steps of the range, at most what the two searches can span.
    const double span = std::fabs(to - from) / step;
    const double largestSpan = 2.0 * maximumSearchSteps + 2.0;
    const int e = span >= 0.0 && span <= largestSpan ? static_cast<int>(std::lround(span)) : 0;
    const int n = e + 1;

    double* outputKnots = new double[n];
    double* outputValues = new double[n];
    double* screenKnots = new double[n];
    double* screenValues = new double[n];
    // The grid table opens one step before the first point with grid current.
    double* gridKnots = new double[n + 1];
    double* gridValues = new double[n + 1];
    int gridCount = 0;

    // The knots accumulate the step.
    double x = from;
    for (int j = 0; j < n; ++j)
    {
        outputKnots[j] = screenKnots[j] = x;
        polarizeAC(x, status);
        outputValues[j] = outputOf(status);
        screenValues[j] = status.screenCurrent;
        const double g = (x - status.vg) / components.gridResistance;
        if (g > 1e-18)
        {
            if (gridCount == 0)
            {
                gridKnots[0] = x - step;
                gridValues[0] = 0.0;
                gridCount = 1;
            }
            gridKnots[gridCount] = x;
            gridValues[gridCount] = g;
            ++gridCount;
        }
        x += step;
    }

    std::shared_ptr<Tables> built = std::make_shared<Tables>();
    built->output = table(outputKnots, outputValues, n);
    built->screenCurrent = table(screenKnots, screenValues, n);
    if (gridCount > 0)
        built->gridCurrent = table(gridKnots, gridValues, gridCount);
    else
    {
        delete[] gridKnots;
        delete[] gridValues;
    }
    built->lowerLimit = lowerLimit;
    built->upperLimit = upperLimit;

    tables = built;
    outputInterpolator = built->output.get();
    screenCurrentInterpolator = built->screenCurrent.get();
    gridCurrentInterpolator = built->gridCurrent.get();
    hasGridCurrentTable = gridCurrentInterpolator != nullptr;
}

void BaseUnbypassedCathodePentodeStage::process(const double* in, double* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = process(in[i]);
}

// ---------------------------------------------------------------------------
// PushPullPentodeStage

PushPullPentodeStage::PushPullPentodeStage(const PentodeModel& m, PushPullPentodeStageComponents c, double fs)
    : BaseUnbypassedCathodePentodeStage(m, c, plateOutput, fs)
{
    filter.setMemory(idleStatus.vp, 0.0);
}

PushPullPentodeStage::~PushPullPentodeStage() = default;
