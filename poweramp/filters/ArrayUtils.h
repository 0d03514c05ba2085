#ifndef POWERAMP_FILTERS_ARRAYUTILS_H
#define POWERAMP_FILTERS_ARRAYUTILS_H

#include "src/filters/ComplexNumber.h"

#include <cmath>

namespace ArrayUtils
{
namespace Sorting
{
// The magnitude a root is sorted by: sqrt(re^2 + im^2).
inline double sortKey(const ComplexNumber& z)
{
    return std::sqrt(z.re * z.re + z.im * z.im);
}

struct BubbleSort
{
    // Sorts values[0 .. count-1] in place by magnitude. Passes over the neighbouring pairs run
    // until one exchanges nothing; values of equal magnitude are never exchanged, so a conjugate
    // pair of roots stays adjacent and in its order.
    template <class T>
    static void sort(T* values, int count, bool ascending)
    {
        bool exchanged = true;
        while (exchanged)
        {
            exchanged = false;
            for (int j = 0; j + 1 < count; ++j)
            {
                const double here = sortKey(values[j]);
                const double next = sortKey(values[j + 1]);
                if (ascending ? here > next : here < next)
                {
                    const T kept = values[j];
                    values[j] = values[j + 1];
                    values[j + 1] = kept;
                    exchanged = true;
                }
            }
        }
    }
};
} // namespace Sorting
} // namespace ArrayUtils

#endif
