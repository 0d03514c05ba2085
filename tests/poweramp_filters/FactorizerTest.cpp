// The power amplifier's revision of the factorizer: block processing, the update at the start of a
// block, when it fades and how, the state modes, dewarping, and the number of roots changing.
//
// The models are order-4 transfer functions given by their roots (the power amplifier's networks
// are of order 4), so that a test moves a root by a known amount. The expected outputs come from
// the analogue transfer function, from running the cascades by hand, and from the fade's weights.

#include "poweramp/filters/FilterFactorizer.h"
#include "src/filters/FilterWrapper.h"
#include "tests/eg2/support/RootChecks.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace
{
using eg2test::Complex;
constexpr double fs = 48000.0;

struct Roots
{
    std::vector<Complex> zeros, poles;
    double gain = 1.0;
};

// An order-4 model whose transfer function is gain * prod(s - zero) / prod(s - pole).
class RootModel : public FilterWrapper<4, 0>, public FilterFactorizer<RootModel>
{
public:
    RootModel(const Roots& roots, int state = 0, int crossfade = 1, bool dewarpSections = false, double rate = fs)
        : FilterWrapper<4, 0>(rate), FilterFactorizer<RootModel>(1, 0, state, crossfade, 1000.0, dewarpSections)
    {
        store(roots);
        factorize();
    }

    // The setter: new coefficients, then the request.
    void setRoots(const Roots& roots)
    {
        store(roots);
        changed = true;
    }

    void updateCoefficients() override {}

    Complex analogue(double w) const
    {
        const Complex s(0.0, w);
        return eg2test::polyval(std::vector<double>(analogNum, analogNum + 5), s) /
               eg2test::polyval(std::vector<double>(analogDen, analogDen + 5), s);
    }

private:
    void store(const Roots& r)
    {
        const std::vector<double> num = eg2test::expandRoots(r.zeros, r.gain);
        const std::vector<double> den = eg2test::expandRoots(r.poles);
        for (int k = 0; k <= 4; ++k)
        {
            analogNum[k] = k < static_cast<int>(num.size()) ? num[k] : 0.0;
            analogDen[k] = k < static_cast<int>(den.size()) ? den[k] : 0.0;
        }
    }
};

Complex pairAt(double magnitude, double damping)
{
    return std::polar(magnitude, M_PI - std::acos(damping / 2.0));
}

// Two real poles and a resonance, zeros at DC and a notch: first- and second-order sections.
Roots base()
{
    const Complex p = pairAt(2.0 * M_PI * 3000.0, 0.5), z = Complex(-200.0, 2.0 * M_PI * 1500.0);
    return {{Complex(0.0, 0.0), Complex(-150.0, 0.0), z, std::conj(z)},
            {Complex(-2.0 * M_PI * 80.0, 0.0), Complex(-2.0 * M_PI * 9000.0, 0.0), p, std::conj(p)},
            3.0};
}

std::vector<double> noise(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> d(0.0, 0.3);
    std::vector<double> v(n);
    for (double& x : v)
        x = d(rng);
    return v;
}

double runSample(BaseFilter* const* sections, int count, double v)
{
    for (int s = 0; s < count; ++s)
        v = sections[s]->process(v);
    return v;
}

std::vector<int> orders(BaseFilter* const* sections, int count)
{
    std::vector<int> o;
    for (int s = 0; s < count; ++s)
        o.push_back(sections[s]->order);
    return o;
}

// The owner's side of an update done by hand on a twin: update, exchange, and the two cascades
// the block then runs.
void updateByHand(RootModel& m)
{
    m.changed = false;
    m.updateFactorization();
    BaseFilter** live = m.newFilters;
    const int liveCount = m.newFilterCount;
    m.newFilters = m.oldFilters;
    m.newFilterCount = m.oldFilterCount;
    m.filters = live;
    m.filterCount = liveCount;
}

double maxDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    double d = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}
} // namespace

