/*
 * Turns one triode circuit into spline tables that the subclasses read per sample.
 * completeConstruction sets the form's small-signal figures, filters and load lines.
 * initInterpolator then tabulates anode current along the AC load line. setStabilityCoefficient
 * builds the self-bias cathode-voltage table, the grid-current threshold and the grid-current
 * table, and the transfer builders read all of these. Each builder first looks for a recorded
 * result under a key of every value the tables depend on, and offers what it computes.
 * searchMemory is shared by the stepping searches, and cathodeVoltage and gridCurrent carry
 * calculateGCL's iteration.
 */
#include "pedals/dovrel/TriodeGainStage.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace
{
// The table builders' names among the results the build computed.
const char* const anodeCurrentStep = "TriodeGainStage anode current";
// One record holds both the cathode-voltage and the grid-current table, plus the scalars the
// grid-current sweep leaves behind.
const char* const stabilityTablesStep = "TriodeGainStage cathode voltage and grid current";
const char* const transferWithoutGridCurrentStep = "TriodeGainStage transfer without grid current";

// Decreasing neighbours among the knots' values (the diagnostics' WRONG counts).
int decreasingSteps(const CubicSpline& table)
{
    int count = 0;
    // For the values 1, 3, 2, 4 the count is 1, because 2 < 3. A table of fewer than two knots
    // gives 0.
    for (int i = 1; i < table.getSize(); ++i)
        if (table.getY()[i] < table.getY()[i - 1])
            ++count;
    return count;
}

// a parallel b
double parallel(double a, double b)
{
    // Product over sum. For example, 100000 and 1000000 give 1e11 / 1.1e6, about 90909 ohms.
    return a * b / (a + b);
}

// Bisection of an increasing function f on [lo, hi] with f(lo) <= 0 < f(hi): widens the bracket
// first where needed (at most 60 doublings each way), then halves it until it stops shrinking.
template <class F>
double bisectIncreasing(F&& f, double lo, double hi)
{
    // Each widening moves lo down by the current width, so the width doubles. With lo = 0 and hi =
    // 1, lo becomes -1, then -3, then -7.
    for (int i = 0; i < 60 && f(lo) > 0.0; ++i)
        lo -= (hi - lo);
    // Written as !(f(hi) > 0.0), so a NaN value at hi also widens the bracket upward.
    for (int i = 0; i < 60 && !(f(hi) > 0.0); ++i)
        hi += (hi - lo);
    for (int i = 0; i < 200; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        // Stops once the midpoint rounds onto an end, meaning the bracket cannot shrink further in
        // doubles. The 200 halvings are only a cap.
        if (!(mid > lo && mid < hi))
            break;
        if (f(mid) > 0.0)
            hi = mid;
        else
            lo = mid;
    }
    // The result is the midpoint of the final bracket, so it lies within half a bracket width of
    // the sign change.
    return 0.5 * (lo + hi);
}
} // namespace

// Figures, states and owned pointers all start at zero or null until completeConstruction fills
// them. The threshold starts at B+, so getOutputForIOTable takes no grid-current path before
// calculateSaturationPoint runs.
TriodeGainStage::TriodeGainStage(const Triode& t, double supplyVoltage_, double Ra, double Rk, double Ck, double Rg,
                                 double Cx, double RL, double Cc, double Co, double fs)
    : sampleRate(fs), samplePeriod(1.0 / fs), triode(t), supplyVoltage(supplyVoltage_), anodeResistance(Ra),
      cathodeResistance(Rk), cathodeCapacitance(Ck), gridResistance(Rg), extraGridAnodeCapacitance(Cx),
      loadResistance(RL), couplingCapacitance(Cc), outputCapacitance(Co), gridConductance(1.0 / Rg),
      acLoadResistance(0.0), gridCurrentThreshold(supplyVoltage_), loadedGain(0.0), outputImpedance(0.0),
      inputCapacitance(0.0), outputDivider(0.0), couplingFilter(nullptr), millerFilter(nullptr),
      outputFilter(nullptr), quiescentAnodeVoltage(0.0), quiescentAnodeCurrent(0.0), acLineFactor(0.0),
      acLineCurrent(0.0), dcLineFactor(0.0), dcLineCurrent(0.0), anodeCurrentTable(nullptr),
      cathodeVoltageTable(nullptr), gridCurrentTable(nullptr), transferTable(nullptr), stabilityCoefficient(0.0),
      secondStabilityValue(0.0), searchMemory(0.0), cathodeVoltage(0.0), gridCurrent(0.0), cathodeKnotsGivenUp(0),
      gridKnotsGivenUp(0)
{
}

