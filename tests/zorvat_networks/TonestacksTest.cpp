// Zorvat's three tonestacks: their closed forms against the networks solved from their
// components, the responses quoted for them, their knob mapping, the rebuild protocol with its
// hand-over between threads, and the digital cascade against the analogue network.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "guitaramp/ZRVTTonestacks.h"
#include "tests/pedals_support/TestSignals.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/HangLimit.h"
#include "tests/zorvat_networks/ZorvatCircuits.h"

using namespace zorvattest;
using PedalTestSignals::warpedOmega;
using testsupport::decibels;
using testsupport::logFrequencies;
using testsupport::polynomialAt;

namespace
{
const double notANumber = std::numeric_limits<double>::quiet_NaN();

// Knob positions as the host sends them (before any mapping).
struct Knobs
{
    double bass, mids, treble, volume;
    double presence = 0.5;
    double shape = 0.0;
};

// The three classes behind one interface, so that every check runs over all of them.
class Tonestack
{
public:
    virtual ~Tonestack() = default;
    virtual const char* name() const = 0;
    virtual int order() const = 0;
    // Stored settings written directly, then published through setSampleRate at the same rate.
    virtual void store(const Tones& k) = 0;
    virtual void setKnobs(const Knobs& k) = 0;
    virtual Tones stored() const = 0;
    virtual Network oracle(double Rs, double Ci, const Tones& k) const = 0;
    virtual double process(double x) = 0;
    virtual void setSampleRate(double fs) = 0;
    virtual double sampleRate() const = 0;
    virtual const double* den() const = 0;
    virtual const double* num() const = 0;
    virtual BaseFilter* const* sections() const = 0;
    virtual int sectionCount() const = 0;
    // A rebuild is waiting for the next sample.
    virtual bool changed() const = 0;
    virtual void setStateMode(int mode) = 0;
    // The tonestack step's rebuild alone; true when one ran.
    virtual bool rebuild() = 0;

    // Analogue H(s) from the object's own arrays.
    Complex analogueAt(Complex s) const { return polynomialAt(num(), order(), s) / polynomialAt(den(), order(), s); }
    // The live cascade's response at f Hz.
    Complex cascadeResponse(double f) const { return cascadeAt(sections(), sectionCount(), f, sampleRate()); }
};

template <class T>
class Holder : public Tonestack
{
public:
    Holder(double Rs, double Ci, double fs) : ts(Rs, Ci, fs) {}
    T ts;

