// Dovrel's engine: its construction values, settings, clone and rest state.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "pedals/dovrel/DVRL.h"
#include "tests/dovrel/DovrelNetworks.h"
#include "tests/pedals_support/ChannelForms.h"
#include "tests/support/AllocationCounter.h"

namespace
{
// One engine built and charged for the whole file (construction costs tens of milliseconds).
DVRL& sharedEngine()
{
    static DVRL* engine = new DVRL(true, 44100.0);
    return *engine;
}

std::vector<double> run(DVRL& engine, const std::vector<double>& x)
{
    std::vector<double> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        y[i] = engine.process(x[i]);
    return y;
}

std::vector<double> bassNote(std::size_t n, double amplitude, double fs)
{
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const double t = static_cast<double>(i) / fs;
        x[i] = amplitude * std::exp(-2.0 * t) * (std::sin(2.0 * M_PI * 55.0 * t) + 0.5 * std::sin(2.0 * M_PI * 110.0 * t));
    }
    return x;
}
} // namespace

TEST(DovrelEngine, WithoutInitEveryPartIsEmptyAndSettersDoNothing)
{
    DVRL empty(false, 44100.0);
    EXPECT_EQ(empty.getStage1(), nullptr);
    EXPECT_EQ(empty.getStage2(), nullptr);
    EXPECT_EQ(empty.getStage6(), nullptr);
    EXPECT_EQ(empty.getInterstage12(), nullptr);
    EXPECT_EQ(empty.getInterstage23(), nullptr);
    EXPECT_EQ(empty.getTonestack(), nullptr);
    empty.setParameterDepth(1.0f);
    empty.updateInterstage12(0.3f, 1.0f);
    empty.updateTonestack(0.1f, 1.0f, 0.2f, 0.3f, 0.4f, 0.5f);
    EXPECT_EQ(empty.getSampleRate(), 44100.0);
}

TEST(DovrelEngine, ConstructionValuesFromTheStages)
{
    DVRL& engine = sharedEngine();
    const double Zo1 = 220000.0 * 62500.0 / 282500.0;
    EXPECT_NEAR(engine.getStage1()->getOutputImpedance(), 48672.566, 0.001);
    EXPECT_NEAR(engine.getStage2()->getOutputImpedance(), 83234.918, 0.001);
    EXPECT_NEAR(engine.getStage3()->getGridResistance(), 508327.51, 0.01);
    EXPECT_NEAR(120000.0 + 15300.0 * (Zo1 + 654700.0) / (Zo1 + 670000.0), 134974.27, 0.01);
    EXPECT_EQ(engine.getStage4()->getGridResistance(), 100000.0);
    EXPECT_EQ(engine.getStage6()->getGridResistance(), 220000.0);
    EXPECT_EQ(engine.getStage5()->getGridResistance(), 95671.51);
    EXPECT_EQ(engine.getStage2()->getStabilityCoefficient(), 1.0);
    EXPECT_EQ(engine.getStage4()->getStabilityCoefficient(), 0.02);
    EXPECT_EQ(engine.getStage5()->getStabilityCoefficient(), 1.0);
    EXPECT_EQ(engine.getStage6()->getStabilityCoefficient(), 0.015);
    // The tonestack starts at Balance 0, Shape 0, Lows, Mids, Treble and Volume at 0.5 (tapers).
    EXPECT_EQ(engine.getTonestack()->getTarget(DVRLTonestack::mids), 0.5);
    EXPECT_EQ(engine.getTonestack()->getTarget(DVRLTonestack::lows), 0.5 / 3.25);
    // The Gain network's source is stage 1's output impedance, its load stage 2's input capacitance.
    EXPECT_EQ(engine.getInterstage12()->getGainTarget(), 0.5 / 3.25);
}

