/*
 * Tests a one-pole DC-blocking filter that computes y = alpha (x - x1 + y1) with alpha = k / (1 +
 * k) and k = fs / (2 pi fc). The tests check how the coefficient is derived, that a constant input
 * decays away, that changing rate or cutoff keeps the x1/y1 memories, what degenerate settings
 * give, that block processing matches per-sample processing, and that the measured gain matches
 * the transfer function.
 */
#include "dsp/DCFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

TEST(DCFilter, CoefficientOfTheRCHighPass)
{
    DCFilter f(15.0, 44100.0);
    // For 15 Hz at 44.1 kHz, k = 44100 / 94.25 ≈ 467.92, so alpha = 467.92 / 468.92 ≈ 0.997867.
    const double k = 44100.0 / (2.0 * M_PI * 15.0);
    EXPECT_NEAR(k, 467.92, 0.01);
    EXPECT_NEAR(f.alpha, k / (1.0 + k), 1e-15);
    EXPECT_NEAR(f.alpha, 0.997867, 1e-6);
    EXPECT_DOUBLE_EQ(f.samplePeriod, 1.0 / 44100.0);
    EXPECT_EQ(f.x1, 0.0);
    EXPECT_EQ(f.y1, 0.0);
}

TEST(DCFilter, ConstantInputDecaysGeometrically)
{
    DCFilter f(20.0, 48000.0);
    const double c = 0.7;
    // From zero memories the first output is alpha c; after that x - x1 is 0, so each output is
    // alpha times the previous one.
    double expected = c * f.alpha;
    for (int i = 0; i < 1000; ++i)
    {
        EXPECT_NEAR(f.process(c), expected, 1e-12) << i;
        expected *= f.alpha;
    }
}

TEST(DCFilter, MemoriesSurviveRateAndCutoffChanges)
{
    DCFilter f(10.0, 44100.0);
    f.setMemory(0.25, -0.5);
    f.setSampleRate(96000.0);
    f.setFrequency(30.0);
    EXPECT_EQ(f.x1, 0.25);
    EXPECT_EQ(f.y1, -0.5);
    EXPECT_DOUBLE_EQ(f.samplePeriod, 1.0 / 96000.0);
    const double k = 96000.0 / (2.0 * M_PI * 30.0);
    EXPECT_NEAR(f.alpha, k / (1.0 + k), 1e-15);
    // With x = x1 only the previous output remains.
    EXPECT_DOUBLE_EQ(f.process(0.25), -0.5 * f.alpha);
    f.resetMemory();
    EXPECT_EQ(f.x1, 0.0);
    EXPECT_EQ(f.y1, 0.0);
}

TEST(DCFilter, DegenerateSettings)
{
    DCFilter zeroRate(15.0, 0.0);
    EXPECT_EQ(zeroRate.alpha, 0.0);
    // A zero rate makes k = 0, so alpha = 0 and every output is 0.
    EXPECT_EQ(zeroRate.process(1.0), 0.0);
    DCFilter zeroCutoff(0.0, 44100.0);
    // A zero cutoff makes k infinite, and inf / (1 + inf) is NaN.
    EXPECT_TRUE(std::isnan(zeroCutoff.alpha));
}

TEST(DCFilter, BlockEqualsSamplesInAndOutOfPlace)
{
    std::vector<double> in(777);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.3 + std::sin(0.05 * i) + 0.1 * std::cos(1.3 * i);
    DCFilter reference(25.0, 44100.0);
    std::vector<double> expected(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        expected[i] = reference.process(in[i]);

    DCFilter blocks(25.0, 44100.0);
    std::vector<double> out(in.size(), 99.0);
    // A zero-length block writes nothing and leaves the memories at zero.
    blocks.process(in.data(), out.data(), 0);
    EXPECT_EQ(out[0], 99.0);
    EXPECT_EQ(blocks.x1, 0.0);
    blocks.process(in.data(), out.data(), 100);
    // The memories carry across calls, so two blocks of 100 and 677 samples equal one pass.
    blocks.process(in.data() + 100, out.data() + 100, 677);
    EXPECT_EQ(out, expected);

    DCFilter inPlace(25.0, 44100.0);
    std::vector<double> buffer = in;
    inPlace.process(buffer.data(), buffer.data(), static_cast<int>(buffer.size()));
    EXPECT_EQ(buffer, expected);
}

TEST(DCFilter, ResponseIsThatOfItsTransferFunction)
{
    // y = alpha (x - x1 + y1): H(z) = alpha (1 - z^-1) / (1 - alpha z^-1); a sine settles to |H| times its
    // amplitude, and DC is removed.
    const double fs = 44100.0;
    DCFilter f(30.0, fs);
    for (double freq : {5.0, 30.0, 200.0})
    {
        f.resetMemory();
        const double w = 2.0 * M_PI * freq / fs;
        const std::complex<double> z = std::polar(1.0, -w);
        const double gain = std::abs(f.alpha * (1.0 - z) / (1.0 - f.alpha * z));
        double peak = 0.0;
        // Filtering for 29400 samples lets the transient from the 0.5 offset die out before the
        // peak is read.
        const int settle = static_cast<int>(20 * fs / 30.0);
        // The + 1 makes sure the four windows cover whole periods; at 5 Hz a period is 8821
        // samples.
        const int period = static_cast<int>(fs / freq) + 1;
        for (int i = 0; i < settle + 4 * period; ++i)
        {
            const double y = f.process(std::sin(w * i) + 0.5);
            if (i >= settle)
                peak = std::max(peak, std::fabs(y));
        }
        EXPECT_NEAR(peak, gain, 2e-3) << freq;
    }
}
