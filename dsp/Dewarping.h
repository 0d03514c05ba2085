#pragma once

// Correction of bilinear-transform warping on the analogue side of a section, applied just before its
// bilinear transform. First-order sections follow closed-form rules; second-order sections are classified by
// the zero pattern of their numerator, reduced to a parameter record, corrected from fitted tables (one
// dewarper per kind) and rebuilt so that their magnitude at half the sample rate becomes their high-frequency
// asymptote, which the bilinear transform places at the Nyquist frequency.
//
// The tables are global, built once at load time and read-only afterwards; corrections may run from several
// threads at once.

#include "dsp/Interpolators.h"
#include "dsp/Polynomial.h"

template <typename T>
class TBaseFilter;

// Numerator pattern of a second-order section (a coefficient counts as zero only when it equals 0.0).
enum BiquadKind : int
{
    BiquadNone = -1, // all zero
    BiquadHPF = 0,   // b2 only
    BiquadLPF = 1,   // b0 only
    BiquadBPF = 2,   // b1 only
    BiquadBSF = 3,   // b2 and b0
    BiquadPeak = 4,  // b2, b1 and b0
    BiquadOther1 = 5, // b1 and b0
    BiquadOther2 = 6  // b2 and b1
};

// The monic section G * (zeroScale^2 s^2 + zeroDamping zeroScale omega0 s + omega0^2) /
// (s^2 + damping omega0 s + omega0^2), with the kind-specific meanings of zeroScale and zeroDamping.
struct BiquadFilterParams
{
    double gain;
    double zeroScale;
    double zeroDamping;
    double damping;
    double omega0;           // rad/s
    double nyquistMagnitude; // |H'(j 2 pi fs/2)| of the section with its numerator divided by gain
};

// Classifies numerator coefficients b0, b1, b2.
BiquadKind classifyBiquad(const double* num);

// H(j w) = num(j w) / den(j w), w = 2 pi frequency (formed in single precision), for polynomials of `order`.
void evaluateAnalogResponse(ComplexNumber* out, const double* den, const double* num, int order, float frequency);

// Corrects a second-order section's analogue arrays in place.
void dewarpBiquadraticSection(TBaseFilter<double>& section, float sampleRate);
// The same on bare coefficient arrays (three doubles each).
void dewarpBiquadraticCoefficients(double* analogDen, double* analogNum, float sampleRate);

// Looks the record up in the dewarper of `kind` and rewrites both arrays from the corrected record; kinds
// outside 0..6, and records whose coordinates are undefined, leave the arrays as they are.
void dewarpParametersByKind(int kind, double* analogDen, double* analogNum, BiquadFilterParams params,
                            float sampleRate);

// Closed-form correction of first-order sections.
class BilinearDewarper
{
public:
    // Corrects den = [a0, a1], num = [b0, b1] in place; a section whose correction is not finite (a pole or
    // zero at the origin, say) is left as it was.
    static void dewarp(double* analogDen, double* analogNum, float sampleRate);
};

using DewarpRow = LinearRandomStepInterpolator;
using DewarpGrid2D = TwoDimensionalInterpolator<DewarpRow>;
using DewarpGrid3D = ThreeDimensionalInterpolator<DewarpRow>;
using DewarpGrid4D = FourDimensionalInterpolator<DewarpRow>;

// Owner of a dewarper's frequency, zero-damping (absent for high-pass) and damping tables.
template <class Grid>
class TableDewarper
{
public:
    TableDewarper(Grid* frequency, Grid* zeroDamping, Grid* damping)
        : frequencyGrid(frequency), zeroDampingGrid(zeroDamping), dampingGrid(damping)
    {
    }
    ~TableDewarper()
    {
        delete frequencyGrid;
        delete zeroDampingGrid;
        delete dampingGrid;
    }
    TableDewarper(const TableDewarper&) = delete;
    TableDewarper& operator=(const TableDewarper&) = delete;

    Grid* frequencyGrid;
    Grid* zeroDampingGrid;
    Grid* dampingGrid;
};

// Each dewarpParameters replaces omega0, damping and (except high-pass) zeroDamping of the record with the
// corrected values; it returns false, leaving the record alone, when a coordinate is undefined (the logarithm
// or square root of a negative or zero value) or the section is outside the correction's range.
class HPFDewarper : public TableDewarper<DewarpGrid2D>
{
public:
    HPFDewarper();
    bool dewarpParameters(BiquadFilterParams& params, float sampleRate) const;
};

class LPFDewarper : public TableDewarper<DewarpGrid2D>
{
public:
    LPFDewarper();
    bool dewarpParameters(BiquadFilterParams& params, float sampleRate) const;
};

class BPFDewarper : public TableDewarper<DewarpGrid2D>
{
public:
    BPFDewarper();
    bool dewarpParameters(BiquadFilterParams& params, float sampleRate) const;
};

class BSFDewarper : public TableDewarper<DewarpGrid3D>
{
public:
    BSFDewarper();
    bool dewarpParameters(BiquadFilterParams& params, float sampleRate) const;
};

class PeakDewarper : public TableDewarper<DewarpGrid4D>
{
public:
    PeakDewarper();
    bool dewarpParameters(BiquadFilterParams& params, float sampleRate) const;
};

class Other1Dewarper : public TableDewarper<DewarpGrid3D>
{
public:
    Other1Dewarper();
    bool dewarpParameters(BiquadFilterParams& params, float sampleRate) const;
};

class Other2Dewarper : public TableDewarper<DewarpGrid3D>
{
public:
    Other2Dewarper();
    bool dewarpParameters(BiquadFilterParams& params, float sampleRate) const;
};

// The seven table-driven dewarpers, built in this order and destroyed in reverse.
struct DewarperTables
{
    BPFDewarper bpf;
    BSFDewarper bsf;
    HPFDewarper hpf;
    LPFDewarper lpf;
    Other1Dewarper other1;
    Other2Dewarper other2;
    PeakDewarper peak;
};

// The global tables (built at load time; the first call builds them if a load-time initialiser elsewhere
// needs them earlier).
const DewarperTables& initDewarperTables();

// Coordinates of the table lookups.
double dewarpFrequencyCoordinate(double omega0, float sampleRate);
double dewarpDampingCoordinate(double damping);
