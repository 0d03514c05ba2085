// The committed warping-correction grids as GridTables, for the tools and tests of the fit.
// Include in one source file per program: it pulls in the constant data (internal linkage).
#pragma once

#include "tools/dewarp/DewarpFit.h"
#include "data/dewarp/DewarpGridData.h"

#include <array>

namespace dewarpfit
{

inline std::array<GridTables, kindCount> committedGridTables()
{
    using namespace DewarpGridData;
    std::array<GridTables, kindCount> t;
    const double* frequency[kindCount] = {hpfFrequencyFactor, lpfFrequencyFactor, bpfFrequencyFactor,
                                          bsfFrequencyFactor, peakFrequencyFactor, other1FrequencyFactor,
                                          other2FrequencyFactor};
    const double* zero[kindCount] = {nullptr, lpfZeroDamping, bpfZeroDamping, bsfZeroDamping,
                                     peakZeroDamping, other1ZeroDamping, other2ZeroDamping};
    const double* damping[kindCount] = {hpfDampingFactor, lpfDampingFactor, bpfDampingFactor,
                                        bsfDampingFactor, peakDampingFactor, other1DampingFactor,
                                        other2DampingFactor};
    for (int k = 0; k < kindCount; ++k)
    {
        t[k].layout = gridLayout(allKinds[k]);
        t[k].frequencyFactor = frequency[k];
        t[k].zeroDamping = zero[k];
        t[k].dampingFactor = damping[k];
    }
    return t;
}

} // namespace dewarpfit
