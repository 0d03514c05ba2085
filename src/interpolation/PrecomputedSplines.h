#pragma once

// A cubic interpolator's table among the results the build computed (src/utils/PrecomputedResults.h),
// for both builds of the earlier generation's interpolators: its values, then its spline's second
// derivatives and three coefficients, n each. Its knots are recorded by the step that records the
// table (tables over the same knots share them).

#include <vector>

#include "src/interpolation/NaturalSpline.h"
#include "src/utils/PrecomputedResults.h"

// A table's values and spline as recorded, read in place.
struct RecordedSpline
{
    const double* values;
    NaturalSplineTables spline;
};

// Appends the table's values and spline to a step's results.
template <class Table>
void recordSpline(std::vector<double>& results, const Table& table)
{
    for (const double* part : {static_cast<const double*>(table.y), static_cast<const double*>(table.secondDerivative),
                               static_cast<const double*>(table.c1), static_cast<const double*>(table.c2),
                               static_cast<const double*>(table.c3)})
        results.insert(results.end(), part, part + table.n);
}

// The values and spline of a table of n knots that recordSpline appended (5 n results must be
// left to read).
inline RecordedSpline readSpline(PrecomputedReader& read, int n)
{
    RecordedSpline recorded;
    recorded.values = read.take(n);
    recorded.spline.secondDerivative = read.take(n);
    recorded.spline.c1 = read.take(n);
    recorded.spline.c2 = read.take(n);
    recorded.spline.c3 = read.take(n);
    return recorded;
}
