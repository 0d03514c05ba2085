// The three network models: their coefficient arrays against reference arrays worked out for given settings,
// against the nodal solver's response of the schematic, and the analogue responses at the quoted dB points;
// how settings are stored, stepped, interlocked and when a change reaches the factorizer.

#include "NetworkOracles.h"
#include "equaliser/DIV3UFilter.h"
#include "equaliser/RAD5Filter.h"
#include "equaliser/VOR1EFilter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using testsupport::Complex;

namespace {

// Quiet NaN, handed to setParameter and setSampleRate below. The tests expect a NaN setting to be
// stored as 0.995 and a NaN rate to be ignored.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Copies the order + 1 analogue numerator coefficients of the model's transfer function, indexed
// by ascending power of s as the "s^k" messages label them. A std::vector lets the tests compare
// whole arrays with == before and after a change.
template <class Model>
std::vector<double> numeratorOf(const Model& m)
{
    return std::vector<double>(m.transferFunction.analogNum, m.transferFunction.analogNum + m.transferFunction.order + 1);
}

template <class Model>
std::vector<double> denominatorOf(const Model& m)
{
    return std::vector<double>(m.transferFunction.analogDen, m.transferFunction.analogDen + m.transferFunction.order + 1);
}

// Reference arrays are quoted to nine significant digits (five digits of an exact product where that is all
// the decimal has).
void expectCoefficients(const std::vector<double>& actual, const std::vector<double>& expected, double relative,
                        const char* what)
{
    // ASSERT rather than EXPECT: a size mismatch ends the check before the loop indexes actual
    // past its end.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t k = 0; k < expected.size(); ++k)
    {
        // A zero reference must be matched exactly, because the ratio below would divide by zero.
        // DIV-3U's numerators, for example, are zero in every power but one.
        if (expected[k] == 0.0)
            EXPECT_EQ(actual[k], 0.0) << what << " s^" << k;
        else
            EXPECT_NEAR(actual[k] / expected[k], 1.0, relative) << what << " s^" << k << ": " << actual[k];
    }
}

// Evaluates the model's analogue numerator over denominator at hz, so these tests check the
// s-domain function the factorizer starts from, not the digital cascade.
template <class Model>
Complex modelResponse(const Model& m, double hz)
{
    return testsupport::rationalAtHz(m.transferFunction.analogNum, m.transferFunction.analogDen,
                                     m.transferFunction.order, hz);
}

// Writes the stored parameters directly and then recomputes. This skips setParameter's taper,
// clamp and position test, so the oracle can be handed exactly the values the model holds.
template <class Model, size_t N>
void storeSettings(Model& m, const std::array<float, N>& settings)
{
    for (size_t i = 0; i < N; ++i)
        m.parameters[static_cast<int>(i)] = settings[i];
    m.updateCoefficients();
}

// Widening float to double is exact, so the oracle works from the same numbers the model stored,
// not from the decimals written in the test.
template <size_t N>
std::array<double, N> widened(const std::array<float, N>& s)
{
    std::array<double, N> d;
    for (size_t i = 0; i < N; ++i)
        d[i] = s[i];
    return d;
}

// Random stored settings in 0.005..0.995; selectors away from their position boundaries, where the models'
// single-precision product and the oracle's double one could disagree.
template <size_t N>
std::array<float, N> randomSettings(std::mt19937& g, const std::array<int, N>& positions)
{
    // Pots draw from the same 0.005..0.995 range that setParameter clamps to.
    std::uniform_real_distribution<float> u(0.005f, 0.995f);
    std::array<float, N> s;
    for (size_t i = 0; i < N; ++i)
    {
        // A count of zero marks a continuous pot. A count n picks a position k and stores its
        // centre (k + 0.5) / n: with 7 positions, k = 3 gives 3.5 / 7 = 0.5, half a step from
        // either boundary.
        if (positions[i] == 0)
            s[i] = u(g);
        else
            s[i] = (std::uniform_int_distribution<int>(0, positions[i] - 1)(g) + 0.5f) / positions[i];
    }
    return s;
}

// Shared by the response tests: 41 frequencies from 10 Hz to 40 kHz, reaching well past 20 kHz.
const std::vector<double> kCheckFrequencies = testsupport::logFrequencies(10.0, 40000.0, 41);

// Position counts per stored index, zero for pots. VOR-1E's indices 2, 3 and 7 are selectors with
// 7, 6 and 6 positions, the same counts the boost, cut and lo grids below step through.
const std::array<int, 8> kVOR1ESelectors = {0, 0, 7, 6, 0, 0, 0, 6};
// RAD-5's selectors are indices 3, 4 and 5, with 5, 11 and 5 positions.
const std::array<int, 6> kRAD5Selectors = {0, 0, 0, 5, 11, 5};

// dB of a complex gain, used for both the model's and the oracle's responses.
double dB(Complex h)
{
    return testsupport::decibels(h);
}

} // namespace

// ---- All three -------------------------------------------------------------------------------------------------

