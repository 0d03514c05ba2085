// The warping-correction grids of this library: the names of DewarperGridData.h bound to the fitted data of
// data/dewarp (fitted by tools/dewarp). This is the library's only source file that includes the generated data (its arrays have
// internal linkage, so the library holds one copy and exports none of it). The generated names carry what
// each table holds (FrequencyFactor, DampingFactor); the meanings are the same: factors on omega0 and on
// damping, the new zero damping (a factor on it for peaking sections).

#include "dsp/DewarperGridData.h"

#include "data/dewarp/DewarpGridData.h"

namespace DewarperGridData {

namespace Fitted = ::DewarpGridData;

const double (&frequencyAxisFine)[kFrequencyKnotsFine] = Fitted::frequencyAxis51;
const double (&frequencyAxis)[kFrequencyKnots] = Fitted::frequencyAxis26;
const double (&levelAxis)[kLevelKnots] = Fitted::levelAxis;
const double (&hpfDampingAxis)[kHPFDampingKnots] = Fitted::hpfDampingAxis;
const double (&lpfDampingAxis)[kLPFDampingKnots] = Fitted::lpfDampingAxis;
const double (&dampingAxis)[kDampingKnots] = Fitted::dampingAxis11;
const double (&peakDampingAxis)[kPeakDampingKnots] = Fitted::peakAxis13;

const double (&hpfFrequency)[kHPFValues] = Fitted::hpfFrequencyFactor;
const double (&hpfDamping)[kHPFValues] = Fitted::hpfDampingFactor;

const double (&lpfFrequency)[kLPFValues] = Fitted::lpfFrequencyFactor;
const double (&lpfZeroDamping)[kLPFValues] = Fitted::lpfZeroDamping;
const double (&lpfDamping)[kLPFValues] = Fitted::lpfDampingFactor;

const double (&bpfFrequency)[kBPFValues] = Fitted::bpfFrequencyFactor;
const double (&bpfZeroDamping)[kBPFValues] = Fitted::bpfZeroDamping;
const double (&bpfDamping)[kBPFValues] = Fitted::bpfDampingFactor;

const double (&bsfFrequency)[kLevelValues] = Fitted::bsfFrequencyFactor;
const double (&bsfZeroDamping)[kLevelValues] = Fitted::bsfZeroDamping;
const double (&bsfDamping)[kLevelValues] = Fitted::bsfDampingFactor;

const double (&peakFrequency)[kPeakValues] = Fitted::peakFrequencyFactor;
const double (&peakZeroDamping)[kPeakValues] = Fitted::peakZeroDamping;
const double (&peakDamping)[kPeakValues] = Fitted::peakDampingFactor;

const double (&other1Frequency)[kLevelValues] = Fitted::other1FrequencyFactor;
const double (&other1ZeroDamping)[kLevelValues] = Fitted::other1ZeroDamping;
const double (&other1Damping)[kLevelValues] = Fitted::other1DampingFactor;

const double (&other2Frequency)[kLevelValues] = Fitted::other2FrequencyFactor;
const double (&other2ZeroDamping)[kLevelValues] = Fitted::other2ZeroDamping;
const double (&other2Damping)[kLevelValues] = Fitted::other2DampingFactor;

} // namespace DewarperGridData