// The stage owns its four tables and three filters. Deleting a pointer that was never built is a
// no-op on null.
TriodeGainStage::~TriodeGainStage()
{
    delete anodeCurrentTable;
    delete cathodeVoltageTable;
    delete gridCurrentTable;
    delete transferTable;
    delete couplingFilter;
    delete millerFilter;
    delete outputFilter;
}

// Filters are copied through their own copy constructors and tables through copyOf. Each stage
// therefore deletes only the objects it holds itself.
TriodeGainStage::TriodeGainStage(const TriodeGainStage& other)
    : sampleRate(other.sampleRate), samplePeriod(other.samplePeriod), triode(other.triode), supplyVoltage(other.supplyVoltage), anodeResistance(other.anodeResistance), cathodeResistance(other.cathodeResistance), cathodeCapacitance(other.cathodeCapacitance), gridResistance(other.gridResistance), extraGridAnodeCapacitance(other.extraGridAnodeCapacitance), loadResistance(other.loadResistance), couplingCapacitance(other.couplingCapacitance), outputCapacitance(other.outputCapacitance), gridConductance(other.gridConductance), acLoadResistance(other.acLoadResistance), gridCurrentThreshold(other.gridCurrentThreshold), loadedGain(other.loadedGain), outputImpedance(other.outputImpedance), inputCapacitance(other.inputCapacitance), outputDivider(other.outputDivider), couplingFilter(other.couplingFilter ? new AnalogHPF(*other.couplingFilter) : nullptr), millerFilter(other.millerFilter ? new AnalogLPF(*other.millerFilter) : nullptr), outputFilter(other.outputFilter ? new AnalogLPF(*other.outputFilter) : nullptr), quiescentAnodeVoltage(other.quiescentAnodeVoltage), quiescentAnodeCurrent(other.quiescentAnodeCurrent), acLineFactor(other.acLineFactor), acLineCurrent(other.acLineCurrent), dcLineFactor(other.dcLineFactor), dcLineCurrent(other.dcLineCurrent), anodeCurrentTable(copyOf(other.anodeCurrentTable)), cathodeVoltageTable(copyOf(other.cathodeVoltageTable)), gridCurrentTable(copyOf(other.gridCurrentTable)), transferTable(copyOf(other.transferTable)), stabilityCoefficient(other.stabilityCoefficient), secondStabilityValue(other.secondStabilityValue), searchMemory(other.searchMemory), cathodeVoltage(other.cathodeVoltage), gridCurrent(other.gridCurrent), cathodeKnotsGivenUp(other.cathodeKnotsGivenUp), gridKnotsGivenUp(other.gridKnotsGivenUp)
{
}

// The unnamed parameter is Rk, which the bypassed form does not use. With mu = 100, rp = 62.5k, Ra
// = 100k and RL = 1M: load = 90909, A = 100 * 90909 / 153409 ≈ 59.3, and Zo = 100k ∥ 62.5k ≈
// 38462.
TriodeGainStage::SmallSignal TriodeGainStage::bypassedCathodeFigures(const Triode& t, double Ra, double, double RL)
{
    const double load = parallel(Ra, RL);
    return {parallel(Ra, t.rp), t.mu * load / (load + t.rp), load};
}

TriodeGainStage::SmallSignal TriodeGainStage::unbypassedCathodeFigures(const Triode& t, double Ra, double Rk,
                                                                       double RL)
{
    const double load = parallel(Ra, RL);
    // An unbypassed Rk acts on the anode as an extra (mu + 1) Rk in series with rp. With mu = 100
    // and Rk = 1.5k that adds 151.5k, which lowers both the gain and the anode-side impedance.
    const double degeneration = (t.mu + 1.0) * Rk;
    return {parallel(Ra, t.rp + degeneration), t.mu * load / (load + t.rp + degeneration), parallel(Ra + Rk, RL)};
}

TriodeGainStage::SmallSignal TriodeGainStage::cathodeFollowerFigures(const Triode& t, double Ra, double Rk, double RL)
{
    // Output at the cathode. The load is Rk ∥ RL, and the anode side appears divided by mu + 1.
    // Because (mu + 1) load sits in the denominator, the gain stays below mu / (mu + 1).
    const double load = parallel(Rk, RL);
    return {parallel(Rk, (Ra + t.rp) / (t.mu + 1.0)), t.mu * load / ((t.mu + 1.0) * load + t.rp),
            parallel(Ra + Rk, RL)};
}

