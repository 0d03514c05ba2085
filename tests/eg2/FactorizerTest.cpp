/*
 * Tests FilterFactorizer, which splits an analogue model into a cascade of first- and second-order
 * digital sections. It finds the roots, pairs zeros with poles, builds section polynomials and
 * digitises each section. A new cascade is built into a spare slot and then exchanged with the
 * live one, through filters, newFilters and oldFilters. Models come from ToyFive, from PolyModel,
 * whose polynomials are given directly, or from hand-built root lists on BareHost. The tests reset
 * std::srand before building each model, so that every factorisation starts from the same random
 * state.
 */
#include "src/filters/BilinearTransform.h"
#include "src/filters/FilterFactorizer.h"
#include "src/filters/TDFII.h"
#include "tests/support/Noise.h"
#include "tests/eg2/support/RootChecks.h"
#include "tests/eg2/support/ToyCircuits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using testsupport::noise;
using eg2test::runCascade;
using eg2test::ToyFive;

namespace
{
// A model whose polynomials are given directly (ascending powers of s).
template <int N>
class PolyModel : public FilterWrapper<N, 0>, public FilterFactorizer<PolyModel<N>>
{
public:
    // Ascending powers of s. updateCoefficients pads them with zeros up to order N, so a zero top
    // entry leaves the model a lower actual degree.
    std::vector<double> num;
    std::vector<double> den;

    // association is copied into associationMode before factorising. Cases with 1 and 0 give
    // different pairings. The constructor copies the coefficients and factorises, so filters is
    // ready once it returns.
    PolyModel(double fs, std::vector<double> numerator, std::vector<double> denominator, int association = 1)
        : FilterWrapper<N, 0>(fs), num(std::move(numerator)), den(std::move(denominator))
    {
        this->associationMode = association;
        updateCoefficients();
        this->factorize();
    }

    // Only stores the coefficients and raises changed. The cascade is rebuilt by the next
    // applyPendingUpdate or updateFactorization.
    void set(std::vector<double> numerator, std::vector<double> denominator)
    {
        num = std::move(numerator);
        den = std::move(denominator);
        updateCoefficients();
        this->changed = true;
    }

    void updateCoefficients() override
    {
        for (int k = 0; k <= N; ++k)
        {
            this->analogNum[k] = k < static_cast<int>(num.size()) ? num[k] : 0.0;
            this->analogDen[k] = k < static_cast<int>(den.size()) ? den[k] : 0.0;
        }
    }
};

// Hosts a factorizer for hand-built root lists and cascades; it is never factorised.
class BareHost : public FilterWrapper<1, 0>, public FilterFactorizer<BareHost>
{
public:
    BareHost() : FilterWrapper<1, 0>(48000.0) {}
    void updateCoefficients() override {}
};

// Holds heap copies of the roots because the factorizer's functions take ComplexNumber** arrays,
// and frees them in the destructor.
struct Roots
{
    std::vector<ComplexNumber*> list;
    explicit Roots(std::initializer_list<ComplexNumber> values)
    {
        for (const ComplexNumber& z : values)
            list.push_back(new ComplexNumber(z));
    }
    ~Roots()
    {
        for (ComplexNumber* z : list)
            delete z;
    }
    ComplexNumber** data() { return list.data(); }
    int size() const { return static_cast<int>(list.size()); }
};

std::vector<int> associationOf(const BareHost& host)
{
    return std::vector<int>(host.association, host.association + host.associationCount);
}

// Frees what createPoleAndZeroPolynomials allocated: each section's two polynomials, then the two
// arrays.
void releaseSectionPolynomials(Polynomial** nums, Polynomial** dens, int count)
{
    for (int s = 0; s < count; ++s)
    {
        delete nums[s];
        delete dens[s];
    }
    delete[] nums;
    delete[] dens;
}

std::vector<double> coefficientsOf(const Polynomial& p)
{
    return std::vector<double>(p.coeffs, p.coeffs + p.degree + 1);
}

// Checks a[0..order] and b[0..order] of every section, so a NaN or an infinity in any digitised
// coefficient fails.
bool cascadeIsFinite(BaseFilter* const* sections, int count)
{
    for (int s = 0; s < count; ++s)
        for (int k = 0; k <= sections[s]->order; ++k)
            if (!std::isfinite(sections[s]->a[k]) || !std::isfinite(sections[s]->b[k]))
                return false;
    return true;
}

std::vector<int> ordersOf(BaseFilter* const* sections, int count)
{
    std::vector<int> orders;
    for (int s = 0; s < count; ++s)
        orders.push_back(sections[s]->order);
    return orders;
}

// Relative deviation of the cascade's response from the circuit's, over the audio band,
// measured against the largest response so that the notch does not dominate.
double responseError(const ToyFive& toy)
{
    double largest = 0.0;
    double worst = 0.0;
    std::vector<std::pair<std::complex<double>, std::complex<double>>> pairs;
    // Frequencies start at 10 Hz and rise in 7% steps up to 0.45 fs, which is about 39.7 kHz at
    // 88.2 kHz.
    for (double f = 10.0; f < 0.45 * toy.sampleRate; f *= 1.07)
    {
        const double w = 2.0 * M_PI * f / toy.sampleRate;
        // The analogue response is taken at the warped frequency 2 fs tan(w / 2), so the bilinear
        // warping itself is not counted as error.
        const std::complex<double> analogue = toy.analogueResponse(2.0 * toy.sampleRate * std::tan(w / 2.0));
        const std::complex<double> digital = eg2test::cascadeResponse(toy.filters, toy.filterCount, w);
        pairs.emplace_back(analogue, digital);
        largest = std::max(largest, std::abs(analogue));
    }
    for (const auto& p : pairs)
        worst = std::max(worst, std::abs(p.first - p.second) / std::max(std::abs(p.first), 1e-3 * largest));
    return worst;
}
} // namespace

