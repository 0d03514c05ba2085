// How closely each model's digital cascade follows the analogue network it models: the magnitude of the
// cascade's sections at e^{jwT} against the nodal solution of the schematic (component values worked out from
// the settings, never from the model's coefficients), over a grid of settings, from 20 Hz to 0.45 fs at 44.1,
// 48 and 96 kHz; with the warping correction the models use, and with the plain bilinear transform of the same
// analogue transfer function. The bounds held here are the errors reached, with a small margin, so that a
// regression fails.

#include "NetworkOracles.h"
#include "equaliser/DIV3UFilter.h"
#include "equaliser/RAD5Filter.h"
#include "equaliser/VOR1EFilter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

using testsupport::Complex;

namespace {

const float kRates[] = {44100.0f, 48000.0f, 96000.0f};
constexpr int kPointsPerDecade = 30;
constexpr int kRandomSettings = 40;

Complex cascadeResponse(const SectionArray& sections, double hz, double fs)
{
    const Complex zInverse = std::polar(1.0, -2.0 * M_PI * hz / fs);
    Complex h = 1.0;
    for (int i = 0; i < sections.getSize(); ++i)
        h *= testsupport::polynomialAt(sections[i]->digitalNum, sections[i]->order, zInverse) /
             testsupport::polynomialAt(sections[i]->digitalDen, sections[i]->order, zInverse);
    return h;
}

// Worst and rms dB difference, gathered over settings and frequencies, with where the worst one lies and the
// lowest frequency at which the difference exceeds 0.5 dB.
struct ErrorStatistics
{
    double worst = 0.0;
    double sumOfSquares = 0.0;
    long count = 0;
    double worstHz = 0.0;
    double worstLevel = 0.0; // the network's gain there, dB
    double firstAboveHalfDecibel = INFINITY;