    int order() const override { return ts.order; }
    double process(double x) override { return ts.process(x); }
    void setSampleRate(double fs) override { ts.setSampleRate(fs); }
    double sampleRate() const override { return ts.sampleRate; }
    const double* den() const override { return ts.analogDen; }
    const double* num() const override { return ts.analogNum; }
    BaseFilter* const* sections() const override { return ts.filters; }
    int sectionCount() const override { return ts.filterCount; }
    bool changed() const override { return ts.changed.load(); }
    void setStateMode(int mode) override { ts.stateMode = mode; }
    bool rebuild() override { return ts.rebuild(); }
};

class Clean : public Holder<FactorizedZRVTTonestackClean>
{
public:
    using Holder::Holder;
    const char* name() const override { return "Clean"; }
    void store(const Tones& k) override
    {
        ts.settings[0] = k.bass;
        ts.settings[1] = k.mids;
        ts.settings[2] = k.treble;
        ts.settings[3] = k.volume;
        ts.setSampleRate(ts.sampleRate);
    }
    void setKnobs(const Knobs& k) override { ts.setSettings(k.bass, k.mids, k.treble, k.volume); }
    Tones stored() const override { return {ts.settings[0], ts.settings[1], ts.settings[2], ts.settings[3]}; }
    Network oracle(double Rs, double Ci, const Tones& k) const override { return tonestackClean(Rs, Ci, k); }
};

class Rhythm : public Holder<FactorizedZRVTTonestackRhythm>
{
public:
    using Holder::Holder;
    const char* name() const override { return "Rhythm"; }
    void store(const Tones& k) override
    {
        ts.settings[0] = k.bass;
        ts.settings[1] = k.mids;
        ts.settings[2] = k.treble;
        ts.settings[3] = k.volume;
        ts.setSampleRate(ts.sampleRate);
    }
    void setKnobs(const Knobs& k) override { ts.setSettings(k.bass, k.mids, k.treble, k.volume); }
    Tones stored() const override { return {ts.settings[0], ts.settings[1], ts.settings[2], ts.settings[3]}; }
    Network oracle(double Rs, double Ci, const Tones& k) const override { return tonestackRhythm(Rs, Ci, k); }
};

class Lead : public Holder<FactorizedZRVTTonestackLead>
{
public:
    using Holder::Holder;
    const char* name() const override { return "Lead"; }
    void store(const Tones& k) override
    {
        ts.settings[0] = k.bass;
        ts.settings[1] = k.mids;
        ts.settings[2] = k.treble;
        ts.settings[3] = k.presence;
        ts.settings[4] = k.volume;
        ts.settings[5] = k.shape;
        ts.setSampleRate(ts.sampleRate);
    }
    void setKnobs(const Knobs& k) override
    {
        ts.setSettings(k.shape, k.bass, k.mids, k.treble, k.presence, k.volume);
    }
    Tones stored() const override
    {
        return {ts.settings[0], ts.settings[1], ts.settings[2], ts.settings[4], ts.settings[3], ts.settings[5]};
    }
    Network oracle(double Rs, double Ci, const Tones& k) const override { return tonestackLead(Rs, Ci, k); }
};

std::unique_ptr<Tonestack> make(int kind, double Rs, double Ci, double fs)
{
    if (kind == 0)
        return std::make_unique<Clean>(Rs, Ci, fs);
    if (kind == 1)
        return std::make_unique<Rhythm>(Rs, Ci, fs);
    return std::make_unique<Lead>(Rs, Ci, fs);
}

const int kinds[] = {0, 1, 2};

// The knob mapping written out again.
Tones mapped(const Knobs& k)
{
    Tones t{clamp(taper(k.bass, 5.5)), clamp(k.mids), clamp(k.treble), clamp(taper(k.volume, 5.5))};
    t.presence = clamp(taper(k.presence, 3.5));
    t.shape = clamp(k.shape >= 0.5 ? 1.0 : 0.0);
    return t;
}

// Stored settings spread over their range: both ends of every setting and seeded random ones.
std::vector<Tones> settingsToTry(int randomCount)
{
    std::vector<Tones> list;
    for (double lo : {0.005, 0.995})
        for (double hi : {0.005, 0.995})
        {
            Tones t{lo, hi, lo, hi};
            t.presence = hi;
            t.shape = lo;
            list.push_back(t);
            t.volume = 0.5 / 3.25;
            t.treble = 0.5;
            list.push_back(t);
        }
    std::mt19937 rng(2811);
    std::uniform_real_distribution<double> u(0.005, 0.995);
    for (int n = 0; n < randomCount; ++n)
    {
        Tones t{u(rng), u(rng), u(rng), u(rng)};
        t.presence = u(rng);
        t.shape = n % 2 ? 0.995 : 0.005;
        list.push_back(t);
    }
    return list;
}

// Sets stored settings and makes the rebuild happen.
void storeAndRebuild(Tonestack& ts, const Tones& k)
{
    ts.store(k);
    ts.process(0.0);
}
} // namespace

TEST(ZRVTTonestacks, AnalogueResponseIsTheNetworks)
{
    struct Stage
    {
        double Rs, Ci;
    };
    for (const Stage st : {Stage{1000.0, 1e-10}, Stage{300.0, 4e-11}, Stage{6000.0, 3e-10}})
        for (int kind : kinds)
            for (const Tones& k : settingsToTry(12))
            {
                auto ts = make(kind, st.Rs, st.Ci, 88200.0);
                ts->store(k);
                const Network oracle = ts->oracle(st.Rs, st.Ci, k);
                SCOPED_TRACE(testing::Message() << ts->name() << " Rs " << st.Rs << " b " << k.bass << " m " << k.mids
                                                << " t " << k.treble << " v " << k.volume << " p " << k.presence
                                                << " h " << k.shape);
                for (double f : logFrequencies(5.0, 100000.0, 25))
                {
                    const Complex s(0.0, 2.0 * M_PI * f);
                    const Complex expected = oracle.at(s);
                    ASSERT_LE(std::abs(ts->analogueAt(s) - expected), 1e-10 * std::abs(expected)) << f << " Hz";
                }
            }
}

