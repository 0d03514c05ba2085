/*
 * Corrects analogue filter sections for bilinear warping. dewarpBiquadraticCoefficients classifies
 * the numerator, scales both arrays so that den[2] is 1, extracts a BiquadFilterParams record
 * (gain, omega0, damping, zero terms and the magnitude at fs/2), then hands it to
 * dewarpParametersByKind. That function looks the record up in the per-kind dewarper of the single
 * DewarperTables instance and rebuilds both arrays from the corrected values. First-order sections
 * use the closed-form BilinearDewarper::dewarp. Every table grid is allocated with new and owned
 * by its TableDewarper, and the table set is built once through a function-local static that a
 * namespace-scope reference touches at load time.
 */
#include "dsp/Dewarping.h"

#include "dsp/DewarperGridData.h"
#include "dsp/FilterSections.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kLn1000 = 6.907755278982137;
constexpr double kLn100 = 4.605170185988092;
constexpr double kLn10 = 2.302585092994046;

inline bool allFinite(std::initializer_list<double> values)
{
    // Stops at the first NaN or infinity, so undefined coordinates and rebuilt coefficients are
    // rejected before they are used or written.
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Level coordinate in dB of the numerator scale: 40 log10 for the s^2 ratio of stop-band and peaking
// sections, 20 log10 for the s ratio of Other1 and Other2.
inline double levelCoordinate(double zeroScale, double decibelsPerDecade)
{
    // Dividing ln by ln 10 gives log10. Example: zeroScale 2 at 40 dB per decade gives 40 ×
    // 0.30103 ≈ 12.04 dB. A zeroScale of 0 gives -infinity and a negative one gives NaN, and
    // allFinite then rejects either.
    return decibelsPerDecade * std::log(zeroScale) / kLn10;
}

} // namespace

double dewarpFrequencyCoordinate(double omega0, float sampleRate)
{
    // Example: fs = 48000 and f0 = 1000 Hz give omega0 ≈ 6283.2, an argument of ≈ 20.83 and u ≈
    // 0.44. An omega0 of zero or below gives -infinity or NaN.
    return std::log(500.0 * omega0 / (kPi * static_cast<double>(sampleRate))) / kLn1000;
}

double dewarpDampingCoordinate(double damping)
{
    // Damping 1 gives ln 10 / ln 100 = 0.5 and damping 0.1 gives 0. A damping below 0.1 gives a
    // negative q, and a damping of zero or below gives -infinity or NaN.
    return std::log(10.0 * damping) / kLn100;
}

BiquadKind classifyBiquad(const double* num)
{
    // A coefficient is absent only when it compares equal to 0.0, so -0.0 counts as absent and NaN
    // counts as present. Seven of the eight patterns name a kind, and all-absent falls through to
    // BiquadNone.
    const bool has0 = !(num[0] == 0.0);
    const bool has1 = !(num[1] == 0.0);
    const bool has2 = !(num[2] == 0.0);
    if (has2 && !has1 && !has0)
        return BiquadHPF;
    if (!has2 && !has1 && has0)
        return BiquadLPF;
    if (!has2 && has1 && !has0)
        return BiquadBPF;
    if (has2 && !has1 && has0)
        return BiquadBSF;
    if (has2 && has1 && has0)
        return BiquadPeak;
    if (!has2 && has1 && has0)
        return BiquadOther1;
    if (has2 && has1 && !has0)
        return BiquadOther2;
    return BiquadNone;
}

