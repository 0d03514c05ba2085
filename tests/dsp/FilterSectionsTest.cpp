/*
 * Checks the filter sections from dsp/FilterSections.h: their orders and zeroed arrays, that
 * first-order and biquad recursions reproduce a direct-form difference equation sample by sample
 * and in blocks, how past values are stored and copied, the analogue gain bounds, the magnitude
 * response, the bilinear transform, and the text form of transfer functions. The helpers load
 * digital coefficients straight into a section and compute a reference output from zero initial
 * state. toy::evaluate is used to build the expected complex responses.
 */
#include "ToyModels.h"

#include "dsp/FilterSections.h"
#include "tests/support/Noise.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Cx = std::complex<double>;

// A null text pointer gives an empty string; otherwise s.text->data is read as a NUL-terminated
// character array.
std::string text(const String& s)
{
    return s.text == nullptr ? std::string() : std::string(s.text->data);
}

// Copies order + 1 numerator and denominator coefficients, so both vectors need at least f.order +
// 1 entries.
void setDigital(TBaseFilter<double>& f, std::vector<double> b, std::vector<double> a)
{
    for (int i = 0; i <= f.order; ++i)
    {
        f.digitalNum[i] = b[i];
        f.digitalDen[i] = a[i];
    }
}

// Direct-form difference equation with a[0] = 1.
std::vector<double> referenceFilter(const std::vector<double>& b, const std::vector<double>& a,
                                    const std::vector<double>& x)
{
    // Terms that would reach before sample 0 are skipped, so the filter starts from rest. Example:
    // b = {0.2, 0.3}, a = {1, -0.5}, x = {1, 0} gives y0 = 0.2 and y1 = 0.3 + 0.5 * 0.2 = 0.4.
    std::vector<double> y(x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n)
    {
        double acc = 0.0;
        for (size_t k = 0; k < b.size(); ++k)
            if (n >= k)
                acc += b[k] * x[n - k];
        // a[0] is never read; the recursion assumes it is 1.
        for (size_t k = 1; k < a.size(); ++k)
            if (n >= k)
                acc -= a[k] * y[n - k];
        y[n] = acc;
    }
    return y;
}

} // namespace

TEST(FilterSections, ConstructionShapes)
{
    TBiquadraticFilter<double> biquad;
    TBilinearFilterExtended<double> firstOrder;
    TStructuredFilter<double, 5, DFI> network;
    EXPECT_EQ(biquad.order, 2);
    EXPECT_EQ(firstOrder.order, 1);
    EXPECT_EQ(network.order, 5);
    EXPECT_EQ(network.realisation.order, 5);
    EXPECT_EQ(biquad.memoryLength, 2);
    EXPECT_EQ(firstOrder.memoryLength, 2);
    for (int i = 0; i <= 2; ++i)
    {
        EXPECT_EQ(biquad.analogNum[i], 0.0);
        EXPECT_EQ(biquad.digitalDen[i], 0.0);
        EXPECT_EQ(firstOrder.xHistory[i], 0.0);
        EXPECT_EQ(firstOrder.yHistory[i], 0.0);
    }
    for (int i = 0; i <= 5; ++i)
    {
        EXPECT_EQ(network.analogDen[i], 0.0);
        EXPECT_EQ(network.realisation.xHistory[i], 0.0);
    }
    network.analogDen[5] = 3.0;
    network.digitalNum[0] = 1.0;
    network.clearCoefficients();
    EXPECT_EQ(network.analogDen[5], 0.0);
    EXPECT_EQ(network.digitalNum[0], 0.0);
}

