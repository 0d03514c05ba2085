// The dewarpers of the dsp library read the fitted grids exactly as the generator that fitted them rebuilds
// a section: for every kind, random sections in and beyond each grid's domain come out of
// dewarpBiquadraticCoefficients with the coefficients the generator's reference correction
// (dewarpfit::dewarpSection, measure + multilinear lookup + rebuild) gives them. A table read as a value
// where it holds a factor, a swapped axis or a wrong level scale would show here at once.

#include "dsp/DewarperGridData.h"
#include "dsp/Dewarping.h"

#include "tools/dewarp/DewarpFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

namespace Data = DewarperGridData;
using dewarpfit::Kind;

constexpr float kRate = 44100.0f;

std::vector<double> axis(const double* knots, int count)
{
    return std::vector<double>(knots, knots + count);
}

// The dsp library's tables as the generator's GridTables, on the dsp library's own axes.
dewarpfit::GridTables dspTables(Kind kind)
{
    struct KindTables
    {
        const double* frequencyFactor;
        const double* zeroDamping;
        const double* dampingFactor;
        const double* frequencyAxis;
        int frequencyKnots;
        const double* dampingAxis;
        int dampingKnots;
    };
    // In the order of dewarpfit::Kind.
    const KindTables all[dewarpfit::kindCount] = {
        {Data::hpfFrequency, nullptr, Data::hpfDamping, Data::frequencyAxisFine, Data::kFrequencyKnotsFine,
         Data::hpfDampingAxis, Data::kHPFDampingKnots},
        {Data::lpfFrequency, Data::lpfZeroDamping, Data::lpfDamping, Data::frequencyAxisFine,
         Data::kFrequencyKnotsFine, Data::lpfDampingAxis, Data::kLPFDampingKnots},
        {Data::bpfFrequency, Data::bpfZeroDamping, Data::bpfDamping, Data::frequencyAxis, Data::kFrequencyKnots,
         Data::dampingAxis, Data::kDampingKnots},
        {Data::bsfFrequency, Data::bsfZeroDamping, Data::bsfDamping, Data::frequencyAxis, Data::kFrequencyKnots,
         Data::dampingAxis, Data::kDampingKnots},
        {Data::peakFrequency, Data::peakZeroDamping, Data::peakDamping, Data::frequencyAxis, Data::kFrequencyKnots,
         Data::peakDampingAxis, Data::kPeakDampingKnots},
        {Data::other1Frequency, Data::other1ZeroDamping, Data::other1Damping, Data::frequencyAxis,
         Data::kFrequencyKnots, Data::dampingAxis, Data::kDampingKnots},
        {Data::other2Frequency, Data::other2ZeroDamping, Data::other2Damping, Data::frequencyAxis,
         Data::kFrequencyKnots, Data::dampingAxis, Data::kDampingKnots},
    };
    const KindTables& k = all[static_cast<int>(kind)];
    dewarpfit::GridTables t;
    t.layout = dewarpfit::gridLayout(kind);
    t.layout.frequency = axis(k.frequencyAxis, k.frequencyKnots);
    t.layout.damping = axis(k.dampingAxis, k.dampingKnots);
    if (t.layout.level.size() > 1)
        t.layout.level = axis(Data::levelAxis, Data::kLevelKnots);
    if (kind == Kind::Peak)
        t.layout.zeroDamping = axis(Data::peakDampingAxis, Data::kPeakDampingKnots);
    t.frequencyFactor = k.frequencyFactor;
    t.zeroDamping = k.zeroDamping;
    t.dampingFactor = k.dampingFactor;
    return t;
}

} // namespace