TEST(FilterFactorizer, CascadeResponseIsTheCircuitsResponse)
{
    struct Case
    {
        const char* name;
        double gain;
        double s0, s1, s2;
        int association;
        std::vector<int> orders;
    };
    // Each case gives a gain, three ToyFive settings, the pairing mode and the expected section
    // orders. An empty orders list skips that check, because those pairings are not pinned down
    // here.
    const std::vector<Case> cases = {
        {"all pairs complex", 1.0, 0.5, 0.1, 0.1, 1, {1, 2, 2}},
        {"low-pass overdamped", 1.0, 0.5, 0.1, 0.9, 1, {1, 2, 2}},
        {"notch overdamped", 1.0, 0.3, 0.95, 0.1, 1, {1, 2, 2}},
        {"everything real", 1.0, 0.0, 0.95, 0.9, 1, {1, 2, 1, 1}},
        {"inverting stage: negative gain left over", -2.0, 0.5, 0.1, 0.1, 1, {1, 2, 2}},
        {"equal-kind pairing", 1.0, 0.5, 0.1, 0.9, 0, {}},
        {"equal-kind pairing, inverting", -0.5, 0.0, 0.95, 0.9, 0, {}},
    };
    for (const Case& c : cases)
        for (double fs : {88200.0, 192000.0})
        {
            SCOPED_TRACE(std::string(c.name) + " fs " + std::to_string(fs));
            std::srand(1);
            ToyFive toy(fs, c.gain, c.s0, c.s1, c.s2, c.association);
            ASSERT_TRUE(cascadeIsFinite(toy.filters, toy.filterCount));
            if (!c.orders.empty())
            {
                EXPECT_EQ(ordersOf(toy.filters, toy.filterCount), c.orders);
            }
            int orderSum = 0;
            for (int s = 0; s < toy.filterCount; ++s)
            {
                orderSum += toy.filters[s]->order;
                // Every section's leading denominator coefficient must be exactly 1, which shows
                // that each section was normalised.
                EXPECT_EQ(toy.filters[s]->a[0], 1.0);
            }
            // The section orders must add up to the model's order of 5, so no root is lost or
            // duplicated.
            EXPECT_EQ(orderSum, 5);
            EXPECT_LT(responseError(toy), 2e-4);
        }
}

TEST(FilterFactorizer, CascadeRunsLikeTheWholeModelInOneFilter)
{
    // The same model digitised whole and run through one fifth-order transposed direct form.
    std::srand(1);
    ToyFive toy(96000.0, 1.0, 0.4, 0.2, 0.3);
    double a[6];
    double b[6];
    // The whole fifth-order model is digitised in one piece and run through a single TDFII. The
    // cascade must match it within 1e-4 of the largest output over 3000 noise samples.
    bilinearTransform(toy.analogDen, toy.analogNum, a, b, 5, true, toy.sampleRate);
    TDFII whole(5);
    const std::vector<double> in = noise(3000, 4);
    double largest = 0.0;
    double worst = 0.0;
    for (double x : in)
    {
        const double reference = whole.process(x, a, b);
        const double cascade = runCascade(toy.filters, toy.filterCount, x);
        largest = std::max(largest, std::fabs(reference));
        worst = std::max(worst, std::fabs(reference - cascade));
    }
    EXPECT_LT(worst, 1e-4 * largest);
}

TEST(FilterFactorizer, SectionPolynomialsMultiplyToTheModel)
{
    // Before digitising, the product of the sections' analogue functions is the model's.
    std::srand(1);
    ToyFive toy(96000.0, -2.0, 0.5, 0.1, 0.9);
    for (double w : {100.0, 2000.0, 9000.0, 40000.0})
    {
        std::complex<double> product(1.0, 0.0);
        // s = jw, with w in rad/s. The product of the sections' analogue ratios, before bilinear
        // warping, must equal the model's own response.
        const std::complex<double> s(0.0, w);
        for (int k = 0; k < toy.filterCount; ++k)
        {
            const BaseFilter& f = *toy.filters[k];
            product *= eg2test::polyval(std::vector<double>(f.analogNum, f.analogNum + f.order + 1), s) /
                       eg2test::polyval(std::vector<double>(f.analogDen, f.analogDen + f.order + 1), s);
        }
        const std::complex<double> model = toy.analogueResponse(w);
        EXPECT_LT(std::abs(product - model), 1e-4 * std::abs(model)) << "w " << w;
    }
}