TEST(NetworkModels, FactorizerConfiguration)
{
    // How each model has its changes followed: association, sorting, state carried over, fade shape, warping
    // correction, the root movement that starts a fade and the fade's length, whatever the rate at construction.
    struct Configuration
    {
        // One record per model, so that a single call compares every factorizer field and names
        // the model on failure.
        int associationMode, sortMode, stateMode, crossfadeMode;
        bool dewarp;
        double jumpThreshold;
        int crossfadeLength;
    };
    // Reads the fields through the CascadeFactorizer base that all three models share.
    auto configurationOf = [](const CascadeFactorizer& f) {
        return Configuration{f.associationMode, f.sortMode, f.stateMode, f.crossfadeMode, f.dewarp,
                             f.jumpThreshold, f.crossfadeLength};
    };
    auto expectConfiguration = [](const Configuration& actual, const Configuration& expected, const char* model) {
        EXPECT_EQ(actual.associationMode, expected.associationMode) << model;
        EXPECT_EQ(actual.sortMode, expected.sortMode) << model;
        EXPECT_EQ(actual.stateMode, expected.stateMode) << model;
        EXPECT_EQ(actual.crossfadeMode, expected.crossfadeMode) << model;
        EXPECT_EQ(actual.dewarp, expected.dewarp) << model;
        EXPECT_EQ(actual.jumpThreshold, expected.jumpThreshold) << model;
        EXPECT_EQ(actual.crossfadeLength, expected.crossfadeLength) << model;
    };
    // Two rates show that the configuration, the crossfade length included, is the same whatever
    // rate the model is built at. VOR-1E keeps 441 samples and RAD-5 keeps 8820, even at 96 kHz.
    for (float rate : {44100.0f, 96000.0f})
    {
        VOR1EFilter vor1e(rate);
        RAD5Filter rad5(rate);
        DIV3UFilter div3u(rate);
        expectConfiguration(configurationOf(vor1e), {1, 0, 0, 1, true, 1000.0, 441}, "VOR-1E");
        expectConfiguration(configurationOf(rad5), {1, 0, 2, 2, true, 1.0, 8820}, "RAD-5");
        expectConfiguration(configurationOf(div3u), {1, 0, 0, 2, true, 1.0, 882}, "DIV-3U");
        // The casts let one loop check the shared base state of three unrelated model types.
        for (const CascadeFactorizer* f : {static_cast<CascadeFactorizer*>(&vor1e), static_cast<CascadeFactorizer*>(&rad5),
                                           static_cast<CascadeFactorizer*>(&div3u)})
        {
            // The first cascade stands, and the first block refactorises once more.
            EXPECT_GT(f->filters.getSize(), 0);
            // Construction leaves the flag raised, so the first processed block factorises again
            // from the same coefficients.
            EXPECT_TRUE(f->coefficientsChanged);
            EXPECT_FALSE(f->crossfading);
            EXPECT_EQ(f->crossfadePosition, 0.0);
        }
    }
}

// ---- VOR-1E ----------------------------------------------------------------------------------------------------

TEST(VOR1EFilter, CoefficientsAtTheReferenceSettings)
{
    // Default settings at 44.1 kHz. The 1e-8 relative tolerance sits just inside the nine quoted
    // significant digits.
    VOR1EFilter fresh(44100.0f);
    expectCoefficients(numeratorOf(fresh), {3.20000430e12, 1.36966994e9, 3.77153327e5, 2.71722833e1, 6.79031184e-4, 5.13317402e-9}, 1e-8, "num");
    expectCoefficients(denominatorOf(fresh), {2.15250240e13, 3.45493523e10, 6.92022357e6, 4.27254688e2, 1.08248704e-2, 1.25407552e-7}, 1e-8, "den");

    struct Case
    {
        std::array<float, 8> settings;
        std::vector<double> num, den;
    };
    // The cases keep every numerator constant term at 3.20000430e12 while the higher powers move.
    // They are built at 48 kHz, which the analogue coefficients do not depend on.
    const Case cases[] = {
        {{0.5f, 0.005f, 0.5f, 0.75f, 0.5f, 0.5f, 0.5f, 0.75f},
         {3.20000430e12, 9.23770488e8, 1.78418660e5, 9.92908822, 1.71685629e-4, 9.15782754e-10},
         {2.15250240e13, 2.39487823e10, 3.05883820e6, 1.19360835e2, 2.25033702e-3, 1.45859393e-8}},
        {{0.005f, 0.5f, 0.995f, 0.5f, 0.2f, 0.5f, 0.5f, 0.5f},
         {3.20000430e12, 1.18659225e9, 3.08040149e5, 9.10780899, 4.50152334e-5, 3.90910944e-10},
         {2.15250241e13, 3.36803577e10, 5.72923687e6, 2.15866241e2, 1.00990113e-3, 9.55026748e-9}},
    };
    for (const Case& c : cases)
    {
        VOR1EFilter m(48000.0f);
        storeSettings(m, c.settings);
        expectCoefficients(numeratorOf(m), c.num, 1e-8, "num");
        expectCoefficients(denominatorOf(m), c.den, 1e-8, "den");
    }
}

TEST(VOR1EFilter, ConstantTermsFollowTheirClosedFormsAtEverySetting)
{
    // Fixed seed, so the 200 random settings are the same on every run.
    std::mt19937 g(17);
    for (int trial = 0; trial < 200; ++trial)
    {
        VOR1EFilter m(44100.0f);
        const std::array<float, 8> s = randomSettings(g, kVOR1ESelectors);
        storeSettings(m, s);
        // The element values as the network holds them: pot legs from single-precision complements, the Lo
        // resistances as single-precision products.
        const float h = m.getSetting(1);
        // The two fixed resistances carry their extra hundredths of an ohm. At a 1e-13 tolerance,
        // the round values would fail.
        const double Rt = 10000.01, Rs = 1000.01;
        // Each pot leg is formed from a single-precision complement. In exact arithmetic the sum
        // is 10000, but 1.0f - s[0] rounds in float, and the test reproduces that rounding rather
        // than the ideal total.
        const double Rhb = static_cast<double>(1.0f - s[0]) * 10000.0 + static_cast<double>(s[0]) * 10000.0;
        const double Rhc = static_cast<double>(1.0f - h) * 1000.0 + static_cast<double>(h) * 1000.0;
        // The product is formed in float and only then widened, as the network forms it.
        const double Rlb = s[5] * 10000.0f;
        const double Rlc = s[6] * 100000.0f;
        // Closed forms of the s^0 terms, in which the frequency selectors play no part. Only the
        // resistive elements enter.
        const double n0 = Rt * (Rhc * (Rt + Rlb) + Rlb * (Rt + Rs + Rlc));
        const double d0 = Rt * (Rt + 2.0 * (Rs + Rlc)) * (Rhb + Rhc + Rlb) + Rhb * Rhc * (2.0 * Rt + Rlb) +
                          (Rhb + Rhc) * Rlb * (Rt + Rs + Rlc);
        // A 1e-13 relative bound leaves room only for double rounding in the sums, not for any
        // difference in element values.
        EXPECT_NEAR(m.transferFunction.analogNum[0] / n0, 1.0, 1e-13);
        EXPECT_NEAR(m.transferFunction.analogDen[0] / d0, 1.0, 1e-13);
    }
}

