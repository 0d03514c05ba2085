// Zorvat's nine networks between its stages: their closed forms against the circuits solved
// from their components, their digital filters against the analogue response at the frequency
// the bilinear transform maps there, the values quoted for them, and the gain networks' glide.

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "guitaramp/ZRVTNetworks.h"
#include "tests/pedals_support/TestSignals.h"
#include "tests/support/AllocationCounter.h"
#include "tests/zorvat_networks/ZorvatCircuits.h"

using namespace zorvattest;
using PedalTestSignals::warpedOmega;
using testsupport::logFrequencies;
using testsupport::polynomialAt;

namespace
{
const double notANumber = std::numeric_limits<double>::quiet_NaN();

// The object's analogue H and its digital filter against the oracle: H(jw) over 5 Hz..200 kHz
// within 1e-10 relative, and the digital response at f equal to the oracle at the warped
// frequency within 1e-6 of the network's largest gain (direct-form coefficients round off near
// DC at the highest rates), with a[0] = 1.
template <int N, class Model>
void expectMatchesOracle(const Model& model, const Network& oracle)
{
    double largest = 0.0;
    for (double f : logFrequencies(5.0, 200000.0, 40))
    {
        const Complex s(0.0, 2.0 * M_PI * f);
        const Complex expected = oracle.at(s);
        largest = std::max(largest, std::abs(expected));
        const Complex h = polynomialAt(model.analogNum, N, s) / polynomialAt(model.analogDen, N, s);
        ASSERT_LE(std::abs(h - expected), 1e-10 * std::abs(expected) + 1e-300) << "analogue at " << f << " Hz";
    }
    EXPECT_EQ(model.a[0], 1.0);
    const double fs = model.sampleRate;
    for (double f : logFrequencies(5.0, 0.49 * fs, 30))
    {
        const Complex expected = oracle.at(Complex(0.0, warpedOmega(f, fs)));
        const Complex h = digitalAt(model.a, model.b, N, f, fs);
        ASSERT_LE(std::abs(h - expected), 1e-6 * largest) << "digital at " << f << " Hz, " << fs << " Hz";
    }
}

struct Stage
{
    double Rs, Ci, fs;
};
// Source impedances of the stages (a few kOhm to a few tens), their input capacitances, and the
// engine rates; Rs = 0 is an ideal source.
const Stage stages[] = {{40000.0, 1.5e-10, 88200.0}, {1000.0, 1e-11, 176400.0}, {65000.0, 4e-10, 352800.0},
                        {0.0, 2e-10, 96000.0},       {12000.0, 8e-11, 192000.0}};
} // namespace

TEST(ZRVTNetworks, FixedNetworksMatchTheirCircuits)
{
    for (const Stage& st : stages)
    {
        SCOPED_TRACE(testing::Message() << "Rs " << st.Rs << " Ci " << st.Ci << " fs " << st.fs);
        expectMatchesOracle<1>(ZRVTInputFilter(st.Rs, st.Ci, st.fs), inputFilter(st.Rs, st.Ci));
        expectMatchesOracle<1>(ZRVTOutputFilter(st.Rs, st.fs), outputFilter(st.Rs));
        expectMatchesOracle<3>(ZRVTInterstage23Clean(st.Rs, st.Ci, st.fs), interstage23(st.Rs, st.Ci, true));
        expectMatchesOracle<3>(ZRVTInterstage23Rhythm(st.Rs, st.Ci, st.fs), interstage23(st.Rs, st.Ci, false));
        expectMatchesOracle<2>(ZRVTInterstage23Lead(st.Rs, st.Ci, st.fs), interstage23Lead(st.Rs, st.Ci));
        expectMatchesOracle<3>(ZRVTInterstage34Lead(st.Rs, st.Ci, st.fs), interstage34Lead(st.Rs, st.Ci));
    }
}