TEST(FilterSections, RecursionsMatchTheDifferenceEquation)
{
    const std::vector<double> x = testsupport::noise(500, 3);
    struct Case
    {
        std::vector<double> b;
        std::vector<double> a;
    };
    // A first-order case with two taps and a second-order case with three. The section type is
    // chosen from the number of taps.
    const Case cases[] = {{{0.2, 0.3}, {1.0, -0.5}}, {{0.1, -0.25, 0.4}, {1.0, -1.2, 0.5}}};
    for (const Case& c : cases)
    {
        const std::vector<double> expected = referenceFilter(c.b, c.a, x);
        for (bool block : {false, true})
        {
            TBilinearFilterExtended<double> f1;
            TBiquadraticFilter<double> f2;
            TBaseFilter<double>& f = c.b.size() == 2 ? static_cast<TBaseFilter<double>&>(f1) : f2;
            setDigital(f, c.b, c.a);
            std::vector<double> y(x.size());
            if (block)
            {
                // Splitting 500 samples as 123 + 377 means the state must carry across the block
                // boundary to match the reference.
                f.process(x.data(), y.data(), 123);
                f.process(x.data() + 123, y.data() + 123, 377);
            }
            else
            {
                for (size_t i = 0; i < x.size(); ++i)
                    y[i] = f.process(x[i]);
            }
            for (size_t i = 0; i < x.size(); ++i)
                EXPECT_NEAR(y[i], expected[i], 1e-12) << i;
        }
        // The block form is the per-sample recursion to the bit.
        {
            TBilinearFilterExtended<double> s1;
            TBiquadraticFilter<double> s2;
            TBilinearFilterExtended<double> b1;
            TBiquadraticFilter<double> b2;
            TBaseFilter<double>& bySample = c.b.size() == 2 ? static_cast<TBaseFilter<double>&>(s1) : s2;
            TBaseFilter<double>& byBlock = c.b.size() == 2 ? static_cast<TBaseFilter<double>&>(b1) : b2;
            setDigital(bySample, c.b, c.a);
            setDigital(byBlock, c.b, c.a);
            std::vector<double> y(x.size());
            // The block runs are split 200 + 300. ASSERT_EQ demands bit equality, and bySample
            // advances inside the loop, so afterwards both sections have seen the same 500
            // samples.
            byBlock.process(x.data(), y.data(), 200);
            byBlock.process(x.data() + 200, y.data() + 200, 300);
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_EQ(y[i], bySample.process(x[i])) << i;
            for (int i = 0; i <= 2; ++i)
            {
                EXPECT_EQ(byBlock.xHistory[i], bySample.xHistory[i]);
                EXPECT_EQ(byBlock.yHistory[i], bySample.yHistory[i]);
            }
        }
        // In place equals out of place, and n <= 0 changes nothing.
        TBiquadraticFilter<double> a;
        TBiquadraticFilter<double> b;
        // The first-order taps are padded with a zero third tap so that a biquad realises the same
        // filter.
        const std::vector<double> b3 = c.b.size() == 2 ? std::vector<double>{c.b[0], c.b[1], 0.0} : c.b;
        const std::vector<double> a3 = c.a.size() == 2 ? std::vector<double>{c.a[0], c.a[1], 0.0} : c.a;
        setDigital(a, b3, a3);
        setDigital(b, b3, a3);
        std::vector<double> out(x.size());
        std::vector<double> buffer = x;
        a.process(x.data(), out.data(), static_cast<int>(x.size()));
        // Calls with n = 0 and n = -3 must leave the state at rest, which the zero xHistory[1]
        // confirms.
        b.process(buffer.data(), buffer.data(), 0);
        b.process(buffer.data(), buffer.data(), -3);
        EXPECT_EQ(b.xHistory[1], 0.0);
        b.process(buffer.data(), buffer.data(), static_cast<int>(buffer.size()));
        // Equality with the out-of-place run requires process to read each input before it writes
        // that slot.
        EXPECT_EQ(buffer, out);
    }
}

