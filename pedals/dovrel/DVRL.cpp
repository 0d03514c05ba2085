/*
 * Runs one channel's chain of ten steps: an input clamp, six triode stages, two interstage
 * networks and the tonestack. It can run one sample at a time, over a block, or for two engines at
 * once as lane pairs. processBlock runs the step list of process, and processPair repeats that
 * list step for step on pairs. Building goes initTriodes, then initInterstageFilters, which reads
 * the built stages' impedances and capacitances, then initTonestacks, then chargeCaps. chargeCaps
 * takes a rest state that the build recorded for the same key, or else runs chargeSamples of
 * silence and offers its result. The saved rest state is where resetFilters returns, and two
 * process-wide counters record building and charging costs.
 */
#include "pedals/dovrel/DVRL.h"

#include <atomic>
#include <memory>
#include <utility>

#include "pedals/dovrel/DVRLLanes.h"
#include "src/utils/MathUtils.h"

namespace
{
// DVRL::enginesBuilt and DVRL::chargeSamplesRun.
std::atomic<long> enginesBuiltCount{0};
std::atomic<long> chargeSamplesRunCount{0};
} // namespace

long DVRL::enginesBuilt()
{
    // Relaxed loads: the counters order no other data, so a reader may see a count one increment
    // behind another thread.
    return enginesBuiltCount.load(std::memory_order_relaxed);
}

long DVRL::chargeSamplesRun()
{
    return chargeSamplesRunCount.load(std::memory_order_relaxed);
}

Triode DVRL::triode()
{
    // A fresh Triode value on every call, and every stage that initTriodes builds gets this same
    // record.
    return {1.0, 300.0, 94.08, 62500.0, 2.3e-12, 2.4e-12, 9e-13, 1.4, 1770.0, 630.0, 216.0, 0.424, 15.0};
}

// Without init every part stays null and rest is value-initialised, the form that cloneUncharged
// and chargedPair fill step by step.
DVRL::DVRL(bool init, double fs)
    : sampleRate(fs), interstage12(nullptr), interstage23(nullptr), stage1(nullptr), stage2(nullptr),
      stage3(nullptr), stage4(nullptr), stage5(nullptr), stage6(nullptr), tonestack(nullptr), rest()
{
    if (!init)
        return;
    // The order matters: initInterstageFilters reads stages 1 to 3, and chargeCaps runs the whole
    // chain.
    initTriodes();
    initInterstageFilters();
    initTonestacks();
    chargeCaps();
}

// Dereferences every part of other, so other must be fully built and not made with init false.
// Each part goes through its own copy constructor, with nothing rebuilt or charged, so neither
// counter moves.
DVRL::DVRL(const DVRL& other)
    : sampleRate(other.sampleRate), interstage12(new DVRLInterstage12(*other.interstage12)),
      interstage23(new DVRLInterstage23(*other.interstage23)), stage1(new TGSBypassedCathode(*other.stage1)),
      stage2(new DVRLStage2VariableRgApproximation(*other.stage2)), stage3(new TGSBypassedCathode(*other.stage3)),
      stage4(new TGSCathodeFollower(*other.stage4)), stage5(new TGSUnbypassedCathode(*other.stage5)),
      stage6(new TGSCathodeFollower(*other.stage6)), tonestack(new DVRLTonestack(*other.tonestack)), rest(other.rest)
{
}

// Owns the two shared engines; the static inside chargedPair holds the only instance.
struct DVRL::ChargedPair
{
    std::unique_ptr<DVRL> left;
    std::unique_ptr<DVRL> right;
};

const DVRL::ChargedPair& DVRL::chargedPair()
{
    // A clone takes its original's stages as built (the charge changes states only), so the
    // right engine can be cloned before the left is charged and both charged together.
    static const ChargedPair pair = [] {
        std::unique_ptr<DVRL> left(new DVRL(false, 44100.0));
        left->initTriodes();
        left->initInterstageFilters();
        left->initTonestacks();
        std::unique_ptr<DVRL> right(left->cloneUncharged());
        chargePair(*left, *right);
        return ChargedPair{std::move(left), std::move(right)};
    }();
    return pair;
}

const DVRL& DVRL::chargedLeft()
{
    return *chargedPair().left;
}

const DVRL& DVRL::chargedRight()
{
    return *chargedPair().right;
}

