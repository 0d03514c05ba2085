/*
 * Tests RealFFTProcessor's forward and inverse real transforms against direct DFT sums in long
 * double, for every power-of-two length in a range. TestFFT lets the parameterised tests run both
 * the form the processor chooses and the plain form. Other tests cover small known spectra, float
 * inputs, resizing, invalid sizes, allocation-free transforms and use through the BaseFFTProcessor
 * interface.
 */
#include "dsp/RealFFTProcessor.h"

#include "tests/support/AllocationCounter.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using testsignals::noise;

// A processor that can be switched to the plain (128-bit or scalar) form of the complex transform
// on machines that run the 256-bit form, so that both forms are tested.
class TestFFT : public RealFFTProcessor
{
public:
    // With plain false, the form picked by the RealFFTProcessor constructor is left as is. With
    // plain true, clearing wide forces the non-256-bit form.
    TestFFT(size_t n, bool plain) : RealFFTProcessor(n)
    {
        if (plain)
            wide = false;
    }
};

struct Spectrum
{
    // Each vector holds n/2+1 bins, from DC up to Nyquist.
    std::vector<double> re, im;
};

// cos and sin of 2*pi*j/n for j < n, in long double.
struct UnitCircle
{
    explicit UnitCircle(size_t n) : c(n), s(n)
    {
        for (size_t j = 0; j < n; ++j)
        {
            // The angle is computed in long double so that the reference is more accurate than the
            // double transform under test.
            const long double a = 2.0L * 3.141592653589793238462643383279L * (long double)j / (long double)n;
            c[j] = std::cos(a);
            s[j] = std::sin(a);
        }
    }
    std::vector<long double> c, s;
};

// The DFT by its definition, summed in long double.
Spectrum naiveDFT(const std::vector<double>& x)
{
    const size_t n = x.size();
    const UnitCircle circle(n);
    Spectrum X{std::vector<double>(n / 2 + 1), std::vector<double>(n / 2 + 1)};
    for (size_t k = 0; k <= n / 2; ++k)
    {
        long double re = 0, im = 0;
        for (size_t j = 0; j < n; ++j)
        {
            // Reducing j*k modulo n in integers keeps the index inside the n-entry table and
            // avoids the rounding error of large angles.
            const size_t index = (j * k) % n;
            re += x[j] * circle.c[index];
            // The minus sign gives the e^(-i·angle) convention of the forward transform.
            im -= x[j] * circle.s[index];
        }
        X.re[k] = double(re);
        X.im[k] = double(im);
    }
    return X;
}

// The real inverse DFT by its definition: x[j] = (1/n) * sum over all n bins, the upper half
// being the conjugates of the lower; im[0] and im[n/2] do not take part.
std::vector<double> naiveInverse(const Spectrum& X, size_t n)
{
    const UnitCircle circle(n);
    std::vector<double> x(n);
    for (size_t j = 0; j < n; ++j)
    {
        // DC and Nyquist appear once each. The Nyquist term is cos(pi·j), which is +1 for even j
        // and -1 for odd j.
        long double sum = X.re[0] + ((j & 1) ? -1.0L : 1.0L) * X.re[n / 2];
        for (size_t k = 1; k < n / 2; ++k)
        {
            const size_t index = (j * k) % n;
            // Bins k and n-k are conjugates, so their sum is twice the real part of
            // X[k]·e^(i·angle), which is re·cos - im·sin.
            sum += 2.0L * (X.re[k] * circle.c[index] - X.im[k] * circle.s[index]);
        }
        x[j] = double(sum / (long double)n);
    }
    return x;
}

// Round-off bound of a transform of inputs in [-1, 1].
double tolerance(size_t n)
{
    // The bound grows with log2(n) and sqrt(n). For example, n = 1024 gives about 1.76e-15 × 10.0
    // × 32 × 4 ≈ 2.25e-12.
    return 8.0 * 2.2e-16 * std::log2(double(n) + 1.0) * std::sqrt(double(n)) * 4.0 + 1e-15;
}

class RealFFTBothForms : public ::testing::TestWithParam<bool>
{
};

TEST_P(RealFFTBothForms, ForwardMatchesTheDFTForEveryLength)
{
    for (size_t n = 2; n <= 4096; n *= 2)
    {
        SCOPED_TRACE(n);
        TestFFT fft(n, GetParam());
        const std::vector<double> x = noise(n, unsigned(n));
        // The outputs are prefilled with 99 so that any bin the transform skips fails the
        // comparison.
        std::vector<double> re(n / 2 + 1, 99.0), im(n / 2 + 1, 99.0);
        fft.forwardTransform(x.data(), re.data(), im.data());
        const Spectrum expected = naiveDFT(x);
        for (size_t k = 0; k <= n / 2; ++k)
        {
            EXPECT_NEAR(re[k], expected.re[k], tolerance(n)) << "bin " << k;
            EXPECT_NEAR(im[k], expected.im[k], tolerance(n)) << "bin " << k;
        }
        // The DC and Nyquist imaginary parts must be exactly zero, not merely small.
        EXPECT_EQ(im[0], 0.0);
        EXPECT_EQ(im[n / 2], 0.0);
    }
}

