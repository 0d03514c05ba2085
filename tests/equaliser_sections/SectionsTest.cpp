// The section processors: status, pass-through, make-up gain, block and sample forms, reset, parameter
// mapping, DIV-3U's bypass rule, and the processed audio against the networks' analogue responses.

#include "NetworkOracles.h"
#include "equaliser/EqualiserSections.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/HangLimit.h"
#include "tests/support/Noise.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr float kRate = 44100.0f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::vector<double> noise(int n, unsigned seed = 7)
{
    return testsupport::noise(static_cast<std::size_t>(n), seed);
}

template <class Section>
struct Traits;

template <>
struct Traits<RAD5>
{
    using Model = RAD5Filter;
    static constexpr const char* name = "RAD-5";
    static constexpr double gain = 16.277961;
    static std::vector<std::pair<std::string, float>> records()
    {
        return {{"Status", 1.0f},   {"Lo Boost", 0.0f},           {"Mid Cut", 0.0f},           {"Hi Boost", 0.0f},
                {"Lo Boost Frequency", 0.0f}, {"Mid Cut Frequency", 0.0f}, {"Hi Boost Frequency", 0.0f}};
    }
};

template <>
struct Traits<VOR1E>
{
    using Model = VOR1EFilter;
    static constexpr const char* name = "VOR-1E";
    static constexpr double gain = 15.186231;
    static std::vector<std::pair<std::string, float>> records()
    {
        return {{"Status", 1.0f},           {"Hi Boost", 0.0f}, {"Hi Cut", 0.0f},   {"Hi Boost Frequency", 0.0f},
                {"Hi Cut Frequency", 0.0f}, {"Hi Q", 0.0f},     {"Lo Boost", 0.0f}, {"Lo Cut", 0.0f},
                {"Lo Frequency", 0.0f}};
    }
};

template <>
struct Traits<DIV3U>
{
    using Model = DIV3UFilter;
    static constexpr const char* name = "DIV-3U";
    static constexpr double gain = 2.0;
    static std::vector<std::pair<std::string, float>> records()
    {
        return {{"Status", 1.0f}, {"Hi Pass Frequency", 1.0f}, {"Lo Pass Frequency", 0.0f}};
    }
};

// Puts a section on settings where it filters audibly (DIV-3U away from its bypass positions).
template <class Section>
void applyAudibleSettings(Section& s)
{
    const int n = s.parameters.items.getSize();
    for (int i = 1; i < n; ++i)
        s.applyParameter(i, 0.2f + 0.6f * i / n);
}

// Takes the section's pending refactorisation and any fade now.
template <class Section>
void settle(Section& s)
{
    double x = 0.0;
    for (int i = 0; i < 20000 && (s.model.coefficientsChanged || s.model.crossfading); ++i)
        s.model.processAsCascade(&x, &x, 1);
}

template <class Section>
class EqualiserSectionTest : public ::testing::Test
{
};

using SectionTypes = ::testing::Types<RAD5, VOR1E, DIV3U>;
TYPED_TEST_SUITE(EqualiserSectionTest, SectionTypes);

} // namespace

TYPED_TEST(EqualiserSectionTest, ANewSectionProcessesItsModelsInitialSettings)
{
    using T = Traits<TypeParam>;
    TypeParam section(kRate);
    EXPECT_EQ(section.status, 1);
    EXPECT_TRUE(section.name == String(T::name));
    EXPECT_EQ(section.tagB, 0);
    EXPECT_EQ(section.getSampleRate(), 44100.0);
    const auto records = T::records();
    ASSERT_EQ(section.parameters.items.getSize(), static_cast<int>(records.size()));
    for (size_t i = 0; i < records.size(); ++i)
    {
        EXPECT_TRUE(section.parameters.items[i].name == String(records[i].first.c_str())) << records[i].first;
        EXPECT_EQ(section.parameters.items[i].value, records[i].second);
        EXPECT_EQ(section.parameters.items[i].storedValue, records[i].second);
    }
    // The output is the model at its own initial settings (all 0.5) times the make-up gain, not the model at
    // the record defaults.
    typename T::Model model(kRate);
    const std::vector<double> in = noise(300);
    std::vector<double> out(in.size()), expected(in.size());
    section.process(in.data(), out.data(), static_cast<int>(in.size()));
    model.processAsCascade(in.data(), expected.data(), static_cast<int>(in.size()));
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(out[i], expected[i] * T::gain) << i;
}