// Also for an inverting model: the sign of its gain is carried by the cascade.
TEST(RevisedFactorizer, TheCascadeIsTheModelsTransferFunction)
{
    std::srand(1);
    Roots inverting = base();
    inverting.gain = -3.0;
    for (const Roots& roots : {base(), inverting})
    {
        RootModel m(roots);
        EXPECT_EQ(orders(m.filters, m.filterCount), (std::vector<int>{1, 2, 1}));
        for (double f = 20.0; f < 0.45 * fs; f *= 1.3)
        {
            const double w = 2.0 * M_PI * f / fs;
            Complex digital(1.0, 0.0);
            for (int s = 0; s < m.filterCount; ++s)
            {
                const BaseFilter& x = *m.filters[s];
                digital *= eg2test::digitalResponse(std::vector<double>(x.a, x.a + x.order + 1),
                                                    std::vector<double>(x.b, x.b + x.order + 1), w);
            }
            const Complex analogue = m.analogue(2.0 * fs * std::tan(w / 2.0));
            EXPECT_LT(std::abs(digital - analogue), 1e-5 * std::abs(analogue)) << f;
        }
        for (int s = 0; s < m.filterCount; ++s)
            EXPECT_EQ(m.filters[s]->memoryOrder, 2);
    }
}

// Without a pending change a block is each section's block operation in turn, in place or not.
TEST(RevisedFactorizer, ASteadyBlockRunsTheSectionsOneAfterTheOther)
{
    std::srand(1);
    RootModel a(base()), b(base()), c(base());
    const std::vector<double> in = noise(300, 1);
    std::vector<double> outA(300), outB(300), inPlace = in;
    a.processAsCascade(in.data(), outA.data(), 300);
    b.filters[0]->process(in.data(), outB.data(), 300);
    for (int s = 1; s < b.filterCount; ++s)
        b.filters[s]->process(outB.data(), outB.data(), 300);
    c.processAsCascade(inPlace.data(), inPlace.data(), 300);
    EXPECT_EQ(outA, outB);
    EXPECT_EQ(inPlace, outB);
}

// A move of every root by less than 1000 rad/s with the same pairing: the new cascade takes over at
// the block boundary with the state carried over, without a fade.
TEST(RevisedFactorizer, ASmallChangeSwitchesAtTheBlockBoundaryWithTheStateCarriedOver)
{
    std::srand(1);
    RootModel a(base()), twin(base()), unchanged(base());
    const std::vector<double> warm = noise(512, 2), block = noise(128, 3);
    std::vector<double> out(512);
    for (RootModel* m : {&a, &twin, &unchanged})
        m->processAsCascade(warm.data(), out.data(), 512);
    Roots moved = base();
    moved.poles[0] *= 1.5; // 251 -> 377 rad/s
    moved.zeros[1] = Complex(-300.0, 0.0);
    a.setRoots(moved);
    twin.setRoots(moved);
    std::vector<double> got(128), expected(128), old(128);
    a.processAsCascade(block.data(), got.data(), 128);
    EXPECT_FALSE(a.changed);
    EXPECT_FALSE(a.crossfadePending);
    updateByHand(twin);
    EXPECT_FALSE(twin.crossfadePending);
    for (int i = 0; i < 128; ++i)
        expected[i] = runSample(twin.filters, twin.filterCount, block[i]);
    unchanged.processAsCascade(block.data(), old.data(), 128);
    EXPECT_LT(maxDifference(got, expected), 1e-12);
    // Carried state: the first samples continue the old output closely.
    EXPECT_LT(std::fabs(got[0] - old[0]), 0.02 * (std::fabs(old[0]) + 0.1));
}

