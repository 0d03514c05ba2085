// The power amplifier's dewarpers: their table lookups against the fitted grids and the values
// known for them, the rebuilt sections against the analogue sections they stand for, and the
// sections they must leave alone.

#include "data/dewarp/DewarpGridData.h"
#include "poweramp/filters/Dewarpers.h"
#include "poweramp/filters/FilterSections.h"
#include "tests/eg2/support/Expansion.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <thread>
#include <vector>

namespace
{
using Complex = std::complex<double>;
constexpr double fs = 44100.0;
const double pi = std::acos(-1.0);

// Measures at grid coordinates: natural frequency for F, damping for Dm (and numerator damping
// for Qn), numerator scale for the gain coordinate.
double frequencyAt(double F)
{
    return pi * fs / 500.0 * std::pow(1000.0, F);
}
double dampingAt(double Dm)
{
    return std::pow(10.0, 2.0 * Dm) / 10.0;
}
double scaleAt(double G, double decibelsPerDecade)
{
    return std::pow(10.0, G / decibelsPerDecade);
}

// The three corrections of one lookup: frequency factor, numerator damping (a factor on it for
// peaking sections), damping factor.
struct Corrections
{
    double F, Z, D;
};

enum class Kind
{
    HPF,
    LPF,
    BPF,
    BSF,
    Peak,
    Other1,
    Other2
};

Corrections lookUp(Kind kind, double F, double G, double Qn, double Dm)
{
    const double w0 = frequencyAt(F), d = dampingAt(Dm);
    BiquadFilterParams p{1.0, 1.0, 0.0, d, w0};
    switch (kind)
    {
    case Kind::HPF:
        hpfDewarper.dewarpParameters(p, fs);
        return {p.frequency / w0, 0.0, p.damping / d};
    case Kind::LPF:
        lpfDewarper.dewarpParameters(p, fs);
        break;
    case Kind::BPF:
        bpfDewarper.dewarpParameters(p, fs);
        break;
    case Kind::BSF:
        p.numeratorScale = scaleAt(G, 40.0);
        bsfDewarper.dewarpParameters(p, fs);
        break;
    case Kind::Other1:
        p.numeratorScale = scaleAt(G, 20.0);
        other1Dewarper.dewarpParameters(p, fs);
        break;
    case Kind::Other2:
        p.numeratorScale = scaleAt(G, 20.0);
        other2Dewarper.dewarpParameters(p, fs);
        break;
    case Kind::Peak:
    {
        p.numeratorScale = scaleAt(G, 40.0);
        const double q = dampingAt(Qn);
        p.numeratorDamping = q;
        peakDewarper.dewarpParameters(p, fs);
        return {p.frequency / w0, p.numeratorDamping / q, p.damping / d};
    }
    }
    return {p.frequency / w0, p.numeratorDamping, p.damping / d};
}

// Analogue and digital magnitude responses, dB.
double analogueDb(const std::vector<double>& den, const std::vector<double>& num, double f)
{
    const Complex s(0.0, 2.0 * pi * f);
    return 20.0 * std::log10(std::abs(eg2test::polyval(num, s) / eg2test::polyval(den, s)));
}

double digitalDb(const BaseFilter& section, double f)
{
    const std::vector<double> a(section.a, section.a + section.order + 1), b(section.b, section.b + section.order + 1);
    return 20.0 * std::log10(std::abs(eg2test::digitalResponse(a, b, 2.0 * pi * f / fs)));
}

// The section's analogue arrays as given, and the worst dB difference between its digital form
// (with or without dewarping) and the analogue section over fs/1000 .. 0.45 fs; frequencies within
// 3 % of a notch are left out.
double worstDb(const std::vector<double>& den, const std::vector<double>& num, bool dewarp, double notch = 0.0)
{
    BiquadraticFilter section;
    for (int k = 0; k < 3; ++k)
    {
        section.analogDen[k] = den[k];
        section.analogNum[k] = num[k];
    }
    transformSectionToDigital(section, true, dewarp, fs);
    double worst = 0.0;
    for (double f = fs / 1000.0; f < 0.45 * fs; f *= 1.02)
    {
        if (notch > 0.0 && std::fabs(f / notch - 1.0) < 0.03)
            continue;
        worst = std::max(worst, std::fabs(digitalDb(section, f) - analogueDb(den, num, f)));
    }
    return worst;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::vector<double> arrayOf(const double* a, int n)
{
    return std::vector<double>(a, a + n);
}

// |H(j pi fs)| of a monic analogue section divided by its reference gain g.
double magnitudeAtHalfTheRate(const std::vector<double>& den, const std::vector<double>& num, double g)
{
    const Complex s(0.0, pi * fs);
    return std::abs(eg2test::polyval(num, s) / eg2test::polyval(den, s)) / std::fabs(g);
}
} // namespace

// The lookups read the fitted grids: at grid knots each correction is the table's entry.
TEST(DewarperTables, LookupsAtTheKnotsReadTheFittedGrids)
{
    using namespace DewarpGridData;
    for (int iu : {0, 7, 25})
        for (int iq : {0, 4, 10})
        {
            const Corrections bpf = lookUp(Kind::BPF, frequencyAxis26[iu], 0.0, 0.0, dampingAxis11[iq]);
            const int i = iu * 11 + iq;
            EXPECT_NEAR(bpf.F, bpfFrequencyFactor[i], 1e-9 * bpfFrequencyFactor[i]);
            EXPECT_NEAR(bpf.Z, bpfZeroDamping[i], 1e-9 * bpfZeroDamping[i]);
            EXPECT_NEAR(bpf.D, bpfDampingFactor[i], 1e-9 * bpfDampingFactor[i]);
            for (int il : {0, 12, 24})
            {
                const int j = (iu * 25 + il) * 11 + iq;
                const Corrections bsf = lookUp(Kind::BSF, frequencyAxis26[iu], levelAxis[il], 0.0, dampingAxis11[iq]);
                const Corrections o1 = lookUp(Kind::Other1, frequencyAxis26[iu], levelAxis[il], 0.0, dampingAxis11[iq]);
                const Corrections o2 = lookUp(Kind::Other2, frequencyAxis26[iu], levelAxis[il], 0.0, dampingAxis11[iq]);
                EXPECT_NEAR(bsf.F, bsfFrequencyFactor[j], 1e-9 * bsfFrequencyFactor[j]);
                EXPECT_NEAR(bsf.Z, bsfZeroDamping[j], 1e-9 * std::fabs(bsfZeroDamping[j]) + 1e-12);
                EXPECT_NEAR(bsf.D, bsfDampingFactor[j], 1e-9 * bsfDampingFactor[j]);
                EXPECT_NEAR(o1.F, other1FrequencyFactor[j], 1e-9 * other1FrequencyFactor[j]);
                EXPECT_NEAR(o1.Z, other1ZeroDamping[j], 1e-9 * std::fabs(other1ZeroDamping[j]) + 1e-12);
                EXPECT_NEAR(o1.D, other1DampingFactor[j], 1e-9 * other1DampingFactor[j]);
                EXPECT_NEAR(o2.F, other2FrequencyFactor[j], 1e-9 * other2FrequencyFactor[j]);
                EXPECT_NEAR(o2.Z, other2ZeroDamping[j], 1e-9 * std::fabs(other2ZeroDamping[j]) + 1e-12);
                EXPECT_NEAR(o2.D, other2DampingFactor[j], 1e-9 * other2DampingFactor[j]);
                for (int iz : {0, 6, 12})
                {
                    const int ip = iq + 1;
                    const int k = ((iu * 25 + il) * 13 + iz) * 13 + ip;
                    const Corrections peak =
                        lookUp(Kind::Peak, frequencyAxis26[iu], levelAxis[il], peakAxis13[iz], peakAxis13[ip]);
                    EXPECT_NEAR(peak.F, peakFrequencyFactor[k], 1e-9 * peakFrequencyFactor[k]);
                    EXPECT_NEAR(peak.Z, peakZeroDamping[k], 1e-9 * peakZeroDamping[k]);
                    EXPECT_NEAR(peak.D, peakDampingFactor[k], 1e-9 * peakDampingFactor[k]);
                }
            }
        }
    for (int iu : {0, 30, 50})
        for (int iq : {0, 13, 24})
        {
            const Corrections hpf = lookUp(Kind::HPF, frequencyAxis51[iu], 0.0, 0.0, hpfDampingAxis[iq]);
            EXPECT_NEAR(hpf.F, hpfFrequencyFactor[iu * 25 + iq], 1e-9 * hpfFrequencyFactor[iu * 25 + iq]);
            EXPECT_NEAR(hpf.D, hpfDampingFactor[iu * 25 + iq], 1e-9 * hpfDampingFactor[iu * 25 + iq]);
            const int iql = iq + 6;
            const Corrections lpf = lookUp(Kind::LPF, frequencyAxis51[iu], 0.0, 0.0, lpfDampingAxis[iql]);
            EXPECT_NEAR(lpf.F, lpfFrequencyFactor[iu * 31 + iql], 1e-9 * lpfFrequencyFactor[iu * 31 + iql]);
            EXPECT_NEAR(lpf.Z, lpfZeroDamping[iu * 31 + iql], 1e-9 * lpfZeroDamping[iu * 31 + iql]);
            EXPECT_NEAR(lpf.D, lpfDampingFactor[iu * 31 + iql], 1e-9 * lpfDampingFactor[iu * 31 + iql]);
        }
}

// Values known for the tables, to the precision that the fitted grids hold them (the fit's own
// tests show where and why they differ by up to 1 %).
TEST(DewarperTables, TellingValues)
{
    struct Case
    {
        const char* what;
        double expected, relative, got;
    };
    const Case cases[] = {
        {"HPF damping factor at F 0.9, Dm 0", 34.9353, 5e-3, lookUp(Kind::HPF, 0.9, 0, 0, 0).D},
        {"LPF damping factor at F 0.9, Dm 0", 27.2712, 1e-2, lookUp(Kind::LPF, 0.9, 0, 0, 0).D},
        {"BPF frequency factor at F 0.8, Dm 0", 1.2846, 5e-3, lookUp(Kind::BPF, 0.8, 0, 0, 0).F},
        {"BPF frequency factor at F 0, Dm 0", 1.0003, 5e-3, lookUp(Kind::BPF, 0.0, 0, 0, 0).F},
        {"BPF numerator damping at F 0, Dm 0", 22.5741, 5e-3, lookUp(Kind::BPF, 0.0, 0, 0, 0).Z},
        {"BPF numerator damping at F 1, Dm 0", 1.1679, 1e-2, lookUp(Kind::BPF, 1.0, 0, 0, 0).Z},
        {"LPF numerator damping at F 0", 2.44, 5e-3, lookUp(Kind::LPF, 0.0, 0, 0, 0).Z},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.got / c.expected, 1.0, c.relative) << c.what << ": " << c.got;
    for (double Dm = 0.0; Dm <= 0.6 + 1e-9; Dm += 0.05)
        EXPECT_NEAR(lookUp(Kind::HPF, 0.0, 0, 0, Dm).F, 1.0, 5e-5) << Dm;
    // A flat peaking section (gain 0 dB, numerator damping = damping = 1): no correction of its
    // dampings anywhere, and none of its frequency up to F 0.76 and at F 1.
    for (int iu = 0; iu <= 25; ++iu)
    {
        const double F = 0.04 * iu;
        const Corrections c = lookUp(Kind::Peak, F, 0.0, 0.5, 0.5);
        EXPECT_NEAR(c.Z, 1.0, 5e-5) << F;
        EXPECT_NEAR(c.D, 1.0, 5e-5) << F;
        if (F <= 0.76 + 1e-9 || iu == 25)
        {
            EXPECT_NEAR(c.F, 1.0, 5e-5) << F;
        }
    }
}

// Below fs/1000 (F < 0) and above fs/2 (F > 1) the frequency coordinate extrapolates along the line
// through its two end knots; the damping coordinate is held at its end knots.
TEST(DewarperTables, FrequencyExtrapolatesAndDampingIsHeld)
{
    using namespace DewarpGridData;
    const double F = -0.1;
    const Corrections below = lookUp(Kind::BPF, F, 0, 0, 0.3);
    const double f0 = bpfFrequencyFactor[0 * 11 + 3], f1 = bpfFrequencyFactor[1 * 11 + 3];
    EXPECT_NEAR(below.F, f0 + (f1 - f0) * (F - 0.0) / 0.04, 1e-12);
    const Corrections beyondDamping = lookUp(Kind::BPF, 0.2, 0, 0, 1.7);
    const Corrections atLastDamping = lookUp(Kind::BPF, 0.2, 0, 0, 1.0);
    EXPECT_NEAR(beyondDamping.F, atLastDamping.F, 1e-12);
    EXPECT_NEAR(beyondDamping.Z, atLastDamping.Z, 1e-12);
}

// A low-pass section (g w0^2, 0, 0) gains a first- and second-order numerator term; its DC gain
// stays g and its high-frequency gain is g times its magnitude at half the rate.
TEST(SecondOrderDewarp, ALowPassKeepsItsDcGainAndTakesItsMagnitudeAtHalfTheRate)
{
    const double w0 = 2.0 * pi * 6000.0, d = 0.5, g = 3.0;
    const std::vector<double> den{w0 * w0, d * w0, 1.0}, num{g * w0 * w0, 0.0, 0.0};
    BiquadraticFilter s;
    std::copy(den.begin(), den.end(), s.analogDen);
    std::copy(num.begin(), num.end(), s.analogNum);
    lpfDewarper.dewarp(s, fs);
    EXPECT_NE(s.analogNum[1], 0.0);
    EXPECT_NEAR(s.analogNum[2], g * magnitudeAtHalfTheRate(den, num, g), 1e-12 * g);
    EXPECT_NEAR(s.analogNum[0] / s.analogDen[0], g, 1e-12 * g);
    EXPECT_EQ(s.analogDen[2], 1.0);
}

TEST(SecondOrderDewarp, AHighPassScalesItsNumeratorByItsMagnitudeAtHalfTheRate)
{
    const double w0 = 2.0 * pi * 3000.0, d = 0.8, N2 = 0.7;
    // Given with D2 = 2: the dewarper works on the monic section.
    const std::vector<double> den{2.0 * w0 * w0, 2.0 * d * w0, 2.0}, num{0.0, 0.0, 2.0 * N2};
    BiquadraticFilter s;
    std::copy(den.begin(), den.end(), s.analogDen);
    std::copy(num.begin(), num.end(), s.analogNum);
    hpfDewarper.dewarp(s, fs);
    EXPECT_EQ(s.analogNum[0], 0.0);
    EXPECT_EQ(s.analogNum[1], 0.0);
    EXPECT_NEAR(s.analogNum[2], N2 * magnitudeAtHalfTheRate(den, num, N2), 1e-12);
    const Corrections c = lookUp(Kind::HPF, std::log(500.0 * w0 / (pi * fs)) / std::log(1000.0), 0, 0,
                                 std::log(10.0 * d) / std::log(100.0));
    EXPECT_NEAR(std::sqrt(s.analogDen[0]), w0 * c.F, 1e-9 * w0);
    EXPECT_NEAR(s.analogDen[1] / std::sqrt(s.analogDen[0]), d * c.D, 1e-9);
}

TEST(SecondOrderDewarp, AFlatPeakingSectionComesBackUnchangedUpToThreeQuartersOfItsRange)
{
    for (double F : {0.1, 0.5, 0.76})
    {
        const double w0 = frequencyAt(F);
        const std::vector<double> flat{w0 * w0, w0, 1.0}; // damping 1: Dm 0.5
        BiquadraticFilter s;
        std::copy(flat.begin(), flat.end(), s.analogDen);
        std::copy(flat.begin(), flat.end(), s.analogNum);
        peakDewarper.dewarp(s, fs);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(s.analogDen[k], flat[k], 2e-4 * flat[k]) << F << " " << k;
            EXPECT_NEAR(s.analogNum[k], flat[k], 2e-4 * flat[k]) << F << " " << k;
        }
    }
}

