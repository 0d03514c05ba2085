// Tests of the committed warping-correction grids: layout, the values they are known to hold,
// reproduction by the generator, smoothness, and the corrected sections against the plain
// bilinear transform.
#include "tools/dewarp/DewarpGridTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

using namespace dewarpfit;

namespace
{

constexpr double pi = 3.14159265358979323846;
constexpr double fs = 44100.0;

const std::array<GridTables, kindCount>& tables()
{
    static const std::array<GridTables, kindCount> t = committedGridTables();
    return t;
}

const GridTables& tablesOf(Kind kind)
{
    return tables()[static_cast<std::size_t>(kind)];
}

std::vector<Correction> committedTable(Kind kind)
{
    const GridTables& t = tablesOf(kind);
    std::vector<Correction> table;
    for (std::size_t i = 0; i < t.layout.cellCount(); ++i)
        table.push_back(t.at(i));
    return table;
}

// Knot index of a coordinate on an axis (exact knots only).
std::size_t knot(const std::vector<double>& axis, double value)
{
    for (std::size_t i = 0; i < axis.size(); ++i)
        if (std::abs(axis[i] - value) < 1e-9)
            return i;
    ADD_FAILURE() << "no knot at " << value;
    return 0;
}

Correction committedAt(Kind kind, double u, double level, double z, double q)
{
    const GridTables& t = tablesOf(kind);
    const GridLayout& l = t.layout;
    return t.at(l.index(knot(l.frequency, u), knot(l.level, level), knot(l.zeroDamping, z), knot(l.damping, q)));
}

double median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

double largest(const std::vector<double>& v)
{
    return *std::max_element(v.begin(), v.end());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Layout

TEST(DewarpGridLayout, TablesHoldTheAgreedNumberOfValues)
{
    struct Case
    {
        Kind kind;
        std::size_t perTable;
        int tables;
    };
    const Case cases[] = {{Kind::HPF, 1275, 2},  {Kind::LPF, 1581, 3},    {Kind::BPF, 286, 3},
                          {Kind::BSF, 7150, 3},  {Kind::Peak, 109850, 3}, {Kind::Other1, 7150, 3},
                          {Kind::Other2, 7150, 3}};
    std::size_t total = 0;
    for (const Case& c : cases)
    {
        const GridLayout l = gridLayout(c.kind);
        EXPECT_EQ(l.cellCount(), c.perTable) << kindName(c.kind);
        EXPECT_EQ(l.tableCount(), c.tables) << kindName(c.kind);
        total += l.cellCount() * std::size_t(l.tableCount());
    }
    EXPECT_EQ(total, 402051u);
    EXPECT_EQ(sizeof(DewarpGridData::peakFrequencyFactor) / sizeof(double), 109850u);
    EXPECT_EQ(sizeof(DewarpGridData::hpfDampingFactor) / sizeof(double), 1275u);
    EXPECT_EQ(sizeof(DewarpGridData::lpfZeroDamping) / sizeof(double), 1581u);
}

TEST(DewarpGridLayout, AxesHoldTheirKnotsExactly)
{
    using namespace DewarpGridData;
    // Each knot is the double nearest to its decimal value.
    for (int i = 0; i < 51; ++i)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%.2f", 0.02 * i);
        EXPECT_EQ(frequencyAxis51[i], std::strtod(text, nullptr)) << text;
    }
    EXPECT_EQ(frequencyAxis26[1], 0.04);
    EXPECT_EQ(frequencyAxis26[25], 1.0);
    EXPECT_EQ(levelAxis[0], -24.0);
    EXPECT_EQ(levelAxis[24], 24.0);
    EXPECT_EQ(hpfDampingAxis[24], 1.2);
    EXPECT_EQ(lpfDampingAxis[30], 1.5);
    EXPECT_EQ(lpfDampingAxis[3], 0.15);
    EXPECT_EQ(dampingAxis11[7], 0.7);
    EXPECT_EQ(peakAxis13[12], 1.2);
    for (Kind kind : allKinds)
    {
        const GridLayout l = gridLayout(kind);
        const double* u = l.frequency.size() == 51 ? frequencyAxis51 : frequencyAxis26;
        for (std::size_t i = 0; i < l.frequency.size(); ++i)
            EXPECT_NEAR(l.frequency[i], u[i], 1e-15);
    }
}

TEST(DewarpGridLayout, EveryValueIsFiniteAndEveryFactorPositive)
{
    for (const GridTables& t : tables())
        for (std::size_t i = 0; i < t.layout.cellCount(); ++i)
        {
            const Correction c = t.at(i);
            ASSERT_TRUE(std::isfinite(c.F) && std::isfinite(c.Z) && std::isfinite(c.D)) << kindName(t.layout.kind);
            ASSERT_GT(c.F, 0.0);
            ASSERT_GT(c.D, 0.0);
            ASSERT_GE(c.Z, 0.0);
        }
}

TEST(DewarpGridLookup, KnotsReturnEntriesAndLinesExtendBeyondTheEdges)
{
    const GridTables& t = tablesOf(Kind::Peak);
    const GridLayout& l = t.layout;
    const Correction atKnot = t.lookup(cellAt(l, 7, 3, 5, 9));
    EXPECT_EQ(atKnot.F, t.at(l.index(7, 3, 5, 9)).F);
    EXPECT_EQ(atKnot.D, t.at(l.index(7, 3, 5, 9)).D);

    // Halfway along the damping axis: the mean of the two entries.
    Cell half = cellAt(l, 7, 3, 5, 9);
    half.q += 0.05;
    EXPECT_NEAR(t.lookup(half).Z, 0.5 * (t.at(l.index(7, 3, 5, 9)).Z + t.at(l.index(7, 3, 5, 10)).Z), 1e-12);

    // Below the frequency axis: the line through the first two knots.
    const GridTables& h = tablesOf(Kind::HPF);
    Cell below = cellAt(h.layout, 0, 0, 0, 4);
    below.u = -0.02;
    const double f0 = h.at(h.layout.index(0, 0, 0, 4)).F, f1 = h.at(h.layout.index(1, 0, 0, 4)).F;
    EXPECT_NEAR(h.lookup(below).F, 2.0 * f0 - f1, 1e-12);
}

// ---------------------------------------------------------------------------------------------
// The values the grids are known to hold
//
// The original fit is unknown, so equality is not expected. Two measures, both required:
//  - the relative difference. Where the criterion determines a value well it is 0.5 %: that is
//    the spread that details of the criterion alone (frequency count, band edges) produce on these
//    cells. Edge cells of fast-changing regions get 1 %: there the pull towards the neighbours,
//    which keeps the grids smooth, moves a value the criterion barely sees (the low-pass damping
//    factor at u 0.9, q 0 changes the rms error by about 0.01 dB over that 1 %).
//  - the response: the known value put into our cell instead of ours changes the cell's rms dB
//    error by at most 0.03 dB and its largest dB error by at most 0.1 dB.
// Values that the first four decimals pin down are compared to those decimals.

TEST(DewarpGridKnownValues, ValuesAndTheirResponsesMatchTheKnownOnes)
{
    struct Case
    {
        const char* what;
        Kind kind;
        double u, level, q;
        char table; // 'F', 'Z' or 'D'
        double expected;
        double relative;
    };
    const Case cases[] = {
        {"HPF F at u 0, q 0", Kind::HPF, 0.0, 0.0, 0.0, 'F', 1.0000032, 1e-5},
        {"HPF F at u 0, q 1.2", Kind::HPF, 0.0, 0.0, 1.2, 'F', 0.99886, 5e-4},
        {"BPF F at u 0, q 0", Kind::BPF, 0.0, 0.0, 0.0, 'F', 1.0003, 5e-3},
        {"BPF Z at u 0, q 0", Kind::BPF, 0.0, 0.0, 0.0, 'Z', 22.574135, 5e-3},
        {"Other2 Z at u 0, q 0, -24 dB", Kind::Other2, 0.0, -24.0, 0.0, 'Z', 0.0631162, 5e-3},
        {"Other2 Z at u 0, q 0, 0 dB", Kind::Other2, 0.0, 0.0, 0.0, 'Z', 1.0000022, 1e-4},
        {"Other2 Z at u 0, q 0, +24 dB", Kind::Other2, 0.0, 24.0, 0.0, 'Z', 15.8459, 5e-3},
        {"LPF Z at u 0, q 0", Kind::LPF, 0.0, 0.0, 0.0, 'Z', 2.44, 5e-3},
        {"BPF F at u 0.8, q 0", Kind::BPF, 0.8, 0.0, 0.0, 'F', 1.2846, 5e-3},
        {"BPF D at u 1, q 0", Kind::BPF, 1.0, 0.0, 0.0, 'D', 24.948945, 5e-3},
        {"BPF Z at u 1, q 0", Kind::BPF, 1.0, 0.0, 0.0, 'Z', 1.1679, 1e-2},
        {"HPF D at u 0.9, q 0", Kind::HPF, 0.9, 0.0, 0.0, 'D', 34.935305, 5e-3},
        {"LPF D at u 0.9, q 0", Kind::LPF, 0.9, 0.0, 0.0, 'D', 27.2712, 1e-2},
        {"HPF F at u 1, q 1.2", Kind::HPF, 1.0, 0.0, 1.2, 'F', 0.14066366, 5e-3},
    };
    const FitSettings settings;
    for (const Case& c : cases)
    {
        const Cell cell{c.u, c.level, 0.0, c.q};
        const Correction ours = committedAt(c.kind, c.u, c.level, 0.0, c.q);
        Correction known = ours;
        double& replaced = c.table == 'F' ? known.F : c.table == 'Z' ? known.Z : known.D;
        const double got = replaced;
        replaced = c.expected;
        const CellFit oursFit = evaluateCell(c.kind, cell, ours, settings);
        const CellFit knownFit = evaluateCell(c.kind, cell, known, settings);
        std::printf("%-30s known %-11.8g ours %-11.8g (%+.3f %%); rms dB %.4f ours %.4f, max dB %.4f ours %.4f\n",
                    c.what, c.expected, got, 100.0 * (got / c.expected - 1.0), knownFit.rmsDb, oursFit.rmsDb,
                    knownFit.maxDb, oursFit.maxDb);
        EXPECT_NEAR(got / c.expected - 1.0, 0.0, c.relative) << c.what;
        EXPECT_NEAR(knownFit.rmsDb, oursFit.rmsDb, 0.03) << c.what;
        EXPECT_NEAR(knownFit.maxDb, oursFit.maxDb, 0.1) << c.what;
    }
}

TEST(DewarpGridKnownValues, HighPassFrequencyFactorIsOneToFourDecimalsAtTheBottomUpToDamping06)
{
    const GridLayout l = gridLayout(Kind::HPF);
    for (std::size_t iq = 0; l.damping[iq] <= 0.6 + 1e-9; ++iq)
        EXPECT_NEAR(committedAt(Kind::HPF, 0.0, 0.0, 0.0, l.damping[iq]).F, 1.0, 5e-5) << "q " << l.damping[iq];
}

// At the bottom of the frequency axis the peaking factors are known to lie in [0.98844, 1.00154]
// (F) and [0.99999997, 1.00698] (D). Ours spread a little wider (within 2 % of 1) in cells whose
// poles and zeros nearly cancel, where the criterion barely sees F and D: moving every one of our
// values into the known ranges changes no cell's rms dB error by more than 0.03 dB, the bound the
// single known values are held to.
TEST(DewarpGridKnownValues, PeakFactorsAtTheBottomMatchTheKnownRange)
{
    const GridTables& t = tablesOf(Kind::Peak);
    const GridLayout& l = t.layout;
    const FitSettings settings;
    double fLo = 1e9, fHi = 0.0, dLo = 1e9, dHi = 0.0, worstChange = 0.0;
    for (std::size_t il = 0; il < l.level.size(); ++il)
        for (std::size_t iz = 0; iz < l.zeroDamping.size(); ++iz)
            for (std::size_t iq = 0; iq < l.damping.size(); ++iq)
            {
                const Correction c = t.at(l.index(0, il, iz, iq));
                fLo = std::min(fLo, c.F);
                fHi = std::max(fHi, c.F);
                dLo = std::min(dLo, c.D);
                dHi = std::max(dHi, c.D);
                Correction inRange = c;
                inRange.F = std::clamp(c.F, 0.98844, 1.00154);
                inRange.D = std::clamp(c.D, 0.99999997, 1.00698);
                if (inRange.F == c.F && inRange.D == c.D)
                    continue;
                const Cell cell = cellAt(l, 0, il, iz, iq);
                worstChange = std::max(worstChange, std::abs(evaluateCell(Kind::Peak, cell, inRange, settings).rmsDb -
                                                             evaluateCell(Kind::Peak, cell, c, settings).rmsDb));
            }
    std::printf("Peak at u 0: F in [%.6f, %.6f], D in [%.8f, %.6f]; into the known ranges: rms changes <= %.4f dB\n",
                fLo, fHi, dLo, dHi, worstChange);
    EXPECT_GE(fLo, 0.98);
    EXPECT_LE(fHi, 1.02);
    EXPECT_GE(dLo, 0.98);
    EXPECT_LE(dHi, 1.02);
    EXPECT_LE(worstChange, 0.03);
}

// A flat peaking section (level 0, zero damping = damping = 1) is its own correction whatever F is,
// as long as Z = D: F is undetermined there. The values known for F (1.2767 at u 0.8, 3.6076 at
// u 0.88) are therefore compared by the response they give, which must be flat like ours.
TEST(DewarpGridKnownValues, FlatPeakStaysFlat)
{
    const GridLayout l = gridLayout(Kind::Peak);
    for (std::size_t iu = 0; iu < l.frequency.size(); ++iu)
    {
        const double u = l.frequency[iu];
        const Correction c = committedAt(Kind::Peak, u, 0.0, 0.5, 0.5);
        EXPECT_NEAR(c.Z, 1.0, 5e-5) << "u " << u;
        EXPECT_NEAR(c.D, 1.0, 5e-5) << "u " << u;
        if (u <= 0.76 + 1e-9 || u == 1.0)
        {
            EXPECT_NEAR(c.F, 1.0, 5e-5) << "u " << u;
        }
        const Cell cell{u, 0.0, 0.5, 0.5};
        EXPECT_LT(evaluateCell(Kind::Peak, cell, c, FitSettings()).maxDb, 0.001) << "u " << u;
    }
    for (const auto& known : {std::make_pair(0.8, 1.2767), std::make_pair(0.88, 3.6076)})
    {
        Correction c = committedAt(Kind::Peak, known.first, 0.0, 0.5, 0.5);
        c.F = known.second;
        EXPECT_LT(evaluateCell(Kind::Peak, Cell{known.first, 0.0, 0.5, 0.5}, c, FitSettings()).maxDb, 0.001);
    }
}

// Very broad band-pass sections at the bottom of the frequency axis: their lower pole lies near
// fs/10000, at the edge of what the criterion sees, and F and Z there mostly trade accuracy
// below fs/100 against each other. The known pair (F 0.7827, Z 29.22668), completed with its best
// D, must give the same response as ours from fs/100 up (within 0.02 dB), where the section is
// determined.
TEST(DewarpGridKnownValues, BroadBandPassAtTheBottomMatchesAboveOneHundredthOfTheRate)
{
    const Cell cell{0.0, 0.0, 0.0, 1.0};
    FitSettings upper;
    upper.lowest = 0.01;
    const Correction ours = committedAt(Kind::BPF, 0.0, 0.0, 0.0, 1.0);
    Correction known{0.7827, 29.22668, 1.0};
    // Golden-section search of ln D for the known pair.
    double a = std::log(0.5), b = std::log(3.0);
    const double g = 0.5 * (std::sqrt(5.0) - 1.0);
    auto rms = [&](double lnD) {
        known.D = std::exp(lnD);
        return evaluateCell(Kind::BPF, cell, known, upper).rmsDb;
    };
    for (int i = 0; i < 80; ++i)
    {
        const double c = b - g * (b - a), d = a + g * (b - a);
        if (rms(c) < rms(d))
            b = d;
        else
            a = c;
    }
    known.D = std::exp(0.5 * (a + b));
    const CellFit knownFit = evaluateCell(Kind::BPF, cell, known, upper);
    const CellFit oursFit = evaluateCell(Kind::BPF, cell, ours, upper);
    std::printf("BPF u 0, q 1 above fs/100: known (F %.4f Z %.4f D %.4f) max %.4f dB, ours (F %.4f Z %.4f D %.4f) "
                "max %.4f dB\n",
                known.F, known.Z, known.D, knownFit.maxDb, ours.F, ours.Z, ours.D, oursFit.maxDb);
    EXPECT_NEAR(knownFit.maxDb, oursFit.maxDb, 0.02);
    EXPECT_NEAR(knownFit.rmsDb, oursFit.rmsDb, 0.02);
}

// ---------------------------------------------------------------------------------------------
// Reproduction by the generator

// Every committed cell is a fixed point of the generator's last step: refitted from its own value,
// pulled by its committed neighbours (the previous frequency knot and the cells around it), it
// does not move.
TEST(DewarpGridRegeneration, SampledCellsAreFixedPointsOfTheCoupledFit)
{
    const FitSettings settings;
    std::mt19937_64 random(7);
    for (Kind kind : allKinds)
    {
        const GridLayout l = gridLayout(kind);
        const std::vector<Correction> table = committedTable(kind);
        const int samples = kind == Kind::Peak ? 24 : 8;
        for (int s = 0; s < samples; ++s)
        {
            const std::size_t iu = random() % l.frequency.size(), il = random() % l.level.size(),
                              iz = random() % l.zeroDamping.size(), iq = random() % l.damping.size();
            const std::size_t at = l.index(iu, il, iz, iq);
            const Correction previous = iu == 0 ? initialCorrection(kind, cellAt(l, 0, il, iz, iq), settings)
                                                : table[l.index(iu - 1, il, iz, iq)];
            const CellFit refit = refitCell(l, iu, il, iz, iq, table[at], previous, table, settings);
            EXPECT_LT(jumpBetween(refit.correction, table[at]), 2e-5)
                << kindName(kind) << " cell " << iu << "," << il << "," << iz << "," << iq << ": F "
                << table[at].F << " -> " << refit.correction.F << ", Z " << table[at].Z << " -> " << refit.correction.Z
                << ", D " << table[at].D << " -> " << refit.correction.D;
        }
    }
}

// The first frequency knots of two small grids, fitted from scratch, equal the committed ones.
TEST(DewarpGridRegeneration, FirstKnotsFittedFromScratchEqualTheCommittedOnes)
{
    const FitSettings settings;
    for (Kind kind : {Kind::HPF, Kind::BPF})
    {
        const GridLayout l = gridLayout(kind);
        const std::size_t knots = 3;
        const std::vector<CellFit> cells = fitGrid(l, settings, 2, nullptr, knots);
        const std::vector<Correction> table = committedTable(kind);
        for (std::size_t iu = 0; iu < knots; ++iu)
            for (std::size_t iq = 0; iq < l.damping.size(); ++iq)
            {
                const std::size_t at = l.index(iu, 0, 0, iq);
                EXPECT_LT(jumpBetween(cells[at].correction, table[at]), 2e-5)
                    << kindName(kind) << " u " << l.frequency[iu] << " q " << l.damping[iq];
            }
    }
}

// ---------------------------------------------------------------------------------------------
// Smoothness and the corrected sections

// Spikes (cells far from both neighbours along an axis while those agree) make the lookup between
// them useless. The fit leaves a few where two branches of corrections fit about equally well and
// neighbouring columns switch from one to the other at different frequencies (peaking sections
// near u 0.84); at most one cell in 1,000 may be one.
TEST(DewarpGridSmoothness, FewCellsStandOutFromNeighboursThatAgree)
{
    const FitSettings settings;
    for (Kind kind : allKinds)
    {
        const GridLayout l = gridLayout(kind);
        const std::size_t spikes = countSpikes(l, committedTable(kind), settings.spikeJump);
        std::printf("%-7s %zu spikes in %zu cells\n", kindName(kind), spikes, l.cellCount());
        EXPECT_LE(spikes * 1000, l.cellCount()) << kindName(kind);
    }
}

// Random sections inside each grid's domain: the corrected digital section follows the analogue
// one more closely than the plain bilinear transform, at the median and in the worst case.
TEST(DewarpGridProperty, CorrectionBeatsThePlainBilinearTransform)
{
    PropertyCheck check;
    check.sections = 400;
    check.seed = 20240611;
    std::printf("%-7s %11s %11s %11s %11s | %9s %9s %9s %9s\n", "kind", "worst pl", "worst co", "median pl",
                "median co", "rms wp", "rms wc", "rms mp", "rms mc");
    for (const GridTables& t : tables())
    {
        const std::vector<PropertySample> s = propertySamples(t, check);
        std::vector<double> wp, wc, rp, rc;
        for (const PropertySample& p : s)
        {
            wp.push_back(p.worstPlain);
            wc.push_back(p.worstCorrected);
            rp.push_back(p.rmsPlain);
            rc.push_back(p.rmsCorrected);
        }
        std::printf("%-7s %11.4f %11.4f %11.4f %11.4f | %9.4f %9.4f %9.4f %9.4f\n", kindName(t.layout.kind),
                    largest(wp), largest(wc), median(wp), median(wc), largest(rp), largest(rc), median(rp),
                    median(rc));
        const char* kind = kindName(t.layout.kind);
        EXPECT_LT(largest(wc), largest(wp)) << kind;
        EXPECT_LT(median(wc), median(wp)) << kind;
        EXPECT_LT(largest(rc), largest(rp)) << kind;
        EXPECT_LT(median(rc), median(rp)) << kind;
    }
}

// Resonant sections at 0.4 fs: with the correction their digital peak lands within 2 % of the
// analogue one; the plain transform pulls it below 0.9 of it. (Low-pass and high-pass sections this
// close to half the rate land 2 to 7 % off: their corrections change fast between frequency knots
// and their rebuilt forms have too few free terms to hold the peak.)
TEST(DewarpGridProperty, ResonanceAtFourTenthsOfTheRateKeepsItsFrequency)
{
    struct Case
    {
        Kind kind;
        double level, z, damping;
    };
    const Case cases[] = {{Kind::BPF, 0.0, 0.0, 0.2}, {Kind::Peak, 12.0, 0.2, 0.1}, {Kind::Peak, 12.0, 0.2, 0.2},
                          {Kind::Peak, 6.0, 0.3, 0.15}};
    const double f0 = 0.4 * fs;
    for (const Case& c : cases)
    {
        const Cell cell{std::log10(1000.0 * f0 / fs) / 3.0, c.level, c.z, std::log10(10.0 * c.damping) / 2.0};
        const Biquad analogue = cellSection(c.kind, cell, fs);
        const DigitalBiquad plain = bilinearTransform(analogue, fs);
        const DigitalBiquad corrected = bilinearTransform(dewarpSection(analogue, tablesOf(c.kind), fs), fs);
        // Frequency of the largest magnitude between 0.25 fs and 0.5 fs, to 1 Hz.
        auto peak = [&](auto magnitude) {
            double best = 0.0, where = 0.0;
            for (double f = 0.25 * fs; f < 0.5 * fs; f += 1.0)
                if (magnitude(f) > best)
                {
                    best = magnitude(f);
                    where = f;
                }
            return where;
        };
        const double analoguePeak = peak([&](double f) { return analogueMagnitude(analogue, 2.0 * pi * f); });
        const double correctedPeak = peak([&](double f) { return digitalMagnitude(corrected, f, fs); });
        const double plainPeak = peak([&](double f) { return digitalMagnitude(plain, f, fs); });
        EXPECT_NEAR(correctedPeak / analoguePeak, 1.0, 0.02) << kindName(c.kind) << " damping " << c.damping;
        EXPECT_LT(plainPeak / analoguePeak, 0.9) << kindName(c.kind) << " damping " << c.damping;
    }
}

TEST(DewarpSection, LowPassGainsNumeratorTermsWithTheNyquistMagnitudeOnTop)
{
    const double w = 2.0 * pi * 3000.0, G = 2.5;
    Biquad lowPass;
    lowPass.num[0] = G * w * w;
    lowPass.den[0] = w * w;
    lowPass.den[1] = 0.7 * w;
    lowPass.den[2] = 1.0;
    const Biquad d = dewarpSection(lowPass, tablesOf(Kind::LPF), fs);
    const double M = analogueMagnitude(lowPass, pi * fs) / G;
    EXPECT_NE(d.num[1], 0.0);
    EXPECT_NEAR(d.num[2], G * M, 1e-12 * G * M);
    EXPECT_NEAR(d.num[0] / d.den[0], G, 1e-12); // the gain at DC stays
}

TEST(DewarpSection, GainAndDenominatorScaleDoNotChangeTheDigitalResponseShape)
{
    const Cell cell{0.7, 6.0, 0.4, 0.3};
    const Biquad base = cellSection(Kind::Peak, cell, fs);
    Biquad scaled = base;
    for (int k = 0; k < 3; ++k)
    {
        scaled.num[k] *= -3.0 * 250.0;
        scaled.den[k] *= 250.0;
    }
    const DigitalBiquad a = bilinearTransform(dewarpSection(base, tablesOf(Kind::Peak), fs), fs);
    const DigitalBiquad b = bilinearTransform(dewarpSection(scaled, tablesOf(Kind::Peak), fs), fs);
    for (double f : {50.0, 1000.0, 9000.0, 17000.0})
        EXPECT_NEAR(digitalMagnitude(b, f, fs) / digitalMagnitude(a, f, fs), 3.0, 1e-9) << f;
}
