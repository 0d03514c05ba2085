#pragma once

#include <cmath>
#include <initializer_list>
#include <vector>

#include "pedals/shared/AnalogHPF.h"
#include "pedals/shared/AnalogLPF.h"
#include "src/interpolation/CubicSpline.h"
#include "src/utils/Lanes.h"
#include "src/utils/PrecomputedResults.h"

// Dovrel's tube record: passed by value to every stage constructor.
struct Triode
{
    double leading1; // not read by any computation (1.0 in every stage)
    double leading2; // not read by any computation (300.0 in every stage)
    double mu;       // amplification factor
    double rp;       // plate resistance, ohms
    double cgk;      // grid-cathode capacitance, farads
    double cgp;      // grid-anode capacitance, farads
    double cpk;      // anode-cathode capacitance, farads (not read)
    double ex;       // anode-current exponent
    double kg1;      // anode-current model constants: kg1, kp, kvb
    double kp;
    double kvb;
    double vct;   // grid offset, volts
    double vgMax; // upper grid-cathode voltage of the anode-current table, volts
};

// Common base of Dovrel's table-driven triode stages. A stage is one triode with its anode
// resistor Ra, cathode resistor Rk (bypassed by Ck or not), the source resistance Rg that drives
// the grid, and a load RL behind a coupling capacitor Cc. The base holds the circuit values,
// computes the load lines and the quiescent point, and tabulates once, as cubic-spline tables:
//   - anode current against grid-cathode voltage, where the tube curve meets the AC load line;
//   - the self-bias cathode voltage against grid voltage (vk = Rk Ip(vg - vk));
//   - grid current against the open-circuit input voltage, through Rg;
//   - the whole stage's output against its input.
// The subclasses compute the small-signal values of their circuit form, build the tables they
// need and read them per sample. Three one-pole filters model the Miller input capacitance (Rg,
// Ci), the output coupling capacitor (RL, Cc) and an optional output shunt capacitance (Zo, Co).
//
// Voltages in volts, currents in amperes, resistances in ohms, capacitances in farads. The
// anode voltages of the load lines and of the outputs are anode-to-cathode voltages.
//
// A table builder first asks for the table the build computed with this code for the same
// values (src/utils/PrecomputedResults.h): such a table is read in place, and copies of the stage
// share it.
//
// Threads: construction and the table builders (setStabilityCoefficient, setGridResistor) run
// on the thread that builds the engine; they print their diagnostics to standard output. The
// per-sample readings run on the audio thread and allocate nothing.
class TriodeGainStage
{
public:
    virtual ~TriodeGainStage();

    TriodeGainStage& operator=(const TriodeGainStage&) = delete;

    // The anode-current model: E = (vp/kp) ln(1 + exp(kp (1/mu + (vgk + vct)/sqrt(vp^2 + kvb)))),
    // Ip = 2 E^ex / kg1 for E >= 0, else 0; vp is the anode-cathode voltage.
    double getYAnodeCurrent(double vgk, double vp) const;

    // The anode voltage at which the tube draws `current` at grid-cathode voltage vgk: steps up
    // from vpStart by vpStep, going back and dividing the step by 6 on every overshoot, until
    // the current is within 1 uA. Bounded: gives up (with a diagnostic) after maxSearchSteps.
    double getBiasLinePoint(double vgk, double current, double vpStart, double vpStep);

    // Load lines and quiescent point: the DC load line through Ra + Rk, the bias line through
    // the points where the tube draws 1/Rk at -1 V and 2/Rk at -2 V, their crossing (Vq, Iq) and
    // the AC load line through it with slope -1/RLac.
    void setQuiescentPoint();

    // The anode current where the tube curve at vgk meets the AC load line (anode voltage within
    // 1 uV), by the same stepping search as getBiasLinePoint. Bounded likewise.
    double getAnodeCurrent(double vgk, double vpStart, double vpStep);

    // Anode voltage on a load line for the anode current ip.
    double getXAnodeVoltage(double ip) const { return (ip - acLineCurrent) * acLineFactor; }
    double getXAnodeVoltageAC(double ip) const { return (ip - acLineCurrent) * acLineFactor; }
    double getXAnodeVoltageDC(double ip) const { return (ip - dcLineCurrent) * dcLineFactor; }

    // Builds anodeCurrentTable over grid-cathode voltages from..to (knots step apart) along the
    // AC load line.
    void initInterpolator(double from, double to, double step);