TYPED_TEST(EqualiserSectionTest, StatusFromTheStatusValue)
{
    struct Case
    {
        float value;
        int status;
    };
    // 0.49 -> 0, from 0.5 -> 1; values outside 0..1 count as their nearest end and NaN as 1, so that the
    // section always writes its output.
    const Case cases[] = {{0.0f, 0}, {0.49f, 0}, {0.5f, 1}, {0.99f, 1}, {1.0f, 1}, {-0.7f, 0}, {1.2f, 1},
                          {1.6f, 1}, {1e30f, 1}, {-std::numeric_limits<float>::infinity(), 0}, {kNaN, 1}};
    for (const Case& c : cases)
    {
        TypeParam section(kRate);
        applyAudibleSettings(section);
        section.applyParameter(0, c.value);
        EXPECT_EQ(section.status, c.status) << c.value;
        if (!std::isnan(c.value))
        {
            EXPECT_EQ(section.parameters.items[0].value, c.value);
        }
        std::vector<double> in = noise(64), out(64, 1234.5);
        section.process(in.data(), out.data(), 64);
        for (double v : out)
            ASSERT_NE(v, 1234.5) << c.value;
    }
}

TYPED_TEST(EqualiserSectionTest, StatusZeroPassesTheInputThroughBitForBit)
{
    TypeParam section(kRate);
    applyAudibleSettings(section);
    section.applyParameter(0, 0.0f);
    const std::vector<double> in = noise(257);
    std::vector<double> out(in.size(), 0.0);
    section.process(in.data(), out.data(), static_cast<int>(in.size()));
    EXPECT_EQ(std::memcmp(out.data(), in.data(), sizeof(double) * in.size()), 0);
    std::vector<double> inPlace = in;
    section.process(inPlace.data(), inPlace.data(), static_cast<int>(in.size()));
    EXPECT_EQ(inPlace, in);
    for (double x : {0.25, -1e300, 7.0})
        EXPECT_EQ(section.process(x), x);
    double one = 0.0;
    section.process(&in[5], &one, 1);
    EXPECT_EQ(one, in[5]);
    // The cascade did not run: the change the constructor left pending is still pending.
    EXPECT_TRUE(section.model.coefficientsChanged);
}

TYPED_TEST(EqualiserSectionTest, ProcessedOutputIsTheCascadeTimesTheMakeUpGain)
{
    using T = Traits<TypeParam>;
    TypeParam section(kRate);
    typename T::Model model(kRate);
    applyAudibleSettings(section);
    for (int i = 1; i < section.parameters.items.getSize(); ++i)
        model.setParameter(i - 1, section.parameters.items[i].value);
    const std::vector<double> in = noise(500);
    // Alternately the one-sample form and a block of one sample.
    for (size_t i = 0; i < in.size(); ++i)
    {
        double y;
        if (i % 2)
            y = section.process(in[i]);
        else
            section.process(&in[i], &y, 1);
        ASSERT_EQ(y, T::gain * model.processAsCascade(in[i])) << i;
    }
}

TYPED_TEST(EqualiserSectionTest, BlockFormEqualsSampleFormAcrossChangesAndFades)
{
    // The same audio and the same parameter changes at the same sample positions, one sample per call and in
    // blocks of several sizes (in place and out of place): identical output, refactorisations and fades
    // included. (The fades are shortened so that each ends before the next change: a change that arrives
    // during a fade waits for its end, which the block form reaches at the end of its block.)
    const std::vector<double> in = noise(4000, 3);
    const size_t changes[] = {900, 1800, 2700};
    auto run = [&](int block, bool inPlace) {
        TypeParam section(kRate);
        section.model.crossfadeLength = 300;
        applyAudibleSettings(section);
        std::vector<double> out(in.size());
        size_t position = 0;
        int change = 0;
        while (position < in.size())
        {
            if (change < 3 && position == changes[change])
            {
                ++change;
                section.applyParameter(1 + change % (section.parameters.items.getSize() - 1), 0.1f * change);
            }
            size_t count = block == 0 ? 1 + position % 37 : static_cast<size_t>(block);
            count = std::min(count, in.size() - position);
            if (change < 3)
                count = std::min(count, changes[change] - position);
            if (count == 1)
                out[position] = section.process(in[position]);
            else if (inPlace)
            {
                std::copy(in.begin() + position, in.begin() + position + count, out.begin() + position);
                section.process(out.data() + position, out.data() + position, static_cast<int>(count));
            }
            else
                section.process(in.data() + position, out.data() + position, static_cast<int>(count));
            position += count;
        }
        return out;
    };
    const std::vector<double> reference = run(1, false);
    for (int block : {7, 64, 900, 0})
        for (bool inPlace : {false, true})
            EXPECT_EQ(run(block, inPlace), reference) << block << " " << inPlace;
}