TEST(FilterFactorizer, PairingCases)
{
    BareHost host;
    {
        // Four real poles, zeros [real, complex, conjugate, real], first free pole.
        Roots zeros({{-1, 0}, {-1, 2}, {-1, -2}, {-4, 0}});
        Roots poles({{-1.5, 0}, {-2, 0}, {-3, 0}, {-5, 0}});
        host.associatePolesAndZerosFF(zeros.data(), poles.data(), 4, 4);
        // Each zero takes the pole at the same index. So zero -1 over pole -1.5 gives (s + 1)/(s +
        // 1.5), the pair -1 ± 2j over poles -2 and -3 gives (s^2 + 2s + 5)/(s^2 + 5s + 6), and
        // zero -4 over pole -5 gives (s + 4)/(s + 5).
        EXPECT_EQ(associationOf(host), (std::vector<int>{0, 1, 2, 3}));
        const int count = host.countFiltersNeeded(zeros.data(), poles.data(), 4, 4);
        EXPECT_EQ(count, 3);
        Polynomial** nums = nullptr;
        Polynomial** dens = nullptr;
        host.createPoleAndZeroPolynomials(nums, dens, zeros.data(), poles.data(), 4, 4, count);
        EXPECT_EQ(coefficientsOf(*nums[0]), (std::vector<double>{1, 1}));
        EXPECT_EQ(coefficientsOf(*dens[0]), (std::vector<double>{1.5, 1}));
        EXPECT_EQ(coefficientsOf(*nums[1]), (std::vector<double>{5, 2, 1}));
        EXPECT_EQ(coefficientsOf(*dens[1]), (std::vector<double>{6, 5, 1}));
        EXPECT_EQ(coefficientsOf(*nums[2]), (std::vector<double>{4, 1}));
        EXPECT_EQ(coefficientsOf(*dens[2]), (std::vector<double>{5, 1}));
        BaseFilter** sections = host.createFilters(nums, dens, count);
        // These are the three sections from above, of orders 1, 2 and 1, in root order.
        EXPECT_EQ(ordersOf(sections, count), (std::vector<int>{1, 2, 1}));
        for (int s = 0; s < count; ++s)
        {
            delete nums[s];
            delete dens[s];
            delete sections[s];
        }
        delete[] nums;
        delete[] dens;
        delete[] sections;
    }
    {
        // Two real zeros, four real poles: the poles without zeros get the numerator 1.
        Roots zeros({{-1, 0}, {-3, 0}});
        Roots poles({{-2, 0}, {-4, 0}, {-6, 0}, {-8, 0}});
        host.associatePolesAndZerosFF(zeros.data(), poles.data(), 2, 4);
        // Only the two zeros are paired. The poles -6 and -8 each get a first-order section of
        // their own, which makes 4 sections.
        EXPECT_EQ(associationOf(host), (std::vector<int>{0, 1}));
        const int count = host.countFiltersNeeded(zeros.data(), poles.data(), 2, 4);
        EXPECT_EQ(count, 4);
        Polynomial** nums = nullptr;
        Polynomial** dens = nullptr;
        host.createPoleAndZeroPolynomials(nums, dens, zeros.data(), poles.data(), 2, 4, count);
        EXPECT_EQ(coefficientsOf(*nums[2]), (std::vector<double>{1}));
        EXPECT_EQ(coefficientsOf(*nums[3]), (std::vector<double>{1}));
        releaseSectionPolynomials(nums, dens, count);
    }
    {
        // Poles [real, complex, conjugate, real], one complex zero pair: the strategies differ.
        Roots zeros({{-1, 3}, {-1, -3}});
        Roots poles({{-1, 0}, {-2, 2}, {-2, -2}, {-4, 0}});
        host.associatePolesAndZerosFF(zeros.data(), poles.data(), 2, 4);
        // One mode puts the zero pair over the two real poles (indices 0 and 3) and leaves the
        // complex pole pair alone, which makes 2 sections.
        EXPECT_EQ(associationOf(host), (std::vector<int>{0, 3}));
        EXPECT_EQ(host.countFiltersNeeded(zeros.data(), poles.data(), 2, 4), 2);
        host.associatePolesAndZerosEC(zeros.data(), poles.data(), 2, 4);
        // The other mode puts the zero pair over the complex pole pair (indices 1 and 2), which
        // leaves two lone real poles and makes 3 sections.
        EXPECT_EQ(associationOf(host), (std::vector<int>{1, 2}));
        EXPECT_EQ(host.countFiltersNeeded(zeros.data(), poles.data(), 2, 4), 3);
    }
    {
        // Equal-kind pairing of real zeros: two real zeros share a complex pair, the last one
        // takes a real pole.
        Roots zeros({{-1, 0}, {-2, 0}, {-3, 0}});
        Roots poles({{-1, 1}, {-1, -1}, {-5, 0}});
        host.associatePolesAndZerosEC(zeros.data(), poles.data(), 3, 3);
        // Zeros -1 and -2 go over the pole pair -1 ± j, and zero -3 goes over pole -5, which makes
        // 2 sections.
        EXPECT_EQ(associationOf(host), (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(host.countFiltersNeeded(zeros.data(), poles.data(), 3, 3), 2);
    }
}

TEST(FilterFactorizer, ComplexZeroPairsWithEqualRealPartsKeepTheirOwnConjugates)
{
    // The partner of a complex zero is its conjugate, not the last zero with the same real
    // part: the second pair must not be mixed into the first section.
    BareHost host;
    Roots zeros({{-1, 2}, {-1, -2}, {-1, 3}, {-1, -3}});
    Roots poles({{-1.5, 0}, {-2.5, 0}, {-3.5, 0}, {-4.5, 0}});
    host.associatePolesAndZerosFF(zeros.data(), poles.data(), 4, 4);
    EXPECT_EQ(associationOf(host), (std::vector<int>{0, 1, 2, 3}));
    const int count = host.countFiltersNeeded(zeros.data(), poles.data(), 4, 4);
    ASSERT_EQ(count, 2);
    Polynomial** nums = nullptr;
    Polynomial** dens = nullptr;
    host.createPoleAndZeroPolynomials(nums, dens, zeros.data(), poles.data(), 4, 4, count);
    // -1 ± 2j gives s^2 + 2s + 5 and -1 ± 3j gives s^2 + 2s + 10. Mixing -1 + 2j with -1 - 3j
    // would give complex coefficients.
    EXPECT_EQ(coefficientsOf(*nums[0]), (std::vector<double>{5, 2, 1}));
    EXPECT_EQ(coefficientsOf(*nums[1]), (std::vector<double>{10, 2, 1}));
    releaseSectionPolynomials(nums, dens, count);
}

TEST(FilterFactorizer, DegreesAndSpecialRoots)
{
    std::srand(1);
    // A zero at s = 0 is real and comes first: its section's numerator is s before the gain step.
    PolyModel<2> highPass(48000.0, {0.0, 1.0}, {2.0, 3.0, 1.0});
    ASSERT_EQ(highPass.filterCount, 2);
    EXPECT_EQ(highPass.association[0], 0);
    EXPECT_EQ(highPass.numerator->degree, 1);

    // A zero top coefficient lowers the degree before the roots are sought.
    ToyFive toy(96000.0, 1.0, 0.5, 0.1, 0.1);
    EXPECT_EQ(toy.associationCount, 3) << "a numerator of degree 3 in a model of order 5";
    // The top numerator coefficient of s^5 is zero, so the numerator has degree 4 and gets four
    // association entries.
    PolyModel<5> lowered(96000.0, {1.0, 2.0, 3.0, 4.0, 5.0, 0.0}, {1.0, 5.0, 10.0, 10.0, 5.0, 1.0});
    EXPECT_EQ(lowered.associationCount, 4);
}

TEST(FilterFactorizer, EdgeModelsGiveFiniteCascades)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::vector<double> num;
        std::vector<double> den;
        int sections;
    };
    // Each case gives numerator and denominator in ascending powers of s and the expected section
    // count. The count is 0 when there is nothing to factor or the search fails on a NaN.
    const std::vector<Case> cases = {
        {"complex pole pair with no zero (gain estimate 0)", {1.0}, {1.0, 0.2, 1.0}, 1},
        {"complex pole pair with one zero", {1.0, 1.0}, {1.0, 0.2, 1.0, 0.0}, 1},
        {"pole at s = 0 (gain estimate not finite)", {1.0, 1.0}, {0.0, 1.0, 1.0}, 2},
        {"negative gain left over", {-3.0, 0.0, 0.0}, {2.0, 3.0, 1.0}, 2},
        {"right-half-plane pole, negative ratio", {1.0, -1.0}, {-1.0, 0.5, 1.0}, 2},
        {"more zeros than poles: unpaired zeros", {6.0, 5.0, 1.0}, {1.0, 1.0}, 1},
        {"complex zero pair over one pole", {5.0, 2.0, 1.0}, {1.0, 1.0}, 1},
        {"denominator of degree 0", {1.0, 1.0}, {2.0}, 0},
        {"all-zero model", {0.0}, {0.0}, 0},
        {"zero numerator", {0.0, 0.0}, {1.0, 1.0}, 1},
        {"NaN coefficient", {1.0, nan}, {1.0, 1.0, 1.0}, 0},
    };
    const std::vector<double> in = noise(500, 6);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::srand(1);
        // A rate of 10 Hz gives K = 20, which keeps the sections' digital coefficients of moderate
        // size for these small integer models.
        PolyModel<3> model(10.0, c.num, c.den);
        EXPECT_EQ(model.filterCount, c.sections);
        ASSERT_TRUE(cascadeIsFinite(model.filters, model.filterCount));
        for (double x : in)
            ASSERT_TRUE(std::isfinite(runCascade(model.filters, model.filterCount, x)));
    }

    // A degree-0 denominator leaves an empty cascade: the signal passes unchanged.
    PolyModel<2> constant(48000.0, {3.0}, {2.0});
    EXPECT_EQ(constant.filterCount, 0);
    EXPECT_EQ(runCascade(constant.filters, constant.filterCount, 0.25), 0.25);
}