// A negative numerator damping is corrected as its magnitude: the section comes back as the
// corrected section of positive damping with N1 negated.
TEST(SecondOrderDewarp, APeakingSectionWithANegativeNumeratorDampingKeepsItsSign)
{
    const double w0 = 2.0 * pi * 7000.0;
    BiquadraticFilter negative, positive;
    const double den[] = {w0 * w0, 0.7 * w0, 1.0};
    const double num[] = {w0 * w0, 0.3 * w0, 1.5};
    for (BiquadraticFilter* s : {&negative, &positive})
    {
        std::copy(den, den + 3, s->analogDen);
        std::copy(num, num + 3, s->analogNum);
    }
    negative.analogNum[1] = -num[1];
    peakDewarper.dewarp(negative, fs);
    peakDewarper.dewarp(positive, fs);
    EXPECT_NE(positive.analogDen[0], den[0]);
    EXPECT_LT(negative.analogNum[1], 0.0);
    EXPECT_EQ(negative.analogNum[1], -positive.analogNum[1]);
    EXPECT_EQ(negative.analogNum[0], positive.analogNum[0]);
    EXPECT_EQ(negative.analogNum[2], positive.analogNum[2]);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(negative.analogDen[k], positive.analogDen[k]) << k;
}

// Sections without a resonance to correct, or whose measures are not real (a numerator with zeros
// on both sides of the origin has no numerator scale), are left exactly as they were.
TEST(SecondOrderDewarp, SectionsItCannotMeasureAreLeftAlone)
{
    const double w0 = 2.0 * pi * 1000.0;
    const double nan = std::nan("");
    struct Case
    {
        const char* what;
        std::vector<double> den, num;
    };
    const Case cases[] = {
        {"no damping", {w0 * w0, 0.0, 1.0}, {w0 * w0, 0.0, 0.0}},
        {"negative damping", {w0 * w0, -0.2 * w0, 1.0}, {0.0, w0, 0.0}},
        {"D0 zero", {0.0, w0, 1.0}, {0.0, 0.0, 1.0}},
        {"D0 negative", {-w0 * w0, w0, 1.0}, {w0 * w0, 0.0, 0.0}},
        {"D2 zero", {w0 * w0, w0, 0.0}, {w0 * w0, 0.0, 0.0}},
        {"zeros at +-w0", {w0 * w0, w0, 1.0}, {-w0 * w0, 0.0, 1.0}},
        {"zeros on both sides with a damping", {w0 * w0, w0, 1.0}, {-w0 * w0, 0.1 * w0, 1.0}},
        {"NaN coefficient", {w0 * w0, w0, 1.0}, {nan, 0.0, 1.0}},
        {"infinite coefficient", {w0 * w0, w0, 1.0}, {std::numeric_limits<double>::infinity(), 0.0, 0.0}},
    };
    auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    for (const Case& c : cases)
    {
        BiquadraticFilter plain, dewarped;
        for (BiquadraticFilter* s : {&plain, &dewarped})
        {
            std::copy(c.den.begin(), c.den.end(), s->analogDen);
            std::copy(c.num.begin(), c.num.end(), s->analogNum);
        }
        transformSectionToDigital(plain, true, false, fs);
        transformSectionToDigital(dewarped, true, true, fs);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_TRUE(same(dewarped.analogDen[k], c.den[k])) << c.what << " " << k;
            EXPECT_TRUE(same(dewarped.analogNum[k], c.num[k])) << c.what << " " << k;
            EXPECT_TRUE(same(dewarped.a[k], plain.a[k])) << c.what << " " << k;
            EXPECT_TRUE(same(dewarped.b[k], plain.b[k])) << c.what << " " << k;
        }
    }
}