// A resonance that becomes two real poles splits its section in two, and back again two first-
// order sections merge into one; the state goes with them (no fade: every root moves by less than
// 1000 rad/s and the pairing stays). The output then continues the old one closely, far more
// closely than from cleared histories.
TEST(RevisedFactorizer, SplitAndMergedSectionsContinueTheOutput)
{
    std::srand(1);
    auto withDamping = [](double damping) {
        Roots r{{Complex(0.0, 0.0), Complex(-100.0, 0.0)}, {Complex(-500.0, 0.0)}, 1e8};
        const double w = 3000.0;
        const double root = std::sqrt(std::fabs(damping * damping / 4.0 - 1.0));
        if (damping < 2.0)
        {
            r.poles.push_back(Complex(-w * damping / 2.0, w * root));
            r.poles.push_back(Complex(-w * damping / 2.0, -w * root));
        }
        else
        {
            r.poles.push_back(Complex(-w * (damping / 2.0 - root), 0.0));
            r.poles.push_back(Complex(-w * (damping / 2.0 + root), 0.0));
        }
        r.poles.push_back(Complex(-20000.0, 0.0));
        return r;
    };
    std::vector<double> signal(2200);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = std::sin(2.0 * M_PI * 180.0 * i / fs) + 0.3 * std::sin(2.0 * M_PI * 2500.0 * i / fs);
    for (const auto& change : {std::make_pair(1.98, 2.02), std::make_pair(2.02, 1.98)})
    {
        RootModel carried(withDamping(change.first)), cleared(withDamping(change.first), 2),
            reference(withDamping(change.second));
        std::vector<double> out(2000), got(200), fresh(200), expected(200);
        for (RootModel* m : {&carried, &cleared, &reference})
            m->processAsCascade(signal.data(), out.data(), 2000);
        const std::vector<int> before = orders(carried.filters, carried.filterCount);
        carried.setRoots(withDamping(change.second));
        cleared.setRoots(withDamping(change.second));
        carried.processAsCascade(signal.data() + 2000, got.data(), 200);
        cleared.processAsCascade(signal.data() + 2000, fresh.data(), 200);
        reference.processAsCascade(signal.data() + 2000, expected.data(), 200);
        EXPECT_NE(orders(carried.filters, carried.filterCount), before);
        EXPECT_FALSE(carried.crossfadePending);
        double carriedError = 0.0, clearedError = 0.0;
        for (int i = 0; i < 200; ++i)
        {
            carriedError = std::max(carriedError, std::fabs(got[i] - expected[i]));
            clearedError = std::max(clearedError, std::fabs(fresh[i] - expected[i]));
        }
        std::printf("damping %.2f -> %.2f: largest departure from the settled output %.4f carried, %.4f cleared\n",
                    change.first, change.second, carriedError, clearedError);
        EXPECT_LT(carriedError, 0.2 * clearedError) << change.first << " -> " << change.second;
    }
}

namespace
{
std::unique_ptr<BaseFilter> firstOrder(double a1, double b0, double b1)
{
    auto f = std::make_unique<BilinearFilterExtended>();
    f->a[0] = 1.0;
    f->a[1] = a1;
    f->b[0] = b0;
    f->b[1] = b1;
    return f;
}

// The second-order section that is the product of two first-order ones.
std::unique_ptr<BaseFilter> productOf(const BaseFilter& k, const BaseFilter& m)
{
    auto f = std::make_unique<BiquadraticFilter>();
    const std::vector<double> a = eg2test::multiply({k.a[0], k.a[1]}, {m.a[0], m.a[1]});
    const std::vector<double> b = eg2test::multiply({k.b[0], k.b[1]}, {m.b[0], m.b[1]});
    for (int j = 0; j < 3; ++j)
    {
        f->a[j] = a[j];
        f->b[j] = b[j];
    }
    return f;
}

// Runs the state transfer of `host` from the cascade `old` into the cascade `fresh` (which it may
// reorder), both owned by the caller.
void transfer(RootModel& host, std::vector<BaseFilter*>& old, std::vector<BaseFilter*>& fresh)
{
    BaseFilter** liveSections = host.filters;
    BaseFilter** spareSections = host.newFilters;
    const int liveCount = host.filterCount, spareCount = host.newFilterCount;
    host.filters = old.data();
    host.filterCount = static_cast<int>(old.size());
    host.newFilters = fresh.data();
    host.newFilterCount = static_cast<int>(fresh.size());
    host.transferState();
    host.filters = liveSections;
    host.filterCount = liveCount;
    host.newFilters = spareSections;
    host.newFilterCount = spareCount;
}
} // namespace

