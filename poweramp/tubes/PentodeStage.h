#pragma once

#include "poweramp/tubes/PentodeModels.h"
#include "src/filters/DCFilter.h"
#include "src/interpolation/Interpolators.h"

#include <memory>
#include <vector>

// A pentode stage: one output tube with its supply, grid, screen, plate-load and cathode
// resistors. Its static nonlinear behaviour is solved once, when the stage is built: a Newton
// solver finds the four node voltages for an input voltage, first at the idle point and at
// cut-off, then for every input from cut-off to the top of the usable range in steps of 0.1 V.
// The results are kept as cubic tables over the input voltage, so that processing a sample is a
// table lookup, followed where asked by a DC-blocking filter.
//
// Threads: construction runs on the thread that builds the effect. Afterwards the tables are
// read-only; the audio thread calls processDC, process and setSampleRate, and the stage takes no
// locks. Stages built from one of the six shipped tubes with the same components share their
// tables process-wide (solved once, on first use, under a lock); the tables are the same as a
// stage of its own would solve. A stage first asks for the tables the build solved with this
// code for the same tube and components (src/utils/PrecomputedResults.h), read in place.

// The eleven component values of a stage, in this order.
struct PentodeStageComponents
{
    double plateSupplyVoltage;        // volts
    double screenSupplyVoltage;       // volts
    double gridResistance;            // ohms, from the input source to the control grid
    double screenResistance;          // ohms, from the screen supply to the screen grid
    double plateLoadResistance;       // ohms, from the plate supply to the plate
    double cathodeResistance;         // ohms, from the cathode to ground
    double plateACLoad;               // ohms, in the AC solution from the plate to the idle plate voltage; 1e50: none
    double cathodeACLoad;             // ohms, in the AC solution from the cathode to the idle cathode voltage; 1e50: none
    double extraGridPlateCapacitance; // farads, added to the tube's grid-plate capacitance (Miller)
    double reserved1;                 // stored, never read
    double reserved2;                 // stored, never read
};

// One side of a push-pull stage carries the same eleven values.
typedef PentodeStageComponents PushPullPentodeStageComponents;

// A solution of the stage: its input, the four node voltages and the three currents.
struct PentodeStageStatus
{
    double input;         // volts
    double vg, vk, vs, vp; // volts: control grid, cathode, screen grid, plate
    double screenCurrent; // amperes
    double plateCurrent;  // amperes
    double gridCurrent;   // amperes
};

// A straight load line through the idle point and the cut-off point of the plate.
struct PentodeLoadLine
{
    double slope;              // A/V: plate current per plate volt
    double inverseSlope;       // V/A
    double cutOffPlateVoltage; // volts
};

// The solver, the idle and cut-off points and the load lines.
class BasePentodeStage
{
public:
    BasePentodeStage(const PentodeModel& model, PentodeStageComponents components, double sampleRate);

    // Stores fs (Hz) and gives it to the stage's DC filter; its memories stay.
    virtual void setSampleRate(double fs);
    // 0 in this class.
    virtual double getOutputImpedance() const;
    // farads
    virtual double getInputCapacitance() const;
    virtual ~BasePentodeStage();

    BasePentodeStage(const BasePentodeStage&) = delete;
    BasePentodeStage& operator=(const BasePentodeStage&) = delete;

    // Solve the stage for the input voltage, starting from the node voltages in status, and write
    // the solution and its currents back. The AC form adds the AC loads, referred to the idle
    // solution.
    void polarizeDC(double input, PentodeStageStatus& status) const;
    void polarizeAC(double input, PentodeStageStatus& status) const;

    // Redo the corresponding construction steps on the stored records.
    void calculateIdleStatus();
    void calculateCutOffStatus();
    void calculateLoadLines();

    double sampleRate;        // Hz
    double inverseSampleRate; // s
    PentodeStageComponents components;
    double inputCapacitance = 0.0; // farads
    double gain = 0.0;
    double outputImpedance = 0.0; // ohms; never computed in this class
    double loadingFactor = 0.0;
    const PentodeModel& model; // not owned
    PentodeStageStatus idleStatus{};
    PentodeStageStatus cutOffDCStatus{};
    PentodeStageStatus cutOffACStatus{};
    PentodeLoadLine dcLoadLine{};
    PentodeLoadLine acLoadLine{};
    DCFilter filter;

    // The input voltage of the idle point.
    static constexpr double idleInput = -40.0;
    // An input that cuts the tube off completely.
    static constexpr double cutOffInput = -999999999.0;

private:
    // Newton-Raphson on the four node equations; ac adds the AC-load terms.
    void polarize(double input, PentodeStageStatus& status, bool ac) const;
};