TEST(VOR1EFilter, ResponseIsTheSchematicsAtEverySetting)
{
    // The closed-form two-tree sums against the nodal solution of the schematic, with and without interlocks.
    std::mt19937 g(3);
    // Trials run with seed 3. The interlock flag follows trial % 3: trial 0 has interlocks on,
    // trial 1 off, trial 4 (4 % 3 = 1) off.
    for (int trial = 0; trial < 60; ++trial)
    {
        VOR1EFilter m(44100.0f);
        std::array<float, 8> s = randomSettings(g, kVOR1ESelectors);
        // Every fourth trial forces the values that trigger both interlocks. Hi Boost 0.05 lies
        // below 0.1 with Hi Boost Frequency at position 6 (6.5/7), and Hi Cut 0.03 sits with Hi
        // Cut Frequency at position 4 or 5 and Lo Frequency at position 4.
        if (trial % 4 == 0)
        {
            // Settings where the interlocks act.
            s[0] = 0.05f;
            s[1] = 0.03f;
            s[2] = 6.5f / 7.0f;
            // Trials 0, 8, 16 and so on use Hi Cut Frequency position 4; trials 4, 12 and so on
            // use position 5. Both interlocked positions are therefore covered.
            s[3] = (trial % 8 == 0 ? 4.5f : 5.5f) / 6.0f;
            s[4] = 0.2f;
            s[7] = 4.5f / 6.0f;
        }
        const bool interlocks = trial % 3 != 1;
        // The flag is set before the settings are stored, because the interlocks act only when
        // dewarp is on. The oracle is told the same flag, so both sides build the same network.
        m.dewarp = interlocks;
        storeSettings(m, s);
        const testsupport::Circuit c = oracle::vor1eCircuit(oracle::vor1eValues(widened(s), interlocks));
        for (double hz : kCheckFrequencies)
        {
            const Complex expected = c.voltageAtHz("out", hz);
            // Relative 1e-6 of the schematic's response at each check frequency.
            EXPECT_LE(std::abs(modelResponse(m, hz) - expected), 1e-6 * std::abs(expected)) << trial << " " << hz;
        }
    }
}

TEST(VOR1EFilter, StoresSettingsThroughTaperAndClamp)
{
    VOR1EFilter m(44100.0f);
    // Index 1's taper maps 0.5 to 2.75/3.25, about 0.846154. Index 5 below maps 0.5 to 0.5/3.25,
    // about 0.153846.
    m.setParameter(1, 0.5f);
    EXPECT_NEAR(m.parameters[1], 0.846154f, 1e-6f);
    m.setParameter(5, 0.5f);
    EXPECT_NEAR(m.parameters[5], 0.153846f, 1e-6f);
    // Values outside the range clamp to 0.005..0.995 on every index, including selector 2 and Hi Q
    // at index 4. NaN goes to the top.
    m.setParameter(1, 1.0f);
    EXPECT_EQ(m.parameters[1], 0.995f);
    m.setParameter(6, 0.0f);
    EXPECT_EQ(m.parameters[6], 0.005f);
    m.setParameter(0, kNaN);
    EXPECT_EQ(m.parameters[0], 0.995f);
    m.setParameter(2, -3.0f);
    EXPECT_EQ(m.parameters[2], 0.005f);
    m.setParameter(4, 7.0f);
    EXPECT_EQ(m.parameters[4], 0.995f);
    // The tapers are single precision: 0.5 gives exactly the float of 2.75 / 3.25 and of 0.5 / 3.25.
    EXPECT_EQ(m.parameters[5], 0.5f / 3.25f);
    m.setParameter(1, 0.5f);
    EXPECT_EQ(m.parameters[1], 2.75f / 3.25f);
}

TEST(VOR1EFilter, PositionBoundariesBelongToTheUpperPosition)
{
    VOR1EFilter m(44100.0f);
    double c, l, c2;
    // 3/7 times 7 is exactly 3, so a value on a boundary selects the upper position, 3, with L
    // 0.065 H. The float just below it gives position 2, 0.09 H.
    m.setParameter(2, 3.0f / 7.0f);
    m.getBoostFrequencyComponents(c, l);
    EXPECT_EQ(c, 1e-8);
    EXPECT_EQ(l, 0.065);
    m.setParameter(2, std::nextafter(3.0f / 7.0f, 0.0f));
    m.getBoostFrequencyComponents(c, l);
    EXPECT_EQ(l, 0.09);
    // 0.5 times 6 is 3, so Hi Cut Frequency position 3 gives 94 nF, the fourth entry of chc below.
    m.setParameter(3, 0.5f);
    m.getHiCutCapacitance(c);
    EXPECT_EQ(c, 9.4e-8);
    // 1.0 is stored as 0.995, and 0.995 times 6 is 5.97, so the last Lo Frequency position holds.
    m.setParameter(7, 1.0f);
    m.getLoFrequencyCapacitances(c, c2);
    EXPECT_EQ(c, 1e-8);
    EXPECT_EQ(c2, 2.2e-7);
    m.setParameter(2, 1.0f);
    m.getBoostFrequencyComponents(c, l);
    EXPECT_EQ(l, 0.015);

    // The product is formed in single precision: the float nearest k/n gives position k even where it lies
    // below k/n (5/6 as a float times 6 is 4.99999988 in double precision, exactly 5 in single).
    const double chc[6] = {1.94e-7, 1.47e-7, 1.15e-7, 9.4e-8, 6.9e-8, 4.7e-8};
    // k/6.0f for k from 0 to 5. Each position is hit at its exact lower boundary, which relies on
    // the single-precision product described above.
    for (int k = 0; k < 6; ++k)
    {
        m.setParameter(3, k / 6.0f);
        m.getHiCutCapacitance(c);
        EXPECT_EQ(c, chc[k]) << k;
    }
}

