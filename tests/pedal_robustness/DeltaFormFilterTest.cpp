// The delta form against two independent truths: the direct form where the direct form is exact
// enough (a modest rate: the same impulse response), and the analogue transfer function itself at
// rates where the direct form fails (the bilinear transform's response, evaluated from the
// analogue polynomials at the warped frequency).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "pedals/shared/DeltaFormFilter.h"
#include "pedals/shared/tdfii/TDFII.h"
#include "src/filters/BilinearTransform.h"

namespace
{
constexpr double pi = 3.14159265358979323846;

// A passive fourth-order network of the tone stacks' kind: two zeros at DC, a third at about
// 300 Hz, real poles near 1.5 Hz, 3 Hz, 90 Hz and 1 kHz.
struct Network
{
    double den[5];
    double num[5];
};

Network network()
{
    const double poles[4] = {2 * pi * 1.5, 2 * pi * 3.1, 2 * pi * 90.0, 2 * pi * 1070.0};
    Network n{};
    // (s + p0)(s + p1)(s + p2)(s + p3), ascending powers
    double d[5] = {1.0, 0.0, 0.0, 0.0, 0.0};
    for (double p : poles)
    {
        for (int k = 4; k > 0; --k)
            d[k] = d[k - 1] + p * d[k];
        d[0] *= p;
    }
    for (int k = 0; k < 5; ++k)
        n.den[k] = d[k];
    // s^2 (s + 2 pi 300) times a gain
    n.num[0] = n.num[1] = n.num[4] = 0.0;
    n.num[2] = 2 * pi * 300.0 * 1000.0;
    n.num[3] = 1000.0;
    return n;
}

std::complex<double> analogueAt(const Network& n, double omega)
{
    const std::complex<double> s(0.0, omega);
    std::complex<double> a = 0.0, b = 0.0, power = 1.0;
    for (int k = 0; k < 5; ++k)
    {
        a += n.num[k] * power;
        b += n.den[k] * power;
        power *= s;
    }
    return a / b;
}

// Steady-state amplitude of the filter's response to a unit sine at f.
double measuredGain(DeltaFormFilter& filter, double fs, double f, double seconds)
{
    filter.clearHistory();
    const long total = static_cast<long>(seconds * fs);
    const long periods = static_cast<long>(std::floor(seconds / 2.0 * f));
    const long n = static_cast<long>(static_cast<double>(periods) * fs / f);
    double re = 0.0, im = 0.0;
    for (long i = 0; i < total; ++i)
    {
        const double phase = 2 * pi * f * static_cast<double>(i) / fs;
        const double y = filter.process(std::sin(phase));
        if (i >= total - n)
        {
            re += y * std::cos(phase);
            im += y * std::sin(phase);
        }
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(n);
}
} // namespace

TEST(DeltaFormFilter, EqualsTheDirectFormWhereThatIsExact)
{
    const Network n = network();
    const double fs = 44100.0;
    DeltaFormFilter delta;
    delta.setAnalogue(n.den, n.num, 4, fs);
    double a[5], b[5];
    bilinearTransform(n.den, n.num, a, b, 4, false, fs);
    TDFII direct(4);
    direct.setCoefficients(a, b);
    double largest = 0.0;
    for (int i = 0; i < 20000; ++i)
    {
        const double x = i == 0 ? 1.0 : 0.0;
        const double y = delta.process(x);
        largest = std::max(largest, std::fabs(y));
        // The direct form's own rounding at this rate is about 1e-8 of the peak.
        ASSERT_NEAR(y, direct.process(x), 1e-6 * largest) << i;
    }
}

// At 1.5 and 12 MHz (a high host rate times 1x and 8x) the response at 20 Hz, 200 Hz and 5 kHz
// is the bilinear transform's within 0.001 dB; at 80 MHz (the highest host rate times 8) at 5 kHz.
TEST(DeltaFormFilter, KeepsTheAnalogueResponseAtVeryHighRates)
{
    const Network n = network();
    struct Case
    {
        double fs;
        double f;
        double seconds; // long enough for the 1.5 Hz pole's transient to fade at low f
    };
    const Case cases[] = {{1.536e6, 20.0, 1.2},   {1.536e6, 200.0, 0.5},  {1.536e6, 5000.0, 0.1},
                          {12.288e6, 20.0, 1.2},  {12.288e6, 200.0, 0.25}, {12.288e6, 5000.0, 0.02},
                          {8.0e7, 5000.0, 0.01}};
    for (const Case& c : cases)
    {
        DeltaFormFilter delta;
        delta.setAnalogue(n.den, n.num, 4, c.fs);
        const double warped = 2.0 * c.fs * std::tan(pi * c.f / c.fs);
        const double expected = std::abs(analogueAt(n, warped));
        EXPECT_NEAR(20.0 * std::log10(measuredGain(delta, c.fs, c.f, c.seconds) / expected), 0.0, 1e-3)
            << c.f << " Hz at " << c.fs << " Hz";
    }
}

// Coefficients changed while running keep the state (no jump), and clearHistory brings it to rest.
TEST(DeltaFormFilter, GlidesWithoutJumpsAndClearsToRest)
{
    const Network n = network();
    const double fs = 1.0e6;
    DeltaFormFilter filter;
    filter.setAnalogue(n.den, n.num, 4, fs);
    double last = 0.0;
    for (int i = 0; i < 200000; ++i)
    {
        if (i % 1000 == 0)
        {
            Network moved = n;
            moved.num[3] *= 1.0 + 0.001 * (i / 1000 % 7);
            filter.setAnalogue(moved.den, moved.num, 4, fs);
        }
        const double y = filter.process(std::sin(2 * pi * 300.0 * i / fs));
        if (i > 100000)
        {
            ASSERT_LT(std::fabs(y - last), 0.01) << i;
        }
        last = y;
    }
    filter.clearHistory();
    EXPECT_EQ(filter.process(0.0), 0.0);
}