TYPED_TEST(EqualiserSectionTest, ParametersMapOntoTheModelsSettings)
{
    using T = Traits<TypeParam>;
    TypeParam section(kRate);
    typename T::Model model(kRate);
    const int n = section.parameters.items.getSize();
    for (int i = 1; i < n; ++i)
    {
        const float value = 0.07f + 0.11f * i;
        section.applyParameter(i, value);
        model.setParameter(i - 1, value);
        EXPECT_EQ(section.parameters.items[i].value, value);
    }
    for (int k = 0; k < n - 1; ++k)
        EXPECT_EQ(section.model.parameters[k], model.parameters[k]) << k;
    for (int k = 0; k <= section.model.transferFunction.order; ++k)
        EXPECT_EQ(section.model.transferFunction.analogDen[k], model.transferFunction.analogDen[k]);

    // Outside the table nothing is written.
    const std::vector<double> before(section.model.transferFunction.analogDen,
                                     section.model.transferFunction.analogDen + section.model.transferFunction.order + 1);
    section.model.coefficientsChanged = false;
    for (int index : {-1, n, n + 5})
        section.applyParameter(index, 0.9f);
    EXPECT_FALSE(section.model.coefficientsChanged);
    EXPECT_EQ(section.status, 1);
    for (int k = 0; k <= section.model.transferFunction.order; ++k)
        EXPECT_EQ(section.model.transferFunction.analogDen[k], before[k]);
}

TYPED_TEST(EqualiserSectionTest, TheParametricSideWritesRecordsOnly)
{
    TypeParam section(kRate);
    section.model.coefficientsChanged = false;
    section.setParameter(0, 0.0f);
    section.setParameter(1, 0.9f);
    section.setParameter(String("Status"), 0.1f);
    EXPECT_EQ(section.parameters.items[0].value, 0.1f);
    EXPECT_EQ(section.parameters.items[1].value, 0.9f);
    section.store();
    section.revert(true);
    EXPECT_EQ(section.status, 1);
    EXPECT_FALSE(section.model.coefficientsChanged);
    EXPECT_EQ(section.model.parameters[0], 0.5f);
}

TYPED_TEST(EqualiserSectionTest, ResetClearsBothCascadesAndKeepsTheRest)
{
    TypeParam section(kRate);
    applyAudibleSettings(section);
    std::vector<double> block = noise(2000);
    section.process(block.data(), block.data(), 1000);
    // A change, so that a fade runs and both cascades hold state.
    section.applyParameter(1, 0.95f);
    section.process(block.data() + 1000, block.data() + 1000, 64);
    const bool fading = section.model.crossfading;
    const double position = section.model.crossfadePosition;
    section.applyParameter(0, 0.0f);
    section.model.coefficientsChanged = true;
    section.reset();
    for (auto* cascade : {&section.model.filters, &section.model.previousFilters})
        for (int i = 0; i < cascade->getSize(); ++i)
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_EQ((*cascade)[i]->xHistory[k], 0.0);
                EXPECT_EQ((*cascade)[i]->yHistory[k], 0.0);
            }
    EXPECT_EQ(section.status, 0);
    EXPECT_TRUE(section.model.coefficientsChanged);
    EXPECT_EQ(section.model.crossfading, fading);
    EXPECT_EQ(section.model.crossfadePosition, position);
}