// The dewarped sections follow the analogue response far more closely than the plain transform:
// random sections of every shape from fs/1000 to 0.4 fs.
TEST(SecondOrderDewarp, CorrectedSectionsFollowTheAnalogueResponse)
{
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> logF(std::log(fs / 1000.0), std::log(0.4 * fs));
    std::uniform_real_distribution<double> logD(std::log(0.15), std::log(5.0));
    std::uniform_real_distribution<double> gain(-20.0, 20.0);
    const char* names[] = {"HPF", "LPF", "BPF", "BSF", "Peak", "Other1", "Other2"};
    for (int kind = 0; kind < 7; ++kind)
    {
        std::vector<double> plain, corrected;
        for (int i = 0; i < 60; ++i)
        {
            const double w0 = 2.0 * pi * std::exp(logF(rng)), d = std::exp(logD(rng));
            const std::vector<double> den{w0 * w0, d * w0, 1.0};
            std::vector<double> num;
            double notch = 0.0;
            switch (kind)
            {
            case 0: num = std::vector<double>{0.0, 0.0, 1.0}; break;
            case 1: num = std::vector<double>{w0 * w0, 0.0, 0.0}; break;
            case 2: num = std::vector<double>{0.0, w0, 0.0}; break;
            case 3:
            {
                const double p = scaleAt(gain(rng), 40.0);
                num = std::vector<double>{w0 * w0, 0.0, p * p};
                notch = w0 / p / (2.0 * pi);
                break;
            }
            case 4:
            {
                const double p = scaleAt(gain(rng), 40.0), q = std::exp(logD(rng));
                num = std::vector<double>{w0 * w0, q * p * w0, p * p};
                break;
            }
            case 5: num = std::vector<double>{w0 * w0, scaleAt(gain(rng), 20.0) * w0, 0.0}; break;
            default: num = std::vector<double>{0.0, scaleAt(gain(rng), 20.0) * w0, 1.0}; break;
            }
            plain.push_back(worstDb(den, num, false, notch));
            corrected.push_back(worstDb(den, num, true, notch));
        }
        const double plainMedian = median(plain), correctedMedian = median(corrected);
        std::printf("%-6s worst dB, median over 60 sections: plain %.3f, corrected %.3f\n", names[kind], plainMedian,
                    correctedMedian);
        EXPECT_LT(correctedMedian, 0.5 * plainMedian) << names[kind];
    }
}

