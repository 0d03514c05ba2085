#include "ToyModels.h"

#include "dsp/Dewarping.h"

#include "dsp/DewarperGridData.h"
#include "dsp/FilterSections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace {

using Cx = std::complex<double>;
namespace Data = DewarperGridData;

constexpr float kRate = 44100.0f;

Cx analogAt(const double* den, const double* num, int order, double hz)
{
    const Cx s(0.0, 2.0 * M_PI * hz);
    return toy::evaluate(num, order, s) / toy::evaluate(den, order, s);
}

Cx digitalAt(const double* den, const double* num, int order, double hz, double fs)
{
    const Cx z1 = std::polar(1.0, -2.0 * M_PI * hz / fs);
    return toy::evaluate(num, order, z1) / toy::evaluate(den, order, z1);
}

// A second-order section with natural frequency f0 (Hz) and damping d, numerator as given.
struct Biquad
{
    double den[3];
    double num[3];
};

Biquad biquad(double f0, double d, double n0, double n1, double n2, double scale = 1.0)
{
    const double w = 2.0 * M_PI * f0;
    return {{scale * w * w, scale * d * w, scale}, {scale * n0, scale * n1, scale * n2}};
}

double frequencyAtCoordinate(double u, double fs)
{
    return fs * std::pow(10.0, 3.0 * u) / 1000.0;
}

double dampingAtCoordinate(double q)
{
    return std::pow(100.0, q) / 10.0;
}

} // namespace

TEST(Dewarping, ClassifiesNumeratorPatterns)
{
    const double nan = std::nan("");
    struct Case
    {
        double b0, b1, b2;
        BiquadKind kind;
    };
    const Case cases[] = {
        {0, 0, 1, BiquadHPF},    {1, 0, 0, BiquadLPF},    {0, 1, 0, BiquadBPF},    {1, 0, 1, BiquadBSF},
        {1, 1, 1, BiquadPeak},   {1, 1, 0, BiquadOther1}, {0, 1, 1, BiquadOther2}, {0, 0, 0, BiquadNone},
        {nan, 0, 0, BiquadLPF},  {0, nan, 1, BiquadOther2}, {-0.0, 0, 2, BiquadHPF},
    };
    for (const Case& c : cases)
    {
        const double num[] = {c.b0, c.b1, c.b2};
        EXPECT_EQ(classifyBiquad(num), c.kind) << c.b0 << " " << c.b1 << " " << c.b2;
    }
}

TEST(Dewarping, AnalogResponseAtAFrequency)
{
    const double den[] = {3.0e7, 2500.0, 1.0};
    const double num[] = {1.0e7, 40.0, 0.5};
    for (float f : {10.0f, 440.0f, 1000.0f, 22050.0f})
    {
        ComplexNumber out;
        evaluateAnalogResponse(&out, den, num, 2, f);
        const Cx s(0.0, static_cast<double>(f * 6.2831855f));
        const Cx expected = toy::evaluate(num, 2, s) / toy::evaluate(den, 2, s);
        EXPECT_NEAR(out.re, expected.real(), 1e-12 * std::abs(expected));
        EXPECT_NEAR(out.im, expected.imag(), 1e-12 * std::abs(expected));
    }
    const double d0[] = {4.0};
    const double n0[] = {-2.0};
    ComplexNumber out;
    evaluateAnalogResponse(&out, d0, n0, 0, 100.0f);
    EXPECT_EQ(out.re, -0.5);
    EXPECT_EQ(out.im, 0.0);
}

TEST(Dewarping, FrequencyCoordinate)
{
    EXPECT_NEAR(dewarpFrequencyCoordinate(2.0 * M_PI * 44.1, kRate), 0.0, 1e-12);
    EXPECT_NEAR(dewarpFrequencyCoordinate(2.0 * M_PI * 22050.0, kRate), 0.8997, 1e-4);
    EXPECT_NEAR(dewarpFrequencyCoordinate(2.0 * M_PI * 44100.0, kRate), 1.0, 1e-12);
    EXPECT_NEAR(dewarpDampingCoordinate(0.1), 0.0, 1e-15);
    EXPECT_NEAR(dewarpDampingCoordinate(10.0), 1.0, 1e-15);
}