TYPED_TEST(EqualiserSectionTest, ASettingChangeWhileSwitchedOffIsTakenUpWhenSwitchedOn)
{
    using T = Traits<TypeParam>;
    TypeParam section(kRate);
    applyAudibleSettings(section);
    settle(section);
    section.applyParameter(0, 0.0f);
    section.applyParameter(1, 0.9f);
    EXPECT_TRUE(section.model.coefficientsChanged);
    std::vector<double> in = noise(128), out(128);
    section.process(in.data(), out.data(), 128);
    EXPECT_TRUE(section.model.coefficientsChanged);
    section.applyParameter(0, 1.0f);
    // A block of no samples writes nothing, but takes the pending change.
    section.process(in.data(), nullptr, 0);
    EXPECT_FALSE(section.model.coefficientsChanged);

    // After a reset the switched-on section starts from silence: the same as a fresh section with the same
    // settings, settled and reset.
    section.applyParameter(0, 0.0f);
    section.reset();
    section.applyParameter(0, 1.0f);
    settle(section);
    section.reset();
    TypeParam fresh(kRate);
    applyAudibleSettings(fresh);
    fresh.applyParameter(1, 0.9f);
    settle(fresh);
    fresh.reset();
    std::vector<double> a(128), b(128);
    section.process(in.data(), a.data(), 128);
    fresh.process(in.data(), b.data(), 128);
    for (int i = 0; i < 128; ++i)
        EXPECT_NEAR(a[i], b[i], 1e-12 * T::gain) << i;
}

TYPED_TEST(EqualiserSectionTest, RateChangesReachTheModel)
{
    TypeParam section(kRate);
    settle(section);
    section.setSampleRate(96000.0f);
    EXPECT_EQ(section.getSampleRate(), 96000.0);
    EXPECT_EQ(section.model.sampleRate, 96000.0f);
    EXPECT_TRUE(section.model.coefficientsChanged);
    std::vector<double> in = noise(16), out(16);
    section.process(in.data(), out.data(), 16);
    EXPECT_FALSE(section.model.coefficientsChanged);
}

TYPED_TEST(EqualiserSectionTest, SteadyProcessingRebuildsAndFadesDoNotAllocate)
{
    TypeParam section(kRate);
    applyAudibleSettings(section);
    std::vector<double> block = noise(512);
    section.process(block.data(), block.data(), 512);
    settle(section);
    {
        testsupport::AllocationScope scope;
        for (int i = 0; i < 10; ++i)
            section.process(block.data(), block.data(), 512);
        section.reset();
        EXPECT_EQ(scope.allocations(), 0u);
    }
    section.applyParameter(1, 0.99f);
    testsupport::AllocationScope scope;
    section.process(block.data(), block.data(), 1); // the rebuild
    for (int i = 0; i < 10; ++i)
        section.process(block.data(), block.data(), 512);
    EXPECT_EQ(scope.allocations(), 0u);
}

TYPED_TEST(EqualiserSectionTest, ParameterChangesFromAnotherThreadWhileProcessing)
{
    // The user-interface thread moves every control and the status while the audio thread processes; the
    // output stays finite and the section ends on the last settings. The changes go on until there have been
    // 3000 of them and the audio thread has run 300 blocks (the limit only stops a hang).
    TypeParam section(kRate);
    std::atomic<bool> done{false};
    std::atomic<long> blocks{0};
    const int n = section.parameters.items.getSize();
    testsupport::HangLimit limit;
    std::thread ui([&]() {
        for (int i = 0; (i < 3000 || blocks < 300) && !limit.reached(); ++i)
        {
            section.applyParameter(i % n, static_cast<float>((i * 37) % 100) / 100.0f);
            if (i % 8 == 0)
                std::this_thread::yield();
        }
        applyAudibleSettings(section);
        section.applyParameter(0, 1.0f);
        done = true;
    });
    const std::vector<double> input = noise(64 * 64);
    std::vector<double> block(64);
    bool finite = true;
    while (!done)
    {
        section.process(input.data() + 64 * (blocks % 64), block.data(), 64);
        for (double v : block)
            finite = finite && std::isfinite(v);
        ++blocks;
    }
    EXPECT_TRUE(finite);
    ui.join();
    EXPECT_FALSE(limit.wasReached()) << blocks << " blocks";
    EXPECT_EQ(section.status, 1);
    TypeParam reference(kRate);
    applyAudibleSettings(reference);
    for (int k = 0; k < section.model.transferFunction.order + 1; ++k)
        EXPECT_EQ(section.model.transferFunction.analogDen[k], reference.model.transferFunction.analogDen[k]);
}