TEST(FilterSections, FirstOrderSectionShiftsTwoPastValues)
{
    TBilinearFilterExtended<double> f;
    setDigital(f, {0.5, 0.5}, {1.0, -0.2});
    f.process(1.0);
    f.process(0.0);
    // Index 1 holds the newest input and index 2 the one before it, even in a first-order section.
    // The outputs are y0 = 0.5 * 1 = 0.5, then y1 = 0.5 * 0 + 0.5 * 1 + 0.2 * 0.5 = 0.6.
    EXPECT_EQ(f.xHistory[1], 0.0);
    EXPECT_EQ(f.xHistory[2], 1.0);
    EXPECT_EQ(f.yHistory[2], 0.5);
    EXPECT_DOUBLE_EQ(f.yHistory[1], 0.5 + 0.2 * 0.5);

    // A biquad that takes over this state continues as if it had seen both inputs.
    TBiquadraticFilter<double> b;
    b.copyMemory(f);
    EXPECT_EQ(b.xHistory[2], 1.0);
    EXPECT_EQ(b.yHistory[1], f.yHistory[1]);
    b.resetMemory();
    for (int i = 0; i <= 2; ++i)
    {
        EXPECT_EQ(b.xHistory[i], 0.0);
        EXPECT_EQ(b.yHistory[i], 0.0);
    }
}

TEST(FilterSections, FirstOrderGainBoundIsTheLargestRatioMagnitude)
{
    struct Case
    {
        double num0, num1, den0, den1;
        double expected;
    };
    // A signed bound (-3 for ratios 2 and -3) would become a negative gain share downstream.
    const Case cases[] = {{2.0, -3.0, 1.0, 1.0, 3.0}, {3.0, -2.0, 1.0, 1.0, 3.0}, {-2.0, 1.0, 1.0, 1.0, 2.0},
                          {0.0, 0.0, 1.0, 1.0, 0.0},  {4.0, 1.0, 2.0, 1.0, 2.0},  {1.0, 0.0, 0.0, 1.0, 0.0}};
    for (const Case& c : cases)
    {
        TBilinearFilterExtended<double> f;
        f.analogNum[0] = c.num0;
        f.analogNum[1] = c.num1;
        f.analogDen[0] = c.den0;
        f.analogDen[1] = c.den1;
        // With den0 = 0, the ratio 1 / 0 is infinite. After num0 is set to 0, the ratio 0 / 0 is
        // NaN and is skipped, which leaves 0 / 1 = 0.
        if (c.den0 == 0.0)
        {
            // inf ratio: taken as the bound (it is a magnitude too); NaN would be skipped.
            EXPECT_TRUE(std::isinf(f.getMaxGain()));
            f.analogNum[0] = 0.0;
            EXPECT_EQ(f.getMaxGain(), 0.0);
            continue;
        }
        EXPECT_EQ(f.getMaxGain(), c.expected) << c.num0 << " " << c.num1;
    }
}

TEST(FilterSections, BiquadGainBound)
{
    TBiquadraticFilter<double> f;
    // Denominator (s + 1)(s + 2): the finder gives -1 then -2.
    f.analogDen[0] = 2.0;
    f.analogDen[1] = 3.0;
    f.analogDen[2] = 1.0;
    // Constant numerator: num[0] / den[0], no root finding.
    f.analogNum[0] = 5.0;
    EXPECT_EQ(f.getMaxGain(), 2.5);
    // First-degree numerator 7 (s + 4): max(1, 4 / 1), its leading coefficient ignored.
    f.analogNum[0] = 28.0;
    f.analogNum[1] = 7.0;
    // 28 + 7s has its root at -4. Paired with the first pole, -1, this gives 4 / 1.
    EXPECT_DOUBLE_EQ(f.getMaxGain(), 4.0);
    // 3 (s + 0.5)(s + 10): max(1, 0.5/1) * max(1, 10/2) * 3.
    f.analogNum[0] = 15.0;
    f.analogNum[1] = 31.5;
    f.analogNum[2] = 3.0;
    EXPECT_NEAR(f.getMaxGain(), 15.0, 1e-12);
}