    void add(double error, double hz, double level)
    {
        if (std::fabs(error) > worst)
        {
            worst = std::fabs(error);
            worstHz = hz;
            worstLevel = level;
        }
        if (std::fabs(error) > 0.5)
            firstAboveHalfDecibel = std::min(firstAboveHalfDecibel, hz);
        sumOfSquares += error * error;
        ++count;
    }
    double rms() const { return count > 0 ? std::sqrt(sumOfSquares / count) : 0.0; }
};

// Where the network passes the signal: within this range of its largest gain in the band.
constexpr double kPassingRange = 20.0; // dB

struct RateResult
{
    float rate;
    ErrorStatistics dewarped;
    ErrorStatistics plain;
    ErrorStatistics dewarpedPassing;
    ErrorStatistics plainPassing;
};

// One setting of a model: store it, and give the schematic it stands for.
template <class Model>
struct Setting
{
    std::function<void(Model&)> apply;
    testsupport::Circuit circuit;
};

// The error table of one model over its settings at the three rates.
template <class Model>
std::vector<RateResult> measure(const std::vector<Setting<Model>>& settings)
{
    std::vector<RateResult> results;
    for (float fs : kRates)
    {
        RateResult r{fs, {}, {}, {}, {}};
        const int points = static_cast<int>(kPointsPerDecade * std::log10(0.45 * fs / 20.0)) + 1;
        const std::vector<double> frequencies = testsupport::logFrequencies(20.0, 0.45 * fs, points);
        for (const Setting<Model>& s : settings)
        {
            std::vector<double> analogue;
            double loudest = -1000.0;
            for (double hz : frequencies)
            {
                analogue.push_back(testsupport::decibels(s.circuit.voltageAtHz("out", hz)));
                loudest = std::max(loudest, analogue.back());
            }
            for (bool dewarp : {true, false})
            {
                Model m(fs);
                s.apply(m);
                // The coefficients stand (computed with the model's own flag, so VOR-1E's interlocks hold);
                // only the rebuild runs with the model's correction or without any.
                if (!dewarp)
                    m.dewarp = false;
                m.coefficientsChanged = false;
                m.updateFactorization();
                ErrorStatistics& all = dewarp ? r.dewarped : r.plain;
                ErrorStatistics& passing = dewarp ? r.dewarpedPassing : r.plainPassing;
                for (size_t k = 0; k < frequencies.size(); ++k)
                {
                    const double digital = testsupport::decibels(cascadeResponse(m.filters, frequencies[k], fs));
                    all.add(digital - analogue[k], frequencies[k], analogue[k]);
                    if (analogue[k] >= loudest - kPassingRange)
                        passing.add(digital - analogue[k], frequencies[k], analogue[k]);
                }
            }
        }
        results.push_back(r);
    }
    return results;
}

void print(const char* model, const std::vector<RateResult>& results, size_t settings)
{
    std::printf("%s, %zu settings, 20 Hz .. 0.45 fs, dB error of the digital cascade against the network:\n"
                "            dewarped: worst   rms  (worst at, network gain)  0.5 dB up to | plain: worst   rms  0.5 dB up to\n",
                model, settings);
    auto row = [](const char* what, float rate, const ErrorStatistics& d, const ErrorStatistics& p) {
        std::printf("  %-8s %6.0f: %6.3f %6.3f  (%6.0f Hz, %6.1f dB) %9.0f Hz |  %7.3f %6.3f %9.0f Hz\n", what, rate,
                    d.worst, d.rms(), d.worstHz, d.worstLevel, d.firstAboveHalfDecibel, p.worst, p.rms(),
                    p.firstAboveHalfDecibel);
    };
    for (const RateResult& r : results)
        row("all", r.rate, r.dewarped, r.plain);
    for (const RateResult& r : results)
        row("passing", r.rate, r.dewarpedPassing, r.plainPassing);
}

std::array<double, 8> widened(const std::array<float, 8>& s)
{
    std::array<double, 8> d;
    for (size_t i = 0; i < 8; ++i)
        d[i] = s[i];
    return d;
}

float selector(std::mt19937& g, int positions)
{
    return (std::uniform_int_distribution<int>(0, positions - 1)(g) + 0.5f) / positions;
}

std::vector<Setting<VOR1EFilter>> vor1eSettings()
{
    std::vector<std::array<float, 8>> grid;
    // Every Hi Boost Frequency position at full boost, lowest and highest Q; the cut and low controls at the
    // ends of their ranges.
    for (int boost = 0; boost < 7; ++boost)
        for (float q : {0.005f, 0.995f})
            grid.push_back({0.995f, 0.005f, (boost + 0.5f) / 7, 0.5f, q, 0.005f, 0.005f, 0.5f});
    for (int cut = 0; cut < 6; ++cut)
        grid.push_back({0.005f, 0.995f, 0.5f, (cut + 0.5f) / 6, 0.5f, 0.005f, 0.005f, (cut + 0.5f) / 6});
    for (int lo = 0; lo < 6; ++lo)
        grid.push_back({0.005f, 0.005f, 0.5f, 0.5f, 0.5f, 0.995f, 0.995f, (lo + 0.5f) / 6});
    std::mt19937 g(11);
    std::uniform_real_distribution<float> pot(0.005f, 0.995f);
    for (int i = 0; i < kRandomSettings; ++i)
        grid.push_back({pot(g), pot(g), selector(g, 7), selector(g, 6), pot(g), pot(g), pot(g), selector(g, 6)});

    std::vector<Setting<VOR1EFilter>> settings;
    for (const auto& s : grid)
        settings.push_back({[s](VOR1EFilter& m) {
                                for (int i = 0; i < 8; ++i)
                                    m.parameters[i] = s[i];
                                m.updateCoefficients();
                            },
                            oracle::vor1eCircuit(oracle::vor1eValues(widened(s)))});
    return settings;
}

std::vector<Setting<RAD5Filter>> rad5Settings()
{
    std::vector<std::array<float, 6>> grid;
    for (int lo = 0; lo < 5; ++lo)
        grid.push_back({0.995f, 0.005f, 0.005f, (lo + 0.5f) / 5, 0.5f, 0.5f});
    for (int mid = 0; mid < 11; ++mid)
        grid.push_back({0.005f, 0.995f, 0.005f, 0.5f, (mid + 0.5f) / 11, 0.5f});
    for (int hi = 0; hi < 5; ++hi)
        grid.push_back({0.005f, 0.005f, 0.995f, 0.5f, 0.5f, (hi + 0.5f) / 5});
    std::mt19937 g(13);
    std::uniform_real_distribution<float> pot(0.005f, 0.995f);
    for (int i = 0; i < kRandomSettings; ++i)
        grid.push_back({pot(g), pot(g), pot(g), selector(g, 5), selector(g, 11), selector(g, 5)});

    std::vector<Setting<RAD5Filter>> settings;
    for (const auto& s : grid)
    {
        const std::array<double, 6> d = {s[0], s[1], s[2], s[3], s[4], s[5]};
        settings.push_back({[s](RAD5Filter& m) {
                                for (int i = 0; i < 6; ++i)
                                    m.parameters[i] = s[i];
                                m.updateCoefficients();
                            },
                            oracle::rad5Circuit(oracle::rad5Values(d))});
    }
    return settings;
}

std::vector<Setting<DIV3UFilter>> div3uSettings()
{
    std::vector<Setting<DIV3UFilter>> settings;
    for (int p = 0; p < 11; ++p)
        for (int q = 0; q < 11; ++q)
        {
            const float hp = (p + 0.5f) / 11;
            const float lp = (q + 0.5f) / 11;
            settings.push_back({[hp, lp](DIV3UFilter& m) {
                                    m.parameters[0] = hp;
                                    m.parameters[1] = lp;
                                    m.updateCoefficients();
                                },
                                oracle::div3uCircuit(oracle::div3uValues(hp, lp, true))});
        }
    return settings;
}

struct Bound
{
    double worst;
    double rms;
};

void expectWithin(const std::vector<RateResult>& results, const Bound (&bounds)[3])
{
    for (size_t i = 0; i < results.size(); ++i)
    {
        EXPECT_LE(results[i].dewarped.worst, bounds[i].worst) << results[i].rate;
        EXPECT_LE(results[i].dewarped.rms(), bounds[i].rms) << results[i].rate;
        // The correction earns its keep: it never does worse than the plain transform.
        EXPECT_LT(results[i].dewarped.worst, results[i].plain.worst) << results[i].rate;
        EXPECT_LT(results[i].dewarped.rms(), results[i].plain.rms()) << results[i].rate;
    }
}

} // namespace

