#ifndef POWERAMP_FILTERS_DEWARPERS_H
#define POWERAMP_FILTERS_DEWARPERS_H

#include "src/interpolation/Interpolators.h"

// Correction of the bilinear transform's frequency warping, applied to a section's analogue
// coefficients just before its transform: the digital section then follows the analogue response
// up to half the sample rate instead of squeezing it into that band. First-order sections are
// corrected in closed form (BilinearDewarper); second-order sections are measured (natural
// frequency, damping, numerator shape and gain at half the sample rate), corrected from fitted
// tables over those measures and rebuilt, one table-driven dewarper per numerator shape. Every
// rebuilt second-order section keeps its reference gain and gets its analogue magnitude at half
// the sample rate as its high-frequency gain, which the transform places at half the sample rate.
//
// One process-wide object of each dewarper is built at load time and only read afterwards: any
// number of threads may dewarp their own sections at the same time. A dewarp allocates nothing.
// The objects are not for use from other load-time initialisers.

class BilinearFilter;
class BiquadraticFilter;

// The measured description of a second-order section.
struct BiquadFilterParams
{
    double gain;             // g: the reference gain the numerator was normalised by
    double numeratorScale;   // p: the scale of the normalised numerator (the gain coordinate of some tables)
    double numeratorDamping; // q: the damping of the normalised numerator
    double damping;          // d = D1 / w0 of the monic denominator (the inverse of the pole Q)
    double frequency;        // w0 = sqrt(D0) of the monic denominator, rad/s
};

using DewarpGrid2D = TwoDimensionalInterpolator<LinearRandomStepInterpolator>;
using DewarpGrid3D = ThreeDimensionalInterpolator<LinearRandomStepInterpolator>;
using DewarpGrid4D = FourDimensionalInterpolator<LinearRandomStepInterpolator>;

// Grid coordinates, fs in Hz: frequency log10(1000 f0 / fs) / 3 with f0 = w0 / (2 pi); damping
// log10(10 d) / 2 (also the numerator damping of peaking sections); gain in dB of the numerator
// scale, 40 log10(p) or 20 log10(p) (decibelsPerDecade).
double dewarpFrequencyCoordinate(double w0, double sampleRate);
double dewarpDampingCoordinate(double damping);
double dewarpGainCoordinate(double numeratorScale, double decibelsPerDecade);

// Closed-form correction of first-order sections.
class BilinearDewarper
{
public:
    // Rewrites the section's analogue arrays (D0, D1), (N0, N1). A section whose pole is not on the
    // negative real axis (D0 or D1 not positive), whose numerator is 0, or whose correction comes
    // out non-finite is left as it was. A section with a negative gain is corrected as its positive
    // counterpart and negated again.
    void dewarp(BilinearFilter& section, double sampleRate) const;
};

// Each table-driven dewarper:
//   dewarp(section, fs): measures the section, corrects it through dewarpParameters and rebuilds
//     it in the dewarper's shape. A section without a resonance to correct (D2 = 0, D0 or D1 of the
//     monic denominator not positive, a numerator of 0) or whose correction comes out non-finite
//     is left as it was.
//   dewarpParameters(params, fs): corrects frequency, numeratorDamping (not for high-pass) and
//     damping in place from the tables; the frequency and gain coordinates extrapolate beyond their
//     knots, the damping coordinate is held at its end knots.
// The tables give a frequency factor, a numerator damping (a factor on it for peaking sections) and
// a damping factor (high-pass: frequency and damping factors only).

class BPFDewarper
{
public:
    DewarpGrid2D* frequencyTable;
    DewarpGrid2D* numeratorDampingTable;
    DewarpGrid2D* dampingTable;

    BPFDewarper();
    ~BPFDewarper();
    BPFDewarper(const BPFDewarper&) = delete;
    BPFDewarper& operator=(const BPFDewarper&) = delete;
    void dewarp(BiquadraticFilter& section, double sampleRate) const;
    void dewarpParameters(BiquadFilterParams& params, double sampleRate) const;
};

