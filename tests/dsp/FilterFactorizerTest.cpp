#include "ToyModels.h"

#include "dsp/Dewarping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace toy;

namespace {

constexpr float kRate = 44100.0f;

// One toy model of any order behind a common view.
struct AnyModel
{
    std::string name;
    std::shared_ptr<CascadeFactorizer> factorizer;
    std::function<Cx(double)> analog;
    std::function<void(int, float)> set;
};

template <int ORDER>
AnyModel make(const std::string& name, Design d, typename Model<ORDER>::Settings s = {})
{
    auto m = std::make_shared<Model<ORDER>>(kRate, std::move(d), s);
    return {name, m, [m](double hz) { return m->analogResponse(hz); },
            [m](int i, float v) { m->setParameter(i, v); }};
}

std::vector<AnyModel> allModels(bool dewarp)
{
    Model<3>::Settings s;
    s.dewarp = dewarp;
    Model<4>::Settings s4;
    s4.dewarp = dewarp;
    Model<5>::Settings s5;
    s5.dewarp = dewarp;
    Model<6>::Settings s6;
    s6.dewarp = dewarp;
    return {make<3>("rcLadder", rcLadder, s),
            make<4>("resonantBandPass", resonantBandPass, s4),
            make<5>("shelfPeakLowPass", shelfPeakLowPass, s5),
            make<6>("bandPassWithNotch", bandPassWithNotch, s6),
            make<6>("shelvesAndLadder", shelvesAndLadder, s6),
            make<4>("invertingBandPass", invertingBandPass, s4)};
}

// Parameter settings visited by the response tests.
const std::vector<std::vector<float>> kSettings = {
    {0.5f, 0.5f, 0.5f, 0.5f}, {0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.2f, 0.9f, 0.1f, 0.7f},
    {0.8f, 0.3f, 0.6f, 0.2f}};

void apply(AnyModel& m, const std::vector<float>& p)
{
    for (int i = 0; i < 4; ++i)
        m.set(i, p[i]);
    // Run until the change is taken and any cross-fade it started is over.
    do
        m.factorizer->processAsCascade(0.0);
    while (m.factorizer->coefficientsChanged || m.factorizer->crossfading);
}

std::vector<double> logFrequencies(double from, double to, int n)
{
    std::vector<double> f;
    for (int i = 0; i < n; ++i)
        f.push_back(from * std::pow(to / from, i / (n - 1.0)));
    return f;
}

} // namespace

TEST(FilterFactorizer, ProductOfSectionsIsTheModelsTransferFunction)
{
    for (AnyModel& m : allModels(false))
        for (const auto& p : kSettings)
        {
            SCOPED_TRACE(m.name);
            apply(m, p);
            ASSERT_GT(m.factorizer->filters.getSize(), 0);
            for (double hz : logFrequencies(5.0, 40000.0, 60))
            {
                const Cx expected = m.analog(hz);
                const Cx product = analogCascadeResponse(m.factorizer->filters, hz);
                EXPECT_LE(std::abs(product - expected), 1e-8 * std::abs(expected) + 1e-14) << hz;
            }
        }
}

TEST(FilterFactorizer, DigitalCascadeIsTheBilinearImageOfTheModel)
{
    // Without warping correction, H_d(e^{jwT}) = H_a(j K tan(wT/2)), K = 2 fs: the cascade equals the
    // analogue response at the warped frequency, and far below Nyquist the analogue response itself.
    const double k = 2.0 * kRate;
    for (AnyModel& m : allModels(false))
        for (const auto& p : kSettings)
        {
            SCOPED_TRACE(m.name);
            apply(m, p);
            for (double hz : logFrequencies(5.0, 21000.0, 50))
            {
                const double warped = k * std::tan(M_PI * hz / kRate) / (2.0 * M_PI);
                const Cx expected = m.analog(warped);
                const Cx digital = digitalResponse(m.factorizer->filters, hz, kRate);
                EXPECT_LE(std::abs(digital - expected), 1e-8 * std::abs(expected) + 1e-14) << hz;
                if (hz < kRate / 200.0)
                {
                    EXPECT_NEAR(decibels(digital), decibels(m.analog(hz)), 0.01) << hz;
                }
            }
        }
}