TEST(VOR1EFilter, InterlocksRaiseHiCutAndHiQOnlyWhereTheyApply)
{
    struct Case
    {
        float cutFrequency, loFrequency, hiCut;
        float expectedHiCut;
    };
    // Hi Cut Frequency positions 4 and 5 with Lo Frequency 4 compute Hi Cut as at least 0.1.
    const Case cases[] = {
        {4.5f / 6, 4.5f / 6, 0.03f, 0.1f}, {5.5f / 6, 4.5f / 6, 0.005f, 0.1f}, {5.5f / 6, 4.5f / 6, 0.2f, 0.2f},
        {4.5f / 6, 4.5f / 6, 0.15f, 0.15f}, {4.5f / 6, 4.5f / 6, 0.1f, 0.1f},
        {3.5f / 6, 4.5f / 6, 0.03f, 0.03f}, {4.5f / 6, 3.5f / 6, 0.03f, 0.03f}, {4.5f / 6, 5.5f / 6, 0.03f, 0.03f},
    };
    // The interlock changes only the computed value. The stored parameter keeps the raw Hi Cut, so
    // moving the Lo Frequency selector away lets Hi Cut return to it.
    for (const Case& c : cases)
    {
        VOR1EFilter m(44100.0f);
        storeSettings(m, std::array<float, 8>{0.5f, c.hiCut, 0.5f, c.cutFrequency, 0.5f, 0.5f, 0.5f, c.loFrequency});
        EXPECT_EQ(m.getSetting(1), c.expectedHiCut) << c.cutFrequency << " " << c.loFrequency;
        EXPECT_EQ(m.parameters[1], c.hiCut);
    }
    // Hi Boost Frequency 6 with Hi Boost below 0.1 computes Hi Q as at least 0.5.
    struct QCase
    {
        float boostFrequency, hiBoost, hiQ, expectedQ;
    };
    // Hi Q is raised only at Hi Boost Frequency position 6 and only for Hi Boost strictly below
    // 0.1. 0.0999 is raised and 0.1 is not. Q values already at or above 0.5, and position 5
    // (5.5/7), keep their own value.
    const QCase qCases[] = {
        {0.995f, 0.05f, 0.2f, 0.5f}, {0.995f, 0.0999f, 0.005f, 0.5f}, {0.995f, 0.1f, 0.2f, 0.2f},
        {0.995f, 0.05f, 0.7f, 0.7f}, {5.5f / 7, 0.05f, 0.2f, 0.2f},
    };
    for (const QCase& c : qCases)
    {
        VOR1EFilter m(44100.0f);
        storeSettings(m, std::array<float, 8>{c.hiBoost, 0.5f, c.boostFrequency, 0.5f, c.hiQ, 0.5f, 0.5f, 0.5f});
        EXPECT_EQ(m.getSetting(4), c.expectedQ) << c.boostFrequency << " " << c.hiBoost << " " << c.hiQ;
    }
    // Without warping correction neither applies.
    VOR1EFilter m(44100.0f);
    // Dewarp off, with both trigger conditions met, leaves the computed values equal to the stored
    // ones.
    m.dewarp = false;
    storeSettings(m, std::array<float, 8>{0.05f, 0.03f, 0.995f, 4.5f / 6, 0.2f, 0.5f, 0.5f, 4.5f / 6});
    EXPECT_EQ(m.getSetting(1), 0.03f);
    EXPECT_EQ(m.getSetting(4), 0.2f);
}

TEST(VOR1EFilter, EveryChangeRecomputesAndRaisesTheFlag)
{
    VOR1EFilter m(44100.0f);
    const std::vector<double> before = numeratorOf(m);
    // The flag is cleared by hand before each call so that only that call can raise it. VOR-1E
    // raises it even when neither the position nor the value moves.
    m.coefficientsChanged = false;
    m.setParameter(3, 0.5f); // unchanged position
    EXPECT_TRUE(m.coefficientsChanged);
    m.coefficientsChanged = false;
    m.setParameter(0, 0.5f); // unchanged value
    EXPECT_TRUE(m.coefficientsChanged);
    EXPECT_EQ(numeratorOf(m), before);

    m.coefficientsChanged = false;
    // A rate change raises the flag for refactorising but leaves the analogue coefficients alone.
    // The crossfade stays at 441 samples rather than being recomputed for 96 kHz.
    m.setSampleRate(96000.0f);
    EXPECT_TRUE(m.coefficientsChanged);
    EXPECT_EQ(m.sampleRate, 96000.0f);
    EXPECT_EQ(numeratorOf(m), before);
    EXPECT_EQ(m.crossfadeLength, 441);
}

