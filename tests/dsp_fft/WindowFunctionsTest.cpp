/*
 * Checks generateWindow, besselI0 and designLowpassFIR against formulas written independently
 * here. A shared table pairs each window type and parameter with a closed form in i, N, D = N - 1
 * and p, plus the value a length-one window must hold. The window tests walk that table over
 * several lengths, for symmetry and for length one, then probe unknown types and empty lengths.
 * The Bessel tests cover accuracy and overflow, and the lowpass tests compare taps with a windowed
 * sinc and measure the frequency response.
 */
#include "dsp/WindowFunctions.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <vector>

namespace
{

using testsignals::pi;

// The closed forms, written from i, N, D = N - 1 and the parameter p; valid for N >= 2.
struct WindowCase
{
    int type;
    const char* name;
    double parameter;
    // N and D are both passed so that periodic forms (dividing by N) and symmetric ones (dividing
    // by D) share one signature.
    std::function<double(double i, double N, double D, double p)> closedForm;
    double lengthOneValue;  // the value at the centre, which a window of length 1 holds
};

const std::vector<WindowCase>& windowCases()
{
    // Built once on first use and returned by reference; Gaussian and Kaiser appear twice, with a
    // narrow and a wide parameter.
    static const std::vector<WindowCase> cases = {
        {windowBartlett, "Bartlett", 0.0, [](double i, double, double D, double) { return 1 - 2 * std::fabs(i - D / 2) / D; }, 1.0},
        {windowBartlettHann, "BartlettHann", 0.0,
         [](double i, double, double D, double) { return 0.62 - 0.48 * std::fabs(i / D - 0.5) - 0.38 * std::cos(2 * pi * i / D); },
         1.0},
        {windowBlackman, "Blackman", 0.0,
         [](double i, double, double D, double) { return 0.42 - 0.5 * std::cos(2 * pi * i / D) + 0.08 * std::cos(4 * pi * i / D); },
         1.0},
        {windowBlackmanHarris3, "BlackmanHarris3", 0.0,
         [](double i, double, double D, double) {
             return 0.42323 - 0.49755 * std::cos(2 * pi * i / D) + 0.07922 * std::cos(4 * pi * i / D);
         },
         1.0},
        {windowBlackmanHarris4, "BlackmanHarris4", 0.0,
         [](double i, double, double D, double) {
             const double x = 2 * pi * i / D;
             return 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
         },
         1.0},
        {windowSine, "Sine", 0.0, [](double i, double, double D, double) { return std::sin(pi * i / D); }, 1.0},
        {windowFlatTop, "FlatTop", 0.0,
         [](double i, double, double D, double) {
             // At the centre the cosines are -1, 1, -1, 1, so a length-one FlatTop holds 1 + 1.93
             // + 1.29 + 0.388 + 0.028 = 4.636.
             return 1 - 1.93 * std::cos(2 * pi * i / D) + 1.29 * std::cos(4 * pi * i / D) - 0.388 * std::cos(6 * pi * i / D)
                    + 0.028 * std::cos(8 * pi * i / D);
         },
         4.636},
        {windowGaussian, "GaussianNarrow", 0.15,
         [](double i, double N, double D, double p) { return std::exp(-2 * std::pow((i - D / 2) / (N * p), 2)); }, 1.0},
        {windowGaussian, "GaussianWide", 3.0,
         [](double i, double N, double D, double p) { return std::exp(-2 * std::pow((i - D / 2) / (N * p), 2)); }, 1.0},
        {windowHamming, "Hamming", 0.0, [](double i, double, double D, double) { return 0.54 - 0.46 * std::cos(2 * pi * i / D); }, 1.0},
        {windowHammingPeriodic, "HammingPeriodic", 0.0,
         [](double i, double N, double, double) { return (25.0 / 46 - 21.0 / 46 * std::cos(2 * pi * i / N)) / (0.54 * N); },
         (4.0 / 46) / 0.54},
        {windowHann, "Hann", 0.0, [](double i, double, double D, double) { return 0.5 * (1 - std::cos(2 * pi * i / D)); }, 1.0},
        {windowKaiser, "Kaiser", 3.0,
         [](double i, double, double D, double p) {
             // r runs from -1 at i = 0 to 1 at i = D; the max with 0 keeps rounding just past the
             // ends from taking a square root of a negative number.
             const double r = (i - D / 2) / (D / 2);
             return std::cyl_bessel_i(0.0, pi * p * std::sqrt(std::max(0.0, 1 - r * r))) / std::cyl_bessel_i(0.0, pi * p);
         },
         1.0},
        {windowKaiser, "KaiserNarrow", 0.5,
         [](double i, double, double D, double p) {
             const double r = (i - D / 2) / (D / 2);
             return std::cyl_bessel_i(0.0, pi * p * std::sqrt(std::max(0.0, 1 - r * r))) / std::cyl_bessel_i(0.0, pi * p);
         },
         1.0},
        {windowLanczos, "Lanczos", 0.0,
         [](double i, double, double D, double) {
             const double u = 2 * i / D - 1;
             // u is exactly 0 only at the centre of odd lengths, where the guard replaces 0/0 by
             // the sinc's limit 1.
             return u == 0 ? 1.0 : std::sin(pi * u) / (pi * u);
         },
         1.0},
        {windowRectangular, "Rectangular", 0.0, [](double, double, double, double) { return 1.0; }, 1.0},
        {windowRectangularAlternate, "RectangularAlternate", 0.0, [](double, double, double, double) { return 1.0; }, 1.0},
        {windowWelch, "Welch", 0.0,
         [](double i, double, double D, double) {
             // Dividing by D + 2 keeps the ends above zero: for N = 2, D = 1, r = -1/3 at i = 0
             // and the value is 8/9.
             const double r = (2 * i - D) / (D + 2);
             return 1 - r * r;
         },
         1.0},
    };
    return cases;
}

TEST(WindowFunctions, EveryTypeMatchesItsClosedForm)
{
    for (const WindowCase& c : windowCases())
    {
        for (int length : {2, 3, 4, 7, 8, 33, 64, 129, 1000, 4097})
        {
            SCOPED_TRACE(std::string(c.name) + " length " + std::to_string(length));
            // The -99 fill makes any sample the generator skips show up as a large error.
            std::vector<double> w(size_t(length), -99.0);
            generateWindow(w.data(), length, c.type, c.parameter);
            const double N = length, D = length - 1;
            double worst = 0.0;
            for (int i = 0; i < length; ++i)
            {
                const double expected = c.closedForm(i, N, D, c.parameter);
                // The error is relative only where the expected value exceeds 1 (FlatTop), and
                // absolute elsewhere, so near-zero window ends are not divided by tiny numbers.
                worst = std::max(worst, std::fabs(w[size_t(i)] - expected) / std::max(1.0, std::fabs(expected)));
            }
            // The Gaussian is built by a recurrence from the centre, whose rounding grows with the length.
            EXPECT_LE(worst, c.type == windowGaussian ? 2e-14 * length : 1e-12);
        }
    }
}

// The closed forms divide by D = 0 at length one, so each case carries its own value;
// HammingPeriodic's is its formula at i = 0, N = 1, that is (4/46) / 0.54.
TEST(WindowFunctions, LengthOneHoldsTheCentreValue)
{
    for (const WindowCase& c : windowCases())
    {
        SCOPED_TRACE(c.name);
        double w[2] = {-99.0, -99.0};
        generateWindow(w, 1, c.type, c.parameter);
        EXPECT_NEAR(w[0], c.lengthOneValue, 1e-15);
        // The second slot staying -99 shows that exactly one sample was written.
        EXPECT_EQ(w[1], -99.0);
    }
    double w = 0.0;
    generateWindow(&w, 1, windowBlackmanHarris3, 0.0);
    // The coefficients 0.42323 + 0.49755 + 0.07922 add to 1 in decimal, yet the result is pinned
    // one step below 1.0, so a change in how the generator adds its terms would show here.
    EXPECT_EQ(w, 0.9999999999999999);
    generateWindow(&w, 1, windowBlackmanHarris4, 0.0);
    EXPECT_EQ(w, 1.0);
}

TEST(WindowFunctions, SymmetricTypesAreSymmetric)
{
    for (const WindowCase& c : windowCases())
    {
        // The periodic Hamming divides by N, not D, and is not mirror-symmetric.
        if (c.type == windowHammingPeriodic)
            continue;
        for (int length : {2, 5, 64, 129})
        {
            SCOPED_TRACE(std::string(c.name) + " length " + std::to_string(length));
            std::vector<double> w(static_cast<size_t>(length));
            generateWindow(w.data(), length, c.type, c.parameter);
            // Compares each sample of the first half with its mirror; the centre of an odd length
            // has no partner and is not checked.
            for (int i = 0; i < length / 2; ++i)
                EXPECT_NEAR(w[size_t(i)], w[size_t(length - 1 - i)], 4e-15 * std::max(1.0, std::fabs(w[size_t(i)])));
        }
    }
}

TEST(WindowFunctions, OddLengthLanczosHasOneAtItsCentre)
{
    for (int length : {3, 9, 129})
    {
        std::vector<double> w(static_cast<size_t>(length));
        generateWindow(w.data(), length, windowLanczos, 0.0);
        // For odd lengths length / 2 is the centre, where u == 0 and the exact 1.0 is expected.
        EXPECT_EQ(w[size_t(length / 2)], 1.0) << length;
    }
}

TEST(WindowFunctions, UnknownTypesAndEmptyLengthsLeaveTheOutputUntouched)
{
    // Type values the table does not use, on both sides of its range; the output must keep its -5
    // fill.
    for (int type : {-1, 16, 100})
    {
        std::vector<double> w(8, -5.0);
        generateWindow(w.data(), 8, type, 3.0);
        EXPECT_EQ(w, std::vector<double>(8, -5.0)) << type;
    }
    for (int length : {0, -3})
    {
        double w = -5.0;
        generateWindow(&w, length, windowHann, 0.0);
        EXPECT_EQ(w, -5.0) << length;
    }
}

TEST(WindowFunctions, BesselSeriesMatchesTheLibraryFunction)
{
    EXPECT_EQ(besselI0(0.0), 1.0);
    for (double x : {1e-6, 0.001, 0.5, 1.0, 2.5, 3.0 * pi, 15.0, 40.0, 80.0})
    {
        SCOPED_TRACE(x);
        const double expected = std::cyl_bessel_i(0.0, x);
        // The tolerance is relative because I0 grows quickly, to about 2.3e33 at x = 80.
        EXPECT_NEAR(besselI0(x), expected, 1e-14 * expected);
        // I0 is even, so negative arguments must give bit-identical results.
        EXPECT_EQ(besselI0(-x), besselI0(x));
    }
}

TEST(WindowFunctions, BesselSeriesEndsWhereTheValueOverflows)
{
    // I0 passes the largest double near x = 713.99; the series must still end.
    EXPECT_TRUE(std::isfinite(besselI0(700.0)));
    EXPECT_EQ(besselI0(720.0), std::numeric_limits<double>::infinity());
    // A huge negative argument goes through the same evenness and overflow to positive infinity.
    EXPECT_EQ(besselI0(-1.0e6), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(besselI0(std::nan(""))));
    // A Kaiser parameter whose beta overflows I0 still gives a window of zeros around the centre.
    std::vector<double> w(9, -1.0);
    // beta = pi * 300 is about 942, past the overflow point, so the ends, where the numerator is
    // I0(0) = 1, come out as 1 / infinity = 0.
    generateWindow(w.data(), 9, windowKaiser, 300.0);
    EXPECT_EQ(w[0], 0.0);
    EXPECT_EQ(w[8], 0.0);
}

// |H(f)| of taps h at f cycles per sample.
double magnitude(const std::vector<double>& h, double f)
{
    // A direct discrete-time Fourier sum over all taps at one frequency.
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < h.size(); ++i)
        sum += h[i] * std::polar(1.0, -2.0 * pi * f * double(i));
    return std::abs(sum);
}