void evaluateAnalogResponse(ComplexNumber* out, const double* den, const double* num, int order, float frequency)
{
    // At order 0 the response is the constant ratio of the two leading coefficients.
    if (order <= 0)
    {
        *out = {num[0] / den[0], 0.0};
        return;
    }
    // The angular frequency is formed in single precision and only then widened, so it can differ
    // slightly from 2 pi f computed in double.
    const double w = static_cast<double>(frequency * 6.2831855f);
    // Horner at s = j w.
    double nr = 0.0, ni = 0.0, dr = 0.0, di = 0.0;
    // Starting from the highest coefficient, each step multiplies the running value by j w, which
    // maps (re, im) to (-im·w, re·w), and then adds the real coefficient of s^k.
    for (int k = order; k >= 0; --k)
    {
        const double nrNext = -ni * w + num[k];
        ni = nr * w;
        nr = nrNext;
        const double drNext = -di * w + den[k];
        di = dr * w;
        dr = drNext;
    }
    // The complex quotient is formed as N·conj(D)/|D|^2.
    const double d = dr * dr + di * di;
    *out = {(nr * dr + ni * di) / d, (ni * dr - nr * di) / d};
}

void dewarpBiquadraticSection(TBaseFilter<double>& section, float sampleRate)
{
    // Corrects the section's own analogDen and analogNum arrays in place.
    dewarpBiquadraticCoefficients(section.analogDen, section.analogNum, sampleRate);
}

void dewarpBiquadraticCoefficients(double* den, double* num, float sampleRate)
{
    // The classification reads the numerator as given, before any scaling.
    const BiquadKind kind = classifyBiquad(num);

    // Both arrays are divided by den[2] so that the denominator becomes s^2 + a1 s + a0. This
    // scaling is written in place and stays even when no correction follows.
    const double r = 1.0 / den[2];
    for (int i = 0; i <= 2; ++i)
    {
        den[i] *= r;
        num[i] *= r;
    }
    const double a0 = den[0];
    const double a1 = den[1];

    // Each kind takes as its gain the coefficient ratio that its monic form holds fixed. For
    // high-pass and Other2 this is the s^2 term. For low-pass, stop-band, peaking and Other1 it is
    // the direct-current gain b0/a0. For band-pass, b1/omega0 makes the divided b1 equal to
    // omega0.
    double gain = 1.0;
    switch (kind)
    {
    case BiquadHPF:
    case BiquadOther2:
        gain = num[2];
        break;
    case BiquadLPF:
    case BiquadBSF:
    case BiquadPeak:
    case BiquadOther1:
        gain = num[0] / a0;
        break;
    case BiquadBPF:
        gain = num[1] / std::sqrt(a0);
        break;
    case BiquadNone:
        break;
    }
    // Example (stop-band): num [8, 0, 2] over den [4, 2.8, 1] gives gain 2 and a divided numerator
    // of [4, 0, 1], which leads to omega0 = 2, damping = 1.4 and zeroScale = 1.
    const double inverseGain = 1.0 / gain;
    for (int i = 0; i <= 2; ++i)
        num[i] *= inverseGain;

    ComplexNumber atNyquist;
    // This is the magnitude of the gain-free section at half the sample rate, which the rebuild
    // later turns into the s^2 coefficient.
    evaluateAnalogResponse(&atNyquist, den, num, 2, 0.5f * sampleRate);

    BiquadFilterParams params;
    params.gain = gain;
    params.omega0 = std::sqrt(a0);
    // The denominator is now s^2 + damping·omega0·s + omega0^2. A negative a0 makes both values
    // NaN, and the coordinate check then rejects them.
    params.damping = a1 / std::sqrt(a0);
    params.nyquistMagnitude = modulus(atNyquist);
    params.zeroDamping = 0.0;
    switch (kind)
    {
    case BiquadHPF:
        params.zeroScale = 1.0;
        break;
    case BiquadBSF:
        params.zeroScale = std::sqrt(num[2]);
        break;
    case BiquadPeak:
        params.zeroScale = std::sqrt(num[2]);
        // This solves the middle term zeroDamping·zeroScale·omega0·s of the monic numerator for
        // zeroDamping.
        params.zeroDamping = num[1] / (params.omega0 * std::sqrt(num[2]));
        break;
    case BiquadOther1:
    case BiquadOther2:
        // For Other1 and Other2 the zeroScale is the s term of the divided numerator in units of
        // omega0.
        params.zeroScale = num[1] / params.omega0;
        break;
    default:
        // For low-pass, band-pass and BiquadNone zeroScale is 0; these kinds never read it.
        params.zeroScale = 0.0;
        break;
    }

    // Multiplying by gain again leaves the arrays holding the den[2]-scaled section, which is what
    // remains if the lookup is skipped or fails.
    for (int i = 0; i <= 2; ++i)
        num[i] *= gain;

    // The record is passed by value, so the dewarpers correct a copy.
    dewarpParametersByKind(kind, den, num, params, sampleRate);
}

