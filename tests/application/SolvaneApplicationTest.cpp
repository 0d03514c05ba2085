// The equaliser's application over stand-in sections and the real tube stage and oversampler: its
// parameter table, the dispatch of parameter changes, levels, routing, the oversampling states with
// their latency reports, the chain's order, the recovery from non-finite output, and changes from the
// user-interface thread while the audio thread runs.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <thread>

#include "ApplicationTesting.h"
#include "tests/support/ConcurrentRun.h"

namespace {

const double notANumber = std::numeric_limits<double>::quiet_NaN();

// The default program's values.
const float defaultProgramValues[25] = {0.5f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                                        0.0f, 0.0f, 0.5f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.0f, 1.0f};

// ECC88's operating point: vK1, vP1, vK2, vOut (V).
const std::array<double, 4> ecc88OperatingPoint = {1.8885567906529275, 89.21498273000228, 93.233188667553, 0.0};

// Stores value as parameter index's normalised value and applies it, as every caller does.
void set(StandInApplication& app, int index, float value)
{
    app.parameters[index]->setNormalizedValue(value);
    app.setParameter(index, value);
}

// Moves a tube stage away from any operating point.
void disturb(SRPPStage& stage)
{
    const double state[4] = {1.0, 2.0, 3.0, 4.0};
    stage.circuit.setState(state);
}

bool atOperatingPoint(const SRPPStage& stage)
{
    return stage.circuit.getState() == ecc88OperatingPoint;
}

// The latencies posted since the recorder was added.
std::vector<int> latencies(const EventRecorder& recorder)
{
    std::vector<int> out;
    for (const SeenEvent& e : recorder.events)
        if (e.code == AudioApplicationEvent::kLatencyChanged)
            out.push_back(e.index);
    return out;
}

} // namespace

