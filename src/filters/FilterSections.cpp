/*
 * Implements the cascade sections. Each constructor creates zeroed coefficient arrays and
 * histories, and each single-sample process call forwards to the static step template over the
 * section's own arrays. transformSectionToDigital fills a and b from the analogue arrays through
 * bilinearTransform. A first-order section has its histories made again with three entries after
 * the base constructor, because its step writes x[2] and y[2].
 */
#include "src/filters/FilterSections.h"

#include "src/filters/BilinearTransform.h"
#include "src/filters/Polynomial.h"

#include <algorithm>
#include <cmath>

namespace
{
// Frees the old array, which is a no-op on the first call while it is still nullptr, and leaves
// count zeros in its place.
void replaceArray(double*& array, int count)
{
    delete[] array;
    array = new double[count];
    std::fill(array, array + count, 0.0);
}

double magnitude(const ComplexNumber& z)
{
    return std::sqrt(z.re * z.re + z.im * z.im);
}
} // namespace

BaseFilter::BaseFilter(int sectionOrder) : order(sectionOrder)
{
    // The calls are qualified because a derived override would not run during the base constructor
    // anyway, so BilinearFilterExtended makes its own histories again afterwards.
    BaseFilter::allocateCoefficients();
    BaseFilter::allocateMemory();
}

BaseFilter::~BaseFilter()
{
    delete[] analogDen;
    delete[] analogNum;
    delete[] a;
    delete[] b;
    delete[] x;
    delete[] y;
}

void BaseFilter::allocateCoefficients()
{
    replaceArray(analogDen, order + 1);
    replaceArray(analogNum, order + 1);
    replaceArray(a, order + 1);
    replaceArray(b, order + 1);
    clearCoefficients();
}

void BaseFilter::allocateMemory()
{
    replaceArray(x, order + 1);
    replaceArray(y, order + 1);
    resetMemory();
}

void BaseFilter::clearCoefficients()
{
    for (int k = 0; k <= order; ++k)
        analogDen[k] = analogNum[k] = a[k] = b[k] = 0.0;
}

void BaseFilter::resetMemory()
{
    for (int k = 0; k <= order; ++k)
        x[k] = y[k] = 0.0;
}

void BaseFilter::copyMemory(const BaseFilter& other)
{
    for (int k = 0; k <= order; ++k)
    {
        x[k] = other.x[k];
        y[k] = other.y[k];
    }
}

double BaseFilter::getMaxGain()
{
    // Compared and returned by magnitude: a section's numerator is divided by this value, and
    // a signed estimate would flip the section and leave the cascade a negative gain to carry.
    double largest = 0.0;
    for (int i = 0; i <= order; ++i)
    {
        // A zero analogDen[i] yields infinity, which is taken; with a zero numerator as well it
        // yields NaN, which the comparison below never takes.
        const double r = std::fabs(analogNum[i] / analogDen[i]);
        if (largest < r)
            largest = r;
    }
    return largest;
}

void BaseFilter::process(const double* in, double* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = process(in[i]);
}

BiquadraticFilter::BiquadraticFilter() : BaseFilter(2)
{
}

BiquadraticFilter::~BiquadraticFilter() = default;

double BiquadraticFilter::getMaxGain()
{
    if (analogNum[2] == 0.0)
        return 0.0;
    // The roots of both quadratics in local storage, widened from the finder's floats as
    // findRootsAsComplexNumbers widens them: a factorizer's rebuild on the audio thread calls this.
    double work[7];
    float zeroPairs[4];
    float polePairs[4];
    // work is scratch for the finder, and each pair array receives re, im of the two roots in
    // turn. Example: |z0| = 2, |p0| = 1, |z1| = 0.5 and |p1| = 1 give m0 = 2 and m1 = 1, so the
    // result is 2 x analogNum[2].
    findPolynomialRoots(analogNum, zeroPairs, 2, work);
    findPolynomialRoots(analogDen, polePairs, 2, work);
    const ComplexNumber zeros[2] = {{zeroPairs[0], zeroPairs[1]}, {zeroPairs[2], zeroPairs[3]}};
    const ComplexNumber poles[2] = {{polePairs[0], polePairs[1]}, {polePairs[2], polePairs[3]}};
    const double m0 = std::max(1.0, magnitude(zeros[0]) / magnitude(poles[0]));
    const double m1 = std::max(1.0, magnitude(zeros[1]) / magnitude(poles[1]));
    return (m0 * m1) * analogNum[2];
}

double BiquadraticFilter::process(double in)
{
    return step(in, a, b, x, y);
}

BilinearFilterExtended::BilinearFilterExtended() : BaseFilter(1)
{
    // The base constructor left two-entry histories; these hold three, so that step can shift into
    // index 2.
    BilinearFilterExtended::allocateMemory();
}

BilinearFilterExtended::~BilinearFilterExtended() = default;

void BilinearFilterExtended::allocateMemory()
{
    replaceArray(x, order + 2);
    replaceArray(y, order + 2);
    resetMemory();
}

void BilinearFilterExtended::resetMemory()
{
    for (int k = 0; k <= order + 1; ++k)
        x[k] = y[k] = 0.0;
}

void BilinearFilterExtended::copyMemory(const BaseFilter& other)
{
    for (int k = 0; k <= order + 1; ++k)
    {
        x[k] = other.x[k];
        y[k] = other.y[k];
    }
}

double BilinearFilterExtended::process(double in)
{
    return step(in, a, b, x, y);
}

void transformSectionToDigital(BaseFilter& section, bool normalize, double sampleRate)
{
    const int order = section.order;
    // The local arrays below hold six entries, which bounds the order at 5.
    if (order < 0 || order > 5)
        return;
    // Transformed into local arrays, then copied over the section's own (order + 1 entries each).
    double den[6];
    double num[6];
    bilinearTransform(section.analogDen, section.analogNum, den, num, order, normalize, sampleRate);
    std::copy(den, den + order + 1, section.a);
    std::copy(num, num + order + 1, section.b);
}