// A second-order section whose transfer function is the product of two new first-order sections
// hands them a state that continues its output exactly, and two first-order sections merged into
// their product continue theirs exactly.
TEST(RevisedFactorizer, SplittingAndMergingCarryTheStateExactly)
{
    std::srand(1);
    RootModel host(base());
    const std::vector<double> in = noise(300, 14);
    auto K = firstOrder(-0.9, 0.4, 0.1), M = firstOrder(-0.3, 1.2, -0.5);
    auto K2 = firstOrder(-0.9, 0.4, 0.1), M2 = firstOrder(-0.3, 1.2, -0.5);
    auto O = productOf(*K, *M), O2 = productOf(*K, *M);

    // Split: O runs, its state goes to K and M; O2 (the same) goes on as the reference.
    for (int i = 0; i < 200; ++i)
    {
        O->process(in[i]);
        O2->process(in[i]);
    }
    std::vector<BaseFilter*> old{O.get()}, fresh{K.get(), M.get()};
    transfer(host, old, fresh);
    for (int i = 200; i < 300; ++i)
        EXPECT_NEAR(M->process(K->process(in[i])), O2->process(in[i]), 1e-12) << i;

    // Merge: K2 and M2 run as a cascade, their state goes to O; the cascade goes on.
    auto K3 = firstOrder(-0.9, 0.4, 0.1), M3 = firstOrder(-0.3, 1.2, -0.5);
    auto merged = productOf(*K3, *M3);
    for (int i = 0; i < 200; ++i)
    {
        M2->process(K2->process(in[i]));
        M3->process(K3->process(in[i]));
    }
    std::vector<BaseFilter*> pair{K2.get(), M2.get()}, single{merged.get()};
    transfer(host, pair, single);
    for (int i = 200; i < 300; ++i)
        EXPECT_NEAR(merged->process(in[i]), M3->process(K3->process(in[i])), 1e-12) << i;
}

// A root moving by 1000 rad/s or more (here 1500) fades over one block: the first sample is the old cascade's
// alone, and the new cascade's weight grows by 1/n per sample.
TEST(RevisedFactorizer, AJumpFadesLinearlyOverOneBlock)
{
    std::srand(1);
    RootModel a(base()), twin(base());
    const std::vector<double> warm = noise(512, 4), block = noise(100, 5);
    std::vector<double> out(512);
    a.processAsCascade(warm.data(), out.data(), 512);
    twin.processAsCascade(warm.data(), out.data(), 512);
    Roots moved = base();
    moved.poles[1] = Complex(-2.0 * M_PI * 9000.0 - 1500.0, 0.0);
    a.setRoots(moved);
    twin.setRoots(moved);
    std::vector<double> got(100);
    a.processAsCascade(block.data(), got.data(), 100);
    EXPECT_FALSE(a.crossfadePending);
    updateByHand(twin);
    ASSERT_TRUE(twin.crossfadePending);
    double spread = 0.0;
    for (int i = 0; i < 100; ++i)
    {
        const double fresh = runSample(twin.filters, twin.filterCount, block[i]);
        const double retired = runSample(twin.oldFilters, twin.oldFilterCount, block[i]);
        const double w = i / 100.0;
        EXPECT_NEAR(got[i], (1.0 - w) * retired + w * fresh, 1e-12) << i;
        if (i == 0)
        {
            EXPECT_EQ(got[0], retired);
        }
        spread = std::max(spread, std::fabs(fresh - retired));
    }
    EXPECT_GT(spread, 1e-3);
    // From the next block on only the new cascade runs.
    std::vector<double> next(50), nextExpected(50);
    a.processAsCascade(block.data(), next.data(), 50);
    for (int i = 0; i < 50; ++i)
        nextExpected[i] = runSample(twin.filters, twin.filterCount, block[i]);
    EXPECT_LT(maxDifference(next, nextExpected), 1e-12);
}