TEST(RAD5Section, AChangeDuringItsFadeWaitsForTheFadesEnd)
{
    // RAD-5 fades over 8820 samples; a change that arrives meanwhile is taken by the first block after the fade.
    RAD5 section(kRate);
    applyAudibleSettings(section);
    settle(section);
    section.applyParameter(5, 0.95f); // the mid resonance moves: a fade
    std::vector<double> block = noise(441);
    section.process(block.data(), block.data(), 441);
    ASSERT_TRUE(section.model.crossfading);
    section.applyParameter(1, 0.9f);
    int blocks = 1;
    while (section.model.crossfading)
    {
        EXPECT_TRUE(section.model.coefficientsChanged);
        block = noise(441, static_cast<unsigned>(blocks));
        section.process(block.data(), block.data(), 441);
        ++blocks;
    }
    // 8820 steps of 1/8820 (plus one where their rounded sum falls short of 1).
    EXPECT_GE(blocks * 441, 8820);
    EXPECT_LE(blocks * 441, 8820 + 441);
    EXPECT_TRUE(section.model.coefficientsChanged);
    section.process(block.data(), block.data(), 441);
    EXPECT_FALSE(section.model.coefficientsChanged);
}

// ---- DIV-3U's bypass rule --------------------------------------------------------------------------------------

TEST(DIV3USection, BothSelectorsOffPassTheInputThroughWhateverStatusSays)
{
    DIV3U section(kRate);
    section.applyParameter(1, 0.0f); // Hi Pass "Off"
    section.applyParameter(2, 1.0f); // Lo Pass "Off"
    EXPECT_EQ(section.status, 0);
    const std::vector<double> in = noise(100);
    std::vector<double> out(100);
    section.process(in.data(), out.data(), 100);
    EXPECT_EQ(out, in);

    // Status 1 is stored but the section stays bypassed.
    section.applyParameter(0, 1.0f);
    EXPECT_EQ(section.parameters.items[0].value, 1.0f);
    EXPECT_EQ(section.status, 0);
    // A move within the same step re-evaluates nothing new.
    section.applyParameter(2, 0.97f);
    EXPECT_EQ(section.status, 0);
    // Either selector off "Off" brings processing back, from the "Status" record.
    section.applyParameter(1, 0.1f);
    EXPECT_EQ(section.status, 1);
    section.applyParameter(1, 0.0f);
    EXPECT_EQ(section.status, 0);
    section.applyParameter(2, 0.5f);
    EXPECT_EQ(section.status, 1);

    // With "Status" at 0, leaving "Off" gives status 0, and a move within a step re-reads the record.
    section.applyParameter(0, 0.2f);
    EXPECT_EQ(section.status, 0);
    section.parameters.items[0].value = 0.8f; // the record changed behind the section's back
    section.applyParameter(2, 0.51f);          // same low-pass step
    EXPECT_EQ(section.status, 1);
}

// ---- The processed audio against the networks ---------------------------------------------------------------

namespace {

// Steady-state gain of a section at hz, measured on a sine after its transient has died away, over a window of
// fs/10 samples (a whole number of periods for the frequencies used here).
template <class Section>
double measuredGain(Section& section, double hz, double fs)
{
    const long settleSamples = static_cast<long>(fs); // 1 s
    const long measureSamples = static_cast<long>(fs / 10);
    std::vector<double> in(512), out(512);
    double sumInSquares = 0.0, sumOutSquares = 0.0;
    for (long start = 0; start < settleSamples + measureSamples; start += 512)
    {
        for (int i = 0; i < 512; ++i)
            in[i] = std::sin(2.0 * M_PI * hz * static_cast<double>(start + i) / fs);
        section.process(in.data(), out.data(), 512);
        for (int i = 0; i < 512; ++i)
            if (start + i >= settleSamples && start + i < settleSamples + measureSamples)
            {
                sumInSquares += in[i] * in[i];
                sumOutSquares += out[i] * out[i];
            }
    }
    return std::sqrt(sumOutSquares / sumInSquares);
}

// The gain a section's cascade has at hz by its coefficients.
template <class Section>
double cascadeGain(const Section& section, double hz, double fs)
{
    const testsupport::Complex zInverse = std::polar(1.0, -2.0 * M_PI * hz / fs);
    testsupport::Complex h = 1.0;
    for (int i = 0; i < section.model.filters.getSize(); ++i)
    {
        const TBaseFilter<double>& f = *section.model.filters[i];
        h *= testsupport::polynomialAt(f.digitalNum, f.order, zInverse) /
             testsupport::polynomialAt(f.digitalDen, f.order, zInverse);
    }
    return std::abs(h);
}

// The measured gain is the cascade's times the make-up gain (the audio path adds nothing), and within 0.1 dB of
// the network's times the make-up gain (the cascade follows the network).
template <class Section>
void expectGain(Section& section, double hz, double fs, double expected)
{
    const double measured = measuredGain(section, hz, fs);
    EXPECT_NEAR(20 * std::log10(measured / (cascadeGain(section, hz, fs) * section.makeUpGain)), 0.0, 0.001) << hz;
    EXPECT_NEAR(20 * std::log10(measured / expected), 0.0, 0.1) << hz;
}

} // namespace

