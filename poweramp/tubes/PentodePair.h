#pragma once

#include "poweramp/tubes/PentodeStage.h"

#include <atomic>
#include <vector>

// The push-pull pair of output pentodes: two stages, one per side, whose plate voltages the output
// transformer's primary sees as their difference, through a 10 Hz DC-blocking filter. The two
// sides carry the variant A and the variant B tube of one type, so the pair is slightly unbalanced.

// The two tubes of a push-pull pair (not owned).
struct PentodeDualModel
{
    const PentodeModel* sideA;
    const PentodeModel* sideB;
};

// The component values of both sides.
struct PushPullPentodeCoupledStagesComponents
{
    PushPullPentodeStageComponents sideA;
    PushPullPentodeStageComponents sideB;
};

// The sample rate, the component values of both sides and the output's DC filter.
class BasePentodeCoupledStages
{
public:
    // The filter starts at 10 Hz with its memories 0.
    BasePentodeCoupledStages(PushPullPentodeCoupledStagesComponents components, double sampleRate);
    virtual ~BasePentodeCoupledStages();

    BasePentodeCoupledStages(const BasePentodeCoupledStages&) = delete;
    BasePentodeCoupledStages& operator=(const BasePentodeCoupledStages&) = delete;

    // Stores fs (Hz) and gives it to the filter; its memories stay.
    void setSampleRate(double fs);
    // Sets the filter memories to 0.
    void resetFilters();

    double sampleRate;        // Hz
    double inverseSampleRate; // s
    PushPullPentodeCoupledStagesComponents components;
    DCFilter filter;
};

// Two stages driven by two inputs; the output is the filtered difference of their plate voltages.
class PushPullPentodeCoupledStages : public BasePentodeCoupledStages
{
public:
    // Builds (and solves) stage A on side A's tube and values and stage B on side B's.
    PushPullPentodeCoupledStages(const PentodeDualModel& models, PushPullPentodeCoupledStagesComponents components,
                                 double sampleRate);
    ~PushPullPentodeCoupledStages() override;

    // filter(stage A at a - stage B at b), both unfiltered plate voltages (audio thread).
    double process(double a, double b) { return filter.process(stageA->processDC(a) - stageB->processDC(b)); }
    // out[i] = process(bias + in[i], bias + in[i] gainOffset) for i = 0 .. n-1; nothing for n <= 0
    // (audio thread; in and out may be the same buffer).
    void process(const double* in, double* out, int n, double bias, double gainOffset);
    // The base operation, then both stages' (their own filters, which processDC does not use).
    void setSampleRate(double fs);

    PushPullPentodeStage* stageA;
    PushPullPentodeStage* stageB;
};

// The tube type of the pair.
enum PentodeType : int
{
    EL34 = 0,
    GC6L6 = 1,
    KT88 = 2
};

// One push-pull pair for each of the three tube types, all built at construction, and every sample
// routed to the selected one, so that switching the type costs nothing at run time. It is the
// processor that the block oversampler runs at 2, 4 or 8 times the host rate.
//
// Threads: setBias, setGainOffset and setPentodeType may be called from any thread while the audio
// thread processes; each value is published atomically and a block reads each once, so every
// block uses either the old or the new value throughout. setSampleRate and resetFilters change the
// filters the audio thread runs: call them on the audio thread between blocks or while no block
// runs (the oversampler's factor change does the former).
class QLLNPentodePair
{
public:
    // Builds and solves the three pairs (the shipped tubes, side A on variant A) and settles their
    // output filters at the idle input (chargeCaps). bias in volts.
    QLLNPentodePair(PentodeType type, double bias, double gainOffset, double sampleRate);
    virtual ~QLLNPentodePair();

    QLLNPentodePair(const QLLNPentodePair&) = delete;
    QLLNPentodePair& operator=(const QLLNPentodePair&) = delete;

    // Store the value (any thread); the next sample or block uses it.
    void setBias(double volts) { bias.store(volts, std::memory_order_relaxed); }
    void setGainOffset(double g) { gainOffset.store(g, std::memory_order_relaxed); }
    void setPentodeType(PentodeType t) { pentodeType.store(t, std::memory_order_relaxed); }

    // One sample through the selected pair: side A gets bias + x, side B bias + gainOffset x (both
    // 12 V further negative for the KT88). A type outside 0..2 returns x (audio thread).
    double process(double x);
    // The block form; a type outside 0..2 copies in to out (audio thread; in and out may be the
    // same buffer).
    void process(const double* in, double* out, int n);

    // Clears the three output filters; there is no second charge.
    void resetFilters();
    // Stores fs (Hz) and gives it to the three pairs.
    void setSampleRate(double fs);
    // Settles the three output filters at the idle input, running them at a quarter of the rate
    // until one output is within 1e-9 of 0, and records their settled memories. Called by the
    // constructor. A pair the build charged with this code (src/utils/PrecomputedResults.h) takes
    // the memories the build's charge left.
    void chargeCaps();
    // What the charge depends on: the rate, the bias, the stages' table keys and the output
    // filters as they stand before it.
    std::vector<double> chargeKey() const;
    // Puts the three output filters back to the memories the last chargeCaps left them with: the
    // pair then starts as a newly built one does (between blocks).
    void restoreCharge();

    // The component values of every side of every pair.
    static const PushPullPentodeStageComponents stageComponents;
    // The KT88 tubes run this much further negative on the grid than the set bias (volts).
    static constexpr double kt88BiasShift = -12.0;
    // The most steps chargeCaps takes (bounds it for rates at which the filters barely decay).
    static constexpr long maximumChargeSteps = 1000000;

    double sampleRate; // Hz
    std::atomic<double> bias;       // volts
    std::atomic<double> gainOffset; // side B's gain against side A
    std::atomic<int> pentodeType;   // a PentodeType
    PushPullPentodeCoupledStages* pairs[3]; // by PentodeType
    // The output filters' previous input and output as chargeCaps left them, by PentodeType.
    double chargedMemory[3][2];
};
