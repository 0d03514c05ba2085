// Zorvat's channel engine: its chains against the circuit assembled here from the component
// records, channel selection, what waits for its channel, the settling, the return to rest, the
// block forms and allocation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "guitaramp/ZRVT.h"
#include "guitaramp/ZRVTLanes.h"
#include "tests/pedals_support/ChannelForms.h"
#include "tests/pedals_support/TestSignals.h"
#include "tests/support/AllocationCounter.h"
#include "tests/zorvat_stages/EngineRecords.h"

namespace
{
// The circuit of the engine assembled here, part by part, from the component records of the
// stage tests, with the order of construction and the chains' steps written out: the oracle of
// the engine's values and wiring.
struct ReferenceCircuit
{
    explicit ReferenceCircuit(double fs)
    {
        stage1 = std::make_unique<FullyBypassedCathodeTriodeStage>(&compositeModel, enginerecords::stage1(), fs);
        const double zo1 = stage1->getOutputImpedance();
        stage2Lead = std::make_unique<FullyBypassedCathodeTriodeStage>(&compositeModel,
                                                                       enginerecords::stage2Lead(zo1), fs);
        stage2CleanRhythm = std::make_unique<FullyBypassedCathodeTriodeStage>(
            &compositeModel, enginerecords::stage2CleanRhythm(zo1), fs);
        stage3Lead = std::make_unique<UnbypassedCathodeTriodeStage>(
            &compositeModel, enginerecords::stage3Lead(stage2Lead->getOutputImpedance()), fs);
        driver = std::make_unique<CathodeFollowerBypassedCathodeInputStage>(
            &compositeModel, enginerecords::tonestackDriver(stage3Lead->getOutputImpedance()), fs);
        recovery = std::make_unique<CathodeFollowerUnbypassedCathodeInputStage>(
            &compositeModel, enginerecords::tonestackRecovery(), fs, false);
        double* x = new double[enginerecords::recoveryCurvePoints];
        double* y = new double[enginerecords::recoveryCurvePoints];
        for (int i = 0; i < enginerecords::recoveryCurvePoints; ++i)
        {
            x[i] = enginerecords::recoveryCurveFirstInput + i;
            y[i] = enginerecords::recoveryCurve[i];
        }
        recovery->createPlateVoltageInterpolator(x, y, enginerecords::recoveryCurvePoints);

        const double driverCi = driver->inputCapacitance[0];
        input = std::make_unique<ZRVTInputFilter>(5000.0, stage1->getInputCapacitance(), fs);
        lead12 = std::make_unique<ZRVTInterstage12Lead>(zo1, stage2Lead->getInputCapacitance(), fs);
        lead23 = std::make_unique<ZRVTInterstage23Lead>(stage2Lead->getOutputImpedance(),
                                                        stage3Lead->getInputCapacitance(), fs);
        lead34 = std::make_unique<ZRVTInterstage34Lead>(stage3Lead->getOutputImpedance(), driverCi, fs);
        rhythm12 = std::make_unique<ZRVTInterstage12Rhythm>(zo1, stage2CleanRhythm->getInputCapacitance(), fs);
        rhythm23 = std::make_unique<ZRVTInterstage23Rhythm>(stage2CleanRhythm->getOutputImpedance(), driverCi, fs);
        clean12 = std::make_unique<ZRVTInterstage12Clean>(zo1, stage2CleanRhythm->getInputCapacitance(), fs);
        clean23 = std::make_unique<ZRVTInterstage23Clean>(stage2CleanRhythm->getOutputImpedance(), driverCi, fs);
        output = std::make_unique<ZRVTOutputFilter>(recovery->outputImpedance[1], fs);

        const double driverZo = driver->outputImpedance[1];
        const double recoveryCi = recovery->inputCapacitance[0];
        toneLead = std::make_unique<FactorizedZRVTTonestackLead>(driverZo, recoveryCi, fs);
        toneRhythm = std::make_unique<FactorizedZRVTTonestackRhythm>(driverZo, recoveryCi, fs);
        toneClean = std::make_unique<FactorizedZRVTTonestackClean>(driverZo, recoveryCi, fs);

        // Settling: a quarter of the rate, the three chains in turn until one is within 1 nV of 0.
        setSampleRate(0.25 * fs);
        do
        {
            ++chargePasses;
            const double l = lead(0.0), r = rhythm(0.0), c = clean(0.0);
            if (!(std::fabs(l) > 1e-9 && std::fabs(r) > 1e-9 && std::fabs(c) > 1e-9))
                break;
        } while (true);
        setSampleRate(fs);
    }