TEST(LowpassDesign, TapsAreTheWindowedSinc)
{
    struct Case
    {
        int length, type;
        float cutoff;
    };
    for (const Case c : {Case{129, windowKaiser, 0.25f}, Case{64, windowHann, 0.1f}, Case{31, windowBlackman, 0.37f},
                         Case{1, windowKaiser, 0.25f}})
    {
        SCOPED_TRACE(c.length);
        std::vector<double> h(static_cast<size_t>(c.length)), w(size_t(c.length));
        designLowpassFIR(h.data(), c.length, c.type, c.cutoff);
        // The window is taken at parameter 3.0, the value the design is expected to use.
        generateWindow(w.data(), c.length, c.type, 3.0);
        // For even lengths the centre M falls between taps (31.5 for 64), so x is never zero.
        const double M = (c.length - 1) / 2.0;
        for (int i = 0; i < c.length; ++i)
        {
            const double x = i - M;
            // 2 * cutoff is the sinc's limit at x = 0; for the length-one case the only tap is 0.5
            // times the window value.
            const double sinc = x == 0 ? 2.0 * c.cutoff : std::sin(2 * pi * c.cutoff * x) / (pi * x);
            EXPECT_NEAR(h[size_t(i)], sinc * w[size_t(i)], 1e-16) << i;
        }
    }
}

