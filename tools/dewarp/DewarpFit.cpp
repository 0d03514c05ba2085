/*
 * Builds, for each section kind, corrections (F, D, Z) over a grid of analogue biquad parameters,
 * so that the bilinear transform of the rebuilt section reproduces the original analogue
 * magnitude; it then applies and checks them. fitGrid walks the frequency knots in increasing
 * order. At each knot, predictKnot continues every column from the previous knot, and red-black
 * sweeps of refitCell then smooth the cells against their neighbours on the level, zero-damping
 * and damping axes. Every fit is a Levenberg-Marquardt run of fitCell over a Criterion, which
 * holds one cell's warped frequencies and target dB levels. dewarpSection classifies a section
 * with measureSection, maps it to grid coordinates with cellOf, interpolates a correction with
 * GridTables::lookup and rebuilds it with rebuildSection; propertySamples measures the resulting
 * digital error on random sections.
 */
#include "tools/dewarp/DewarpFit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdio>
#include <random>
#include <thread>

namespace dewarpfit
{
namespace
{

constexpr double pi = 3.14159265358979323846;
constexpr double dbPerNeper2 = 4.342944819032518; // 10 / ln 10: dB of a squared magnitude per unit of its log

// Returns count evenly spaced values first, first + step, and so on; for example knots(26, 0.0,
// 0.04) runs from 0 to 1.0.
std::vector<double> knots(int count, double first, double step)
{
    std::vector<double> axis(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        axis[static_cast<std::size_t>(i)] = first + step * i;
    return axis;
}

// Kinds whose cellSection numerator has an s^0 term; the rebuilt numerator then keeps G w^2 there,
// which holds the DC gain at G.
bool hasConstantTerm(Kind kind)
{
    return kind == Kind::LPF || kind == Kind::BSF || kind == Kind::Other1 || kind == Kind::Peak;
}

// Only the high-pass has no s term in its rebuilt numerator, so its fit has two parameters (see
// Criterion::parameterCount).
bool hasLinearTerm(Kind kind)
{
    return kind != Kind::HPF;
}

// Examples: u = 0 gives f0 = fs / 1000, u = 0.5 gives about 0.0316 fs and u = 1 gives fs; cellOf
// inverts this mapping.
double frequencyOf(double u, double sampleRate)
{
    // u = log10(1000 f0 / fs) / 3, as angular frequency.
    return 2.0 * pi * sampleRate / 1000.0 * std::pow(10.0, 3.0 * u);
}

// Damping 10^(2q - 1): q = 0 gives 0.1, q = 0.5 gives 1 and q = 1 gives 10; cellOf inverts it.
double dampingOf(double q)
{
    return std::pow(10.0, 2.0 * q - 1.0);
}

// Numerator scale p from a level in dB. For BSF and Peak, p^2 multiplies s^2, so the level is the
// high-frequency gain (p^2 = 10^(level/20)); for Other1 and Other2, p itself is 10^(level/20). HPF
// gets 1, and LPF and BPF get 0, having no level.
double zeroScaleOf(Kind kind, double level)
{
    if (kind == Kind::BSF || kind == Kind::Peak)
        return std::pow(10.0, level / 40.0);
    if (kind == Kind::Other1 || kind == Kind::Other2)
        return std::pow(10.0, level / 20.0);
    return kind == Kind::HPF ? 1.0 : 0.0;
}

// Value of num(s) / den(s) at s = j omega, with coefficients in ascending powers of s, by Horner's
// rule.
std::complex<double> evaluate(const double* num, const double* den, double omega)
{
    const std::complex<double> s(0.0, omega);
    return (num[0] + s * (num[1] + s * num[2])) / (den[0] + s * (den[1] + s * den[2]));
}

// Criterion of one cell: precomputed frequencies and analogue magnitudes, and the model of the
// rebuilt section as a function of the parameters theta = (ln F, ln D, Z).
class Criterion
{
public:
    // Builds the cell's reference section once; omega0 and damping come back out of its monic
    // denominator w^2 + d w s + s^2. settings is held by reference and must outlive the criterion.
    Criterion(Kind kind, const Cell& cell, const FitSettings& settings)
        : kind(kind), settings(settings)
    {
        const Biquad section = cellSection(kind, cell, settings.sampleRate);
        omega0 = std::sqrt(section.den[0]);
        damping = section.den[1] / omega0;
        zeroDamping = kind == Kind::Peak ? dampingOf(cell.z) : 0.0;
        // Magnitude at pi fs, the angular frequency of fs/2; the bilinear transform maps s =
        // infinity to that digital frequency, so this value becomes the rebuilt s^2 coefficient.
        nyquistMagnitude = std::abs(evaluate(section.num, section.den, pi * settings.sampleRate));
        // For Peak the s coefficient also carries the cell's zero damping, so the fitted Z is a
        // factor relative to it.
        zeroTermScale = std::sqrt(nyquistMagnitude) * (kind == Kind::Peak ? zeroDamping : 1.0);

        // n must be at least 2, since i / (n - 1) spaces the points log-evenly from lowest * fs to
        // highest * fs.
        const int n = settings.points;
        warped.resize(static_cast<std::size_t>(n));
        target.resize(static_cast<std::size_t>(n));
        const double lo = std::log(settings.lowest);
        const double hi = std::log(settings.highest);
        for (int i = 0; i < n; ++i)
        {
            const double f = settings.sampleRate * std::exp(lo + (hi - lo) * i / (n - 1));
            // The bilinear transform maps the digital frequency f to the analogue frequency 2 fs tan(pi f / fs).
            warped[static_cast<std::size_t>(i)] = 2.0 * settings.sampleRate * std::tan(pi * f / settings.sampleRate);
            // Target is the original analogue level at the unwarped frequency f, as 10 log10
            // |H|^2, floored at 1e-300 so that a notch gives a finite value.
            target[static_cast<std::size_t>(i)] =
                dbPerNeper2 * std::log(std::max(std::norm(evaluate(section.num, section.den, 2.0 * pi * f)), 1e-300));
        }
    }

    // HPF fits only ln F and ln D; theta[2] is not read for it.
    int parameterCount() const { return kind == Kind::HPF ? 2 : 3; }

    // Residuals (dB) at every frequency and, when wanted, their derivatives (row-major, n x 3).
    // theta = (ln F, ln D, Z^2): the magnitude depends on Z through Z^2 only, and Z^2 >= 0 keeps a
    // gradient at a vanishing numerator damping (a band-stop notch) where Z itself has none.
    void residuals(const double* theta, std::vector<double>& r, std::vector<double>* jacobian) const
    {
        // a and dd are the corrected pole frequency omega0 F and damping D; the numerator built
        // below is rebuildSection's with unit gain.
        const double a = omega0 * std::exp(theta[0]);
        const double dd = damping * std::exp(theta[1]);
        const double zeta = parameterCount() == 3 ? theta[2] : 0.0;
        const bool constant = hasConstantTerm(kind);
        const double c2 = zeroTermScale * zeroTermScale;
        const std::size_t n = warped.size();
        r.resize(n);
        if (jacobian)
            jacobian->assign(n * 3, 0.0);
        for (std::size_t i = 0; i < n; ++i)
        {
            const double w = warped[i];
            // Rebuilt numerator and denominator at s = j w: re and squared im parts.
            const double numRe = (constant ? a * a : 0.0) - nyquistMagnitude * w * w;
            const double linear2 = c2 * a * a * w * w; // (s-coefficient * w)^2 per unit of Z^2
            const double numIm2 = zeta * linear2;
            const double denRe = a * a - w * w;
            const double denIm = dd * a * w;
            const double numNorm = std::max(numRe * numRe + numIm2, 1e-300);
            const double denNorm = std::max(denRe * denRe + denIm * denIm, 1e-300);
            // Rebuilt analogue level at the warped frequency, which equals the digital level of
            // its bilinear transform at f, minus the target at f.
            r[i] = dbPerNeper2 * (std::log(numNorm) - std::log(denNorm)) - target[i];
            if (!jacobian)
                continue;
            double* row = jacobian->data() + i * 3;
            // Derivatives use da/dtheta0 = a. The a^2 terms and both squared imaginary parts scale
            // as exp(2 theta0), denIm also carries dd = damping exp(theta1), and numIm2 is linear
            // in theta2.
            const double dNumRe = constant ? 2.0 * a * a : 0.0;
            row[0] = 2.0 * dbPerNeper2 *
                     ((numRe * dNumRe + numIm2) / numNorm - (denRe * 2.0 * a * a + denIm * denIm) / denNorm);
            row[1] = -2.0 * dbPerNeper2 * denIm * denIm / denNorm;
            row[2] = dbPerNeper2 * linear2 / numNorm;
        }
    }

    // Scores theta without the Jacobian: RMS and largest absolute residual in dB, together with
    // the correction that theta stands for.
    CellFit measure(const double* theta) const
    {
        std::vector<double> r;
        residuals(theta, r, nullptr);
        CellFit fit;
        double sum = 0.0;
        for (double v : r)
        {
            sum += v * v;
            fit.maxDb = std::max(fit.maxDb, std::abs(v));
        }
        fit.rmsDb = std::sqrt(sum / static_cast<double>(r.size()));
        fit.correction = toCorrection(theta);
        return fit;
    }

    // Inverse of toTheta; a negative theta[2] reads as Z = 0, and HPF always gets Z = 0.
    Correction toCorrection(const double* theta) const
    {
        Correction c;
        c.F = std::exp(theta[0]);
        c.D = std::exp(theta[1]);
        c.Z = parameterCount() == 3 ? std::sqrt(std::max(theta[2], 0.0)) : 0.0;
        return c;
    }

    // Always fills all three entries, Z^2 included, even for HPF.
    static void toTheta(const Correction& c, double* theta)
    {
        theta[0] = std::log(c.F);
        theta[1] = std::log(c.D);
        theta[2] = c.Z * c.Z;
    }

    // Scale of the neighbour penalty per parameter: logs of F and D as they are, Z^2 relative to its
    // size (at least 0.01, a zero damping of 0.1).
    static void penaltyScales(const Correction& reference, double* scale)
    {
        scale[0] = 1.0;
        scale[1] = 1.0;
        scale[2] = std::max(reference.Z * reference.Z, 0.01);
    }

    Kind kind;
    const FitSettings& settings;
    // Pole frequency and damping of the cell's section, the values that F and D multiply in
    // residuals.
    double omega0 = 0.0;
    double damping = 0.0;
    double zeroDamping = 0.0;
    // M: the fixed s^2 coefficient of the rebuilt numerator.
    double nyquistMagnitude = 0.0;
    // Factor c with (c Z a w)^2 the squared s-term contribution: sqrt(M), times the zero damping
    // for Peak.
    double zeroTermScale = 0.0;
    // Analogue frequencies 2 fs tan(pi f / fs) for the n criterion frequencies; target holds the
    // original dB level at the same f.
    std::vector<double> warped;
    std::vector<double> target;
};

// Solves the 2x2 or 3x3 system A x = b (A symmetric positive definite) by Cholesky.
bool solveSymmetric(int n, const double A[3][3], const double* b, double* x)
{
    // Only the lower triangle of A is read. A pivot that is not strictly positive, NaN included,
    // returns false with x unfilled; fitCell then raises its damping and retries.
    double L[3][3] = {};
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j)
        {
            double sum = A[i][j];
            for (int k = 0; k < j; ++k)
                sum -= L[i][k] * L[j][k];
            if (i == j)
            {
                if (!(sum > 0.0))
                    return false;
                L[i][i] = std::sqrt(sum);
            }
            else
                L[i][j] = sum / L[j][j];
        }
    // Forward substitution L y = b, then back substitution L^T x = y.
    double y[3];
    for (int i = 0; i < n; ++i)
    {
        double sum = b[i];
        for (int k = 0; k < i; ++k)
            sum -= L[i][k] * y[k];
        y[i] = sum / L[i][i];
    }
    for (int i = n - 1; i >= 0; --i)
    {
        double sum = y[i];
        for (int k = i + 1; k < n; ++k)
            sum -= L[k][i] * x[k];
        x[i] = sum / L[i][i];
    }
    return true;
}

} // namespace

const char* kindName(Kind kind)
{
    switch (kind)
    {
    case Kind::HPF: return "HPF";
    case Kind::LPF: return "LPF";
    case Kind::BPF: return "BPF";
    case Kind::BSF: return "BSF";
    case Kind::Peak: return "Peak";
    case Kind::Other1: return "Other1";
    case Kind::Other2: return "Other2";
    }
    return "?";
}

std::size_t GridLayout::cellCount() const
{
    // Product of the four axis sizes; for example, Peak has 26 x 25 x 13 x 13 = 109850 cells.
    return frequency.size() * level.size() * zeroDamping.size() * damping.size();
}

std::size_t GridLayout::index(std::size_t iu, std::size_t il, std::size_t iz, std::size_t iq) const
{
    // Row-major with frequency slowest and damping fastest, so each frequency knot occupies one
    // contiguous run of columns; fitGrid relies on this and treats index - iu * columns as the
    // column number.
    return ((iu * level.size() + il) * zeroDamping.size() + iz) * damping.size() + iq;
}

// Axes a kind does not list keep the single knot 0, and only HPF lacks a zero-damping table. u
// runs to 1.0 in steps of 0.02 or 0.04. q runs from 0 to 1.2 (HPF, Peak), 1.5 (LPF) or 1.0 (the
// others). Level runs from -24 to 24 dB in steps of 2.
GridLayout gridLayout(Kind kind)
{
    GridLayout layout;
    layout.kind = kind;
    layout.level = {0.0};
    layout.zeroDamping = {0.0};
    layout.hasZeroDampingTable = kind != Kind::HPF;
    switch (kind)
    {
    case Kind::HPF:
        layout.frequency = knots(51, 0.0, 0.02);
        layout.damping = knots(25, 0.0, 0.05);
        break;
    case Kind::LPF:
        layout.frequency = knots(51, 0.0, 0.02);
        layout.damping = knots(31, 0.0, 0.05);
        break;
    case Kind::BPF:
        layout.frequency = knots(26, 0.0, 0.04);
        layout.damping = knots(11, 0.0, 0.1);
        break;
    case Kind::BSF:
    case Kind::Other1:
    case Kind::Other2:
        layout.frequency = knots(26, 0.0, 0.04);
        layout.level = knots(25, -24.0, 2.0);
        layout.damping = knots(11, 0.0, 0.1);
        break;
    case Kind::Peak:
        layout.frequency = knots(26, 0.0, 0.04);
        layout.level = knots(25, -24.0, 2.0);
        layout.zeroDamping = knots(13, 0.0, 0.1);
        layout.damping = knots(13, 0.0, 0.1);
        break;
    }
    return layout;
}

// Name built from the fit settings; snprintf truncates it to the buffer's 127 characters if it is
// longer.
std::string FitSettings::tag() const
{
    char text[128];
    std::snprintf(text, sizeof text, "dbls%d_lo%.0e_hi%g_sm%.0e_cp%.0e_br%.0e_%g", points, lowest, highest,
                  smoothing, coupling, barrier, barrierStart);
    return text;
}

// Unit-gain analogue section of a grid cell, in ascending powers of s, over the denominator w^2 +
// d w s + s^2. Each kind sets a different subset of numerator coefficients, and measureSection
// recognises the kind from that subset.
Biquad cellSection(Kind kind, const Cell& cell, double sampleRate)
{
    const double w = frequencyOf(cell.u, sampleRate);
    const double d = dampingOf(cell.q);
    const double p = zeroScaleOf(kind, cell.level);
    Biquad s;
    s.den[0] = w * w;
    s.den[1] = d * w;
    s.den[2] = 1.0;
    switch (kind)
    {
    case Kind::HPF: s.num[2] = 1.0; break;
    case Kind::LPF: s.num[0] = w * w; break;
    case Kind::BPF: s.num[1] = w; break;
    case Kind::BSF:
        s.num[0] = w * w;
        // p^2 = 10^(level/20) is the high-frequency gain; for example, level -24 gives p^2 of
        // about 0.063.
        s.num[2] = p * p;
        break;
    case Kind::Peak:
        s.num[0] = w * w;
        s.num[1] = dampingOf(cell.z) * p * w;
        s.num[2] = p * p;
        break;
    case Kind::Other1:
        s.num[0] = w * w;
        s.num[1] = p * w;
        break;
    case Kind::Other2:
        s.num[1] = p * w;
        s.num[2] = 1.0;
        break;
    }
    return s;
}

// Reduces a biquad to the unit-gain form cellSection produces. The kind comes from which numerator
// coefficients are non-zero. The coefficients are made monic by den[2] and divided by the gain.
// Pole frequency, damping, zero scale and zero damping are then read from them.
SectionRecord measureSection(const Biquad& section, double sampleRate)
{
    SectionRecord rec;
    const double* b = section.num;
    const bool n0 = b[0] != 0.0, n1 = b[1] != 0.0, n2 = b[2] != 0.0; // NaN counts as non-zero
    static const int kinds[2][2][2] = {
        // [n2][n1][n0]
        {{-1, int(Kind::LPF)}, {int(Kind::BPF), int(Kind::Other1)}},
        {{int(Kind::HPF), int(Kind::BSF)}, {int(Kind::Other2), int(Kind::Peak)}},
    };
    // The bit pattern n2 n1 n0 picks the kind; an all-zero numerator gives -1, which matches no
    // table kind.
    rec.kind = kinds[n2][n1][n0];

    const double r = 1.0 / section.den[2];
    const double a0 = section.den[0] * r, a1 = section.den[1] * r;
    double bn[3] = {b[0] * r, b[1] * r, b[2] * r};
    // The gain is the s^2 coefficient for HPF and Other2, the g of g w s for BPF, and the DC gain
    // bn0 / a0 otherwise. A negative gain leaves the normalised shape positive.
    switch (rec.kind)
    {
    case int(Kind::HPF):
    case int(Kind::Other2): rec.gain = bn[2]; break;
    case int(Kind::BPF): rec.gain = bn[1] / std::sqrt(a0); break;
    case -1: rec.gain = 1.0; break;
    default: rec.gain = bn[0] / a0; break;
    }
    for (double& c : bn)
        c /= rec.gain;
    const double den[3] = {a0, a1, 1.0};
    // Nyquist magnitude of the unit-gain shape, computed as in Criterion.
    rec.nyquistMagnitude = std::abs(evaluate(bn, den, pi * sampleRate));
    rec.omega0 = std::sqrt(a0);
    rec.damping = a1 / rec.omega0;
    switch (rec.kind)
    {
    case int(Kind::HPF): rec.zeroScale = 1.0; break;
    case int(Kind::BSF): rec.zeroScale = std::sqrt(bn[2]); break;
    case int(Kind::Peak):
        rec.zeroScale = std::sqrt(bn[2]);
        // zeroDamping inverts num1 = zd p w; for Other1 and Other2, zeroScale inverts num1 = p w.
        rec.zeroDamping = bn[1] / (rec.omega0 * rec.zeroScale);
        break;
    case int(Kind::Other1):
    case int(Kind::Other2): rec.zeroScale = bn[1] / rec.omega0; break;
    default: rec.zeroScale = 0.0; break;
    }
    return rec;
}

Cell cellOf(const SectionRecord& rec, double sampleRate)
{
    Cell cell;
    cell.u = std::log(500.0 * rec.omega0 / (pi * sampleRate)) / std::log(1000.0);
    cell.q = std::log(10.0 * rec.damping) / std::log(100.0);
    if (rec.kind == int(Kind::Peak))
        cell.z = std::log(10.0 * std::abs(rec.zeroDamping)) / std::log(100.0);
    if (rec.kind == int(Kind::BSF) || rec.kind == int(Kind::Peak))
        cell.level = 40.0 * std::log10(rec.zeroScale);
    else if (rec.kind == int(Kind::Other1) || rec.kind == int(Kind::Other2))
        cell.level = 20.0 * std::log10(rec.zeroScale);
    return cell;
}

// Pole frequency becomes omega0 F and damping becomes damping D. The s term is sqrt(M) Z w, with Z
// times the measured zero damping for Peak, and the s^2 coefficient is M, all times the measured
// gain. rec.kind must be a real kind; dewarpSection calls this only after matching the table kind.
Biquad rebuildSection(const SectionRecord& rec, const Correction& c)
{
    const Kind kind = static_cast<Kind>(rec.kind);
    const double w = c.F * rec.omega0;
    const double G = rec.gain, M = rec.nyquistMagnitude;
    const double zd = kind == Kind::Peak ? c.Z * rec.zeroDamping : c.Z;
    Biquad s;
    s.den[0] = w * w;
    s.den[1] = c.D * rec.damping * w;
    s.den[2] = 1.0;
    s.num[0] = hasConstantTerm(kind) ? G * w * w : 0.0;
    s.num[1] = hasLinearTerm(kind) ? G * std::sqrt(M) * zd * w : 0.0;
    // Keeps the analogue value at s = infinity equal to the original's magnitude at fs/2, where
    // the bilinear transform puts it.
    s.num[2] = G * M;
    return s;
}

double analogueMagnitude(const Biquad& section, double omega)
{
    return std::abs(evaluate(section.num, section.den, omega));
}

DigitalBiquad bilinearTransform(const Biquad& s, double sampleRate)
{
    // s = K (1 - z^-1) / (1 + z^-1): c0 + c1 s + c2 s^2 becomes, times (1 + z^-1)^2,
    // (c0 + c1 K + c2 K^2) + 2 (c0 - c2 K^2) z^-1 + (c0 - c1 K + c2 K^2) z^-2.
    const double K = 2.0 * sampleRate;
    auto map = [K](const double* c, double* out) {
        out[0] = c[0] + c[1] * K + c[2] * K * K;
        out[1] = 2.0 * (c[0] - c[2] * K * K);
        out[2] = c[0] - c[1] * K + c[2] * K * K;
    };
    DigitalBiquad d;
    map(s.num, d.b);
    map(s.den, d.a);
    // Dividing both polynomials by a[0] gives the usual form with a[0] = 1.
    const double norm = 1.0 / d.a[0];
    for (int i = 0; i < 3; ++i)
    {
        d.a[i] *= norm;
        d.b[i] *= norm;
    }
    return d;
}

// Digital |H| at a frequency in Hz, using z^-1 = exp(-j 2 pi f / fs).
double digitalMagnitude(const DigitalBiquad& d, double frequency, double sampleRate)
{
    const std::complex<double> zi = std::polar(1.0, -2.0 * pi * frequency / sampleRate); // z^-1
    return std::abs((d.b[0] + zi * (d.b[1] + zi * d.b[2])) / (d.a[0] + zi * (d.a[1] + zi * d.a[2])));
}

// Starting point at the first frequency knot; F and D stay as a default-constructed Correction
// holds them.
Correction initialCorrection(Kind kind, const Cell& cell, const FitSettings& settings)
{
    Correction c;
    if (kind == Kind::HPF)
        return c;
    if (kind == Kind::Peak || kind == Kind::LPF)
    {
        // Peak: keep the zero damping; LPF: no s term to keep, start from a unit damping.
        c.Z = 1.0;
        return c;
    }
    if (kind == Kind::BSF)
    {
        // Keep the notch.
        c.Z = 0.0;
        return c;
    }
    // BPF, Other1, Other2: keep the s coefficient of the numerator.
    const Biquad s = cellSection(kind, cell, settings.sampleRate);
    const double M = std::abs(evaluate(s.num, s.den, pi * settings.sampleRate));
    // Z that makes the rebuilt s coefficient sqrt(M) Z w equal the cell's at F = 1: Z = num1 / (w
    // sqrt(M)).
    c.Z = s.num[1] / (std::sqrt(s.den[0]) * std::sqrt(M));
    return c;
}

// Scores a given correction on a cell without fitting it.
CellFit evaluateCell(Kind kind, const Cell& cell, const Correction& correction, const FitSettings& settings)
{
    const Criterion criterion(kind, cell, settings);
    double theta[3];
    Criterion::toTheta(correction, theta);
    return criterion.measure(theta);
}

// Minimises the squared dB residuals plus penalties pulling theta towards reference with weight,
// and a barrier of strength barrier beyond barrierStart scaled units; start is the initial guess.
// Returns the measure of the last accepted point and the number of completed iterations.
CellFit fitCell(Kind kind, const Cell& cell, const Correction& start, const Correction& reference, double weight,
                double barrier, const FitSettings& settings)
{
    const Criterion criterion(kind, cell, settings);
    const int np = criterion.parameterCount();
    // Penalties scale with the number of residuals, so their balance against the residual sum does
    // not change with points.
    const double n = static_cast<double>(settings.points);
    double ref[3], scale[3], theta[3];
    Criterion::toTheta(reference, ref);
    Criterion::penaltyScales(reference, scale);
    Criterion::toTheta(start, theta);

    // Penalty of parameter k, with its first and (Gauss-Newton) second derivative: the pull
    // n * weight * d^2 and the barrier n * barrier * (|d| - tau)^2 beyond |d| = tau, where
    // d = (theta_k - ref_k) / scale_k.
    auto penalty = [&](int k, const double* t, double& gradient, double& curvature) {
        // Example: weight 1, n = 200 and d = 0.5 give a value of 50; with barrierStart 0.3 and
        // barrier 10, the 0.2 beyond adds 200 x 10 x 0.04 = 80.
        const double d = (t[k] - ref[k]) / scale[k];
        double value = n * weight * d * d;
        gradient = 2.0 * n * weight * d / scale[k];
        curvature = 2.0 * n * weight / (scale[k] * scale[k]);
        const double beyond = std::abs(d) - settings.barrierStart;
        if (barrier > 0.0 && beyond > 0.0)
        {
            value += n * barrier * beyond * beyond;
            gradient += 2.0 * n * barrier * beyond * (d < 0.0 ? -1.0 : 1.0) / scale[k];
            curvature += 2.0 * n * barrier / (scale[k] * scale[k]);
        }
        return value;
    };

    std::vector<double> r, J;
    // Cost: sum of squared dB residuals plus the penalties.
    auto cost = [&](const double* t, bool withJacobian) {
        criterion.residuals(t, r, withJacobian ? &J : nullptr);
        double sum = 0.0, gradient, curvature;
        for (double v : r)
            sum += v * v;
        for (int k = 0; k < np; ++k)
            sum += penalty(k, t, gradient, curvature);
        // A non-finite cost becomes HUGE_VAL, so a trial with NaN or infinite residuals never
        // counts as an improvement.
        return std::isfinite(sum) ? sum : HUGE_VAL;
    };

    // Levenberg-Marquardt with the bound Z^2 >= 0: at the bound, Z^2 leaves the step while the
    // gradient pushes it below zero.
    double current = cost(theta, true);
    // mu carries over between iterations; each accepted step multiplies it by 0.3, down to 1e-12.
    double mu = 1e-3;
    int iteration = 0;
    for (; iteration < settings.maxIterations; ++iteration)
    {
        // Normal equations of the linearised problem, the penalty rows included.
        double A[3][3] = {}, g[3] = {};
        // Builds J^T J and J^T r from the current point's rows; only the lower triangle of A is
        // filled.
        for (std::size_t i = 0; i < r.size(); ++i)
        {
            const double* row = J.data() + i * 3;
            for (int a = 0; a < np; ++a)
            {
                g[a] += row[a] * r[i];
                for (int b = 0; b <= a; ++b)
                    A[a][b] += row[a] * row[b];
            }
        }
        for (int k = 0; k < np; ++k)
        {
            double gradient, curvature;
            penalty(k, theta, gradient, curvature);
            // Halved because the residual sum has gradient 2 J^T r and Gauss-Newton Hessian 2 J^T
            // J, so the system is the cost's Newton step with both sides divided by 2.
            g[k] += 0.5 * gradient;
            A[k][k] += 0.5 * curvature;
        }
        // At the bound, with the gradient pointing below zero, only ln F and ln D are solved, and
        // delta[2] stays 0.
        const int free = (np == 3 && theta[2] <= 0.0 && g[2] > 0.0) ? 2 : np;

        bool accepted = false;
        bool converged = false;
        while (mu < 1e16)
        {
            double M[3][3], rhs[3], delta[3] = {};
            for (int a = 0; a < free; ++a)
            {
                for (int b = 0; b < free; ++b)
                    M[a][b] = a >= b ? A[a][b] : A[b][a];
                // Marquardt damping is scaled by each diagonal entry, and the 1e-12 keeps a zero
                // diagonal damped. A failed factorisation or a worse trial raises mu fourfold, and
                // reaching 1e16 ends the fit.
                M[a][a] += mu * (A[a][a] + 1e-12);
                rhs[a] = -g[a];
            }
            if (!solveSymmetric(free, M, rhs, delta))
            {
                mu *= 4.0;
                continue;
            }
            double trial[3] = {theta[0], theta[1], theta[2]};
            double step = 0.0;
            for (int k = 0; k < free; ++k)
            {
                trial[k] += delta[k];
                if (k == 2)
                    trial[2] = std::max(trial[2], 0.0);
                step = std::max(step, std::abs(trial[k] - theta[k]) / scale[k]);
            }
            const double trialCost = cost(trial, false);
            if (trialCost < current)
            {
                const double gain = current - trialCost;
                std::copy(trial, trial + 3, theta);
                // Evaluated again with the Jacobian, because the trial call overwrote r without
                // updating J.
                current = cost(theta, true);
                mu = std::max(mu * 0.3, 1e-12);
                accepted = true;
                // Converged on a negligible step, or on a relative gain of at most 1e-14 together
                // with a step below 1e-9.
                converged = step < 1e-12 || (gain <= 1e-14 * current && step < 1e-9);
                break;
            }
            mu *= 4.0;
        }
        if (!accepted || converged)
            break;
    }
    CellFit fit = criterion.measure(theta);
    // Counts passes finished before the break, so a fit that converges on its first pass reports
    // 0.
    fit.iterations = iteration;
    return fit;
}

// Largest absolute log ratio among F, D and Z + 0.1; the offset keeps Z = 0 finite. For example, Z
// from 0 to 0.1 is a jump of ln 2 = 0.69, while F from 1.0 to 1.1 is 0.095.
double jumpBetween(const Correction& a, const Correction& b)
{
    return std::max({std::abs(std::log(a.F / b.F)), std::abs(std::log(a.D / b.D)),
                     std::abs(std::log((a.Z + 0.1) / (b.Z + 0.1)))});
}

Cell cellAt(const GridLayout& layout, std::size_t iu, std::size_t il, std::size_t iz, std::size_t iq)
{
    return Cell{layout.frequency[iu], layout.level[il], layout.zeroDamping[iz], layout.damping[iq]};
}

namespace
{

// Continues a solution from u0 to u1 at fixed other coordinates, halving steps that jump.
CellFit continueAlong(Kind kind, Cell cell, double u0, double u1, const Correction& from, int halvings,
                      const FitSettings& settings)
{
    // The direct fit to u1 is pulled towards from with the smoothing weight and no barrier. If it
    // jumps more than maxJump, it is dropped and the interval is crossed in two halves, each of
    // which may split again up to maxHalvings.
    cell.u = u1;
    const CellFit fit = fitCell(kind, cell, from, from, settings.smoothing, 0.0, settings);
    if (jumpBetween(fit.correction, from) <= settings.maxJump || halvings >= settings.maxHalvings)
        return fit;
    const double middle = 0.5 * (u0 + u1);
    const CellFit half = continueAlong(kind, cell, u0, middle, from, halvings + 1, settings);
    // The second half starts from the midpoint's result, so the solution is carried across the
    // interval in order.
    return continueAlong(kind, cell, middle, u1, half.correction, halvings + 1, settings);
}

// The correction as the parameters the penalties work on: ln F, ln D, Z^2.
void penaltyCoordinates(const Correction& c, double* theta)
{
    theta[0] = std::log(c.F);
    theta[1] = std::log(c.D);
    theta[2] = c.Z * c.Z;
}

// Axis 1 is level, axis 2 is zero damping, and any other value is damping, as neighbourIndex
// expects.
std::size_t axisSize(const GridLayout& l, int axis)
{
    return axis == 1 ? l.level.size() : axis == 2 ? l.zeroDamping.size() : l.damping.size();
}

// Index of the cell `step` knots away along a non-frequency axis; false beyond the edge.
bool neighbourIndex(const GridLayout& l, std::size_t iu, std::size_t il, std::size_t iz, std::size_t iq, int axis,
                    int step, std::size_t& index)
{
    // at[] holds the level, zero-damping and damping indices for axes 1 to 3; moved is signed, so
    // a step below 0 is caught before converting back.
    std::size_t at[3] = {il, iz, iq};
    const long moved = long(at[axis - 1]) + step;
    if (moved < 0 || moved >= long(axisSize(l, axis)))
        return false;
    at[axis - 1] = std::size_t(moved);
    index = l.index(iu, at[0], at[1], at[2]);
    return true;
}

// Runs body(i) for i in [0, count) on `threads` threads.
template <typename Body>
void parallelFor(std::size_t count, int threads, Body body)
{
    // Each index is claimed exactly once from the shared counter, and the calling thread also
    // works, so threads <= 1 runs everything inline; body must tolerate concurrent calls with
    // different indices.
    std::atomic<std::size_t> next{0};
    auto worker = [&]() {
        for (std::size_t i = next++; i < count; i = next++)
            body(i);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool)
        t.join();
}

} // namespace

// At level 0 with equal dampings, the Peak numerator equals its denominator, so the section is
// exactly 1. The exact compare holds because both damping axes come from knots(13, 0.0, 0.1), and
// level 0 is the knot -24 + 2 x 12.
bool isFlatCell(const GridLayout& layout, std::size_t il, std::size_t iz, std::size_t iq)
{
    return layout.kind == Kind::Peak && layout.level[il] == 0.0 && layout.zeroDamping[iz] == layout.damping[iq];
}

CellFit predictKnot(const GridLayout& layout, std::size_t iu, std::size_t il, std::size_t iz, std::size_t iq,
                    const Correction& previous, const FitSettings& settings)
{
    Cell cell = cellAt(layout, iu, il, iz, iq);
    if (isFlatCell(layout, il, iz, iq))
        return evaluateCell(layout.kind, cell, Correction{1.0, 1.0, 1.0}, settings);
    // The first frequency knot has nothing to continue from, so the fit is pulled towards
    // initialCorrection. The pull is made ten times stronger while F or D lands more than
    // anchorJump (in log units) away, and stops once the weight reaches at least 100.
    if (iu == 0)
    {
        const Correction start = initialCorrection(layout.kind, cell, settings);
        double weight = settings.smoothing;
        CellFit fit = fitCell(layout.kind, cell, start, start, weight, 0.0, settings);
        auto distance = [&](const Correction& c) {
            return std::max(std::abs(std::log(c.F / start.F)), std::abs(std::log(c.D / start.D)));
        };
        while (distance(fit.correction) > settings.anchorJump && weight < 1e2)
        {
            weight *= 10.0;
            fit = fitCell(layout.kind, cell, start, start, weight, 0.0, settings);
        }
        return fit;
    }
    Correction last = previous;
    CellFit fit;
    const double u0 = layout.frequency[iu - 1], u1 = layout.frequency[iu];
    double from = u0;
    // The step from the previous knot is split into substeps equal parts, each continued from the
    // last result; the final target is u1 itself rather than an accumulated sum.
    for (int s = 1; s <= settings.substeps; ++s)
    {
        const double to = s == settings.substeps ? u1 : u0 + (u1 - u0) * s / settings.substeps;
        fit = continueAlong(layout.kind, cell, from, to, last, 0, settings);
        last = fit.correction;
        from = to;
    }
    return fit;
}

// Refits one cell towards a weighted mean of its value at the previous frequency knot (weight
// smoothing) and of targets from its level, zero-damping and damping neighbours (coupling each),
// with the barrier on. start is the cell's current value, and table is the snapshot it reads.
CellFit refitCell(const GridLayout& layout, std::size_t iu, std::size_t il, std::size_t iz, std::size_t iq,
                  const Correction& start, const Correction& previous, const std::vector<Correction>& table,
                  const FitSettings& settings)
{
    const Cell cell = cellAt(layout, iu, il, iz, iq);
    if (isFlatCell(layout, il, iz, iq))
        return evaluateCell(layout.kind, cell, Correction{1.0, 1.0, 1.0}, settings);

    // The pulls add up to one towards their weighted mean, in the penalty's coordinates. Along each
    // axis the targets are the two neighbours, or at an edge the line through the next two cells,
    // so that a straight run of values along an axis pulls nowhere.
    double sum[3], theta[3], beyond[3];
    penaltyCoordinates(previous, sum);
    for (double& v : sum)
        v *= settings.smoothing;
    double weight = settings.smoothing;
    auto pull = [&](const double* target) {
        for (int k = 0; k < 3; ++k)
            sum[k] += settings.coupling * target[k];
        weight += settings.coupling;
    };
    for (int axis = 1; axis <= 3; ++axis)
        for (int step = -1; step <= 1; step += 2)
        {
            std::size_t index, further;
            if (neighbourIndex(layout, iu, il, iz, iq, axis, step, index))
            {
                penaltyCoordinates(table[index], theta);
                pull(theta);
            }
            else if (neighbourIndex(layout, iu, il, iz, iq, axis, -step, index))
            {
                // With A at -step and B at -2 step, the target is 2A - B, the line through them
                // taken to this cell. With only A available, the target is A; an axis of one knot
                // gives no pull.
                penaltyCoordinates(table[index], theta);
                if (neighbourIndex(layout, iu, il, iz, iq, axis, -2 * step, further))
                {
                    penaltyCoordinates(table[further], beyond);
                    for (int k = 0; k < 3; ++k)
                        theta[k] = 2.0 * theta[k] - beyond[k];
                }
                pull(theta);
            }
        }
    Correction reference;
    // Weight is smoothing plus coupling per pull; for example, with smoothing 0.01 and coupling
    // 0.1, an interior Peak cell has six pulls and weight 0.61. The mean Z^2 can be negative after
    // an extrapolated target and is clamped here.
    reference.F = std::exp(sum[0] / weight);
    reference.D = std::exp(sum[1] / weight);
    reference.Z = std::sqrt(std::max(sum[2] / weight, 0.0));
    return fitCell(layout.kind, cell, start, reference, weight, settings.barrier, settings);
}

// Fits the first min(knots, frequency count) frequency knots in order, leaving the other returned
// cells default. report, when given, gets one entry per frequency knot, and progress is called
// after each fitted knot.
std::vector<CellFit> fitGrid(const GridLayout& layout, const FitSettings& settings, int threads,
                             std::vector<KnotReport>* report, std::size_t knots,
                             const std::function<void(std::size_t, const KnotReport&)>& progress)
{
    const std::size_t nl = layout.level.size(), nz = layout.zeroDamping.size(), nq = layout.damping.size();
    // A column is one (level, zero damping, damping) combination; the cell index is iu * columns +
    // column.
    const std::size_t columns = nl * nz * nq;
    std::vector<CellFit> cells(layout.cellCount());
    std::vector<Correction> table(layout.cellCount());
    // Decodes a column number with damping fastest, as GridLayout::index does.
    auto split = [&](std::size_t c, std::size_t& il, std::size_t& iz, std::size_t& iq) {
        iq = c % nq;
        iz = (c / nq) % nz;
        il = c / (nq * nz);
    };
    // Columns split by the parity of their index sum: neighbours always have the other parity.
    std::vector<std::size_t> colour[2];
    for (std::size_t c = 0; c < columns; ++c)
    {
        std::size_t il, iz, iq;
        split(c, il, iz, iq);
        colour[(il + iz + iq) % 2].push_back(c);
    }
    if (report)
        report->assign(layout.frequency.size(), KnotReport());

    for (std::size_t iu = 0; iu < std::min(knots, layout.frequency.size()); ++iu)
    {
        // At iu = 0 the smoothing target is the initial correction; later knots use the column's
        // fitted value at iu - 1.
        auto previousOf = [&](std::size_t il, std::size_t iz, std::size_t iq) {
            return iu == 0 ? initialCorrection(layout.kind, cellAt(layout, 0, il, iz, iq), settings)
                           : table[layout.index(iu - 1, il, iz, iq)];
        };
        // Prediction reads only knot iu - 1 and writes only knot iu, so columns can run in
        // parallel.
        parallelFor(columns, threads, [&](std::size_t c) {
            std::size_t il, iz, iq;
            split(c, il, iz, iq);
            const std::size_t at = layout.index(iu, il, iz, iq);
            cells[at] = predictKnot(layout, iu, il, iz, iq, previousOf(il, iz, iq), settings);
            table[at] = cells[at].correction;
        });
        // Sweeps refit the cells whose neighbours moved since their last refit (all at first).
        std::vector<char> dirty(columns, 1);
        std::vector<double> moved(columns, 0.0);
        KnotReport knot;
        for (int sweep = 1; sweep <= settings.maxSweeps; ++sweep)
        {
            double most = 0.0;
            for (const std::vector<std::size_t>& cs : colour)
            {
                std::vector<std::size_t> todo;
                for (std::size_t c : cs)
                    if (dirty[c])
                        todo.push_back(c);
                // The pulls at an edge reach two cells away, into the colour being refitted: every
                // refit of a pass reads the table as it was before the pass.
                const std::vector<Correction> before = table;
                // Each task writes only its own cell, table entry and moved slot, and reads only
                // before and knot iu - 1.
                parallelFor(todo.size(), threads, [&](std::size_t k) {
                    const std::size_t c = todo[k];
                    std::size_t il, iz, iq;
                    split(c, il, iz, iq);
                    const std::size_t at = layout.index(iu, il, iz, iq);
                    cells[at] = refitCell(layout, iu, il, iz, iq, before[at], previousOf(il, iz, iq), before, settings);
                    moved[c] = jumpBetween(cells[at].correction, before[at]);
                    table[at] = cells[at].correction;
                });
                for (std::size_t c : todo)
                {
                    dirty[c] = 0;
                    most = std::max(most, moved[c]);
                    // A cell that moved more than sweepTolerance marks its neighbours on the three
                    // axes as dirty; those neighbours are all of the other colour.
                    if (moved[c] <= settings.sweepTolerance)
                        continue;
                    std::size_t il, iz, iq;
                    split(c, il, iz, iq);
                    for (int axis = 1; axis <= 3; ++axis)
                        for (int step = -1; step <= 1; step += 2)
                        {
                            std::size_t index;
                            if (neighbourIndex(layout, 0, il, iz, iq, axis, step, index))
                                dirty[index] = 1; // at iu = 0 the cell index is the column number
                        }
                }
            }
            // The report keeps the last sweep number and the largest move in that sweep; sweeps
            // stop when no cell is dirty or after maxSweeps.
            knot = KnotReport{sweep, most};
            if (std::find(dirty.begin(), dirty.end(), 1) == dirty.end())
                break;
        }
        if (report)
            (*report)[iu] = knot;
        if (progress)
            progress(iu, knot);
    }
    return cells;
}

namespace
{

// Whether a cell spikes along a non-frequency axis.
bool spikesAlong(const GridLayout& l, const std::vector<Correction>& t, std::size_t iu, std::size_t il,
                 std::size_t iz, std::size_t iq, int axis, double threshold)
{
    // Edge cells never count. A spike differs from both neighbours by more than threshold under
    // jumpBetween, while those two neighbours agree within it.
    std::size_t lo, hi;
    if (!neighbourIndex(l, iu, il, iz, iq, axis, -1, lo) || !neighbourIndex(l, iu, il, iz, iq, axis, +1, hi))
        return false;
    const Correction& mid = t[l.index(iu, il, iz, iq)];
    return jumpBetween(mid, t[lo]) > threshold && jumpBetween(mid, t[hi]) > threshold &&
           jumpBetween(t[lo], t[hi]) <= threshold;
}

} // namespace

// Counts cells that spike along at least one of the level, zero-damping and damping axes, over all
// frequency knots; table is indexed as GridLayout::index.
std::size_t countSpikes(const GridLayout& l, const std::vector<Correction>& table, double threshold)
{
    std::size_t count = 0;
    for (std::size_t iu = 0; iu < l.frequency.size(); ++iu)
        for (std::size_t il = 0; il < l.level.size(); ++il)
            for (std::size_t iz = 0; iz < l.zeroDamping.size(); ++iz)
                for (std::size_t iq = 0; iq < l.damping.size(); ++iq)
                {
                    bool spike = false;
                    for (int axis = 1; axis <= 3 && !spike; ++axis)
                        spike = spikesAlong(l, table, iu, il, iz, iq, axis, threshold);
                    count += spike;
                }
    return count;
}

namespace
{

// Linear interpolation weights on an increasing axis, extrapolating from the end intervals.
void bracket(const std::vector<double>& axis, double x, std::size_t& i0, double& t)
{
    // A single knot gives t = 0 at its only point; the axis must not be empty. Otherwise lo rises
    // only past knots <= x and hi falls only to knots > x. So x below the first knot gives lo = 0
    // with t < 0, and x past the last knot gives the final interval with t > 1. For example, on 0,
    // 0.04, 0.08, x = 0.05 gives i0 = 1 and t = 0.25.
    if (axis.size() == 1)
    {
        i0 = 0;
        t = 0.0;
        return;
    }
    std::size_t lo = 0, hi = axis.size() - 1;
    while (hi - lo > 1)
    {
        const std::size_t mid = (lo + hi) / 2;
        if (axis[mid] > x)
            hi = mid;
        else
            lo = mid;
    }
    i0 = lo;
    t = (x - axis[lo]) / (axis[lo + 1] - axis[lo]);
}

} // namespace

// When the zero-damping table is absent, as for HPF, Z is 0.
Correction GridTables::at(std::size_t index) const
{
    Correction c;
    c.F = frequencyFactor[index];
    c.Z = zeroDamping ? zeroDamping[index] : 0.0;
    c.D = dampingFactor[index];
    return c;
}

// Multilinear interpolation over the 16 corners of the enclosing frequency, level, zero-damping
// and damping cell; bit 3 - a of corner picks the upper knot on axis a. Axes of one knot keep only
// their lower corner at weight 1, so a BPF lookup sums 4 corners. Outside the grid t leaves [0,
// 1], and the weights extrapolate.
Correction GridTables::lookup(const Cell& cell) const
{
    std::size_t i[4];
    double t[4];
    bracket(layout.frequency, cell.u, i[0], t[0]);
    bracket(layout.level, cell.level, i[1], t[1]);
    bracket(layout.zeroDamping, cell.z, i[2], t[2]);
    bracket(layout.damping, cell.q, i[3], t[3]);
    Correction sum;
    sum.F = sum.Z = sum.D = 0.0;
    for (int corner = 0; corner < 16; ++corner)
    {
        double weight = 1.0;
        std::size_t at4[4];
        bool used = true;
        for (int a = 0; a < 4; ++a)
        {
            const int up = (corner >> (3 - a)) & 1;
            const std::size_t size = a == 0 ? layout.frequency.size()
                                   : a == 1 ? layout.level.size()
                                   : a == 2 ? layout.zeroDamping.size()
                                            : layout.damping.size();
            if (size == 1 && up)
                used = false;
            at4[a] = i[a] + static_cast<std::size_t>(up);
            weight *= size == 1 ? 1.0 : (up ? t[a] : 1.0 - t[a]);
        }
        if (!used)
            continue;
        const Correction c = at(layout.index(at4[0], at4[1], at4[2], at4[3]));
        sum.F += weight * c.F;
        sum.Z += weight * c.Z;
        sum.D += weight * c.D;
    }
    return sum;
}

// Returns the section unchanged in three cases. The first is when its shape is not the tables'
// kind, an all-zero numerator included. The second is a Peak with a zero or pole damping in [0,
// 0.1), below the first damping knot. The third is when its grid coordinates are not finite.
// Otherwise it rebuilds the section from the interpolated correction.
Biquad dewarpSection(const Biquad& section, const GridTables& tables, double sampleRate)
{
    const SectionRecord rec = measureSection(section, sampleRate);
    if (rec.kind != int(tables.layout.kind))
        return section;
    if (rec.kind == int(Kind::Peak) && ((rec.zeroDamping >= 0.0 && rec.zeroDamping < 0.1) ||
                                        (rec.damping >= 0.0 && rec.damping < 0.1)))
        return section;
    const Cell cell = cellOf(rec, sampleRate);
    if (!std::isfinite(cell.u) || !std::isfinite(cell.q) || !std::isfinite(cell.z) || !std::isfinite(cell.level))
        return section;
    return rebuildSection(rec, tables.lookup(cell));
}

// Draws check.sections random sections of the tables' kind and compares the digital magnitude of
// the plain and of the dewarped bilinear transform with the analogue magnitude, in dB. It records
// the worst case over a log band from 1e-4 fs to bandTop fs, and the RMS over the criterion's
// frequencies.
std::vector<PropertySample> propertySamples(const GridTables& tables, const PropertyCheck& check,
                                            const FitSettings& settings)
{
    const GridLayout& l = tables.layout;
    const double fs = check.sampleRate;
    std::mt19937_64 random(check.seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * unit(random); };

    std::vector<double> band(static_cast<std::size_t>(check.bandPoints));
    for (std::size_t i = 0; i < band.size(); ++i)
        band[i] = fs * 1e-4 * std::pow(check.bandTop / 1e-4, double(i) / double(band.size() - 1));
    std::vector<double> criterion(static_cast<std::size_t>(settings.points));
    for (std::size_t i = 0; i < criterion.size(); ++i)
        criterion[i] = fs * settings.lowest *
                       std::pow(settings.highest / settings.lowest, double(i) / double(criterion.size() - 1));

    std::vector<PropertySample> samples;
    // The u at which frequencyOf gives 0.45 fs, keeping drawn centres below Nyquist.
    const double uTop = std::log10(1000.0 * 0.45) / 3.0;
    for (int n = 0; n < check.sections; ++n)
    {
        PropertySample sample;
        Cell& cell = sample.cell;
        cell.u = uniform(0.0, uTop);
        // An axis with a single knot yields its one value, 0.
        cell.q = uniform(l.damping.front(), l.damping.back());
        cell.level = uniform(l.level.front(), l.level.back());
        cell.z = uniform(l.zeroDamping.front(), l.zeroDamping.back());
        Biquad analogue = cellSection(l.kind, cell, fs);
        // Any gain and any scale of the denominator: the correction must not depend on either.
        const double gain = std::pow(10.0, uniform(-1.0, 1.0)) * (unit(random) < 0.5 ? -1.0 : 1.0);
        // Gain runs from 0.1 to 10 with either sign, and scale from 1e-3 to 1e3; numerator and
        // denominator share scale, so the response is gain times the cell's.
        const double scale = std::pow(10.0, uniform(-3.0, 3.0));
        for (int k = 0; k < 3; ++k)
        {
            analogue.num[k] *= gain * scale;
            analogue.den[k] *= scale;
        }
        // Band-stop: the analogue notch frequency, left out of the measures (see PropertyCheck).
        const double notch = l.kind == Kind::BSF ? std::sqrt(analogue.num[0] / analogue.num[2]) / (2.0 * pi) : -1.0;
        // Frequencies within 1 % of the notch are skipped; for other kinds notch is -1, so every
        // frequency counts.
        auto counted = [&](double f) { return std::abs(f - notch) > 0.01 * notch; };
        const DigitalBiquad plain = bilinearTransform(analogue, fs);
        // dewarpSection sees the scaled, signed section, so this also checks that measureSection
        // divides both factors out.
        const DigitalBiquad corrected = bilinearTransform(dewarpSection(analogue, tables, fs), fs);
        auto error = [&](const DigitalBiquad& d, double f) {
            // Ratio in dB of the digital magnitude at f to the analogue magnitude at the same,
            // unwarped f.
            return 20.0 * std::log10(digitalMagnitude(d, f, fs) / analogueMagnitude(analogue, 2.0 * pi * f));
        };
        for (double f : band)
        {
            if (!counted(f))
                continue;
            sample.worstPlain = std::max(sample.worstPlain, std::abs(error(plain, f)));
            sample.worstCorrected = std::max(sample.worstCorrected, std::abs(error(corrected, f)));
        }
        int counts = 0;
        for (double f : criterion)
        {
            if (!counted(f))
                continue;
            const double ep = error(plain, f), ec = error(corrected, f);
            sample.rmsPlain += ep * ep;
            sample.rmsCorrected += ec * ec;
            ++counts;
        }
        // RMS over the counted criterion frequencies only.
        sample.rmsPlain = std::sqrt(sample.rmsPlain / counts);
        sample.rmsCorrected = std::sqrt(sample.rmsCorrected / counts);
        samples.push_back(sample);
    }
    return samples;
}

} // namespace dewarpfit