// A resonance at 0.4 fs stays where the analogue one is: the plain transform squeezes it down.
TEST(SecondOrderDewarp, AResonanceNearTheTopOfTheBandKeepsItsFrequency)
{
    const double f0 = 0.4 * fs, w0 = 2.0 * pi * f0, d = 0.2;
    const std::vector<double> den{w0 * w0, d * w0, 1.0}, num{0.0, d * w0, 0.0};
    for (bool dewarp : {false, true})
    {
        BiquadraticFilter s;
        std::copy(den.begin(), den.end(), s.analogDen);
        std::copy(num.begin(), num.end(), s.analogNum);
        transformSectionToDigital(s, true, dewarp, fs);
        double peakF = 0.0, peak = -1e9;
        for (double f = 0.2 * fs; f < 0.4999 * fs; f += 1.0)
        {
            const double db = digitalDb(s, f);
            if (db > peak)
            {
                peak = db;
                peakF = f;
            }
        }
        if (dewarp)
        {
            EXPECT_NEAR(peakF / f0, 1.0, 0.01);
        }
        else
        {
            EXPECT_LT(peakF / f0, 0.9);
        }
    }
}

TEST(FirstOrderDewarp, AZeroAtTheOriginTakesTheHighPassRule)
{
    const double c = 2.0 * pi * 300.0, G = 2.0;
    BilinearFilterExtended s;
    const std::vector<double> den{c, 1.0}, num{0.0, G};
    std::copy(den.begin(), den.end(), s.analogDen);
    std::copy(num.begin(), num.end(), s.analogNum);
    bilinearDewarper.dewarp(s, fs);
    const double W = pi * fs;
    // |H / G| at half the rate, from the analogue section.
    const double hN = std::abs(Complex(0.0, W) / (Complex(0.0, W) + c));
    const double m = std::max(0.75, 1.0 - static_cast<double>(0.075f) * c / W) * hN;
    EXPECT_EQ(s.analogNum[0], 0.0);
    EXPECT_NEAR(s.analogNum[1], G * m, 1e-12);
    EXPECT_NEAR(s.analogDen[0], c * m, 1e-9);
    EXPECT_EQ(s.analogDen[1], 1.0);
    EXPECT_GE(s.analogDen[0] / c, 0.75 * hN);
}