TEST(FilterSections, BiquadMagnitudeResponseIsThatOfItsCoefficients)
{
    TBiquadraticFilter<double> f;
    const std::vector<double> b{0.3, -0.1, 0.25};
    const std::vector<double> a{1.0, -0.9, 0.4};
    setDigital(f, b, a);
    // At w = 0, z^-1 = 1, so the response is the ratio of the coefficient sums. At w = pi, z^-1 =
    // -1 alternates the signs: 0.65 / 2.3.
    EXPECT_NEAR(f.getMagnitudeResponse(false, 0.0), std::fabs(0.3 - 0.1 + 0.25) / std::fabs(1.0 - 0.9 + 0.4), 1e-12);
    EXPECT_NEAR(f.getMagnitudeResponse(false, M_PI), std::fabs(0.3 + 0.1 + 0.25) / std::fabs(1.0 + 0.9 + 0.4), 1e-12);
    for (double w = 0.05; w < M_PI; w += 0.17)
    {
        const Cx z = std::polar(1.0, -w);
        const double expected = std::abs(toy::evaluate(b.data(), 2, z) / toy::evaluate(a.data(), 2, z));
        EXPECT_NEAR(f.getMagnitudeResponse(false, w), expected, 1e-12 * expected);
        // The dB form must equal 20 log10 of the linear magnitude.
        EXPECT_NEAR(f.getMagnitudeResponse(true, w), 20.0 * std::log10(expected), 1e-10);
    }
    TBilinearFilterExtended<double> first;
    // A default first-order section has only zero coefficients, and both forms are expected to
    // return 0.
    EXPECT_EQ(first.getMagnitudeResponse(true, 0.3), 0.0);
    EXPECT_EQ(first.getMagnitudeResponse(false, 0.3), 0.0);
}

TEST(FilterSections, BilinearTransformOfAFirstOrderLowPass)
{
    // Analogue coefficients rise in powers of s: den {1, 1/w} is 1 + s/w. With k = 2 fs = 96000
    // and w ≈ 6283.2, b0 = b1 ≈ 0.0614 and a1 ≈ -0.8771.
    const float fs = 48000.0f;
    const double w = 2.0 * M_PI * 1000.0;
    const double k = 2.0 * fs;
    const double den[] = {1.0, 1.0 / w};
    const double num[] = {1.0, 0.0};
    double a[2];
    double b[2];
    bilinearTransform(den, num, a, b, 1, fs);
    EXPECT_EQ(a[0], 1.0);
    EXPECT_NEAR(a[1], (w - k) / (w + k), 1e-15);
    EXPECT_NEAR(b[0], w / (w + k), 1e-15);
    EXPECT_NEAR(b[1], w / (w + k), 1e-15);

    const double c0[] = {4.0};
    const double d0[] = {2.0};
    // At order 0 the transform reduces to num / den = 2 / 4 = 0.5, with a[0] normalised to 1.
    bilinearTransform(c0, d0, a, b, 0, fs);
    EXPECT_EQ(a[0], 1.0);
    EXPECT_EQ(b[0], 0.5);
}

TEST(FilterSections, BilinearTransformMapsTheWarpedFrequency)
{
    // H_d(e^{jwT}) = H_a(j K tan(wT/2)) exactly, for any order.
    std::mt19937 g(11);
    std::uniform_real_distribution<double> u(0.2, 2.0);
    const float fs = 44100.0f;
    // K is formed in float and then widened, matching the float sample rate the transform
    // receives.
    const double k = static_cast<double>(fs + fs);
    for (int order = 0; order <= 6; ++order)
    {
        std::vector<double> c(order + 1);
        std::vector<double> d(order + 1);
        // Coefficients scaled like a network with corners around 1 kHz.
        const double w0 = 2.0 * M_PI * 1000.0;
        for (int i = 0; i <= order; ++i)
        {
            // Coefficient i is scaled by w0^(order - i), so every term has a similar size when |s|
            // is near w0.
            c[i] = u(g) * std::pow(w0, order - i);
            d[i] = u(g) * std::pow(w0, order - i);
        }
        std::vector<double> a(order + 1);
        std::vector<double> b(order + 1);
        bilinearTransform(c.data(), d.data(), a.data(), b.data(), order, fs);
        EXPECT_EQ(a[0], 1.0);
        for (double f = 20.0; f < 21000.0; f *= 1.7)
        {
            const double wt = 2.0 * M_PI * f / fs;
            const Cx z1 = std::polar(1.0, -wt);
            const Cx digital = toy::evaluate(b.data(), order, z1) / toy::evaluate(a.data(), order, z1);
            // The analogue response is evaluated at the prewarped frequency K tan(wT/2). The
            // digital response must equal it there.
            const Cx s(0.0, k * std::tan(wt / 2.0));
            const Cx analogue = toy::evaluate(d.data(), order, s) / toy::evaluate(c.data(), order, s);
            // A single high-order recursion at low frequencies is ill-conditioned (which is why the system runs
            // cascades of sections): allow for that above order 4.
            const double tolerance = order <= 4 ? 1e-9 : 1e-7;
            // The absolute floor of 1e-12 covers frequencies where the analogue magnitude is
            // nearly zero.
            EXPECT_NEAR(std::abs(digital - analogue), 0.0, tolerance * std::abs(analogue) + 1e-12) << order << " " << f;
        }
    }
}