    // Builds cathodeVoltageTable over grid voltages from..to: each knot solves vk = Rk Ip(vg - vk)
    // by the relaxed iteration vk <- vk + (s/2)(Rk Ip - vk), s = stabilityCoefficient, up to
    // 12750 steps. A knot the iteration gives up on is counted in the diagnostic and solved by
    // bisection instead, so that the table keeps every knot of its constant step.
    void initCathodeVoltageTable(double from, double to, double step);

    // The grid voltage that an open-circuit input x reaches through Rg when the grid draws
    // (vg - vk)^2 / K^2 above the cathode voltage vk = cathodeVoltage; x itself at or below vk,
    // where no grid current flows.
    double getGridCurrentLimitedInput(double x) const
    {
        const double vk = cathodeVoltage;
        if (!(x > vk))
            return x;
        return gridCurrentLimited(x, vk, gridResistance, gridConductance);
    }

    // The grid voltage that an input x above the cathode voltage vk reaches through Rg (gc = 1/Rg)
    // with grid current, for a double or lanes of doubles (Lanes).
    template <class V>
    static V gridCurrentLimited(V x, V vk, V Rg, V gc)
    {
        return (gridLawK * Lanes::sqrt((x - vk) * Rg + 1275.5102040816328) + vk * Rg - 2551.0204081632655) * gc;
    }

    // One step of the grid-current solution for the input vg: below the self-bias cathode
    // voltage vg is returned unchanged; otherwise the grid voltage reached through Rg, with
    // gridCurrent and cathodeVoltage (the table's cathode voltage plus the grid current's drop
    // across Rk) updated.
    double calculateGCL(double vg);

    // Builds gridCurrentTable over inputs from..to: each knot iterates calculateGCL up to 2750
    // steps; a knot the iteration gives up on is solved by bisection instead. The first knot's
    // value is 0.
    void initGridCurrentTable(double from, double to, double step);

    // gridCurrentThreshold: the grid voltage at which the self-bias cathode voltage equals the
    // grid voltage, by bisection to 1e-9 V. Bounded: keeps B+ (with a diagnostic) if no crossing
    // is found within maxSearchSteps. Returns whether it found one.
    bool calculateSaturationPoint();

    // The stage output (anode voltage on the AC load line) for the input x, from the tables.
    double getOutputForIOTable(double x) const;

    // Builds transferTable from getOutputForIOTable over from..to; the knot at `to` is not
    // included.
    void initInputOutputTable(double from, double to, double step);

    // The stage output for the input x with no grid current: the anode voltage on the AC load line
    // at the self-bias point of the grid voltage x. At and below the threshold it equals
    // getOutputForIOTable.
    double getOutputWithoutGridCurrent(double x) const;

    // Builds transferTable as initInputOutputTable does, from getOutputWithoutGridCurrent: for the
    // stages that read the table only at or below the threshold. The curve with grid current has a
    // kink at the threshold, and a spline through that kink misses the curve by some tenths of a
    // volt on the knots just below it, where such a stage reads it.
    void initInputOutputTableWithoutGridCurrent(double from, double to, double step);

    // Stores the relaxation factor s of the cathode-voltage iteration and the second value (not
    // read), then builds the cathode-voltage table over -B+..B+, the threshold and the
    // grid-current table over threshold..B+.
    void setStabilityCoefficient(double s, double second);

    // A new grid source resistance: the Miller filter's resistance, the threshold and the
    // grid-current table. Not for use while audio runs.
    void setGridResistor(double R);

    // What a stage carries from one sample to the next, outside its tables: the filters' states
    // and the cathode voltage and grid current. setDynamicState puts back what getDynamicState
    // gave (the bypassed form adds its cathode history).
    struct DynamicState
    {
        AnalogLPF::State miller;
        AnalogHPF::State coupling;
        AnalogLPF::State output; // zero when the stage has no output filter
        double cathodeVoltage;
        double gridCurrent;
    };
    DynamicState getDynamicState() const;
    void setDynamicState(const DynamicState& state);

    // Builds the Miller, coupling (charged to B+) and, when Co > 0, output filters.
    void createFilters();
    // Passes the sample rate to the filters.
    void updateFilters();
    // fs in Hz: stores it and updates the filters.
    void setSampleRate(double fs);