TEST(ZRVTTonestacks, QuotedResponses)
{
    struct Row
    {
        int kind;
        Knobs knobs;
        double at100, at1k, at5k;
    };
    auto lead = [](double b, double m, double t, double v, double presence, double shape) {
        Knobs k{b, m, t, v};
        k.presence = presence;
        k.shape = shape;
        return k;
    };
    const Row rows[] = {
        {0, {0.5, 0.5, 0.5, 1}, -12.7, -16.6, -10.9},
        {0, {1, 1, 1, 1}, -13.3, -15.2, -8.7},
        {0, {0, 0, 0, 1}, -19.5, -18.3, -29.5},
        {0, {0.5, 0.5, 0.5, 0.5}, -27.8, -32.1, -26.3},
        {1, {0.5, 0.5, 0.5, 1}, -21.8, -22.1, -18.2},
        {1, {1, 1, 1, 1}, -21.7, -18.4, -13.4},
        {1, {0, 0, 0, 1}, -30.7, -29.1, -40.4},
        {1, {0.5, 0.5, 0.5, 0.5}, -36.4, -36.8, -32.4},
        {2, lead(0.5, 0.5, 0.5, 1, 0.5, 0), -21.9, -25.6, -24.1},
        {2, lead(0.5, 0.5, 0.5, 1, 0.5, 1), -21.8, -24.0, -24.0},
        {2, lead(0.5, 0.5, 0.5, 1, 1, 0), -22.0, -23.9, -19.9},
        {2, lead(0.5, 0.5, 0.5, 1, 0, 0), -21.8, -24.6, -30.5},
        {2, lead(1, 1, 1, 1, 0.5, 0), -21.9, -22.1, -19.3},
        {2, lead(0, 0, 0, 1, 0.5, 0), -30.8, -32.5, -46.3},
    };
    for (const Row& row : rows)
    {
        auto ts = make(row.kind, 1000.0, 100e-12, 88200.0);
        ts->setKnobs(row.knobs);
        const Network oracle = ts->oracle(1000.0, 100e-12, mapped(row.knobs));
        const double quoted[] = {row.at100, row.at1k, row.at5k};
        const double f[] = {100.0, 1000.0, 5000.0};
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(testing::Message() << ts->name() << " row at " << f[i] << " Hz");
            const Complex s(0.0, 2.0 * M_PI * f[i]);
            // quoted to one decimal
            EXPECT_NEAR(decibels(oracle.at(s)), quoted[i], 0.05 + 1e-9) << "the network";
            EXPECT_NEAR(decibels(ts->analogueAt(s)), quoted[i], 0.05 + 1e-9) << "the code";
        }
    }
}