void TriodeGainStage::completeConstruction(const SmallSignal& figures)
{
    // Order matters here. The divider and Ci need Zo and A. createFilters reads Ci and Zo, and
    // setQuiescentPoint reads RLac for the AC load line.
    outputImpedance = figures.Zo;
    loadedGain = figures.A;
    acLoadResistance = figures.RLac;
    outputDivider = loadResistance / (loadResistance + outputImpedance);
    // Miller capacitance. With cgk = 1.6 pF, cgp = 1.7 pF, Cx = 0 and A = 59.3, Ci = 1.6 + 60.3 *
    // 1.7 ≈ 104 pF.
    inputCapacitance = triode.cgk + (1.0 + loadedGain) * (extraGridAnodeCapacitance + triode.cgp);
    createFilters();
    setQuiescentPoint();
    std::cout << "Triode stage B+=" << supplyVoltage << " Ra=" << anodeResistance << " Rk=" << cathodeResistance
              << " Rg=" << gridResistance << " RL=" << loadResistance << ": Zo=" << outputImpedance
              << " A=" << loadedGain << " Ci=" << inputCapacitance << " RLac=" << acLoadResistance << std::endl;
}

double TriodeGainStage::getYAnodeCurrent(double vgk, double vp) const
{
    const Triode& t = triode;
    const double argument = t.kp * (1.0 / t.mu + (vgk + t.vct) / std::sqrt(vp * vp + t.kvb));
    // ln(1 + e^a) written so that e^a cannot overflow for large a.
    const double softPlus =
        argument > 0.0 ? argument + std::log1p(std::exp(-argument)) : std::log1p(std::exp(argument));
    const double E = vp / t.kp * softPlus;
    // E is negative when vp and kp differ in sign, since the soft-plus is never negative. Such E
    // gives zero current rather than raising a negative base to a fractional power.
    if (E >= 0.0)
        return std::pow(E, t.ex) / t.kg1 * 2.0;
    return 0.0;
}

// searchMemory keeps the last vp at which the tube drew less than `current`. The search assumes
// that current rises with vp.
double TriodeGainStage::getBiasLinePoint(double vgk, double current, double vp, double step)
{
    searchMemory = vp;
    for (int i = 0; i < maxSearchSteps; ++i)
    {
        const double drawn = getYAnodeCurrent(vgk, vp);
        if (std::fabs(drawn - current) < 1e-6)
            return vp;
        // Below the target current, step on. On overshoot, return to the last undershoot with a
        // sixth of the step. Starting at 0 with step 100 and overshooting at 200, the search
        // resumes at 100 with step 16.67.
        if (current > drawn)
        {
            searchMemory = vp;
            vp += step;
        }
        else
        {
            step *= 0.166666666666;
            vp = searchMemory;
        }
    }
    // After giving up, the last tried anode voltage is returned, not an error value.
    std::cout << "BIAS LINE SEARCH GAVE UP vgk=" << vgk << " current=" << current << " vp=" << vp << std::endl;
    return vp;
}

// Returns the current, not the voltage, at the crossing of the tube curve and the AC load line.
// onLine is the AC-line anode voltage for the current drawn at vp.
double TriodeGainStage::getAnodeCurrent(double vgk, double vp, double step)
{
    searchMemory = vp;
    double drawn = 0.0;
    for (int i = 0; i < maxSearchSteps; ++i)
    {
        drawn = getYAnodeCurrent(vgk, vp);
        const double onLine = (drawn - acLineCurrent) * acLineFactor;
        if (std::fabs(vp - onLine) < 1e-6)
            return drawn;
        // onLine > vp means the line still lies to the right of the tube curve, so the crossing is
        // at a higher vp.
        if (onLine > vp)
        {
            searchMemory = vp;
            vp += step;
        }
        else
        {
            step *= 0.166666666666;
            vp = searchMemory;
        }
    }
    std::cout << "ANODE CURRENT SEARCH GAVE UP vgk=" << vgk << " vp=" << vp << std::endl;
    // After giving up, the current at the last tried vp is returned.
    return drawn;
}