TEST(RevisedFactorizer, TheCurvedFadeGivesTheNewCascadeATenthAtHalfTheBlock)
{
    std::srand(1);
    RootModel a(base(), 0, 2), twin(base(), 0, 2);
    const std::vector<double> block = noise(64, 6);
    Roots moved = base();
    moved.poles[2] *= 1.2;
    moved.poles[3] *= 1.2;
    a.setRoots(moved);
    twin.setRoots(moved);
    std::vector<double> got(64);
    a.processAsCascade(block.data(), got.data(), 64);
    updateByHand(twin);
    for (int i = 0; i < 64; ++i)
    {
        const double fresh = runSample(twin.filters, twin.filterCount, block[i]);
        const double retired = runSample(twin.oldFilters, twin.oldFilterCount, block[i]);
        const double s = i / 64.0;
        const double w = i == 32 ? 0.1 : s / (9.0 - 8.0 * s);
        EXPECT_NEAR(got[i], (1.0 - w) * retired + w * fresh, 1e-12) << i;
    }
}

// Poles [real 900, resonance 1000, real 5000] with a complex zero pair: the first free pole is real,
// so the zeros go to both real poles. A real pole moving from 900 to 1100 rad/s (200 rad/s) passes
// the resonance, and the zeros are paired with the resonance instead: that fades.
TEST(RevisedFactorizer, ANewPairingFadesWithoutAJump)
{
    std::srand(1);
    const Complex p = pairAt(1000.0, 0.3), z = pairAt(300.0, 0.2);
    const Roots before{{z, std::conj(z)}, {Complex(-900.0, 0.0), p, std::conj(p), Complex(-5000.0, 0.0)}, 1.0};
    Roots after = before;
    after.poles[0] = Complex(-1100.0, 0.0);
    RootModel a(before), twin(before), withoutFade(before, 0, 0);
    EXPECT_EQ(std::vector<int>(a.association, a.association + a.associationCount), (std::vector<int>{0, 3}));
    const std::vector<double> block = noise(80, 7);
    std::vector<double> out(80);
    for (RootModel* m : {&a, &twin, &withoutFade})
        m->processAsCascade(block.data(), out.data(), 80);
    a.setRoots(after);
    twin.setRoots(after);
    withoutFade.setRoots(after);
    std::vector<double> got(80), unfaded(80);
    a.processAsCascade(block.data(), got.data(), 80);
    withoutFade.processAsCascade(block.data(), unfaded.data(), 80);
    EXPECT_EQ(std::vector<int>(a.association, a.association + a.associationCount), (std::vector<int>{0, 1}));
    EXPECT_EQ(std::vector<int>(a.previousAssociation, a.previousAssociation + a.previousAssociationCount),
              (std::vector<int>{0, 3}));
    updateByHand(twin);
    EXPECT_TRUE(twin.crossfadePending);
    for (int i = 0; i < 80; ++i)
    {
        const double fresh = runSample(twin.filters, twin.filterCount, block[i]);
        const double retired = runSample(twin.oldFilters, twin.oldFilterCount, block[i]);
        const double w = i / 80.0;
        EXPECT_NEAR(got[i], (1.0 - w) * retired + w * fresh, 1e-14) << i;
    }
    // The two cascades differ only by the state carried into the new sections: the fade shows
    // well above rounding.
    EXPECT_GT(maxDifference(got, unfaded), 1e-9);
}

// A numerator whose top coefficient becomes non-zero has one more zero: the stored magnitudes grow
// with it (nothing is written past them; the sanitizer build checks), and the change of structure
// fades. The other way round they shrink.
TEST(RevisedFactorizer, ANumberOfRootsThatChangesResizesTheMagnitudesAndFades)
{
    std::srand(1);
    Roots three = base();
    three.zeros.pop_back();
    three.zeros.back() = Complex(-700.0, 0.0);
    Roots four = three;
    four.zeros.push_back(Complex(-720.0, 0.0));
    RootModel m(three), twin(three);
    EXPECT_EQ(m.zeroMagnitudeCount, 3);
    const std::vector<double> block = noise(64, 8);
    std::vector<double> out(64);
    m.setRoots(four);
    twin.setRoots(four);
    m.processAsCascade(block.data(), out.data(), 64);
    EXPECT_EQ(m.zeroMagnitudeCount, 4);
    EXPECT_NEAR(m.zeroMagnitudes[3], 720.0, 1e-2);
    updateByHand(twin);
    EXPECT_TRUE(twin.crossfadePending);
    m.setRoots(three);
    m.processAsCascade(block.data(), out.data(), 64);
    EXPECT_EQ(m.zeroMagnitudeCount, 3);
    for (double v : out)
        EXPECT_TRUE(std::isfinite(v));
}