TEST(ZRVTTonestacks, KnobMapping)
{
    struct Case
    {
        Knobs knobs;
        Tones stored;
    };
    const double mid = 0.5 / 3.25;
    const double inf = std::numeric_limits<double>::infinity();
    auto k = [](double b, double m, double t, double v, double p, double h) {
        Knobs x{b, m, t, v};
        x.presence = p;
        x.shape = h;
        return x;
    };
    auto s = [](double b, double m, double t, double v, double p, double h) {
        Tones x{b, m, t, v};
        x.presence = p;
        x.shape = h;
        return x;
    };
    const Case cases[] = {
        {k(0.5, 0.5, 0.5, 0.5, 0.5, 0.5), s(mid, 0.5, 0.5, mid, 0.5 / 2.25, 0.995)},
        {k(0, 0, 0, 0, 0, 0.49), s(0.005, 0.005, 0.005, 0.005, 0.005, 0.005)},
        {k(1, 1, 1, 1, 1, 1), s(0.995, 0.995, 0.995, 0.995, 0.995, 0.995)},
        {k(0.2, 0.3, 0.7, 0.9, 0.6, 0.0),
         s(0.2 / (5.5 - 0.9), 0.3, 0.7, 0.9 / (5.5 - 4.05), 0.6 / (3.5 - 1.5), 0.005)},
        // NaN: 0.995 for the pots; a NaN shape is off
        {k(notANumber, notANumber, notANumber, notANumber, notANumber, notANumber),
         s(0.995, 0.995, 0.995, 0.995, 0.995, 0.005)},
        // beyond the ends: the tapered pots take their end value, not the far side of the taper's
        // pole (1.5 would map to -1.5 and so to the minimum)
        {k(1.5, 1.5, 1.5, 2.0, 1.5, 2.0), s(0.995, 0.995, 0.995, 0.995, 0.995, 0.995)},
        {k(11.0 / 9.0, -1, -0.2, 11.0 / 9.0, 1.4, -1), s(0.995, 0.005, 0.005, 0.995, 0.995, 0.005)},
        {k(-inf, inf, -inf, inf, -inf, inf), s(0.005, 0.995, 0.005, 0.995, 0.005, 0.995)},
        {k(-0.5, 0.004, 0.9951, -3, 0.001, 0.5), s(0.005, 0.005, 0.995, 0.005, 0.005, 0.995)},
        // just inside the limits: kept as they are
        {k(0.9985, 0.0051, 0.993, 0.0373, 0.9985, 0.5),
         s(0.9985 / (5.5 - 4.5 * 0.9985), 0.0051, 0.993, 0.0373 / (5.5 - 4.5 * 0.0373), 0.9985 / (3.5 - 2.5 * 0.9985),
           0.995)},
    };
    for (int kind : kinds)
        for (const Case& c : cases)
        {
            auto ts = make(kind, 1000.0, 1e-10, 88200.0);
            ts->setKnobs(c.knobs);
            const Tones got = ts->stored();
            SCOPED_TRACE(testing::Message() << ts->name() << " knobs " << c.knobs.bass << " " << c.knobs.mids << " "
                                            << c.knobs.treble << " " << c.knobs.volume << " " << c.knobs.presence
                                            << " " << c.knobs.shape);
            EXPECT_DOUBLE_EQ(got.bass, c.stored.bass);
            EXPECT_DOUBLE_EQ(got.mids, c.stored.mids);
            EXPECT_DOUBLE_EQ(got.treble, c.stored.treble);
            EXPECT_DOUBLE_EQ(got.volume, c.stored.volume);
            if (kind == 2)
            {
                EXPECT_DOUBLE_EQ(got.presence, c.stored.presence);
                EXPECT_DOUBLE_EQ(got.shape, c.stored.shape);
            }
            EXPECT_TRUE(ts->changed());
            // the coefficients follow at once and stay finite
            for (int i = 0; i <= ts->order(); ++i)
                EXPECT_TRUE(std::isfinite(ts->den()[i]) && std::isfinite(ts->num()[i])) << i;
        }
}

TEST(ZRVTTonestacks, ConstructedWithHalfSettingsAndACascade)
{
    for (int kind : kinds)
    {
        auto ts = make(kind, 1000.0, 1e-10, 176400.0);
        SCOPED_TRACE(ts->name());
        const Tones k = ts->stored();
        for (double v : {k.bass, k.mids, k.treble, k.volume})
            EXPECT_EQ(v, 0.5);
        if (kind == 2)
        {
            EXPECT_EQ(k.presence, 0.5);
            EXPECT_EQ(k.shape, 0.5);
        }
        EXPECT_FALSE(ts->changed());
        int order = 0;
        for (int s = 0; s < ts->sectionCount(); ++s)
            order += ts->sections()[s]->order;
        EXPECT_EQ(order, ts->order());
        const Network oracle = ts->oracle(1000.0, 1e-10, k);
        for (double f : {50.0, 700.0, 6000.0})
        {
            const Complex expected = oracle.at(Complex(0.0, warpedOmega(f, 176400.0)));
            EXPECT_LT(std::abs(ts->cascadeResponse(f) - expected), 1e-6 * std::abs(expected)) << f;
        }
    }
}

TEST(ZRVTTonestacks, NumeratorHasADoubleZeroAtDCAndNoTopTerm)
{
    for (int kind : kinds)
        for (const Tones& k : settingsToTry(20))
        {
            auto ts = make(kind, 1000.0, 1e-10, 88200.0);
            ts->store(k);
            EXPECT_EQ(ts->num()[0], 0.0);
            EXPECT_EQ(ts->num()[1], 0.0);
            EXPECT_EQ(ts->num()[ts->order()], 0.0);
            EXPECT_GT(ts->num()[2], 0.0);
            EXPECT_GT(ts->den()[ts->order()], 0.0);
        }
    // the top of D is proportional to the load capacitance
    for (int kind : kinds)
    {
        auto one = make(kind, 1000.0, 1e-10, 88200.0), two = make(kind, 1000.0, 2e-10, 88200.0);
        EXPECT_NEAR(two->den()[two->order()] / one->den()[one->order()], 2.0, 1e-12);
    }
}