TEST(FilterFactorizer, NegativeGainIsCarriedExactly)
{
    // H(s) = -3 / (s^2 + 3s + 2): DC gain -1.5, reached by the digital cascade too.
    std::srand(1);
    PolyModel<2> model(1000.0, {-3.0}, {2.0, 3.0, 1.0});
    double y = 0.0;
    // The poles are at -1 and -2 rad/s. 20000 steps at 1000 Hz are 20 s, so the slowest term has
    // decayed to about e^-20, roughly 2e-9, well inside 1e-6.
    for (int i = 0; i < 20000; ++i)
        y = runCascade(model.filters, model.filterCount, 1.0);
    EXPECT_NEAR(y, -1.5, 1e-6);
}

TEST(FilterFactorizer, UpdateAndExchangeProtocol)
{
    std::srand(1);
    ToyFive toy(96000.0, 1.0, 0.5, 0.1, 0.1);
    BaseFilter** first = toy.filters;
    EXPECT_EQ(toy.newFilters, nullptr);
    EXPECT_EQ(toy.oldFilters, nullptr);
    // With no request, nothing is built and the live cascade stays.
    EXPECT_FALSE(toy.applyPendingUpdate()) << "nothing requested";
    EXPECT_EQ(toy.filters, first);

    toy.setSettings(0.5, 0.1, 0.12);
    toy.setSettings(0.5, 0.1, 0.15); // two requests, one update from the latest coefficients
    EXPECT_TRUE(toy.applyPendingUpdate());
    EXPECT_FALSE(toy.changed);
    EXPECT_NE(toy.filters, first);
    // After the exchange, the spare slot and oldFilters both name the cascade that was live. Its
    // count, 3, is kept in newFilterCount.
    EXPECT_EQ(toy.newFilters, first) << "the spare slot holds the retired cascade";
    EXPECT_EQ(toy.oldFilters, first);
    EXPECT_EQ(toy.newFilterCount, 3);
    EXPECT_LT(responseError(toy), 2e-4);
    EXPECT_FALSE(toy.applyPendingUpdate());

    BaseFilter** second = toy.filters;
    // A rate change also leads to a rebuild at the next applyPendingUpdate, which is seen when the
    // previous cascade moves into the spare slot.
    toy.setSampleRate(192000.0);
    toy.applyPendingUpdate();
    EXPECT_EQ(toy.newFilters, second);
    EXPECT_LT(responseError(toy), 2e-4);

    // The update on its own leaves the live cascade and the flag alone.
    toy.setSettings(0.2, 0.2, 0.2);
    BaseFilter** live = toy.filters;
    // Builds into the spare slot without exchanging: oldFilters names the live cascade and
    // newFilters the new one.
    toy.updateFactorization();
    EXPECT_EQ(toy.filters, live);
    EXPECT_TRUE(toy.changed);
    EXPECT_EQ(toy.oldFilters, live);
    EXPECT_NE(toy.newFilters, live);
}