void dewarpParametersByKind(int kind, double* den, double* num, BiquadFilterParams params, float sampleRate)
{
    // The first call builds the tables; every later call returns the same read-only instance.
    const DewarperTables& tables = initDewarperTables();
    bool corrected = false;
    switch (kind)
    {
    case BiquadHPF:
        corrected = tables.hpf.dewarpParameters(params, sampleRate);
        break;
    case BiquadLPF:
        corrected = tables.lpf.dewarpParameters(params, sampleRate);
        break;
    case BiquadBPF:
        corrected = tables.bpf.dewarpParameters(params, sampleRate);
        break;
    case BiquadBSF:
        corrected = tables.bsf.dewarpParameters(params, sampleRate);
        break;
    case BiquadPeak:
        corrected = tables.peak.dewarpParameters(params, sampleRate);
        break;
    case BiquadOther1:
        corrected = tables.other1.dewarpParameters(params, sampleRate);
        break;
    case BiquadOther2:
        corrected = tables.other2.dewarpParameters(params, sampleRate);
        break;
    default:
        // Any kind outside 0..6, including BiquadNone, leaves both arrays untouched.
        return;
    }
    const double w = params.omega0;
    const double d = params.damping;
    const double zd = params.zeroDamping;
    const double g = params.gain;
    const double m = params.nyquistMagnitude;
    // A failed lookup or a non-finite corrected value leaves the arrays exactly as they were when
    // this function was entered.
    if (!corrected || !allFinite({w, d, zd, g, m}))
        return;

    // The new denominator is s^2 + d·w·s + w^2, with w and d being the corrected omega0 and
    // damping.
    den[0] = w * w;
    den[1] = d * w;
    den[2] = 1.0;
    switch (kind)
    {
    case BiquadHPF:
        num[0] = 0.0;
        num[1] = 0.0;
        break;
    case BiquadBPF:
    case BiquadOther2:
        num[0] = 0.0;
        // The s term uses sqrt(m) as its zero scale, so it matches the middle term of the monic
        // form once m stands for zeroScale^2.
        num[1] = g * std::sqrt(m) * zd * w;
        break;
    default: // LPF, BSF, Other1, Peak
        // Setting b0 = g·w^2 over a0 = w^2 keeps the direct-current gain at g.
        num[0] = g * w * w;
        num[1] = g * std::sqrt(m) * zd * w;
        break;
    }
    // The high-frequency asymptote b2/den[2] becomes g·m, the section's magnitude at fs/2.
    // High-pass sections keep only this term. Example: g = 2 and m = 0.01 give b2 = 0.02.
    num[2] = g * m;
}

// ---- First-order sections -------------------------------------------------------------------------------