TEST(ZRVTTonestacks, RebuildWaitsForTheNextSampleOfItsChannel)
{
    for (int kind : kinds)
    {
        auto ts = make(kind, 1000.0, 1e-10, 88200.0);
        SCOPED_TRACE(ts->name());
        BaseFilter* const* before = ts->sections();
        const std::vector<double> den(ts->den(), ts->den() + ts->order() + 1);
        const std::vector<double> num(ts->num(), ts->num() + ts->order() + 1);

        // a rate change: same analogue arrays, flag raised, the live cascade untouched
        ts->setSampleRate(96000.0);
        EXPECT_TRUE(ts->changed());
        EXPECT_EQ(std::vector<double>(ts->den(), ts->den() + ts->order() + 1), den);
        EXPECT_EQ(std::vector<double>(ts->num(), ts->num() + ts->order() + 1), num);
        EXPECT_EQ(ts->sections(), before);
        // the next sample rebuilds at the new rate
        ts->process(0.0);
        EXPECT_FALSE(ts->changed());
        const Network half = ts->oracle(1000.0, 1e-10, ts->stored());
        for (double f : {80.0, 900.0, 20000.0})
        {
            const Complex expected = half.at(Complex(0.0, warpedOmega(f, 96000.0)));
            EXPECT_LT(std::abs(ts->cascadeResponse(f) - expected), 1e-6 * std::abs(expected)) << f;
        }
        before = ts->sections();
        // knob changes while the channel is not running: the coefficients move, the cascade waits
        ts->setKnobs({0.9, 0.1, 0.8, 0.7, 0.2, 1.0});
        ts->setKnobs({0.2, 0.7, 0.3, 0.9, 0.9, 0.0});
        EXPECT_NE(std::vector<double>(ts->den(), ts->den() + ts->order() + 1), den);
        EXPECT_EQ(ts->sections(), before);
        // the next sample rebuilds once, from the last knobs
        ts->process(0.0);
        EXPECT_FALSE(ts->changed());
        EXPECT_NE(ts->sections(), before);
        const Network oracle = ts->oracle(1000.0, 1e-10, mapped({0.2, 0.7, 0.3, 0.9, 0.9, 0.0}));
        for (double f : {80.0, 900.0, 7000.0, 20000.0})
        {
            const Complex expected = oracle.at(Complex(0.0, warpedOmega(f, 96000.0)));
            EXPECT_LT(std::abs(ts->cascadeResponse(f) - expected), 1e-6 * std::abs(expected)) << f;
        }
        BaseFilter* const* rebuilt = ts->sections();
        ts->process(0.0);
        EXPECT_EQ(ts->sections(), rebuilt);
    }
}

// The cascade's sections realise the network's H with its gain, at the frequencies the bilinear
// transform maps the digital ones to; and process runs exactly that cascade.
TEST(ZRVTTonestacks, CascadeIsTheNetworkThroughTheBilinearTransform)
{
    double worst = 0.0;
    for (double fs : {88200.0, 192000.0, 352800.0, 768000.0})
        for (int kind : kinds)
            for (const Tones& k : settingsToTry(6))
            {
                auto ts = make(kind, 1000.0, 1e-10, fs);
                storeAndRebuild(*ts, k);
                const Network oracle = ts->oracle(1000.0, 1e-10, k);
                for (double f : logFrequencies(10.0, 0.49 * fs, 40))
                {
                    const Complex expected = oracle.at(Complex(0.0, warpedOmega(f, fs)));
                    const double error = std::abs(ts->cascadeResponse(f) - expected) / std::abs(expected);
                    worst = std::max(worst, error);
                    ASSERT_LT(error, 2e-5) << ts->name() << " " << fs << " Hz, at " << f;
                }
            }
    std::printf("cascade vs the network at the warped frequency: worst relative error %.3g\n", worst);
    // one sample at a time through process, measured with sines
    for (int kind : kinds)
    {
        auto ts = make(kind, 1000.0, 1e-10, 88200.0);
        storeAndRebuild(*ts, settingsToTry(3).back());
        for (double f : {100.0, 1000.0, 10000.0})
        {
            const Complex measured =
                PedalTestSignals::measureGain([&](double x) { return ts->process(x); }, 1.0, f, 88200.0, 40000, 20000);
            EXPECT_LT(std::abs(measured - ts->cascadeResponse(f)), 1e-6 * std::abs(ts->cascadeResponse(f))) << f;
        }
    }
}