    void setSampleRate(double fs)
    {
        for (BaseTriodeStage* stage : {static_cast<BaseTriodeStage*>(stage1.get()), static_cast<BaseTriodeStage*>(stage2Lead.get()),
                                       static_cast<BaseTriodeStage*>(stage2CleanRhythm.get()),
                                       static_cast<BaseTriodeStage*>(stage3Lead.get())})
            stage->setSampleRate(fs);
        driver->setSampleRate(fs);
        recovery->setSampleRate(fs);
        toneLead->setSampleRate(fs);
        toneRhythm->setSampleRate(fs);
        toneClean->setSampleRate(fs);
        lead12->setSampleRate(fs);
        lead23->setSampleRate(fs);
        lead34->setSampleRate(fs);
        rhythm12->setSampleRate(fs);
        rhythm23->setSampleRate(fs);
        clean12->setSampleRate(fs);
        clean23->setSampleRate(fs);
        input->setSampleRate(fs);
        output->setSampleRate(fs);
    }

    template <class Network>
    static double run(Network& n, double x)
    {
        return n.tdfii.process(x, n.a, n.b);
    }
    template <class Network>
    static double glide(Network& n, double x)
    {
        n.smoothParameters();
        return n.tdfii.process(x, n.a, n.b);
    }

    double clean(double x)
    {
        x = stage1->process(run(*input, x));
        x = stage2CleanRhythm->process(glide(*clean12, x));
        x = driver->process(run(*clean23, x));
        return run(*output, recovery->process(toneClean->process(x)));
    }
    double rhythm(double x)
    {
        x = stage1->process(run(*input, x));
        x = stage2CleanRhythm->process(glide(*rhythm12, x));
        x = driver->process(boost ? run(*rhythm23, x) : run(*clean23, x));
        return run(*output, recovery->process(toneRhythm->process(x)));
    }
    double lead(double x)
    {
        x = stage1->process(run(*input, x));
        x = stage2Lead->process(glide(*lead12, x));
        x = stage3Lead->process(run(*lead23, x));
        x = driver->process(run(*lead34, x));
        return run(*output, recovery->process(toneLead->process(x)));
    }