TEST(FilterFactorizer, DewarpedCascadeFollowsTheModelBelowNyquistAndMeetsItAtNyquist)
{
    for (AnyModel& m : allModels(true))
        for (const auto& p : kSettings)
        {
            SCOPED_TRACE(m.name);
            apply(m, p);
            for (double hz : logFrequencies(5.0, kRate / 100.0, 20))
            {
                // Within what the fitted corrections give up far below their sections' corners for the response
                // around them and up to fs/2 (0.17 dB at most here, between two sharp resonances).
                EXPECT_NEAR(decibels(digitalResponse(m.factorizer->filters, hz, kRate)), decibels(m.analog(hz)), 0.3)
                    << hz;
            }
            // No first-order high-pass sections in these models: every section meets its analogue magnitude at
            // half the sample rate, so the cascade meets the model's there.
            EXPECT_NEAR(decibels(digitalResponse(m.factorizer->filters, kRate / 2.0, kRate)),
                        decibels(m.analog(kRate / 2.0)), 1e-4);
        }
}

TEST(FilterFactorizer, DewarpingTracksTheLadderNearNyquistBetterThanThePlainTransform)
{
    for (float p : {0.0f, 0.3f, 0.6f, 0.8f})
    {
        auto plain = make<3>("plain", rcLadder);
        Model<3>::Settings s;
        s.dewarp = true;
        auto corrected = make<3>("corrected", rcLadder, s);
        plain.set(0, p);
        corrected.set(0, p);
        plain.factorizer->processAsCascade(0.0);
        corrected.factorizer->processAsCascade(0.0);
        double worstPlain = 0.0;
        double worstCorrected = 0.0;
        for (double hz : logFrequencies(kRate / 8.0, 0.499 * kRate, 40))
        {
            const double reference = decibels(plain.analog(hz));
            worstPlain = std::max(worstPlain, std::fabs(decibels(digitalResponse(plain.factorizer->filters, hz, kRate)) - reference));
            worstCorrected =
                std::max(worstCorrected, std::fabs(decibels(digitalResponse(corrected.factorizer->filters, hz, kRate)) - reference));
        }
        EXPECT_LT(worstCorrected, worstPlain) << p;
        EXPECT_LT(worstCorrected, 3.0) << p;
    }
}

TEST(FilterFactorizer, FittedGridsTrackResonantModelsNearNyquistBetterThanThePlainTransform)
{
    // The models whose cascades hold second-order sections (band-pass, peaking, low-pass, stop-band, next to
    // first-order shelves), from fs/8 to just below fs/2. The plain transform squeezes the analogue response
    // into the Nyquist frequency (over 50 dB off at the top, over 12 dB rms); the corrected sections follow it
    // within about 1 dB rms. Next to a notch the dB error of any two slightly different notches is unbounded:
    // 5 % around it are left out.
    std::vector<AnyModel> plain = allModels(false);
    std::vector<AnyModel> corrected = allModels(true);
    int modelsWithSecondOrderSections = 0;
    for (size_t i = 0; i < plain.size(); ++i)
    {
        const bool notch = plain[i].name == "bandPassWithNotch";
        for (const auto& p : kSettings)
        {
            SCOPED_TRACE(testing::Message() << plain[i].name << " " << p[0] << " " << p[1] << " " << p[2] << " "
                                            << p[3]);
            apply(plain[i], p);
            apply(corrected[i], p);
            const SectionArray& sections = corrected[i].factorizer->filters;
            bool secondOrder = false;
            for (int k = 0; k < sections.getSize(); ++k)
                secondOrder = secondOrder || sections[k]->order == 2;
            if (!secondOrder)
                continue;
            ++modelsWithSecondOrderSections;
            const double notchHz = 1000.0 + 9000.0 * p[3]; // bandPassWithNotch's notch frequency
            double worstPlain = 0.0;
            double worstCorrected = 0.0;
            double sumPlain = 0.0;
            double sumCorrected = 0.0;
            int count = 0;
            for (double hz : logFrequencies(kRate / 8.0, 0.49 * kRate, 200))
            {
                if (notch && std::fabs(hz - notchHz) < 0.05 * notchHz)
                    continue;
                const double reference = decibels(plain[i].analog(hz));
                const double ep = decibels(digitalResponse(plain[i].factorizer->filters, hz, kRate)) - reference;
                const double ec = decibels(digitalResponse(sections, hz, kRate)) - reference;
                worstPlain = std::max(worstPlain, std::fabs(ep));
                worstCorrected = std::max(worstCorrected, std::fabs(ec));
                sumPlain += ep * ep;
                sumCorrected += ec * ec;
                ++count;
            }
            const double rmsPlain = std::sqrt(sumPlain / count);
            const double rmsCorrected = std::sqrt(sumCorrected / count);
            EXPECT_LT(worstCorrected, worstPlain);
            EXPECT_LT(rmsCorrected, 0.15 * rmsPlain);
            EXPECT_LT(rmsCorrected, 1.5);
        }
    }
    EXPECT_GE(modelsWithSecondOrderSections, 4 * static_cast<int>(kSettings.size()));
}