void DVRL::chargePair(DVRL& left, DVRL& right)
{
    // An engine whose charge the build recorded takes it; the others charge, side by side.
    const bool leftRecorded = left.takeRecordedCharge();
    const bool rightRecorded = right.takeRecordedCharge();
    if (leftRecorded != rightRecorded)
        (leftRecorded ? right : left).chargeCaps();
    // If either engine found a record, both are now done: one took its record, and the other
    // charged on the line above.
    if (leftRecorded || rightRecorded)
        return;
    // Keys are taken before the silence because chargeKey ends with the states before the charge;
    // taken afterwards, they would name a different starting point.
    const std::vector<double> leftKey = left.chargeKey();
    const std::vector<double> rightKey = right.chargeKey();
    for (int i = 0; i < chargeSamples; ++i)
    {
        left.process(0.0);
        right.process(0.0);
    }
    // Counted for both engines together: 2 × 150000 = 300000 samples per pair.
    chargeSamplesRunCount.fetch_add(2 * chargeSamples, std::memory_order_relaxed);
    // Saved after the silence. This is the point resetFilters returns to, and the value that
    // offerCharge hands over under the key taken before.
    left.rest = left.saveRestState();
    right.rest = right.saveRestState();
    left.offerCharge(leftKey);
    right.offerCharge(rightKey);
}

// Deleting a null pointer does nothing, so an engine made with init false and never filled can
// still be destroyed.
DVRL::~DVRL()
{
    delete stage1;
    delete stage2;
    delete stage3;
    delete stage4;
    delete stage5;
    delete stage6;
    delete interstage12;
    delete interstage23;
    delete tonestack;
    stage1 = nullptr;
    stage2 = nullptr;
    stage3 = nullptr;
    stage4 = nullptr;
    stage5 = nullptr;
    stage6 = nullptr;
    interstage12 = nullptr;
    interstage23 = nullptr;
    tonestack = nullptr;
}

void DVRL::initTriodes()
{
    // Counted only here, so enginesBuilt grows only for engines whose stages are built from
    // components; clones and copies get their stages another way.
    enginesBuiltCount.fetch_add(1, std::memory_order_relaxed);
    const Triode t = triode();
    const double fs = sampleRate;
    // Supply, Ra, Rk, Ck, Rg, Cx, RL, Cc, Co (volts, ohms, farads).
    stage1 = new TGSBypassedCathode(t, 351.0, 220000.0, 1800.0, 1e-6, 78000.0, 0.0, 670000.0, 4.7e-8, 0.0, fs);
    // Stage 2's grid sees 15.3 kOhm (the Gain pot's lower part at the start) in parallel with
    // stage 1's output impedance and the 654.7 kOhm above it, behind the 120 kOhm grid stopper.
    const double Zo1 = stage1->getOutputImpedance();
    // This is the grid stopper plus 15.3 kOhm in parallel with Zo1 + 654.7 kOhm. Since 654.7 +
    // 15.3 = 670 kOhm = gainSeriesResistance + gainPotentiometer, it is the split
    // updateInterstage12 computes when g·P is 15.3 kOhm. With Zo1 = 30 kOhm: 15300·684700/700000 ≈
    // 14966, so Rg2 ≈ 134966 ohms.
    const double Rg2 = 120000.0 + 15300.0 * (Zo1 + 654700.0) / (Zo1 + 670000.0);
    stage2 = new DVRLStage2VariableRgApproximation(t, 351.0, 120000.0, 2200.0, 1e-6, Rg2, 0.0, 2530000.0, 2.2e-8,
                                                   0.0, fs);
    stage2->setStabilityCoefficient(1.0, 0.0125);
    // Stage 3's grid: the 220 kOhm stopper plus 330 kOhm in parallel with stage 2's output
    // impedance in series with 2.2 MOhm.
    const double Zo2 = stage2->getOutputImpedance();
    // With Zo2 = 50 kOhm: 330000·2250000/2580000 ≈ 287791, so Rg3 ≈ 507791 ohms.
    const double Rg3 = 220000.0 + 330000.0 * (Zo2 + 2200000.0) / (Zo2 + 2200000.0 + 330000.0);
    // There is no coupling capacitor and the load is 1 GOhm; stage 3 drives stage 4 directly, and
    // process uses its DC-coupled path.
    stage3 = new TGSBypassedCathode(t, 352.0, 100000.0, 1800.0, 1e-6, Rg3, 0.0, 1e9, 0.0, 0.0, fs);
    // Stage 3's anode resistance takes stage 4's grid-resistance position because stage 4 hangs
    // straight off stage 3's anode; stage 6 takes stage 5's in the same way.
    stage4 = new TGSCathodeFollower(t, 352.0, 0.0, 50000.0, 0.0, stage3->getAnodeResistance(), 0.0, 1e8, 1e-10, 0.0,
                                    fs);
    stage4->setStabilityCoefficient(0.02, 0.0125);
    stage5 = new TGSUnbypassedCathode(t, 352.0, 220000.0, 2200.0, 1e-6, 95671.51, 0.0, 1e9, 0.0, 0.0, fs);
    stage5->setStabilityCoefficient(1.0, 0.0125);
    stage6 = new TGSCathodeFollower(t, 352.0, 0.0, 102200.0, 1e-6, stage5->getAnodeResistance(), 0.0, 250000.0,
                                    1e-7, 0.0, fs);
    stage6->setStabilityCoefficient(0.015, 0.0125);
}