// The stage without a cathode bypass capacitor: small-signal figures, the range searches and the
// transfer tables of the output node and of the screen and grid currents.
class BaseUnbypassedCathodePentodeStage : public BasePentodeStage
{
public:
    enum OutputNodes : int
    {
        plateOutput = 0,
        cathodeOutput = 1
    };

    // The base construction, then the node and initialize().
    BaseUnbypassedCathodePentodeStage(const PentodeModel& model, PentodeStageComponents components, OutputNodes node,
                                      double sampleRate);
    ~BaseUnbypassedCathodePentodeStage() override;

    // Small-signal figures, the two range searches and the tables.
    void initialize();
    // gain = mu RL / (RL + rp + (mu + 1) Rk)
    void calculateGain();
    // (extra Cgp + Cgp) (gain + 1) + Cgk
    void calculateInputCapacitance();
    // The plate's and the cathode's output impedance, and the loading factor of the output node.
    void calculateOutputImpedance();
    // The plate output impedance for the plate node, the cathode one otherwise (ohms).
    double getOutputImpedance() const override;
    // The input at which the output stops changing (or stops being a number), searched from start
    // in steps of step with intermediate solves carrying the start values; truncated to whole
    // volts. Nothing on the audio path uses it.
    double findHeadroomLimit(double start, PentodeStageStatus& status, double step) const;
    // Solves every input from `from` to `to` in steps of `step`, each solve starting from the one
    // before (status first), into the tables.
    void createInterpolators(double from, double to, double step, PentodeStageStatus status);

    // The output table at x, unfiltered (audio thread).
    double processDC(double x) const { return outputInterpolator->interpolate(x); }
    // The output table at x through the stage's DC filter (audio thread).
    double process(double x) { return filter.process(outputInterpolator->interpolate(x)); }
    // As process(x), and the screen current at x (amperes).
    double process(double x, double& screenCurrent)
    {
        screenCurrent = screenCurrentInterpolator->interpolate(x);
        return process(x);
    }
    // As above, and the grid current at x (amperes; 0 without a grid-current table).
    double process(double x, double& screenCurrent, double& gridCurrent)
    {
        gridCurrent = hasGridCurrentTable ? gridCurrentInterpolator->interpolate(x) : 0.0;
        return process(x, screenCurrent);
    }
    // process(in[i]) for i = 0 .. n-1; nothing for n <= 0.
    void process(const double* in, double* out, int n);

    // The voltage of the output node in a solution.
    double outputOf(const PentodeStageStatus& s) const { return outputNode == plateOutput ? s.vp : s.vk; }

    OutputNodes outputNode;
    double plateOutputImpedance = 0.0;   // ohms
    double cathodeOutputImpedance = 0.0; // ohms
    // Where the two range searches stopped (volts of input).
    double lowerLimit = 0.0;
    double upperLimit = 0.0;
    // The tables over the input voltage: output node voltage, screen current and, only if grid
    // current flows somewhere in the range, grid current. Read-only; kept alive by `tables`, which
    // this stage may share with other stages built from the same tube and components.
    const CubicConstantStepInterpolator* outputInterpolator = nullptr;
    const CubicConstantStepInterpolator* screenCurrentInterpolator = nullptr;
    const CubicConstantStepInterpolator* gridCurrentInterpolator = nullptr;
    bool hasGridCurrentTable = false;

    // The most steps a range search takes before it stops where it is: 2000 V of input at 0.1 V.
    static constexpr int maximumSearchSteps = 20000;

    struct Tables;

    // How many times stages of this module made their tables (solved them, or read them from the
    // build's results) since it was loaded: a stage on a shipped tube makes none when a stage of
    // the process made them before. Counted by construction only, from any thread.
    static long tablesMade();

    // What the stage's tables depend on, as the key of the results the build computed for them
    // (src/utils/PrecomputedResults.h): the component values read, the output node and the idle
    // and cut-off solutions, which also tell one tube from another.
    std::vector<double> precomputationKey() const;

private:
    // Makes t the stage's tables and takes the limits the searches found from them.
    void useTables(std::shared_ptr<const Tables> t);

    // Searches from the idle input in steps of step (down or up) while the output changes; the
    // input where it stopped.
    double searchRange(PentodeStageStatus& status, double step) const;

    std::shared_ptr<const Tables> tables;
};

// One side of a push-pull pair: the output at the plate.
class PushPullPentodeStage : public BaseUnbypassedCathodePentodeStage
{
public:
    // The stage with its output at the plate; its filter is preset to the idle plate voltage.
    PushPullPentodeStage(const PentodeModel& model, PushPullPentodeStageComponents components, double sampleRate);
    ~PushPullPentodeStage() override;
};