// Every stage of a new engine, of the charged pair an effect copies and of a clone carries the
// circuit values of the amplifier's schematic: supply, anode, cathode and grid resistances,
// capacitors, load and relaxation (stages 1 and 3 are given none and keep the stage's own).
// Stage 2's and 3's grid resistances are the sources of the networks in front of them, quoted
// from the schematic's worked values; stages 4 and 6 see the anode resistors of stages 3 and 5.
TEST(DovrelEngine, EveryStageCarriesTheSchematicsValues)
{
    struct StageValues
    {
        double supply, Ra, Rk, Ck, Rg, Cx, RL, Cc, Co, relaxation;
    };
    const double none = -1.0;
    const StageValues expected[6] = {
        {351.0, 220000.0, 1800.0, 1e-6, 78000.0, 0.0, 670000.0, 4.7e-8, 0.0, none},
        {351.0, 120000.0, 2200.0, 1e-6, 134974.27, 0.0, 2530000.0, 2.2e-8, 0.0, 1.0},
        {352.0, 100000.0, 1800.0, 1e-6, 508327.51, 0.0, 1e9, 0.0, 0.0, none},
        {352.0, 0.0, 50000.0, 0.0, 100000.0, 0.0, 1e8, 1e-10, 0.0, 0.02},
        {352.0, 220000.0, 2200.0, 1e-6, 95671.51, 0.0, 1e9, 0.0, 0.0, 1.0},
        {352.0, 0.0, 102200.0, 1e-6, 220000.0, 0.0, 250000.0, 1e-7, 0.0, 0.015},
    };
    const DVRL built(true, 44100.0);
    const std::unique_ptr<DVRL> cloned(built.clone());
    const std::pair<const char*, const DVRL*> engines[] = {
        {"built", &built}, {"charged left", &DVRL::chargedLeft()}, {"charged right", &DVRL::chargedRight()},
        {"clone", cloned.get()}};
    for (const auto& e : engines)
    {
        const TriodeGainStage* stages[6] = {e.second->getStage1(), e.second->getStage2(), e.second->getStage3(),
                                            e.second->getStage4(), e.second->getStage5(), e.second->getStage6()};
        for (int i = 0; i < 6; ++i)
        {
            SCOPED_TRACE(testing::Message() << e.first << " stage " << i + 1);
            const TriodeGainStage& s = *stages[i];
            const StageValues& v = expected[i];
            EXPECT_EQ(s.getSupplyVoltage(), v.supply);
            EXPECT_EQ(s.getAnodeResistance(), v.Ra);
            EXPECT_EQ(s.getCathodeResistance(), v.Rk);
            EXPECT_EQ(s.getCathodeCapacitance(), v.Ck);
            EXPECT_NEAR(s.getGridResistance(), v.Rg, 0.01);
            EXPECT_EQ(s.getExtraGridAnodeCapacitance(), v.Cx);
            EXPECT_EQ(s.getLoadResistance(), v.RL);
            EXPECT_EQ(s.getCouplingCapacitance(), v.Cc);
            EXPECT_EQ(s.getOutputCapacitance(), v.Co);
            if (v.relaxation != none)
            {
                EXPECT_EQ(s.getStabilityCoefficient(), v.relaxation);
            }
            // The tube of every stage: mu 94.08, rp 62.5k, Cgk 2.3 pF, Cgp 2.4 pF, Cpk 0.9 pF,
            // exponent 1.4, kg1 1770, kp 630, kvb 216, grid offset 0.424 V, grid bound 15 V.
            const Triode& t = s.getTriode();
            const double tube[13] = {t.leading1, t.leading2, t.mu, t.rp, t.cgk, t.cgp, t.cpk,
                                     t.ex, t.kg1, t.kp, t.kvb, t.vct, t.vgMax};
            const double sheet[13] = {1.0, 300.0, 94.08, 62500.0, 2.3e-12, 2.4e-12, 9e-13,
                                      1.4, 1770.0, 630.0, 216.0, 0.424, 15.0};
            for (int k = 0; k < 13; ++k)
                EXPECT_EQ(tube[k], sheet[k]) << "tube field " << k;
        }
    }
}

