/*
 * Rewrites the analogue coefficients of first- and second-order filter sections in place, judged
 * against the sample rate. A second-order dewarper's dewarp passes its numerator shape and its own
 * dewarpParameters to dewarpSecondOrder, which reduces the section to measures (gain, numerator
 * scale and damping, damping, natural frequency), lets dewarpParameters scale them by factors
 * interpolated from the dewarper's tables, and rebuilds the section from them. Each dewarper
 * builds its tables from DewarpGridData when it is constructed and deletes them when it is
 * destroyed. The first-order dewarper uses fixed formulas and no tables. One const instance of
 * each dewarper is shared at namespace scope.
 */
#include "poweramp/filters/Dewarpers.h"

#include "data/dewarp/DewarpGridData.h"
#include "poweramp/filters/FilterSections.h"

#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793;
// These make the coordinate logarithms base 1000 and base 100.
constexpr double ln1000 = 6.907755278982137;
constexpr double ln100 = 4.605170185988092;

// Numerator shapes, by which coefficients of the numerator are not zero; each shape has its own
// rebuild.
enum class Shape
{
    BPF,    // s
    BSF,    // s^2 and 1
    HPF,    // s^2
    LPF,    // 1
    Other1, // s and 1
    Other2, // s^2 and s
    Peak    // s^2, s and 1
};