    std::unique_ptr<FullyBypassedCathodeTriodeStage> stage1, stage2Lead, stage2CleanRhythm;
    std::unique_ptr<UnbypassedCathodeTriodeStage> stage3Lead;
    std::unique_ptr<CathodeFollowerBypassedCathodeInputStage> driver;
    std::unique_ptr<CathodeFollowerUnbypassedCathodeInputStage> recovery;
    std::unique_ptr<ZRVTInputFilter> input;
    std::unique_ptr<ZRVTInterstage12Lead> lead12;
    std::unique_ptr<ZRVTInterstage23Lead> lead23;
    std::unique_ptr<ZRVTInterstage34Lead> lead34;
    std::unique_ptr<ZRVTInterstage12Rhythm> rhythm12;
    std::unique_ptr<ZRVTInterstage23Rhythm> rhythm23;
    std::unique_ptr<ZRVTInterstage12Clean> clean12;
    std::unique_ptr<ZRVTInterstage23Clean> clean23;
    std::unique_ptr<ZRVTOutputFilter> output;
    std::unique_ptr<FactorizedZRVTTonestackLead> toneLead;
    std::unique_ptr<FactorizedZRVTTonestackRhythm> toneRhythm;
    std::unique_ptr<FactorizedZRVTTonestackClean> toneClean;
    bool boost = false;
    int chargePasses = 0;
};

// Normalised channel values of Clean, Rhythm and Lead.
constexpr float cleanValue = 0.0f, rhythmValue = 0.5f, leadValue = 1.0f;

std::vector<double> guitar(std::size_t n, double amplitude, double fs)
{
    return PedalTestSignals::guitarNotes(amplitude, fs, n);
}

// Settings other than the built ones on every channel.
void setUp(ZRVT& engine)
{
    engine.updateInterstage12Clean(0.7f, 1.0f);
    engine.updateInterstage12Rhythm(0.4f, 0.0f);
    engine.updateInterstage12Lead(0.9f, 1.0f);
    engine.updateTonestackClean(0.2f, 0.8f, 0.6f, 0.9f);
    engine.updateTonestackRhythm(0.7f, 0.3f, 0.5f, 0.6f);
    engine.updateTonestackLead(1.0f, 0.6f, 0.4f, 0.7f, 0.8f, 0.5f);
}

std::vector<double> run(ZRVT& engine, const std::vector<double>& x)
{
    std::vector<double> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        y[i] = engine.process(x[i]);
    return y;
}
} // namespace

// The engine's chains are the circuit of the component tables, step by step: built in the same
// order from the same values, settled the same way, then given settings and a new rate and run
// through every chain in turn (Clean, Rhythm with the boost off and on, Lead, Clean again, a rate
// change in between), the outputs agree to the last bit. The chains' shared parts continue from
// one another: every chain follows on the state the one before left.
TEST(ZorvatEngine, ChainsAreTheCircuitOfTheComponentTables)
{
    ZRVT engine(44100.0);
    ReferenceCircuit circuit(44100.0);
    EXPECT_EQ(engine.chargePasses, circuit.chargePasses);
    EXPECT_EQ(engine.channel.load(), ZRVT::channelClean);
    EXPECT_EQ(engine.rhythmBoost.load(), ZRVT::boostOff);
    // Built with 1 uF on stage 1, as the component table gives.
    EXPECT_EQ(engine.stage1->cathodeCapacitor.load(), 1e-6);

    engine.setSampleRate(176400.0);
    circuit.setSampleRate(176400.0);
    setUp(engine);
    circuit.clean12->setSettings(0.7f, 1.0f);
    circuit.rhythm12->setSettings(0.4f, 0.0f);
    circuit.lead12->setSettings(0.9f, 1.0f);
    circuit.toneClean->setSettings(0.2f, 0.8f, 0.6f, 0.9f);
    circuit.toneRhythm->setSettings(0.7f, 0.3f, 0.5f, 0.6f);
    circuit.toneLead->setSettings(1.0f, 0.6f, 0.4f, 0.7f, 0.8f, 0.5f);

    const std::vector<double> x = guitar(3000, 0.4, 176400.0);
    const struct
    {
        float channel;
        float boost;
        double rate; // 0: unchanged
        double capacitor;
    } steps[] = {{cleanValue, 0.0f, 0.0, 2.3e-5}, {rhythmValue, 0.0f, 0.0, 1e-6}, {rhythmValue, 1.0f, 0.0, 1e-6},
                 {leadValue, 1.0f, 0.0, 1e-6},    {cleanValue, 1.0f, 96000.0, 2.3e-5}, {rhythmValue, 0.0f, 0.0, 1e-6}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(std::to_string(step.channel) + " boost " + std::to_string(step.boost));
        engine.setParameterChannel(step.channel);
        engine.setParameterBoostRhythm(step.boost);
        circuit.boost = step.boost >= 0.5f;
        circuit.stage1->setCathodeCapacitor(step.capacitor);
        if (step.rate > 0.0)
        {
            engine.setSampleRate(step.rate);
            circuit.setSampleRate(step.rate);
        }
        for (double v : x)
        {
            const double expected = step.channel == cleanValue    ? circuit.clean(v)
                                    : step.channel == rhythmValue ? circuit.rhythm(v)
                                                                  : circuit.lead(v);
            ASSERT_EQ(engine.process(v), expected);
        }
    }
}