// The 25 parameters: names, units, kinds, ranges or steps and their own defaults, as the host and the
// editor see them; after construction each holds the default program's value.
TEST(SolvaneApplication, ParameterTable)
{
    struct Row
    {
        const char* name;
        const char* unit;
        std::vector<const char*> steps; // empty: continuous
        float lowest, highest;          // continuous: plain values at 0 and 1
        float ownDefault;
    };
    const std::vector<const char*> onOff = {"Off", "On"};
    const Row rows[25] = {
        {"Input level", "dB", {}, -18.0f, 18.0f, 0.5f},
        {"VOR Power", "", onOff, 0, 0, 1.0f},
        {"VOR Hi Boost", "x", {}, 0.0f, 1.0f, 0.0f},
        {"VOR Hi Cut", "x", {}, 0.0f, 1.0f, 0.0f},
        {"VOR Hi Boost Freq.", "KHz", {"3", "4", "5", "6", "10", "12", "16"}, 0, 0, 0.5f},
        {"VOR Hi Cut Freq.", "KHz", {"5", "6", "8", "10", "15", "20"}, 0, 0, 0.0f},
        {"VOR Hi Q", "", {}, 0.0f, 1.0f, 0.0f},
        {"VOR Lo Boost", "x", {}, 0.0f, 1.0f, 0.0f},
        {"VOR Lo Cut", "x", {}, 0.0f, 1.0f, 0.0f},
        {"VOR Lo Freq.", "Hz", {"20", "30", "45", "60", "100", "150"}, 0, 0, 0.0f},
        {"RAD Power", "", onOff, 0, 0, 1.0f},
        {"RAD Lo Boost", "x", {}, 0.0f, 1.0f, 0.0f},
        {"RAD Mid Cut", "x", {}, 0.0f, 1.0f, 0.0f},
        {"RAD Hi Boost", "x", {}, 0.0f, 1.0f, 0.0f},
        {"RAD Lo Boost Freq.", "Hz", {"200", "300", "500", "700", "1000"}, 0, 0, 0.5f},
        {"RAD Mid Cut Freq.", "Hz", {"200", "300", "500", "700", "1000", "1500", "2000", "3000", "4000", "5000", "7000"},
         0, 0, 0.0f},
        {"RAD Hi Boost Freq.", "KHz", {"1.5", "2.0", "3.0", "4.0", "5.0"}, 0, 0, 0.5f},
        {"DIV Power", "", onOff, 0, 0, 1.0f},
        {"DIV HP Freq.", "Hz", {"Off", "50", "80", "100", "150", "250", "500", "750", "1000", "1500", "2000"}, 0, 0,
         0.0f},
        {"DIV LP Freq.", "KHz", {"1.5", "2.0", "3.0", "4.0", "5.0", "6.0", "8.0", "10.0", "12.0", "15.0", "Off"}, 0, 0,
         1.0f},
        {"Tube Stage", "", onOff, 0, 0, 1.0f},
        {"Triode Type", "", {"ECC81", "ECC82", "ECC83", "ECC88"}, 0, 0, 1.0f},
        {"Output level", "dB", {}, -18.0f, 18.0f, 0.5f},
        {"Oversampling", "", {"Off", "2x"}, 0, 0, 0.0f},
        {"Mode", "", {"Mono", "Stereo"}, 0, 0, 1.0f},
    };
    StandInApplication app;
    ASSERT_EQ(app.parameters.getSize(), 25);
    for (int i = 0; i < 25; ++i)
    {
        SCOPED_TRACE(rows[i].name);
        Parameter<float>* p = app.parameters[i];
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(textOf(p->getName()), rows[i].name);
        EXPECT_EQ(textOf(p->getUnit()), rows[i].unit);
        EXPECT_EQ(p->getDefaultValue(), rows[i].ownDefault);
        EXPECT_EQ(p->getNormalizedValue(), defaultProgramValues[i]);
        if (rows[i].steps.empty())
        {
            ASSERT_NE(dynamic_cast<ParameterContinuous<float>*>(p), nullptr);
            EXPECT_EQ(textOf(p->getFormat()), "%.2f");
            const float held = p->getNormalizedValue();
            p->setNormalizedValue(0.0f);
            EXPECT_EQ(p->getValue(), rows[i].lowest);
            p->setNormalizedValue(1.0f);
            EXPECT_EQ(p->getValue(), rows[i].highest);
            p->setNormalizedValue(held);
        }
        else
        {
            ParameterStepped<float>* stepped = dynamic_cast<ParameterStepped<float>*>(p);
            ASSERT_NE(stepped, nullptr);
            EXPECT_EQ(textOf(p->getFormat()), "%s");
            ASSERT_EQ(stepped->stepNames.getSize(), static_cast<int>(rows[i].steps.size()));
            for (int s = 0; s < stepped->stepNames.getSize(); ++s)
                EXPECT_EQ(textOf(stepped->stepNames[s]), rows[i].steps[s]);
        }
    }
    // What the host shows for some of the default program's values.
    EXPECT_EQ(textOf(app.parameters[4]->getValueText()), "16");
    EXPECT_EQ(textOf(app.parameters[18]->getValueText()), "Off");
    EXPECT_EQ(textOf(app.parameters[19]->getValueText()), "Off");
    EXPECT_EQ(textOf(app.parameters[21]->getValueText()), "ECC88");
    EXPECT_EQ(textOf(app.parameters[0]->getValueText()), "0");
    EXPECT_EQ(textOf(app.parameters[22]->getDisplayText(true)), "0 dB");
}