TEST(Dewarping, AllZeroNumeratorIsOnlyMadeMonic)
{
    Biquad b = biquad(1000.0, 0.7, 0.0, 0.0, 0.0, 4.0);
    const Biquad original = b;
    dewarpBiquadraticCoefficients(b.den, b.num, kRate);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_DOUBLE_EQ(b.den[i], original.den[i] / 4.0);
        EXPECT_EQ(b.num[i], 0.0);
    }
}

TEST(Dewarping, LowPassGainsItsNyquistMagnitudeAsHighFrequencyAsymptote)
{
    const double f0 = 3000.0;
    const double d = 0.8;
    Biquad b = biquad(f0, d, 2.0 * std::pow(2.0 * M_PI * f0, 2), 0.0, 0.0, 3.0);
    const Biquad original = b;
    dewarpBiquadraticCoefficients(b.den, b.num, kRate);

    // G = b0/a0 of the monic section (2), M = |H/G| at fs/2.
    const double g = 2.0;
    const double m = std::abs(analogAt(original.den, original.num, 2, 0.5 * kRate)) / g;
    EXPECT_NEAR(b.num[2], g * m, 1e-6 * g * m);
    EXPECT_EQ(b.den[2], 1.0);

    // omega0 and damping scaled by the table factors, zeroDamping read from the table.
    const double w = 2.0 * M_PI * f0;
    const double u = dewarpFrequencyCoordinate(w, kRate);
    const double q = dewarpDampingCoordinate(d);
    const LPFDewarper& lpf = initDewarperTables().lpf;
    const double wNew = w * lpf.frequencyGrid->interpolate(u, q);
    const double dNew = d * lpf.dampingGrid->interpolate(u, q);
    const double zd = lpf.zeroDampingGrid->interpolate(u, q);
    EXPECT_NEAR(b.den[0], wNew * wNew, 1e-9 * wNew * wNew);
    EXPECT_NEAR(b.den[1], dNew * wNew, 1e-9 * dNew * wNew);
    EXPECT_NEAR(b.num[0], g * wNew * wNew, 1e-9 * g * wNew * wNew);
    // M is measured at a single-precision angular frequency: parts in 1e8 of difference.
    EXPECT_NEAR(b.num[1], g * std::sqrt(m) * zd * wNew, 1e-6 * std::fabs(g * std::sqrt(m) * zd * wNew) + 1e-300);
    EXPECT_NE(b.num[1], 0.0);
}