TEST(LowpassDesign, TheOversamplersFilterPassesTheHostBandAndStopsItsImage)
{
    // 129 taps, Kaiser window with beta = 3*pi, cutoff a quarter of the (doubled) rate.
    std::vector<double> h(129);
    designLowpassFIR(h.data(), 129, windowKaiser, 0.25f);
    // The centre tap is 2 * 0.25 times a window value of 1, so exactly 0.5.
    EXPECT_EQ(h[64], 0.5);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(h[size_t(i)], h[size_t(128 - i)]);
    // The passband is checked up to 0.225 and the stopband from 0.275; only the midpoint 0.25,
    // where the gain is one half, is checked between them.
    for (double f = 0.0; f <= 0.225; f += 0.005)
        EXPECT_NEAR(magnitude(h, f), 1.0, 1e-4) << f;  // within 0.001 dB
    EXPECT_NEAR(magnitude(h, 0.25), 0.5, 1e-3);
    for (double f = 0.275; f <= 0.5; f += 0.005)
        EXPECT_LT(magnitude(h, f), 3e-5) << f;  // at least 90 dB down
}

TEST(LowpassDesign, UnknownWindowTypeDesignsWithTheRectangularWindow)
{
    // The 42 fill shows that every tap is overwritten.
    std::vector<double> h(33, 42.0), rect(33);
    // 99 is a type the window table does not use.
    designLowpassFIR(h.data(), 33, 99, 0.2f);
    designLowpassFIR(rect.data(), 33, windowRectangular, 0.2f);
    EXPECT_EQ(h, rect);
}

}  // namespace