TEST(FilterFactorizer, FailedSearchKeepsTheLiveCascade)
{
    std::srand(1);
    PolyModel<3> model(1000.0, {1.0, 0.5}, {1.0, 2.0, 2.0, 1.0});
    PolyModel<3> twin(1000.0, {1.0, 0.5}, {1.0, 2.0, 2.0, 1.0});
    const std::vector<double> in = noise(400, 2);
    for (int i = 0; i < 200; ++i)
    {
        runCascade(model.filters, model.filterCount, in[i]);
        runCascade(twin.filters, twin.filterCount, in[i]);
    }

    BaseFilter** live = model.filters;
    // PolyModel<3> copies only four denominator entries, so the 7.0 is dropped. The NaN in the
    // numerator is what makes the root search fail.
    model.set({1.0, std::numeric_limits<double>::quiet_NaN()}, {1.0, 2.0, 2.0, 1.0, 7.0});
    EXPECT_TRUE(model.applyPendingUpdate());
    // After the failure the live cascade is still used and the spare slot is empty. The output
    // then continues bit for bit like the twin's.
    EXPECT_EQ(model.filters, live);
    EXPECT_EQ(model.newFilters, nullptr);
    for (int i = 200; i < 400; ++i)
        EXPECT_EQ(runCascade(model.filters, model.filterCount, in[i]), runCascade(twin.filters, twin.filterCount, in[i]));

    // The same through updateFactorization and an exchange made by hand.
    model.set({1.0, std::numeric_limits<double>::quiet_NaN()}, {1.0, 2.0, 2.0, 1.0});
    model.updateFactorization();
    // After a failed updateFactorization the spare slot must name the live cascade, so the usual
    // exchange done by hand puts the same cascade back.
    BaseFilter** spare = model.newFilters;
    model.filters = spare;
    model.filterCount = model.newFilterCount;
    model.newFilters = model.oldFilters;
    model.newFilterCount = model.oldFilterCount;
    EXPECT_EQ(model.filters, live);

    // A later good update works as usual (and the destructor frees everything once).
    model.set({1.0, 0.25}, {1.0, 2.0, 2.0, 1.0});
    model.applyPendingUpdate();
    EXPECT_NE(model.filters, live);
}