// DC load line: dcLineFactor = 1/sDC = -B/I0 = -(Ra + Rk). getXAnodeVoltageDC(0) therefore gives
// B. With B = 300, Ra = 100k and Rk = 1.5k, I0 ≈ 2.956 mA.
void TriodeGainStage::setQuiescentPoint()
{
    const double B = supplyVoltage;
    const double Rk = cathodeResistance;
    const double I0 = B / (anodeResistance + Rk);
    dcLineCurrent = I0;
    const double sDC = -I0 / B;
    dcLineFactor = 1.0 / sDC;
    // Two points of the self-bias line Ip = -vgk / Rk, and the straight line through them.
    const double vp1 = getBiasLinePoint(-1.0, 1.0 / Rk, 0.0, 100.0);
    const double vp2 = getBiasLinePoint(-2.0, 2.0 / Rk, 0.0, 100.0);
    // m is the bias line's slope in amperes per anode volt.
    const double m = (2.0 / Rk - 1.0 / Rk) / (vp2 - vp1);
    // Solves I0 + sDC V = m (V - vp1) + 1/Rk, the crossing of the DC load line and the bias line.
    quiescentAnodeVoltage = (-I0 - vp1 * m + 1.0 / Rk) / (sDC - m);
    quiescentAnodeCurrent = (quiescentAnodeVoltage - vp1) * m + 1.0 / Rk;
    // acLineCurrent is the AC line's current at zero anode voltage: Iq + Vq / RLac.
    acLineCurrent = quiescentAnodeVoltage / acLoadResistance + quiescentAnodeCurrent;
    // This works out to -RLac, so the anode voltage is (acLineCurrent - Ip) RLac, which passes
    // through (Vq, Iq).
    acLineFactor = 1.0 / ((quiescentAnodeCurrent - acLineCurrent) / quiescentAnodeVoltage);
    std::cout << "Quiescent point Vq=" << quiescentAnodeVoltage << " Iq=" << quiescentAnodeCurrent
              << " (bias line " << vp1 << ", " << vp2 << ")" << std::endl;
}

// Deletes the old table before taking ownership of the replacement.
void TriodeGainStage::replaceTable(CubicSpline*& table, CubicSpline* replacement)
{
    delete table;
    table = replacement;
}

int TriodeGainStage::knotsIncludingEnd(double from, double to, double step)
{
    // lround absorbs rounding in span / step. For -300..300 at 0.1 this gives 6000 + 1 = 6001
    // knots.
    return static_cast<int>(std::lround(std::fabs(from - to) / step)) + 1;
}

void TriodeGainStage::printTable(const char* name, double from, double to, const CubicSpline* table,
                                 const char* unit)
{
    // Reads the first and last value, so the table must hold at least one knot.
    const int n = table->getSize();
    std::cout << name << " table " << from << " .. " << to << " V: " << n << " knots, " << table->getY()[0]
              << " .. " << table->getY()[n - 1] << " " << unit << std::endl;
}

void TriodeGainStage::initInterpolator(double from, double to, double step)
{
    // The key ends with from, to and step, so the same stage asked for another range looks up a
    // different record.
    const std::vector<double> key = precomputationKey({from, to, step});
    if (!takeRecordedTable(anodeCurrentTable, anodeCurrentStep, key))
    {
        // Each knot searches the load-line crossing from vp = 0 with a 100 V first step.
        replaceTable(anodeCurrentTable, tabulate(from, step, knotsIncludingEnd(from, to, step),
                                                 [this](double vgk) { return getAnodeCurrent(vgk, 0.0, 100.0); }));
        // Offered only after computing, so a recorded table is never offered again.
        offerTable(anodeCurrentStep, key, *anodeCurrentTable);
    }
    printTable("Ia", from, to, anodeCurrentTable, "A");
}

std::vector<double> TriodeGainStage::precomputationKey(std::initializer_list<double> arguments) const
{
    const Triode& t = triode;
    // The key lists the values in a fixed order. The capacitances and the sample rate are absent
    // because no table reads them. stabilityCoefficient and the threshold take whatever values
    // they have when the key is built.
    std::vector<double> key = {t.mu,           t.rp,           t.cgk,           t.cgp,
                               t.ex,           t.kg1,          t.kp,            t.kvb,
                               t.vct,          t.vgMax,        supplyVoltage,   anodeResistance,
                               cathodeResistance, gridResistance, loadResistance, outputImpedance,
                               loadedGain,     acLoadResistance, quiescentAnodeVoltage, quiescentAnodeCurrent,
                               acLineFactor,   acLineCurrent,  dcLineFactor,    dcLineCurrent,
                               stabilityCoefficient, gridCurrentThreshold};
    key.insert(key.end(), arguments);
    return key;
}

bool TriodeGainStage::takeRecordedTable(CubicSpline*& table, const char* step, const std::vector<double>& key)
{
    // No record for this step and key leaves the table untouched.
    const PrecomputedResult* built = PrecomputedResults::find(step, key);
    if (built == nullptr)
        return false;
    PrecomputedReader read(*built);
    CubicSpline* recorded = recordedTable(read);
    // A record that does not parse, or that has values left over, is rejected. Any partly read
    // table is deleted first.
    if (recorded == nullptr || read.remaining() != 0)
    {
        delete recorded;
        return false;
    }
    replaceTable(table, recorded);
    return true;
}

