// Fitting of the warping-correction grids, and the reference evaluation of a corrected section.
//
// A second-order analogue section is reduced to a small record (kind, gain, natural frequency w0,
// damping d, zero scale p, zero damping zd, magnitude M at half the sample rate). The correction
// grids give, per kind, a factor F on w0, a factor D on d and (all kinds but HPF) a numerator
// damping Z. The section is then rebuilt as
//     den = [(F*w0)^2, D*d*F*w0, 1]
//     num = G * [(F*w0)^2, sqrt(M)*Z'*F*w0, M]   (LPF, BSF, Other1, Peak; Z' = Z, or Z*zd for Peak)
//     num = G * [0,        sqrt(M)*Z'*F*w0, M]   (BPF, Other2)
//     num = G * [0, 0, M]                        (HPF)
// and mapped to the z-domain with the bilinear transform (K = 2 fs).
//
// The fit chooses F, D and Z per grid cell so that the digital section's magnitude follows the
// analogue section's: the criterion is the mean squared difference in dB over log-spaced
// frequencies from `lowest`*fs to `highest`*fs. It runs knot by knot up the frequency axis, each
// cell warm-started from the knot below, and adds penalties that pull each cell towards the knot
// below and towards its neighbours of the same knot, with a barrier against landing far from
// them (fitGrid). The penalties only decide what the magnitude response barely sees (near-flat
// sections, poles and zeros that nearly cancel), which keeps the grids smooth for their linear
// interpolation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dewarpfit
{

// Section kinds, numbered as the dewarpers number them (by the non-zero numerator coefficients).
enum class Kind
{
    HPF = 0,    // s^2 only
    LPF = 1,    // 1 only
    BPF = 2,    // s only
    BSF = 3,    // s^2 and 1
    Peak = 4,   // s^2, s and 1
    Other1 = 5, // s and 1
    Other2 = 6, // s^2 and s
};

constexpr int kindCount = 7;
constexpr std::array<Kind, kindCount> allKinds = {Kind::HPF, Kind::LPF, Kind::BPF, Kind::BSF,
                                                  Kind::Peak, Kind::Other1, Kind::Other2};

const char* kindName(Kind kind);

// The axes of one kind's grids, outer to inner: frequency u, level (dB), zero damping z, damping q.
// Kinds without a level or zero-damping axis get a one-knot axis {0} there, so every grid is
// addressed as a 4-D array with the damping axis varying fastest.
struct GridLayout
{
    Kind kind;
    std::vector<double> frequency;   // u = log10(1000 * f0 / fs) / 3
    std::vector<double> level;       // dB: 40 log10(p) for BSF and Peak, 20 log10(p) for Other1/2
    std::vector<double> zeroDamping; // z = log10(10 * zd) / 2, Peak only
    std::vector<double> damping;     // q = log10(10 * d) / 2
    bool hasZeroDampingTable;        // all kinds but HPF

    std::size_t cellCount() const;
    // Index of a cell in every table of this kind.
    std::size_t index(std::size_t iu, std::size_t il, std::size_t iz, std::size_t iq) const;
    // Number of tables: 2 for HPF (F, D), 3 for the others (F, Z, D).
    int tableCount() const { return hasZeroDampingTable ? 3 : 2; }
};

GridLayout gridLayout(Kind kind);

// Fit settings; the defaults are the ones the committed data was made with.
struct FitSettings
{
    double sampleRate = 44100.0; // Hz; the grids are in normalised coordinates, any rate gives the same fit
    int points = 400;            // log-spaced frequencies of the criterion
    double lowest = 1e-4;        // lowest criterion frequency / fs
    double highest = 0.4999;     // highest criterion frequency / fs
    double smoothing = 1e-6;     // penalty weight towards the previous frequency knot, dB^2 per unit^2 of
                                 // (ln F, ln D, Z^2 / max(Z^2, 0.01))
    double coupling = 1e-4;      // penalty weight towards each neighbour cell of the same frequency knot
    int substeps = 4;            // continuation steps from one frequency knot to the next
    double maxJump = 0.25;       // largest change of a continuation step (see jumpBetween) before it is halved
    int maxHalvings = 6;         // a step still jumping after this many halvings is taken as it is
    double anchorJump = 0.25;    // largest ln F, ln D of a bottom-knot prediction before its penalty grows
    int maxSweeps = 1000;        // coupled refits of a frequency knot's cells
    double sweepTolerance = 1e-6; // a knot is done when no cell moves more than this (jumpBetween)
    double barrierStart = 0.25;  // distance from the neighbours' pull beyond which the barrier acts
    double barrier = 1.0;        // weight of the barrier, per unit^2 beyond barrierStart
    double spikeJump = 0.5;      // diagnostic: see countSpikes
    int maxIterations = 400;     // Levenberg-Marquardt iterations per solve

    // The settings as a short tag for file names: "dbls400_lo1e-04_hi0.4999_sm1e-06_cp1e-04_br1e+00_0.25".
    std::string tag() const;
};

// One grid cell's coordinates.
struct Cell
{
    double u = 0.0;
    double level = 0.0;
    double z = 0.0;
    double q = 0.0;
};

// One cell's corrections: F and D are factors on w0 and d; Z is the numerator damping value
// (LPF, BPF, BSF, Other1, Other2) or the factor on zd (Peak); unused for HPF.
struct Correction
{
    double F = 1.0;
    double Z = 0.0;
    double D = 1.0;
};

// Analogue second-order section, ascending powers of s.
struct Biquad
{
    double num[3] = {0.0, 0.0, 0.0};
    double den[3] = {0.0, 0.0, 0.0};
};

// The measured record of a second-order section (numerator made relative to `gain`).
struct SectionRecord
{
    int kind = -1;            // Kind as int, -1 when the numerator is all zero
    double gain = 1.0;        // G
    double zeroScale = 0.0;   // p
    double zeroDamping = 0.0; // zd (Peak), 0 otherwise
    double damping = 0.0;     // d
    double omega0 = 0.0;      // w0, rad/s
    double nyquistMagnitude = 0.0; // M = |H/G| at fs/2
};

// The monic, gain-normalised analogue section at a grid cell (G = 1).
Biquad cellSection(Kind kind, const Cell& cell, double sampleRate);

// Classifies and measures a second-order analogue section (any scale of its denominator).
SectionRecord measureSection(const Biquad& section, double sampleRate);

// Grid coordinates of a measured record.
Cell cellOf(const SectionRecord& record, double sampleRate);

// The section rebuilt from a record and its corrections.
Biquad rebuildSection(const SectionRecord& record, const Correction& correction);

// |H(j w)| of an analogue section.
double analogueMagnitude(const Biquad& section, double omega);

// Digital coefficients of the bilinear transform with K = 2 fs, normalised so that a[0] = 1.
struct DigitalBiquad
{
    double b[3];
    double a[3];
};
DigitalBiquad bilinearTransform(const Biquad& section, double sampleRate);

// |H(e^{j 2 pi f / fs})| of a digital section.
double digitalMagnitude(const DigitalBiquad& section, double frequency, double sampleRate);

// The start (and neighbour reference) of a cell at the bottom of the frequency axis.
Correction initialCorrection(Kind kind, const Cell& cell, const FitSettings& settings);

// Result of one cell fit.
struct CellFit
{
    Correction correction;
    double rmsDb = 0.0; // root mean square dB error of the criterion (penalty excluded)
    double maxDb = 0.0; // largest dB error over the criterion frequencies
    int iterations = 0;
};

// Fits one cell, starting from `start`: minimises the criterion plus the pull towards `reference`,
// n * weight * sum of d_k^2, plus the barrier n * barrier * sum of (|d_k| - barrierStart)^2 over
// the d_k beyond barrierStart, where d = (ln F, ln D, Z^2 / max(Zref^2, 0.01)) minus the reference's and
// n = points.
CellFit fitCell(Kind kind, const Cell& cell, const Correction& start, const Correction& reference, double weight,
                double barrier, const FitSettings& settings);

// Criterion error (rms and max dB) of given corrections at a cell, without fitting.
CellFit evaluateCell(Kind kind, const Cell& cell, const Correction& correction, const FitSettings& settings);

// Size of the change from one correction to another: the largest of |ln F ratio|, |ln D ratio| and
// |ln((Z + 0.1) / (Z' + 0.1))|.
double jumpBetween(const Correction& a, const Correction& b);

// The grid cell at a knot index of each axis.
Cell cellAt(const GridLayout& layout, std::size_t iu, std::size_t il, std::size_t iz, std::size_t iq);

// Whether the cells of a column hold sections that are exactly flat (peaking sections at level 0
// whose zero damping equals their damping: numerator = denominator). Their correction is the
// identity, F = Z = D = 1, which is exact; any F with Z = D would be exact as well.
bool isFlatCell(const GridLayout& layout, std::size_t il, std::size_t iz, std::size_t iq);

// Predicts the cell at frequency knot `iu` of a column on its own (no neighbours).
// iu = 0: from the kind's start values, pulled towards them; when F or D lands farther than
// `anchorJump` (in ln) from 1 (a section whose poles and zeros nearly cancel lets the fit wander
// off), the pull grows tenfold until it stays near.
// iu > 0: continues from the correction at knot iu-1 (`previous`) through `substeps` intermediate
// frequencies; a step that changes the correction by more than `maxJump` is halved, up to
// `maxHalvings` times, so the fit follows its branch of solutions.
CellFit predictKnot(const GridLayout& layout, std::size_t iu, std::size_t il, std::size_t iz, std::size_t iq,
                    const Correction& previous, const FitSettings& settings);

// Refits one cell of frequency knot iu with the coupled penalty: `smoothing` towards `previous`
// (the cell at knot iu-1, or the start values at iu = 0) and `coupling` towards each neighbour of
// the same knot along the level, zero-damping and damping axes, read from `table` (a whole table of
// the kind); at the edge of an axis the pull is towards the line through the next two cells. The
// penalties add up to one pull towards their weighted mean (in ln F, ln D, Z^2). Flat cells
// (isFlatCell) keep the identity.
// Beyond `barrierStart` from the pull the `barrier` acts as well: a section whose poles and zeros
// nearly cancel has corrections far off that fit it better, but no neighbour shares them.
CellFit refitCell(const GridLayout& layout, std::size_t iu, std::size_t il, std::size_t iz, std::size_t iq,
                  const Correction& start, const Correction& previous, const std::vector<Correction>& table,
                  const FitSettings& settings);

// What fitGrid reports per frequency knot.
struct KnotReport
{
    int sweeps = 0;
    double lastMove = 0.0; // largest move of a cell in the last sweep
};

// Fits every cell of a kind, knot by knot along the frequency axis: each column's cell is first
// predicted on its own (predictKnot), then the cells of the knot are refitted with refitCell in
// red-black sweeps (cells whose index sum il + iz + iq is even, then odd), each sweep refitting the
// cells whose neighbours moved by more than `sweepTolerance` since, until none did (at most
// `maxSweeps` sweeps). Uses `threads` threads; the result does not
// depend on their number.
// `knots` limits the fit to the first knots of the frequency axis (the remaining cells stay
// default); `progress`, when given, is called after each knot.
std::vector<CellFit> fitGrid(const GridLayout& layout, const FitSettings& settings, int threads,
                             std::vector<KnotReport>* report = nullptr, std::size_t knots = SIZE_MAX,
                             const std::function<void(std::size_t knot, const KnotReport&)>& progress = {});

// Number of spike cells of a table: cells farther than `threshold` (jumpBetween) from both
// neighbours along some non-frequency axis, while those two neighbours are within `threshold` of
// each other. A spike makes the multilinear lookup between it and its neighbours useless.
std::size_t countSpikes(const GridLayout& layout, const std::vector<Correction>& table, double threshold);

// The committed tables of one kind, read by multilinear interpolation with linear extrapolation
// on every axis.
struct GridTables
{
    GridLayout layout;
    const double* frequencyFactor = nullptr;
    const double* zeroDamping = nullptr; // nullptr for HPF
    const double* dampingFactor = nullptr;

    Correction lookup(const Cell& cell) const;
    Correction at(std::size_t index) const;
};

// Corrects a section the way the dewarpers do: measure, look up, rebuild. Sections the grids do not
// cover (all-zero numerator, Peak with 0 <= zd < 0.1 or 0 <= d < 0.1, undefined coordinates) come back
// unchanged.
Biquad dewarpSection(const Biquad& section, const GridTables& tables, double sampleRate);

// Magnitude error of sections drawn at random inside a kind's grid domain: natural frequency
// log-uniform from fs/1000 to 0.45 fs, damping, level and zero damping uniform over their axes'
// coordinate ranges, random gain and denominator scale. Per section two measures, each with and
// without correction (plain bilinear transform):
//  - worst: the largest |dB| difference between digital and analogue magnitude over `bandPoints`
//    log-spaced frequencies from fs/10000 to `bandTop` * fs;
//  - rms: the root mean square dB difference over the fit criterion's frequencies.
// Band-stop sections have a zero on the frequency axis, where the dB difference of any two
// responses whose notches differ by a hair is unbounded: both measures leave out frequencies
// within 1 % of the analogue notch.
struct PropertySample
{
    Cell cell;
    double worstPlain = 0.0, worstCorrected = 0.0;
    double rmsPlain = 0.0, rmsCorrected = 0.0;
};

struct PropertyCheck
{
    int sections = 2000;
    unsigned long long seed = 1;
    double sampleRate = 44100.0;
    double bandTop = 0.45;
    int bandPoints = 300;
};

std::vector<PropertySample> propertySamples(const GridTables& tables, const PropertyCheck& check,
                                            const FitSettings& settings = FitSettings());

} // namespace dewarpfit