// Worst and rms difference in dB between the digital tonestack and the analogue network (no
// prewarping: the bilinear transform's frequency warping) from 20 Hz to 0.45 of the host's rate,
// at 44.1 and 96 kHz hosts and the three oversampling factors, over the quoted knob settings and
// seeded random ones. Each row is held to its bound.
TEST(ZRVTTonestacks, AccuracyAgainstTheNetworkInTheHostsBand)
{
    struct Bound
    {
        int kind;
        double host;
        int factor;
        double worst, rms;
    };
    // The warping error falls about fourfold with each doubling of the factor.
    const Bound bounds[] = {
        {0, 44100.0, 2, 1.1, 0.12},  {0, 44100.0, 4, 0.26, 0.027}, {0, 44100.0, 8, 0.065, 0.007},
        {0, 96000.0, 2, 1.75, 0.2},  {0, 96000.0, 4, 0.39, 0.047}, {0, 96000.0, 8, 0.095, 0.012},
        {1, 44100.0, 2, 2.7, 0.23},  {1, 44100.0, 4, 0.62, 0.053}, {1, 44100.0, 8, 0.15, 0.013},
        {1, 96000.0, 2, 2.4, 0.3},   {1, 96000.0, 4, 0.55, 0.068}, {1, 96000.0, 8, 0.135, 0.017},
        {2, 44100.0, 2, 2.0, 0.18},  {2, 44100.0, 4, 0.45, 0.04},  {2, 44100.0, 8, 0.11, 0.01},
        {2, 96000.0, 2, 2.0, 0.26},  {2, 96000.0, 4, 0.45, 0.059}, {2, 96000.0, 8, 0.11, 0.015},
    };
    std::vector<Knobs> knobs = {{0.5, 0.5, 0.5, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, {0.5, 0.5, 0.5, 0.5}};
    std::mt19937 rng(28);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int n = 0; n < 6; ++n)
        knobs.push_back({u(rng), u(rng), u(rng), u(rng), u(rng), n % 2 ? 1.0 : 0.0});
    for (const Bound& bound : bounds)
    {
        const std::vector<double> frequencies = logFrequencies(20.0, 0.45 * bound.host, 150);
        double worst = 0.0, sumSquares = 0.0;
        int count = 0;
        auto ts = make(bound.kind, 1000.0, 100e-12, bound.factor * bound.host);
        for (const Knobs& k : knobs)
        {
            ts->setKnobs(k);
            ts->process(0.0);
            const Network oracle = ts->oracle(1000.0, 100e-12, mapped(k));
            for (double f : frequencies)
            {
                const double error = decibels(ts->cascadeResponse(f)) - decibels(oracle.atHz(f));
                worst = std::max(worst, std::abs(error));
                sumSquares += error * error;
                ++count;
            }
        }
        const double rms = std::sqrt(sumSquares / count);
        std::printf("%-7s host %6.0f Hz x%d: worst %.3f dB, rms %.3f dB (20 Hz .. %.0f Hz)\n", ts->name(), bound.host,
                    bound.factor, worst, rms, 0.45 * bound.host);
        EXPECT_LE(worst, bound.worst) << ts->name() << " " << bound.host << " x" << bound.factor;
        EXPECT_LE(rms, bound.rms) << ts->name() << " " << bound.host << " x" << bound.factor;
    }
}

// A rebuild to the same coefficients continues the signal exactly: the sections' memories move
// over. Starting the new sections from zero (stateMode 2) would not.
TEST(ZRVTTonestacks, RebuildCarriesTheStateOver)
{
    const std::vector<double> x = PedalTestSignals::guitarNotes(1.0, 88200.0, 6000);
    for (int kind : kinds)
        for (int stateMode : {0, 2})
        {
            auto steady = make(kind, 1000.0, 1e-10, 88200.0), rebuilt = make(kind, 1000.0, 1e-10, 88200.0);
            if (stateMode == 2)
                rebuilt->setStateMode(2);
            double largestDifference = 0.0;
            for (std::size_t n = 0; n < x.size(); ++n)
            {
                if (n == 3000)
                    rebuilt->setSampleRate(88200.0);
                const double difference = std::abs(steady->process(x[n]) - rebuilt->process(x[n]));
                largestDifference = std::max(largestDifference, difference);
            }
            if (stateMode == 0)
                EXPECT_LE(largestDifference, 1e-12) << steady->name();
            else
                EXPECT_GT(largestDifference, 1e-3) << steady->name();
        }
    // a knob change mid-signal: the output goes on without a jump
    for (int kind : kinds)
    {
        auto ts = make(kind, 1000.0, 1e-10, 88200.0);
        const std::vector<double> sine = PedalTestSignals::sine(1.0, 200.0, 88200.0, 8000);
        double last = 0.0, largestStep = 0.0, stepAtChange = 0.0;
        for (std::size_t n = 0; n < sine.size(); ++n)
        {
            if (n == 6000)
                ts->setKnobs({0.6, 0.4, 0.6, 0.95, 0.5, 0.0});
            const double y = ts->process(sine[n]);
            const double step = std::abs(y - last);
            if (n == 6000)
                stepAtChange = step;
            else if (n > 100)
                largestStep = std::max(largestStep, step);
            last = y;
        }
        EXPECT_LT(stepAtChange, 3.0 * largestStep) << ts->name();
    }
}