void TriodeGainStage::offerTable(const char* step, const std::vector<double>& key, const CubicSpline& table)
{
    // Counts the computation even when nothing records it.
    PrecomputedResults::computed();
    if (!PrecomputedResults::recording())
        return;
    std::vector<double> values;
    recordTable(values, table);
    PrecomputedResults::offer(step, key, values);
}

void TriodeGainStage::recordTable(std::vector<double>& values, const CubicSpline& table)
{
    const int n = table.getSize();
    // Layout is n, step, then n knots, n values and n second derivatives: 2 + 3n values. A
    // 6001-knot table takes 18005.
    values.push_back(n);
    values.push_back(table.getStep());
    for (const double* part : {table.getX(), table.getY(), table.getSecondDerivatives()})
        values.insert(values.end(), part, part + n);
}

CubicSpline* TriodeGainStage::recordedTable(PrecomputedReader& read)
{
    // Needs the two header values before reading n.
    if (!read.has(2))
        return nullptr;
    const int n = static_cast<int>(read.next());
    const double step = read.next();
    // Rejects n below 3 and records too short for all three arrays.
    if (n < 3 || !read.has(3 * n))
        return nullptr;
    const double* x = read.take(n);
    const double* y = read.take(n);
    // Passes the recorded second derivatives, so no calcDeriv is needed. x and y are taken before
    // this statement, which keeps the three arrays in order.
    return new CubicSpline(x, y, read.take(n), n, step);
}

double TriodeGainStage::solveCathodeVoltage(double vg) const
{
    const double Rk = cathodeResistance;
    const CubicSpline* ip = anodeCurrentTable;
    // Raising vk lowers vg - vk and so Rk Ip, which makes the residual increase with vk, as
    // bisectIncreasing needs.
    const auto residual = [&](double vk) { return vk - Rk * ip->interpolateGeneric(vg - vk, true); };
    const double lo = std::min(vg, 0.0) - 1.0;
    // hi adds Rk Ip(vg) as a bound on the self-bias drop. bisectIncreasing still widens the
    // bracket if a sign does not hold.
    const double hi = std::max(vg, 0.0) + 1.0 + std::max(0.0, Rk * ip->interpolateGeneric(vg, true));
    return bisectIncreasing(residual, lo, hi);
}

void TriodeGainStage::initCathodeVoltageTable(double from, double to, double step)
{
    const int n = knotsIncludingEnd(from, to, step);
    double* xs = new double[n];
    double* ys = new double[n];
    const double s = stabilityCoefficient;
    const double Rk = cathodeResistance;
    double vg = from;
    double vk = 0.0;
    // previous holds the last iteration's value, and convergence compares successive iterates
    // rather than vk with the target.
    double previous = 0.0;
    int counter = 0;
    int done = 0;
    int givenUp = 0;
    int wrong = 0;
    while (done < n)
    {
        const double ip = anodeCurrentTable->interpolateGeneric(vg - vk, true);
        // This equals vk + (s/2)(Rk Ip - vk). With s = 2 it is the plain fixed point Rk Ip, and
        // with s = 1 it averages vk with Rk Ip.
        const double next = 0.5 * ((2.0 - s) * vk + s * Rk * ip);
        bool knotDone = false;
        if (std::fabs(next - previous) < 1e-6)
        {
            xs[done] = vg;
            ys[done] = next;
            knotDone = true;
        }
        else
        {
            vk = next;
            // Past the step limit, the knot is solved by bisection, so the table still has a value
            // at every constant-step x.
            if (counter > maxCathodeVoltageSteps)
            {
                std::cout << "CV INSTABILE=" << vg << std::endl;
                ++givenUp;
                xs[done] = vg;
                ys[done] = solveCathodeVoltage(vg);
                knotDone = true;
            }
            else
                ++counter;
        }
        if (knotDone)
        {
            // Decreasing neighbours are only counted for the diagnostic line. They are not
            // corrected.
            if (done > 0 && ys[done] < ys[done - 1])
                ++wrong;
            ++done;
            vg += step;
            // Every knot restarts its iteration from vk = 0.
            vk = 0.0;
            counter = 1;
        }
        previous = next;
    }
    cathodeKnotsGivenUp = givenUp;
    std::cout << "CV=" << givenUp << "    WRONG=" << wrong << " extremes=" << ys[0] << ", " << ys[n - 1] << std::endl;
    replaceTable(cathodeVoltageTable, new CubicSpline(xs, ys, n, step));
    cathodeVoltageTable->calcDeriv();
}