// Channel values by int(3 v) in single precision (3 counting as 2), with stage 1's cathode
// capacitor and its reciprocal; values that give no channel change nothing.
TEST(ZorvatEngine, ChannelValuesAndStageOnesCapacitor)
{
    static ZRVT engine(44100.0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float value;
        int channel; // 0: unchanged
        double capacitor, reciprocal;
    } cases[] = {{0.0f, 1, 2.3e-5, 43478.260869565216}, {0.3f, 1, 2.3e-5, 43478.260869565216},
                 {0.34f, 2, 1e-6, 1000000.0},           {0.5f, 2, 1e-6, 1000000.0},
                 {0.3333f, 1, 2.3e-5, 43478.260869565216}, {0.3334f, 2, 1e-6, 1000000.0},
                 {0.67f, 3, 1e-6, 1000000.0},           {1.0f, 3, 1e-6, 1000000.0},
                 {0.0f, 1, 2.3e-5, 43478.260869565216}, {-0.3f, 1, 2.3e-5, 43478.260869565216},
                 {nan, 0, 0.0, 0.0},                    {1.34f, 0, 0.0, 0.0},
                 {-0.34f, 0, 0.0, 0.0},                 {1e30f, 0, 0.0, 0.0},
                 {-std::numeric_limits<float>::infinity(), 0, 0.0, 0.0}};
    for (float start : {0.5f, 1.0f})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::to_string(start) + " then " + std::to_string(c.value));
            engine.setParameterChannel(start);
            const int before = engine.channel.load();
            const double capacitorBefore = engine.stage1->cathodeCapacitor.load();
            engine.setParameterChannel(c.value);
            EXPECT_EQ(engine.channel.load(), c.channel == 0 ? before : c.channel);
            EXPECT_EQ(engine.stage1->cathodeCapacitor.load(), c.channel == 0 ? capacitorBefore : c.capacitor);
            EXPECT_EQ(engine.stage1->inverseCathodeCapacitor.load(),
                      c.channel == 0 ? 1.0 / capacitorBefore : c.reciprocal);
        }
    // Another channel value passes the signal unchanged (the chains are not run).
    engine.channel.store(7);
    EXPECT_EQ(engine.process(0.25), 0.25);
    double in[3] = {0.1, -0.2, 0.3}, out[3];
    engine.processBlock(in, out, 3);
    EXPECT_EQ(std::vector<double>(out, out + 3), std::vector<double>(in, in + 3));
    engine.setParameterBoostRhythm(0.5f);
    EXPECT_EQ(engine.rhythmBoost.load(), ZRVT::boostOn);
    engine.setParameterBoostRhythm(std::nanf(""));
    EXPECT_EQ(engine.rhythmBoost.load(), ZRVT::boostOff);
}

// A channel's glide and its tonestack's rebuild wait while another channel runs, and go on once
// it is selected.
TEST(ZorvatEngine, GlidesAndRebuildsWaitForTheirChannel)
{
    ZRVT engine(44100.0);
    engine.setParameterChannel(cleanValue);
    engine.updateInterstage12Lead(1.0f, 0.0f);
    engine.updateTonestackLead(0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f);
    const std::vector<double> x = guitar(2000, 0.3, 44100.0);
    run(engine, x);
    EXPECT_EQ(engine.interstage12Lead->settings[0], 0.5);
    EXPECT_EQ(engine.interstage12Lead->settings[1], 0.5);
    EXPECT_TRUE(engine.tonestackLead->changed.load());
    engine.setParameterChannel(leadValue);
    engine.process(0.0);
    EXPECT_FALSE(engine.tonestackLead->changed.load());
    EXPECT_GT(engine.interstage12Lead->settings[0], 0.5);
    EXPECT_LT(engine.interstage12Lead->settings[1], 0.5);
    run(engine, guitar(44100, 0.3, 44100.0));
    EXPECT_NEAR(engine.interstage12Lead->settings[0], 1.0, 0.001);
    EXPECT_NEAR(engine.interstage12Lead->settings[1], 0.0, 0.001);
    EXPECT_FALSE(engine.interstage12Lead->smoothing.load());
}

