#include "equaliser/SRPPStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "tests/equaliser_srpp/NewtonIterations.h"
#include "tests/equaliser_srpp/SRPPReference.h"
#include "tests/pedals_support/TestSignals.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Noise.h"

namespace {

using PedalTestSignals::sine;

const char* const typeNames[4] = {"ECC81", "ECC82", "ECC83", "ECC88"};
// Each type's level after the circuit, in dB.
const double typeLevels[4] = {-2.0, 6.5, 2.1, -4.0};
const double notANumber = std::numeric_limits<double>::quiet_NaN();
const float notANumberF = std::numeric_limits<float>::quiet_NaN();
const float infinityF = std::numeric_limits<float>::infinity();

std::string text(const String& s)
{
    return s.text == nullptr ? std::string() : std::string(s.text->data);
}

// A stage with a tube type chosen (so at its operating point) and its circuit at rate fs.
SRPPStage stageWith(int type, double fs = 44100.0)
{
    SRPPStage stage(static_cast<float>(fs));
    stage.setSampleRate(float(fs));
    stage.applyParameter(1, 0.25f * float(type) + 0.1f);
    return stage;
}

std::vector<double> processed(SRPPStage& stage, std::vector<double> x)
{
    std::vector<double> y(x.size());
    stage.process(x.data(), y.data(), int(x.size()));
    return y;
}

} // namespace

TEST(SRPPStage, AfterConstruction)
{
    SRPPStage stage(96000.0f);
    EXPECT_EQ(text(stage.name), "VOR-1E Tube Stage");
    EXPECT_EQ(stage.tagB, 0);
    EXPECT_EQ(stage.getSampleRate(), 96000.0);
    ASSERT_EQ(stage.parameters.items.getSize(), 2);
    EXPECT_EQ(text(stage.parameters.items[0].name), "Status");
    EXPECT_EQ(text(stage.parameters.items[1].name), "Triode Type");
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(stage.parameters.items[i].value, 1.0f);
        EXPECT_EQ(stage.parameters.items[i].storedValue, 1.0f);
    }
    EXPECT_EQ(stage.status, 1);
    EXPECT_EQ(stage.triodeType, SRPPModeling::ECC88);
    EXPECT_EQ(stage.outputFactor, -std::pow(10.0, -4.0 / 20.0));
    EXPECT_EQ(stage.circuit.getState(), (std::array<double, 4>{0.0, 0.0, 0.0, 0.0}));

    // The circuit is switched on from 0 V at 44100 Hz whatever the stage's rate: the same as the circuit
    // solved independently from rest at 44100 Hz.
    srppreference::TransientReference reference(SRPPModeling::ECC88, 44100.0, {0, 0, 0, 0});
    for (int n = 0; n < 200; ++n)
    {
        const double y = stage.process(0.0);
        ASSERT_NEAR(y, -std::pow(10.0, -4.0 / 20.0) * double(reference.process(0.0)), 1e-6) << n;
    }
    // Charging Cb and Cc from rest swings the output by tens of volts.
    EXPECT_GT(std::fabs(stage.circuit.getState()[2]), 10.0);

    // A new rate goes to the circuit alone; the frame keeps the constructor's.
    stage.setSampleRate(48000.0f);
    EXPECT_EQ(stage.getSampleRate(), 96000.0);
}

// "Triode Type": quarters of 0..1 select ECC81, ECC82, ECC83 and ECC88, and choosing a type puts the circuit
// at that type's operating point with its output level. Values outside 0..1 and NaN are held to 0..1 (NaN
// as 0) instead of indexing past the four types.
TEST(SRPPStage, TriodeTypeValues)
{
    const struct
    {
        float value;
        int type;
    } cases[] = {{0.0f, 0},    {0.2499f, 0}, {0.25f, 1}, {0.4999f, 1}, {0.5f, 2}, {0.7499f, 2},
                 {0.75f, 3},   {1.0f, 3},    {-0.5f, 0}, {1.5f, 3},    {2.0f, 3}, {notANumberF, 0},
                 {-infinityF, 0},   {infinityF, 3},    {1e9f, 3},  {-1e9f, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "value " << c.value);
        SRPPStage stage(44100.0f);
        stage.applyParameter(1, c.value);
        EXPECT_EQ(stage.triodeType, c.type);
        EXPECT_TRUE(stage.parameters.items[1].value == c.value || std::isnan(c.value));
        EXPECT_NEAR(stage.outputFactor, -std::pow(10.0, typeLevels[c.type] / 20.0), 1e-15);
        const std::array<srppreference::Real, 4> op = srppreference::operatingPoint(c.type);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(stage.circuit.getState()[i], double(op[i]), 1e-5);
        EXPECT_EQ(stage.circuit.model, SRPPModeling::tubeType(c.type).model);
    }
    SRPPStage stage(44100.0f);
    for (int type : {-3, 7})
    {
        stage.setTriodeType(type);
        EXPECT_EQ(stage.triodeType, type < 0 ? 0 : 3);
    }
}

