#include "tests/support/AllocationCounter.h"
#include "tests/support/HangLimit.h"
#include "tests/support/Noise.h"
#include "ToyModels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace toy;

namespace {

constexpr float kRate = 44100.0f;

using BandPass = Model<4>;

BandPass::Settings fading(int crossfadeMode, int stateMode)
{
    BandPass::Settings s;
    s.crossfadeMode = crossfadeMode;
    s.stateMode = stateMode;
    s.jumpThreshold = 1.0;
    return s;
}

std::vector<double> noise(int n, unsigned seed = 5)
{
    return testsupport::noise(static_cast<std::size_t>(n), seed);
}

// Takes the pending change now, as the audio thread's next call would.
template <class M>
void refactorise(M& m)
{
    m.coefficientsChanged.exchange(false);
    m.updateFactorization();
}

// Settles a model: takes its first refactorisation (left pending by the constructor).
template <class M>
void settle(M& m)
{
    while (m.coefficientsChanged || m.crossfading)
        m.processAsCascade(0.0);
}

void expectSameHistories(const TBaseFilter<double>& a, const TBaseFilter<double>& b)
{
    for (int i = 1; i <= 2; ++i)
    {
        EXPECT_EQ(a.xHistory[i], b.xHistory[i]);
        EXPECT_EQ(a.yHistory[i], b.yHistory[i]);
    }
}

} // namespace

TEST(CascadeRefactorisation, SmallChangeReplacesTheCascadeAtOnceWithItsState)
{
    BandPass m(kRate, resonantBandPass); // jump threshold 1000 rad/s
    settle(m);
    for (double x : noise(300))
        m.processAsCascade(x);
    m.setParameter(1, 0.52f); // the resonance moves a little; the pole moduli move by less than 1000 rad/s
    TBaseFilter<double>* old0 = m.filters[0];
    refactorise(m);
    EXPECT_FALSE(m.crossfading);
    ASSERT_EQ(m.filters.getSize(), 2);
    EXPECT_NE(m.filters[0], old0);
    EXPECT_EQ(m.previousFilters[0], old0);
    for (int i = 0; i < 2; ++i)
        expectSameHistories(*m.filters[i], *m.previousFilters[i]);
}

TEST(CascadeRefactorisation, UnchangedTransferFunctionContinuesExactly)
{
    // A refactorisation to the same coefficients carries every section's state over: the output is that of a
    // cascade that was never rebuilt.
    BandPass a(kRate, resonantBandPass);
    BandPass b(kRate, resonantBandPass);
    settle(a);
    settle(b);
    const std::vector<double> x = noise(2000);
    for (size_t i = 0; i < x.size(); ++i)
    {
        if (i % 500 == 250)
            b.coefficientsChanged = true;
        EXPECT_EQ(b.processAsCascade(x[i]), a.processAsCascade(x[i])) << i;
    }
}

TEST(CascadeRefactorisation, NoCrossfadeModeNeverFades)
{
    BandPass m(kRate, resonantBandPass, fading(0, 0));
    settle(m);
    m.setParameter(0, 0.95f);
    m.setParameter(2, 0.0f);
    m.processAsCascade(0.1);
    EXPECT_FALSE(m.crossfading);
    EXPECT_FALSE(m.coefficientsChanged);
}

namespace {

// A fade observed against its two references: `before` keeps the old settings, `after` is built with the new
// settings at the change (zero state, as a new cascade of stateMode 1 or 2 starts a fade).
struct FadeObservation
{
    std::vector<double> output;
    std::vector<double> oldOutput;
    std::vector<double> newOutput;
    std::vector<bool> fadingAfter;
};

FadeObservation observeFade(int crossfadeMode, int stateMode, int length, int samples, int blockSize)
{
    BandPass m(kRate, resonantBandPass, fading(crossfadeMode, stateMode));
    BandPass before(kRate, resonantBandPass, fading(crossfadeMode, stateMode));
    settle(m);
    settle(before);
    m.crossfadeLength = length;
    const std::vector<double> prefix = noise(200, 9);
    for (double x : prefix)
    {
        m.processAsCascade(x);
        before.processAsCascade(x);
    }
    m.setParameter(0, 0.8f);
    BandPass after(kRate, resonantBandPass, fading(crossfadeMode, stateMode));
    after.setParameter(0, 0.8f);
    settle(after);

    FadeObservation o;
    const std::vector<double> x = noise(samples, 17);
    o.output.resize(samples);
    for (int i = 0; i < samples;)
    {
        const int n = blockSize == 1 ? 1 : std::min(blockSize, samples - i);
        if (blockSize == 1)
            o.output[i] = m.processAsCascade(x[i]);
        else
            m.processAsCascade(x.data() + i, o.output.data() + i, n);
        for (int k = 0; k < n; ++k)
        {
            o.oldOutput.push_back(before.processAsCascade(x[i + k]));
            o.newOutput.push_back(after.processAsCascade(x[i + k]));
            o.fadingAfter.push_back(m.crossfading);
        }
        i += n;
    }
    return o;
}

} // namespace