TEST(DewarperGrids, AxesAreTheGeneratorsAxes)
{
    for (Kind kind : dewarpfit::allKinds)
    {
        const dewarpfit::GridLayout generator = dewarpfit::gridLayout(kind);
        const dewarpfit::GridLayout ours = dspTables(kind).layout;
        const std::vector<double>* pairs[][2] = {{&generator.frequency, &ours.frequency},
                                                 {&generator.level, &ours.level},
                                                 {&generator.zeroDamping, &ours.zeroDamping},
                                                 {&generator.damping, &ours.damping}};
        for (const auto& p : pairs)
        {
            ASSERT_EQ(p[0]->size(), p[1]->size()) << dewarpfit::kindName(kind);
            for (size_t i = 0; i < p[0]->size(); ++i)
                EXPECT_NEAR((*p[0])[i], (*p[1])[i], 1e-12) << dewarpfit::kindName(kind) << " knot " << i;
        }
    }
}

TEST(DewarperGrids, SectionsOfEveryKindAreCorrectedAsTheGeneratorRebuildsThem)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * unit(random); };
    const double fs = kRate;
    for (Kind kind : dewarpfit::allKinds)
    {
        const dewarpfit::GridTables tables = dspTables(kind);
        const dewarpfit::GridLayout& l = tables.layout;
        int corrected = 0;
        for (int n = 0; n < 500; ++n)
        {
            // Coordinates a little beyond every axis as well (the lookups extrapolate), f0 up to just below fs/2.
            dewarpfit::Cell cell;
            cell.u = uniform(-0.05, std::log10(1000.0 * 0.49) / 3.0);
            cell.q = uniform(l.damping.front() - 0.1, l.damping.back() + 0.1);
            cell.level = l.level.size() > 1 ? uniform(l.level.front() - 3.0, l.level.back() + 3.0) : 0.0;
            cell.z = l.zeroDamping.size() > 1 ? uniform(l.zeroDamping.front() - 0.1, l.zeroDamping.back() + 0.1) : 0.0;
            dewarpfit::Biquad section = dewarpfit::cellSection(kind, cell, fs);
            // Any gain (either sign), any scale of the whole section; peaking sections also with a negative zero
            // damping now and then (right-half-plane zeros).
            const double gain = std::pow(10.0, uniform(-1.0, 1.0)) * (unit(random) < 0.5 ? -1.0 : 1.0);
            const double scale = std::pow(10.0, uniform(-3.0, 3.0));
            if (kind == Kind::Peak && unit(random) < 0.2)
                section.num[1] = -section.num[1];
            for (int k = 0; k < 3; ++k)
            {
                section.num[k] *= gain * scale;
                section.den[k] *= scale;
            }
            SCOPED_TRACE(testing::Message() << dewarpfit::kindName(kind) << " u " << cell.u << " level " << cell.level
                                            << " z " << cell.z << " q " << cell.q);

            const dewarpfit::Biquad reference = dewarpfit::dewarpSection(section, tables, fs);
            double den[3], num[3];
            for (int k = 0; k < 3; ++k)
            {
                den[k] = section.den[k];
                num[k] = section.num[k];
            }
            dewarpBiquadraticCoefficients(den, num, kRate);

            // Both monic. The dewarpers measure the magnitude at fs/2 at a single-precision angular frequency,
            // which moves it (and so the numerator) by parts in 1e7 for sharp resonances close to fs/2.
            const double r = 1.0 / reference.den[2];
            for (int k = 0; k < 3; ++k)
            {
                const double d = reference.den[k] * r;
                const double b = reference.num[k] * r;
                EXPECT_NEAR(den[k], d, 1e-9 * std::fabs(d)) << "den " << k;
                EXPECT_NEAR(num[k], b, 1e-6 * std::fabs(b)) << "num " << k;
            }
            if (std::fabs(den[0] - section.den[0] / section.den[2]) > 1e-9 * std::fabs(den[0]))
                ++corrected;
        }
        // Most of the sections are corrected (peaking sections with damping or zero damping below 0.1 are not).
        EXPECT_GT(corrected, 400) << dewarpfit::kindName(kind);
    }
}
