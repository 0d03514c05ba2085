// The power amplifier's two linear circuit models. Their analogue responses are checked against
// the figures the amplifier is known by (DC gains, magnitudes at given frequencies and settings,
// the speaker's resonance and treble rise), and their digital cascades, as the factorizer builds
// and runs them, against the analogue responses: exactly at the bilinear transform's warped
// frequency without dewarping, and close to the analogue frequency itself with it.
#include "poweramp/networks/QLLNLinearizedPowerAmp.h"
#include "poweramp/networks/QLLNSpeakerResonanceFilter.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using Complex = std::complex<double>;
// Spelled out as a constant, since M_PI is not guaranteed by standard C++.
constexpr double pi = 3.14159265358979323846;

// The model's analogue transfer function at s = j 2 pi f.
template <class Model>
Complex analogue(const Model& model, double f)
{
    // Horner's rule from the s^4 coefficient down: num = (((c4 s + c3) s + c2) s + c1) s + c0. The
    // models are read as five-coefficient polynomials.
    const Complex s(0.0, 2.0 * pi * f);
    Complex num = 0.0, den = 0.0;
    for (int k = 4; k >= 0; --k)
    {
        num = num * s + model.analogNum[k];
        den = den * s + model.analogDen[k];
    }
    return num / den;
}

double dB(Complex h)
{
    // Magnitude in decibels: |h| = 2 gives about 6.02 dB, and |h| = 0 gives minus infinity.
    return 20.0 * std::log10(std::abs(h));
}

// The live cascade's response at f (Hz) from each section's digital coefficients.
template <class Model>
Complex digital(const Model& model, double f)
{
    // z^-1 on the unit circle, e^(-j w) with w = 2 pi f / fs.
    const Complex zInverse = std::polar(1.0, -2.0 * pi * f / model.sampleRate);
    Complex h = 1.0;
    for (int s = 0; s < model.filterCount; ++s)
    {
        const BaseFilter& section = *model.filters[s];
        Complex num = 0.0, den = 0.0;
        for (int k = section.order; k >= 0; --k)
        {
            num = num * zInverse + section.b[k];
            // The a[0] term is taken as 1 whatever is stored, so each section is b(z^-1) / (1 + a1
            // z^-1 + ...). The sections' responses multiply together.
            den = den * zInverse + (k == 0 ? 1.0 : section.a[k]);
        }
        h *= num / den;
    }
    return h;
}

// The frequency whose analogue response the bilinear transform puts at f.
double warped(double f, double fs)
{
    // Maps f to fs / pi * tan(pi f / fs), whose angular frequency is 2 fs tan(w / 2) = K tan(w /
    // 2). At fs = 44100, f = 11025 Hz maps to about 14037 Hz.
    return fs / pi * std::tan(pi * f / fs);
}

// Serves a pending re-factorisation the way the effect does: one block through the cascade.
template <class Model>
void runOneBlock(Model& model)
{
    std::vector<double> x(64, 0.0);
    // Zero input, processed in place; what matters is the call. Test 487 shows that it clears the
    // changed flag.
    model.processAsCascade(x.data(), x.data(), 64);
}

std::unique_ptr<QLLNLinearizedPowerAmp> ampAt(double volume, double depth, double presence, double feedback,
                                              double fs = 44100.0)
{
    auto amp = std::make_unique<QLLNLinearizedPowerAmp>(1000.0, fs);
    amp->setSettings(volume, depth, presence, feedback);
    return amp;
}
} // namespace

TEST(PowerAmpNetwork, DCGainsAtTheEndsAndTheMiddleOfEverySetting)
{
    const struct
    {
        double setting, gain;
    } cases[] = {{0.5, -3.19}, {1.0, -19.8}, {0.0, -0.124}};
    for (const auto& c : cases)
    {
        QLLNLinearizedPowerAmp amp(1000.0, 44100.0);
        amp.setSettings(c.setting, c.setting, c.setting, c.setting);
        // The response at s = 0, the ratio of the constant terms. A tolerance of 0.6% applies to
        // each expected gain.
        const double gain = amp.analogNum[0] / amp.analogDen[0];
        EXPECT_NEAR(gain, c.gain, 0.006 * std::abs(c.gain)) << c.setting;
    }
}