TEST_P(RealFFTBothForms, InverseMatchesTheInverseDFTAndIgnoresTheEdgeImaginaryParts)
{
    for (size_t n = 2; n <= 2048; n *= 2)
    {
        SCOPED_TRACE(n);
        TestFFT fft(n, GetParam());
        Spectrum X{noise(n / 2 + 1, unsigned(3 * n)), noise(n / 2 + 1, unsigned(5 * n))};
        const std::vector<double> expected = naiveInverse(X, n);
        // These values are set after the expected output is computed, so the comparison proves the
        // inverse ignores them.
        X.im[0] = 123.0;  // no effect
        X.im[n / 2] = -77.0;
        std::vector<double> y(n, 99.0);
        fft.inverseTransform(y.data(), X.re.data(), X.im.data());
        for (size_t j = 0; j < n; ++j)
            EXPECT_NEAR(y[j], expected[j], tolerance(n)) << "sample " << j;
    }
}

TEST_P(RealFFTBothForms, ForwardThenInverseReproducesTheInput)
{
    for (size_t n = 2; n <= 16384; n *= 2)
    {
        SCOPED_TRACE(n);
        TestFFT fft(n, GetParam());
        const std::vector<double> x = noise(n, unsigned(n + 1));
        std::vector<double> re(n / 2 + 1), im(n / 2 + 1), y(n);
        fft.forwardTransform(x.data(), re.data(), im.data());
        fft.inverseTransform(y.data(), re.data(), im.data());
        // The round trip matches within 1e-14, which shows that the inverse includes the 1/n
        // scaling, as naiveInverse does.
        EXPECT_LE(testsignals::maxAbsDifference(x, y), 1e-14);
    }
}