// The two networks of an engine are the schematic's, built on the stages around them: their
// analogue responses equal the networks solved directly (stage 1's output impedance 220k
// parallel 62.5k behind the Gain network with its 100k pot, stage 2's 83234.918 Ohm behind the
// coupling network with 2.2M, 330k, 220k and 120 pF; each loaded by the next stage's input
// capacitance).
TEST(DovrelEngine, TheNetworksAreTheSchematicsOnTheStagesValues)
{
    const DVRL& engine = DVRL::chargedLeft();
    const double Zo1 = 220000.0 * 62500.0 / 282500.0;
    const double Zo2 = 83234.918;
    const double Ci2 = engine.getStage2()->getInputCapacitance();
    const double Ci3 = engine.getStage3()->getInputCapacitance();
    const double frequencies[] = {5.0, 40.0, 300.0, 3000.0, 20000.0};
    auto expectSame = [&](const double* den, const double* num, int order, const testsupport::Circuit& circuit) {
        for (double f : frequencies)
        {
            const testsupport::Complex network = testsupport::rationalAtHz(num, den, order, f);
            const testsupport::Complex schematic = circuit.voltageAtHz("out", f);
            EXPECT_LT(std::abs(network - schematic), 1e-6 * std::abs(schematic)) << f << " Hz";
        }
    };
    const struct
    {
        double g, b;
    } settings[] = {{0.02, 0.0}, {0.5, 1.0}, {1.0, 0.0}};
    for (const auto& s : settings)
    {
        SCOPED_TRACE(testing::Message() << "gain " << s.g << " bright " << s.b);
        double den[3], num[3];
        engine.getInterstage12()->analogCoefficients(s.g, s.b, den, num);
        expectSame(den, num, 2, DovrelNetworks::interstage12(Zo1, 100000.0, Ci2, s.g, s.b));
    }
    double den[4], num[4];
    engine.getInterstage23()->analogCoefficients(den, num);
    expectSame(den, num, 3, DovrelNetworks::interstage23(Zo2, 2.2e-8, Ci3));
}

// What the charge does: a new engine is the chain after 150000 samples of 0 V from its built
// state, no fewer and no more. At 352.8 kHz (the top rate at 8x) the slowest capacitors still
// move then, so one sample more or less leaves another state and another sound.
TEST(DovrelEngine, ANewEngineRestsWhereOneHundredFiftyThousandSamplesOfSilenceLeaveIt)
{
    const double fs = 352800.0;
    DVRL charged(true, fs);
    DVRL byHand(false, fs);
    byHand.initTriodes();
    byHand.initInterstageFilters();
    byHand.initTonestacks();
    for (int i = 0; i < 150000 - 1; ++i)
        byHand.process(0.0);
    DVRL oneShort(byHand);
    byHand.process(0.0);
    DVRL exact(byHand);
    byHand.process(0.0);
    DVRL oneOver(byHand);
    const std::vector<double> note = bassNote(600, 0.5, fs);
    const std::vector<double> heard = run(charged, note);
    EXPECT_EQ(heard, run(exact, note));
    EXPECT_NE(heard, run(oneShort, note));
    EXPECT_NE(heard, run(oneOver, note));
}

// Gain sets stage 2's grid resistance at once: the wiper's lower part g P in parallel with the
// source side (Zo1 + 470k + 100k + (1 - g) P), plus the 120k grid stopper.
TEST(DovrelEngine, GainSetsStageTwosGridResistance)
{
    DVRL& built = sharedEngine();
    const struct
    {
        float gain;
        double rg;
    } cases[] = {{0.0f, 120000.0}, {1.0f, 206085.457}, {0.5f, 135055.277}};
    for (const auto& c : cases)
    {
        built.updateInterstage12(c.gain, 0.0f);
        if (c.gain == 0.0f)
        {
            EXPECT_EQ(built.getStage2()->getGridResistance(), 120000.0);
        }
        EXPECT_NEAR(built.getStage2()->getGridResistance(), c.rg, 0.001) << c.gain;
    }
    // Bright is a switch.
    built.updateInterstage12(0.5f, 0.49f);
    EXPECT_EQ(built.getInterstage12()->getBrightTarget(), 0.0);
    built.updateInterstage12(0.5f, 0.5f);
    EXPECT_EQ(built.getInterstage12()->getBrightTarget(), 1.0);
    built.updateInterstage12(0.5f, 0.0f);
}