double TriodeGainStage::calculateGCL(double vg)
{
    // When the self-bias cathode sits above vg, no grid current flows. vg is returned, and
    // gridCurrent and cathodeVoltage keep their values.
    if (cathodeVoltageTable->interpolateGeneric(vg, true) > vg)
        return vg;
    // Reads the member cathodeVoltage, so repeated calls iterate toward the fixed point in vk.
    const double v = getGridCurrentLimitedInput(vg);
    // The grid current is the drop across Rg divided by Rg.
    gridCurrent = (vg - v) / gridResistance;
    cathodeVoltage = gridCurrent * cathodeResistance + cathodeVoltageTable->interpolateGeneric(v, true);
    return v;
}

double TriodeGainStage::solveGridCurrent(double x) const
{
    const double Rg = gridResistance;
    const double Rk = cathodeResistance;
    const CubicSpline* cv = cathodeVoltageTable;
    // The grid voltage and grid current for a cathode voltage vk, as calculateGCL computes them.
    const auto grid = [&](double vk, double& ig) {
        double v = x;
        if (x > vk)
            v = (gridLawK * std::sqrt((x - vk) * Rg + 1275.5102040816328) + vk * Rg - 2551.0204081632655) / Rg;
        ig = (x - v) / Rg;
        return v;
    };
    const auto residual = [&](double vk) {
        double ig = 0.0;
        const double v = grid(vk, ig);
        return vk - (ig * Rk + cv->interpolateGeneric(v, true));
    };
    // For x = 5 the bracket runs from hi - 10 to hi, with hi = max(5, cathode table at 5) + 1.
    // bisectIncreasing widens it if needed.
    const double hi = std::max(x, cv->interpolateGeneric(x, true)) + 1.0;
    const double vk = bisectIncreasing(residual, hi - 2.0 * std::max(1.0, std::fabs(x)), hi);
    double ig = 0.0;
    // Re-evaluates the grid law at the root only for its ig output.
    grid(vk, ig);
    return ig;
}

void TriodeGainStage::initGridCurrentTable(double from, double to, double step)
{
    gridCurrent = 0.0;
    const int n = knotsIncludingEnd(from, to, step);
    double* xs = new double[n];
    double* ys = new double[n];
    // Only the first knot starts from the table's cathode voltage at 0 V. Later knots restart from
    // 0 V.
    cathodeVoltage = cathodeVoltageTable->interpolateGeneric(0.0, true);
    double vg = from;
    double previous = 0.0;
    int counter = 0;
    int done = 0;
    int givenUp = 0;
    while (done < n)
    {
        // Each call uses the cathodeVoltage left by the previous call, so this loop is a
        // fixed-point iteration. A knot is accepted when the returned grid voltage moves less than
        // 1 µV.
        const double v = calculateGCL(vg);
        bool knotDone = false;
        if (std::fabs(v - previous) < 1e-6)
        {
            xs[done] = vg;
            ys[done] = gridCurrent;
            knotDone = true;
        }
        else if (counter > maxGridCurrentSteps)
        {
            std::cout << "GV INSTABILE=" << vg << std::endl;
            ++givenUp;
            xs[done] = vg;
            ys[done] = solveGridCurrent(vg);
            knotDone = true;
        }
        else
            ++counter;
        if (knotDone)
        {
            ++done;
            vg += step;
            cathodeVoltage = 0.0;
            counter = 1;
        }
        previous = v;
    }
    // The first knot is the threshold itself, where grid current starts, so it is set to 0
    // whatever the iteration left there.
    ys[0] = 0.0;
    int wrong = 0;
    for (int i = 1; i < n; ++i)
        if (ys[i] < ys[i - 1])
            ++wrong;
    gridKnotsGivenUp = givenUp;
    std::cout << "GV=" << givenUp << "    WRONG=" << wrong << " extremes=" << 0 << ", " << ys[n - 1] << std::endl;
    replaceTable(gridCurrentTable, new CubicSpline(xs, ys, n, step));
    gridCurrentTable->calcDeriv();
}