TEST(VOR1EFilter, FlatAndBoostLevelsOfTheNetwork)
{
    // Boosts and cuts at 0.005: flat within 0.14 dB of 0.064655 (-23.79 dB) at every selector position, except
    // where the Hi Cut interlock holds Hi Cut at 0.1 (Hi Cut Frequency 4 or 5 with Lo Frequency 4): there the
    // network cuts up to 0.37 dB at 20 kHz.
    for (int boost = 0; boost < 7; ++boost)
        for (int cut = 0; cut < 6; ++cut)
            for (int lo = 0; lo < 6; ++lo)
            {
                // All 7 × 6 × 6 = 252 selector combinations, each at a position centre, with
                // boosts and cuts near zero and Hi Q at 0.5.
                const std::array<float, 8> s = {0.005f, 0.005f, (boost + 0.5f) / 7, (cut + 0.5f) / 6, 0.5f, 0.005f, 0.005f, (lo + 0.5f) / 6};
                const bool hiCutRaised = (cut == 4 || cut == 5) && lo == 4;
                // 0.37 dB where the Hi Cut interlock holds Hi Cut at 0.1. Elsewhere the tolerance
                // is 0.14 dB plus 0.001 of slack.
                const double tolerance = hiCutRaised ? 0.37 : 0.14 + 0.001;
                VOR1EFilter m(44100.0f);
                storeSettings(m, s);
                const testsupport::Circuit c = oracle::vor1eCircuit(oracle::vor1eValues(widened(s)));
                for (double hz : testsupport::logFrequencies(10.0, 20000.0, 25))
                {
                    // Model and oracle are each held to the absolute level, not to each other, so
                    // both must be flat.
                    EXPECT_NEAR(dB(modelResponse(m, hz)), -23.79, tolerance) << boost << cut << lo << " " << hz;
                    EXPECT_NEAR(dB(c.voltageAtHz("out", hz)), -23.79, tolerance) << boost << cut << lo << " " << hz;
                }
            }

    // Selectors at 0.5 and Hi Q at 0.5: one control at a stored 0.995 against the flat level.
    const double flat = dB(Complex(0.064655));
    struct Case
    {
        int index;
        double hz;
        double expected; // dB relative to the flat level
        float hiQ;
    };
    // Index 0 reads its boost at 6.3 kHz and index 1 its cut at 20 kHz; indices 5 and 6 are read
    // at 10 Hz.
    const Case cases[] = {
        {0, 6300.0, 14.9, 0.5f}, {1, 20000.0, -16.4, 0.5f}, {5, 10.0, 13.7, 0.5f}, {6, 10.0, -19.8, 0.5f},
    };
    for (const Case& k : cases)
    {
        std::array<float, 8> s = {0.005f, 0.005f, 0.5f, 0.5f, k.hiQ, 0.005f, 0.005f, 0.5f};
        s[k.index] = 0.995f;
        VOR1EFilter m(44100.0f);
        storeSettings(m, s);
        EXPECT_NEAR(dB(modelResponse(m, k.hz)) - flat, k.expected, 0.06) << k.index;
        EXPECT_NEAR(dB(oracle::vor1eCircuit(oracle::vor1eValues(widened(s))).voltageAtHz("out", k.hz)) - flat,
                    k.expected, 0.06)
            << k.index;
    }
    // Hi Boost's peak with Hi Q at 0.005 and at 0.995.
    for (const auto& q : {std::pair<float, double>{0.005f, 21.1}, {0.995f, 11.9}})
    {
        const std::array<float, 8> s = {0.995f, 0.005f, 0.5f, 0.5f, q.first, 0.005f, 0.005f, 0.5f};
        const testsupport::Circuit c = oracle::vor1eCircuit(oracle::vor1eValues(widened(s)));
        VOR1EFilter m(44100.0f);
        storeSettings(m, s);
        // The peak is searched over 400 frequencies from 3 to 15 kHz, so its height is tested
        // rather than its frequency. Hi Q at 0.005 gives the taller peak, 21.1 dB against 11.9 dB
        // at 0.995.
        double peak = -100.0, modelPeak = -100.0;
        for (double hz : testsupport::logFrequencies(3000.0, 15000.0, 400))
        {
            peak = std::max(peak, dB(c.voltageAtHz("out", hz)));
            modelPeak = std::max(modelPeak, dB(modelResponse(m, hz)));
        }
        EXPECT_NEAR(peak - flat, q.second, 0.06) << q.first;
        EXPECT_NEAR(modelPeak - flat, q.second, 0.06) << q.first;
    }
}

// ---- RAD-5 -----------------------------------------------------------------------------------------------------

TEST(RAD5Filter, CoefficientsAtTheReferenceSettings)
{
    // RAD-5 at its default settings. The arrays hold for both rates, since the analogue
    // coefficients do not depend on the rate.
    const std::vector<double> num0 = {1.275e10, 7320793.455, 2228.107806, 0.2733405055, 2.507001854e-5, 9.539898617e-10, 3.861081699e-14};
    const std::vector<double> den0 = {2.07541e11, 102911701.5, 36250.92663, 5.790200612, 4.148710176e-4, 1.812244961e-8, 6.2849628e-13};
    for (float rate : {44100.0f, 96000.0f})
    {
        RAD5Filter m(rate);
        expectCoefficients(numeratorOf(m), num0, 1e-9, "num");
        expectCoefficients(denominatorOf(m), den0, 1e-9, "den");
        EXPECT_EQ(m.crossfadeLength, 8820);
        m.setParameter(0, 0.3f);
        m.setParameter(1, 0.4f);
        m.setParameter(2, 0.6f);
        m.setParameter(3, 0.5f);
        m.setParameter(4, 0.5f);
        m.setParameter(5, 0.5f);
        // Index 1's taper turns the 0.4 set here into about 0.785714. The coefficient arrays that
        // follow are computed from that stored value.
        EXPECT_NEAR(m.parameters[1], 0.78571427f, 1e-7f);
        expectCoefficients(numeratorOf(m), {1.275e10, 4676132.21, 1805.385233, 0.1920194622, 2.262506187e-5, 8.312205046e-10, 3.861081699e-14}, 1e-9, "num");
        expectCoefficients(denominatorOf(m), {2.07541e11, 87114368.82, 32985.70734, 5.353311514, 4.05710335e-4, 1.74494202e-8, 6.2849628e-13}, 1e-9, "den");
    }
}

TEST(RAD5Filter, ResponseIsTheSchematicsAndTheEndsAreFixed)
{
    std::mt19937 g(5);
    for (int trial = 0; trial < 60; ++trial)
    {
        RAD5Filter m(44100.0f);
        const std::array<float, 6> s = randomSettings(g, kRAD5Selectors);
        storeSettings(m, s);
        // The s^0 terms of numerator and denominator are fixed at 1.275e10 and 2.07541e11 whatever
        // the settings. The ratio of the s^6 terms equals the ratio of the s^0 terms, so the gain
        // at DC and at very high frequency is the same, about -24.23 dB.
        EXPECT_NEAR(m.transferFunction.analogNum[0], 1.275e10, 1e-5);
        EXPECT_NEAR(m.transferFunction.analogDen[0], 207541000000.0, 1e-4);
        EXPECT_NEAR(m.transferFunction.analogNum[6] / m.transferFunction.analogDen[6], 1.275e10 / 207541000000.0, 1e-15);
        const testsupport::Circuit c = oracle::rad5Circuit(oracle::rad5Values(widened(s)));
        for (double hz : kCheckFrequencies)
        {
            const Complex expected = c.voltageAtHz("out", hz);
            EXPECT_LE(std::abs(modelResponse(m, hz) - expected), 1e-6 * std::abs(expected)) << trial << " " << hz;
        }
    }
}