namespace
{
template <class Net, int N>
void expectGainNetworkMatches(std::function<Network(double, double, double, double)> oracle)
{
    for (const Stage& st : stages)
        for (double g : {0.0, 0.005, 0.153846, 0.5, 0.9, 1.0})
            for (double k : {0.0, 0.3, 1.0})
            {
                SCOPED_TRACE(testing::Message() << "Rs " << st.Rs << " Ci " << st.Ci << " g " << g << " k " << k);
                Net net(st.Rs, st.Ci, st.fs);
                net.settings[0] = g;
                net.settings[1] = k;
                net.updateCoefficients();
                if (g == 0.0)
                {
                    // the wiper at ground: nothing passes
                    for (int i = 0; i <= N; ++i)
                        EXPECT_EQ(net.analogNum[i], 0.0);
                    continue;
                }
                expectMatchesOracle<N>(net, oracle(st.Rs, st.Ci, g, k));
            }
}
} // namespace

TEST(ZRVTNetworks, GainNetworksMatchTheirCircuitsAtEverySetting)
{
    expectGainNetworkMatches<ZRVTInterstage12Clean, 3>(interstage12Clean);
    expectGainNetworkMatches<ZRVTInterstage12Rhythm, 3>(interstage12Rhythm);
    expectGainNetworkMatches<ZRVTInterstage12Lead, 4>(interstage12Lead);
}

namespace
{
// Quoted values: relative agreement to the digits given.
void expectQuoted(const double* actual, std::initializer_list<double> quoted, double scale, double tolerance,
                  const char* what)
{
    int i = 0;
    for (double q : quoted)
    {
        EXPECT_NEAR(actual[i] / scale, q, tolerance * std::max(std::abs(q), 1e-3)) << what << "[" << i << "]";
        ++i;
    }
}
} // namespace

