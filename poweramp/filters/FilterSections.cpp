#include "poweramp/filters/FilterSections.h"

#include "poweramp/filters/Dewarpers.h"
#include "poweramp/filters/Polynomial.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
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

// Which of the seven table-driven dewarpers serves a second-order numerator, by the coefficients
// that are not exactly zero (NaN counts as not zero); an all-zero numerator is served by none.
void dewarpSecondOrder(BiquadraticFilter& section, double fs)
{
    const double* n = section.analogNum;
    const bool n0 = !(n[0] == 0.0);
    const bool n1 = !(n[1] == 0.0);
    const bool n2 = !(n[2] == 0.0);
    if (n2 && n1 && n0)
        peakDewarper.dewarp(section, fs);
    else if (n2 && n1)
        other2Dewarper.dewarp(section, fs);
    else if (n2 && n0)
        bsfDewarper.dewarp(section, fs);
    else if (n2)
        hpfDewarper.dewarp(section, fs);
    else if (n1 && n0)
        other1Dewarper.dewarp(section, fs);
    else if (n1)
        bpfDewarper.dewarp(section, fs);
    else if (n0)
        lpfDewarper.dewarp(section, fs);
}

// The digital form of the analogue polynomials den and num of order N at K = 2 fs, both at once:
// the coefficient of z^-j is the sum over k of c_k K^k e(N, k, j), e(N, k, j) the coefficient of
// z^-j in (1 - z^-1)^k (1 + z^-1)^(N-k). `work` (N + 1 doubles) walks these products from k = 0
// up: each step divides by (1 + z^-1) and multiplies by (1 - z^-1), in exact small integers.
void bilinearExpansion(const double* den, const double* num, double* dDen, double* dNum, double* work, int N,
                       double K)
{
    for (int j = 0; j <= N; ++j)
    {
        dDen[j] = 0.0;
        dNum[j] = 0.0;
    }
    // (1 + z^-1)^N: binomial coefficients.
    work[0] = 1.0;
    for (int j = 1; j <= N; ++j)
    {
        work[j] = 0.0;
        for (int i = j; i >= 1; --i)
            work[i] += work[i - 1];
    }
    double Kk = 1.0;
    for (int k = 0; k <= N; ++k)
    {
        const double termDen = den[k] * Kk;
        const double termNum = num[k] * Kk;
        for (int j = 0; j <= N; ++j)
        {
            dDen[j] += termDen * work[j];
            dNum[j] += termNum * work[j];
        }
        if (k == N)
            break;
        // Divide by (1 + z^-1): the quotient has degree N - 1.
        for (int j = 1; j < N; ++j)
            work[j] -= work[j - 1];
        // Multiply by (1 - z^-1).
        work[N] = -work[N - 1];
        for (int j = N - 1; j >= 1; --j)
            work[j] -= work[j - 1];
        Kk *= K;
    }
}
} // namespace

BaseFilter::BaseFilter(int sectionOrder, int sectionMemoryOrder) : order(sectionOrder), memoryOrder(sectionMemoryOrder)
{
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
    replaceArray(x, memoryOrder + 1);
    replaceArray(y, memoryOrder + 1);
    resetMemory();
}

void BaseFilter::clearCoefficients()
{
    for (int k = 0; k <= order; ++k)
        analogDen[k] = analogNum[k] = a[k] = b[k] = 0.0;
}

void BaseFilter::resetMemory()
{
    for (int k = 0; k <= memoryOrder; ++k)
        x[k] = y[k] = 0.0;
}

void BaseFilter::copyMemory(const BaseFilter& other)
{
    const int shared = std::min(memoryOrder, other.memoryOrder);
    for (int k = 0; k <= memoryOrder; ++k)
    {
        x[k] = k <= shared ? other.x[k] : 0.0;
        y[k] = k <= shared ? other.y[k] : 0.0;
    }
}

