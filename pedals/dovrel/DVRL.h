#pragma once

#include "pedals/dovrel/DVRLInterstage12.h"
#include "pedals/dovrel/DVRLInterstage23.h"
#include "pedals/dovrel/DVRLStage2VariableRgApproximation.h"
#include "pedals/dovrel/DVRLTonestack.h"
#include "pedals/dovrel/TGSBypassedCathode.h"
#include "pedals/dovrel/TGSCathodeFollower.h"
#include "pedals/dovrel/TGSUnbypassedCathode.h"
#include "src/utils/PrecomputedResults.h"

#include <vector>

// One channel of Dovrel's bass amplifier head, one sample at a time at the oversampled rate
// (grid volts in, output follower volts out):
//   stage 1 (bypassed cathode, Depth switches its bypass capacitor) -> Gain and Bright network
//   -> stage 2 (its grid resistance follows Gain) -> coupling network -> stage 3 (bypassed
//   cathode, DC-coupled into) stage 4 (cathode follower) -> tonestack -> stage 5 (unbypassed
//   cathode, recovers the tonestack's loss) -> stage 6 (output cathode follower).
// The stages are tabulated once when built; the networks and the tonestack are analogue
// transfer functions run as digital filters. A new engine runs 150000 samples of silence so
// that every capacitor sits at its operating point before the first real sample. The build
// computes both once, for the engines the plug-in builds (src/utils/PrecomputedResults.h): such
// an engine takes its tables and the rest state its charge leads to from there, bit for bit.
//
// Threads: process, processBlock, processPair and resetFilters run on the host's audio thread;
// the settings (updateInterstage12, updateTonestack, setParameterDepth) on its user-interface
// thread while audio may run, one setter at a time (the effect sees to that): they store targets
// and publish tables without a lock. setSampleRate and clone are for moments when no audio runs
// through this engine.
class DVRL
{
public:
    // fs in Hz. With init, builds the stages, the networks and the tonestack and charges the
    // capacitors; without, builds nothing (every part empty: the form clone fills).
    DVRL(bool init, double sampleRate);
    virtual ~DVRL();

    // An exact copy of `other` as it stands: its stages with their tables, networks, tonestack,
    // every state and setting, and its rest state. The next samples through the copy are those
    // `other` would give. Not while audio runs through `other`.
    DVRL(const DVRL& other);
    DVRL& operator=(const DVRL&) = delete;

    // The construction steps: stages 1 to 6 (with their relaxation coefficients), the two
    // networks from the stages' computed values, the tonestack with its first settings, and
    // 150000 samples of 0 V through the chain (which also records the rest state resetFilters
    // returns to).
    void initTriodes();
    void initInterstageFilters();
    void initTonestacks();
    void chargeCaps();

    // One sample through the chain. Audio thread. The input is limited to the first stage's
    // supply, far beyond any real signal (full scale at the highest input level is 3 V): a grid
    // driven harder than that only pushes the tables' end lines and the cathode integration far
    // outside the circuit's physical range, where a single sample of 1e30 left the chain in a
    // state it did not leave again.
    double process(double x);

    // out[i] = process(in[i]) for i < n (out may be in). Audio thread.
    void processBlock(const double* in, double* out, int n);
    // Both channels' blocks at once, each in place (left on leftSamples, right on rightSamples):
    // the same results as each engine's processBlock. Audio thread.
    static void processPair(DVRL& left, DVRL& right, double* leftSamples, double* rightSamples, int n);

    // fs in Hz for the stages, the tonestack and both networks, in this order. States are kept.
    void setSampleRate(double fs);

    // Depth: stage 1's cathode bypass capacitor 23 uF for v >= 0.5, else 1 uF.
    void setParameterDepth(float v);
    // Gain and Bright (0..1): the network's targets, and at once stage 2's grid resistance
    // (the network's source side in parallel with the wiper's lower part, plus the grid stopper).
    void updateInterstage12(float gain, float bright);
    // The tonestack's targets; Shape is 1 for shape >= 0.5, else 0.
    void updateTonestack(float balance, float shape, float lows, float mids, float treble, float volume);

    // A new engine with clones of this engine's stages (their current component values and
    // tables), new networks and tonestack at their construction settings, this engine's rate
    // (through single precision), charged.
    DVRL* clone() const;

    // Every state of the chain back to where the charge left it (the next samples sound as
    // those of a fresh engine with the same settings), and the glides restarted towards the
    // current targets. Audio thread.
    void resetFilters();

    double getSampleRate() const { return sampleRate; }
    TGSBypassedCathode* getStage1() const { return stage1; }
    DVRLStage2VariableRgApproximation* getStage2() const { return stage2; }
    TGSBypassedCathode* getStage3() const { return stage3; }
    TGSCathodeFollower* getStage4() const { return stage4; }
    TGSUnbypassedCathode* getStage5() const { return stage5; }
    TGSCathodeFollower* getStage6() const { return stage6; }
    DVRLInterstage12* getInterstage12() const { return interstage12; }
    DVRLInterstage23* getInterstage23() const { return interstage23; }
    DVRLTonestack* getTonestack() const { return tonestack; }