namespace
{
// A model whose numerator array raises the change flag when it is read, as a setter on the
// parameter thread would while the audio thread re-factorises.
class RacingModel;

// Stands in for analogNum. Its first read after raiseWhileRead is set raises the owner's changed
// flag, and only that first read.
struct RacingArray
{
    RacingModel* owner;
    double values[3];
    double operator[](int k) const;
};

// Supplies the members the factorizer reads (order, sampleRate, analogDen, analogNum) without a
// FilterWrapper. The numerator is read through RacingArray::operator[].
class RacingModel : public FilterFactorizer<RacingModel>
{
public:
    int order = 2;
    double sampleRate = 48000.0;
    double analogDen[3] = {1.0, 3e-4, 2e-8};
    RacingArray analogNum{this, {1.0, 1e-4, 0.0}};
    mutable bool raiseWhileRead = false;

    // Factorises with raiseWhileRead still false, so construction itself raises no request.
    RacingModel() { factorize(); }
};

double RacingArray::operator[](int k) const
{
    if (owner->raiseWhileRead)
    {
        owner->raiseWhileRead = false;
        owner->changed = true;
    }
    return values[k];
}
} // namespace

TEST(FilterFactorizer, ARequestRaisedDuringAnUpdateIsServedNext)
{
    RacingModel model;
    model.changed = true;
    model.raiseWhileRead = true;
    // The update must lower changed before it reads the coefficients. Otherwise it would wipe out
    // the request raised during the read, and the second call would find nothing to do.
    EXPECT_TRUE(model.applyPendingUpdate());
    EXPECT_TRUE(model.changed) << "the request raised while the coefficients were read stays raised";
    EXPECT_TRUE(model.applyPendingUpdate());
    EXPECT_FALSE(model.changed);
}

TEST(FilterFactorizer, StateModeTwoClearsAndOtherModesCarryTheState)
{
    const std::vector<double> in = noise(600, 12);
    for (int stateMode : {0, 2})
    {
        SCOPED_TRACE("stateMode " + std::to_string(stateMode));
        std::srand(1);
        ToyFive toy(96000.0, 1.0, 0.5, 0.1, 0.1, 1, stateMode);
        for (int i = 0; i < 300; ++i)
            runCascade(toy.filters, toy.filterCount, in[i]);
        toy.setSettings(0.5, 0.1, 0.1); // same structure, same coefficients
        // The rebuild has the same structure and the same coefficients. The retired cascade stays
        // readable at oldFilters, so the new histories x[1..2] and y[1..2] can be compared with
        // it.
        toy.applyPendingUpdate();
        for (int s = 0; s < toy.filterCount; ++s)
        {
            const BaseFilter& now = *toy.filters[s];
            const BaseFilter& before = *toy.oldFilters[s];
            for (int k = 1; k <= 2; ++k)
            {
                if (stateMode == 2)
                {
                    EXPECT_EQ(now.x[k], 0.0);
                    EXPECT_EQ(now.y[k], 0.0);
                }
                else
                {
                    EXPECT_EQ(now.x[k], before.x[k]);
                    EXPECT_EQ(now.y[k], before.y[k]);
                }
            }
        }
    }
}

TEST(FilterFactorizer, StructureChangeContinuesTheOutput)
{
    // Moving the low-pass damping across critical damping turns a complex pole pair into two
    // real poles (sections [1, 2, 2] become [1, 2, 1, 1]) while the response hardly changes: the
    // output right after the update must continue the old cascade's, which clearing the
    // histories would not.
    const std::vector<double> in = noise(2000, 21);
    double jump[2] = {0.0, 0.0};
    for (int stateMode : {0, 2})
    {
        std::srand(1);
        // Worked value: sqrt(10e-3 / 100e-9) = sqrt(1e5) ≈ 316.23, so (632.46 - 50) / 2000 ≈
        // 0.2912. The settings 0.2892 and 0.2932 lie on either side of it.
        const double critical = (2.0 * std::sqrt(10e-3 / 100e-9) - 50.0) / 2000.0;
        ToyFive toy(96000.0, 1.0, 0.5, 0.1, critical - 0.002, 1, stateMode);
        std::srand(1);
        // The reference keeps the old setting. Because the response barely changes, its output is
        // what a continuing cascade should produce.
        ToyFive reference(96000.0, 1.0, 0.5, 0.1, critical - 0.002);
        ASSERT_EQ(ordersOf(toy.filters, toy.filterCount), (std::vector<int>{1, 2, 2}));
        for (int i = 0; i < 1000; ++i)
        {
            runCascade(toy.filters, toy.filterCount, in[i]);
            runCascade(reference.filters, reference.filterCount, in[i]);
        }
        toy.setSettings(0.5, 0.1, critical + 0.002);
        toy.applyPendingUpdate();
        ASSERT_EQ(toy.filterCount, 4);
        double worst = 0.0;
        double largest = 0.0;
        for (int i = 1000; i < 1010; ++i)
        {
            const double expected = runCascade(reference.filters, reference.filterCount, in[i]);
            worst = std::max(worst, std::fabs(runCascade(toy.filters, toy.filterCount, in[i]) - expected));
            largest = std::max(largest, std::fabs(expected));
        }
        // Index 0 holds stateMode 0, which carries the state, and index 1 holds stateMode 2, which
        // clears it.
        jump[stateMode == 0 ? 0 : 1] = worst / largest;
    }
    EXPECT_LT(jump[0], 0.02);
    EXPECT_GT(jump[1], 0.1);
}