// After construction: program 0, stereo, tube stage on without oversampling (factor 1, no latency),
// gains 1, everything at 44100 Hz. Every section instance was given the default program's value of
// each of its parameters through the maps, left before right, in the order of the host's indices.
TEST(SolvaneApplication, ConstructionAppliesTheDefaultProgramThroughTheMaps)
{
    StandInSection::log().clear();
    StandInApplication app;
    EXPECT_EQ(app.currentProgram, 0);
    EXPECT_EQ(app.processingMode.load(), 3);
    EXPECT_EQ(app.oversamplingFactor(), 1);
    EXPECT_EQ(app.latency, 0);
    EXPECT_EQ(app.inputGain.load(), 1.0);
    EXPECT_EQ(app.outputGain.load(), 1.0);
    // The editor is built with the application: its first observer, and observed by it.
    ASSERT_NE(app.editor, nullptr);
    ASSERT_EQ(app.observers.items.size, 1);
    EXPECT_EQ(app.observers.items[0], static_cast<Observer*>(app.editor));
    ASSERT_EQ(app.editor->observers.items.size, 1);
    EXPECT_EQ(app.editor->observers.items[0], static_cast<Observer*>(&app));
    EXPECT_EQ(app.vor1eLeft.sampleRate, 44100.0f);
    EXPECT_EQ(app.div3uRight.sampleRate, 44100.0f);
    EXPECT_EQ(app.tubeStageLeft.status, 1);
    EXPECT_EQ(app.tubeStageRight.triodeType, SRPPModeling::ECC88);
    EXPECT_TRUE(atOperatingPoint(app.tubeStageLeft));

    std::vector<std::tuple<const StandInSection*, int, float>> expected;
    for (int i = 1; i <= 19; ++i)
    {
        const StandInSection* left = i <= 9 ? static_cast<StandInSection*>(&app.vor1eLeft)
                                             : i <= 16 ? static_cast<StandInSection*>(&app.rad5Left) : &app.div3uLeft;
        const StandInSection* right = i <= 9 ? static_cast<StandInSection*>(&app.vor1eRight)
                                              : i <= 16 ? static_cast<StandInSection*>(&app.rad5Right) : &app.div3uRight;
        const int local = i <= 9 ? i - 1 : i <= 16 ? i - 10 : i - 17;
        expected.push_back({left, local, defaultProgramValues[i]});
        expected.push_back({right, local, defaultProgramValues[i]});
    }
    std::vector<std::tuple<const StandInSection*, int, float>> seen;
    for (const StandInSection::Call& call : StandInSection::log())
        seen.push_back({call.section, call.index, call.value});
    EXPECT_EQ(seen, expected);
}

// Indices 0, 22, 23 and 24 stay in the application; every other goes to the left and then the right
// instance of its section at its local index; an index of no map changes nothing.
TEST(SolvaneApplication, ParameterChangesReachTheirSection)
{
    StandInApplication app;
    StandInSection::log().clear();
    set(app, 15, 0.3f);
    set(app, 9, 0.8f);
    set(app, 19, 0.1f);
    for (int index : {0, 22, 23, 24, 25, -1, 1000})
        app.setParameter(index, 0.7f);
    ASSERT_EQ(StandInSection::log().size(), 6u);
    const StandInSection* order[6] = {&app.rad5Left, &app.rad5Right, &app.vor1eLeft, &app.vor1eRight, &app.div3uLeft,
                                      &app.div3uRight};
    const int locals[6] = {5, 5, 8, 8, 2, 2};
    const float values[6] = {0.3f, 0.3f, 0.8f, 0.8f, 0.1f, 0.1f};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(StandInSection::log()[i].section, order[i]);
        EXPECT_EQ(StandInSection::log()[i].index, locals[i]);
        EXPECT_EQ(StandInSection::log()[i].value, values[i]);
    }

    // The tube stages take 20 and 21 as their parameters 0 and 1.
    set(app, 21, 0.3f);
    set(app, 20, 0.2f);
    for (SRPPStage* stage : {&app.tubeStageLeft, &app.tubeStageRight})
    {
        EXPECT_EQ(stage->triodeType, SRPPModeling::ECC82);
        EXPECT_EQ(stage->parameters.items[1].value, 0.3f);
        EXPECT_EQ(stage->status, 0);
        EXPECT_EQ(stage->parameters.items[0].value, 0.2f);
    }
}