bool TriodeGainStage::calculateSaturationPoint()
{
    // Steps up from 0 V by d. Each time vg has passed the cathode voltage, it backs off by d and
    // then steps on by d/2. For example, 0 → 10, then a pass at 10 leads to 5 with d = 5.
    double vg = 0.0;
    double d = 10.0;
    for (int i = 0; i < maxSearchSteps; ++i)
    {
        if (vg > cathodeVoltageTable->interpolateGeneric(vg, true))
        {
            vg -= d;
            d *= 0.5;
        }
        vg += d;
        // From d = 10, about 34 halvings reach 1e-9, well inside maxSearchSteps.
        if (d < 1e-9)
        {
            gridCurrentThreshold = vg;
            std::cout << "Grid current threshold=" << vg << std::endl;
            return true;
        }
    }
    // On failure the threshold keeps its earlier value, which is B+ after construction.
    std::cout << "GRID CURRENT THRESHOLD NOT FOUND, kept at " << gridCurrentThreshold << std::endl;
    return false;
}

double TriodeGainStage::getOutputForIOTable(double x) const
{
    double ig = 0.0;
    double vg = x;
    // Above the threshold, the tabulated grid current drops Rg's share of the input, and its flow
    // through Rk raises the cathode.
    if (x > gridCurrentThreshold)
    {
        ig = gridCurrentTable->interpolateGeneric(x, true);
        vg = x - ig * gridResistance;
    }
    const double vk = cathodeVoltageTable->interpolateGeneric(vg, true) + ig * cathodeResistance;
    // The output is the AC-line anode voltage for the anode current at vg - vk.
    return getXAnodeVoltageAC(anodeCurrentTable->interpolateGeneric(vg - vk, true));
}

void TriodeGainStage::initInputOutputTable(double from, double to, double step)
{
    // The whole part of the span over the step: no knot at `to`.
    const int n = static_cast<int>(std::fabs(from - to) / step);
    // Tabulated each time; this builder does not look for or offer a recorded table. For -10..10
    // at 0.5 it gives 40 knots, the last at 9.5.
    replaceTable(transferTable, tabulate(from, step, n, [this](double x) { return getOutputForIOTable(x); }));
    printTable("IO", from, to, transferTable, "V");
}

double TriodeGainStage::getOutputWithoutGridCurrent(double x) const
{
    // Uses the input directly as grid voltage and ignores gridCurrentThreshold and the
    // grid-current table.
    const double vk = cathodeVoltageTable->interpolateGeneric(x, true);
    return getXAnodeVoltageAC(anodeCurrentTable->interpolateGeneric(x - vk, true));
}

void TriodeGainStage::initInputOutputTableWithoutGridCurrent(double from, double to, double step)
{
    const std::vector<double> key = precomputationKey({from, to, step});
    if (!takeRecordedTable(transferTable, transferWithoutGridCurrentStep, key))
    {
        // Same knot count as initInputOutputTable, with no knot at `to`.
        const int n = static_cast<int>(std::fabs(from - to) / step);
        replaceTable(transferTable,
                     tabulate(from, step, n, [this](double x) { return getOutputWithoutGridCurrent(x); }));
        offerTable(transferWithoutGridCurrentStep, key, *transferTable);
    }
    printTable("IO", from, to, transferTable, "V");
}

void TriodeGainStage::setStabilityCoefficient(double s, double second)
{
    stabilityCoefficient = s;
    secondStabilityValue = second;
    // The build's record: the WRONG counts of both tables and whether the threshold was found,
    // the threshold, the cathode voltage and grid current the grid-current sweep left, then the
    // cathode-voltage and grid-current tables. Only tables whose builders gave up on no knot are
    // recorded (a knot given up prints its own diagnostic).
    const std::vector<double> key = precomputationKey({});
    if (const PrecomputedResult* built = PrecomputedResults::find(stabilityTablesStep, key))
    {
        PrecomputedReader read(*built);
        CubicSpline* cathode = nullptr;
        CubicSpline* grid = nullptr;
        // Six scalars come before the two tables.
        if (read.has(6))
        {
            const int cathodeWrong = static_cast<int>(read.next());
            const int gridWrong = static_cast<int>(read.next());
            const bool found = read.next() != 0.0;
            const double threshold = read.next();
            const double vk = read.next();
            const double ig = read.next();
            cathode = recordedTable(read);
            // The grid table is read only after the cathode table parses, and the record must then
            // be fully consumed.
            grid = cathode != nullptr ? recordedTable(read) : nullptr;
            if (grid != nullptr && read.remaining() == 0)
            {
                std::cout << "CV=0    WRONG=" << cathodeWrong << " extremes=" << cathode->getY()[0] << ", "
                          << cathode->getY()[cathode->getSize() - 1] << std::endl;
                if (found)
                    std::cout << "Grid current threshold=" << threshold << std::endl;
                else
                    std::cout << "GRID CURRENT THRESHOLD NOT FOUND, kept at " << threshold << std::endl;
                std::cout << "GV=0    WRONG=" << gridWrong << " extremes=" << 0 << ", "
                          << grid->getY()[grid->getSize() - 1] << std::endl;
                replaceTable(cathodeVoltageTable, cathode);
                replaceTable(gridCurrentTable, grid);
                gridCurrentThreshold = threshold;
                cathodeVoltage = vk;
                gridCurrent = ig;
                // Recorded builds gave up on no knot, so the counts are 0.
                cathodeKnotsGivenUp = 0;
                gridKnotsGivenUp = 0;
                return;
            }
        }
        // A failed parse leaves everything unchanged and falls through to computing.
        delete cathode;
        delete grid;
    }
    // Order is required: the threshold reads the cathode table, and the grid-current table reads
    // both the cathode table and the threshold.
    initCathodeVoltageTable(-supplyVoltage, supplyVoltage, 0.1);
    const bool found = calculateSaturationPoint();
    initGridCurrentTable(gridCurrentThreshold, supplyVoltage, 0.5);
    PrecomputedResults::computed();
    // Builds with a knot solved by bisection are not offered.
    if (PrecomputedResults::recording() && cathodeKnotsGivenUp == 0 && gridKnotsGivenUp == 0)
    {
        std::vector<double> values = {static_cast<double>(decreasingSteps(*cathodeVoltageTable)),
                                      static_cast<double>(decreasingSteps(*gridCurrentTable)),
                                      found ? 1.0 : 0.0,
                                      gridCurrentThreshold,
                                      cathodeVoltage,
                                      gridCurrent};
        recordTable(values, *cathodeVoltageTable);
        recordTable(values, *gridCurrentTable);
        PrecomputedResults::offer(stabilityTablesStep, key, values);
    }
}