TEST(FilterFactorizer, ResonanceAtFourTenthsOfTheRateKeepsItsFrequency)
{
    // A band-pass resonance of Q 5 at 0.4 fs. The plain transform pulls its peak below 0.9 of the analogue
    // one; the correction moves the poles back (its frequency factor), and the peak lands within 2 % of the
    // analogue frequency (+0.4 %). Band-pass is the kind whose fitted correction holds a resonance this close
    // to fs/2 best: the fit places its poles, damping and numerator freely and the criterion weights the whole
    // band. Sharper band-pass sections (Q 10) land about +2.4 % off, peaking sections -1.8 to +0.6 %, and
    // low- and high-pass sections 2 to 6 %: their corrections change fast between the frequency knots, which
    // the linear interpolation between knots does not follow, and their rebuilt forms have fewer free terms.
    const double f0 = 0.4 * kRate;
    const double q = 5.0;
    auto design = [=](const float*) { return resonance(f0, q); };
    Model<2>::Settings settings;
    settings.dewarp = true;
    Model<2> corrected(kRate, design, settings);
    Model<2> plain(kRate, design);
    ASSERT_EQ(corrected.filters.getSize(), 1);
    ASSERT_EQ(corrected.filters[0]->order, 2);
    const double* num = corrected.transferFunction.analogNum;
    ASSERT_EQ(classifyBiquad(num), BiquadBPF);

    // Frequency of the largest magnitude between fs/4 and fs/2, to 1 Hz.
    auto peak = [](const std::function<double(double)>& magnitude) {
        double best = 0.0;
        double where = 0.0;
        for (double hz = 0.25 * kRate; hz < 0.5 * kRate; hz += 1.0)
        {
            const double m = magnitude(hz);
            if (m > best)
            {
                best = m;
                where = hz;
            }
        }
        return where;
    };
    const double analoguePeak = peak([&](double hz) { return std::abs(corrected.analogResponse(hz)); });
    const double correctedPeak = peak([&](double hz) { return std::abs(digitalResponse(corrected.filters, hz, kRate)); });
    const double plainPeak = peak([&](double hz) { return std::abs(digitalResponse(plain.filters, hz, kRate)); });
    EXPECT_NEAR(analoguePeak, f0, 1.0);
    EXPECT_NEAR(correctedPeak / analoguePeak, 1.0, 0.02);
    EXPECT_LT(plainPeak / analoguePeak, 0.9);
    RecordProperty("corrected peak / analogue peak", std::to_string(correctedPeak / analoguePeak));
    RecordProperty("plain peak / analogue peak", std::to_string(plainPeak / analoguePeak));
}