double BaseFilter::getMaxGain()
{
    // Compared and returned by magnitude: a section's numerator is divided by this value, and a
    // signed estimate would flip the section and leave the cascade a negative gain to carry.
    double largest = 0.0;
    for (int i = 0; i <= order; ++i)
    {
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

BiquadraticFilter::BiquadraticFilter(int sectionMemoryOrder) : BaseFilter(2, std::max(2, sectionMemoryOrder))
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
    const double out = b[0] * in + b[1] * x[1] + b[2] * x[2] - a[1] * y[1] - a[2] * y[2];
    x[2] = x[1];
    x[1] = in;
    y[2] = y[1];
    y[1] = out;
    return out;
}

void BiquadraticFilter::process(const double* in, double* out, int n)
{
    // The per-sample equation with the history held in locals: the same arithmetic in the same
    // order, without a call per sample.
    const double b0 = b[0], b1 = b[1], b2 = b[2], a1 = a[1], a2 = a[2];
    double x1 = x[1], x2 = x[2], y1 = y[1], y2 = y[2];
    for (int i = 0; i < n; ++i)
    {
        const double v = in[i];
        const double w = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = v;
        y2 = y1;
        y1 = w;
        out[i] = w;
    }
    x[1] = x1;
    x[2] = x2;
    y[1] = y1;
    y[2] = y2;
}

BilinearFilter::BilinearFilter(int sectionMemoryOrder) : BaseFilter(1, std::max(1, sectionMemoryOrder))
{
}

BilinearFilter::~BilinearFilter() = default;

double BilinearFilter::process(double in)
{
    const double out = b[0] * in + b[1] * x[1] - a[1] * y[1];
    x[1] = in;
    y[1] = out;
    return out;
}

void BilinearFilter::process(const double* in, double* out, int n)
{
    const double b0 = b[0], b1 = b[1], a1 = a[1];
    double x1 = x[1], y1 = y[1];
    for (int i = 0; i < n; ++i)
    {
        const double v = in[i];
        const double w = b0 * v + b1 * x1 - a1 * y1;
        x1 = v;
        y1 = w;
        out[i] = w;
    }
    x[1] = x1;
    y[1] = y1;
}

BilinearFilterExtended::BilinearFilterExtended(int sectionMemoryOrder) : BilinearFilter(std::max(2, sectionMemoryOrder))
{
}

BilinearFilterExtended::~BilinearFilterExtended() = default;

double BilinearFilterExtended::process(double in)
{
    const double out = b[0] * in + b[1] * x[1] - a[1] * y[1];
    x[2] = x[1];
    x[1] = in;
    y[2] = y[1];
    y[1] = out;
    return out;
}

void BilinearFilterExtended::process(const double* in, double* out, int n)
{
    const double b0 = b[0], b1 = b[1], a1 = a[1];
    double x1 = x[1], x2 = x[2], y1 = y[1], y2 = y[2];
    for (int i = 0; i < n; ++i)
    {
        const double v = in[i];
        const double w = b0 * v + b1 * x1 - a1 * y1;
        x2 = x1;
        x1 = v;
        y2 = y1;
        y1 = w;
        out[i] = w;
    }
    x[1] = x1;
    x[2] = x2;
    y[1] = y1;
    y[2] = y2;
}

void transformSectionToDigital(BaseFilter& section, bool normalize, bool dewarp, double sampleRate)
{
    const int N = section.order;
    if (N < 0)
        return;
    if (dewarp && N == 1)
    {
        if (auto* first = dynamic_cast<BilinearFilter*>(&section))
            bilinearDewarper.dewarp(*first, sampleRate);
    }
    else if (dewarp && N == 2)
    {
        if (auto* second = dynamic_cast<BiquadraticFilter*>(&section))
            dewarpSecondOrder(*second, sampleRate);
    }

    // The expansion in local arrays for the orders of sections (a rebuild on the audio thread
    // digitises every section), on the heap beyond; then copied over the section's own arrays.
    constexpr int kLocal = 8;
    double local[3 * kLocal];
    const int stride = N + 1 > kLocal ? N + 1 : kLocal;
    std::unique_ptr<double[]> heap(stride > kLocal ? new double[3 * stride] : nullptr);
    double* den = heap ? heap.get() : local;
    double* num = den + stride;
    double* work = num + stride;
    bilinearExpansion(section.analogDen, section.analogNum, den, num, work, N, sampleRate + sampleRate);
    if (normalize)
    {
        const double g = den[0];
        if (g == 0.0 || !std::isfinite(g))
        {
            for (int j = 0; j <= N; ++j)
            {
                den[j] = j == 0 ? 1.0 : 0.0;
                num[j] = 0.0;
            }
        }
        else
            for (int j = 0; j <= N; ++j)
            {
                den[j] /= g;
                num[j] /= g;
            }
    }
    std::copy(den, den + N + 1, section.a);
    std::copy(num, num + N + 1, section.b);
}