// A level's gain is 10^(dB/20) of the value its parameter object holds (not the value passed along),
// rounded to single precision: 0 dB exactly 1, +18 dB about 7.94328, -18 dB about 0.125893.
TEST(SolvaneApplication, LevelsComeFromTheParameterObjects)
{
    StandInApplication app;
    app.parameters[0]->setNormalizedValue(1.0f);
    app.setParameter(0, 0.0f);
    EXPECT_NEAR(app.inputGain.load(), 7.943282347242815, 1e-6);
    EXPECT_EQ(app.inputGain.load(), static_cast<double>(static_cast<float>(app.inputGain.load())));
    app.parameters[22]->setNormalizedValue(0.0f);
    app.setParameter(22, 1.0f);
    EXPECT_NEAR(app.outputGain.load(), 0.12589254117941673, 1e-7);
    EXPECT_EQ(app.outputGain.load(), static_cast<double>(static_cast<float>(app.outputGain.load())));
    set(app, 22, 0.5f);
    EXPECT_EQ(app.outputGain.load(), 1.0);
    // A value that is no number leaves the level at 0 dB.
    set(app, 0, static_cast<float>(notANumber));
    EXPECT_EQ(app.inputGain.load(), 1.0);
}

// Routing: "Mono" (below 0.5, NaN included) is mode 1, "Stereo" mode 3, values outside 0..1 taking the
// nearest step.
TEST(SolvaneApplication, RoutingSelectsMonoOrStereo)
{
    StandInApplication app;
    const std::pair<float, int> cases[] = {{0.0f, 1}, {0.49f, 1}, {0.5f, 3}, {1.0f, 3}, {-3.0f, 1},
                                           {7.0f, 3}, {static_cast<float>(notANumber), 1}};
    for (const auto& c : cases)
    {
        set(app, 24, c.first);
        EXPECT_EQ(app.processingMode.load(), c.second) << c.first;
    }
}

// Per channel the chain is input level, RAD-5, VOR-1E, tube stage, DIV-3U, output level. In mono the
// left chain's output goes to both outputs whatever the right input holds, and the right instances
// rest; a copy applies nothing at all.
TEST(SolvaneApplication, TheChainByRouting)
{
    StandInApplication app;
    app.setBlockSize(32);
    set(app, 20, 0.0f); // tube stage off: it passes its input on
    set(app, 0, 0.75f); // +9 dB
    set(app, 22, 0.25f);
    app.rad5Left.gain = app.rad5Right.gain = 2.0;
    app.rad5Left.offset = app.rad5Right.offset = 0.25;
    app.vor1eLeft.gain = app.vor1eRight.gain = 3.0;
    app.vor1eLeft.offset = app.vor1eRight.offset = -0.5;
    app.div3uLeft.gain = app.div3uRight.gain = 0.5;
    app.div3uLeft.offset = app.div3uRight.offset = 1.0;
    const double in = app.inputGain.load(), out = app.outputGain.load();
    auto chain = [&](double x) { return out * (0.5 * (3.0 * (2.0 * (in * x) + 0.25) - 0.5) + 1.0); };

    const std::vector<double> left = sine(32, 0.5, 0.01), right = sine(32, 0.25, 0.03);
    auto stereo = runDoubleBlock(app, left, right);
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_NEAR(stereo.first[i], chain(left[i]), 1e-12);
        EXPECT_NEAR(stereo.second[i], chain(right[i]), 1e-12);
    }

    set(app, 24, 0.0f);
    const int rightBlocks = app.rad5Right.blocks + app.vor1eRight.blocks + app.div3uRight.blocks;
    auto mono = runDoubleBlock(app, left, std::vector<double>(32, notANumber));
    for (int i = 0; i < 32; ++i)
        EXPECT_NEAR(mono.first[i], chain(left[i]), 1e-12);
    EXPECT_EQ(mono.second, mono.first);
    EXPECT_EQ(app.rad5Right.blocks + app.vor1eRight.blocks + app.div3uRight.blocks, rightBlocks);

    app.setProcessingMode(0);
    const int blocks = app.rad5Left.blocks;
    auto copy = runDoubleBlock(app, left, right);
    EXPECT_EQ(copy.first, left);
    EXPECT_EQ(copy.second, right);
    EXPECT_EQ(app.rad5Left.blocks, blocks);
}