TEST(ZRVTNetworks, QuotedCoefficients)
{
    const double tol = 5e-9;
    {
        ZRVTInputFilter f(5000.0, 1.5e-10, 88200.0);
        expectQuoted(f.a, {1.0, -0.317620823}, 1.0, tol, "input a");
        expectQuoted(f.b, {0.339492128, 0.339492128}, 1.0, tol, "input b");
        EXPECT_NEAR((f.b[0] + f.b[1]) / (f.a[0] + f.a[1]), 1e6 / (1e6 + 5000.0), 1e-12);
    }
    {
        ZRVTOutputFilter f(1000.0, 88200.0);
        expectQuoted(f.a, {1.0, -0.999509304}, 1.0, tol, "output a");
        expectQuoted(f.b, {0.0432794222, -0.0432794222}, 1.0, tol, "output b");
        // high frequencies: 10 k / (Rs + 230 k)
        EXPECT_NEAR(f.analogNum[1] / f.analogDen[1], 10e3 / 231e3, 1e-15);
    }
    struct Quoted
    {
        const char* name;
        std::function<void(double*, double*, double*, double*)> coefficients;
        std::vector<double> den, num, a, b;
    };
    auto gainNet = [](auto* tag) {
        using Net = std::remove_pointer_t<decltype(tag)>;
        return [](double* den, double* num, double* a, double* b) {
            auto net = std::make_unique<Net>(40000.0, 1.5e-10, 88200.0);
            net->settings[0] = 0.25;
            net->settings[1] = 1.0;
            net->updateCoefficients();
            const int n = net->order;
            std::copy(net->analogDen, net->analogDen + n + 1, den);
            std::copy(net->analogNum, net->analogNum + n + 1, num);
            std::copy(net->a, net->a + n + 1, a);
            std::copy(net->b, net->b + n + 1, b);
        };
    };
    auto fixedNet = [](auto* tag, double Rs, double Ci) {
        using Net = std::remove_pointer_t<decltype(tag)>;
        return [=](double* den, double* num, double* a, double* b) {
            Net net(Rs, Ci, 88200.0);
            const int n = net.order;
            std::copy(net.analogDen, net.analogDen + n + 1, den);
            std::copy(net.analogNum, net.analogNum + n + 1, num);
            std::copy(net.a, net.a + n + 1, a);
            std::copy(net.b, net.b + n + 1, b);
        };
    };
    const Quoted cases[] = {
        {"12 Clean", gainNet((ZRVTInterstage12Clean*)nullptr), {1, 0.0172730327, 2.27441162e-06, 2.91329812e-11},
         {0, 0.000141098467, 3.11686513e-08, 0}, {1, -2.34224235, 1.73668047, -0.394403893},
         {0.00425598936, -0.0040430129, -0.00425598936, 0.0040430129}},
        {"12 Rhythm", gainNet((ZRVTInterstage12Rhythm*)nullptr), {1, 0.0172389696, 2.26875152e-06, 2.75593007e-11},
         {0, 0.00186557177, 4.12104805e-07, 0}, {1, -2.31812091, 1.69037762, -0.372221142},
         {0.0584784604, -0.0555521056, -0.0584784604, 0.0555521056}},
        {"12 Lead", gainNet((ZRVTInterstage12Lead*)nullptr),
         {1, 0.0181752334, 1.51949756e-05, 2.22611054e-09, 7.97901005e-14},
         {0, 0.0019624734, 2.76512503e-06, 7.60949063e-10, 0},
         {1, -3.70708197, 5.14269911, -3.16386681, 0.728249849},
         {0.0473942243, -0.0928600093, -0.00191304561, 0.0928600093, -0.0454811787}},
        {"23 Clean", fixedNet((ZRVTInterstage23Clean*)nullptr, 40000.0, 1e-11),
         {1, 0.055862113, 2.16401871e-06, 4.84437704e-12}, {0, 0.00631304348, 1.66664348e-06, 0},
         {1, -1.32249501, 0.0248984922, 0.297673601}, {0.510431786, -0.488971367, -0.510431786, 0.488971367}},
        {"23 Rhythm", fixedNet((ZRVTInterstage23Rhythm*)nullptr, 40000.0, 1e-11),
         {1, 0.0979682, 1.43153648e-05, 3.3732864e-11}, {0, 0.0484, 1.27776e-05, 0},
         {1, -1.5182242, 0.143160859, 0.375075687}, {0.626858463, -0.60050304, -0.626858463, 0.60050304}},
        {"23 Lead", fixedNet((ZRVTInterstage23Lead*)nullptr, 40000.0, 1.5e-10), {1, 0.03337, 1.683e-06},
         {0, 0.022, 0}, {1, -1.79784622, 0.797914877}, {0.0666148143, 0, -0.0666148143}},
        {"34 Lead", fixedNet((ZRVTInterstage34Lead*)nullptr, 60000.0, 1e-11),
         {1, 0.00766631304, 1.9875131e-07, 3.91661217e-13}, {0, 0.00631304348, 0, 0},
         {1, -1.16422928, -0.111930584, 0.276985653}, {0.114951861, 0.114951861, -0.114951861, -0.114951861}},
    };
    for (const Quoted& c : cases)
    {
        SCOPED_TRACE(c.name);
        double den[5] = {}, num[5] = {}, a[5] = {}, b[5] = {};
        c.coefficients(den, num, a, b);
        const std::size_t n = c.den.size();
        // the analogue arrays divided by a0, as quoted
        for (std::size_t i = 0; i < n; ++i)
        {
            EXPECT_NEAR(den[i] / den[0], c.den[i], tol * std::abs(c.den[i])) << "den " << i;
            EXPECT_NEAR(num[i] / den[0], c.num[i], tol * std::abs(c.num[i])) << "num " << i;
            EXPECT_NEAR(a[i], c.a[i], tol * std::max(std::abs(c.a[i]), 1.0)) << "a " << i;
            EXPECT_NEAR(b[i], c.b[i], tol * std::max(std::abs(c.b[i]), 1e-2)) << "b " << i;
        }
    }
    // The Lead gain network's stored scale: a0 is the loop's resistance and b1 = 47 nF x
    // 486539.62 x g 500 k.
    ZRVTInterstage12Lead lead(40000.0, 1.5e-10, 88200.0);
    lead.settings[0] = 0.25;
    lead.updateCoefficients();
    EXPECT_NEAR(lead.analogDen[0], 1456539.62, 1e-8);
    EXPECT_NEAR(lead.analogNum[1], 47e-9 * 486539.62 * 0.25 * 500e3, 1e-12);
}