// A stable model stays stable when its warping is corrected, even where the correction is looked up far
// beyond its tables: resonances and corners from a hundredth of the rate to twenty times it (a section above
// half the rate, as at a host rate of 8 or 11 kHz), of every kind of section, damped and sharp. Where the
// corrected section would be unstable it keeps its plain form, so the cascade then equals the plain one.
TEST(FilterFactorizer, CorrectionNeverMakesAStableSectionUnstable)
{
    // Poles of a digital section inside the unit circle (Jury's conditions, first and second order).
    auto stable = [](const TBaseFilter<double>& s) {
        const double* d = s.digitalDen;
        if (s.order == 1)
            return std::fabs(d[1] / d[0]) < 1.0;
        const double b1 = d[1] / d[0];
        const double b2 = d[2] / d[0];
        return std::fabs(b2) < 1.0 && std::fabs(b1) < 1.0 + b2;
    };
    auto lowPass = [](double hz, double q) { return TransferFunction{{w(hz) * w(hz)}, {w(hz) * w(hz), w(hz) / q, 1.0}}; };
    auto highPass = [](double hz, double q) { return TransferFunction{{0.0, 0.0, 1.0}, {w(hz) * w(hz), w(hz) / q, 1.0}}; };
    auto peak = [](double hz, double q) {
        return TransferFunction{{w(hz) * w(hz), 4.0 * w(hz) / q, 1.0}, {w(hz) * w(hz), w(hz) / q, 1.0}};
    };
    auto notch = [](double hz, double q) { return TransferFunction{{w(hz) * w(hz), 0.0, 1.0}, {w(hz) * w(hz), w(hz) / q, 1.0}}; };
    auto firstOrder = [](double hz, double) { return TransferFunction{{w(hz)}, {w(hz), 1.0}}; };
    const std::vector<std::pair<const char*, std::function<TransferFunction(double, double)>>> kinds = {
        {"band-pass", resonance}, {"low-pass", lowPass}, {"high-pass", highPass},
        {"peak", peak},           {"notch", notch},      {"first order", firstOrder}};
    int dropped = 0;
    for (const auto& kind : kinds)
        for (const double ratio : logFrequencies(0.01, 20.0, 60))
            for (const double q : {0.3, 0.59, 0.707, 2.0, 8.0})
            {
                auto design = [&](const float*) { return kind.second(ratio * kRate, q); };
                Model<2>::Settings settings;
                settings.dewarp = true;
                Model<2> corrected(kRate, design, settings);
                Model<2> plain(kRate, design);
                ASSERT_EQ(corrected.filters.getSize(), plain.filters.getSize());
                bool same = true;
                for (int k = 0; k < corrected.filters.getSize(); ++k)
                {
                    EXPECT_TRUE(stable(*plain.filters[k])) << kind.first << " " << ratio << " " << q;
                    EXPECT_TRUE(stable(*corrected.filters[k])) << kind.first << " at " << ratio << " fs, Q " << q;
                    for (int i = 0; i <= corrected.filters[k]->order; ++i)
                        same = same && corrected.filters[k]->digitalDen[i] == plain.filters[k]->digitalDen[i];
                }
                if (same)
                    ++dropped;
            }
    // Some sections above half the rate keep their plain form.
    EXPECT_GT(dropped, 0);
    RecordProperty("sections keeping their plain form", dropped);
}

TEST(FilterFactorizer, ProcessingRunsTheSectionsResponse)
{
    // A settled sine comes out with the cascade's magnitude.
    Model<4> m(kRate, resonantBandPass);
    m.processAsCascade(0.0);
    for (double hz : {300.0, 700.0, 2000.0})
    {
        for (int i = 0; i < m.filters.getSize(); ++i)
            m.filters[i]->resetMemory();
        const double expected = std::abs(digitalResponse(m.filters, hz, kRate));
        double peak = 0.0;
        for (int n = 0; n < 44100; ++n)
        {
            const double y = m.processAsCascade(std::sin(w(hz) * n / kRate));
            if (n > 30000)
                peak = std::max(peak, std::fabs(y));
        }
        EXPECT_NEAR(peak, expected, 1e-3 * expected + 1e-6) << hz;
    }
}

TEST(FilterFactorizer, SectionStructureFollowsThePoles)
{
    // Order 5 with two conjugate pole pairs and one real pole: two biquads and one first-order section, in
    // the order of the sorted poles (ascending modulus).
    Model<5> m(kRate, shelfPeakLowPass);
    m.processAsCascade(0.0);
    ASSERT_EQ(m.filters.getSize(), 3);
    int biquads = 0;
    double previousModulus = 0.0;
    for (int i = 0; i < 3; ++i)
    {
        const TBaseFilter<double>& s = *m.filters[i];
        biquads += s.order == 2;
        // Pole modulus of the section: sqrt(a0) for a biquad, a0 for a first-order section (monic).
        const double poleModulus = s.order == 2 ? std::sqrt(s.analogDen[0] / s.analogDen[2]) : s.analogDen[0] / s.analogDen[1];
        EXPECT_GE(poleModulus, previousModulus * (1.0 - 1e-9));
        previousModulus = poleModulus;
    }
    EXPECT_EQ(biquads, 2);

    Model<3> ladder(kRate, rcLadder);
    EXPECT_EQ(ladder.filters.getSize(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(ladder.filters[i]->order, 1);
        // A constant numerator gives zero-less sections.
        EXPECT_EQ(ladder.filters[i]->analogNum[1], 0.0);
    }
}

namespace {

// A bare factorizer over a fixed transfer function, for the building blocks.
class FixedModel : public FilterWrapper<double, 6, 1>, public FilterFactorizer<FixedModel, double>
{
public:
    explicit FixedModel(int association = 1, int sort = 0)
        : FilterWrapper<double, 6, 1>(kRate), FilterFactorizer<FixedModel, double>(association, sort, 0, 1, false, 1000.0)
    {
    }
    void updateCoefficients() override {}
    void set(const Poly& num, const Poly& den)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (int i = 0; i <= 6; ++i)
        {
            transferFunction.analogNum[i] = i < static_cast<int>(num.size()) ? num[i] : 0.0;
            transferFunction.analogDen[i] = i < static_cast<int>(den.size()) ? den[i] : 0.0;
        }
    }
};

} // namespace