// The rising and falling shelves keep their gain at DC and take the analogue magnitude at half the
// rate as their high-frequency gain.
TEST(FirstOrderDewarp, ShelvesKeepTheirDcGainAndTheirMagnitudeAtHalfTheRate)
{
    const double W = pi * fs;
    for (const auto& shelf : {std::vector<double>{2.0 * pi * 200.0, 1.0, 2.0 * pi * 100.0, 1.0},
                              std::vector<double>{2.0 * pi * 1000.0, 1.0, 2.0 * pi * 3000.0, 1.0},
                              std::vector<double>{2.0 * pi * 8000.0, 1.0, 2.0 * 2.0 * pi * 8000.0, 0.5}})
    {
        const std::vector<double> den{shelf[0], shelf[1]}, num{shelf[2], shelf[3]};
        BilinearFilterExtended s;
        std::copy(den.begin(), den.end(), s.analogDen);
        std::copy(num.begin(), num.end(), s.analogNum);
        bilinearDewarper.dewarp(s, fs);
        const Complex jW(0.0, W);
        const double atHalfTheRate = std::abs((num[0] + num[1] * jW) / (den[0] + den[1] * jW));
        EXPECT_NEAR(s.analogNum[0] / s.analogDen[0], num[0] / den[0], 1e-9 * num[0] / den[0]);
        EXPECT_NEAR(s.analogNum[1] / s.analogDen[1], atHalfTheRate, 1e-9 * atHalfTheRate);
    }
}