void DVRL::initInterstageFilters()
{
    // The gain pot's value is the same constant that updateInterstage12 uses, so the network and
    // stage 2's grid resistance agree.
    interstage12 = new DVRLInterstage12(stage1->getOutputImpedance(), gainPotentiometer,
                                        stage1->getCouplingCapacitance(), stage2->getInputCapacitance(), sampleRate);
    // The network is shaped by stage 2's output impedance and coupling capacitor and by stage 3's
    // input capacitance; the resistors are fixed.
    interstage23 = new DVRLInterstage23(stage2->getOutputImpedance(), 2200000.0, 330000.0, 220000.0,
                                        stage2->getCouplingCapacitance(), 1.2e-10, stage3->getInputCapacitance(),
                                        sampleRate);
}

void DVRL::initTonestacks()
{
    tonestack = new DVRLTonestack(sampleRate);
    tonestack->setSettings(0.5, 0.0, 0.5, 0.5, 0.5, 0.5);
}

void DVRL::chargeCaps()
{
    // A recorded charge for the same key replaces the 150000 samples entirely and adds none to
    // chargeSamplesRun.
    if (takeRecordedCharge())
        return;
    // Taken before the silence for the same reason as in chargePair.
    const std::vector<double> key = chargeKey();
    for (int i = 0; i < chargeSamples; ++i)
        process(0.0);
    chargeSamplesRunCount.fetch_add(chargeSamples, std::memory_order_relaxed);
    // rest must be set before offerCharge, which records restStateValues(rest).
    rest = saveRestState();
    offerCharge(key);
}

void DVRL::processBlock(const double* in, double* out, int n)
{
    // Copied first because the pipeline works on out in place; when out is in, the samples are
    // already there.
    if (out != in)
        for (int i = 0; i < n; ++i)
            out[i] = in[i];
    // The steps of process run as a pipeline over the block.
    withSteps([&](auto... step) { Lanes::pipeline(out, n, [&, step](double x) { return step(*this, x); }...); });
}