TEST(PowerAmpNetwork, MagnitudesOfEachControl)
{
    // One control moved, the others at 0.5: magnitude (dB) at f.
    const struct
    {
        int control; // 1 depth, 2 presence, 3 feedback
        double value, f, dB;
    } cases[] = {{2, 0.5, 20.0, 10.1},   {2, 0.5, 5000.0, 9.1},  {2, 1.0, 20.0, 10.1}, {2, 1.0, 5000.0, 11.1},
                 {1, 0.0, 20.0, 9.0},    {1, 1.0, 20.0, 10.4},   {3, 0.0, 20.0, 11.4}, {3, 1.0, 20.0, 9.0}};
    for (const auto& c : cases)
    {
        // Indices follow setSettings' argument order: 0 is volume, 1 depth, 2 presence, 3
        // feedback.
        double s[4] = {0.5, 0.5, 0.5, 0.5};
        s[c.control] = c.value;
        const auto amp = ampAt(s[0], s[1], s[2], s[3]);
        EXPECT_NEAR(dB(analogue(*amp, c.f)), c.dB, 0.1) << c.control << " at " << c.value << ", " << c.f << " Hz";
    }
    // Without feedback the network is nearly flat up to 10 kHz.
    const auto open = ampAt(0.5, 0.5, 0.5, 0.0);
    // Steps by a factor of 1.5 from 20 Hz; the last frequency checked is about 8758 Hz.
    for (double f = 20.0; f <= 10000.0; f *= 1.5)
        EXPECT_NEAR(dB(analogue(*open, f)), 11.4, 0.4) << f;
}

TEST(PowerAmpNetwork, SettingsAreTaperedAndKeptInRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        double volume, depth, presence, feedback;
        double s0, s1, s2, s3;
    } cases[] = {{0.5, 0.5, 0.5, 0.5, 0.5 / 3.25, 0.5 / 3.25, 0.5, 0.5},
                 {1.0, 1.0, 1.0, 1.0, 0.995, 0.995, 0.995, 0.995},
                 {0.0, 0.0, 0.0, 0.0, 0.005, 0.005, 0.005, 0.005},
                 {nan, nan, nan, nan, 0.995, 0.995, 0.995, 0.995},
                 {-3.0, 0.2, 7.0, 0.3, 0.005, 0.2 / 4.6, 0.995, 0.3}};
    for (const auto& c : cases)
    {
        const auto amp = ampAt(c.volume, c.depth, c.presence, c.feedback);
        EXPECT_DOUBLE_EQ(amp->settings[0], c.s0);
        EXPECT_DOUBLE_EQ(amp->settings[1], c.s1);
        EXPECT_DOUBLE_EQ(amp->settings[2], c.s2);
        EXPECT_DOUBLE_EQ(amp->settings[3], c.s3);
    }
}

TEST(PowerAmpNetwork, SettersRequestAFactorisationTheConstructorDoesNot)
{
    QLLNLinearizedPowerAmp amp(1000.0, 44100.0);
    EXPECT_FALSE(amp.changed.load());
    for (double s : {0.5, 0.5, 0.5, 0.5})
        EXPECT_EQ(s, amp.settings[0]);
    amp.setSettings(0.2, 0.3, 0.4, 0.6);
    EXPECT_TRUE(amp.changed.load());
    // Processing one block serves the request and clears the flag.
    runOneBlock(amp);
    EXPECT_FALSE(amp.changed.load());
    // A new sample rate is stored and also raises the request.
    amp.setSampleRate(96000.0);
    EXPECT_TRUE(amp.changed.load());
    EXPECT_EQ(amp.sampleRate, 96000.0);
}

TEST(PowerAmpNetwork, CascadeIsTheAnalogueNetworkAtTheWarpedFrequency)
{
    for (double fs : {44100.0, 96000.0})
        for (double setting : {0.0, 0.3, 0.5, 1.0})
        {
            // Depth moves against volume, so the extreme settings are mixed.
            const auto amp = ampAt(setting, 1.0 - setting, setting, 0.5, fs);
            runOneBlock(*amp);
            for (double f : {20.0, 100.0, 1000.0, 5000.0, 15000.0})
            {
                const Complex expected = analogue(*amp, warped(f, fs));
                // The root finder hands over its roots in single precision.
                EXPECT_LT(std::abs(digital(*amp, f) - expected), 1e-6 * std::abs(expected))
                    << fs << " " << setting << " " << f;
            }
        }
}

TEST(PowerAmpNetwork, DewarpedCascadeFollowsTheAnalogueNetwork)
{
    for (double fs : {44100.0, 96000.0})
        for (double presence : {0.0, 0.5, 1.0})
        {
            const auto amp = ampAt(0.5, 0.5, presence, 0.5, fs);
            // Dewarping is switched on before the block that performs the factorisation.
            amp->dewarp = true;
            runOneBlock(*amp);
            const auto plain = ampAt(0.5, 0.5, presence, 0.5, fs);
            runOneBlock(*plain);
            for (double f : {20.0, 200.0, 2000.0, 8000.0, 0.4 * fs})
            {
                const double wanted = dB(analogue(*amp, f));
                const double error = std::abs(dB(digital(*amp, f)) - wanted);
                const double plainError = std::abs(dB(digital(*plain, f)) - wanted);
                // Up to 8 kHz the dewarped cascade is within 0.1 dB. At 0.4 fs, 17640 or 38400 Hz,
                // it is held to 0.35 dB and to a fifth of the plain cascade's error.
                if (f < 10000.0)
                {
                    EXPECT_LT(error, 0.1) << fs << " " << presence << " " << f;
                }
                else
                {
                    // Near Nyquist the plain transform is off by 2 to 5 dB.
                    EXPECT_LT(error, 0.35) << fs << " " << presence;
                    EXPECT_LT(error, plainError / 5.0) << fs << " " << presence;
                }
            }
        }
}

