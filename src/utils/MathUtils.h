#pragma once

#include <cmath>
#include <limits>

#include "src/utils/SourceAssert.h"

// Small inline helpers of the circuit models: potentiometer tapers and range limits.
// The checks below guard against programming errors. Control values that come from a host
// are limited with Clipping::clampNormalised before they reach a taper, so that no host
// value can end the host's process.
namespace MathUtils
{

class Curves
{
public:
    // Logarithmic potentiometer taper of a normalised position x (0..1): x / (a - (a - 1) x).
    // Maps 0 to 0 and 1 to 1; the midpoint goes to 1 / (a + 1). a >= 1, a = 1 is linear.
    static double scaleToLog(double x, double a)
    {
        SOURCE_ASSERT(a>=1.0, "src/utils/MathUtils");
        SOURCE_ASSERT(x>=0.0, "src/utils/MathUtils");
        SOURCE_ASSERT(x<=1.0, "src/utils/MathUtils");
        return logTaper(x, a);
    }

    // S-shaped taper of a normalised position x (0..1): the log taper on the lower half and
    // its mirror image on the upper half, slow near both ends, y(0.5) = 0.5. a >= 0.
    static double scaleToSCurve(double x, double a)
    {
        SOURCE_ASSERT(a>=0.0, "src/utils/MathUtils");
        SOURCE_ASSERT(x>=0.0, "src/utils/MathUtils");
        SOURCE_ASSERT(x<=1.0, "src/utils/MathUtils");
        return sCurveTaper(x, a);
    }

    // scaleToLog's formula without the checks, for callers that evaluate whatever they are given.
    static double logTaper(double x, double a) { return x / (a - (a - 1.0) * x); }

    // scaleToSCurve's formula without the checks.
    static double sCurveTaper(double x, double a)
    {
        if (x < 0.5)
        {
            const double v = 2.0 * x;
            return 0.5 * v / (a - (a - 1.0) * v);
        }
        const double u = 2.0 * x - 1.0;
        return 0.5 * (1.0 + u * a / (u * (a - 1.0) + 1.0));
    }
};

class Clipping
{
public:
    // x limited to [min, max] without a branch: min below min, max above max, x in between.
    template <typename T>
    static T clipBetween(T x, T min, T max)
    {
        SOURCE_ASSERT(min<max, "src/utils/MathUtils");
        return (std::abs(x - min) + min + max - std::abs(x - max)) / T(2);
    }

    // x limited to [-limit, limit] (limit > 0); x itself, bit for bit, where it lies within. NaN
    // and the infinities come back unchanged: they are no level but a fault, which the caller
    // handles as such.
    static double limitMagnitude(double x, double limit)
    {
        if (x > limit && x <= std::numeric_limits<double>::max())
            return limit;
        if (x < -limit && x >= -std::numeric_limits<double>::max())
            return -limit;
        return x;
    }

    // A normalised control value from a host limited to 0..1; NaN gives 0, the control's minimum.
    static double clampNormalised(double x)
    {
        if (!(x > 0.0))
            return 0.0;
        return x < 1.0 ? x : 1.0;
    }
};

} // namespace MathUtils