TEST(RAD5Filter, StoresSettingsAndRecomputesOnlyWhenTheNetworkChanges)
{
    RAD5Filter m(44100.0f);
    m.setParameter(1, 0.5f);
    EXPECT_NEAR(m.parameters[1], 0.84615386f, 1e-7f);
    // The warp is applied when the value is stored and again in the network: RMb = 2420 Ohm.
    EXPECT_NEAR(oracle::rad5Values(widened(std::array<float, 6>{0.5f, m.parameters[1], 0.5f, 0.5f, 0.5f, 0.5f})).RMb, 2420.0, 0.01);
    m.setParameter(1, 0.0f);
    EXPECT_EQ(m.parameters[1], 0.005f);
    m.setParameter(1, 1.0f);
    EXPECT_EQ(m.parameters[1], 0.995f);

    // Selector 3 at 0.5 (position 2): 0.41 stays on the position, 0.39 leaves it.
    m.setParameter(3, 0.5f);
    m.coefficientsChanged = false;
    const std::vector<double> before = denominatorOf(m);
    m.setParameter(3, 0.41f);
    EXPECT_EQ(m.parameters[3], 0.41f);
    EXPECT_FALSE(m.coefficientsChanged);
    EXPECT_EQ(denominatorOf(m), before);
    m.setParameter(3, 0.39f);
    EXPECT_TRUE(m.coefficientsChanged);
    EXPECT_NE(denominatorOf(m), before);

    // 1.0 selects the last position and is stored as 0.995.
    m.setParameter(3, 1.0f);
    EXPECT_EQ(m.parameters[3], 0.995f);
    m.coefficientsChanged = false;
    m.setParameter(3, 0.95f);
    EXPECT_FALSE(m.coefficientsChanged);
    m.setParameter(4, 1.0f);
    m.coefficientsChanged = false;
    m.setParameter(4, 0.92f); // still position 10
    EXPECT_FALSE(m.coefficientsChanged);

    // Pots recompute even when unchanged.
    for (int index : {0, 2})
    {
        // Setting a pot twice to the same value still raises the flag. Only the selectors suppress
        // unchanged writes.
        m.setParameter(index, 0.3f);
        m.coefficientsChanged = false;
        m.setParameter(index, 0.3f);
        EXPECT_TRUE(m.coefficientsChanged) << index;
    }

    // NaN is stored as 0.995 everywhere; negative values as 0.005. An out-of-range value recomputes even where
    // it does not move the position.
    for (int index = 0; index < 6; ++index)
    {
        m.coefficientsChanged = false;
        m.setParameter(index, kNaN);
        EXPECT_EQ(m.parameters[index], 0.995f) << index;
        EXPECT_TRUE(m.coefficientsChanged) << index;
        // Mid Cut's taper turns -0.5 into 2.2, stored as 0.995.
        m.setParameter(index, -0.5f);
        EXPECT_EQ(m.parameters[index], index == 1 ? 0.995f : 0.005f) << index;
    }
    m.setParameter(5, 0.995f);
    m.coefficientsChanged = false;
    // 1e30 clamps to 0.995, the value already stored and the same position, yet it still raises
    // the flag.
    m.setParameter(5, 1e30f);
    EXPECT_TRUE(m.coefficientsChanged);
    EXPECT_EQ(m.parameters[5], 0.995f);
}

TEST(RAD5Filter, RateChangesKeepTheNetworkAndTheFade)
{
    RAD5Filter m(44100.0f);
    const std::vector<double> num = numeratorOf(m), den = denominatorOf(m);
    m.coefficientsChanged = false;
    // Everything the factorizer is configured with survives the rate change. The 8820-sample fade
    // is fixed in samples, not recomputed from the new rate.
    m.setSampleRate(96000.0f);
    EXPECT_TRUE(m.coefficientsChanged);
    EXPECT_EQ(numeratorOf(m), num);
    EXPECT_EQ(denominatorOf(m), den);
    EXPECT_EQ(m.crossfadeLength, 8820);
    EXPECT_EQ(m.stateMode, 2);
    EXPECT_EQ(m.crossfadeMode, 2);
    EXPECT_EQ(m.jumpThreshold, 1.0);
    EXPECT_TRUE(m.dewarp);
}

TEST(RAD5Filter, FlatAndResonantLevelsOfTheNetwork)
{
    // 20·log10(1.275e10 / 2.07541e11) = 20·log10(0.061434) ≈ -24.23 dB, the fixed end gain.
    const double flat = dB(Complex(1.275e10 / 207541000000.0));
    EXPECT_NEAR(flat, -24.23, 0.005);
    // All settings at 0.005: within 0.03 dB of the flat gain from 10 Hz to 22 kHz.
    {
        RAD5Filter m(44100.0f);
        storeSettings(m, std::array<float, 6>{0.005f, 0.005f, 0.005f, 0.005f, 0.005f, 0.005f});
        for (double hz : testsupport::logFrequencies(10.0, 22000.0, 200))
            EXPECT_NEAR(dB(modelResponse(m, hz)), flat, 0.03) << hz;
    }
    // One control at 0.995 at the first and last position of its selector: the level at its resonance.
    struct Case
    {
        int control, selector;
        float position;
        double hz, expected;
    };
    // Each case puts one control at 0.995 and its selector at the first or last position. For
    // example, control 0 with selector 3 gives +12.8 dB at 201 Hz and at 1027 Hz. A given control
    // reaches the same level at both ends of its selector; only the frequency moves.
    const Case cases[] = {
        {0, 3, 0.005f, 201.0, 12.8}, {0, 3, 0.995f, 1027.0, 12.8}, {1, 4, 0.005f, 198.0, -11.7},
        {1, 4, 0.995f, 7036.0, -11.7}, {2, 5, 0.005f, 1502.0, 8.5}, {2, 5, 0.995f, 4905.0, 8.5},
    };
    for (const Case& c : cases)
    {
        std::array<float, 6> s = {0.005f, 0.005f, 0.005f, 0.005f, 0.005f, 0.005f};
        s[c.control] = 0.995f;
        s[c.selector] = c.position;
        RAD5Filter m(44100.0f);
        storeSettings(m, s);
        EXPECT_NEAR(dB(modelResponse(m, c.hz)) - flat, c.expected, 0.06) << c.control << " " << c.position;
        EXPECT_NEAR(dB(oracle::rad5Circuit(oracle::rad5Values(widened(s))).voltageAtHz("out", c.hz)) - flat,
                    c.expected, 0.06)
            << c.control << " " << c.position;
    }
}

