// The warping-correction grids compiled into the program: the output of tools/dewarp/fit_dewarp_grids,
// named after the generator and its settings. Include in one source file per library (the arrays
// have internal linkage, so each library holds its own copy and exports nothing).
#pragma once

#include "data/dewarp/fit_dewarp_grids_dbls400_lo1e-04_hi0.4999_sm1e-06_cp1e-04_br1e+00_0.25.h"