void DVRL::processPair(DVRL& left, DVRL& right, double* leftSamples, double* rightSamples, int n)
{
    // The steps of process on the lanes of pairs (left engine lane 0, right lane 1), run as a
    // pipeline.
    using namespace DVRLLanes;
    const Pair limit{inputLimit, inputLimit};
    LaneFilters::TrapezoidPair<AnalogLPF> miller1(*left.stage1->getMillerFilter(), *right.stage1->getMillerFilter());
    BypassedCorePair core1(*left.stage1, *right.stage1);
    LaneFilters::TrapezoidPair<AnalogHPF> coupling1(*left.stage1->getCouplingFilter(), *right.stage1->getCouplingFilter());
    NetworkPair<DVRLInterstage12, 2, true> interstage12(*left.interstage12, *right.interstage12);
    UnbypassedCorePair<DVRLStage2VariableRgApproximation> core2(*left.stage2, *right.stage2);
    const Pair divider2{left.stage2->getOutputDivider(), right.stage2->getOutputDivider()};
    LaneFilters::TrapezoidPair<AnalogHPF> coupling2(*left.stage2->getCouplingFilter(), *right.stage2->getCouplingFilter());
    NetworkPair<DVRLInterstage23, 3, false> interstage23(*left.interstage23, *right.interstage23);
    BypassedCorePair core3(*left.stage3, *right.stage3);
    const TablePair transfer4(*left.stage4->getTransferTable(), *right.stage4->getTransferTable());
    LaneFilters::TrapezoidPair<AnalogHPF> coupling4(*left.stage4->getCouplingFilter(), *right.stage4->getCouplingFilter());
    NetworkPair<DVRLTonestack, 4, true> tonestack(*left.tonestack, *right.tonestack);
    LaneFilters::TrapezoidPair<AnalogLPF> miller5(*left.stage5->getMillerFilter(), *right.stage5->getMillerFilter());
    UnbypassedCorePair<TGSUnbypassedCathode> core5(*left.stage5, *right.stage5);
    const TablePair transfer6(*left.stage6->getTransferTable(), *right.stage6->getTransferTable());
    LaneFilters::TrapezoidPair<AnalogHPF> coupling6(*left.stage6->getCouplingFilter(), *right.stage6->getCouplingFilter());

    // The steps of forEachStep, in its order.
    auto limitInput = [&](Pair x) { return Lanes::select(x < -limit, -limit, Lanes::select(x > limit, limit, x)); };
    auto stage1 = [&](Pair x) { return coupling1.process(core1.process(miller1.process(x))); };
    auto network12 = [&](Pair x) { return interstage12.process(x); };
    auto stage2 = [&](Pair x) { return coupling2.process(divider2 * core2.process(x)); };
    auto network23 = [&](Pair x) { return interstage23.process(x); };
    auto stage3 = [&](Pair x) { return core3.process(x); };
    auto stage4 = [&](Pair x) { return coupling4.process(transfer4.read(x)); };
    auto tone = [&](Pair x) { return tonestack.process(x); };
    auto stage5 = [&](Pair x) { return core5.process(miller5.process(x)); };
    auto stage6 = [&](Pair x) { return coupling6.process(transfer6.read(x)); };

    Lanes::pipelinePair(leftSamples, rightSamples, n, limitInput, stage1, network12, stage2, network23, stage3, stage4,
                        tone, stage5, stage6);

    // The pairs that carry state store it back into both engines' parts, so a later block, on
    // either path, goes on from where this one ended.
    miller1.store();
    core1.store();
    coupling1.store();
    interstage12.store();
    coupling2.store();
    interstage23.store();
    core3.store();
    coupling4.store();
    tonestack.store();
    miller5.store();
    coupling6.store();
}

void DVRL::setSampleRate(double fs)
{
    // Nothing is recharged, so rest stays the state charged at the earlier rate.
    sampleRate = fs;
    stage1->setSampleRate(fs);
    stage2->setSampleRate(fs);
    stage3->setSampleRate(fs);
    stage4->setSampleRate(fs);
    stage5->setSampleRate(fs);
    stage6->setSampleRate(fs);
    tonestack->setSampleRate(fs);
    interstage12->setSampleRate(fs);
    interstage23->setSampleRate(fs);
}

void DVRL::setParameterDepth(float v)
{
    // An engine built without init has no stage 1 and ignores Depth.
    if (stage1)
        stage1->setCathodeBypassCapacitor(v >= 0.5f ? depthOnCapacitance : depthOffCapacitance);
}

void DVRL::updateInterstage12(float gain, float bright)
{
    // Bright is a switch: any value of 0.5 or more counts as 1.
    const double b = bright >= 0.5f ? 1.0 : 0.0;
    if (!interstage12)
        return;
    const double position = MathUtils::Clipping::clampNormalised(gain);
    interstage12->setSettings(position, b);
    const double g = MathUtils::Curves::scaleToLog(position, 5.5);
    // Example with g = 0.5 and Zo1 = 30 kOhm: upper = 30000 + 570000 + 50000 = 650000 and lower =
    // 50000. Their parallel value is 650000·50000/700000 ≈ 46429, so the grid resistance is about
    // 166429 ohms.
    const double upper = stage1->getOutputImpedance() + gainSeriesResistance + (1.0 - g) * gainPotentiometer;
    const double lower = g * gainPotentiometer;
    stage2->setGridResistance(upper * lower / (upper + lower) + stage2GridStopper);
}

void DVRL::updateTonestack(float balance, float shape, float lows, float mids, float treble, float volume)
{
    // An engine built without init has no tonestack, so these settings are ignored.
    if (tonestack)
        tonestack->setSettings(balance, shape >= 0.5f ? 1.0 : 0.0, lows, mids, treble, volume);
}

DVRL* DVRL::clone() const
{
    DVRL* c = cloneUncharged();
    // chargeCaps looks for the build's record before running any silence.
    c->chargeCaps();
    return c;
}