// "Status": from 0.5 the stage processes; below it, and with NaN, it passes its input through untouched and
// leaves the circuit as it was. A status that only values outside 0..1 give passes the input through too.
TEST(SRPPStage, StatusValues)
{
    const struct
    {
        float value;
        int status;
    } cases[] = {{0.0f, 0}, {0.4999f, 0}, {0.5f, 1}, {0.99f, 1}, {1.0f, 1},
                 {1.5f, 2}, {-0.6f, -1}, {notANumberF, 0}, {infinityF, 1999999}, {-infinityF, -2000000}};
    const std::vector<double> x = testsupport::noise(257, 5);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "value " << c.value);
        SRPPStage stage = stageWith(SRPPModeling::ECC83);
        stage.applyParameter(0, c.value);
        EXPECT_EQ(stage.status, c.status);
        if (c.status == 1)
            continue;
        const std::array<double, 4> state = stage.circuit.getState();
        std::vector<double> in = x, out(x.size(), 7.0);
        stage.process(in.data(), out.data(), int(in.size()));
        EXPECT_EQ(out, x);
        EXPECT_EQ(in, x);
        stage.process(in.data(), in.data(), int(in.size()));
        EXPECT_EQ(in, x);
        EXPECT_EQ(stage.process(0.3), 0.3);
        EXPECT_EQ(stage.circuit.getState(), state);
    }
    // An index other than 0 and 1 changes nothing.
    SRPPStage stage = stageWith(SRPPModeling::ECC81);
    stage.applyParameter(2, 0.0f);
    stage.applyParameter(-1, 0.0f);
    EXPECT_EQ(stage.status, 1);
    EXPECT_EQ(stage.triodeType, 0);
}

// Status 0 keeps the circuit where it was; processing resumes from there.
TEST(SRPPStage, StatusZeroHoldsTheCircuit)
{
    const std::vector<double> x = sine(0.8, 330.0, 44100.0, 600);
    SRPPStage held = stageWith(SRPPModeling::ECC82), straight = stageWith(SRPPModeling::ECC82);
    std::vector<double> a(x.begin(), x.begin() + 300), b(x.begin() + 300, x.end());
    const std::vector<double> first = processed(held, a);
    held.applyParameter(0, 0.0f);
    processed(held, testsupport::noise(100, 9));
    held.applyParameter(0, 1.0f);
    const std::vector<double> second = processed(held, b);
    EXPECT_EQ(first, processed(straight, a));
    EXPECT_EQ(second, processed(straight, b));
}

// The stage's small-signal gain: audio scaled by 0.065849 into the grid, the circuit's gain, and the type's
// level with the circuit's inversion undone, so the output is in phase with the input. Expected from the
// linearised circuit.
TEST(SRPPStage, SmallSignalGainAndPolarity)
{
    for (int type = 0; type < 4; ++type)
    {
        SCOPED_TRACE(typeNames[type]);
        const double fs = 88200.0, f = 1000.0;
        SRPPStage stage = stageWith(type, fs);
        const std::complex<double> measured = PedalTestSignals::measureGain(
            [&](double x) { return stage.process(x); }, 0.01, f, fs, std::size_t(1.5 * fs), std::size_t(fs / 10));
        const std::complex<double> circuit =
            srppreference::linearisedCircuit(type).voltageAtHz("out", srppreference::warpedFrequency(f, fs));
        const std::complex<double> expected = -0.065849 * std::pow(10.0, typeLevels[type] / 20.0) * circuit;
        EXPECT_NEAR(std::abs(measured / expected), 1.0, 1e-3);
        EXPECT_NEAR(std::arg(measured / expected), 0.0, 1e-3);
        EXPECT_GT(measured.real(), 0.0);
        EXPECT_LT(std::fabs(std::arg(measured)), 0.05);
        std::printf("%s: stage gain at 1 kHz %.3f dB\n", typeNames[type], 20.0 * std::log10(std::abs(measured)));
    }
}