// The oversampling states: the factor is 2 only while the tube stage is on and Oversampling is "2x".
// Every change of the tube switch, and every change of the factor while the stage is on, reports the
// latency (the oversampler's at factor 2, else 0); switching on and every change of the factor reset
// both tube stages, switching off does not; an Oversampling change while the stage is off does
// nothing at all, and so does a value in the step the switch or Oversampling stands at already (a
// host re-sending its automation).
TEST(SolvaneApplication, OversamplingStatesAndLatencyReports)
{
    StandInApplication app;
    app.setBlockSize(64);
    EventRecorder host;
    app.addObserver(&host);
    ASSERT_EQ(app.oversampler.latency, 64);

    struct Step
    {
        int index;
        float value;
        int factor;
        std::vector<int> latencies; // reported by this step
        bool resets;
    };
    const Step steps[] = {
        {20, 0.0f, 1, {0}, false},  // off
        {23, 1.0f, 1, {}, false},   // "2x" while off: nothing
        {20, 1.0f, 2, {64}, true},  // on: factor 2 from the stored "2x"
        {20, 0.0f, 1, {0}, false},  // off: back to 1, stages kept
        {20, 1.0f, 2, {64}, true},  // on again
        {20, 1.0f, 2, {}, false},   // on while on: nothing
        {20, 0.6f, 2, {}, false},   // another value of "On": nothing
        {23, 1.0f, 2, {}, false},   // the same step while on: nothing
        {23, 0.8f, 2, {}, false},   // another value of "2x": nothing
        {23, 0.0f, 1, {0}, true},   // "Off" while on
        {23, 0.7f, 2, {64}, true},  // "2x"
        {23, 0.2f, 1, {0}, true},
        {21, 0.3f, 1, {}, false},   // ECC82: its own operating point, not the ECC88's
        {21, 0.9f, 1, {}, true},    // back to the ECC88: its operating point
        {21, 0.95f, 1, {}, false},  // the same tube again: nothing
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(std::to_string(step.index) + " = " + std::to_string(step.value));
        disturb(app.tubeStageLeft);
        disturb(app.tubeStageRight);
        host.events.clear();
        set(app, step.index, step.value);
        EXPECT_EQ(app.oversamplingFactor(), step.factor);
        EXPECT_EQ(latencies(host), step.latencies);
        if (!step.latencies.empty())
        {
            EXPECT_EQ(app.latency, step.latencies.back());
        }
        EXPECT_EQ(atOperatingPoint(app.tubeStageLeft), step.resets);
        EXPECT_EQ(atOperatingPoint(app.tubeStageRight), step.resets);
    }
}

// A value the chain has taken already reaches no section again, whatever its index (hosts re-send their
// automation before every block, and a section given a value would recompute its network and rebuild its
// cascade each time, on the audio thread), and changes no level, routing, factor or tube stage and reports
// nothing.
TEST(SolvaneApplication, AValueTakenAlreadyReachesNoSection)
{
    StandInApplication app;
    app.setBlockSize(64);
    set(app, 23, 1.0f);
    set(app, 0, 0.7f);
    set(app, 24, 0.0f);
    EventRecorder host;
    app.addObserver(&host);
    StandInSection::log().clear();
    disturb(app.tubeStageLeft);
    disturb(app.tubeStageRight);
    const double inputGain = app.inputGain.load();
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 25; ++i)
            set(app, i, app.parameters[i]->getNormalizedValue());
    EXPECT_TRUE(StandInSection::log().empty());
    EXPECT_TRUE(host.events.empty());
    EXPECT_FALSE(atOperatingPoint(app.tubeStageLeft));
    EXPECT_FALSE(atOperatingPoint(app.tubeStageRight));
    EXPECT_EQ(app.inputGain.load(), inputGain);
    EXPECT_EQ(app.processingMode.load(), AudioApplication::kProcessingMono);
    EXPECT_EQ(app.oversamplingFactor(), 2);
}