TEST(ZRVTNetworks, BrightCapacitorsNumerators)
{
    // Clean and Rhythm: the bright zero acts at any gain, and vanishes with the capacitor.
    for (double g : {0.1, 0.999})
    {
        ZRVTInterstage12Clean clean(40000.0, 1.5e-10, 88200.0);
        clean.settings[0] = g;
        clean.settings[1] = 1.0;
        clean.updateCoefficients();
        EXPECT_NEAR(clean.analogNum[2] / clean.analogNum[1], 470e3 * 470e-12, 1e-18);
        clean.settings[1] = 0.0;
        clean.updateCoefficients();
        EXPECT_EQ(clean.analogNum[2], 0.0);
    }
    // Lead at g = 1: the upper pot part is 0 Ohm and the bright capacitor has no effect.
    ZRVTInterstage12Lead on(40000.0, 1.5e-10, 88200.0), off(40000.0, 1.5e-10, 88200.0);
    on.settings[0] = off.settings[0] = 1.0;
    on.settings[1] = 1.0;
    off.settings[1] = 0.0;
    on.updateCoefficients();
    off.updateCoefficients();
    for (int i = 0; i <= 4; ++i)
    {
        EXPECT_EQ(on.analogDen[i], off.analogDen[i]) << i;
        EXPECT_EQ(on.analogNum[i], off.analogNum[i]) << i;
    }
}

TEST(ZRVTNetworks, SetSampleRateRecomputesAndClearsTheState)
{
    ZRVTInterstage23Clean run(40000.0, 1e-11, 88200.0), fresh(40000.0, 1e-11, 176400.0);
    for (double v : PedalTestSignals::guitarNotes(1.0, 88200.0, 2000))
        run.tdfii.process(v, run.a, run.b);
    run.setSampleRate(176400.0);
    for (int i = 0; i <= 3; ++i)
    {
        EXPECT_EQ(run.a[i], fresh.a[i]);
        EXPECT_EQ(run.b[i], fresh.b[i]);
    }
    for (double v : PedalTestSignals::guitarNotes(1.0, 176400.0, 500))
        ASSERT_EQ(run.tdfii.process(v, run.a, run.b), fresh.tdfii.process(v, fresh.a, fresh.b));

    // a gain network keeps its settings, and its period is left for the next step
    ZRVTInterstage12Rhythm gain(40000.0, 1.5e-10, 88200.0);
    gain.settings[0] = 0.3;
    gain.setSampleRate(176400.0);
    EXPECT_EQ(gain.settings[0], 0.3);
    EXPECT_EQ(gain.period, 2);
    gain.setSettings(0.5, 0.0);
    gain.smoothParameters();
    EXPECT_EQ(gain.period, 4);
}

namespace
{
// Moves of settings[0] until the glide ends, counting the samples it takes.
struct Glide
{
    int moves = 0;
    int samples = 0;
};

template <class Net>
Glide glide(Net& net)
{
    Glide g;
    while (net.smoothing)
    {
        const double before = net.settings[0], beforeK = net.settings[1];
        net.smoothParameters();
        ++g.samples;
        if (net.settings[0] != before || net.settings[1] != beforeK)
            ++g.moves;
        if (g.samples > 100000)
            break;
    }
    return g;
}
} // namespace

TEST(ZRVTNetworks, GlideTakes688MovesForAFullSwingAnd619ForHalf)
{
    {
        ZRVTInterstage12Clean net(40000.0, 1.5e-10, 88200.0); // one move every 2 samples
        net.settings[0] = 0.0;
        net.settings[1] = 0.0;
        net.setSettings(1.0, 0.0);
        EXPECT_EQ(net.targets[0], 1.0);
        const Glide g = glide(net);
        EXPECT_EQ(g.moves, 688);
        EXPECT_EQ(g.samples, 2 * 688 - 1);
        EXPECT_LE(1.0 - net.settings[0], 0.001);
        EXPECT_GT(1.0 - net.settings[0], 0.0); // never snapped to the target
    }
    {
        ZRVTInterstage12Lead net(40000.0, 1.5e-10, 44100.0);
        net.settings[1] = 1.0;
        net.setSettings(1.0, 1.0); // g 0.5 -> 1
        EXPECT_EQ(glide(net).moves, 619);
    }
    {
        // Bright glides like the gain: 0.5 -> 0 with the gain already there.
        ZRVTInterstage12Rhythm net(40000.0, 1.5e-10, 44100.0);
        net.setSettings(1.0, 0.0);
        net.settings[0] = 1.0;
        EXPECT_EQ(glide(net).moves, 619);
        EXPECT_LE(net.settings[1], 0.001);
    }
}