namespace
{
// Analogue first-order factors (numerator, denominator) with distinct real poles.
struct Factor
{
    std::vector<double> num;
    std::vector<double> den;
};

// Each factor is (s + zero)/(s + pole). factorB's numerator s - 2000 puts its zero in the right
// half plane.
const Factor factorA{{300.0, 1.0}, {1000.0, 1.0}};
const Factor factorB{{-2000.0, 1.0}, {3000.0, 1.0}};
const Factor factorC{{50.0, 1.0}, {7000.0, 1.0}};
const Factor factorD{{9000.0, 1.0}, {12000.0, 1.0}};
const Factor factorE{{100.0, 1.0}, {20000.0, 1.0}};

using Grouping = std::vector<std::vector<Factor>>;

// Multiplies the factors' analogue polynomials. Two factors make a BiquadraticFilter and one makes
// a BilinearFilterExtended, digitised and normalised at fs. The caller owns the section.
BaseFilter* sectionOf(const std::vector<Factor>& factors, double fs)
{
    std::vector<double> num{1.0};
    std::vector<double> den{1.0};
    for (const Factor& f : factors)
    {
        num = eg2test::multiply(num, f.num);
        den = eg2test::multiply(den, f.den);
    }
    BaseFilter* section = factors.size() == 2 ? static_cast<BaseFilter*>(new BiquadraticFilter())
                                              : static_cast<BaseFilter*>(new BilinearFilterExtended());
    for (int k = 0; k <= section->order; ++k)
    {
        section->analogNum[k] = num[k];
        section->analogDen[k] = den[k];
    }
    transformSectionToDigital(*section, true, fs);
    return section;
}

// Returns a new array of new sections, in the order given. The caller owns both.
BaseFilter** cascadeOf(const Grouping& sections, double fs)
{
    BaseFilter** cascade = new BaseFilter*[sections.size()];
    int s = 0;
    for (const auto& factors : sections)
        cascade[s++] = sectionOf(factors, fs);
    return cascade;
}

struct Transition
{
    const char* name;
    Grouping oldCascade;
    Grouping newCascade;
    std::vector<int> ordersAfter;
    // ordersAfter are the orders found in newFilters after transferState, which may reorder the
    // new sections.
    bool continues; // the new cascade realises the old one's function and takes its whole state
};
} // namespace

TEST(FilterFactorizer, StateTransferForEveryOrderTransition)
{
    const double fs = 48000.0;
    const std::vector<double> in = noise(300, 33);
    const std::vector<Transition> transitions = {
        {"[1] -> [1]", {{factorA}}, {{factorA}}, {1}, true},
        {"[2, 1] -> [2, 1]", {{factorA, factorB}, {factorC}}, {{factorA, factorB}, {factorC}}, {2, 1}, true},
        {"[1, 1, 1] -> [2, 1]: merge", {{factorA}, {factorB}, {factorC}}, {{factorA, factorB}, {factorC}}, {2, 1}, true},
        {"[2, 1] -> [1, 1, 1]: split", {{factorA, factorB}, {factorC}}, {{factorA}, {factorB}, {factorC}}, {1, 1, 1}, true},
        {"[1, 2] -> [2, 1]: swap", {{factorA}, {factorB, factorC}}, {{factorB, factorC}, {factorA}}, {1, 2}, true},
        {"[2, 2] -> [1, 2, 1]: split apart, moved together",
         {{factorA, factorB}, {factorC, factorD}},
         {{factorA}, {factorC, factorD}, {factorB}},
         {1, 1, 2},
         true},
        {"[1, 1, 2, 1] -> [2, 1, 1, 1]: merge and split",
         {{factorA}, {factorB}, {factorC, factorD}, {factorE}},
         {{factorA, factorB}, {factorC}, {factorD}, {factorE}},
         {2, 1, 1, 1},
         true},
        {"[1, 2, 2] -> [2, 2, 1]: second-order sections are not swapped, the walk ends in the old order",
         {{factorA}, {factorB, factorC}, {factorD, factorE}},
         {{factorB, factorC}, {factorD, factorE}, {factorA}},
         {1, 2, 2},
         true},
        {"[2, 1] -> [1, 2]: no split, first section cleared", {{factorA, factorB}, {factorC}}, {{factorC}, {factorA, factorB}}, {1, 2}, false},
        {"[1] -> [2]: nothing to merge with", {{factorA}}, {{factorA, factorB}}, {2}, false},
        {"[2] -> []", {{factorA, factorB}}, {}, {}, false},
    };
    for (const Transition& t : transitions)
    {
        SCOPED_TRACE(t.name);
        BareHost host;
        host.filterCount = static_cast<int>(t.oldCascade.size());
        host.filters = cascadeOf(t.oldCascade, fs);
        host.newFilterCount = static_cast<int>(t.newCascade.size());
        host.newFilters = cascadeOf(t.newCascade, fs);
        for (int i = 0; i < 150; ++i)
            runCascade(host.filters, host.filterCount, in[i]);

        host.transferState();
        // In "[2, 2] -> [1, 2, 1]" the new sections end up as {1, 1, 2}, so the check runs after
        // transferState has moved them.
        ASSERT_EQ(ordersOf(host.newFilters, host.newFilterCount), t.ordersAfter);
        if (!t.continues)
            continue;
        double worst = 0.0;
        double largest = 0.0;
        for (int i = 150; i < 300; ++i)
        {
            const double expected = runCascade(host.filters, host.filterCount, in[i]);
            worst = std::max(worst, std::fabs(runCascade(host.newFilters, host.newFilterCount, in[i]) - expected));
            largest = std::max(largest, std::fabs(expected));
        }
        // After the transfer, the new cascade must follow the old one within 1e-9 of its largest
        // output for 150 further samples.
        EXPECT_LT(worst, 1e-9 * largest);
    }
}