// At factor 2 the tube stages run at twice the host rate inside the oversampler, also after a new host
// rate: the application's output equals a tube stage at 96 kHz in an oversampler of its own when the
// host runs at 48 kHz (the equaliser sections, stand-ins here, follow the host rate). The peak of an
// impulse's response comes out where the reported latency says.
TEST(SolvaneApplication, TubeStagesRunAtTheOversampledRate)
{
    StandInApplication app;
    set(app, 23, 1.0f);
    app.setSampleRate(48000.0f);
    app.setBlockSize(64);
    EXPECT_EQ(app.vor1eLeft.sampleRate, 48000.0f);
    EXPECT_EQ(app.rad5Right.sampleRate, 48000.0f);
    EXPECT_EQ(app.div3uLeft.sampleRate, 48000.0f);

    SRPPStage reference(44100.0f);
    reference.applyParameter(0, 1.0f);
    reference.applyParameter(1, 1.0f);
    reference.setSampleRate(96000.0f);
    reference.reset();
    FFTConvolutionFIROversampler<double> oversampler(2, oversamplingFilterSpec, 48000.0f);
    oversampler.setBlockSize(64);

    std::vector<double> signal = sine(256, 0.8, 1000.0 / 48000.0);
    std::vector<double> expected = signal;
    void (SRPPStage::*block)(const double*, double*, int) = &SRPPStage::process;
    for (int b = 0; b < 4; ++b)
        oversampler.processOversampled(&reference, block, expected.data() + 64 * b, expected.data() + 64 * b, 64);
    std::vector<double> got;
    for (int b = 0; b < 4; ++b)
    {
        std::vector<double> part(signal.begin() + 64 * b, signal.begin() + 64 * (b + 1));
        auto out = runDoubleBlock(app, part, part);
        got.insert(got.end(), out.first.begin(), out.first.end());
        EXPECT_EQ(out.second, out.first);
    }
    EXPECT_EQ(got, expected);

    StandInApplication impulse;
    set(impulse, 23, 1.0f);
    impulse.setBlockSize(256);
    std::vector<double> click(256, 0.0);
    click[0] = 0.01;
    auto response = runDoubleBlock(impulse, click, click).first;
    int peak = 0;
    for (int i = 1; i < 256; ++i)
        if (std::fabs(response[i]) > std::fabs(response[peak]))
            peak = i;
    EXPECT_EQ(peak, impulse.latency);
    EXPECT_EQ(peak, 64);
}

// A change of factor empties the oversampler's filters: what they held from the last time the factor
// was 2 does not come back when it is 2 again. The next blocks are what a new application gives.
TEST(SolvaneApplication, AChangeOfFactorStartsTheFiltersAfresh)
{
    StandInApplication app;
    set(app, 23, 1.0f);
    app.setBlockSize(64);
    const std::vector<double> signal = sine(64, 0.5, 0.01);
    for (int b = 0; b < 3; ++b)
        runDoubleBlock(app, signal, signal);
    set(app, 23, 0.0f);
    set(app, 23, 1.0f);

    StandInApplication fresh;
    set(fresh, 23, 1.0f);
    fresh.setBlockSize(64);
    for (int b = 0; b < 3; ++b)
    {
        auto next = runDoubleBlock(app, signal, signal);
        auto first = runDoubleBlock(fresh, signal, signal);
        for (int i = 0; i < 64; ++i)
            EXPECT_NEAR(next.first[i], first.first[i], 1e-6) << b << " " << i;
    }
}