// State mode 3: a faded-in cascade starts from cleared histories while the old one runs on; a
// cascade that takes over without a fade carries the transferred state as in state mode 0.
TEST(RevisedFactorizer, StateModeThreeClearsOnlyAFadedInCascade)
{
    std::srand(1);
    const std::vector<double> warm = noise(256, 9), block = noise(64, 10);
    std::vector<double> out(256);
    Roots jump = base();
    jump.poles[1] *= 1.5;
    Roots small = base();
    small.poles[0] *= 1.2;

    RootModel faded(base(), 3), twin(base(), 3);
    faded.processAsCascade(warm.data(), out.data(), 256);
    twin.processAsCascade(warm.data(), out.data(), 256);
    faded.setRoots(jump);
    twin.setRoots(jump);
    std::vector<double> got(64);
    faded.processAsCascade(block.data(), got.data(), 64);
    updateByHand(twin);
    for (int s = 0; s < twin.filterCount; ++s)
        twin.filters[s]->resetMemory();
    for (int i = 0; i < 64; ++i)
    {
        const double w = i / 64.0;
        const double expected = (1.0 - w) * runSample(twin.oldFilters, twin.oldFilterCount, block[i]) +
                                w * runSample(twin.filters, twin.filterCount, block[i]);
        EXPECT_NEAR(got[i], expected, 1e-12) << i;
    }

    RootModel three(base(), 3), zero(base(), 0);
    std::vector<double> outThree(64), outZero(64);
    three.processAsCascade(warm.data(), out.data(), 256);
    zero.processAsCascade(warm.data(), out.data(), 256);
    three.setRoots(small);
    zero.setRoots(small);
    three.processAsCascade(block.data(), outThree.data(), 64);
    zero.processAsCascade(block.data(), outZero.data(), 64);
    EXPECT_EQ(outThree, outZero);
}

TEST(RevisedFactorizer, StateModeTwoAlwaysStartsFromClearedHistories)
{
    std::srand(1);
    const std::vector<double> warm = noise(256, 11);
    std::vector<double> out(256);
    Roots small = base();
    small.poles[0] *= 1.2;
    for (int state : {0, 2})
    {
        RootModel m(base(), state);
        m.processAsCascade(warm.data(), out.data(), 256);
        m.setRoots(small);
        m.changed = false;
        m.updateFactorization();
        double held = 0.0;
        for (int s = 0; s < m.newFilterCount; ++s)
            for (int k = 0; k <= 2; ++k)
                held += std::fabs(m.newFilters[s]->x[k]) + std::fabs(m.newFilters[s]->y[k]);
        if (state == 2)
        {
            EXPECT_EQ(held, 0.0);
        }
        else
        {
            EXPECT_GT(held, 0.0);
        }
    }
}