class BSFDewarper
{
public:
    DewarpGrid3D* frequencyTable;
    DewarpGrid3D* numeratorDampingTable;
    DewarpGrid3D* dampingTable;

    BSFDewarper();
    ~BSFDewarper();
    BSFDewarper(const BSFDewarper&) = delete;
    BSFDewarper& operator=(const BSFDewarper&) = delete;
    void dewarp(BiquadraticFilter& section, double sampleRate) const;
    void dewarpParameters(BiquadFilterParams& params, double sampleRate) const;
};

class HPFDewarper
{
public:
    DewarpGrid2D* frequencyTable;
    DewarpGrid2D* dampingTable;

    HPFDewarper();
    ~HPFDewarper();
    HPFDewarper(const HPFDewarper&) = delete;
    HPFDewarper& operator=(const HPFDewarper&) = delete;
    void dewarp(BiquadraticFilter& section, double sampleRate) const;
    void dewarpParameters(BiquadFilterParams& params, double sampleRate) const;
};

class LPFDewarper
{
public:
    DewarpGrid2D* frequencyTable;
    DewarpGrid2D* numeratorDampingTable;
    DewarpGrid2D* dampingTable;

    LPFDewarper();
    ~LPFDewarper();
    LPFDewarper(const LPFDewarper&) = delete;
    LPFDewarper& operator=(const LPFDewarper&) = delete;
    void dewarp(BiquadraticFilter& section, double sampleRate) const;
    void dewarpParameters(BiquadFilterParams& params, double sampleRate) const;
};

class Other1Dewarper
{
public:
    DewarpGrid3D* frequencyTable;
    DewarpGrid3D* numeratorDampingTable;
    DewarpGrid3D* dampingTable;

    Other1Dewarper();
    ~Other1Dewarper();
    Other1Dewarper(const Other1Dewarper&) = delete;
    Other1Dewarper& operator=(const Other1Dewarper&) = delete;
    void dewarp(BiquadraticFilter& section, double sampleRate) const;
    void dewarpParameters(BiquadFilterParams& params, double sampleRate) const;
};

class Other2Dewarper
{
public:
    DewarpGrid3D* frequencyTable;
    DewarpGrid3D* numeratorDampingTable;
    DewarpGrid3D* dampingTable;

    Other2Dewarper();
    ~Other2Dewarper();
    Other2Dewarper(const Other2Dewarper&) = delete;
    Other2Dewarper& operator=(const Other2Dewarper&) = delete;
    void dewarp(BiquadraticFilter& section, double sampleRate) const;
    void dewarpParameters(BiquadFilterParams& params, double sampleRate) const;
};

class PeakDewarper
{
public:
    DewarpGrid4D* frequencyTable;
    DewarpGrid4D* numeratorDampingTable;
    DewarpGrid4D* dampingTable;

    PeakDewarper();
    ~PeakDewarper();
    PeakDewarper(const PeakDewarper&) = delete;
    PeakDewarper& operator=(const PeakDewarper&) = delete;
    void dewarp(BiquadraticFilter& section, double sampleRate) const;
    // A negative numerator damping is looked up by its magnitude and keeps its sign.
    void dewarpParameters(BiquadFilterParams& params, double sampleRate) const;
};

// The process-wide dewarpers, built at load time in the order band-pass, band-stop, high-pass,
// low-pass, Other1, Other2, peaking, and destroyed in the reverse order at unload.
extern const BilinearDewarper bilinearDewarper;
extern const BPFDewarper bpfDewarper;
extern const BSFDewarper bsfDewarper;
extern const HPFDewarper hpfDewarper;
extern const LPFDewarper lpfDewarper;
extern const Other1Dewarper other1Dewarper;
extern const Other2Dewarper other2Dewarper;
extern const PeakDewarper peakDewarper;

#endif