// Gives true for a count of zero. The rebuilds check their results with it before writing anything
// back.
bool allFinite(const double* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

using namespace DewarpGridData;

// The grid constructor takes both axes first and then both knot counts. The caller owns the grid.
DewarpGrid2D* grid(const double* frequencyAxis, int frequencyKnots, const double* dampingAxis, int dampingKnots,
                   const double* table)
{
    return new DewarpGrid2D(frequencyAxis, dampingAxis, frequencyKnots, dampingKnots, table);
}

// Band-stop, Other1 and Other2 tables: frequency, gain, damping.
DewarpGrid3D* gainGrid(const double* table)
{
    return new DewarpGrid3D(frequencyAxis26, levelAxis, dampingAxis11, 26, 25, 11, table);
}

// Peaking tables: frequency, gain, numerator damping, damping.
DewarpGrid4D* peakGrid(const double* table)
{
    return new DewarpGrid4D(frequencyAxis26, levelAxis, peakAxis13, peakAxis13, 26, 25, 13, 13, table);
}

// Measures the second-order section, hands the measures to `correct` (the dewarper's
// dewarpParameters) and rebuilds the section in `shape` from the corrected ones. The section is
// left as it was when it has no resonance to correct or the correction is not finite.
template <class Correct>
void dewarpSecondOrder(BiquadraticFilter& section, double fs, Shape shape, Correct correct)
{
    // Both arrays hold coefficients by power of s, with index 0 as the constant term. A zero
    // den[2] makes the quotients below infinite or NaN, and the test after them rejects those.
    double* den = section.analogDen;
    double* num = section.analogNum;
    const double top = den[2];
    // The monic section: D2 = 1.
    const double D0 = den[0] / top;
    const double D1 = den[1] / top;
    double N[3] = {num[0] / top, num[1] / top, num[2] / top};
    // Both D0 and D1 must be positive, so a section without damping is left unchanged.
    if (!(D0 > 0.0) || !(D1 > 0.0) || !allFinite(N, 3) || !std::isfinite(D0 + D1))
        return;
    if (N[0] == 0.0 && N[1] == 0.0 && N[2] == 0.0)
        return;

    // Natural frequency in rad/s. For example, D0 = 4e6 gives w0 = 2000.
    const double w0 = std::sqrt(D0);
    // Reference gain: at DC, else at high frequencies, else at the natural frequency.
    const double g = N[0] != 0.0 ? N[0] / D0 : (N[2] != 0.0 ? N[2] : N[1] / w0);
    const double u0 = N[0] / g;
    const double u1 = N[1] / g;
    const double u2 = N[2] / g;

    // Magnitude of the normalised analogue section at half the sample rate.
    const double W = pi * fs;
    // This is the magnitude of u(s)/D(s) at s = jW, where W = pi·fs is half the sample rate in
    // rad/s.
    const double hN = std::sqrt(((u0 - W * W * u2) * (u0 - W * W * u2) + (W * u1) * (W * u1)) /
                                ((D0 - W * W) * (D0 - W * W) + (W * D1) * (W * D1)));
    // With D1 = 400 and w0 = 2000, d = 0.2. The denominator is then s^2 + d·w0·s + w0^2.
    const double d = D1 / w0;

    // Shape by shape: a high-pass gets p = 1, a band-stop gets p = sqrt(u2), a peak gets p =
    // sqrt(u2) and q = u1/(p·w0), Other1 and Other2 get p = u1/w0, and a low-pass or band-pass
    // keeps p = q = 0.
    double p = 0.0;
    double q = 0.0;
    if (u2 != 0.0)
    {
        if (u1 == 0.0)
            p = u0 != 0.0 ? std::sqrt(u2) : 1.0;
        else if (u0 != 0.0)
        {
            p = std::sqrt(u2);
            q = u1 / (p * w0);
        }
        else
            p = u1 / w0;
    }
    else if (u1 != 0.0 && u0 != 0.0)
        p = u1 / w0;

    // The measures g, p, q, d and w0 are passed in that order.
    BiquadFilterParams params{g, p, q, d, w0};
    // After this call only frequency, numeratorDamping and damping are read back. g and hN come
    // from the measurement.
    correct(params, fs);
    const double w = params.frequency;
    const double gq = g * params.numeratorDamping * w * std::sqrt(hN);
    // The denominator is rebuilt monic in s^2, and the numerator starts as g·hN at s^2 for every
    // shape.
    double rebuilt[6] = {w * w, params.damping * w, 1.0, 0.0, 0.0, g * hN};
    // The shapes with a constant term get g·w^2, so their gain at DC stays g.
    switch (shape)
    {
    case Shape::HPF:
        break;
    case Shape::BPF:
    case Shape::Other2:
        rebuilt[4] = gq;
        break;
    case Shape::BSF:
    case Shape::LPF:
    case Shape::Other1:
    case Shape::Peak:
        rebuilt[3] = g * w * w;
        rebuilt[4] = gq;
        break;
    }
    // The rebuild is held locally, so a non-finite result leaves every coefficient as it was.
    if (!allFinite(rebuilt, 6))
        return;
    for (int k = 0; k < 3; ++k)
    {
        den[k] = rebuilt[k];
        num[k] = rebuilt[3 + k];
    }
}

// The lookups shared by the dewarpers that replace the numerator damping with their second table.
template <class Dewarper, class Lookup>
void correctFromThreeTables(const Dewarper& dewarper, BiquadFilterParams& params, Lookup lookup)
{
    // Frequency and damping are scaled by table factors, while the numerator damping is replaced
    // by the table's value.
    params.frequency *= lookup(*dewarper.frequencyTable);
    params.numeratorDamping = lookup(*dewarper.numeratorDampingTable);
    params.damping *= lookup(*dewarper.dampingTable);
}
} // namespace

// This equals log base 1000 of 1000·f0/fs, with f0 = w0/2pi. It is 0 at fs/1000 and 1 at fs. For
// 441 Hz at 44100 Hz it is 1/3, and at half the rate it is about 0.9.
double dewarpFrequencyCoordinate(double w0, double fs)
{
    return std::log(500.0 * w0 / (pi * fs)) / ln1000;
}

double dewarpDampingCoordinate(double damping)
{
    // This equals log base 100 of 10·damping. It is 0 at a damping of 0.1, 0.5 at 1, and 1 at 10.
    return std::log(10.0 * damping) / ln100;
}

double dewarpGainCoordinate(double numeratorScale, double decibelsPerDecade)
{
    // A scale of 10 gives 40 at 40 dB per decade, and a scale of 1 gives 0. A zero scale gives
    // minus infinity.
    return decibelsPerDecade * std::log10(numeratorScale);
}