// ---- DIV-3U ----------------------------------------------------------------------------------------------------

TEST(DIV3UFilter, CoefficientsAtTheReferenceSettings)
{
    DIV3UFilter m(44100.0f);
    EXPECT_EQ(m.crossfadeLength, 882);
    // At the default settings, the numerator is a single s^3 term over a sixth-order denominator.
    expectCoefficients(numeratorOf(m), {0, 0, 0, 1.12412502e-10, 0, 0, 0}, 1e-8, "num");
    expectCoefficients(denominatorOf(m), {1, 1.19400000e-3, 7.85133009e-7, 2.64808205e-10, 1.31825058e-14, 3.31450262e-19, 5.06485817e-24}, 1e-8, "den");
    // High-pass out: third order, zeros above.
    m.setParameter(0, 0.0f);
    EXPECT_TRUE(m.coefficientsChanged);
    expectCoefficients(numeratorOf(m), {500, 0, 0, 0, 0, 0, 0}, 0.0, "num");
    expectCoefficients(denominatorOf(m), {1000, 5.40000016e-2, 1.40800007e-6, 2.25280022e-11, 0, 0, 0}, 1e-8, "den");
    // The factorizer runs it as a third-order cascade: a first-order section and a biquad.
    m.coefficientsChanged = false;
    // The flag is cleared and the rebuild is run by hand, so the cascade inspected is the one
    // built from these coefficients.
    m.updateFactorization();
    int order = 0;
    for (int i = 0; i < m.filters.getSize(); ++i)
        order += m.filters[i]->order;
    EXPECT_EQ(m.filters.getSize(), 2);
    EXPECT_EQ(order, 3);
}

TEST(DIV3UFilter, ComponentValuesAreTheSinglePrecisionValuesExceptTwo)
{
    DIV3UFilter m(44100.0f);
    double c1, c2, l1, l2;
    for (int step = 0; step < 11; ++step)
    {
        // Both controls go to the centre of the same step. The components returned must be
        // bit-equal to the oracle's, and the T's two capacitors, and its two inductors, must be
        // equal to each other.
        storeSettings(m, std::array<float, 2>{(step + 0.5f) / 11, (step + 0.5f) / 11});
        m.getHighPassComponents(c1, c2, l1);
        const oracle::DIV3UValues v = oracle::div3uValues((step + 0.5) / 11, (step + 0.5) / 11, true);
        EXPECT_EQ(c1, v.Chp) << step;
        EXPECT_EQ(c2, c1);
        EXPECT_EQ(l1, v.Lhp) << step;
        m.getLowPassComponents(c1, l1, l2);
        EXPECT_EQ(c1, v.Clp) << step;
        EXPECT_EQ(l1, v.Llp) << step;
        EXPECT_EQ(l2, l1);
    }
    // The two exceptions are the doubles nearest to their decimals; the others differ from theirs.
    storeSettings(m, std::array<float, 2>{0.5f, 1.5f / 11});
    m.getLowPassComponents(c1, l1, l2);
    EXPECT_EQ(c1, 2.42e-7);
    storeSettings(m, std::array<float, 2>{0.5f, 0.995f});
    m.getLowPassComponents(c1, l1, l2);
    EXPECT_EQ(c1, 1.95e-8);
    EXPECT_NE(l1, 0.001625);
    storeSettings(m, std::array<float, 2>{0.5f, 0.005f});
    m.getLowPassComponents(c1, l1, l2);
    EXPECT_NE(c1, 2.8e-7);
}

TEST(DIV3UFilter, ResponseIsTheSchematicsAtEveryStep)
{
    // All 121 step pairs. The 1e-9 relative bound is a thousand times tighter than the other two
    // models' bound.
    for (int p = 0; p < 11; ++p)
        for (int q = 0; q < 11; ++q)
        {
            DIV3UFilter m(44100.0f);
            const std::array<float, 2> s = {(p + 0.5f) / 11, (q + 0.5f) / 11};
            storeSettings(m, s);
            const testsupport::Circuit c = oracle::div3uCircuit(oracle::div3uValues(s[0], s[1], true));
            for (double hz : kCheckFrequencies)
            {
                const Complex expected = c.voltageAtHz("out", hz);
                EXPECT_LE(std::abs(modelResponse(m, hz) - expected), 1e-9 * std::abs(expected)) << p << " " << q << " " << hz;
            }
        }
}

TEST(DIV3UFilter, PassbandAndCornersOfEachSection)
{
    // Passband 0.5 (-6.02 dB) with the high-pass in or out; each T alone between the terminations is 3 dB below
    // that at its quoted corner.
    const double hpCorner[11] = {0, 50, 79, 102, 151, 248, 503, 739, 985, 1480, 1970};
    const double lpCorner[11] = {1630, 2140, 3170, 4250, 5330, 6300, 8510, 10700, 12600, 15700, 36600};
    for (int step = 0; step < 11; ++step)
    {
        const oracle::DIV3UValues v = oracle::div3uValues((step + 0.5) / 11, (step + 0.5) / 11);
        // -6.02 dB is 20·log10(0.5), the passband of each T between its terminations. The corner
        // is checked 3 dB below that, within 0.25 dB.
        const testsupport::Circuit lowPass = oracle::div3uCircuit(v, false, true);
        EXPECT_NEAR(dB(lowPass.voltageAtHz("out", 20.0)), -6.02, 0.01);
        EXPECT_NEAR(dB(lowPass.voltageAtHz("out", lpCorner[step])), -6.02 - 3.0, 0.25) << step;
        if (step > 0)
        {
            const testsupport::Circuit highPass = oracle::div3uCircuit(v, true, false);
            EXPECT_NEAR(dB(highPass.voltageAtHz("out", 40000.0)), -6.02, 0.01);
            EXPECT_NEAR(dB(highPass.voltageAtHz("out", hpCorner[step])), -6.02 - 3.0, 0.25) << step;
        }
    }
    DIV3UFilter m(44100.0f);
    // High-pass 0.005 is step 0, so 50 Hz sits in the passband. 0.1 × 11 = 1.1 is high-pass step
    // 1, so 1 kHz passes with the low-pass at step 10.
    storeSettings(m, std::array<float, 2>{0.005f, 0.5f});
    EXPECT_NEAR(dB(modelResponse(m, 50.0)), -6.02, 0.01);
    storeSettings(m, std::array<float, 2>{0.1f, 0.995f});
    EXPECT_NEAR(dB(modelResponse(m, 1000.0)), -6.02, 0.01);
}