void BilinearDewarper::dewarp(double* den, double* num, float sampleRate)
{
    // Single-precision constants of the rules, widened.
    constexpr double kHighPassCornerSlope = static_cast<double>(0.075f);
    constexpr double kFallingCornerSlope = static_cast<double>(0.13f);
    constexpr double kFallingCornerFloor = static_cast<double>(0.35f);
    constexpr double kSmallestZeroCoefficient = static_cast<double>(1e-8f);

    // The original coefficients are saved so that a non-finite result can be undone at the end.
    const double original[4] = {den[0], den[1], num[0], num[1]};
    const double a0 = den[0];
    const double a1 = den[1];

    // The sign of b0 is removed here and restored after the rebuild, so the rules see a
    // non-negative b0.
    const bool negative = num[0] < 0.0;
    if (negative)
        num[0] = -num[0];

    const double dcRatio = num[0] / a0;
    const double hfRatio = num[1] / a1;
    // k is the larger of the direct-current and high-frequency gains, and dividing by it makes
    // that larger gain 1. Example: num [2, 0.5] over den [1, 1] gives k = 2 and num [1, 0.25].
    const double k = dcRatio > hfRatio ? dcRatio : hfRatio;
    num[0] = num[0] / k;
    num[1] = num[1] / k;

    // pi·fs is 2 pi times fs/2, the Nyquist frequency in rad/s.
    const double w = kPi * static_cast<double>(sampleRate);
    const double b0 = num[0];
    // m is the magnitude of the scaled section at the Nyquist frequency, |b0 + j w b1| / |a0 + j w
    // a1|.
    const double m = std::sqrt((b0 * b0 + (w * num[1]) * (w * num[1])) / (a0 * a0 + (w * a1) * (w * a1)));
    // Any b1 with a magnitude below 1e-8, whatever its sign, is replaced by the widened 1e-8f so
    // that the zero corner wz stays finite.
    if (std::fabs(num[1]) < 1e-8)
        num[1] = kSmallestZeroCoefficient;

    const double wz = num[0] / num[1];
    const double wp = a0 / a1;
    // A zero corner below 1e-6 counts as a zero at the origin. The section becomes k·m·c·s / (s +
    // m·c·wp). Its corner is lowered by c, and c reaches its floor of 0.75 once wp/w reaches about
    // 3.33. Example: wp = w/2 gives c = 0.9625.
    if (wz < 1e-6)
    {
        // High-pass shape.
        const double c = std::max(0.75, 1.0 - kHighPassCornerSlope * wp / w);
        num[0] = 0.0;
        num[1] = k * m * c;
        den[0] = m * c * wp;
        den[1] = 1.0;
    }
    else
    {
        const double g0 = num[0] / a0;
        if (wp > wz)
        {
            // Rising shape: direct-current gain k*g0, high-frequency gain k*M.
            num[0] = k * wz * m;
            num[1] = k * m;
            // The pole moves to wz·m/g0, which is what makes both asymptotes come out as stated.
            den[0] = wz * m / g0;
            den[1] = 1.0;
        }
        else
        {
            // Falling shape.
            const double c = std::max(kFallingCornerFloor, 1.0 - kFallingCornerSlope * wp / w);
            // The section becomes (k·m·s + k·g0·c·wp) / (s + c·wp), which keeps direct-current
            // gain k·g0 and high-frequency gain k·m. Example: wp = w/2 gives c = 0.935, and c
            // reaches its floor of 0.35 once wp/w reaches 5.
            num[0] = k * g0 * wp * c;
            num[1] = k * m;
            den[0] = c * wp;
            den[1] = 1.0;
        }
    }
    if (negative)
        num[0] = -num[0];

    // For example, a0 = 0 makes dcRatio infinite, and the original section is then restored.
    if (!allFinite({den[0], den[1], num[0], num[1]}))
    {
        den[0] = original[0];
        den[1] = original[1];
        num[0] = original[2];
        num[1] = original[3];
    }
}

// ---- Table-driven dewarpers -----------------------------------------------------------------------------

using namespace DewarperGridData;