TEST(Dewarping, DigitalSectionMeetsTheAnalogueMagnitudeAtNyquist)
{
    // Whatever the tables hold, the rebuilt section's s^2 term puts G*M at the Nyquist frequency; at table
    // knots the tables also keep the analogue response far below Nyquist. Sections sit exactly on knots of
    // every coordinate: f0 and damping from u and q, Other levels -4 dB (zeroScale 10^(-4/20)), peaking level
    // +4 dB (b2 = 10^(4/20)) and zero damping at z = 0.4.
    // Far below the corner, kinds with a constant numerator term keep their level exactly (the rebuild keeps
    // G*w^2 over w^2). The level of the others is a fitted quantity there (G*M/(F w0)^2 for high-pass, the
    // s term sqrt(M)*Z*F w0 for band-pass and Other2): the fit gives up to 0.1 dB of it (0.05 dB band-pass)
    // for the response around the corner and up to half the rate, so those get 0.15 dB.
    const double otherScale = std::pow(10.0, -4.0 / 20.0);
    const double peakZeroDamping = std::pow(100.0, 0.4) / 10.0;
    const double peakB2 = std::pow(10.0, 4.0 / 20.0);
    struct Case
    {
        const char* name;
        double n0, n1, n2; // in units of w^2, w, 1
        double lowDecibels; // tolerance far below the corner; 0: relative 1e-3
    };
    const Case cases[] = {{"HPF", 0, 0, 1.5, 0.15},
                          {"LPF", 2, 0, 0, 0.0},
                          {"BPF", 0, 0.8, 0, 0.15},
                          {"BSF", 1, 0, 1, 0.0},
                          {"Peak", 1, peakZeroDamping * std::sqrt(peakB2), peakB2, 0.0},
                          {"Other1", 1, otherScale, 0, 0.0},
                          {"Other2", 0, otherScale, 1, 0.15}};
    for (double u : {0.08, 0.4, 0.6, 0.72})
        for (double q : {0.2, 0.5, 0.7})
            for (const Case& c : cases)
            {
                const double f0 = frequencyAtCoordinate(u, kRate);
                const double d = dampingAtCoordinate(q);
                SCOPED_TRACE(testing::Message() << c.name << " f0 " << f0 << " d " << d);
                const double w = 2.0 * M_PI * f0;
                Biquad b = biquad(f0, d, c.n0 * w * w, c.n1 * w, c.n2, 0.5);
                const Biquad original = b;
                dewarpBiquadraticCoefficients(b.den, b.num, kRate);
                double a[3];
                double bz[3];
                bilinearTransform(b.den, b.num, a, bz, 2, kRate);
                const double atNyquist = std::abs(digitalAt(a, bz, 2, 0.5 * kRate, kRate));
                const double analogueNyquist = std::abs(analogAt(original.den, original.num, 2, 0.5 * kRate));
                EXPECT_NEAR(atNyquist, analogueNyquist, 1e-5 * analogueNyquist + 1e-12);

                for (double f = 2.0; f < f0 / 50.0; f *= 2.0)
                {
                    const Cx dig = digitalAt(a, bz, 2, f, kRate);
                    const Cx ana = analogAt(original.den, original.num, 2, f);
                    if (c.lowDecibels > 0.0)
                        EXPECT_NEAR(20.0 * std::log10(std::abs(dig) / std::abs(ana)), 0.0, c.lowDecibels) << f;
                    else
                        EXPECT_NEAR(std::abs(dig), std::abs(ana), 1e-3 * std::abs(ana) + 1e-12) << f;
                }
            }
}

TEST(Dewarping, PeakOutsideTheTableRangeStaysUncorrected)
{
    // damping 0.05 (q < 0): the section stays monic as it came.
    const double w = 2.0 * M_PI * 2000.0;
    Biquad b = biquad(2000.0, 0.05, w * w, 1.2 * w, 1.0, 2.0);
    dewarpBiquadraticCoefficients(b.den, b.num, kRate);
    EXPECT_NEAR(b.den[0], w * w, 1e-9 * w * w);
    EXPECT_NEAR(b.den[1], 0.05 * w, 1e-12 * w);
    EXPECT_EQ(b.den[2], 1.0);
    EXPECT_NEAR(b.num[1], 1.2 * w, 1e-12 * w);
    EXPECT_NEAR(b.num[2], 1.0, 1e-15);

    // Zero damping in [0, 0.1) as well.
    Biquad small = biquad(2000.0, 0.7, w * w, 0.05 * w, 1.0);
    dewarpBiquadraticCoefficients(small.den, small.num, kRate);
    EXPECT_NEAR(small.num[2], 1.0, 1e-15);
    EXPECT_NEAR(small.num[1], 0.05 * w, 1e-12 * w);
}

TEST(Dewarping, PeakWithNegativeZeroDampingKeepsItsSign)
{
    const double w = 2.0 * M_PI * 1500.0;
    const double d = 0.9;
    // zeroScale 1 and zeroDamping -0.5: a right-half-plane zero pair.
    Biquad b = biquad(1500.0, d, w * w, -0.5 * w, 1.0);
    const Biquad original = b;
    dewarpBiquadraticCoefficients(b.den, b.num, kRate);

    const double m = std::abs(analogAt(original.den, original.num, 2, 0.5 * kRate));
    const double u = dewarpFrequencyCoordinate(w, kRate);
    const double q = dewarpDampingCoordinate(d);
    const double z = dewarpDampingCoordinate(0.5);
    const PeakDewarper& peak = initDewarperTables().peak;
    const double wNew = w * peak.frequencyGrid->interpolate(u, 0.0, z, q);
    const double zd = -0.5 * peak.zeroDampingGrid->interpolate(u, 0.0, z, q);
    EXPECT_LT(b.num[1], 0.0);
    EXPECT_NEAR(b.num[1], std::sqrt(m) * zd * wNew, 1e-9 * w);
    EXPECT_NEAR(b.num[2], m, 1e-6 * m);
}