// The signal path: audio times 0.065849 into the lower grid, the circuit, and the circuit's output times the
// negated level of the type.
TEST(SRPPStage, SignalPath)
{
    const std::vector<double> x = PedalTestSignals::guitarNotes(2.0, 88200.0, 1000);
    for (int type = 0; type < 4; ++type)
    {
        SCOPED_TRACE(typeNames[type]);
        SRPPStage stage = stageWith(type, 88200.0);
        SRPPCircuitModel circuit(SRPPModeling::tubeType(type).model, SRPPModeling::createPredictor(type),
                                 SRPPComponents(), 88200.0);
        circuit.setState(SRPPModeling::tubeType(type).initialState);
        const double factor = -std::pow(10.0, typeLevels[type] / 20.0);
        const std::vector<double> y = processed(stage, x);
        for (std::size_t n = 0; n < x.size(); ++n)
            ASSERT_NEAR(y[n], circuit.process(x[n] * 0.065849) * factor, 1e-14 * std::fabs(y[n])) << n;
    }
}

// One block, sample by sample, uneven splits, in place or not: the same output, bit for bit. The input block
// stays as it was when the output is another buffer.
TEST(SRPPStage, BlockingAndInPlace)
{
    const std::vector<double> x = sine(2.0, 220.0, 88200.0, 2000);
    for (int type = 0; type < 4; ++type)
    {
        SCOPED_TRACE(typeNames[type]);
        SRPPStage whole = stageWith(type, 88200.0);
        std::vector<double> in = x;
        const std::vector<double> reference = processed(whole, in);
        EXPECT_EQ(in, x);

        SRPPStage inPlace = stageWith(type, 88200.0);
        std::vector<double> buffer = x;
        int start = 0;
        for (int length : {1, 0, 7, 64, 333, 1})
        {
            inPlace.process(buffer.data() + start, buffer.data() + start, length);
            start += length;
        }
        inPlace.process(buffer.data() + start, buffer.data() + start, int(x.size()) - start);
        EXPECT_EQ(buffer, reference);

        SRPPStage single = stageWith(type, 88200.0);
        for (std::size_t n = 0; n < x.size(); ++n)
            ASSERT_EQ(single.process(x[n]), reference[n]) << n;
    }
}

// Choosing a type again, even the same one, puts the circuit at the operating point with a fresh predictor:
// from there it runs as a stage that never played. reset() moves the circuit to the operating point too,
// also while the stage passes its input through.
TEST(SRPPStage, TypeChoiceAndResetStartFromTheOperatingPoint)
{
    const std::vector<double> x = PedalTestSignals::guitarNotes(3.0, 88200.0, 3000);
    for (int type = 0; type < 4; ++type)
    {
        SCOPED_TRACE(typeNames[type]);
        SRPPStage played = stageWith(type, 88200.0);
        processed(played, x);
        played.applyParameter(1, 0.25f * float(type) + 0.1f);
        SRPPStage fresh = stageWith(type, 88200.0);
        EXPECT_EQ(processed(played, x), processed(fresh, x));

        played.applyParameter(0, 0.0f);
        played.reset();
        const double* op = SRPPModeling::tubeType(type).initialState;
        EXPECT_EQ(played.circuit.getState(), (std::array<double, 4>{op[0], op[1], op[2], op[3]}));
        EXPECT_EQ(played.triodeType, type);
        // The predictor is kept: the first guess after a reset still extrapolates from the last solution,
        // and the output follows the circuit all the same.
        played.applyParameter(0, 1.0f);
        srppreference::TransientReference reference(type, 88200.0, srppreference::operatingPoint(type));
        for (int n = 0; n < 500; ++n)
            ASSERT_NEAR(played.process(x[n]),
                        -std::pow(10.0, typeLevels[type] / 20.0) * double(reference.process(0.065849 * x[n])), 1e-3);
    }
}

// A change of type (which a host may make from its processing thread) allocates nothing, whatever the types
// before it, and the stage then runs as one built with the new type.
TEST(SRPPStage, TypeChangesAllocateNothingAndStartAfresh)
{
    const std::vector<double> x = PedalTestSignals::guitarNotes(3.0, 88200.0, 1500);
    SRPPStage played = stageWith(SRPPModeling::ECC88, 88200.0);
    processed(played, x);
    for (int type : {0, 2, 2, 1, 3, 0, 1})
    {
        SCOPED_TRACE(typeNames[type]);
        {
            testsupport::AllocationScope scope;
            played.applyParameter(1, 0.25f * float(type) + 0.1f);
            EXPECT_EQ(scope.allocations(), 0u);
        }
        SRPPStage fresh = stageWith(type, 88200.0);
        EXPECT_EQ(processed(played, x), processed(fresh, x));
    }
}