TEST(ZRVTNetworks, GlideStepsAtMultiplesOfThePeriodOfACounterNeverReset)
{
    ZRVTInterstage12Clean net(40000.0, 1.5e-10, 176400.0); // period 4
    net.setSettings(0.5, 1.0);
    const Glide first = glide(net);
    ASSERT_GT(first.moves, 0);
    // the counter stopped one past a multiple of 4: the next glide moves after three samples
    net.setSettings(1.0, 1.0);
    const double g0 = net.settings[0];
    for (int n = 0; n < 3; ++n)
    {
        net.smoothParameters();
        EXPECT_EQ(net.settings[0], g0) << n;
    }
    net.smoothParameters();
    EXPECT_EQ(net.settings[0], 0.01 * 1.0 + 0.99 * g0);
    EXPECT_EQ(net.period, 4);
}

TEST(ZRVTNetworks, TargetsFromTheHostsValues)
{
    struct Case
    {
        double gain, bright, g, k;
    };
    const Case cases[] = {
        {0.0, 0.0, 0.0, 0.0},
        {0.5, 0.5, 0.5 / 3.25, 1.0},
        {1.0, 0.4999, 1.0, 0.0},
        {0.2, 1.0, 0.2 / (5.5 - 0.9), 1.0},
        // outside 0..1 and NaN: the gain is limited before the taper (whose divisor is 0 at
        // 11/9 and negative above), NaN gives 0; a NaN bright is off
        {notANumber, notANumber, 0.0, 0.0},
        {11.0 / 9.0, 2.0, 1.0, 1.0},
        {3.0, -1.0, 1.0, 0.0},
        {-0.5, 0.7, 0.0, 1.0},
        {std::numeric_limits<double>::infinity(), 0.0, 1.0, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.gain << " " << c.bright);
        ZRVTInterstage12Lead net(40000.0, 1.5e-10, 88200.0);
        net.setSettings(c.gain, c.bright);
        EXPECT_TRUE(net.smoothing);
        EXPECT_DOUBLE_EQ(net.targets[0], c.g);
        EXPECT_EQ(net.targets[1], c.k);
        EXPECT_EQ(net.settings[0], 0.5); // nothing moves before the step
        EXPECT_EQ(net.settings[1], 0.5);
        bool finite = true;
        for (int n = 0; n < 4000; ++n)
        {
            net.smoothParameters();
            finite = finite && std::isfinite(net.tdfii.process(std::sin(n * 0.05), net.a, net.b));
        }
        EXPECT_TRUE(finite);
        EXPECT_FALSE(net.smoothing);
    }
}

TEST(ZRVTNetworks, GainOfZeroSilencesTheNetwork)
{
    ZRVTInterstage12Clean net(40000.0, 1.5e-10, 88200.0);
    net.setSettings(0.0, 1.0);
    const Glide g = glide(net);
    EXPECT_GT(g.moves, 0);
    EXPECT_LE(net.settings[0], 0.001);
    EXPECT_GE(net.settings[0], 0.0);
    // with g at most 0.001 the network passes at most 1/400 of what it passes at g = 0.5
    ZRVTInterstage12Clean half(40000.0, 1.5e-10, 88200.0);
    const double f = 1000.0;
    EXPECT_LT(std::abs(digitalAt(net.a, net.b, 3, f, 88200.0)),
              0.0025 * std::abs(digitalAt(half.a, half.b, 3, f, 88200.0)));
}

TEST(ZRVTNetworks, TheSameTargetsAgainTakeOneStep)
{
    ZRVTInterstage12Rhythm net(40000.0, 1.5e-10, 88200.0);
    net.settings[0] = 0.5 / 3.25;
    net.settings[1] = 1.0;
    net.setSettings(0.5, 0.5);
    const Glide g = glide(net);
    EXPECT_EQ(g.samples, 1);
    EXPECT_EQ(g.moves, 0); // a move of 1 % of no distance
    EXPECT_FALSE(net.smoothing);
}