// A channel whose output is not finite has its NaN and infinite samples set to 0, and its sections, its
// tube stage and every filter of the oversampler start again from rest; the other channel's sections
// and tube stage keep their state. A NaN that reaches the tube stage is caught too, although the stage
// answers it with its last output: otherwise the filters before the stage would keep it for good and
// the channel would give that one value from then on. Either way the next block of the channel is
// what a new application gives (within the tube stage's Newton tolerance: its predictor starts from the
// last solution before the reset).
TEST(SolvaneApplication, NonFiniteOutputIsRecovered)
{
    for (int channel = 0; channel < 2; ++channel)
        for (bool beforeTube : {true, false})
        {
            SCOPED_TRACE(std::to_string(channel) + (beforeTube ? " before the tube stage" : " after it"));
            StandInApplication app;
            set(app, 23, 1.0f);
            app.setBlockSize(64);
            const std::vector<double> signal = sine(64, 0.5, 0.01);
            for (int b = 0; b < 4; ++b)
                runDoubleBlock(app, signal, signal);

            StandInSection& broken = beforeTube ? (channel == 0 ? static_cast<StandInSection&>(app.vor1eLeft)
                                                                : app.vor1eRight)
                                                : (channel == 0 ? static_cast<StandInSection&>(app.div3uLeft)
                                                                : app.div3uRight);
            broken.offset = notANumber;
            auto out = runDoubleBlock(app, signal, signal);
            broken.offset = 0.0;
            const std::vector<double>& bad = channel == 0 ? out.first : out.second;
            const std::vector<double>& good = channel == 0 ? out.second : out.first;
            for (int i = 0; i < 64; ++i)
            {
                EXPECT_TRUE(std::isfinite(bad[i]));
                EXPECT_NE(good[i], 0.0);
            }
            if (!beforeTube)
            {
                EXPECT_EQ(bad, std::vector<double>(64, 0.0));
            }

            StandInSection* sections[2][3] = {{&app.div3uLeft, &app.rad5Left, &app.vor1eLeft},
                                              {&app.div3uRight, &app.rad5Right, &app.vor1eRight}};
            for (StandInSection* s : sections[channel])
                EXPECT_EQ(s->resets, 1);
            for (StandInSection* s : sections[1 - channel])
                EXPECT_EQ(s->resets, 0);
            SRPPStage& recovered = channel == 0 ? app.tubeStageLeft : app.tubeStageRight;
            SRPPStage& kept = channel == 0 ? app.tubeStageRight : app.tubeStageLeft;
            EXPECT_TRUE(atOperatingPoint(recovered));
            EXPECT_FALSE(atOperatingPoint(kept));

            StandInApplication fresh;
            set(fresh, 23, 1.0f);
            fresh.setBlockSize(64);
            for (int b = 0; b < 3; ++b)
            {
                auto next = runDoubleBlock(app, signal, signal);
                auto first = runDoubleBlock(fresh, signal, signal);
                const std::vector<double>& nextBad = channel == 0 ? next.first : next.second;
                for (int i = 0; i < 64; ++i)
                    EXPECT_NEAR(nextBad[i], first.first[i], 1e-6) << b << " " << i;
            }
        }
}

// Samples that are all finite but too large to sum count as a broken block: nothing is changed, but the
// channel's sections and tube stage start again.
TEST(SolvaneApplication, AnOverflowingSumAlsoResetsTheChannel)
{
    StandInApplication app;
    app.setBlockSize(8);
    set(app, 20, 0.0f);
    app.div3uLeft.offset = 1e308;
    disturb(app.tubeStageLeft);
    auto out = runDoubleBlock(app, std::vector<double>(8, 0.0), std::vector<double>(8, 0.0));
    EXPECT_EQ(out.first, std::vector<double>(8, 1e308));
    EXPECT_EQ(out.second, std::vector<double>(8, 0.0));
    EXPECT_EQ(app.div3uLeft.resets, 1);
    EXPECT_EQ(app.vor1eLeft.resets, 1);
    EXPECT_EQ(app.div3uRight.resets, 0);
    EXPECT_TRUE(atOperatingPoint(app.tubeStageLeft));
}

// The user-interface thread changes the tube stages and the oversampling over and over while the audio
// thread runs blocks: no change meets a block in a tube stage (the sanitizer build would see the freed
// predictor or work buffer in use), and every block is finite.
TEST(SolvaneApplication, TubeChangesNeverMeetABlock)
{
    StandInApplication app;
    app.setBlockSize(64);
    const std::vector<double> signal = sine(64, 0.5, 0.013);
    bool finite = true;
    const int overlapping = testsupport::runAlongside(
        [&](int round) {
            set(app, 21, static_cast<float>(round % 4) * 0.25f);
            set(app, 23, round % 3 == 0 ? 0.0f : 1.0f);
            set(app, 20, round % 7 == 0 ? 0.0f : 1.0f);
        },
        300,
        [&](int) {
            auto out = runDoubleBlock(app, signal, signal);
            for (int i = 0; i < 64; ++i)
                finite = finite && std::isfinite(out.first[i]) && std::isfinite(out.second[i]);
        },
        64);
    EXPECT_GE(overlapping, 64);
    EXPECT_TRUE(finite);
}