TEST(FilterFactorizer, StateTransferPlacesTheHistories)
{
    const double fs = 48000.0;
    const std::vector<double> in = noise(100, 3);
    auto prepare = [&](BareHost& host, const Grouping& oldCascade, const Grouping& newCascade) {
        host.filterCount = static_cast<int>(oldCascade.size());
        host.filters = cascadeOf(oldCascade, fs);
        host.newFilterCount = static_cast<int>(newCascade.size());
        host.newFilters = cascadeOf(newCascade, fs);
        for (double x : in)
            runCascade(host.filters, host.filterCount, x);
    };
    auto sameHistory = [](const BaseFilter& a, const BaseFilter& b) {
        return a.x[1] == b.x[1] && a.x[2] == b.x[2] && a.y[1] == b.y[1] && a.y[2] == b.y[2];
    };
    {
        BareHost host;
        prepare(host, {{factorA}, {factorB}, {factorC}}, {{factorA, factorB}, {factorC}});
        host.transferState();
        const BaseFilter& merged = *host.newFilters[0];
        // The merged section takes its input history from the first old section and its output
        // history from the second. The third section's histories are copied as they are.
        EXPECT_EQ(merged.x[1], host.filters[0]->x[1]);
        EXPECT_EQ(merged.x[2], host.filters[0]->x[2]);
        EXPECT_EQ(merged.y[1], host.filters[1]->y[1]);
        EXPECT_EQ(merged.y[2], host.filters[1]->y[2]);
        EXPECT_TRUE(sameHistory(*host.newFilters[1], *host.filters[2]));
    }
    {
        BareHost host;
        prepare(host, {{factorA, factorB}, {factorC}}, {{factorC}, {factorA, factorB}});
        host.transferState();
        // Without a split to rebuild from, the first new section starts from zero, and the second
        // takes all of the old first section's history.
        EXPECT_EQ(host.newFilters[0]->x[1], 0.0);
        EXPECT_EQ(host.newFilters[0]->y[1], 0.0);
        EXPECT_TRUE(sameHistory(*host.newFilters[1], *host.filters[0]));
    }
    {
        BareHost host;
        prepare(host, {{factorA}, {factorB, factorC}}, {{factorB, factorC}, {factorA}});
        BaseFilter* first = host.newFilters[1];
        host.transferState();
        // The second-order section is moved to the front, and each section keeps the history of
        // the old section it realises.
        EXPECT_EQ(host.newFilters[0], first) << "the sections were swapped";
        EXPECT_TRUE(sameHistory(*host.newFilters[0], *host.filters[0]));
        EXPECT_TRUE(sameHistory(*host.newFilters[1], *host.filters[1]));
    }
}

TEST(FilterFactorizer, SingularSplitFallsBackToClearedHistories)
{
    // The second half's zero sits exactly on the first half's pole: the signal between them
    // cannot be recovered from the output.
    const double fs = 48000.0;
    BareHost host;
    host.filterCount = 1;
    host.filters = cascadeOf({{factorA, factorB}}, fs);
    host.newFilterCount = 2;
    // The second half has its zero at s = -1000, which is factorA's pole, so every new history
    // must end up cleared.
    host.newFilters = cascadeOf({{factorA}, {Factor{{1000.0, 1.0}, {3000.0, 1.0}}}}, fs);
    const std::vector<double> in = noise(50, 9);
    for (double x : in)
        runCascade(host.filters, host.filterCount, x);
    host.transferState();
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k <= 2; ++k)
        {
            EXPECT_EQ(host.newFilters[s]->x[k], 0.0);
            EXPECT_EQ(host.newFilters[s]->y[k], 0.0);
        }
}