TEST(CascadeRefactorisation, LinearFadeWeightsTheTwoCascades)
{
    const int length = 100;
    const FadeObservation o = observeFade(1, 1, length, 150, 1);
    for (int k = 0; k < 150; ++k)
    {
        // s_k: k steps of 1/L, clamped to 1; the first sample is the old cascade's alone.
        double s = 0.0;
        for (int j = 0; j < k; ++j)
            s = std::fmin(1.0, s + 1.0 / length);
        const double expected = o.oldOutput[k] * (1.0 - s) + o.newOutput[k] * s;
        EXPECT_NEAR(o.output[k], expected, 1e-12) << k;
    }
    // The single-sample path ends the fade with the sample at which the sum reaches 1.
    EXPECT_TRUE(o.fadingAfter[length - 2]);
    EXPECT_FALSE(o.fadingAfter[length - 1]);
    EXPECT_EQ(o.output[0], o.oldOutput[0]);
}

TEST(CascadeRefactorisation, CurvedFadeStartsSlowly)
{
    const int length = 64;
    const FadeObservation o = observeFade(2, 1, length, 80, 1);
    // At s = 0.5 the weight is 0.1.
    const int half = length / 2;
    EXPECT_NEAR(o.output[half], 0.9 * o.oldOutput[half] + 0.1 * o.newOutput[half], 1e-12);
    for (int k = 0; k < 80; ++k)
    {
        double s = 0.0;
        for (int j = 0; j < k; ++j)
            s = std::fmin(1.0, s + 1.0 / length);
        const double wgt = s / (9.0 - 8.0 * s);
        EXPECT_NEAR(o.output[k], o.oldOutput[k] * (1.0 - wgt) + o.newOutput[k] * wgt, 1e-12) << k;
    }
    EXPECT_NEAR(o.output[length], o.newOutput[length], 1e-12);
}

TEST(CascadeRefactorisation, BlockFadeEndsWithTheBlock)
{
    const int length = 100;
    const FadeObservation o = observeFade(1, 2, length, 256, 64);
    // stateMode 2: the new cascade starts the fade from silence, like the fresh reference.
    for (int k = 0; k < 256; ++k)
    {
        double s = 0.0;
        for (int j = 0; j < k; ++j)
            s = std::fmin(1.0, s + 1.0 / length);
        EXPECT_NEAR(o.output[k], o.oldOutput[k] * (1.0 - s) + o.newOutput[k] * s, 1e-12) << k;
    }
    // The sum reaches 1 at sample 100, inside the second block (64..127): from there on the new cascade's
    // output alone, and the fade ends with that block.
    EXPECT_TRUE(o.fadingAfter[63]);
    EXPECT_FALSE(o.fadingAfter[127]);
    for (int k = 100; k < 128; ++k)
        EXPECT_NEAR(o.output[k], o.newOutput[k], 1e-12) << k;
}

TEST(CascadeRefactorisation, FadeShorterThanOneSampleEndsAtOnce)
{
    for (int length : {0, -5})
    {
        BandPass m(kRate, resonantBandPass, fading(1, 0));
        settle(m);
        m.crossfadeLength = length;
        m.setParameter(0, 0.9f);
        const double y = m.processAsCascade(0.5);
        EXPECT_TRUE(std::isfinite(y));
        EXPECT_FALSE(m.crossfading) << length;
    }
}