// Hosts send every value again with each block: the targets a network has, sent again, must leave
// a glide that stopped short of them where it is (they used to start it for one more move of 1 %,
// and the sound moved on with every block), while a new target still glides.
TEST(ZRVTNetworks, TheSameTargetsAgainLeaveAStoppedGlideWhereItIs)
{
    ZRVTInterstage12Lead net(40000.0, 1.5e-10, 88200.0);
    net.setSettings(0.8, 1.0);
    glide(net);
    const double g = net.settings[0], k = net.settings[1];
    ASSERT_NE(k, 1.0); // stopped short
    net.setSettings(0.8, 1.0);
    EXPECT_FALSE(net.smoothing);
    for (int n = 0; n < 4; ++n)
        net.smoothParameters();
    EXPECT_EQ(net.settings[0], g);
    EXPECT_EQ(net.settings[1], k);
    net.setSettings(0.8, 0.0);
    EXPECT_TRUE(net.smoothing);
}

TEST(ZRVTNetworks, SmoothingPeriodIsAtLeastOneAtLowRates)
{
    struct Case
    {
        double rate;
        int period;
    };
    const Case cases[] = {{352800.0, 8}, {192000.0, 4}, {96000.0, 2}, {88200.0, 2}, {48000.0, 1},
                          {44100.0, 1},  {32000.0, 1},  {22050.0, 1}, {0.0, 1},     {notANumber, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        ZRVTInterstage12Lead net(40000.0, 1.5e-10, 88200.0);
        net.setSampleRate(c.rate);
        net.setSettings(1.0, 1.0);
        net.smoothParameters();
        EXPECT_EQ(net.period, c.period);
        if (c.period == 1)
        {
            const double first = net.settings[0];
            net.smoothParameters();
            EXPECT_GT(net.settings[0], first); // moves on every sample
        }
    }
}

TEST(ZRVTNetworks, ProcessingAndGlidingAllocateNothing)
{
    ZRVTInterstage12Lead lead(40000.0, 1.5e-10, 88200.0);
    ZRVTInterstage34Lead fixed(60000.0, 1e-11, 88200.0);
    ZRVTOutputFilter out(1000.0, 88200.0);
    testsupport::AllocationScope scope;
    lead.setSettings(0.9, 1.0);
    double sum = 0.0;
    for (int n = 0; n < 3000; ++n)
    {
        lead.smoothParameters();
        double x = lead.tdfii.process(std::sin(n * 0.05), lead.a, lead.b);
        x = fixed.tdfii.process(x, fixed.a, fixed.b);
        sum += out.tdfii.process(x, out.a, out.b);
    }
    lead.setSampleRate(176400.0);
    fixed.setSampleRate(176400.0);
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_TRUE(std::isfinite(sum));
}

// A stand-in for the host's user-interface thread writes new gain and bright values all the
// time while the audio thread glides and filters: the output stays finite and, once the
// writes stop, the glide ends on the last request.
TEST(ZRVTNetworks, TargetsWrittenFromAnotherThreadEndOnTheLastRequest)
{
    ZRVTInterstage12Clean net(40000.0, 1.5e-10, 88200.0);
    std::atomic<bool> started{false}, done{false};
    std::thread setter([&] {
        while (!started.load())
            std::this_thread::yield();
        for (int i = 0; i < 3000; ++i)
            net.setSettings(i % 2 ? 0.1 : 0.9, i % 3 ? 0.2 : 0.8);
        net.setSettings(0.3, 0.0);
        done.store(true);
    });
    bool finite = true;
    int n = 0;
    started.store(true);
    while (!done.load())
    {
        net.smoothParameters();
        finite = std::isfinite(net.tdfii.process(std::sin(++n * 0.05), net.a, net.b)) && finite;
    }
    setter.join();
    EXPECT_TRUE(finite);
    for (int i = 0; i < 100000 && net.smoothing; ++i)
        net.smoothParameters();
    EXPECT_FALSE(net.smoothing);
    EXPECT_NEAR(net.settings[0], 0.3 / (5.5 - 4.5 * 0.3), 0.001);
    EXPECT_NEAR(net.settings[1], 0.0, 0.001);
}