// A falling section moves its corner down by 0.13 c / W, but never below 0.35 of it (a corner far
// above the band).
TEST(FirstOrderDewarp, AFallingSectionsCornerMovesDownButNotBelowThirtyFivePercent)
{
    const double W = pi * fs;
    for (double ratio : {0.5, 3.0, 8.0})
    {
        const double c = ratio * W;
        BilinearFilterExtended s;
        s.analogDen[0] = c;
        s.analogDen[1] = 1.0;
        s.analogNum[0] = 2.0 * c;
        s.analogNum[1] = 0.0;
        bilinearDewarper.dewarp(s, fs);
        const double expected = std::max(static_cast<double>(0.35f), 1.0 - static_cast<double>(0.13f) * ratio);
        EXPECT_NEAR(s.analogDen[0] / c, expected, 1e-12) << ratio;
        EXPECT_NEAR(s.analogNum[0] / s.analogDen[0], 2.0, 1e-12) << ratio;
    }
}

TEST(FirstOrderDewarp, AZeroInTheRightHalfPlaneKeepsItsSign)
{
    const double c = 2.0 * pi * 500.0;
    BilinearFilterExtended s;
    const double den[] = {c, 1.0}, num[] = {-2.0 * c, 1.0};
    std::copy(den, den + 2, s.analogDen);
    std::copy(num, num + 2, s.analogNum);
    bilinearDewarper.dewarp(s, fs);
    EXPECT_LT(s.analogNum[0], 0.0);
    EXPECT_GT(s.analogNum[1], 0.0);
}