TEST(CascadeRefactorisation, ChangesDuringAFadeWaitAndMergeIntoOneRebuild)
{
    BandPass m(kRate, resonantBandPass, fading(1, 0));
    settle(m);
    m.crossfadeLength = 50;
    m.setParameter(0, 0.9f);
    m.processAsCascade(0.0);
    ASSERT_TRUE(m.crossfading);
    TBaseFilter<double>* fadingIn = m.filters[0];
    m.setParameter(1, 0.2f);
    m.setParameter(1, 0.4f);
    m.setParameter(2, 0.7f);
    int rebuilds = 0;
    TBaseFilter<double>* current = m.filters[0];
    for (int i = 0; i < 200; ++i)
    {
        m.processAsCascade(0.0);
        if (m.filters[0] != current)
        {
            ++rebuilds;
            current = m.filters[0];
        }
        if (i < 48)
        {
            EXPECT_EQ(m.filters[0], fadingIn) << "no rebuild during the fade";
        }
    }
    EXPECT_EQ(rebuilds, 1);
    // The cascade is that of the last settings.
    BandPass reference(kRate, resonantBandPass);
    reference.setParameter(0, 0.9f);
    reference.setParameter(1, 0.4f);
    reference.setParameter(2, 0.7f);
    settle(reference);
    for (double hz : {100.0, 1000.0, 5000.0})
        EXPECT_NEAR(std::abs(digitalResponse(m.filters, hz, kRate) - digitalResponse(reference.filters, hz, kRate)), 0.0,
                    1e-12);
}

TEST(CascadeRefactorisation, StateModesWithoutAFade)
{
    // stateMode 1: the new cascade starts from silence; stateModes 0 and 2 carry the state over.
    for (int mode : {0, 1, 2})
    {
        BandPass m(kRate, resonantBandPass, fading(0, mode));
        settle(m);
        for (double x : noise(100))
            m.processAsCascade(x);
        m.setParameter(0, 0.6f);
        refactorise(m);
        for (int i = 0; i < m.filters.getSize(); ++i)
        {
            if (mode == 1)
            {
                EXPECT_EQ(m.filters[i]->xHistory[1], 0.0);
                EXPECT_EQ(m.filters[i]->yHistory[2], 0.0);
            }
            else
            {
                expectSameHistories(*m.filters[i], *m.previousFilters[i]);
            }
        }
    }
}

TEST(CascadeRefactorisation, BlockEqualsSamplesInPlaceAndOutOfPlace)
{
    // The same input and the same changes, run sample by sample, in uneven blocks out of place and in
    // uneven blocks in place, give the same output, in and out of fades.
    BandPass::Settings s = fading(2, 0);
    BandPass bySample(kRate, resonantBandPass, s);
    BandPass byBlock(kRate, resonantBandPass, s);
    BandPass inPlace(kRate, resonantBandPass, s);
    for (BandPass* m : {&bySample, &byBlock, &inPlace})
        m->crossfadeLength = 150;
    const std::vector<double> x = noise(3000);
    std::vector<double> a(x.size());
    std::vector<double> b(x.size());
    std::vector<double> c = x;
    const int blocks[] = {1, 7, 64, 300, 13, 128, 0, 500};
    size_t pos = 0;
    int change = 0;
    for (int blockIndex = 0; pos < x.size(); ++blockIndex)
    {
        const int n = std::min<int>(blocks[blockIndex % 8], static_cast<int>(x.size() - pos));
        if (blockIndex % 5 == 2)
        {
            const float v = 0.1f + 0.2f * (change++ % 4);
            for (BandPass* m : {&bySample, &byBlock, &inPlace})
                m->setParameter(change % 3, v);
        }
        for (int k = 0; k < n; ++k)
            a[pos + k] = bySample.processAsCascade(x[pos + k]);
        byBlock.processAsCascade(x.data() + pos, b.data() + pos, n);
        inPlace.processAsCascade(c.data() + pos, c.data() + pos, n);
        pos += n;
    }
    for (size_t i = 0; i < x.size(); ++i)
    {
        ASSERT_EQ(a[i], b[i]) << i;
        ASSERT_EQ(a[i], c[i]) << i;
    }
}

// ---- State transfer between structures -----------------------------------------------------------------------

namespace {

// A section with given digital coefficients.
std::unique_ptr<TBaseFilter<double>> section(std::vector<double> b, std::vector<double> a)
{
    std::unique_ptr<TBaseFilter<double>> s;
    if (b.size() == 3)
        s.reset(new TBiquadraticFilter<double>());
    else
        s.reset(new TBilinearFilterExtended<double>());
    for (int i = 0; i <= s->order; ++i)
    {
        s->digitalNum[i] = b[i];
        s->digitalDen[i] = a[i];
    }
    return s;
}

using Sections = std::vector<TBaseFilter<double>*>;

// Carries the state of the old sections into the new ones and returns the new cascade in its final order.
Sections transfer(const Sections& from, const Sections& to)
{
    SectionArray oldCascade;
    SectionArray newCascade;
    for (TBaseFilter<double>* s : from)
        oldCascade.add(s);
    for (TBaseFilter<double>* s : to)
        newCascade.add(s);
    CascadeFactorizer::transferState(oldCascade, newCascade);
    return Sections(newCascade.getData(), newCascade.getData() + newCascade.getSize());
}

} // namespace

