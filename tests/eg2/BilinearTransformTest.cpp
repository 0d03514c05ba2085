/*
 * Checks bilinearTransform, which turns an analogue transfer function into digital coefficients in
 * powers of z^-1. The function takes its denominator and numerator in ascending powers of s and
 * substitutes s = 2 fs (1 - z^-1) / (1 + z^-1). It can also divide both results by the new leading
 * denominator coefficient. The results are compared with a generic expansion, with the analogue
 * response on the warped axis and with hand-worked cases. A denominator that cannot be normalised
 * must give silence, and orders 6 and -1 must leave the outputs untouched.
 */
#include "src/filters/BilinearTransform.h"
#include "tests/eg2/support/Expansion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
struct Digital
{
    std::vector<double> den;
    std::vector<double> num;
};

// Both outputs are prefilled with -7, so a coefficient the transform leaves unwritten shows up in
// the comparison. The order is taken from den, so num must have as many entries.
Digital transform(const std::vector<double>& den, const std::vector<double>& num, bool normalize, double fs)
{
    const int order = static_cast<int>(den.size()) - 1;
    Digital d{std::vector<double>(order + 1, -7.0), std::vector<double>(order + 1, -7.0)};
    bilinearTransform(den.data(), num.data(), d.den.data(), d.num.data(), order, normalize, fs);
    return d;
}

// Coefficients of a circuit of order N at rate fs have the scale of (1/fs)^k, so that every
// term of the sum has a comparable size.
std::vector<double> randomPolynomial(std::mt19937& rng, int order, double scale)
{
    std::uniform_real_distribution<double> u(0.2, 2.0);
    std::vector<double> c(order + 1);
    for (int k = 0; k <= order; ++k)
        c[k] = (rng() % 2 == 0 ? 1.0 : -1.0) * u(rng) * std::pow(scale, k);
    return c;
}

// The tolerance scales with the largest wanted coefficient, so a tiny coefficient is judged
// against the polynomial's size rather than its own.
void expectClose(const std::vector<double>& got, const std::vector<double>& want, double tolerance)
{
    ASSERT_EQ(got.size(), want.size());
    double size = 0.0;
    for (double v : want)
        size = std::max(size, std::fabs(v));
    for (size_t j = 0; j < got.size(); ++j)
        EXPECT_NEAR(got[j], want[j], tolerance * size) << "coefficient " << j;
}
} // namespace

TEST(BilinearTransform, ClosedFormsMatchTheGenericExpansion)
{
    std::mt19937 rng(5);
    // Order 0 is included and is a plain ratio of constants. At fs = 0.5 the scale 1/fs is 2, so
    // higher coefficients grow. At 352800 each power shrinks them by about 2.8e-6.
    for (int order = 0; order <= 5; ++order)
        for (double fs : {0.5, 44100.0, 352800.0})
            for (int trial = 0; trial < 20; ++trial)
            {
                SCOPED_TRACE("order " + std::to_string(order) + " fs " + std::to_string(fs));
                const std::vector<double> den = randomPolynomial(rng, order, 1.0 / fs);
                const std::vector<double> num = randomPolynomial(rng, order, 1.0 / fs);
                const Digital raw = transform(den, num, false, fs);
                expectClose(raw.den, eg2test::bilinearExpansion(den, fs), 1e-13);
                expectClose(raw.num, eg2test::bilinearExpansion(num, fs), 1e-13);

                const Digital normalised = transform(den, num, true, fs);
                // Normalising divides by the raw den[0], so den[0] must come out as exactly 1.
                EXPECT_EQ(normalised.den[0], 1.0);
                for (int j = 0; j <= order; ++j)
                {
                    EXPECT_NEAR(normalised.den[j], raw.den[j] / raw.den[0], 1e-12 * std::fabs(raw.den[j] / raw.den[0]));
                    EXPECT_NEAR(normalised.num[j], raw.num[j] / raw.den[0], 1e-12 * std::fabs(raw.num[j] / raw.den[0]));
                }
            }
}