TEST(FilterFactorizer, TwoRealZerosOverAConjugatePolePair)
{
    FixedModel m;
    m.set(fromRoots({-100.0, -300.0}), fromRoots({Cx(-500, 2000), Cx(-500, -2000), -8000.0}));
    ASSERT_TRUE(m.factorize());
    ASSERT_EQ(m.filters.getSize(), 2);
    const TBaseFilter<double>& biquad = *m.filters[0];
    ASSERT_EQ(biquad.order, 2);
    // Numerator proportional to (s + 100)(s + 300).
    EXPECT_NEAR(biquad.analogNum[1] / biquad.analogNum[2], 400.0, 1e-9);
    EXPECT_NEAR(biquad.analogNum[0] / biquad.analogNum[2], 30000.0, 1e-6);
    EXPECT_EQ(m.filters[1]->order, 1);
    EXPECT_EQ(m.zeroToPole[0], 0);
    EXPECT_EQ(m.zeroToPole[1], 1);
}

TEST(FilterFactorizer, ConjugateZeroPairOverTwoRealPoles)
{
    FixedModel m;
    m.set(fromRoots({Cx(-50, 400), Cx(-50, -400)}), fromRoots({-1000.0, -3000.0, Cx(-2000, 9000), Cx(-2000, -9000)}));
    ASSERT_TRUE(m.factorize());
    ASSERT_EQ(m.filters.getSize(), 2);
    const TBaseFilter<double>& first = *m.filters[0];
    ASSERT_EQ(first.order, 2);
    // Both real poles in one section: (s + 1000)(s + 3000).
    EXPECT_NEAR(first.analogDen[1] / first.analogDen[2], 4000.0, 1e-9);
    EXPECT_NEAR(first.analogNum[1] / first.analogNum[2], 100.0, 1e-9);
    EXPECT_EQ(m.filters[1]->analogNum[1], 0.0);
}

TEST(FilterFactorizer, LoneRealZeroOnAComplexPoleGetsAFirstDegreeNumerator)
{
    FixedModel m;
    m.set(fromRoots({-200.0}), fromRoots({Cx(-100, 600), Cx(-100, -600)}));
    ASSERT_TRUE(m.factorize());
    ASSERT_EQ(m.filters.getSize(), 1);
    const TBaseFilter<double>& s = *m.filters[0];
    EXPECT_EQ(s.order, 2);
    EXPECT_EQ(s.analogNum[2], 0.0);
    EXPECT_NEAR(s.analogNum[0] / s.analogNum[1], 200.0, 1e-9);
}

TEST(FilterFactorizer, FivePolesWithoutZeros)
{
    FixedModel m;
    m.set({1e12}, fromRoots({Cx(-300, 1000), Cx(-300, -1000), -700.0, Cx(-1000, 5000), Cx(-1000, -5000)}));
    ASSERT_TRUE(m.factorize());
    ComplexNumber poles[5];
    int status = 0;
    ComplexNumber* roots = m.denominator.findRoots(&status);
    std::copy(roots, roots + 5, poles);
    delete[] roots;
    ArrayUtils::Sorting::BubbleSort::sort(poles, 5, true);
    EXPECT_EQ(m.countFiltersNeeded(nullptr, poles, 0, 5), 3);
    ASSERT_EQ(m.filters.getSize(), 3);
    // Sorted poles: -700 (real), |-300 +- 1000i|, |-1000 +- 5000i|.
    EXPECT_EQ(m.filters[0]->order, 1);
    EXPECT_EQ(m.filters[1]->order, 2);
    EXPECT_EQ(m.filters[2]->order, 2);
    // The whole gain lands on the sections: the product equals the transfer function.
    for (double hz : {10.0, 100.0, 1000.0, 10000.0})
    {
        const Cx s(0.0, w(hz));
        const Cx expected = 1e12 / evaluate(m.transferFunction.analogDen, 5, s);
        EXPECT_LE(std::abs(analogCascadeResponse(m.filters, hz) - expected), 1e-9 * std::abs(expected));
    }
}