TEST(DovrelEngine, ShapeIsASwitchAndDepthSwitchesTheBypassCapacitor)
{
    DVRL& engine = sharedEngine();
    engine.updateTonestack(0.2f, 0.49f, 0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(engine.getTonestack()->getTarget(DVRLTonestack::shape), 0.0);
    engine.updateTonestack(0.2f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(engine.getTonestack()->getTarget(DVRLTonestack::shape), 1.0);
    EXPECT_EQ(engine.getTonestack()->getTarget(DVRLTonestack::balance), static_cast<double>(0.2f));
    engine.updateTonestack(0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f);
    engine.setParameterDepth(0.5f);
    EXPECT_EQ(engine.getStage1()->getCathodeCapacitance(), 2.3e-5);
    engine.setParameterDepth(0.49f);
    EXPECT_EQ(engine.getStage1()->getCathodeCapacitance(), 1e-6);
}

// The clone starts from this engine's stages (component values included; no engine is built) and
// is charged itself (150000 samples of silence): both then answer silence and a note alike, to a
// nanovolt (their charges differ in that the clone's Gain network already has its coefficients
// while the original's still passes its input through; what is left of that difference after the
// charge is below 1e-9 V).
TEST(DovrelEngine, CloneSoundsLikeItsOriginal)
{
    DVRL original(true, 44100.0);
    original.updateInterstage12(0.7f, 0.0f);
    original.setParameterDepth(1.0f);
    const long built = DVRL::enginesBuilt();
    const long chargeSamples = DVRL::chargeSamplesRun();
    std::unique_ptr<DVRL> copy(original.clone());
    EXPECT_EQ(DVRL::enginesBuilt() - built, 0);
    EXPECT_EQ(DVRL::chargeSamplesRun() - chargeSamples, 150000);
    EXPECT_EQ(copy->getStage1()->getCathodeCapacitance(), 2.3e-5);
    EXPECT_EQ(copy->getStage2()->getGridResistance(), original.getStage2()->getGridResistance());
    EXPECT_EQ(copy->getStage2()->getActiveFitTable()->getY()[5], original.getStage2()->getActiveFitTable()->getY()[5]);
    copy->updateInterstage12(0.7f, 0.0f);
    const std::vector<double> silence(1000, 0.0);
    const std::vector<double> a = run(original, silence);
    const std::vector<double> b = run(*copy, silence);
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], b[i], 1e-9) << i;
    const std::vector<double> note = bassNote(8000, 1.0, 44100.0);
    const std::vector<double> c = run(original, note);
    const std::vector<double> d = run(*copy, note);
    for (std::size_t i = 0; i < c.size(); ++i)
        ASSERT_NEAR(c[i], d[i], 1e-8) << i;

    // A clone takes its original's rate (and is charged at it: 150000 samples at 176.4 kHz leave
    // the slowest capacitors within a millivolt of rest).
    original.setSampleRate(176400.0);
    original.resetFilters();
    std::unique_ptr<DVRL> fast(original.clone());
    EXPECT_EQ(fast->getSampleRate(), 176400.0);
    EXPECT_EQ(fast->getStage1()->getSampleRate(), 176400.0);
    const std::vector<double> e = run(original, silence);
    const std::vector<double> f = run(*fast, silence);
    for (std::size_t i = 0; i < e.size(); ++i)
        ASSERT_NEAR(e[i], f[i], 1e-3) << i;
}

// After the charge the chain rests: silence in gives a constant (the coupling filters' DC is
// gone), and resetFilters brings every state back there: the next samples equal a fresh
// engine's with the same settings, bit for bit.
TEST(DovrelEngine, ResetReturnsToTheRestStateOfAFreshEngine)
{
    DVRL engine(true, 44100.0);
    DVRL fresh(true, 44100.0);
    for (DVRL* e : {&engine, &fresh})
    {
        e->setSampleRate(176400.0);
        e->updateInterstage12(0.8f, 1.0f);
        e->updateTonestack(0.3f, 1.0f, 0.6f, 0.2f, 0.9f, 0.7f);
        e->setParameterDepth(1.0f);
    }
    run(engine, bassNote(20000, 2.0, 176400.0));
    engine.resetFilters();
    const std::vector<double> note = bassNote(30000, 0.8, 176400.0);
    EXPECT_EQ(run(engine, note), run(fresh, note));

    // The rest: silence answers with the output follower's settled value.
    DVRL& rested = sharedEngine();
    rested.resetFilters();
    const std::vector<double> y = run(rested, std::vector<double>(2000, 0.0));
    EXPECT_LT(std::abs(y.back()), 1e-6);
    EXPECT_LT(std::abs(y.front() - y.back()), 1e-6);
}

// processBlock and processPair give exactly what process gives, and allocate nothing, over
// blocks of uneven lengths. Each case drives one lane into a path of its own: grid current in the
// bypassed stages and the unbypassed stages above their threshold, readings beyond a table's
// knots, the input limit, and settings that glide on one engine only from the middle of the
// stream (the effect changes them between blocks).
struct PairFormCase
{
    const char* name;
    double fs;              // Hz
    double leftAmplitude;   // V
    double rightAmplitude;  // V
    bool leftSettingsGlide; // from the third block on, on the left engines
};