// The user-interface thread's changes and the audio thread's rebuilds overlap all the time: every
// cascade the audio thread builds realises one whole set of knobs, never a mix of two (a rebuild
// whose copy overlapped a write keeps the cascade it had, the constructed one at first), and the
// last change is the one that ends up running.
TEST(ZRVTTonestacks, RebuildsNeverMixTwoSettings)
{
    for (int kind : kinds)
    {
        auto ts = make(kind, 1000.0, 1e-10, 88200.0);
        const Knobs one{0.1, 0.9, 0.2, 0.8, 0.3, 1.0}, other{0.9, 0.2, 0.8, 0.3, 0.9, 0.0};
        // The response at 700 Hz of the two sets the writer alternates, and of the constructed
        // cascade.
        std::vector<Complex> responses;
        for (const Knobs& k : {one, other})
        {
            auto reference = make(kind, 1000.0, 1e-10, 88200.0);
            reference->setKnobs(k);
            reference->process(0.0);
            responses.push_back(reference->cascadeResponse(700.0));
        }
        responses.push_back(ts->cascadeResponse(700.0));
        // The writer goes on until the reader has rebuilt 300 times, then ends on `one`. On a
        // busy machine the two threads may take turns on one core: both yield now and then. The
        // count, not the time, is what makes the two threads overlap: a loaded machine may give
        // the reader few turns a second, and the limit only stops a reader that hangs.
        std::atomic<bool> reading{false}, done{false};
        std::atomic<int> rebuilds{0};
        testsupport::HangLimit limit;
        std::thread writer([&] {
            while (!reading.load())
                std::this_thread::yield();
            for (int i = 0; rebuilds.load() < 300 && !limit.reached(); ++i)
            {
                ts->setKnobs(i % 2 ? one : other);
                if (i % 64 == 0)
                    std::this_thread::yield();
            }
            ts->setKnobs(one);
            done.store(true);
        });
        int mixed = 0;
        unsigned idle = 0;
        reading.store(true);
        while (!done.load() || ts->changed())
        {
            if (!ts->rebuild())
            {
                if (++idle % 256 == 0)
                    std::this_thread::yield();
                continue;
            }
            ++rebuilds;
            const Complex now = ts->cascadeResponse(700.0);
            bool matches = false;
            for (const Complex& r : responses)
                matches = matches || std::abs(now - r) <= 1e-12 * std::abs(r);
            if (!matches)
                ++mixed;
        }
        writer.join();
        EXPECT_FALSE(limit.wasReached()) << ts->name() << ": the reader stopped at " << rebuilds.load() << " rebuilds";
        EXPECT_GE(rebuilds.load(), 300) << ts->name();
        EXPECT_EQ(mixed, 0) << ts->name() << " of " << rebuilds.load() << " rebuilds";
        EXPECT_LE(std::abs(ts->cascadeResponse(700.0) - responses[0]), 1e-12 * std::abs(responses[0])) << ts->name();
    }
}