namespace {

// A 2-D table over (u, q).
DewarpGrid2D* grid2D(const double* frequencyAxisOfKind, const double* dampingAxisOfKind, int nu, int nq,
                     const double* table)
{
    // The grid is allocated here and deleted by the TableDewarper that receives it.
    return new DewarpGrid2D(frequencyAxisOfKind, dampingAxisOfKind, nu, nq, table);
}

// A 3-D table over (u, level, q) of the stop-band, Other1 and Other2 kinds.
DewarpGrid3D* levelGrid(const double* table)
{
    // The axes are given outer to inner as (u, level, q), which matches the layout of the
    // generated tables.
    return new DewarpGrid3D(frequencyAxis, levelAxis, dampingAxis, kFrequencyKnots, kLevelKnots, kDampingKnots, table);
}

// A 4-D table over (u, level, z, q) of peaking sections.
DewarpGrid4D* peakGrid(const double* table)
{
    // Both inner axes of the peaking grid are peakDampingAxis: first z, then q.
    return new DewarpGrid4D(frequencyAxis, levelAxis, peakDampingAxis, peakDampingAxis, kFrequencyKnots, kLevelKnots,
                            kPeakDampingKnots, kPeakDampingKnots, table);
}

// Two-coordinate lookup of low-pass and band-pass sections: omega0 and damping scaled, zeroDamping replaced.
bool dewarpByFrequencyAndDamping(const TableDewarper<DewarpGrid2D>& t, BiquadFilterParams& p, float sampleRate)
{
    const double u = dewarpFrequencyCoordinate(p.omega0, sampleRate);
    const double q = dewarpDampingCoordinate(p.damping);
    // Both coordinates are taken before anything changes, so all three lookups use the uncorrected
    // omega0 and damping; on failure the record is untouched.
    if (!allFinite({u, q}))
        return false;
    p.omega0 *= t.frequencyGrid->interpolate(u, q);
    // The zero-damping table holds the new value itself, so it replaces zeroDamping rather than
    // scaling it.
    p.zeroDamping = t.zeroDampingGrid->interpolate(u, q);
    p.damping *= t.dampingGrid->interpolate(u, q);
    return true;
}

// Three-coordinate lookup of stop-band, Other1 and Other2 sections.
bool dewarpByFrequencyLevelAndDamping(const TableDewarper<DewarpGrid3D>& t, BiquadFilterParams& p,
                                      float sampleRate, double decibelsPerDecade)
{
    const double u = dewarpFrequencyCoordinate(p.omega0, sampleRate);
    // The level coordinate comes from zeroScale, in decibels per decade chosen by the caller.
    const double level = levelCoordinate(p.zeroScale, decibelsPerDecade);
    const double q = dewarpDampingCoordinate(p.damping);
    if (!allFinite({u, level, q}))
        return false;
    p.omega0 *= t.frequencyGrid->interpolate(u, level, q);
    p.zeroDamping = t.zeroDampingGrid->interpolate(u, level, q);
    p.damping *= t.dampingGrid->interpolate(u, level, q);
    return true;
}

} // namespace

// High-pass passes no zero-damping grid; its dewarpParameters never reads one, and deleting a null
// pointer does nothing.
HPFDewarper::HPFDewarper()
    : TableDewarper(grid2D(frequencyAxisFine, hpfDampingAxis, kFrequencyKnotsFine, kHPFDampingKnots, hpfFrequency),
                    nullptr,
                    grid2D(frequencyAxisFine, hpfDampingAxis, kFrequencyKnotsFine, kHPFDampingKnots, hpfDamping))
{
}

bool HPFDewarper::dewarpParameters(BiquadFilterParams& p, float sampleRate) const
{
    const double u = dewarpFrequencyCoordinate(p.omega0, sampleRate);
    const double q = dewarpDampingCoordinate(p.damping);
    if (!allFinite({u, q}))
        return false;
    // This works like the shared two-coordinate lookup but leaves zeroDamping as it was.
    p.omega0 *= frequencyGrid->interpolate(u, q);
    p.damping *= dampingGrid->interpolate(u, q);
    return true;
}

LPFDewarper::LPFDewarper()
    : TableDewarper(grid2D(frequencyAxisFine, lpfDampingAxis, kFrequencyKnotsFine, kLPFDampingKnots, lpfFrequency),
                    grid2D(frequencyAxisFine, lpfDampingAxis, kFrequencyKnotsFine, kLPFDampingKnots, lpfZeroDamping),
                    grid2D(frequencyAxisFine, lpfDampingAxis, kFrequencyKnotsFine, kLPFDampingKnots, lpfDamping))
{
}

bool LPFDewarper::dewarpParameters(BiquadFilterParams& p, float sampleRate) const
{
    return dewarpByFrequencyAndDamping(*this, p, sampleRate);
}

