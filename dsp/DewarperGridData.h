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
// The tables are defined in DewarperGridData.cpp, a generated file; the correction code only relies on the
// names and sizes declared here.

namespace DewarperGridData {

constexpr int kFrequencyKnotsFine = 51;   // u, 0 .. 1 step 0.02 (high- and low-pass)
constexpr int kFrequencyKnots = 26;       // u, 0 .. 1 step 0.04 (all other kinds)
constexpr int kLevelKnots = 25;           // level, -24 .. +24 dB step 2
constexpr int kHPFDampingKnots = 25;      // q, 0 .. 1.2 step 0.05
constexpr int kLPFDampingKnots = 31;      // q, 0 .. 1.5 step 0.05
constexpr int kDampingKnots = 11;         // q, 0 .. 1 step 0.1 (band-pass, stop-band, Other1, Other2)
constexpr int kPeakDampingKnots = 13;     // z and q of peaking sections, 0 .. 1.2 step 0.1

inline constexpr double frequencyAxisFine[kFrequencyKnotsFine] = {
    0.0,  0.02, 0.04, 0.06, 0.08, 0.1,  0.12, 0.14, 0.16, 0.18, 0.2,  0.22, 0.24, 0.26, 0.28, 0.3,  0.32,
    0.34, 0.36, 0.38, 0.4,  0.42, 0.44, 0.46, 0.48, 0.5,  0.52, 0.54, 0.56, 0.58, 0.6,  0.62, 0.64, 0.66,
    0.68, 0.7,  0.72, 0.74, 0.76, 0.78, 0.8,  0.82, 0.84, 0.86, 0.88, 0.9,  0.92, 0.94, 0.96, 0.98, 1.0};
inline constexpr double frequencyAxis[kFrequencyKnots] = {
    0.0,  0.04, 0.08, 0.12, 0.16, 0.2,  0.24, 0.28, 0.32, 0.36, 0.4,  0.44, 0.48,
    0.52, 0.56, 0.6,  0.64, 0.68, 0.72, 0.76, 0.8,  0.84, 0.88, 0.92, 0.96, 1.0};
inline constexpr double levelAxis[kLevelKnots] = {-24.0, -22.0, -20.0, -18.0, -16.0, -14.0, -12.0, -10.0, -8.0,
                                                  -6.0,  -4.0,  -2.0,  0.0,   2.0,   4.0,   6.0,   8.0,   10.0,
                                                  12.0,  14.0,  16.0,  18.0,  20.0,  22.0,  24.0};
inline constexpr double hpfDampingAxis[kHPFDampingKnots] = {0.0,  0.05, 0.1,  0.15, 0.2,  0.25, 0.3,  0.35, 0.4,
                                                            0.45, 0.5,  0.55, 0.6,  0.65, 0.7,  0.75, 0.8,  0.85,
                                                            0.9,  0.95, 1.0,  1.05, 1.1,  1.15, 1.2};
inline constexpr double lpfDampingAxis[kLPFDampingKnots] = {
    0.0, 0.05, 0.1, 0.15, 0.2, 0.25, 0.3, 0.35, 0.4, 0.45, 0.5, 0.55, 0.6, 0.65, 0.7, 0.75,
    0.8, 0.85, 0.9, 0.95, 1.0, 1.05, 1.1, 1.15, 1.2, 1.25, 1.3, 1.35, 1.4, 1.45, 1.5};
inline constexpr double dampingAxis[kDampingKnots] = {0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0};
inline constexpr double peakDampingAxis[kPeakDampingKnots] = {0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6,
                                                              0.7, 0.8, 0.9, 1.0, 1.1, 1.2};

constexpr int kHPFValues = kFrequencyKnotsFine * kHPFDampingKnots;                              // 1275
constexpr int kLPFValues = kFrequencyKnotsFine * kLPFDampingKnots;                              // 1581
constexpr int kBPFValues = kFrequencyKnots * kDampingKnots;                                     // 286
constexpr int kLevelValues = kFrequencyKnots * kLevelKnots * kDampingKnots;                     // 7150
constexpr int kPeakValues = kFrequencyKnots * kLevelKnots * kPeakDampingKnots * kPeakDampingKnots; // 109850

// High-pass (b2 only): (u, q) over frequencyAxisFine, hpfDampingAxis.
extern const double hpfFrequency[kHPFValues];
extern const double hpfDamping[kHPFValues];
// Low-pass (b0 only): (u, q) over frequencyAxisFine, lpfDampingAxis.
extern const double lpfFrequency[kLPFValues];
extern const double lpfZeroDamping[kLPFValues];
extern const double lpfDamping[kLPFValues];
// Band-pass (b1 only): (u, q) over frequencyAxis, dampingAxis.
extern const double bpfFrequency[kBPFValues];
extern const double bpfZeroDamping[kBPFValues];
extern const double bpfDamping[kBPFValues];
// Stop-band (b2 and b0): (u, level, q) over frequencyAxis, levelAxis, dampingAxis.
extern const double bsfFrequency[kLevelValues];
extern const double bsfZeroDamping[kLevelValues];
extern const double bsfDamping[kLevelValues];
// Peaking (b2, b1 and b0): (u, level, z, q) over frequencyAxis, levelAxis, peakDampingAxis, peakDampingAxis.
extern const double peakFrequency[kPeakValues];
extern const double peakZeroDamping[kPeakValues];
extern const double peakDamping[kPeakValues];
// Other1 (b1 and b0): (u, level, q) over frequencyAxis, levelAxis, dampingAxis.
extern const double other1Frequency[kLevelValues];
extern const double other1ZeroDamping[kLevelValues];
extern const double other1Damping[kLevelValues];
// Other2 (b2 and b1): (u, level, q) over frequencyAxis, levelAxis, dampingAxis.
extern const double other2Frequency[kLevelValues];
extern const double other2ZeroDamping[kLevelValues];
extern const double other2Damping[kLevelValues];

} // namespace DewarperGridData