// An inverting section is corrected as its positive counterpart: turning only N0 round would make
// its zero look like one at the origin and turn a shelf into a high-pass.
TEST(FirstOrderDewarp, AnInvertingSectionIsTheNegatedCorrectionOfItsPositiveCounterpart)
{
    const double c = 2.0 * pi * 400.0;
    for (const auto& n : {std::vector<double>{2.0 * c, 1.0}, std::vector<double>{3.0 * c, 0.0},
                          std::vector<double>{0.5 * c, 1.0}, std::vector<double>{-0.5 * c, 1.0}})
    {
        BilinearFilterExtended positive, negative;
        positive.analogDen[0] = negative.analogDen[0] = c;
        positive.analogDen[1] = negative.analogDen[1] = 1.0;
        positive.analogNum[0] = n[0];
        positive.analogNum[1] = n[1];
        negative.analogNum[0] = -n[0];
        negative.analogNum[1] = -n[1];
        bilinearDewarper.dewarp(positive, fs);
        bilinearDewarper.dewarp(negative, fs);
        EXPECT_EQ(negative.analogDen[0], positive.analogDen[0]) << n[0];
        EXPECT_EQ(negative.analogNum[0], -positive.analogNum[0]) << n[0];
        EXPECT_EQ(negative.analogNum[1], -positive.analogNum[1]) << n[0];
    }
}

TEST(FirstOrderDewarp, SectionsItCannotMeasureAreLeftAlone)
{
    for (const auto& c : {std::vector<double>{0.0, 1.0, 1.0, 0.0}, std::vector<double>{-5.0, 1.0, 1.0, 1.0},
                          std::vector<double>{5.0, 0.0, 1.0, 1.0}, std::vector<double>{5.0, 1.0, 0.0, 0.0}})
    {
        BilinearFilterExtended s;
        std::copy(c.begin(), c.begin() + 2, s.analogDen);
        std::copy(c.begin() + 2, c.end(), s.analogNum);
        bilinearDewarper.dewarp(s, fs);
        EXPECT_EQ(arrayOf(s.analogDen, 2), std::vector<double>(c.begin(), c.begin() + 2));
        EXPECT_EQ(arrayOf(s.analogNum, 2), std::vector<double>(c.begin() + 2, c.end()));
    }
}