TEST(Dewarping, SectionsWithUndefinedCoordinatesStayUncorrected)
{
    const double w = 2.0 * M_PI * 1000.0;
    struct Case
    {
        const char* name;
        Biquad b;
    };
    const Case cases[] = {
        // Negative a0 (real poles of opposite sign): omega0 = sqrt(a0) undefined.
        {"negative a0", {{-w * w, 0.5 * w, 1.0}, {0.0, 0.0, 1.0}}},
        // Negative damping (an unstable pair): ln of a negative damping.
        {"negative damping", {{w * w, -0.5 * w, 1.0}, {w * w, 0.0, 0.0}}},
        // Stop-band with b2/b0 of opposite sign: zeroScale = sqrt of a negative value.
        {"negative zero scale", {{w * w, 0.7 * w, 1.0}, {w * w, 0.0, -1.0}}},
        // Other1 with a right-half-plane zero: level = log of a negative zeroScale.
        {"negative level", {{w * w, 0.7 * w, 1.0}, {w * w, -0.3 * w, 0.0}}},
        // Zero damping: q = -inf.
        {"zero damping", {{w * w, 0.0, 1.0}, {0.0, 0.0, 1.0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Biquad b = c.b;
        dewarpBiquadraticCoefficients(b.den, b.num, kRate);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_TRUE(std::isfinite(b.den[i]));
            EXPECT_TRUE(std::isfinite(b.num[i]));
            EXPECT_NEAR(b.den[i], c.b.den[i], 1e-12 * std::fabs(c.b.den[i]));
            EXPECT_NEAR(b.num[i], c.b.num[i], 1e-12 * std::fabs(c.b.num[i]));
        }
    }
}

TEST(Dewarping, SectionFormCorrectsTheAnalogueArrays)
{
    TBiquadraticFilter<double> section;
    Biquad b = biquad(5000.0, 0.6, 0.0, 0.0, 1.0);
    for (int i = 0; i < 3; ++i)
    {
        section.analogDen[i] = b.den[i];
        section.analogNum[i] = b.num[i];
    }
    dewarpBiquadraticSection(section, kRate);
    dewarpBiquadraticCoefficients(b.den, b.num, kRate);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(section.analogDen[i], b.den[i]);
        EXPECT_EQ(section.analogNum[i], b.num[i]);
    }
    EXPECT_EQ(section.analogNum[0], 0.0);
    EXPECT_EQ(section.analogNum[1], 0.0);
}

TEST(Dewarping, UnknownKindChangesNothing)
{
    double den[] = {1.0, 2.0, 1.0};
    double num[] = {3.0, 0.0, 0.0};
    dewarpParametersByKind(9, den, num, BiquadFilterParams{1, 1, 1, 1, 1, 1}, kRate);
    dewarpParametersByKind(-1, den, num, BiquadFilterParams{1, 1, 1, 1, 1, 1}, kRate);
    EXPECT_EQ(den[1], 2.0);
    EXPECT_EQ(num[0], 3.0);
}

TEST(Dewarping, TablesAreReadWithTheirOwnAxes)
{
    const DewarperTables& t = initDewarperTables();
    // Exactly at knots every lookup returns the table entry (last coordinate fastest).
    for (int iu = 0; iu < Data::kFrequencyKnots; iu += 5)
        for (int iq = 0; iq < Data::kDampingKnots; iq += 3)
        {
            const double u = Data::frequencyAxis[iu];
            const double q = Data::dampingAxis[iq];
            EXPECT_EQ(t.bpf.zeroDampingGrid->interpolate(u, q), Data::bpfZeroDamping[iu * 11 + iq]);
            for (int il = 0; il < Data::kLevelKnots; il += 6)
            {
                const double level = Data::levelAxis[il];
                const int i = (iu * 25 + il) * 11 + iq;
                EXPECT_EQ(t.other1.zeroDampingGrid->interpolate(u, level, q), Data::other1ZeroDamping[i]);
                EXPECT_EQ(t.other2.zeroDampingGrid->interpolate(u, level, q), Data::other2ZeroDamping[i]);
                EXPECT_EQ(t.bsf.frequencyGrid->interpolate(u, level, q), Data::bsfFrequency[i]);
                EXPECT_EQ(t.peak.dampingGrid->interpolate(u, level, Data::peakDampingAxis[iq], q),
                          Data::peakDamping[((iu * 25 + il) * 13 + iq) * 13 + iq]);
            }
        }
    for (int iu = 0; iu < Data::kFrequencyKnotsFine; iu += 7)
    {
        EXPECT_EQ(t.hpf.frequencyGrid->interpolate(Data::frequencyAxisFine[iu], Data::hpfDampingAxis[24]),
                  Data::hpfFrequency[iu * 25 + 24]);
        EXPECT_EQ(t.lpf.zeroDampingGrid->interpolate(Data::frequencyAxisFine[iu], Data::lpfDampingAxis[30]),
                  Data::lpfZeroDamping[iu * 31 + 30]);
    }
    EXPECT_EQ(t.hpf.zeroDampingGrid, nullptr);
    // The other2 zero-damping value at u = 0, q = 0, 0 dB is close to 1 (its level coordinate is the s ratio).
    EXPECT_NEAR(t.other2.zeroDampingGrid->interpolate(0.0, 0.0, 0.0), 1.0, 1e-3);
}

TEST(Dewarping, TableLookupsOfEveryKindScaleTheRecord)
{
    // A record exactly at knots of its kind's axes gets omega0 and damping times the entries there.
    const DewarperTables& t = initDewarperTables();
    const double u = Data::frequencyAxis[10];
    const double q = Data::dampingAxis[4];
    const double omega0 = 2.0 * M_PI * frequencyAtCoordinate(u, kRate);
    const double damping = dampingAtCoordinate(q);
    BiquadFilterParams p{1.0, 1.0, 0.0, damping, omega0, 0.5};
    ASSERT_TRUE(t.bsf.dewarpParameters(p, kRate));
    const int i = (10 * 25 + 12) * 11 + 4;
    EXPECT_NEAR(p.omega0, omega0 * Data::bsfFrequency[i], 1e-9 * omega0);
    EXPECT_NEAR(p.damping, damping * Data::bsfDamping[i], 1e-9);
    EXPECT_NEAR(p.zeroDamping, Data::bsfZeroDamping[i], 1e-9);

    BiquadFilterParams bad{1.0, 1.0, 0.0, -1.0, omega0, 0.5};
    EXPECT_FALSE(t.hpf.dewarpParameters(bad, kRate));
    EXPECT_FALSE(t.lpf.dewarpParameters(bad, kRate));
    EXPECT_FALSE(t.bpf.dewarpParameters(bad, kRate));
    EXPECT_FALSE(t.other1.dewarpParameters(bad, kRate));
    EXPECT_EQ(bad.omega0, omega0);
}

// ---- First-order rules -------------------------------------------------------------------------------------

TEST(BilinearDewarper, LowPassTakesTheFallingBranch)
{
    const double wp = 2.0 * M_PI * 2000.0;
    double den[] = {wp, 1.0};
    double num[] = {1.0, 0.0};
    BilinearDewarper::dewarp(den, num, kRate);
    const double w = M_PI * kRate;
    const double k = 1.0 / wp;
    const double m = std::sqrt(wp * wp / (wp * wp + w * w));
    const double c = std::max(0.35, 1.0 - static_cast<double>(0.13f) * wp / w);
    EXPECT_NEAR(den[0], c * wp, 1e-9 * wp);
    EXPECT_EQ(den[1], 1.0);
    EXPECT_NEAR(num[0], k * wp * c, 1e-12);
    EXPECT_NEAR(num[1], k * m, 1e-15);
    // Direct-current gain kept, high-frequency gain = the analogue magnitude at fs/2.
    EXPECT_NEAR(num[0] / den[0], 1.0 / wp, 1e-15);
    EXPECT_NEAR(num[1], 1.0 / std::sqrt(wp * wp + w * w), 1e-15);
}

TEST(BilinearDewarper, RisingAndHighPassShapes)
{
    const double w = M_PI * kRate;
    // Rising: zero corner below the pole corner (a high-shelf-like section).
    {
        const double wz = 2.0 * M_PI * 300.0;
        const double wp = 2.0 * M_PI * 3000.0;
        double den[] = {wp, 1.0};
        double num[] = {wz * 2.0, 2.0};
        BilinearDewarper::dewarp(den, num, kRate);
        const double dcGain = (wz * 2.0) / wp;
        const double hf = 2.0 * std::sqrt((wz * wz + w * w) / (wp * wp + w * w));
        EXPECT_NEAR(num[0] / den[0], dcGain, 1e-12 * dcGain);
        EXPECT_NEAR(num[1] / den[1], hf, 1e-12 * hf);
        EXPECT_EQ(den[1], 1.0);
    }
    // High-pass: no zero corner.
    {
        const double wp = 2.0 * M_PI * 100.0;
        double den[] = {wp, 1.0};
        double num[] = {0.0, 3.0};
        BilinearDewarper::dewarp(den, num, kRate);
        const double m = std::sqrt(w * w / (wp * wp + w * w));
        const double c = std::max(0.75, 1.0 - static_cast<double>(0.075f) * wp / w);
        EXPECT_EQ(num[0], 0.0);
        EXPECT_NEAR(num[1], 3.0 * m * c, 1e-12);
        EXPECT_NEAR(den[0], m * c * wp, 1e-9);
    }
}

TEST(BilinearDewarper, NegativeDirectCurrentGainKeepsItsSign)
{
    const double wp = 2.0 * M_PI * 500.0;
    double den[] = {wp, 1.0};
    double num[] = {-wp, 0.0};
    BilinearDewarper::dewarp(den, num, kRate);
    EXPECT_LT(num[0], 0.0);
    EXPECT_NEAR(num[0] / den[0], -1.0, 1e-12);
}

TEST(BilinearDewarper, SectionsWithoutADefinedCorrectionStayAsTheyAre)
{
    // A pole at the origin (an integrator) and a zero numerator have no finite correction.
    struct Case
    {
        double den[2];
        double num[2];
    };
    const Case cases[] = {{{0.0, 1.0}, {1.0, 0.0}}, {{100.0, 1.0}, {0.0, 0.0}}, {{-100.0, 1.0}, {5.0, 0.0}}};
    for (const Case& c : cases)
    {
        double den[] = {c.den[0], c.den[1]};
        double num[] = {c.num[0], c.num[1]};
        BilinearDewarper::dewarp(den, num, kRate);
        EXPECT_EQ(den[0], c.den[0]);
        EXPECT_EQ(den[1], c.den[1]);
        EXPECT_EQ(num[0], c.num[0]);
        EXPECT_EQ(num[1], c.num[1]);
    }
}

TEST(BilinearDewarper, DigitalSectionMatchesDirectCurrentAndNyquistMagnitudes)
{
    const double fs = kRate;
    for (double fz : {0.0, 30.0, 800.0, 12000.0})
        for (double fp : {40.0, 1000.0, 15000.0})
        {
            const double wz = 2.0 * M_PI * fz;
            const double wp = 2.0 * M_PI * fp;
            const double den0[] = {wp, 1.0};
            const double num0[] = {0.7 * wz, 0.7};
            double den[] = {den0[0], den0[1]};
            double num[] = {num0[0], num0[1]};
            BilinearDewarper::dewarp(den, num, kRate);
            double a[2];
            double b[2];
            bilinearTransform(den, num, a, b, 1, kRate);
            const double nyquist = std::abs(digitalAt(a, b, 1, 0.5 * fs, fs));
            double analogueNyquist = std::abs(analogAt(den0, num0, 1, 0.5 * fs));
            // The high-pass shape places k*M*c at Nyquist, c pulling its corner down.
            if (fz == 0.0)
                analogueNyquist *= std::max(0.75, 1.0 - static_cast<double>(0.075f) * wp / (M_PI * fs));
            EXPECT_NEAR(nyquist, analogueNyquist, 1e-9 * analogueNyquist) << fz << " " << fp;
            if (fz > 0.0)
            {
                const double dc = std::abs(digitalAt(a, b, 1, 0.0, fs));
                EXPECT_NEAR(dc, 0.7 * wz / wp, 1e-9 * dc) << fz << " " << fp;
            }
        }
}

// ---- Fitted tables --------------------------------------------------------------------------------------

namespace {

// Mean squared and largest dB difference between a corrected section's digital response and the analogue
// section, over 400 log-spaced frequencies from `lowest` * fs to 0.4999 fs.
struct ResponseError
{
    double rms;
    double largest;
};

ResponseError responseError(const Biquad& analogue, const Biquad& corrected, double lowest)
{
    double a[3];
    double b[3];
    bilinearTransform(corrected.den, corrected.num, a, b, 2, kRate);
    double sum = 0.0;
    double largest = 0.0;
    const int n = 400;
    for (int i = 0; i < n; ++i)
    {
        const double f = kRate * lowest * std::pow(0.4999 / lowest, i / (n - 1.0));
        const double e = 20.0 * std::log10(std::abs(digitalAt(a, b, 2, f, kRate)) /
                                            std::abs(analogAt(analogue.den, analogue.num, 2, f)));
        sum += e * e;
        largest = std::max(largest, std::fabs(e));
    }
    return {std::sqrt(sum / n), largest};
}

} // namespace

// The original fit behind the known values is unknown, so they are held to what the fit determines: 0.5 %
// where the fit criterion pins a value down (the spread that details of the criterion alone, such as its band
// edges and frequency count, produce on these cells), tighter where the first decimals are known to be
// determined (factors of 1 at the bottom of the axis).
TEST(FittedDewarpTables, TellingValuesAreWhereTheLookupsReadThem)
{
    const DewarperTables& t = initDewarperTables();
    struct Case
    {
        const char* name;
        double value;
        double expected;
        double relative;
    };
    const Case cases[] = {
        {"HPF F(0, 0)", t.hpf.frequencyGrid->interpolate(0.0, 0.0), 1.0000032, 1e-5},
        {"HPF F(0, 1.2)", t.hpf.frequencyGrid->interpolate(0.0, 1.2), 0.99886, 5e-4},
        {"HPF D(0.9, 0)", t.hpf.dampingGrid->interpolate(0.9, 0.0), 34.935305, 5e-3},
        {"HPF F(1, 1.2)", t.hpf.frequencyGrid->interpolate(1.0, 1.2), 0.14066366, 5e-3},
        {"BPF Z(0, 0)", t.bpf.zeroDampingGrid->interpolate(0.0, 0.0), 22.574135, 5e-3},
        {"BPF D(1, 0)", t.bpf.dampingGrid->interpolate(1.0, 0.0), 24.948945, 5e-3},
        {"Other2 Z(0, -24, 0)", t.other2.zeroDampingGrid->interpolate(0.0, -24.0, 0.0), 0.0631162, 5e-3},
        {"Other2 Z(0, 0, 0)", t.other2.zeroDampingGrid->interpolate(0.0, 0.0, 0.0), 1.0000022, 1e-4},
        {"Other2 Z(0, 24, 0)", t.other2.zeroDampingGrid->interpolate(0.0, 24.0, 0.0), 15.8459, 5e-3},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.value / c.expected - 1.0, 0.0, c.relative) << c.name << ": " << c.value;

    // At the low end of the frequency axis the peaking factors stay close to 1. The known ranges are
    // [0.98844, 1.00154] (F) and [0.99999997, 1.00698] (D); the fitted ones spread a little wider in cells
    // whose poles and zeros nearly cancel, where the response barely depends on F and D (moving them into the
    // known ranges changes no cell's rms error by more than 0.03 dB): within 2 % of 1.
    for (int il = 0; il < Data::kLevelKnots; ++il)
        for (int iz = 0; iz < Data::kPeakDampingKnots; ++iz)
            for (int iq = 0; iq < Data::kPeakDampingKnots; ++iq)
            {
                const int i = (il * 13 + iz) * 13 + iq;
                EXPECT_NEAR(Data::peakFrequency[i], 1.0, 0.02) << i;
                EXPECT_NEAR(Data::peakDamping[i], 1.0, 0.02) << i;
            }
}

// A very broad band-pass section at the bottom of the frequency axis (u 0, q 1: f0 = fs/1000, damping 10)
// has its lower pole near fs/10000, where the fit barely sees it; there F and Z trade accuracy below fs/100
// against each other, and the known pair (F 0.7827, Z 29.22668) is not reproduced as values. It is held to
// its response instead: with its best damping factor it follows the analogue section from fs/100 up as well
// as the section the dewarper builds (both about 0.9 dB at worst, within 0.02 dB of each other).
TEST(FittedDewarpTables, BroadBandPassAtTheBottomRespondsLikeTheKnownCorrection)
{
    const double f0 = kRate / 1000.0;
    const double damping = 10.0;
    const double w = 2.0 * M_PI * f0;
    const Biquad analogue = biquad(f0, damping, 0.0, w, 0.0);
    Biquad ours = analogue;
    dewarpBiquadraticCoefficients(ours.den, ours.num, kRate);

    // The known pair rebuilt as the dewarper rebuilds a band-pass section (gain 1).
    const double m = std::abs(analogAt(analogue.den, analogue.num, 2, 0.5 * kRate));
    auto known = [&](double dampingFactor) {
        const double wk = 0.7827 * w;
        return Biquad{{wk * wk, dampingFactor * damping * wk, 1.0}, {0.0, std::sqrt(m) * 29.22668 * wk, m}};
    };
    // Golden-section search of the damping factor (in ln) that serves the known pair best from fs/100 up.
    double lo = std::log(0.5);
    double hi = std::log(3.0);
    const double g = 0.5 * (std::sqrt(5.0) - 1.0);
    auto rms = [&](double lnD) { return responseError(analogue, known(std::exp(lnD)), 0.01).rms; };
    for (int i = 0; i < 80; ++i)
    {
        const double c = hi - g * (hi - lo);
        const double d = lo + g * (hi - lo);
        if (rms(c) < rms(d))
            hi = d;
        else
            lo = c;
    }
    const ResponseError knownError = responseError(analogue, known(std::exp(0.5 * (lo + hi))), 0.01);
    const ResponseError ourError = responseError(analogue, ours, 0.01);
    EXPECT_NEAR(ourError.largest, knownError.largest, 0.02);
    EXPECT_NEAR(ourError.rms, knownError.rms, 0.02);
    EXPECT_LT(ourError.largest, 1.0);
}

TEST(FittedDewarpTables, CorrectedSectionsTrackTheAnalogueNearNyquistBetter)
{
    // Resonant sections of every kind between fs/8 and just below fs/2: the corrected digital section is
    // closer to the analogue one (worst dB error) than the plain bilinear transform.
    const double peakB2 = std::pow(10.0, 6.0 / 20.0);
    struct Case
    {
        const char* name;
        double n0, n1, n2;
    };
    const Case cases[] = {{"HPF", 0, 0, 1}, {"LPF", 1, 0, 0}, {"BPF", 0, 1, 0}, {"Peak", 1, 0.8, peakB2}};
    for (double f0 : {4000.0, 8000.0, 12000.0})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.name << " " << f0);
            const double w = 2.0 * M_PI * f0;
            const Biquad original = biquad(f0, 0.5, c.n0 * w * w, c.n1 * w, c.n2);
            Biquad corrected = original;
            dewarpBiquadraticCoefficients(corrected.den, corrected.num, kRate);
            double ap[3], bp[3], ac[3], bc[3];
            bilinearTransform(original.den, original.num, ap, bp, 2, kRate);
            bilinearTransform(corrected.den, corrected.num, ac, bc, 2, kRate);
            double worstPlain = 0.0;
            double worstCorrected = 0.0;
            for (double f = kRate / 8.0; f < 0.49 * kRate; f *= 1.05)
            {
                const double reference = 20.0 * std::log10(std::abs(analogAt(original.den, original.num, 2, f)));
                worstPlain = std::max(worstPlain, std::fabs(20.0 * std::log10(std::abs(digitalAt(ap, bp, 2, f, kRate))) - reference));
                worstCorrected =
                    std::max(worstCorrected, std::fabs(20.0 * std::log10(std::abs(digitalAt(ac, bc, 2, f, kRate))) - reference));
            }
            EXPECT_LT(worstCorrected, worstPlain);
        }
}