TEST(SectionAccuracy, VOR1E)
{
    const std::vector<Setting<VOR1EFilter>> settings = vor1eSettings();
    const std::vector<RateResult> results = measure(settings);
    print("VOR-1E", results, settings.size());
    // The worst cases are the narrowest Hi Boost resonances near and above the Nyquist frequency (12.7 and
    // 22.6 kHz at 44.1 and 48 kHz), whose peaking sections the correction brings to within about 1 dB.
    const Bound bounds[3] = {{1.20, 0.11}, {1.05, 0.105}, {0.90, 0.09}};
    expectWithin(results, bounds);
}

TEST(SectionAccuracy, RAD5)
{
    const std::vector<Setting<RAD5Filter>> settings = rad5Settings();
    const std::vector<RateResult> results = measure(settings);
    print("RAD-5", results, settings.size());
    const Bound bounds[3] = {{0.30, 0.035}, {0.28, 0.031}, {0.07, 0.009}};
    expectWithin(results, bounds);
}

TEST(SectionAccuracy, DIV3U)
{
    const std::vector<Setting<DIV3UFilter>> settings = div3uSettings();
    const std::vector<RateResult> results = measure(settings);
    print("DIV-3U", results, settings.size());
    // The worst cases lie on the low-pass skirt near 0.45 fs, where the first-order low-pass and the low-pass
    // biquad of the third-order T each keep up to about 0.8 dB after correction.
    const Bound bounds[3] = {{1.75, 0.31}, {1.75, 0.31}, {1.75, 0.33}};
    expectWithin(results, bounds);
}