DVRL* DVRL::cloneUncharged() const
{
    // The rate is 44100 only until setSampleRate below. The stages must be cloned first because
    // initInterstageFilters reads them, and since initTriodes never runs here, enginesBuilt stays
    // unchanged.
    DVRL* c = new DVRL(false, 44100.0);
    c->stage1 = stage1->clone();
    c->stage2 = stage2->clone();
    c->stage3 = stage3->clone();
    c->stage4 = stage4->clone();
    c->stage5 = stage5->clone();
    c->stage6 = stage6->clone();
    c->initInterstageFilters();
    c->initTonestacks();
    // The rate passes through float, so a rate such as 176400 Hz stays exact, while one with no
    // exact float form shifts slightly.
    c->setSampleRate(static_cast<double>(static_cast<float>(sampleRate)));
    return c;
}

DVRL::RestState DVRL::saveRestState() const
{
    RestState state{};
    // Stages are in chain order, so rest.stages[i] always belongs to stage i + 1.
    const TriodeGainStage* stages[6] = {stage1, stage2, stage3, stage4, stage5, stage6};
    for (int i = 0; i < 6; ++i)
        state.stages[i] = stages[i]->getDynamicState();
    for (int i = 0; i < 4; ++i)
    {
        // Four history values each, from stages 1 and 3 only.
        state.stage1History[i] = stage1->getCathodeHistory()[i];
        state.stage3History[i] = stage3->getCathodeHistory()[i];
    }
    state.interstage12 = interstage12->saveState();
    state.interstage23 = interstage23->saveState();
    state.tonestack = tonestack->saveState();
    return state;
}

void DVRL::restoreRestState()
{
    TriodeGainStage* stages[6] = {stage1, stage2, stage3, stage4, stage5, stage6};
    for (int i = 0; i < 6; ++i)
        stages[i]->setDynamicState(rest.stages[i]);
    stage1->setCathodeHistory(rest.stage1History);
    stage3->setCathodeHistory(rest.stage3History);
    interstage12->restoreState(rest.interstage12);
    interstage23->restoreState(rest.interstage23);
    tonestack->restoreState(rest.tonestack);
}

void DVRL::resetFilters()
{
    // restoreRestState does not recompute coefficients, and only interstage12 and the tonestack
    // restart their smoothing.
    restoreRestState();
    interstage12->restartSmoothing();
    tonestack->restartSmoothing();
}

namespace
{
// The charge's name among the results the build computed.
const char* const chargeStep = "DVRL charge";

// n is deduced from the array, so if a field's length changes, the record and the read follow it
// alike.
template <int n>
void append(std::vector<double>& values, const double (&from)[n])
{
    values.insert(values.end(), from, from + n);
}

template <int n>
void read(PrecomputedReader& values, double (&into)[n])
{
    for (double& v : into)
        v = values.next();
}
} // namespace

// The order here is the record's layout, and readRestState must read in exactly this order.
std::vector<double> DVRL::restStateValues(const RestState& state)
{
    std::vector<double> values;
    for (const TriodeGainStage::DynamicState& s : state.stages)
        values.insert(values.end(), {s.miller.previousOutput, s.miller.current, s.coupling.previousInput,
                                     s.coupling.previousOutput, s.coupling.current, s.output.previousOutput,
                                     s.output.current, s.cathodeVoltage, s.gridCurrent});
    append(values, state.stage1History);
    append(values, state.stage3History);
    append(values, state.interstage12.filter);
    values.insert(values.end(), {state.interstage12.gain, state.interstage12.bright,
                                 static_cast<double>(state.interstage12.sampleCounter),
                                 state.interstage12.gliding ? 1.0 : 0.0});
    append(values, state.interstage23.filter);
    append(values, state.tonestack.filter);
    append(values, state.tonestack.settings);
    values.insert(values.end(), {static_cast<double>(state.tonestack.sampleCounter),
                                 state.tonestack.gliding ? 1.0 : 0.0});
    return values;
}