void BilinearDewarper::dewarp(BilinearFilter& section, double fs) const
{
    double* den = section.analogDen;
    double* num = section.analogNum;
    const double D0 = den[0];
    const double D1 = den[1];
    // The section is D0 + D1·s over N0 + N1·s, and index 0 is the constant term.
    if (!(D0 > 0.0) || !(D1 > 0.0) || !std::isfinite(D0 + D1) || (num[0] == 0.0 && num[1] == 0.0))
        return;
    // A section with a negative gain is corrected as its positive counterpart: turning only N0
    // round (below) is meant for a zero in the right half-plane, and would make such a section's
    // zero look like one at the origin.
    const double sign = num[1] < 0.0 || (num[1] == 0.0 && num[0] < 0.0) ? -1.0 : 1.0;
    double N0 = sign * num[0];
    double N1 = sign * num[1];

    // Such a section is corrected as its mirror image, and the zero is put back where it was after
    // the rebuild.
    const bool rightHalfPlaneZero = N0 < 0.0;
    if (rightHalfPlaneZero)
        N0 = -N0;
    // G is the larger of the DC gain and the high-frequency gain, so after the division the larger
    // of the two is 1. For N = {2, 0.5} and D = {1, 1}, G = 2 and N becomes {1, 0.25}.
    const double G = N0 / D0 > N1 / D1 ? N0 / D0 : N1 / D1;
    N0 /= G;
    N1 /= G;
    const double W = pi * fs;
    const double hN = std::sqrt(((N1 * W) * (N1 * W) + N0 * N0) / ((D1 * W) * (D1 * W) + D0 * D0));
    // The floor keeps z finite, and its value passes through float rounding.
    if (std::fabs(N1) < 1e-8)
        N1 = static_cast<double>(1e-8f);
    // z is the zero's corner and c the pole's corner, both in rad/s. In the example above z = 4
    // and c = 1, so the falling branch is taken.
    const double z = N0 / N1;
    const double c = D0 / D1;

    double rebuilt[4];
    if (z < 1e-6)
    {
        // Zero at the origin: a high-pass whose corner moves down as it nears half the rate.
        const double m = std::fmax(0.75, 1.0 - static_cast<double>(0.075f) * c / W) * hN;
        // m is 0.9625·hN when c = W/2. The floor of 0.75 holds once c is at least W/0.075, about
        // 3.3·W.
        rebuilt[0] = c * m;
        rebuilt[1] = 1.0;
        rebuilt[2] = 0.0;
        rebuilt[3] = G * m;
    }
    else if (z < c)
    {
        // Gain rising towards high frequencies; the gain at DC stays.
        rebuilt[0] = z * hN * D0 / N0;
        rebuilt[1] = 1.0;
        rebuilt[2] = G * z * hN;
        rebuilt[3] = G * hN;
    }
    else
    {
        // Gain falling towards high frequencies.
        const double m = std::fmax(static_cast<double>(0.35f), 1.0 - static_cast<double>(0.13f) * c / W);
        // m is 0.87 when c = W. The floor of 0.35 holds once c is about 5·W or more.
        rebuilt[0] = c * m;
        rebuilt[1] = 1.0;
        // This keeps the DC gain at G·N0/D0, while the high-frequency gain becomes G·hN.
        rebuilt[2] = G * (N0 / D0) * c * m;
        rebuilt[3] = G * hN;
    }
    // The mirroring is undone before the sign, so both are restored in reverse order.
    if (rightHalfPlaneZero)
        rebuilt[2] = -rebuilt[2];
    // Only the numerator takes the sign, so the denominator stays positive.
    rebuilt[2] *= sign;
    rebuilt[3] *= sign;
    if (!allFinite(rebuilt, 4))
        return;
    den[0] = rebuilt[0];
    den[1] = rebuilt[1];
    num[0] = rebuilt[2];
    num[1] = rebuilt[3];
}

// There are three frequency-by-damping grids of 26 × 11 knots, owned by this dewarper and deleted
// by its destructor.
BPFDewarper::BPFDewarper()
    : frequencyTable(grid(frequencyAxis26, 26, dampingAxis11, 11, bpfFrequencyFactor)),
      numeratorDampingTable(grid(frequencyAxis26, 26, dampingAxis11, 11, bpfZeroDamping)),
      dampingTable(grid(frequencyAxis26, 26, dampingAxis11, 11, bpfDampingFactor))
{
}

BPFDewarper::~BPFDewarper()
{
    delete frequencyTable;
    delete numeratorDampingTable;
    delete dampingTable;
}