TEST(FilterFactorizer, EveryZeroIsAssociatedOnceWhenZerosDoNotOutnumberPoles)
{
    // Assorted root sets through both association rules.
    const std::vector<std::pair<std::vector<Cx>, std::vector<Cx>>> cases = {
        {{-10.0, -20.0, -30.0}, {-100.0, Cx(-50, 500), Cx(-50, -500), -40.0}},
        {{Cx(-5, 50), Cx(-5, -50), -7.0}, {-100.0, -200.0, Cx(-50, 500), Cx(-50, -500)}},
        {{Cx(-5, 50), Cx(-5, -50)}, {Cx(-50, 500), Cx(-50, -500), -3.0}},
        {{-1.0, Cx(-2, 9), Cx(-2, -9), -4.0}, {Cx(-1, 3), Cx(-1, -3), Cx(-6, 1), Cx(-6, -1), -2.0, -9.0}},
        {{-1.0, -2.0}, {Cx(-6, 1), Cx(-6, -1), Cx(-8, 20), Cx(-8, -20)}},
    };
    for (int mode : {0, 1})
        for (size_t c = 0; c < cases.size(); ++c)
        {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " case " << c);
            FixedModel m(mode);
            m.set(fromRoots(cases[c].first), fromRoots(cases[c].second));
            ASSERT_TRUE(m.factorize());
            const int nZeros = static_cast<int>(cases[c].first.size());
            const int nPoles = static_cast<int>(cases[c].second.size());
            std::vector<int> perPole(nPoles, 0);
            for (int z = 0; z < nZeros; ++z)
            {
                ASSERT_GE(m.zeroToPole[z], 0);
                ASSERT_LT(m.zeroToPole[z], nPoles);
                ++perPole[m.zeroToPole[z]];
            }
            for (int p = 0; p < nPoles; ++p)
                EXPECT_LE(perPole[p], 1);
            for (double hz : {1.0, 10.0, 100.0})
            {
                const Cx s(0.0, w(hz));
                const Cx expected = evaluate(m.transferFunction.analogNum, 6, s) / evaluate(m.transferFunction.analogDen, 6, s);
                EXPECT_LE(std::abs(analogCascadeResponse(m.filters, hz) - expected), 1e-9 * std::abs(expected));
            }
        }
}

TEST(FilterFactorizer, OtherModesLeaveRootsUnsortedAndZerosUnassociated)
{
    // No association: every section is zero-less on the first factorisation.
    FixedModel none(7);
    none.set(fromRoots({-10.0, -20.0}), fromRoots({-100.0, -200.0, -300.0}));
    ASSERT_TRUE(none.factorize());
    EXPECT_EQ(none.zeroToPole.getSize(), 0);
    for (int i = 0; i < none.filters.getSize(); ++i)
        for (int k = 1; k <= none.filters[i]->order; ++k)
            EXPECT_EQ(none.filters[i]->analogNum[k], 0.0);

    // sortMode 5: roots in the finder's order; descending 1 reverses the section order of real poles.
    FixedModel ascending(1, 0);
    FixedModel descending(1, 1);
    const Poly den = fromRoots({-100.0, -2000.0, -30000.0});
    ascending.set({1.0}, den);
    descending.set({1.0}, den);
    ASSERT_TRUE(ascending.factorize());
    ASSERT_TRUE(descending.factorize());
    EXPECT_NEAR(ascending.filters[0]->analogDen[0], 100.0, 1e-6);
    EXPECT_NEAR(descending.filters[0]->analogDen[0], 30000.0, 1e-3);
    FixedModel unsorted(1, 5);
    unsorted.set({1.0}, den);
    ASSERT_TRUE(unsorted.factorize());
    EXPECT_EQ(unsorted.filters.getSize(), 3);
}

