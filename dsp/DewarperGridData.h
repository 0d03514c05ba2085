#pragma once

// Axes and fitted tables of the bilinear-warping correction of second-order sections.
//
// Coordinates (natural logarithms):
//   u     = ln(500 * omega0 / (pi * fs)) / ln 1000   frequency: 0 at f0 = fs/1000, 1 at f0 = fs
//   q     = ln(10 * damping) / ln 100                damping: 0 at 0.1, 1 at 10
//   z     = ln(10 * zeroDamping) / ln 100            numerator damping (peaking sections)
//   level = 40 * log10(zeroScale) (stop-band, peaking) or 20 * log10(zeroScale) (Other1, Other2), dB
//
// Every table is laid out with its last coordinate varying fastest; the coordinates of each table, outer to
// inner, are those listed beside it. Entries of the frequency tables are factors on omega0, entries of the
// damping tables factors on damping; entries of the zero-damping tables are the new zeroDamping itself, except
// for the peaking table, whose entries are factors on zeroDamping.
//
// The axes and tables are the fitted warping-correction grids of tools/dewarp (generated data, see
// tools/dewarp/README.md); DewarperGridData.cpp binds these names to them. The correction code only relies on
// the names and sizes declared here; a size that does not match the generated data does not compile.

namespace DewarperGridData {

constexpr int kFrequencyKnotsFine = 51;   // u, 0 .. 1 step 0.02 (high- and low-pass)
constexpr int kFrequencyKnots = 26;       // u, 0 .. 1 step 0.04 (all other kinds)
constexpr int kLevelKnots = 25;           // level, -24 .. +24 dB step 2
constexpr int kHPFDampingKnots = 25;      // q, 0 .. 1.2 step 0.05
constexpr int kLPFDampingKnots = 31;      // q, 0 .. 1.5 step 0.05
constexpr int kDampingKnots = 11;         // q, 0 .. 1 step 0.1 (band-pass, stop-band, Other1, Other2)
constexpr int kPeakDampingKnots = 13;     // z and q of peaking sections, 0 .. 1.2 step 0.1

// Knots of each axis (exact decimal values).
extern const double (&frequencyAxisFine)[kFrequencyKnotsFine];
extern const double (&frequencyAxis)[kFrequencyKnots];
extern const double (&levelAxis)[kLevelKnots];
extern const double (&hpfDampingAxis)[kHPFDampingKnots];
extern const double (&lpfDampingAxis)[kLPFDampingKnots];
extern const double (&dampingAxis)[kDampingKnots];
extern const double (&peakDampingAxis)[kPeakDampingKnots];

constexpr int kHPFValues = kFrequencyKnotsFine * kHPFDampingKnots;                              // 1275
constexpr int kLPFValues = kFrequencyKnotsFine * kLPFDampingKnots;                              // 1581
constexpr int kBPFValues = kFrequencyKnots * kDampingKnots;                                     // 286
constexpr int kLevelValues = kFrequencyKnots * kLevelKnots * kDampingKnots;                     // 7150
constexpr int kPeakValues = kFrequencyKnots * kLevelKnots * kPeakDampingKnots * kPeakDampingKnots; // 109850

// High-pass (b2 only): (u, q) over frequencyAxisFine, hpfDampingAxis.
extern const double (&hpfFrequency)[kHPFValues];
extern const double (&hpfDamping)[kHPFValues];
// Low-pass (b0 only): (u, q) over frequencyAxisFine, lpfDampingAxis.
extern const double (&lpfFrequency)[kLPFValues];
extern const double (&lpfZeroDamping)[kLPFValues];
extern const double (&lpfDamping)[kLPFValues];
// Band-pass (b1 only): (u, q) over frequencyAxis, dampingAxis.
extern const double (&bpfFrequency)[kBPFValues];
extern const double (&bpfZeroDamping)[kBPFValues];
extern const double (&bpfDamping)[kBPFValues];
// Stop-band (b2 and b0): (u, level, q) over frequencyAxis, levelAxis, dampingAxis.
extern const double (&bsfFrequency)[kLevelValues];
extern const double (&bsfZeroDamping)[kLevelValues];
extern const double (&bsfDamping)[kLevelValues];
// Peaking (b2, b1 and b0): (u, level, z, q) over frequencyAxis, levelAxis, peakDampingAxis, peakDampingAxis.
extern const double (&peakFrequency)[kPeakValues];
extern const double (&peakZeroDamping)[kPeakValues];
extern const double (&peakDamping)[kPeakValues];
// Other1 (b1 and b0): (u, level, q) over frequencyAxis, levelAxis, dampingAxis.
extern const double (&other1Frequency)[kLevelValues];
extern const double (&other1ZeroDamping)[kLevelValues];
extern const double (&other1Damping)[kLevelValues];
// Other2 (b2 and b1): (u, level, q) over frequencyAxis, levelAxis, dampingAxis.
extern const double (&other2Frequency)[kLevelValues];
extern const double (&other2ZeroDamping)[kLevelValues];
extern const double (&other2Damping)[kLevelValues];

} // namespace DewarperGridData