void TriodeGainStage::setGridResistor(double R)
{
    gridResistance = R;
    gridConductance = 1.0 / R;
    // Needs the Miller filter, so completeConstruction must have run.
    millerFilter->setResistor(R);
    calculateSaturationPoint();
    // calculateGCL reads Rg, so the grid-current table is rebuilt. It is not looked up among
    // recorded results.
    initGridCurrentTable(gridCurrentThreshold, supplyVoltage, 0.5);
}

void TriodeGainStage::createFilters()
{
    // The Miller pole uses Rg and Ci, so Ci must already be set.
    millerFilter = new AnalogLPF(gridResistance, inputCapacitance, sampleRate);
    couplingFilter = new AnalogHPF(loadResistance, couplingCapacitance, sampleRate);
    // The coupling capacitor starts charged to the supply: a stage whose anode sits at B+
    // outputs 0 from the first sample.
    couplingFilter->setState(supplyVoltage, 0.0);
    // With Co = 0 the output filter stays null, and every reader checks for that.
    if (outputCapacitance > 0.0)
        outputFilter = new AnalogLPF(outputImpedance, outputCapacitance, sampleRate);
}

void TriodeGainStage::updateFilters()
{
    millerFilter->setSampleRate(sampleRate);
    couplingFilter->setSampleRate(sampleRate);
    if (outputFilter)
        outputFilter->setSampleRate(sampleRate);
}

void TriodeGainStage::setSampleRate(double fs)
{
    sampleRate = fs;
    samplePeriod = 1.0 / fs;
    // Only the filters hold rate-dependent coefficients here. samplePeriod is stored alongside.
    updateFilters();
}

TriodeGainStage::DynamicState TriodeGainStage::getDynamicState() const
{
    // Without an output filter, a zero state takes its place.
    return {millerFilter->getState(), couplingFilter->getState(),
            outputFilter ? outputFilter->getState() : AnalogLPF::State{0.0, 0.0}, cathodeVoltage, gridCurrent};
}

void TriodeGainStage::setDynamicState(const DynamicState& state)
{
    millerFilter->setState(state.miller);
    couplingFilter->setState(state.coupling);
    // Without an output filter, state.output is ignored.
    if (outputFilter)
        outputFilter->setState(state.output);
    cathodeVoltage = state.cathodeVoltage;
    gridCurrent = state.gridCurrent;
}

void TriodeGainStage::copyTablesFrom(const TriodeGainStage& other)
{
    // The anode-current table, the filters and the states of this stage are left as they are.
    replaceTable(cathodeVoltageTable, copyOf(other.cathodeVoltageTable));
    replaceTable(gridCurrentTable, copyOf(other.gridCurrentTable));
    replaceTable(transferTable, copyOf(other.transferTable));
    stabilityCoefficient = other.stabilityCoefficient;
    secondStabilityValue = other.secondStabilityValue;
    gridCurrentThreshold = other.gridCurrentThreshold;
}