TEST(CascadeStateTransfer, MergeAndSplitContinueTheOldOutput)
{
    // First-order A = (0.3 + 0.1 z^-1)/(1 - 0.5 z^-1), B = (0.8 - 0.2 z^-1)/(1 + 0.25 z^-1); biquad C = A*B.
    auto a = section({0.3, 0.1}, {1.0, -0.5});
    auto b = section({0.8, -0.2}, {1.0, 0.25});
    auto c = section({0.3 * 0.8, 0.3 * -0.2 + 0.1 * 0.8, 0.1 * -0.2}, {1.0, -0.5 + 0.25, -0.5 * 0.25});
    const std::vector<double> x = noise(400);

    // Merge: old (A, B) -> new (C).
    for (int i = 0; i < 300; ++i)
        b->process(a->process(x[i]));
    transfer({a.get(), b.get()}, {c.get()});
    EXPECT_EQ(c->xHistory[1], a->xHistory[1]);
    EXPECT_EQ(c->xHistory[2], a->xHistory[2]);
    EXPECT_EQ(c->yHistory[1], b->yHistory[1]);
    EXPECT_EQ(c->yHistory[2], b->yHistory[2]);
    for (int i = 300; i < 400; ++i)
        EXPECT_NEAR(c->process(x[i]), b->process(a->process(x[i])), 1e-12) << i;

    // Split: old (C) -> new (A, B), both from silence beforehand.
    a->resetMemory();
    b->resetMemory();
    for (int i = 0; i < 300; ++i)
        c->process(x[i]);
    transfer({c.get()}, {a.get(), b.get()});
    EXPECT_EQ(a->xHistory[1], c->xHistory[1]);
    EXPECT_EQ(b->yHistory[2], c->yHistory[2]);
    // A's past outputs are B's past inputs and satisfy both recursions one and two samples back.
    EXPECT_EQ(a->yHistory[1], b->xHistory[1]);
    EXPECT_EQ(a->yHistory[2], b->xHistory[2]);
    EXPECT_NEAR(b->yHistory[1], 0.8 * b->xHistory[1] - 0.2 * b->xHistory[2] - 0.25 * b->yHistory[2], 1e-12);
    for (int i = 300; i < 400; ++i)
        EXPECT_NEAR(b->process(a->process(x[i])), c->process(x[i]), 1e-12) << i;
}

TEST(CascadeStateTransfer, SplitWithoutADeterminedStateClearsTheHistories)
{
    // aj1 * bq0 - bq1 = 0: the signal between the two new sections is not determined by their recursions;
    // both start from silence instead of NaN.
    auto c = section({0.2, 0.1, 0.05}, {1.0, -0.3, 0.1});
    auto first = section({1.0, 0.5}, {1.0, 0.5});
    auto second = section({2.0, 1.0}, {1.0, 0.1});
    for (double x : noise(50))
        c->process(x);
    first->xHistory[1] = 7.0;
    second->yHistory[1] = 7.0;
    transfer({c.get()}, {first.get(), second.get()});
    for (int i = 0; i <= 2; ++i)
    {
        EXPECT_EQ(first->xHistory[i], 0.0);
        EXPECT_EQ(first->yHistory[i], 0.0);
        EXPECT_EQ(second->xHistory[i], 0.0);
        EXPECT_EQ(second->yHistory[i], 0.0);
    }
}

TEST(CascadeStateTransfer, SameStructureCopiesPlaceByPlaceAndReordersToMatch)
{
    auto o1 = section({1, 0}, {1, 0});
    auto o2 = section({1, 0, 0}, {1, 0, 0});
    auto n1 = section({1, 0}, {1, 0});
    auto n2 = section({1, 0, 0}, {1, 0, 0});
    o1->xHistory[1] = 1.0;
    o1->yHistory[2] = 2.0;
    o2->xHistory[2] = 3.0;
    o2->yHistory[1] = 4.0;
    transfer({o1.get(), o2.get()}, {n1.get(), n2.get()});
    expectSameHistories(*n1, *o1);
    expectSameHistories(*n2, *o2);
    // Old (first-order, biquad), new (biquad, first-order): the new biquad takes the old biquad's state and
    // the new cascade is reordered to line up with the old one.
    n1->resetMemory();
    n2->resetMemory();
    const Sections reordered = transfer({o1.get(), o2.get()}, {n2.get(), n1.get()});
    ASSERT_EQ(reordered.size(), 2u);
    EXPECT_EQ(reordered[0], n1.get());
    EXPECT_EQ(reordered[1], n2.get());
    expectSameHistories(*n2, *o2);
    expectSameHistories(*n1, *o1);
}