const PairFormCase pairFormCases[] = {
    {"bass notes at the host rate", 44100.0, 1.5, -0.7, false},
    {"8x, the right lane overdriven", 352800.0, 0.3, 60.0, false},
    {"8x, the right lane beyond the input limit", 352800.0, -0.2, 900.0, false},
    {"4x, the left engine's settings gliding", 176400.0, 1.5, 2.0, true},
};

TEST(DovrelEngine, BlockAndPairFormsEqualTheSampleForm)
{
    for (const PairFormCase& c : pairFormCases)
    {
        SCOPED_TRACE(c.name);
        // Sample form left and right, pair form left and right, block form left.
        std::unique_ptr<DVRL> engines[5];
        DVRL* roles[5];
        for (int e = 0; e < 5; ++e)
        {
            engines[e].reset(new DVRL(DVRL::chargedLeft()));
            engines[e]->setSampleRate(c.fs);
            roles[e] = engines[e].get();
        }
        PedalChannelTesting::expectBlockAndPairFormsEqualTheSampleForm(
            roles, bassNote(6000, c.leftAmplitude, c.fs), bassNote(6000, c.rightAmplitude, c.fs), [&](int b) {
                if (c.leftSettingsGlide && b == 2)
                    for (int e : {0, 2, 4})
                    {
                        engines[e]->updateInterstage12(0.95f, 1.0f);
                        engines[e]->updateTonestack(0.7f, 1.0f, 0.9f, 0.1f, 0.8f, 0.9f);
                        engines[e]->setParameterDepth(1.0f);
                    }
            });
    }
}

// An effect's engines are copies of the charged pair built once per process (by the first call
// that asks for it, here or in a test before: one engine, and its clone charged beside it). The
// copies must sound exactly, to the bit, as the engines an effect builds itself (a new engine and
// its clone, each charged on its own): on a note, after a rate change, new settings and a reset,
// in both channels. Copying builds nothing and charges nothing: no engine, no table, no sample of
// a charge.
TEST(DovrelEngine, CopiesOfTheChargedPairAreExactlyTheBuiltEngineAndItsClone)
{
    DVRL built(true, 44100.0);
    std::unique_ptr<DVRL> builtClone(built.clone());
    const long enginesBeforePair = DVRL::enginesBuilt();
    const long samplesBeforePair = DVRL::chargeSamplesRun();
    const DVRL& left = DVRL::chargedLeft();
    const DVRL& right = DVRL::chargedRight();
    EXPECT_EQ(&left, &DVRL::chargedLeft());
    EXPECT_EQ(&right, &DVRL::chargedRight());
    const long pairsBuilt = DVRL::enginesBuilt() - enginesBeforePair;
    EXPECT_LE(pairsBuilt, 1);
    EXPECT_EQ(DVRL::chargeSamplesRun() - samplesBeforePair, pairsBuilt * 2 * 150000);

    const long engines = DVRL::enginesBuilt();
    const long results = PrecomputedResults::computedCount();
    const long chargeSamples = DVRL::chargeSamplesRun();
    std::unique_ptr<DVRL> leftCopy(new DVRL(left));
    std::unique_ptr<DVRL> rightCopy(new DVRL(right));
    EXPECT_EQ(DVRL::enginesBuilt() - engines, 0);
    EXPECT_EQ(PrecomputedResults::computedCount() - results, 0);
    EXPECT_EQ(DVRL::chargeSamplesRun() - chargeSamples, 0);

    const std::vector<double> note = bassNote(6000, 1.5, 44100.0);
    const std::pair<DVRL*, DVRL*> pairs[2] = {{&built, leftCopy.get()}, {builtClone.get(), rightCopy.get()}};
    for (const auto& p : pairs)
    {
        DVRL& a = *p.first;
        DVRL& b = *p.second;
        EXPECT_EQ(run(a, note), run(b, note));
        for (DVRL* e : {&a, &b})
        {
            e->setSampleRate(176400.0);
            e->updateInterstage12(0.9f, 1.0f);
            e->updateTonestack(0.3f, 1.0f, 0.2f, 0.8f, 0.6f, 0.7f);
            e->setParameterDepth(1.0f);
        }
        EXPECT_EQ(run(a, note), run(b, note));
        a.resetFilters();
        b.resetFilters();
        EXPECT_EQ(run(a, note), run(b, note));
    }
    // The copies are independent of the pair they came from and of each other.
    std::unique_ptr<DVRL> fresh(new DVRL(left));
    std::unique_ptr<DVRL> again(new DVRL(left));
    EXPECT_EQ(run(*fresh, note), run(*again, note));
}