// Every knob combination on a grid factorises: a failed root search would keep the previous
// cascade, which then no longer matches the coefficients.
TEST(ZRVTTonestacks, EveryKnobCombinationFactorises)
{
#ifdef __SANITIZE_ADDRESS__
    const std::vector<double> grid = {0.0, 0.4, 1.0};
#else
    const std::vector<double> grid = {0.0, 0.15, 0.4, 0.6, 0.85, 1.0};
#endif
    for (int kind : kinds)
    {
        auto ts = make(kind, 1000.0, 100e-12, 176400.0);
        int built = 0;
        for (double b : grid)
            for (double m : grid)
                for (double t : grid)
                    for (double v : grid)
                        for (double p : kind == 2 ? grid : std::vector<double>{0.5})
                            for (double h : kind == 2 ? std::vector<double>{0.0, 1.0} : std::vector<double>{0.0})
                            {
                                ts->setKnobs({b, m, t, v, p, h});
                                ts->process(0.0);
                                for (double f : {60.0, 1500.0, 15000.0})
                                {
                                    const Complex expected = ts->analogueAt(Complex(0.0, warpedOmega(f, 176400.0)));
                                    ASSERT_LT(std::abs(ts->cascadeResponse(f) - expected), 2e-5 * std::abs(expected))
                                        << ts->name() << " " << b << " " << m << " " << t << " " << v << " " << p << " "
                                        << h << " at " << f;
                                }
                                ++built;
                            }
        EXPECT_GT(built, 0);
    }
}

// restoreRest brings a used tonestack back to where saveRest found it, as a new tonestack given
// the same settings would continue: its next samples are the same, to the last bit, whether the
// last change was already rebuilt or still waits. The Lead settings below give cascades of three
// section orders (111111, 11211, 11121), between which the carrying over of memory also reorders
// sections (11211 to 11121 runs as 11112), for the rest state and for the changes after it.
TEST(ZRVTTonestacks, RestoreRestContinuesAsANewTonestack)
{
    const std::vector<Knobs> knobs = {{0.0, 0.0, 0.0, 0.5, 0.0, 0.0},
                                      {0.0, 0.0, 0.3, 0.5, 0.0, 0.0},
                                      {0.0, 0.0, 0.3, 0.5, 0.7, 0.0},
                                      {0.5, 0.5, 0.5, 0.5, 0.5, 1.0}};
    const std::vector<double> settle = PedalTestSignals::guitarNotes(0.5, 176400.0, 500);
    const std::vector<double> use = PedalTestSignals::guitarNotes(1.0, 176400.0, 1000);
    const std::vector<double> probe = PedalTestSignals::sine(0.3, 300.0, 176400.0, 1000);
    for (const Knobs& atRest : knobs)
        for (const Knobs& first : knobs)
            for (const Knobs& last : knobs)
                for (bool taken : {true, false})
                {
                    auto used = make(2, 39000.0, 3e-11, 176400.0), fresh = make(2, 39000.0, 3e-11, 176400.0);
                    for (auto* ts : {used.get(), fresh.get()})
                    {
                        ts->setKnobs(atRest);
                        for (double x : settle)
                            ts->process(x);
                        static_cast<Lead*>(ts)->ts.saveRest();
                    }
                    used->setKnobs(first);
                    for (double x : use)
                        used->process(x);
                    used->setKnobs(last);
                    if (taken)
                        for (double x : use)
                            used->process(-x);
                    static_cast<Lead*>(used.get())->ts.restoreRest();
                    fresh->setKnobs(last);
                    for (double x : probe)
                        ASSERT_EQ(used->process(x), fresh->process(x))
                            << "rest " << atRest.treble << " " << atRest.presence << ", " << first.treble << " "
                            << first.presence << " to " << last.treble << " " << last.presence << (taken ? "" : " waiting");
                }
}

// Neither side allocates or frees: the setters only publish coefficients (a host may call them
// on its audio thread), and the audio side rebuilds in the factorizer's preallocated sections.
TEST(ZRVTTonestacks, NeitherSideAllocates)
{
    for (int kind : kinds)
    {
        auto ts = make(kind, 1000.0, 1e-10, 88200.0);
        double sum = 0.0;
        for (int round = 0; round < 3; ++round)
        {
            {
                testsupport::AllocationScope audio;
                for (int n = 0; n < 2000; ++n)
                    sum += ts->process(std::sin(n * 0.05));
                EXPECT_EQ(audio.allocations(), 0u) << ts->name();
            }
            testsupport::AllocationScope setter;
            ts->setKnobs({0.3 * round, 0.6, 0.2, 0.9, 0.4, 1.0});
            ts->setSampleRate(96000.0 + round);
            EXPECT_EQ(setter.allocations(), 0u) << ts->name();
        }
        EXPECT_TRUE(std::isfinite(sum));
    }
}