TEST(FilterSections, TransformToDigitalWritesTheDigitalArraysWithoutAllocating)
{
    TBiquadraticFilter<double> f;
    f.analogDen[0] = 1e7;
    f.analogDen[1] = 3000.0;
    f.analogDen[2] = 1.0;
    f.analogNum[0] = 1e7;
    f.digitalNum[2] = 5.0; // whatever the arrays held before is overwritten
    {
        // Heap allocations are counted only while the scope lives. transformToDigital must make
        // none.
        testsupport::AllocationScope scope;
        f.transformToDigital(44100.0f);
        EXPECT_EQ(scope.allocations(), 0u);
    }
    EXPECT_EQ(f.digitalDen[0], 1.0);
    double a[3];
    double b[3];
    // The free bilinearTransform, given the same arrays and rate, must give exactly the digital
    // arrays the member wrote.
    bilinearTransform(f.analogDen, f.analogNum, a, b, 2, 44100.0f);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(f.digitalDen[i], a[i]);
        EXPECT_EQ(f.digitalNum[i], b[i]);
    }
}

TEST(FilterSections, DigitalFractionText)
{
    TBilinearFilterExtended<double> f;
    setDigital(f, {0.5, 0.5}, {1.0, -0.2});
    // The 20 spaces equal the width of the "Digital Filter TF = " label. The 25 dashes equal the
    // length of the denominator line, the longer of the two.
    const std::string spaces(20, ' ');
    const std::string expected = "\n" + spaces + "0.500000 + 0.500000*z^-1\n" + "Digital Filter TF = " +
                                 std::string(25, '-') + "\n" + spaces + "1.000000 + -0.200000*z^-1\n";
    EXPECT_EQ(text(f.digitalTFToString()), expected);
}

TEST(FilterSections, AnalogFractionTextWithAndWithoutGain)
{
    TStructuredFilter<double, 2, DFI> network;
    network.analogNum[0] = 1.0;
    network.analogDen[0] = 2.0;
    network.analogDen[1] = 0.0;
    network.analogDen[2] = 1e7;
    const std::string spaces(19, ' ');
    // Zero coefficients print as a bare 0, others with six decimals, and 1e7 switches to exponent
    // form. The dash count follows the denominator, and 19 spaces equal the analogue label's
    // width.
    const std::string numerator = "1.000000 + 0*s + 0*s^2";
    const std::string denominator = "2.000000 + 0*s + 1.000000e+07*s^2";
    EXPECT_EQ(text(network.analogTFToString()), "\n" + spaces + numerator + "\nAnalog Filter TF = " +
                                                    std::string(denominator.size(), '-') + "\n" + spaces +
                                                    denominator + "\n");

    TBiquadraticFilter<double> section;
    section.analogNum[0] = 1.0;
    section.analogDen[0] = 2.0;
    section.analogDen[2] = 1e7;
    const std::string withGain = text(section.analogTFToString());
    // On a biquad the dashes are followed by a gain. Here 0.5 equals analogNum[0] / analogDen[0] =
    // 1 / 2.
    EXPECT_NE(withGain.find(std::string(denominator.size(), '-') + " Gain = 0.500000\n"), std::string::npos);
    TFilterCoefficients<double>& base = section;
    // A call through the base-class reference must give the same text, gain included.
    EXPECT_EQ(text(base.analogTFToString()), withGain);
}