// Whatever a section holds (coefficients of any sign over sixty decades, zeros, rates from 1 Hz to
// 10 MHz), a dewarp either leaves it as it was or gives it finite coefficients; the sanitizer build
// checks that no lookup converts or indexes out of range on the way.
TEST(Dewarpers, AnyFiniteSectionComesBackFiniteOrUnchanged)
{
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> exponent(-30.0, 30.0), unit(0.0, 1.0);
    auto coefficient = [&]() {
        const double u = unit(rng);
        if (u < 0.1)
            return 0.0;
        return (u < 0.3 ? -1.0 : 1.0) * std::pow(10.0, exponent(rng));
    };
    int corrected = 0;
    for (int i = 0; i < 20000; ++i)
    {
        const double rate = std::pow(10.0, 7.0 * unit(rng));
        BiquadraticFilter second;
        BilinearFilterExtended first;
        double before[6];
        for (int k = 0; k < 3; ++k)
        {
            before[k] = second.analogDen[k] = coefficient();
            before[3 + k] = second.analogNum[k] = coefficient();
        }
        for (int k = 0; k < 2; ++k)
        {
            first.analogDen[k] = coefficient();
            first.analogNum[k] = coefficient();
        }
        const double firstBefore[4] = {first.analogDen[0], first.analogDen[1], first.analogNum[0], first.analogNum[1]};
        transformSectionToDigital(second, true, true, rate);
        transformSectionToDigital(first, true, true, rate);
        bool unchanged = true, finite = true;
        for (int k = 0; k < 3; ++k)
        {
            unchanged = unchanged && second.analogDen[k] == before[k] && second.analogNum[k] == before[3 + k];
            finite = finite && std::isfinite(second.analogDen[k]) && std::isfinite(second.analogNum[k]);
        }
        EXPECT_TRUE(unchanged || finite) << i;
        corrected += unchanged ? 0 : 1;
        const bool firstUnchanged = first.analogDen[0] == firstBefore[0] && first.analogDen[1] == firstBefore[1] &&
                                    first.analogNum[0] == firstBefore[2] && first.analogNum[1] == firstBefore[3];
        const bool firstFinite = std::isfinite(first.analogDen[0]) && std::isfinite(first.analogDen[1]) &&
                                 std::isfinite(first.analogNum[0]) && std::isfinite(first.analogNum[1]);
        EXPECT_TRUE(firstUnchanged || firstFinite) << i;
    }
    EXPECT_GT(corrected, 1000);
}

// Dewarping reads only the shared tables: it allocates nothing, and threads dewarping at once get
// what one thread gets.
TEST(Dewarpers, AllocateNothingAndServeSeveralThreadsAtOnce)
{
    auto dewarpMany = [](std::vector<double>& results) {
        for (int i = 0; i < 400; ++i)
        {
            const double w0 = 2.0 * pi * (100.0 + 50.0 * i);
            BiquadraticFilter peak;
            const double den[] = {w0 * w0, 0.3 * w0, 1.0}, num[] = {w0 * w0, 0.9 * w0, 2.0};
            std::copy(den, den + 3, peak.analogDen);
            std::copy(num, num + 3, peak.analogNum);
            const testsupport::AllocationScope scope;
            peakDewarper.dewarp(peak, fs);
            results.push_back(static_cast<double>(scope.allocations()));
            results.insert(results.end(), peak.analogNum, peak.analogNum + 3);
        }
    };
    std::vector<double> alone;
    dewarpMany(alone);
    for (size_t i = 0; i < alone.size(); i += 4)
        ASSERT_EQ(alone[i], 0.0);
    std::vector<std::vector<double>> results(4);
    std::vector<std::thread> threads;
    for (auto& r : results)
        threads.emplace_back(dewarpMany, std::ref(r));
    for (auto& t : threads)
        t.join();
    for (const auto& r : results)
        EXPECT_EQ(r, alone);
}