// ---- Failures keep the running cascade ----------------------------------------------------------------------

namespace {

// A model whose transfer function can be set to anything, written as the models write theirs.
class Settable : public FilterWrapper<double, 4, 1>, public FilterFactorizer<Settable, double>
{
public:
    Settable() : FilterWrapper<double, 4, 1>(kRate), FilterFactorizer<Settable, double>(1, 0, 0, 1, true, 1.0)
    {
        set(resonantBandPass(parameters.getData()));
        factorize();
    }
    void updateCoefficients() override {}
    void set(const TransferFunction& t)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (int i = 0; i <= 4; ++i)
            {
                transferFunction.analogNum[i] = i < static_cast<int>(t.num.size()) ? t.num[i] : 0.0;
                transferFunction.analogDen[i] = i < static_cast<int>(t.den.size()) ? t.den[i] : 0.0;
            }
        }
        coefficientsChanged = true;
    }
};

} // namespace

TEST(CascadeRefactorisation, UnusableTransferFunctionsKeepTheRunningCascade)
{
    const double nan = std::nan("");
    const double w0 = w(1000.0);
    const std::vector<std::pair<const char*, TransferFunction>> cases = {
        // The root search gives up on NaN coefficients.
        {"root search fails", {{0.0, 0.0, 1.0}, {1.0, nan, 3.0, 2.0, 1.0}}},
        // A pole at the origin: an infinite gain bound and a non-finite cascade.
        {"non-finite cascade", {{1e6}, {0.0, w0 * w0, w0, 1.0}}},
        {"more zeros than poles", {{1.0, 1.0, 1.0}, {1.0, 1.0}}},
        {"infinite coefficient", {{1.0}, {1.0, std::numeric_limits<double>::infinity(), 1.0}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        Settable m;
        Settable reference;
        settle(m);
        settle(reference);
        const std::vector<double> x = noise(600);
        for (int i = 0; i < 300; ++i)
            EXPECT_EQ(m.processAsCascade(x[i]), reference.processAsCascade(x[i]));
        TBaseFilter<double>* running = m.filters[0];
        const Array<double> magnitudes(m.poleMagnitudes);
        m.set(c.second);
        for (int i = 300; i < 600; ++i)
        {
            const double y = m.processAsCascade(x[i]);
            ASSERT_TRUE(std::isfinite(y));
            EXPECT_EQ(y, reference.processAsCascade(x[i])) << i;
        }
        EXPECT_EQ(m.filters[0], running);
        EXPECT_FALSE(m.crossfading);
        EXPECT_TRUE(m.poleMagnitudes.equals(magnitudes));

        // The next usable change is judged against the cascade that kept running.
        m.set(resonantBandPass(m.parameters.getData()));
        m.processAsCascade(0.0);
        EXPECT_FALSE(m.crossfading);
        EXPECT_NE(m.filters[0], running);
    }
}

TEST(CascadeRefactorisation, EmptyCascadePassesSamplesThrough)
{
    Settable m;
    settle(m);
    m.filters.clear();
    double in[3] = {1.0, -2.0, 3.0};
    double out[3] = {0.0, 0.0, 0.0};
    m.processAsCascade(in, out, 3);
    EXPECT_EQ(out[1], -2.0);
    m.processAsCascade(in, in, 3);
    EXPECT_EQ(in[2], 3.0);
    EXPECT_EQ(m.processAsCascade(0.25), 0.25);
}

TEST(CascadeRefactorisation, SteadyProcessingRebuildsAndFadesDoNotAllocate)
{
    Model<6>::Settings s;
    s.dewarp = true;
    s.jumpThreshold = 1.0;
    Model<6> m(kRate, bandPassWithNotch, s);
    settle(m);
    std::vector<double> buffer = noise(256);
    {
        testsupport::AllocationScope counter;
        for (int i = 0; i < 20; ++i)
            m.processAsCascade(buffer.data(), buffer.data(), 64);
        for (int i = 0; i < 64; ++i)
            m.processAsCascade(buffer[i]);
        EXPECT_EQ(counter.allocations(), 0u);
    }
    m.setParameter(0, 0.9f);
    testsupport::AllocationScope counter;
    m.processAsCascade(buffer.data(), buffer.data(), 1); // the rebuild
    ASSERT_TRUE(m.crossfading);
    for (int i = 0; i < 10; ++i)
        m.processAsCascade(buffer.data(), buffer.data(), 64);
    EXPECT_EQ(counter.allocations(), 0u);
}

// ---- Threads --------------------------------------------------------------------------------------------------

TEST(CascadeRefactorisation, UserInterfaceChangesWhileTheAudioThreadRuns)
{
    // The user-interface thread changes settings as fast as it can while the audio thread processes blocks;
    // afterwards the cascade is that of the last settings (a change that lands during a rebuild is not lost).
    Model<6>::Settings s;
    s.dewarp = true;
    s.jumpThreshold = 1.0;
    s.stateMode = 0;
    Model<6> m(kRate, bandPassWithNotch, s);
    m.crossfadeLength = 32;
    const std::vector<float> last{0.31f, 0.77f, 0.12f, 0.58f};
    std::atomic<bool> done{false};
    std::atomic<long> blocks{0};
    std::atomic<int> rebuilds{0};

    // Changes go on until there have been 3000 of them, the audio thread has run 3000 blocks and rebuilt its
    // cascade 50 times, so the two threads overlap whatever the scheduling (the limit only stops a hang).
    testsupport::HangLimit limit;
    std::thread ui([&]() {
        std::mt19937 g(99);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        for (int i = 0; (i < 3000 || blocks < 3000 || rebuilds < 50) && !limit.reached(); ++i)
        {
            m.setParameter(i % 4, u(g));
            if (i % 16 == 0)
                std::this_thread::yield();
        }
        for (int i = 0; i < 4; ++i)
            m.setParameter(i, last[i]);
        done = true;
    });

    std::vector<double> block = noise(64);
    while (!done)
    {
        TBaseFilter<double>* running = m.filters.getSize() > 0 ? m.filters[0] : nullptr;
        m.processAsCascade(block.data(), block.data(), 64);
        rebuilds += m.filters[0] != running;
        for (double& v : block)
        {
            if (!std::isfinite(v))
            {
                ADD_FAILURE() << "non-finite output";
                v = 0.0;
            }
        }
        ++blocks;
    }
    ui.join();
    EXPECT_FALSE(limit.wasReached()) << blocks << " blocks, " << rebuilds << " rebuilds";
    for (int i = 0; i < 1000 && (m.coefficientsChanged || m.crossfading); ++i)
        m.processAsCascade(block.data(), block.data(), 64);
    EXPECT_FALSE(m.coefficientsChanged);
    EXPECT_FALSE(m.crossfading);
    EXPECT_GE(rebuilds, 50);

    Model<6> reference(kRate, bandPassWithNotch, s);
    for (int i = 0; i < 4; ++i)
        reference.setParameter(i, last[i]);
    settle(reference);
    for (double hz : {50.0, 300.0, 1000.0, 4000.0, 15000.0})
    {
        const Cx expected = digitalResponse(reference.filters, hz, kRate);
        EXPECT_LE(std::abs(digitalResponse(m.filters, hz, kRate) - expected), 1e-9 * std::abs(expected) + 1e-15) << hz;
    }
}

TEST(CascadeRefactorisation, RateChangesWhileTheAudioThreadRuns)
{
    // The host's user-interface thread changes the rate (and, as a model that keeps its fade's duration does,
    // the fade length) while the audio thread rebuilds and fades; afterwards the cascade is the one of the last
    // rate. Run under ThreadSanitizer, this is the test that shows the rate and the fade length shared safely.
    Model<6>::Settings s;
    s.dewarp = true;
    s.jumpThreshold = 1.0;
    Model<6> m(kRate, bandPassWithNotch, s);
    const float rates[] = {44100.0f, 48000.0f, 96000.0f, 88200.0f};
    std::atomic<bool> done{false};
    std::atomic<long> blocks{0};

    // Changes go on until there have been 2000 of them and the audio thread has run 2000 blocks (the limit
    // only stops a hang).
    testsupport::HangLimit limit;
    std::thread ui([&]() {
        for (int i = 0; (i < 2000 || blocks < 2000) && !limit.reached(); ++i)
        {
            m.setSampleRate(rates[i % 4]);
            m.crossfadeLength = 16 + i % 32;
            // A control change now and then moves the roots, so fades start and read the length.
            if (i % 8 == 0)
                m.setParameter(i % 3, (i % 5) / 5.0f);
            if (i % 16 == 0)
                std::this_thread::yield();
        }
        m.setParameter(0, 0.3f);
        m.setSampleRate(48000.0f);
        done = true;
    });

    std::vector<double> block = noise(64);
    while (!done)
    {
        m.processAsCascade(block.data(), block.data(), 64);
        for (double& v : block)
            if (!std::isfinite(v))
            {
                ADD_FAILURE() << "non-finite output";
                v = 0.0;
            }
        ++blocks;
    }
    ui.join();
    EXPECT_FALSE(limit.wasReached()) << blocks << " blocks";
    settle(m);

    Model<6> reference(48000.0f, bandPassWithNotch, s);
    for (int i = 0; i < 3; ++i)
        reference.setParameter(i, m.parameters[i]);
    settle(reference);
    for (double hz : {50.0, 300.0, 1000.0, 4000.0, 15000.0})
    {
        const Cx expected = digitalResponse(reference.filters, hz, 48000.0);
        EXPECT_LE(std::abs(digitalResponse(m.filters, hz, 48000.0) - expected), 1e-9 * std::abs(expected) + 1e-15)
            << hz;
    }
}

namespace {

// The same bits, or both NaN.
bool sameValue(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// A first-order shelf (s + zero)/(s + pole), corners in Hz.
TransferFunction shelf(double zeroHz, double poleHz)
{
    return {{w(zeroHz), 1.0}, {w(poleHz), 1.0}};
}

// n shelves and resonances alternating, spread over the audio band: cascades of up to n sections.
TransferFunction shelvesAndResonances(int n)
{
    TransferFunction t{{1.0}, {1.0}};
    for (int k = 0; k < n; ++k)
        t = product(t, k % 2 == 0 ? shelf(100.0 * (k + 1), 150.0 * (k + 1))
                                  : TransferFunction{{w(300.0 * k) * w(300.0 * k), w(300.0 * k) / 3.0, 1.0},
                                                     {w(310.0 * k) * w(310.0 * k), w(310.0 * k) / 2.0, 1.0}});
    return t;
}

template <int ORDER>
std::unique_ptr<CascadeFactorizer> modelOf(const TransferFunction& t)
{
    return std::make_unique<Model<ORDER>>(kRate, [t](const float*) { return t; });
}

} // namespace

// Blocks run the cascade one sample at a time through all sections (their recursions overlapping): the output
// and the sections' histories are those of each section's own block recursion run over the signal in turn,
// bit for bit (a NaN only as a NaN: which NaN an operation gives depends on the order in which the compiler
// puts its operands, and the sections' own per-sample and block recursions already differ in that), for cascades of one to ten sections of either order, for NaN, infinite and huge samples too.
TEST(CascadeRefactorisation, BlocksEqualTheSectionsOneAfterAnother)
{
    std::vector<std::unique_ptr<CascadeFactorizer>> bySample, byBlock;
    const auto add = [&](auto make) {
        bySample.push_back(make());
        byBlock.push_back(make());
    };
    add([] { return modelOf<1>(shelf(200.0, 900.0)); });
    add([] { return modelOf<2>(resonance(700.0, 2.0)); });
    add([] { return modelOf<3>(shelvesAndResonances(2)); });
    add([] { return modelOf<5>(shelvesAndResonances(3)); });
    add([] { return modelOf<6>(shelvesAndResonances(4)); });
    add([] { return modelOf<8>(shelvesAndResonances(5)); });
    add([] { return modelOf<9>(shelvesAndResonances(6)); });
    add([] { return modelOf<11>(shelvesAndResonances(7)); });
    add([] { return modelOf<18>(shelvesAndResonances(12)); });
    std::vector<double> x = noise(2000, 9);
    // (Infinity and NaN stay in the recursions for good: they come last.)
    x[600] = 1e300;
    x[1500] = -std::numeric_limits<double>::infinity();
    x[1900] = std::numeric_limits<double>::quiet_NaN();
    std::vector<int> counts;
    for (size_t m = 0; m < bySample.size(); ++m)
    {
        CascadeFactorizer& a = *bySample[m];
        CascadeFactorizer& b = *byBlock[m];
        settle(a);
        settle(b);
        counts.push_back(a.filters.getSize());
        SCOPED_TRACE(a.filters.getSize());
        std::vector<double> expected(x.size()), got = x;
        // The whole signal through each section's own block recursion in turn, then the cascade's blocks (in
        // place, uneven lengths).
        std::copy(x.begin(), x.end(), expected.begin());
        for (int k = 0; k < a.filters.getSize(); ++k)
            a.filters[k]->process(expected.data(), expected.data(), static_cast<int>(x.size()));
        const int lengths[] = {1, 64, 300, 7, 128};
        for (size_t done = 0, k = 0; done < x.size(); ++k)
        {
            const int n = std::min<int>(lengths[k % 5], static_cast<int>(x.size() - done));
            b.processAsCascade(got.data() + done, got.data() + done, n);
            done += static_cast<size_t>(n);
        }
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_TRUE(sameValue(got[i], expected[i])) << i << " " << got[i] << " " << expected[i];
        for (int k = 0; k < a.filters.getSize(); ++k)
            for (int i = 1; i <= 2; ++i)
            {
                EXPECT_TRUE(sameValue(a.filters[k]->xHistory[i], b.filters[k]->xHistory[i]));
                EXPECT_TRUE(sameValue(a.filters[k]->yHistory[i], b.filters[k]->yHistory[i]));
            }
    }
    EXPECT_EQ(counts, (std::vector<int>{1, 1, 2, 3, 4, 5, 6, 7, 10}));
}

// The audio thread never waits for a setter that holds the model's mutex (a setter computing coefficients,
// or any other thread): a block that comes meanwhile runs the cascade it has, the change still pending,
// and the first block after the mutex is free again takes the change up.
TEST(CascadeRefactorisation, ABlockNeverWaitsForTheMutex)
{
    BandPass m(kRate, resonantBandPass);
    BandPass reference(kRate, resonantBandPass);
    settle(m);
    settle(reference);
    m.setParameter(1, 0.52f);
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::atomic<bool> gaveUp{false};
    std::thread holder([&] {
        std::lock_guard<std::mutex> lock(m.mutex);
        held.store(true);
        // The limit only stops a hang: a block that waits for the mutex held here would wait for good.
        testsupport::HangLimit limit;
        while (!release.load())
            if (limit.reached())
            {
                gaveUp.store(true);
                return;
            }
    });
    while (!held.load())
        std::this_thread::yield();
    const std::vector<double> x = noise(256);
    std::vector<double> y(x.size()), expected(x.size());
    m.processAsCascade(x.data(), y.data(), 128);
    y[128] = m.processAsCascade(x[128]);
    reference.processAsCascade(x.data(), expected.data(), 129);
    y.resize(129);
    expected.resize(129);
    EXPECT_FALSE(gaveUp.load()) << "the block waited for the mutex";
    EXPECT_EQ(y, expected) << "the running cascade, unchanged";
    EXPECT_TRUE(m.coefficientsChanged.load());
    release.store(true);
    holder.join();
    std::vector<double> after(127);
    m.processAsCascade(x.data() + 129, after.data(), 127);
    EXPECT_FALSE(m.coefficientsChanged.load());
}

// A thread that must not wait takes two models' mutexes for their setters beforehand, both or neither: its own
// setters then take nothing, and every other thread finds them taken. Once it gives them back, its setters
// take the mutex themselves again, as every other thread's do.
TEST(CascadeRefactorisation, SettersHeldBeforehandTakeNothingUntilGivenBack)
{
    BandPass a(kRate, resonantBandPass);
    BandPass b(kRate, resonantBandPass);
    // Whether another thread finds the mutex taken.
    const auto takenElsewhere = [](std::mutex& mutex) {
        bool taken = false;
        std::thread([&] {
            taken = !mutex.try_lock();
            if (!taken)
                mutex.unlock();
        }).join();
        return taken;
    };

    // Neither while one is busy.
    b.mutex.lock();
    bool held = true;
    std::thread([&] { held = CascadeFactorizer::holdForSettings(&a, &b); }).join();
    b.mutex.unlock();
    EXPECT_FALSE(held);
    EXPECT_FALSE(takenElsewhere(a.mutex));

    ASSERT_TRUE(CascadeFactorizer::holdForSettings(&a, &b));
    {
        // Taking the mutex here again would never return.
        CascadeFactorizer::SettingsLock settingA(a);
        CascadeFactorizer::SettingsLock settingB(b);
        EXPECT_TRUE(takenElsewhere(a.mutex));
        EXPECT_TRUE(takenElsewhere(b.mutex));
    }
    EXPECT_TRUE(takenElsewhere(a.mutex));
    CascadeFactorizer::releaseSettings(&a, &b);
    EXPECT_FALSE(takenElsewhere(a.mutex));
    EXPECT_FALSE(takenElsewhere(b.mutex));
    {
        CascadeFactorizer::SettingsLock setting(b);
        EXPECT_TRUE(takenElsewhere(b.mutex)) << "a setter after the hold takes the mutex itself";
    }
    EXPECT_FALSE(takenElsewhere(b.mutex));
}