void BPFDewarper::dewarp(BiquadraticFilter& section, double fs) const
{
    dewarpSecondOrder(section, fs, Shape::BPF, [this](BiquadFilterParams& p, double rate) { dewarpParameters(p, rate); });
}

void BPFDewarper::dewarpParameters(BiquadFilterParams& params, double fs) const
{
    const double F = dewarpFrequencyCoordinate(params.frequency, fs);
    const double Dm = dewarpDampingCoordinate(params.damping);
    // All three tables are looked up at the same point (F, Dm).
    correctFromThreeTables(*this, params, [&](const DewarpGrid2D& t) { return t.interpolate(F, Dm); });
}

BSFDewarper::BSFDewarper()
    : frequencyTable(gainGrid(bsfFrequencyFactor)), numeratorDampingTable(gainGrid(bsfZeroDamping)),
      dampingTable(gainGrid(bsfDampingFactor))
{
}

BSFDewarper::~BSFDewarper()
{
    delete frequencyTable;
    delete numeratorDampingTable;
    delete dampingTable;
}

void BSFDewarper::dewarp(BiquadraticFilter& section, double fs) const
{
    dewarpSecondOrder(section, fs, Shape::BSF, [this](BiquadFilterParams& p, double rate) { dewarpParameters(p, rate); });
}

void BSFDewarper::dewarpParameters(BiquadFilterParams& params, double fs) const
{
    const double F = dewarpFrequencyCoordinate(params.frequency, fs);
    // Band-stop gains are placed at 40 dB per decade, while Other1 and Other2 use 20.
    const double G = dewarpGainCoordinate(params.numeratorScale, 40.0);
    const double Dm = dewarpDampingCoordinate(params.damping);
    correctFromThreeTables(*this, params, [&](const DewarpGrid3D& t) { return t.interpolate(F, G, Dm); });
}

// There are only two tables, of 51 × 25 knots. The high-pass rebuild does not read the numerator
// damping, which keeps the value dewarpSecondOrder measured.
HPFDewarper::HPFDewarper()
    : frequencyTable(grid(frequencyAxis51, 51, hpfDampingAxis, 25, hpfFrequencyFactor)),
      dampingTable(grid(frequencyAxis51, 51, hpfDampingAxis, 25, hpfDampingFactor))
{
}

HPFDewarper::~HPFDewarper()
{
    delete frequencyTable;
    delete dampingTable;
}

void HPFDewarper::dewarp(BiquadraticFilter& section, double fs) const
{
    dewarpSecondOrder(section, fs, Shape::HPF, [this](BiquadFilterParams& p, double rate) { dewarpParameters(p, rate); });
}

void HPFDewarper::dewarpParameters(BiquadFilterParams& params, double fs) const
{
    const double F = dewarpFrequencyCoordinate(params.frequency, fs);
    const double Dm = dewarpDampingCoordinate(params.damping);
    params.frequency *= frequencyTable->interpolate(F, Dm);
    params.damping *= dampingTable->interpolate(F, Dm);
}

// There are three grids of 51 frequency by 31 damping knots.
LPFDewarper::LPFDewarper()
    : frequencyTable(grid(frequencyAxis51, 51, lpfDampingAxis, 31, lpfFrequencyFactor)),
      numeratorDampingTable(grid(frequencyAxis51, 51, lpfDampingAxis, 31, lpfZeroDamping)),
      dampingTable(grid(frequencyAxis51, 51, lpfDampingAxis, 31, lpfDampingFactor))
{
}

LPFDewarper::~LPFDewarper()
{
    delete frequencyTable;
    delete numeratorDampingTable;
    delete dampingTable;
}

void LPFDewarper::dewarp(BiquadraticFilter& section, double fs) const
{
    dewarpSecondOrder(section, fs, Shape::LPF, [this](BiquadFilterParams& p, double rate) { dewarpParameters(p, rate); });
}

void LPFDewarper::dewarpParameters(BiquadFilterParams& params, double fs) const
{
    const double F = dewarpFrequencyCoordinate(params.frequency, fs);
    const double Dm = dewarpDampingCoordinate(params.damping);
    correctFromThreeTables(*this, params, [&](const DewarpGrid2D& t) { return t.interpolate(F, Dm); });
}