// A circuit that never comes to rest stops the settling after its limit: here the output
// filter, given a negative source resistance that puts its pole at z = -1, rings for ever.
TEST(ZorvatEngine, SettlingIsBounded)
{
    ZRVT engine(44100.0);
    EXPECT_LT(engine.chargePasses, 1000);
    engine.outputFilter->sourceImpedance = -230000.0;
    engine.chargeCaps();
    EXPECT_EQ(engine.chargePasses, ZRVT::chargePassesLimit);
    EXPECT_EQ(engine.sampleRate, 44100.0);
}

// After any history, resetFilters makes the engine continue as a freshly built one given the
// same settings at the same rate: stages, networks, tonestacks and glides all back to where the
// settling left them, the glides restarting towards the current targets.
TEST(ZorvatEngine, ResetReturnsToAFreshEngine)
{
    const double fs = 176400.0;
    const std::vector<double> probe = guitar(6000, 0.5, fs);
    const std::vector<double> history = guitar(20000, 2.0, fs);
    for (float channel : {cleanValue, rhythmValue, leadValue})
    {
        SCOPED_TRACE(channel);
        ZRVT used(44100.0), fresh(44100.0);
        for (ZRVT* engine : {&used, &fresh})
        {
            engine->setSampleRate(fs);
            engine->setParameterChannel(channel);
            engine->setParameterBoostRhythm(1.0f);
            setUp(*engine);
        }
        // Every chain used, then the state poisoned: what reset must clear whatever it is.
        for (float other : {leadValue, rhythmValue, cleanValue, channel})
        {
            used.setParameterChannel(other);
            run(used, history);
        }
        used.stage1->cathodeVoltage = std::numeric_limits<double>::quiet_NaN();
        used.tonestackDriver->cathodeSlopeHistory[3] = std::numeric_limits<double>::infinity();
        used.interstage23Clean->tdfii.s[0] = std::numeric_limits<double>::quiet_NaN();
        used.tonestackClean->filters[0]->y[1] = std::numeric_limits<double>::quiet_NaN();
        used.resetFilters();
        EXPECT_EQ(run(used, probe), run(fresh, probe));
    }
    // An engine never given settings stays on its built cascades and settings.
    ZRVT used(44100.0), fresh(44100.0);
    run(used, history);
    used.resetFilters();
    EXPECT_EQ(run(used, probe), run(fresh, probe));
}

// The block forms give what process gives sample by sample, in and out of place, both channels
// of the pair form over blocks of uneven lengths, and allocate nothing. Each case drives the two engines apart: one lane
// overdriven (grid current, readings beyond the tables), settings that glide and tonestacks that
// change on the left engines only from the middle of the stream (the effect changes them between
// blocks), and engines whose channel or boost differ for a block.
struct PairFormCase
{
    const char* name;
    float leftChannel;
    float rightChannel;
    float rightBoost;
    double fs;              // Hz
    double leftAmplitude;   // V
    double rightAmplitude;  // V
    bool leftSettingsChange; // from the third block on, on the left engines
};