TEST(DIV3UFilter, TheFloatNearestEachStepBoundarySelectsThatStep)
{
    DIV3UFilter m(44100.0f);
    for (int k = 0; k < 11; ++k)
    {
        // k/11.0f is the float nearest each step's lower boundary. It must select step k, compared
        // here with the oracle at that step's centre.
        m.setParameter(0, k / 11.0f);
        m.setParameter(1, k / 11.0f);
        double c1, c2, l1, l2;
        m.getHighPassComponents(c1, c2, l1);
        EXPECT_EQ(c1, oracle::div3uValues((k + 0.5) / 11, 0.5, true).Chp) << k;
        m.getLowPassComponents(c1, l1, l2);
        EXPECT_EQ(l1, oracle::div3uValues(0.5, (k + 0.5) / 11, true).Llp) << k;
    }
}

TEST(DIV3UFilter, StepChangesAloneReachTheFactorizer)
{
    DIV3UFilter m(44100.0f);
    m.coefficientsChanged = false;
    // 0.52 × 11 = 5.72 is step 5, like the default 0.5 (5.5). The value is stored, but the flag
    // stays down.
    m.setParameter(1, 0.52f); // step 5 as before
    EXPECT_EQ(m.parameters[1], 0.52f);
    EXPECT_FALSE(m.coefficientsChanged);
    m.setParameter(1, 0.995f);
    EXPECT_TRUE(m.coefficientsChanged);
    m.coefficientsChanged = false;
    // 1.5 clamps to 0.995, the step already selected, yet it raises the flag.
    m.setParameter(1, 1.5f); // beyond 1 counts as another step
    EXPECT_TRUE(m.coefficientsChanged);
    EXPECT_EQ(m.parameters[1], 0.995f);
    m.coefficientsChanged = false;
    m.setParameter(0, kNaN);
    EXPECT_TRUE(m.coefficientsChanged);
    EXPECT_EQ(m.parameters[0], 0.995f);
}

TEST(DIV3UFilter, BypassStandsOnBothOffPositions)
{
    struct Case
    {
        float highPass, lowPass;
        bool bypassed;
    };
    // Bypass needs high-pass step 0 and low-pass step 10 together: 0.09 × 11 = 0.99 and 0.91 × 11
    // = 10.01 qualify. 0.9 × 11 = 9.9 is step 9, and 0.1 × 11 = 1.1 is step 1.
    const Case cases[] = {
        {0.005f, 0.995f, true}, {0.0f, 1.0f, true}, {0.09f, 0.91f, true},
        {0.005f, 0.9f, false}, {0.1f, 0.995f, false}, {0.5f, 0.5f, false},
    };
    for (const Case& c : cases)
    {
        DIV3UFilter m(44100.0f);
        m.setParameter(0, c.highPass);
        m.setParameter(1, c.lowPass);
        EXPECT_EQ(m.isBypassed(), c.bypassed) << c.highPass << " " << c.lowPass;
    }
}

TEST(DIV3UFilter, RateChangesKeepTheFadeAtTwentyMilliseconds)
{
    DIV3UFilter m(96000.0f);
    EXPECT_EQ(m.crossfadeLength, 882); // computed for the initial period, whatever the rate given
    m.setSampleRate(44100.0f);
    EXPECT_EQ(m.crossfadeLength, 882);
    m.setSampleRate(48000.0f);
    // From here on the length is 20 ms of the new rate: 48000 × 0.02 = 960, and 96000 × 0.02 =
    // 1920.
    EXPECT_EQ(m.crossfadeLength, 960);
    m.setSampleRate(96000.0f);
    EXPECT_EQ(m.crossfadeLength, 1920);
    m.setSampleRate(44100.0f);
    EXPECT_EQ(m.crossfadeLength, 882);
    const std::vector<double> den = denominatorOf(m);
    m.coefficientsChanged = false;
    m.setSampleRate(48000.0f);
    EXPECT_TRUE(m.coefficientsChanged);
    // The rate change raises the flag but leaves the analogue denominator bit-identical.
    EXPECT_EQ(denominatorOf(m), den);

    // A rate that is not a positive number changes nothing, and later rates still keep 20 ms.
    for (float bad : {0.0f, -48000.0f, kNaN, std::numeric_limits<float>::infinity()})
    {
        m.coefficientsChanged = false;
        // Zero, negative, NaN and infinite rates are rejected: no flag, and both rate and length
        // keep their last good values.
        m.setSampleRate(bad);
        EXPECT_FALSE(m.coefficientsChanged);
        EXPECT_EQ(m.sampleRate, 48000.0f);
        EXPECT_EQ(m.crossfadeLength, 960);
    }
    // An absurd rate saturates the length instead of overflowing it (the sanitizer build checks the conversion).
    m.setSampleRate(3.0e38f);
    // 3e38 × 0.02 = 6e36 is far above INT_MAX, so the length saturates there.
    EXPECT_EQ(m.crossfadeLength, std::numeric_limits<int>::max());
    m.setSampleRate(96000.0f);
    // A later ordinary rate brings the length back to a non-negative value.
    EXPECT_GE(m.crossfadeLength, 0);

    // A fractional length is truncated: 20 ms at 44125 Hz is 882.5 samples.
    DIV3UFilter fractional(44100.0f);
    fractional.setSampleRate(44125.0f);
    // 44125 × 0.02 = 882.5, truncated to 882.
    EXPECT_EQ(fractional.crossfadeLength, 882);
}