Other1Dewarper::Other1Dewarper()
    : frequencyTable(gainGrid(other1FrequencyFactor)), numeratorDampingTable(gainGrid(other1ZeroDamping)),
      dampingTable(gainGrid(other1DampingFactor))
{
}

Other1Dewarper::~Other1Dewarper()
{
    delete frequencyTable;
    delete numeratorDampingTable;
    delete dampingTable;
}

void Other1Dewarper::dewarp(BiquadraticFilter& section, double fs) const
{
    dewarpSecondOrder(section, fs, Shape::Other1,
                      [this](BiquadFilterParams& p, double rate) { dewarpParameters(p, rate); });
}

void Other1Dewarper::dewarpParameters(BiquadFilterParams& params, double fs) const
{
    const double F = dewarpFrequencyCoordinate(params.frequency, fs);
    const double G = dewarpGainCoordinate(params.numeratorScale, 20.0);
    const double Dm = dewarpDampingCoordinate(params.damping);
    correctFromThreeTables(*this, params, [&](const DewarpGrid3D& t) { return t.interpolate(F, G, Dm); });
}

Other2Dewarper::Other2Dewarper()
    : frequencyTable(gainGrid(other2FrequencyFactor)), numeratorDampingTable(gainGrid(other2ZeroDamping)),
      dampingTable(gainGrid(other2DampingFactor))
{
}

Other2Dewarper::~Other2Dewarper()
{
    delete frequencyTable;
    delete numeratorDampingTable;
    delete dampingTable;
}

void Other2Dewarper::dewarp(BiquadraticFilter& section, double fs) const
{
    dewarpSecondOrder(section, fs, Shape::Other2,
                      [this](BiquadFilterParams& p, double rate) { dewarpParameters(p, rate); });
}

void Other2Dewarper::dewarpParameters(BiquadFilterParams& params, double fs) const
{
    const double F = dewarpFrequencyCoordinate(params.frequency, fs);
    const double G = dewarpGainCoordinate(params.numeratorScale, 20.0);
    const double Dm = dewarpDampingCoordinate(params.damping);
    correctFromThreeTables(*this, params, [&](const DewarpGrid3D& t) { return t.interpolate(F, G, Dm); });
}

// The grids are four-dimensional, over frequency, gain, numerator damping and damping.
PeakDewarper::PeakDewarper()
    : frequencyTable(peakGrid(peakFrequencyFactor)), numeratorDampingTable(peakGrid(peakZeroDamping)),
      dampingTable(peakGrid(peakDampingFactor))
{
}

PeakDewarper::~PeakDewarper()
{
    delete frequencyTable;
    delete numeratorDampingTable;
    delete dampingTable;
}

void PeakDewarper::dewarp(BiquadraticFilter& section, double fs) const
{
    dewarpSecondOrder(section, fs, Shape::Peak, [this](BiquadFilterParams& p, double rate) { dewarpParameters(p, rate); });
}

void PeakDewarper::dewarpParameters(BiquadFilterParams& params, double fs) const
{
    const double F = dewarpFrequencyCoordinate(params.frequency, fs);
    const double G = dewarpGainCoordinate(params.numeratorScale, 40.0);
    // Looked up by magnitude, so a negative numerator damping finds the same factors as a positive
    // one.
    const double Qn = dewarpDampingCoordinate(std::fabs(params.numeratorDamping));
    const double Dm = dewarpDampingCoordinate(params.damping);
    params.frequency *= frequencyTable->interpolate(F, G, Qn, Dm);
    // A factor on the magnitude: the numerator damping keeps its sign.
    params.numeratorDamping *= numeratorDampingTable->interpolate(F, G, Qn, Dm);
    params.damping *= dampingTable->interpolate(F, G, Qn, Dm);
}

// Built in this order at load time, destroyed in the reverse order at unload.
const BilinearDewarper bilinearDewarper;
const BPFDewarper bpfDewarper;
const BSFDewarper bsfDewarper;
const HPFDewarper hpfDewarper;
const LPFDewarper lpfDewarper;
const Other1Dewarper other1Dewarper;
const Other2Dewarper other2Dewarper;
const PeakDewarper peakDewarper;