    // Circuit values and computed figures.
    const Triode& getTriode() const { return triode; }
    double getSampleRate() const { return sampleRate; }
    double getSupplyVoltage() const { return supplyVoltage; }
    double getAnodeResistance() const { return anodeResistance; }
    double getCathodeResistance() const { return cathodeResistance; }
    double getCathodeCapacitance() const { return cathodeCapacitance; }
    double getGridResistance() const { return gridResistance; }
    double getExtraGridAnodeCapacitance() const { return extraGridAnodeCapacitance; }
    double getLoadResistance() const { return loadResistance; }
    double getCouplingCapacitance() const { return couplingCapacitance; }
    double getOutputCapacitance() const { return outputCapacitance; }
    double getAcLoadResistance() const { return acLoadResistance; }
    double getGridCurrentThreshold() const { return gridCurrentThreshold; }
    double getLoadedGain() const { return loadedGain; }
    double getOutputImpedance() const { return outputImpedance; }
    double getInputCapacitance() const { return inputCapacitance; }
    double getOutputDivider() const { return outputDivider; }
    double getQuiescentAnodeVoltage() const { return quiescentAnodeVoltage; }
    double getQuiescentAnodeCurrent() const { return quiescentAnodeCurrent; }
    double getAcLineFactor() const { return acLineFactor; }
    double getAcLineCurrent() const { return acLineCurrent; }
    double getDcLineFactor() const { return dcLineFactor; }
    double getDcLineCurrent() const { return dcLineCurrent; }
    double getStabilityCoefficient() const { return stabilityCoefficient; }
    double getCathodeVoltage() const { return cathodeVoltage; }
    double getGridCurrent() const { return gridCurrent; }
    const CubicSpline* getAnodeCurrentTable() const { return anodeCurrentTable; }
    const CubicSpline* getCathodeVoltageTable() const { return cathodeVoltageTable; }
    const CubicSpline* getGridCurrentTable() const { return gridCurrentTable; }
    const CubicSpline* getTransferTable() const { return transferTable; }
    AnalogLPF* getMillerFilter() const { return millerFilter; }
    AnalogHPF* getCouplingFilter() const { return couplingFilter; }
    AnalogLPF* getOutputFilter() const { return outputFilter; }

    // What every table of the stage depends on, as the key of the results the build computed
    // for its table builders (src/utils/PrecomputedResults.h): the tube record, the circuit values
    // the tables read, the form's figures, the quiescent point, the load lines, the stability
    // coefficient and the threshold; then a builder's own arguments.
    std::vector<double> precomputationKey(std::initializer_list<double> arguments) const;

    // Knots that the last table builds gave up on (then solved by bisection): cathode voltage
    // and grid current.
    int getCathodeVoltageKnotsGivenUp() const { return cathodeKnotsGivenUp; }
    int getGridCurrentKnotsGivenUp() const { return gridKnotsGivenUp; }

    // The grid-current law's constant K: ig = (vg - vk)^2 / K^2.
    static constexpr double gridLawK = 71.42857142857143;
    // Step limit of the bias-line, anode-current and threshold searches.
    static constexpr int maxSearchSteps = 10000;
    // Step limits of the cathode-voltage and grid-current iterations per knot.
    static constexpr int maxCathodeVoltageSteps = 12750;
    static constexpr int maxGridCurrentSteps = 2750;

protected:
    // Small-signal figures of a circuit form.
    struct SmallSignal
    {
        double Zo;   // output impedance
        double A;    // gain into the load
        double RLac; // load seen by the anode for signals
    };
    static SmallSignal bypassedCathodeFigures(const Triode& t, double Ra, double Rk, double RL);
    static SmallSignal unbypassedCathodeFigures(const Triode& t, double Ra, double Rk, double RL);
    static SmallSignal cathodeFollowerFigures(const Triode& t, double Ra, double Rk, double RL);

    // Construction steps 1 and 2: zero states, store the record and the ten values.
    TriodeGainStage(const Triode& t, double supplyVoltage, double Ra, double Rk, double Ck, double Rg, double Cx,
                    double RL, double Cc, double Co, double fs);

    // Construction step 3 and the first part of step 4: the form's figures, divider, input
    // capacitance, filters and quiescent point. The subclass then builds its anode-current table.
    void completeConstruction(const SmallSignal& figures);

    // An exact copy of `other`: circuit values, figures, deep copies of its tables and filters,
    // and its states. For the subclasses' copies.
    TriodeGainStage(const TriodeGainStage& other);

    // A deep copy of a table; null for null.
    static CubicSpline* copyOf(const CubicSpline* table) { return table ? new CubicSpline(*table) : nullptr; }