const PairFormCase pairFormCases[] = {
    {"Clean at 2x", cleanValue, cleanValue, 0.0f, 88200.0, 0.6, -0.4, false},
    {"Rhythm boosted at 8x, the right lane overdriven", rhythmValue, rhythmValue, 1.0f, 352800.0, 0.3, 40.0, false},
    {"Lead at 8x, the right lane overdriven", leadValue, leadValue, 0.0f, 352800.0, 0.2, 40.0, false},
    {"Lead at 4x, the left engine's settings changing", leadValue, leadValue, 0.0f, 176400.0, 0.5, 0.7, true},
    {"Rhythm at 4x, the left engine's settings changing", rhythmValue, rhythmValue, 0.0f, 176400.0, 0.5, 0.7, true},
    {"Rhythm boosted on the right only", rhythmValue, rhythmValue, 1.0f, 88200.0, 0.6, 0.6, false},
    {"Lead on the left, Clean on the right", leadValue, cleanValue, 0.0f, 88200.0, 0.6, 0.6, false},
};

TEST(ZorvatEngine, BlockAndPairFormsEqualTheSampleForm)
{
    for (const PairFormCase& c : pairFormCases)
    {
        SCOPED_TRACE(c.name);
        // Sample form left and right, pair form left and right, block form left.
        std::unique_ptr<ZRVT> engines[5];
        ZRVT* roles[5];
        for (int e = 0; e < 5; ++e)
        {
            engines[e] = std::make_unique<ZRVT>(44100.0);
            engines[e]->setSampleRate(c.fs);
            const bool right = e == 1 || e == 3;
            engines[e]->setParameterChannel(right ? c.rightChannel : c.leftChannel);
            engines[e]->setParameterBoostRhythm(right ? c.rightBoost : 0.0f);
            roles[e] = engines[e].get();
        }
        PedalChannelTesting::expectBlockAndPairFormsEqualTheSampleForm(
            roles, guitar(5000, c.leftAmplitude, c.fs), guitar(5000, c.rightAmplitude, c.fs), [&](int b) {
                if (c.leftSettingsChange && b == 2)
                    for (int e : {0, 2, 4})
                    {
                        // Gains and brights that glide, and tonestack settings whose cascades
                        // differ in form from the built settings' (the second-order section
                        // elsewhere, or first-order sections only), so that the two lanes'
                        // cascades differ.
                        setUp(*engines[e]);
                        engines[e]->updateTonestackRhythm(0.0f, 0.1f, 0.0f, 0.5f);
                        engines[e]->updateTonestackLead(0.0f, 0.0f, 0.0f, 0.1f, 0.5f, 0.5f);
                    }
            });
    }
}