    // The two engines every new effect starts from, as an effect used to build them: a new
    // engine at 44.1 kHz (left) and its clone (right), both charged. Built once per process (the
    // first call pays it; callers on other threads wait for it), then only read: an effect takes
    // copies of them.
    static const DVRL& chargedLeft();
    static const DVRL& chargedRight();

    // The tube record every stage is built on.
    static Triode triode();

    // What the engines of this module did since it was loaded, for the tests of what building,
    // cloning and copying one costs: engines whose stages were built from their components
    // (initTriodes; a clone clones its original's stages, a copy copies them), and samples the
    // charges ran (none for a charge taken from the build's results). Counted by construction
    // only, from any thread.
    static long enginesBuilt();
    static long chargeSamplesRun();

    static constexpr int chargeSamples = 150000;
    static constexpr double inputLimit = 351.0; // V, stage 1's supply
    // Volts: the largest input the channel hands over, far beyond any real signal and well
    // within the supply.
    static constexpr double largestInput = 100.0;
    static constexpr double depthOnCapacitance = 2.3e-5;  // F
    static constexpr double depthOffCapacitance = 1e-6;   // F
    static constexpr double gainPotentiometer = 100000.0; // ohms
    static constexpr double gainSeriesResistance = 470000.0 + 100000.0; // R1 + R2, ohms
    static constexpr double stage2GridStopper = 120000.0; // ohms

private:
    // run(steps...) with the steps of the chain in signal order, each a function of an engine and
    // a sample that gives the next sample; what run returns.
    template <class Run>
    static auto withSteps(Run&& run)
    {
        return run([](DVRL&, double x) { return x < -inputLimit ? -inputLimit : (x > inputLimit ? inputLimit : x); },
                   [](DVRL& e, double x) { return e.stage1->processWithoutZo(x); },
                   [](DVRL& e, double x) { return e.interstage12->process(x); },
                   [](DVRL& e, double x) { return e.stage2->processWithoutMiller(x); },
                   [](DVRL& e, double x) { return e.interstage23->process(x); },
                   [](DVRL& e, double x) { return e.stage3->processDCCoupledWithoutMiller(x); },
                   [](DVRL& e, double x) { return e.stage4->process(x); },
                   [](DVRL& e, double x) { return e.tonestack->process(x); },
                   [](DVRL& e, double x) { return e.stage5->processDCCoupled(x); },
                   [](DVRL& e, double x) { return e.stage6->process(x); });
    }

    struct ChargedPair;
    static const ChargedPair& chargedPair();
    // clone() before its charge.
    DVRL* cloneUncharged() const;
    // chargeCaps on two engines at once, sample by sample side by side (each chain's samples
    // overlap the other's): each ends exactly as its own chargeCaps would leave it.
    static void chargePair(DVRL& left, DVRL& right);

    // Where the charge left every state of the chain.
    struct RestState
    {
        TriodeGainStage::DynamicState stages[6];
        double stage1History[4];
        double stage3History[4];
        DVRLInterstage12::State interstage12;
        DVRLInterstage23::State interstage23;
        DVRLTonestack::State tonestack;
    };
    RestState saveRestState() const;
    // Puts every state of the chain where `rest` says (the networks' coefficients stay).
    void restoreRestState();

    // The charge's result as the build records it (src/utils/PrecomputedResults.h): every field of
    // the rest state, in the order of the record; readRestState reads one back (false when the
    // values left do not hold one).
    static std::vector<double> restStateValues(const RestState& state);
    static bool readRestState(PrecomputedReader& read, RestState& state);
    // What the charge's result depends on: the rate, the length of the charge, every stage's
    // table key and the states before the charge.
    std::vector<double> chargeKey() const;
    // Takes the rest state the build recorded for this engine's charge, if any, and puts every
    // state where the charge would have left it; false, with nothing changed, when there is none.
    bool takeRecordedCharge();
    // Counts the charge as a result computed (PrecomputedResults::computed) and hands the rest
    // state over to a running Recording as its result for `key`.
    void offerCharge(const std::vector<double>& key) const;

    double sampleRate; // Hz, the oversampled rate
    DVRLInterstage12* interstage12;
    DVRLInterstage23* interstage23;
    TGSBypassedCathode* stage1;
    DVRLStage2VariableRgApproximation* stage2;
    TGSBypassedCathode* stage3;
    TGSCathodeFollower* stage4;
    TGSUnbypassedCathode* stage5;
    TGSCathodeFollower* stage6;
    DVRLTonestack* tonestack;
    RestState rest;
};

inline double DVRL::process(double x)
{
    return withSteps([&](auto... step) {
        ((x = step(*this, x)), ...);
        return x;
    });
}