    // For clones: deep copies of the cathode-voltage, grid-current and transfer tables, the
    // stability coefficient, the second value and the threshold of `other`.
    void copyTablesFrom(const TriodeGainStage& other);

    // Replaces an owned table.
    static void replaceTable(CubicSpline*& table, CubicSpline* replacement);

    // Knot count of a table from..to (step apart) whose last knot lies at `to`.
    static int knotsIncludingEnd(double from, double to, double step);

    // A constant-step table of n knots from `from` (each next knot adds step to the one before)
    // with the values value(x), its second derivatives computed.
    template <class Value>
    static CubicSpline* tabulate(double from, double step, int n, Value&& value)
    {
        double* xs = new double[n];
        double* ys = new double[n];
        double v = from;
        for (int i = 0; i < n; ++i)
        {
            xs[i] = v;
            ys[i] = value(v);
            v += step;
        }
        CubicSpline* table = new CubicSpline(xs, ys, n, step);
        table->calcDeriv();
        return table;
    }
    // Prints a table's knot count and end values.
    static void printTable(const char* name, double from, double to, const CubicSpline* table, const char* unit);

    // The results the build computed for the table builders (src/utils/PrecomputedResults.h).
    // Replaces table with the one the build recorded for `step` and this key (which borrows the
    // recorded arrays); false, with nothing changed, when there is none.
    static bool takeRecordedTable(CubicSpline*& table, const char* step, const std::vector<double>& key);
    // Counts table as a result computed (PrecomputedResults::computed) and hands it over to a
    // running Recording as the result of `step` for this key.
    static void offerTable(const char* step, const std::vector<double>& key, const CubicSpline& table);
    // A table as the build records it: its knot count and step, then its knots, values and second
    // derivatives; recordedTable reads one back (null when the values left do not hold one).
    static void recordTable(std::vector<double>& values, const CubicSpline& table);
    static CubicSpline* recordedTable(PrecomputedReader& read);

    // The self-bias cathode voltage at grid voltage vg by bisection on vk - Rk Ip(vg - vk).
    double solveCathodeVoltage(double vg) const;
    // The grid current for input x by bisection on the cathode voltage of calculateGCL's fixed
    // point.
    double solveGridCurrent(double x) const;

    double sampleRate;                // fs, Hz
    double samplePeriod;              // 1/fs, s
    Triode triode;                    // the tube record
    double supplyVoltage;             // B+
    double anodeResistance;           // Ra; 0 for a cathode follower
    double cathodeResistance;         // Rk
    double cathodeCapacitance;        // Ck, the bypass capacitor (bypassed form only)
    double gridResistance;            // Rg, the source resistance that drives the grid
    double extraGridAnodeCapacitance; // Cx, added to cgp in the Miller capacitance
    double loadResistance;            // RL, behind the coupling capacitor
    double couplingCapacitance;       // Cc
    double outputCapacitance;         // Co; the output filter exists only when Co > 0
    double gridConductance;           // 1/Rg
    double acLoadResistance;          // RLac
    double gridCurrentThreshold;      // grid voltage above which grid current flows; B+ until computed
    double loadedGain;                // A
    double outputImpedance;           // Zo
    double inputCapacitance;          // Ci = cgk + (1 + A)(Cx + cgp)
    double outputDivider;             // RL / (RL + Zo)
    AnalogHPF* couplingFilter;        // RL, Cc
    AnalogLPF* millerFilter;          // Rg, Ci
    AnalogLPF* outputFilter;          // Zo, Co; null when Co = 0
    double quiescentAnodeVoltage;     // Vq
    double quiescentAnodeCurrent;     // Iq
    double acLineFactor;              // AC load line: anode voltage = (Ip - acLineCurrent) acLineFactor
    double acLineCurrent;
    double dcLineFactor; // DC load line in the same form
    double dcLineCurrent;
    CubicSpline* anodeCurrentTable;   // Ip against vgk
    CubicSpline* cathodeVoltageTable; // vk against vg
    CubicSpline* gridCurrentTable;    // ig against the input
    CubicSpline* transferTable;       // output against input
    double stabilityCoefficient;      // relaxation factor s of the cathode-voltage iteration
    double secondStabilityValue;      // stored, not read
    double searchMemory;              // last accepted anode voltage of the step searches
    double cathodeVoltage;            // state: cathode voltage
    double gridCurrent;               // state: last grid current
    int cathodeKnotsGivenUp;
    int gridKnotsGivenUp;
};