BPFDewarper::BPFDewarper()
    : TableDewarper(grid2D(frequencyAxis, dampingAxis, kFrequencyKnots, kDampingKnots, bpfFrequency),
                    grid2D(frequencyAxis, dampingAxis, kFrequencyKnots, kDampingKnots, bpfZeroDamping),
                    grid2D(frequencyAxis, dampingAxis, kFrequencyKnots, kDampingKnots, bpfDamping))
{
}

bool BPFDewarper::dewarpParameters(BiquadFilterParams& p, float sampleRate) const
{
    return dewarpByFrequencyAndDamping(*this, p, sampleRate);
}

BSFDewarper::BSFDewarper()
    : TableDewarper(levelGrid(bsfFrequency), levelGrid(bsfZeroDamping), levelGrid(bsfDamping))
{
}

bool BSFDewarper::dewarpParameters(BiquadFilterParams& p, float sampleRate) const
{
    // The stop-band ratio zeroScale^2 is an s^2 ratio, hence 40 dB per decade.
    return dewarpByFrequencyLevelAndDamping(*this, p, sampleRate, 40.0);
}

Other1Dewarper::Other1Dewarper()
    : TableDewarper(levelGrid(other1Frequency), levelGrid(other1ZeroDamping), levelGrid(other1Damping))
{
}

bool Other1Dewarper::dewarpParameters(BiquadFilterParams& p, float sampleRate) const
{
    // The Other1 zeroScale is an s ratio, hence 20 dB per decade; Other2 below uses the same.
    return dewarpByFrequencyLevelAndDamping(*this, p, sampleRate, 20.0);
}

Other2Dewarper::Other2Dewarper()
    : TableDewarper(levelGrid(other2Frequency), levelGrid(other2ZeroDamping), levelGrid(other2Damping))
{
}

bool Other2Dewarper::dewarpParameters(BiquadFilterParams& p, float sampleRate) const
{
    return dewarpByFrequencyLevelAndDamping(*this, p, sampleRate, 20.0);
}

PeakDewarper::PeakDewarper()
    : TableDewarper(peakGrid(peakFrequency), peakGrid(peakZeroDamping), peakGrid(peakDamping))
{
}

bool PeakDewarper::dewarpParameters(BiquadFilterParams& p, float sampleRate) const
{
    // Sections with damping or a non-negative zero damping below 0.1 are outside the tables' range and stay
    // uncorrected; a negative zero damping is looked up by its magnitude and keeps its sign.
    const double q = dewarpDampingCoordinate(p.damping);
    const double signedZ = dewarpDampingCoordinate(p.zeroDamping);
    // Comparisons with NaN are false, so a negative zeroDamping, whose logarithm is NaN, passes
    // this test and is looked up by magnitude below.
    if (signedZ < 0.0 || q < 0.0)
        return false;
    const double u = dewarpFrequencyCoordinate(p.omega0, sampleRate);
    const double level = levelCoordinate(p.zeroScale, 40.0);
    const double z = dewarpDampingCoordinate(std::fabs(p.zeroDamping));
    if (!allFinite({u, level, z, q}))
        return false;
    p.omega0 *= frequencyGrid->interpolate(u, level, z, q);
    // The peaking zero-damping table holds factors, so multiplying keeps the sign of a negative
    // zeroDamping.
    p.zeroDamping *= zeroDampingGrid->interpolate(u, level, z, q);
    p.damping *= dampingGrid->interpolate(u, level, z, q);
    return true;
}

// ---- Global tables --------------------------------------------------------------------------------------

const DewarperTables& initDewarperTables()
{
    // The static is initialised on the first call, and C++ makes that initialisation run once even
    // when calls come from several threads.
    static const DewarperTables tables;
    return tables;
}

namespace {

// Builds the tables when the library is loaded, before any filter exists, so that no correction on the
// audio thread ever builds them.
[[maybe_unused]] const DewarperTables& loadTimeTables = initDewarperTables();

} // namespace