// With dewarping each section's digital coefficients are those of its dewarped analogue
// coefficients; without, those of its plain transform.
TEST(RevisedFactorizer, DewarpingCorrectsEverySectionBeforeItsTransform)
{
    std::srand(1);
    RootModel plain(base(), 0, 1, false), corrected(base(), 0, 1, true);
    ASSERT_EQ(orders(plain.filters, plain.filterCount), orders(corrected.filters, corrected.filterCount));
    for (int s = 0; s < plain.filterCount; ++s)
    {
        const BaseFilter& p = *plain.filters[s];
        std::unique_ptr<BaseFilter> again, plainAgain;
        if (p.order == 2)
        {
            again = std::make_unique<BiquadraticFilter>();
            plainAgain = std::make_unique<BiquadraticFilter>();
        }
        else
        {
            again = std::make_unique<BilinearFilterExtended>();
            plainAgain = std::make_unique<BilinearFilterExtended>();
        }
        for (int k = 0; k <= p.order; ++k)
        {
            again->analogDen[k] = plainAgain->analogDen[k] = p.analogDen[k];
            again->analogNum[k] = plainAgain->analogNum[k] = p.analogNum[k];
        }
        transformSectionToDigital(*again, true, true, fs);
        transformSectionToDigital(*plainAgain, true, false, fs);
        const BaseFilter& c = *corrected.filters[s];
        for (int k = 0; k <= p.order; ++k)
        {
            EXPECT_EQ(c.a[k], again->a[k]) << s << " " << k;
            EXPECT_EQ(c.b[k], again->b[k]) << s << " " << k;
            EXPECT_EQ(p.a[k], plainAgain->a[k]) << s << " " << k;
            EXPECT_EQ(p.b[k], plainAgain->b[k]) << s << " " << k;
        }
    }
    // The dewarped cascade keeps the resonance at 3 kHz of a model run at 8 kHz, where the plain
    // transform moves it down.
    Roots high = base();
    high.poles[1] = Complex(-2.0 * M_PI * 3900.0, 0.0);
    auto peakOf = [](const RootModel& m) {
        double best = 0.0, at = 0.0;
        for (double f = 1500.0; f < 3990.0; f += 1.0)
        {
            Complex h(1.0, 0.0);
            for (int s = 0; s < m.filterCount; ++s)
            {
                const BaseFilter& x = *m.filters[s];
                h *= eg2test::digitalResponse(std::vector<double>(x.a, x.a + x.order + 1),
                                              std::vector<double>(x.b, x.b + x.order + 1), 2.0 * M_PI * f / 8000.0);
            }
            if (std::abs(h) > best)
            {
                best = std::abs(h);
                at = f;
            }
        }
        return at;
    };
    Roots resonance{{Complex(0.0, 0.0)}, {pairAt(2.0 * M_PI * 3000.0, 0.2), std::conj(pairAt(2.0 * M_PI * 3000.0, 0.2)),
                                          Complex(-100.0, 0.0), Complex(-2.0 * M_PI * 20000.0, 0.0)},
                    1.0};
    RootModel plainLow(resonance, 0, 1, false, 8000.0), correctedLow(resonance, 0, 1, true, 8000.0);
    EXPECT_LT(peakOf(plainLow), 2800.0);
    EXPECT_NEAR(peakOf(correctedLow), 3000.0, 60.0);
}

// A block of no samples still serves a pending change: update, exchange, flag cleared.
TEST(RevisedFactorizer, AnEmptyBlockStillServesThePendingChange)
{
    std::srand(1);
    RootModel m(base());
    BaseFilter** before = m.filters;
    Roots moved = base();
    moved.poles[1] *= 2.0;
    m.setRoots(moved);
    double nothing = 0.0;
    m.processAsCascade(&nothing, &nothing, 0);
    EXPECT_FALSE(m.changed);
    EXPECT_FALSE(m.crossfadePending);
    EXPECT_NE(m.filters, before);
    EXPECT_EQ(m.newFilters, before);
    EXPECT_EQ(m.oldFilters, before);
}

// Coefficients that cannot be factorised (NaN) keep the running cascade, without a fade.
TEST(RevisedFactorizer, CoefficientsThatCannotBeFactorisedKeepTheRunningCascade)
{
    std::srand(1);
    RootModel m(base()), reference(base());
    const std::vector<double> block = noise(64, 12);
    m.analogDen[2] = std::nan("");
    m.changed = true;
    std::vector<double> got(64), expected(64);
    m.processAsCascade(block.data(), got.data(), 64);
    reference.processAsCascade(block.data(), expected.data(), 64);
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(m.changed);
}

TEST(RevisedFactorizer, SteadyBlocksAndTheBlockAfterAFadeAllocateNothing)
{
    std::srand(1);
    RootModel m(base());
    std::vector<double> buffer = noise(256, 13);
    Roots moved = base();
    moved.poles[1] *= 1.5;
    m.setRoots(moved);
    m.processAsCascade(buffer.data(), buffer.data(), 256);
    const testsupport::AllocationScope scope;
    for (int i = 0; i < 50; ++i)
        m.processAsCascade(buffer.data(), buffer.data(), 256);
    EXPECT_EQ(scope.allocations(), 0u);
}