TEST(FilterFactorizer, UnpairedZeroNeverIndexesAnUnsetAssociation)
{
    FixedModel m;
    // A complex zero pair on a real pole whose partner zero has no pole: the grouping refuses it instead of
    // reading an association that was never made.
    ComplexNumber zeros[] = {{-5.0, 40.0}, {-5.0, -40.0}};
    ComplexNumber poles[] = {{-100.0, 0.0}};
    m.zeroToPole.setSize(2);
    m.zeroToPole[0] = 0;
    m.zeroToPole[1] = -1;
    EXPECT_EQ(m.countFiltersNeeded(zeros, poles, 2, 1), -1);
    Polynomial<double> nums[1];
    Polynomial<double> dens[1];
    EXPECT_FALSE(m.createPoleAndZeroPolynomials(nums, dens, zeros, poles, 2, 1, 1));

    // An association list shorter than the zeros (left over from an earlier, smaller factorisation).
    m.zeroToPole.setSize(1);
    ComplexNumber realPoles[] = {{-100.0, 0.0}, {-200.0, 0.0}};
    ComplexNumber realZeros[] = {{-1.0, 0.0}, {-2.0, 0.0}};
    m.zeroToPole[0] = 1;
    EXPECT_EQ(m.countFiltersNeeded(realZeros, realPoles, 2, 2), -1);

    // The association itself leaves zeros that have no pole unset.
    m.associatePolesAndZerosFF(realZeros, realPoles, 2, 1);
    EXPECT_EQ(m.zeroToPole[0], 0);
    EXPECT_EQ(m.zeroToPole[1], -1);
}

TEST(FilterFactorizer, GainNormalisationOfAnInvertingNetwork)
{
    // A negative leading-coefficient ratio of even degree: the sections stay finite and their product is
    // the network, sign included.
    Model<4> m(kRate, invertingBandPass);
    m.processAsCascade(0.0);
    ASSERT_EQ(m.filters.getSize(), 2);
    for (double hz : {100.0, 500.0, 2000.0})
    {
        const Cx expected = m.analogResponse(hz);
        EXPECT_LE(std::abs(analogCascadeResponse(m.filters, hz) - expected), 1e-9 * std::abs(expected));
    }
}

TEST(FilterFactorizer, InvertingNetworkIsTheNegatedCascadeWithOrWithoutDewarping)
{
    // Negating a transfer function negates the cascade built from it and nothing else, whatever section
    // leads the cascade (a biquad, or a first-order shelf whose warping correction must not turn it into a
    // high-pass) and with or without warping correction.
    const Design designs[] = {resonantBandPass, shelfLowPass};
    for (const Design& design : designs)
        for (bool dewarp : {false, true})
            for (float p : {0.0f, 0.5f, 1.0f})
            {
                SCOPED_TRACE(testing::Message() << "dewarp " << dewarp << " p " << p);
                Model<4>::Settings s;
                s.dewarp = dewarp;
                Model<4> plain(kRate, design, s);
                Model<4> inverting(kRate, [&design](const float* q) { return inverted(design(q)); }, s);
                plain.setParameter(0, p);
                plain.setParameter(1, p);
                inverting.setParameter(0, p);
                inverting.setParameter(1, p);
                plain.processAsCascade(0.0);
                inverting.processAsCascade(0.0);
                ASSERT_EQ(inverting.filters.getSize(), plain.filters.getSize());
                for (double hz : {20.0, 200.0, 2000.0, 10000.0, 20000.0})
                {
                    const Cx expected = -digitalResponse(plain.filters, hz, kRate);
                    EXPECT_LE(std::abs(digitalResponse(inverting.filters, hz, kRate) - expected),
                              1e-9 * std::abs(expected))
                        << hz;
                }
            }
}

TEST(FilterFactorizer, UnusableTransferFunctionsLeaveNoCascadeAtConstruction)
{
    FixedModel m;
    m.set({1.0, 2.0, 3.0}, {1.0}); // more zeros than poles
    EXPECT_FALSE(m.factorize());
    m.set({1.0}, {0.0}); // no poles
    EXPECT_FALSE(m.factorize());
    m.set({1.0}, {std::nan(""), 1.0, 1.0, 1.0});
    EXPECT_FALSE(m.factorize());
    EXPECT_EQ(m.filters.getSize(), 0);
    double x[4] = {1.0, 2.0, 3.0, 4.0};
    double y[4];
    m.processAsCascade(x, y, 4);
    EXPECT_EQ(y[3], 4.0);
    EXPECT_EQ(m.processAsCascade(0.5), 0.5);
}