bool DVRL::readRestState(PrecomputedReader& values, RestState& state)
{
    // The 86 values must equal what restStateValues appends: 6 × 9 stage fields, two 4-value
    // histories, interstage12's 3 filter values and 4 scalars, and interstage23's 4. After those
    // come the tonestack's 5 filter values, its 6 settings and 2 scalars.
    const int size = 6 * 9 + 4 + 4 + 3 + 4 + 4 + 5 + 6 + 2;
    // A short record is refused before anything is written into state.
    if (!values.has(size))
        return false;
    for (TriodeGainStage::DynamicState& s : state.stages)
    {
        s.miller.previousOutput = values.next();
        s.miller.current = values.next();
        s.coupling.previousInput = values.next();
        s.coupling.previousOutput = values.next();
        s.coupling.current = values.next();
        s.output.previousOutput = values.next();
        s.output.current = values.next();
        s.cathodeVoltage = values.next();
        s.gridCurrent = values.next();
    }
    read(values, state.stage1History);
    read(values, state.stage3History);
    read(values, state.interstage12.filter);
    state.interstage12.gain = values.next();
    state.interstage12.bright = values.next();
    state.interstage12.sampleCounter = static_cast<std::uint32_t>(values.next());
    state.interstage12.gliding = values.next() != 0.0;
    read(values, state.interstage23.filter);
    read(values, state.tonestack.filter);
    read(values, state.tonestack.settings);
    state.tonestack.sampleCounter = static_cast<std::uint32_t>(values.next());
    state.tonestack.gliding = values.next() != 0.0;
    return true;
}

std::vector<double> DVRL::chargeKey() const
{
    // The rate and charge length come first, so a different rate or length never matches a record.
    std::vector<double> key = {sampleRate, static_cast<double>(chargeSamples)};
    for (const TriodeGainStage* stage : {static_cast<const TriodeGainStage*>(stage1),
                                         static_cast<const TriodeGainStage*>(stage2),
                                         static_cast<const TriodeGainStage*>(stage3),
                                         static_cast<const TriodeGainStage*>(stage4),
                                         static_cast<const TriodeGainStage*>(stage5),
                                         static_cast<const TriodeGainStage*>(stage6)})
    {
        const std::vector<double> stageKey = stage->precomputationKey({});
        key.insert(key.end(), stageKey.begin(), stageKey.end());
        // The filters' and the cathode's components, which the tables do not depend on.
        key.insert(key.end(), {stage->getSampleRate(), stage->getCathodeCapacitance(),
                               stage->getExtraGridAnodeCapacitance(), stage->getCouplingCapacitance(),
                               stage->getOutputCapacitance(), stage->getInputCapacitance(), stage->getOutputDivider()});
    }
    // The networks' coefficients (a network not yet computed passes its input through) and the
    // targets their glides run to.
    for (const TDFII* filter : {&interstage12->getFilter(), &interstage23->getFilter(), &tonestack->getFilter()})
    {
        // Each filter contributes order + 1 coefficients, denominator before numerator.
        key.insert(key.end(), filter->getDenominator(), filter->getDenominator() + filter->getOrder() + 1);
        key.insert(key.end(), filter->getNumerator(), filter->getNumerator() + filter->getOrder() + 1);
    }
    key.insert(key.end(), {interstage12->getGainTarget(), interstage12->getBrightTarget(),
                           static_cast<double>(interstage12->getSmoothingPeriod()),
                           static_cast<double>(tonestack->getSmoothingPeriod())});
    for (int i = 0; i < DVRLTonestack::settingCount; ++i)
        key.push_back(tonestack->getTarget(i));
    // The states before the charge go in last, so a charge from a different starting point never
    // takes this record.
    const std::vector<double> before = restStateValues(saveRestState());
    key.insert(key.end(), before.begin(), before.end());
    return key;
}

bool DVRL::takeRecordedCharge()
{
    // The lookup uses the step name and the full key, computed again from the current parts.
    const PrecomputedResult* built = PrecomputedResults::find(chargeStep, chargeKey());
    if (built == nullptr)
        return false;
    PrecomputedReader values(*built);
    RestState recorded{};
    // A record of the wrong length leaves rest untouched, because rest is assigned only after a
    // full read.
    if (!readRestState(values, recorded) || values.remaining() != 0)
        return false;
    rest = recorded;
    restoreRestState();
    // A network whose glide stepped during the charge computed its coefficients at every step from
    // the settings it had then, the ones now restored; one that never stepped has none yet.
    if (rest.interstage12.sampleCounter > 0)
        interstage12->init();
    if (rest.tonestack.sampleCounter > 0)
        tonestack->init();
    return true;
}

void DVRL::offerCharge(const std::vector<double>& key) const
{
    // Counted whether or not a recording runs.
    PrecomputedResults::computed();
    if (PrecomputedResults::recording())
        PrecomputedResults::offer(chargeStep, key, restStateValues(rest));
}