// Two tables read side by side on the lanes of a pair (as the stereo engines read them) give,
// bit for bit, each table's own reading: at and between the knots, below the first and from the
// last interval on, for NaN and the infinities, each lane inside or outside its table whatever
// the other does. The tables differ (a stage's plate current, the tonestack driver's follower
// voltage), so that a lane reading the other's table shows.
TEST(ZorvatEngine, TablePairReadsEachLaneAsItsOwnTable)
{
    const ZRVT engine(176400.0);
    const CubicConstantStepInterpolator& plate = *engine.stage1->plateCurrentTable;
    const CubicConstantStepInterpolator& follower = *engine.tonestackDriver->outputTable;
    std::vector<double> values = {0.0, -0.0, std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (const CubicConstantStepInterpolator* table : {&plate, &follower})
        for (int i = 0; i < table->n; ++i)
            for (double offset : {-1e-9, 0.0, 0.03, 0.05, 1.0})
                values.push_back(table->x[i] + offset);
    auto bits = [](double v) {
        std::uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    const ZRVTLanes::TablePair pair(plate, follower);
    for (std::size_t k = 0; k < values.size(); ++k)
        for (const double w : {values[k], values[(k * 7919) % values.size()]})
        {
            const double v = values[k];
            const Lanes::Pair read = pair.read(Lanes::Pair{v, w});
            ASSERT_EQ(bits(read[0]), bits(plate.interpolate(v))) << v << " beside " << w;
            ASSERT_EQ(bits(read[1]), bits(follower.interpolate(w))) << w << " beside " << v;
        }
}

// Two tonestacks side by side take a change in the middle of a block as each takes it alone:
// the lane whose tonestack changed rebuilds it from the memory its sections carry at that
// sample, and the lanes run their sections together where the two cascades have one form,
// each its own where they differ (the new settings give a cascade of the same length with its
// second-order section elsewhere; the last change, of the right one alone, keeps its form).
TEST(ZorvatEngine, TonestacksSideBySideTakeAChangeMidBlockAsEachAlone)
{
    const ZRVT engine(176400.0);
    const double Rs = engine.tonestackDriver->outputImpedance[1];
    const double Ci = engine.tonestackRecovery->inputCapacitance[0];
    FactorizedZRVTTonestackLead a(Rs, Ci, 176400.0), b(Rs, Ci, 176400.0), c(Rs, Ci, 176400.0), d(Rs, Ci, 176400.0);
    const std::vector<double> left = guitar(3000, 2.0, 176400.0);
    const std::vector<double> right = guitar(3000, -1.5, 176400.0);
    std::vector<double> expectedLeft(left.size()), expectedRight(left.size()), l(left.size()), r(left.size());
    ZRVTLanes::TonestackPair<FactorizedZRVTTonestackLead, 6> pair(c, d);
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        if (i == 1000)
            for (FactorizedZRVTTonestackLead* t : {&a, &c})
                t->setSettings(0.0, 0.0, 0.0, 0.1, 0.5, 0.5);
        if (i == 2000)
            for (FactorizedZRVTTonestackLead* t : {&b, &d})
                t->setSettings(0.0, 0.0, 0.0, 0.1, 0.5, 0.5);
        if (i == 2500)
            for (FactorizedZRVTTonestackLead* t : {&b, &d})
                t->setSettings(0.0, 0.0, 0.0, 0.1, 0.5, 0.7);
        expectedLeft[i] = a.process(left[i]);
        expectedRight[i] = b.process(right[i]);
        const Lanes::Pair y = pair.process(Lanes::Pair{left[i], right[i]});
        l[i] = y[0];
        r[i] = y[1];
    }
    pair.store();
    EXPECT_EQ(l, expectedLeft);
    EXPECT_EQ(r, expectedRight);
    EXPECT_EQ(c.process(0.25), a.process(0.25)) << "the memory given back";
    EXPECT_EQ(d.process(0.25), b.process(0.25));
}

// Running every channel allocates nothing, whatever changes between the blocks: glides, channel,
// boost, tonestack settings (whose new cascades are built by the setters) and the rate.
TEST(ZorvatEngine, ProcessingNeverAllocates)
{
    ZRVT engine(44100.0);
    engine.setSampleRate(176400.0);
    setUp(engine);
    const std::vector<double> x = guitar(512, 0.5, 176400.0);
    std::vector<double> y(x.size());
    std::size_t allocations = 0;
    for (int round = 0; round < 3; ++round)
        for (float channel : {cleanValue, rhythmValue, leadValue})
        {
            engine.setParameterChannel(channel);
            engine.setParameterBoostRhythm(static_cast<float>(round % 2));
            engine.updateInterstage12Clean(0.1f * round, static_cast<float>(round % 2));
            engine.updateInterstage12Rhythm(0.2f * round, 1.0f);
            engine.updateInterstage12Lead(0.3f * round, 0.0f);
            engine.updateTonestackClean(0.1f * round, 0.5f, 0.5f, 0.5f);
            engine.updateTonestackRhythm(0.5f, 0.1f * round, 0.5f, 0.5f);
            engine.updateTonestackLead(0.0f, 0.5f, 0.5f, 0.1f * round, 0.5f, 0.5f);
            if (channel == leadValue)
                engine.setSampleRate(round == 1 ? 88200.0 : 176400.0);
            testsupport::AllocationScope scope;
            engine.processBlock(x.data(), y.data(), static_cast<int>(x.size()));
            engine.resetFilters();
            engine.processBlock(x.data(), y.data(), 64);
            allocations += scope.allocations();
        }
    EXPECT_EQ(allocations, 0u);
}