TEST(BilinearTransform, DigitalResponseIsTheAnalogueOneOnTheWarpedAxis)
{
    // H_d(e^jw) = H_a(j K tan(w / 2)): the defining property of the transform.
    std::mt19937 rng(17);
    const double fs = 96000.0;
    for (int order = 1; order <= 5; ++order)
    {
        const std::vector<double> den = randomPolynomial(rng, order, 1.0 / 20000.0);
        const std::vector<double> num = randomPolynomial(rng, order, 1.0 / 20000.0);
        const Digital d = transform(den, num, true, fs);
        for (double f : {20.0, 440.0, 5000.0, 30000.0})
        {
            const double w = 2.0 * M_PI * f / fs;
            // The analogue side is evaluated at s = j 2 fs tan(w / 2), the point that the bilinear
            // map sends e^jw to.
            const std::complex<double> s(0.0, 2.0 * fs * std::tan(w / 2.0));
            const std::complex<double> analogue = eg2test::polyval(num, s) / eg2test::polyval(den, s);
            const std::complex<double> digital = eg2test::digitalResponse(d.den, d.num, w);
            EXPECT_LT(std::abs(digital - analogue), 1e-9 * std::abs(analogue)) << "order " << order << " f " << f;
        }
    }
}

TEST(BilinearTransform, SmallCasesByHand)
{
    // With fs = 0.5, K = 2 fs = 1. Multiplying 1 + s by (1 + z^-1) gives (1 + z^-1) + (1 - z^-1) =
    // 2, so den is {2, 0}, and the numerator 1 becomes {1, 1}. Dividing by 2 gives {1, 0} and
    // {0.5, 0.5}.
    Digital d = transform({1, 1}, {1, 0}, false, 0.5);
    EXPECT_EQ(d.den, (std::vector<double>{2, 0}));
    EXPECT_EQ(d.num, (std::vector<double>{1, 1}));
    d = transform({1, 1}, {1, 0}, true, 0.5);
    EXPECT_EQ(d.den, (std::vector<double>{1, 0}));
    EXPECT_EQ(d.num, (std::vector<double>{0.5, 0.5}));

    for (double fs : {1.0, 48000.0})
    {
        // Equal polynomials must map to bit-identical coefficients, not merely to a ratio close to
        // 1.
        d = transform({1, 0, 1}, {1, 0, 1}, true, fs);
        EXPECT_EQ(d.den, d.num) << "identical polynomials give the transfer function 1";
    }

    // Order 0 has no s to substitute, so the raw values pass through. Normalising gives 4/4 = 1
    // and 3/4 = 0.75.
    d = transform({4}, {3}, false, 44100.0);
    EXPECT_EQ(d.den, (std::vector<double>{4}));
    EXPECT_EQ(d.num, (std::vector<double>{3}));
    d = transform({4}, {3}, true, 44100.0);
    EXPECT_EQ(d.den, (std::vector<double>{1}));
    EXPECT_EQ(d.num, (std::vector<double>{0.75}));
}

TEST(BilinearTransform, UnrealisableDenominatorGivesSilenceNotInfinities)
{
    const double fs = 1000.0;
    // The denominator -K + s, times (1 + z^-1), becomes -K (1 + z^-1) + K (1 - z^-1) = -2K z^-1.
    // So den[0] = 0, and normalising would divide by zero.
    const double K = 2.0 * fs;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::vector<double> den;
        std::vector<double> num;
    };
    const std::vector<Case> cases = {
        {"pole at s = K", {-K, 1.0}, {1.0, 0.0}},
        {"all-zero denominator of a model not yet computed", {0.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0}},
        {"NaN coefficient", {1.0, nan, 1e-8}, {1.0, 0.0, 0.0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case must give den {1, 0, ...} and an all-zero numerator, which is a filter that
        // outputs silence.
        const Digital d = transform(c.den, c.num, true, fs);
        EXPECT_EQ(d.den[0], 1.0);
        for (size_t j = 1; j < d.den.size(); ++j)
            EXPECT_EQ(d.den[j], 0.0);
        for (double v : d.num)
            EXPECT_EQ(v, 0.0);
    }
}

TEST(BilinearTransform, OrdersAboveFiveLeaveTheOutputsUntouched)
{
    const std::vector<double> c(7, 1.0);
    std::vector<double> den(7, 42.0);
    std::vector<double> num(7, 43.0);
    // c has seven entries, so order 6 reads only inside it. The fills of 42 and 43 must survive
    // both order 6 and order -1.
    bilinearTransform(c.data(), c.data(), den.data(), num.data(), 6, true, 44100.0);
    EXPECT_EQ(den, std::vector<double>(7, 42.0));
    EXPECT_EQ(num, std::vector<double>(7, 43.0));
    bilinearTransform(c.data(), c.data(), den.data(), num.data(), -1, true, 44100.0);
    EXPECT_EQ(den, std::vector<double>(7, 42.0));
}