TEST(EqualiserSectionAudio, SinesComeOutAtTheNetworksGainTimesTheMakeUpGain)
{
    // A few settings per section at 48 kHz; sines well below the warping-dominated top of the band, where the
    // digital sections follow the network within a few hundredths of a dB.
    const double fs = 48000.0;
    const double frequencies[] = {60.0, 440.0, 2500.0};
    for (double hz : frequencies)
    {
        {
            RAD5 section(static_cast<float>(fs));
            section.setSampleRate(static_cast<float>(fs));
            section.applyParameter(1, 0.8f);
            section.applyParameter(2, 0.3f);
            section.applyParameter(5, 0.35f);
            const std::array<double, 6> s = {section.model.parameters[0], section.model.parameters[1],
                                             section.model.parameters[2], section.model.parameters[3],
                                             section.model.parameters[4], section.model.parameters[5]};
            const double expected = std::abs(oracle::rad5Circuit(oracle::rad5Values(s)).voltageAtHz("out", hz)) * 16.277961;
            expectGain(section, hz, fs, expected);
        }
        {
            VOR1E section(static_cast<float>(fs));
            section.setSampleRate(static_cast<float>(fs));
            section.applyParameter(1, 0.7f);
            section.applyParameter(6, 0.6f);
            section.applyParameter(8, 0.4f);
            std::array<double, 8> s;
            for (int i = 0; i < 8; ++i)
                s[i] = section.model.parameters[i];
            const double expected = std::abs(oracle::vor1eCircuit(oracle::vor1eValues(s)).voltageAtHz("out", hz)) * 15.186231;
            expectGain(section, hz, fs, expected);
        }
        {
            DIV3U section(static_cast<float>(fs));
            section.setSampleRate(static_cast<float>(fs));
            section.applyParameter(1, 0.0f);  // high-pass out
            section.applyParameter(2, 0.75f); // low-pass step 8, 12.6 kHz
            const double expected = std::abs(oracle::div3uCircuit(oracle::div3uValues(section.model.parameters[0], section.model.parameters[1], true)).voltageAtHz("out", hz)) * 2.0;
            expectGain(section, hz, fs, expected);
        }
    }
}

TEST(EqualiserSectionAudio, FlatSettingsPassAtUnity)
{
    // RAD-5 with every setting at its low end and DIV-3U with its widest band are flat at the network's
    // passband level, which the make-up gain brings to unity; VOR-1E's flat level (-23.79 dB) ends 0.16 dB
    // below unity.
    RAD5 rad5(kRate);
    for (int i = 1; i < 7; ++i)
        rad5.applyParameter(i, 0.0f);
    DIV3U div3u(kRate);
    div3u.applyParameter(1, 0.1f); // high-pass step 1, 50 Hz
    div3u.applyParameter(2, 0.95f); // low-pass step 10
    VOR1E vor1e(kRate);
    for (int i = 1; i < 9; ++i)
        vor1e.applyParameter(i, 0.0f);
    vor1e.applyParameter(5, 0.5f);
    for (double hz : {1000.0, 5000.0})
    {
        EXPECT_NEAR(20 * std::log10(measuredGain(rad5, hz, kRate)), 0.0, 0.03) << hz;
        EXPECT_NEAR(20 * std::log10(measuredGain(div3u, hz, kRate)), 0.0, 0.03) << hz;
        EXPECT_NEAR(20 * std::log10(measuredGain(vor1e, hz, kRate)), -0.16, 0.14) << hz;
    }
}