// Test names get the suffix Plain for true and Chosen for false.
INSTANTIATE_TEST_SUITE_P(Forms, RealFFTBothForms, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Plain" : "Chosen"; });

TEST(RealFFTProcessor, BasicSpectraOfLengthEight)
{
    struct Case
    {
        const char* name;
        double (*sample)(int j);
        std::vector<double> re, im;
    };
    const double q = 2.0 * testsignals::pi / 8.0;
    // A lambda with no captures can convert to a function pointer but cannot capture q, so the
    // angle is passed through a static it can name.
    static double angle;
    angle = q;
    // For n = 8, a unit cosine or sine at bin 1 gives n/2 = 4, and the sine's amplitude appears as
    // -4 in the imaginary part. The alternating and constant signals put n = 8 at Nyquist and DC.
    const std::vector<Case> cases = {
        {"impulse", [](int j) { return j == 0 ? 1.0 : 0.0; }, {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}},
        {"cosine", [](int j) { return std::cos(angle * j); }, {0, 4, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {"sine", [](int j) { return std::sin(angle * j); }, {0, 0, 0, 0, 0}, {0, -4, 0, 0, 0}},
        {"alternating", [](int j) { return (j & 1) ? -1.0 : 1.0; }, {0, 0, 0, 0, 8}, {0, 0, 0, 0, 0}},
        {"constant", [](int) { return 1.0; }, {8, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
    };
    RealFFTProcessor fft(8);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<double> x(8), re(5), im(5);
        for (int j = 0; j < 8; ++j)
            x[size_t(j)] = c.sample(j);
        fft.forwardTransform(x.data(), re.data(), im.data());
        for (size_t k = 0; k < 5; ++k)
        {
            EXPECT_NEAR(re[k], c.re[k], 1e-14) << "bin " << k;
            EXPECT_NEAR(im[k], c.im[k], 1e-14) << "bin " << k;
        }
    }
}

TEST(RealFFTProcessor, FloatFormsMatchTheDoubleForms)
{
    // Multiplying by 4 tests lengths 2, 8, 32, 128, 512 and 2048.
    for (size_t n = 2; n <= 2048; n *= 4)
    {
        SCOPED_TRACE(n);
        RealFFTProcessor fft(n);
        const std::vector<double> x = noise(n, 11);
        std::vector<float> xf(x.begin(), x.end());
        // The double transform is given the float-rounded input, so both transforms start from
        // identical values.
        const std::vector<double> xRounded(xf.begin(), xf.end());
        std::vector<double> re(n / 2 + 1), im(n / 2 + 1);
        std::vector<float> ref(n / 2 + 1), imf(n / 2 + 1), yf(n);
        fft.forwardTransform(xRounded.data(), re.data(), im.data());
        fft.forwardTransform(xf.data(), ref.data(), imf.data());
        for (size_t k = 0; k <= n / 2; ++k)
        {
            // Exact equality requires each float bin to equal the double result rounded to float.
            EXPECT_EQ(ref[k], float(re[k]));
            EXPECT_EQ(imf[k], float(im[k]));
        }
        fft.inverseTransform(yf.data(), ref.data(), imf.data());
        for (size_t j = 0; j < n; ++j)
            EXPECT_NEAR(yf[j], xf[j], 1e-6 * std::sqrt(double(n)));
    }
}

TEST(RealFFTProcessor, ChosenAndPlainFormsAgree)
{
    for (size_t n = 2; n <= 4096; n *= 2)
    {
        SCOPED_TRACE(n);
        // Both use the same length and input. Only the complex-transform form differs.
        TestFFT chosen(n, false), plain(n, true);
        const std::vector<double> x = noise(n, 21);
        std::vector<double> re1(n / 2 + 1), im1(n / 2 + 1), re2(n / 2 + 1), im2(n / 2 + 1);
        chosen.forwardTransform(x.data(), re1.data(), im1.data());
        plain.forwardTransform(x.data(), re2.data(), im2.data());
        EXPECT_LE(testsignals::maxAbsDifference(re1, re2), tolerance(n));
        EXPECT_LE(testsignals::maxAbsDifference(im1, im2), tolerance(n));
    }
}

TEST(RealFFTProcessor, SettingTheCurrentSizeAgainKeepsEverything)
{
    RealFFTProcessor fft(256);
    testsupport::AllocationScope guard;
    // Setting the size already in use must allocate nothing and keep the size.
    fft.setFFTSize(256);
    EXPECT_EQ(guard.allocations(), 0u);
    EXPECT_EQ(fft.getFFTSize(), 256u);
}

TEST(RealFFTProcessor, ResizingRebuildsTheTables)
{
    RealFFTProcessor fft(64);
    // The size grows, shrinks and then grows again, and each new size must give a correct
    // spectrum.
    for (size_t n : {size_t(1024), size_t(16), size_t(128)})
    {
        SCOPED_TRACE(n);
        fft.setFFTSize(n);
        const std::vector<double> x = noise(n, 5);
        std::vector<double> re(n / 2 + 1), im(n / 2 + 1);
        fft.forwardTransform(x.data(), re.data(), im.data());
        const Spectrum expected = naiveDFT(x);
        EXPECT_LE(testsignals::maxAbsDifference(re, expected.re), tolerance(n));
        EXPECT_LE(testsignals::maxAbsDifference(im, expected.im), tolerance(n));
    }
}

TEST(RealFFTProcessor, InvalidLengthsLeaveAnEmptyProcessorThatTouchesNothing)
{
    for (size_t n : {size_t(0), size_t(1), size_t(3), size_t(12), size_t(1000)})
    {
        SCOPED_TRACE(n);
        RealFFTProcessor fft(64);
        // Zero, one and any non-power-of-two size leave the size at 0. Transforms then write
        // nothing, as the 7.0 fills below show.
        fft.setFFTSize(n);
        EXPECT_EQ(fft.getFFTSize(), 0u);
        std::vector<double> x(64, 1.0), re(33, 7.0), im(33, 7.0), y(64, 7.0);
        fft.forwardTransform(x.data(), re.data(), im.data());
        fft.inverseTransform(y.data(), re.data(), im.data());
        EXPECT_EQ(re, std::vector<double>(33, 7.0));
        EXPECT_EQ(im, std::vector<double>(33, 7.0));
        EXPECT_EQ(y, std::vector<double>(64, 7.0));
    }
    // A default-constructed processor also has size 0 and writes nothing.
    RealFFTProcessor unsized;
    EXPECT_EQ(unsized.getFFTSize(), 0u);
    std::vector<double> x(8, 1.0), re(5, 7.0), im(5, 7.0);
    unsized.forwardTransform(x.data(), re.data(), im.data());
    EXPECT_EQ(re, std::vector<double>(5, 7.0));
}

TEST(RealFFTProcessor, TransformsAllocateNothing)
{
    for (size_t n : {size_t(2), size_t(64), size_t(4096)})
    {
        RealFFTProcessor fft(n);
        std::vector<double> x = noise(n, 1), re(n / 2 + 1), im(n / 2 + 1);
        std::vector<float> xf(n), ref(n / 2 + 1), imf(n / 2 + 1);
        testsupport::AllocationScope guard;
        fft.forwardTransform(x.data(), re.data(), im.data());
        // The inverse writes its output over the input buffer of the forward transform.
        fft.inverseTransform(x.data(), re.data(), im.data());
        fft.forwardTransform(xf.data(), ref.data(), imf.data());
        fft.inverseTransform(xf.data(), ref.data(), imf.data());
        EXPECT_EQ(guard.allocations(), 0u) << n;
    }
}

TEST(RealFFTProcessor, WorksThroughTheBaseInterface)
{
    RealFFTProcessor concrete;
    // Sizing and both transforms are called through a BaseFFTProcessor reference, and the round
    // trip still reproduces the input.
    BaseFFTProcessor& fft = concrete;
    fft.setFFTSize(16);
    const std::vector<double> x = noise(16, 9);
    std::vector<double> re(9), im(9), y(16);
    fft.forwardTransform(x.data(), re.data(), im.data());
    fft.inverseTransform(y.data(), re.data(), im.data());
    EXPECT_LE(testsignals::maxAbsDifference(x, y), 1e-15);
}

}  // namespace