TEST(SpeakerResonance, ResponseOfTheLoudspeakerLoad)
{
    const QLLNSpeakerResonanceFilter speaker(44100.0);
    EXPECT_NEAR(std::abs(analogue(speaker, 0.0)), 0.8461, 0.0001);
    // A DC magnitude of 0.8461 is 20 log10(0.8461), about -1.45 dB.
    EXPECT_NEAR(dB(analogue(speaker, 0.0)), -1.45, 0.01);
    // The resonance peak: about +6.7 dB near 70 Hz; the trough near 475 Hz, -0.07 dB.
    double peakF = 0.0, peak = -100.0, troughF = 0.0, trough = 100.0;
    // Steps of 0.1% from 20 Hz to 2 kHz. The peak is searched below 200 Hz and the trough above
    // 200 Hz.
    for (double f = 20.0; f <= 2000.0; f *= 1.001)
    {
        const double m = dB(analogue(speaker, f));
        if (f < 200.0 && m > peak)
        {
            peak = m;
            peakF = f;
        }
        if (f > 200.0 && m < trough)
        {
            trough = m;
            troughF = f;
        }
    }
    EXPECT_NEAR(peak, 6.7, 0.05);
    EXPECT_NEAR(peakF, 70.0, 5.0);
    EXPECT_NEAR(trough, -0.07, 0.005);
    EXPECT_NEAR(troughF, 475.0, 15.0);
    for (double f = 300.0; f <= 1000.0; f *= 1.1)
        EXPECT_NEAR(dB(analogue(speaker, f)), 0.0, 0.5) << f;
    EXPECT_NEAR(dB(analogue(speaker, 10000.0)), 5.5, 0.05);
    EXPECT_NEAR(dB(analogue(speaker, 20000.0)), 5.8, 0.05);
    // Far above audio, the magnitude levels off at about 1.986, roughly +5.96 dB.
    EXPECT_NEAR(std::abs(analogue(speaker, 1e9)), 1.986, 0.001);
}

TEST(SpeakerResonance, SampleRateOnlyRefactorisesAndTheCascadeFollowsTheLoad)
{
    QLLNSpeakerResonanceFilter speaker(44100.0);
    // Unlike the amplifier's constructor, the speaker's constructor leaves a factorisation
    // pending.
    EXPECT_TRUE(speaker.changed.load());
    const std::vector<double> num(speaker.analogNum, speaker.analogNum + 5);
    const std::vector<double> den(speaker.analogDen, speaker.analogDen + 5);
    speaker.dewarp = true;
    for (double fs : {44100.0, 48000.0, 96000.0, 192000.0})
    {
        speaker.setSampleRate(fs);
        EXPECT_TRUE(speaker.changed.load());
        // A new rate leaves the analogue coefficients untouched; only the digital cascade is
        // rebuilt.
        EXPECT_EQ(std::vector<double>(speaker.analogNum, speaker.analogNum + 5), num);
        EXPECT_EQ(std::vector<double>(speaker.analogDen, speaker.analogDen + 5), den);
        runOneBlock(speaker);
        EXPECT_FALSE(speaker.changed.load());
        for (double f : {20.0, 70.0, 475.0, 5000.0, 10000.0, 0.4 * fs})
            EXPECT_NEAR(dB(digital(speaker, f)), dB(analogue(speaker, f)), 0.1) << fs << " " << f;
    }
}

TEST(PowerAmpNetwork, ASettledCascadeRunsWithoutAllocating)
{
    const auto amp = ampAt(0.7, 0.2, 0.9, 0.1);
    QLLNSpeakerResonanceFilter speaker(44100.0);
    runOneBlock(*amp);
    runOneBlock(speaker);
    std::vector<double> x(512);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin(0.05 * static_cast<double>(i));
    // The scope opens after both cascades have been factorised by runOneBlock, so only
    // steady-state processing is counted.
    testsupport::AllocationScope scope;
    amp->processAsCascade(x.data(), x.data(), 512);
    speaker.processAsCascade(x.data(), x.data(), 512);
    EXPECT_EQ(scope.allocations(), 0u);
}