// Each pairing rule of both association strategies on a root set where that rule decides the
// outcome: the expected associations are worked out by hand from the rules (r real, c/c' a
// conjugate pair), and each differs from what the next rule down, or the final pass, would give.
TEST(FilterFactorizer, EachPairingRuleDecidesItsPinnedCase)
{
    const ComplexNumber r1{-1.0, 0.0}, r2{-2.0, 0.0}, r3{-3.0, 0.0}, r4{-4.0, 0.0};
    const ComplexNumber c{-1.0, 5.0}, cc{-1.0, -5.0}, d{-2.0, 7.0}, dd{-2.0, -7.0};
    struct Case
    {
        const char* rule;
        int mode; // 1: FF, 0: EC
        std::vector<ComplexNumber> zeros, poles;
        std::vector<int> zeroToPole;
        int sections;
    };
    const Case cases[] = {
        // FF, real zero on the first free pole when it is real (not a later real pole).
        {"FF real zero, real pole", 1, {r1}, {r2, r3}, {0}, 2},
        // FF, real zero on a complex pole: it takes the pair with the next free real zero, here
        // zero 3, and the complex zeros then go on the two real poles; leaving zero 0 for the final
        // pass would give {3, 0, 1, 2}.
        {"FF two real zeros over a pair", 1, {r1, c, cc, r4}, {d, dd, r2, r3}, {0, 2, 3, 1}, 2},
        // FF, real zero on a complex pole takes the lowest other free real zero along (1, not 2).
        {"FF the lowest other real zero", 1, {r1, r4, r3}, {c, cc, r2}, {0, 1, 2}, 2},
        // FF, real zero on a complex pole with no other real zero: left to the final pass, which
        // gives it the lowest free pole after the complex zeros have taken theirs.
        {"FF lone real zero to the final pass", 1, {r1, c, cc}, {d, dd, r2, r3, r4}, {2, 0, 1}, 4},
        // FF, complex zeros on a complex pole: the pair takes the pair.
        {"FF complex zeros, complex pole", 1, {c, cc}, {d, dd, r2}, {0, 1}, 2},
        // FF, complex zeros on a real pole with other real poles free: over the first real pole
        // and the lowest other one (0 and 3, not 4), skipping the complex pair between them.
        {"FF complex zeros over two real poles", 1, {c, cc}, {r2, d, dd, r3, r4}, {0, 3}, 3},
        // FF, complex zeros on a real pole with no other real pole: the first free complex pair,
        // the real pole staying free.
        {"FF complex zeros fall back to a complex pair", 1, {c, cc}, {r2, d, dd}, {1, 2}, 2},
        // EC, complex zeros on the first adjacent free pair of one kind: (1, 2), where FF takes
        // the two real poles.
        {"EC complex zeros, adjacent pair of a kind", 0, {c, cc}, {r2, d, dd, r3}, {1, 2}, 3},
        // EC, complex zeros: two adjacent real poles are a pair of a kind too.
        {"EC complex zeros on two real poles", 0, {c, cc}, {r2, r3, d, dd}, {0, 1}, 2},
        // EC, real zero with the next zero real and free takes a complex pair with it.
        {"EC two real zeros on a complex pair", 0, {r1, r4, r3}, {c, cc, r2}, {0, 1, 2}, 2},
        // EC, real zero whose next zero is complex passes the complex poles by and takes the
        // first real one; the complex zeros then take the complex pair.
        {"EC real zero passes complex poles by", 0, {r1, c, cc}, {d, dd, r2}, {2, 0, 1}, 2},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.rule);
        FixedModel m(k.mode);
        std::vector<ComplexNumber> zeros = k.zeros, poles = k.poles;
        const int nZeros = static_cast<int>(zeros.size()), nPoles = static_cast<int>(poles.size());
        if (k.mode == 1)
            m.associatePolesAndZerosFF(zeros.data(), poles.data(), nZeros, nPoles);
        else
            m.associatePolesAndZerosEC(zeros.data(), poles.data(), nZeros, nPoles);
        ASSERT_EQ(m.zeroToPole.getSize(), nZeros);
        std::vector<int> associated;
        for (int z = 0; z < nZeros; ++z)
            associated.push_back(m.zeroToPole[z]);
        EXPECT_EQ(associated, k.zeroToPole);
        EXPECT_EQ(m.countFiltersNeeded(zeros.data(), poles.data(), nZeros, nPoles), k.sections);
    }
}