// NaN and infinite samples do not spoil the samples after them.
TEST(SRPPStage, NonFiniteSamplesDoNotSpoilTheRest)
{
    const std::vector<double> x = sine(1.0, 500.0, 44100.0, 600);
    for (double bad : {notANumber, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
    {
        SCOPED_TRACE(bad);
        SRPPStage hit = stageWith(SRPPModeling::ECC88), clean = stageWith(SRPPModeling::ECC88);
        std::vector<double> in = x;
        in[100] = bad;
        const std::vector<double> y = processed(hit, in);
        std::vector<double> skipped = x;
        skipped.erase(skipped.begin() + 100);
        const std::vector<double> expected = processed(clean, skipped);
        for (std::size_t n = 0; n < y.size(); ++n)
        {
            ASSERT_TRUE(std::isfinite(y[n])) << n;
            if (n != 100)
            {
                ASSERT_NEAR(y[n], expected[n < 100 ? n : n - 1], 1e-6) << n;
            }
        }
        EXPECT_EQ(y[100], y[99]);
    }
}

// Every sample whose grid voltage lies beyond the supply drives the grid to the supply: an absurd sample
// sounds as one just beyond it, loud but within what the supply can give at the output (250 V times the
// type's gain), and so does everything after it.
TEST(SRPPStage, SamplesBeyondTheSupplyDriveTheGridToIt)
{
    const std::vector<double> x = sine(1.0, 500.0, 44100.0, 600);
    const double justBeyond = 251.0 / SRPPStage::inputScale;
    for (int type = 0; type < 4; ++type)
        for (double sign : {1.0, -1.0})
        {
            SCOPED_TRACE(std::string(typeNames[type]) + (sign > 0 ? " +" : " -"));
            SRPPStage absurd = stageWith(type), beyond = stageWith(type);
            std::vector<double> in = x;
            in[100] = sign * 1e308;
            const std::vector<double> y = processed(absurd, in);
            in[100] = sign * justBeyond;
            EXPECT_EQ(y, processed(beyond, in));
            EXPECT_GT(std::fabs(y[100]), 10.0);
            const double reach = 250.0 * SRPPModeling::tubeType(type).model->outputGain;
            for (std::size_t n = 0; n < y.size(); ++n)
                ASSERT_LE(std::fabs(y[n]), reach) << n;
        }
}

TEST(SRPPStage, ProcessingAllocatesNothing)
{
    const std::vector<double> x = PedalTestSignals::guitarNotes(2.0, 88200.0, 512);
    for (int type = 0; type < 4; ++type)
    {
        SRPPStage stage = stageWith(type, 88200.0);
        std::vector<double> in = x, out(x.size());
        testsupport::AllocationScope scope;
        stage.process(in.data(), out.data(), int(in.size()));
        stage.process(out.data(), out.data(), int(in.size()));
        stage.process(0.1);
        stage.reset();
        stage.applyParameter(0, 0.0f);
        stage.process(in.data(), out.data(), int(in.size()));
        stage.setSampleRate(44100.0f);
        EXPECT_EQ(scope.allocations(), 0u) << typeNames[type];
    }
}

// Newton iterations per sample for each tube type at the base and the oversampled rate, on a sine, on noise
// and on a hot signal (audio levels after the stage's input scale): the histogram, its mean and maximum.
TEST(SRPPStage, IterationsPerSample)
{
    for (double fs : {44100.0, 88200.0})
    {
        const std::size_t n = std::size_t(fs / 4);
        const struct
        {
            const char* name;
            std::vector<double> audio;
            double worstMean;
        } signals[] = {
            {"sine 0 dBFS 1 kHz", sine(1.0, 1000.0, fs, n), 3.5},
            {"noise 0 dBFS", testsupport::noise(n, 17), 3.5},
            {"guitar +12 dBFS", PedalTestSignals::guitarNotes(4.0, fs, n), 3.0},
            {"guitar +24 dBFS", PedalTestSignals::guitarNotes(16.0, fs, n), 4.0},
        };
        for (const auto& signal : signals)
            for (int type = 0; type < 4; ++type)
            {
                std::vector<double> grid = signal.audio;
                for (double& v : grid)
                    v *= SRPPStage::inputScale;
                srppreference::CountedCircuit counted(type, fs);
                const srppreference::IterationHistogram h = counted.run(grid);
                std::string bars;
                for (const auto& bin : h.samplesByCount)
                    bars += " " + std::to_string(bin.first) + ":" + std::to_string(bin.second);
                std::printf("%-18s %s at %6.0f Hz: mean %.3f max %d |%s\n", signal.name, typeNames[type], fs, h.mean,
                            h.largest, bars.c_str());
                const std::string key = std::string(typeNames[type]) + "_" + std::to_string(int(fs)) + "_" +
                                        std::string(signal.name).substr(0, signal.name[0] == 'g' ? 10 : 5);
                testing::Test::RecordProperty(key + "_mean", testing::PrintToString(h.mean));
                testing::Test::RecordProperty(key + "_max", h.largest);
                EXPECT_GE(h.samplesByCount.begin()->first, 1);
                EXPECT_LT(h.mean, signal.worstMean);
                EXPECT_LT(h.largest, 10);
            }
    }
}
