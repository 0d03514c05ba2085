#include "poweramp/oversampling/PolyphaseFilter.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

const double PolyphaseFilter::defaultA[PolyphaseFilter::defaultCount] = {
    0.01677466677723562, 0.13902148819717805, 0.33250111173947311,
    0.53766105314488,    0.72141840242158051, 0.88218584020781554};
const double PolyphaseFilter::defaultB[PolyphaseFilter::defaultCount] = {
    0.065013192744459616, 0.23094129990840923, 0.43649423484203548,
    0.63296095513993478,  0.80378086794111225, 0.95996874048006942};

double* PolyphaseFilter::allocateAligned(long n)
{
    const std::size_t bytes = static_cast<std::size_t>(n > 0 ? n : 0) * sizeof(double) + 16;
    char* raw = new char[bytes];
    // The aligned block starts 8 or 16 bytes into the allocation (new aligns to at least 8), so
    // there is room for the allocation's start just before it.
    char* aligned = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(raw) + 16) & ~std::uintptr_t(15));
    std::memcpy(aligned - sizeof(char*), &raw, sizeof(char*));
    return reinterpret_cast<double*>(aligned);
}

void PolyphaseFilter::freeAligned(double* p)
{
    if (p == nullptr)
        return;
    char* raw;
    std::memcpy(&raw, reinterpret_cast<char*>(p) - sizeof(char*), sizeof(char*));
    delete[] raw;
}

PolyphaseFilter::PolyphaseFilter(const double* a, const double* b, int n)
    : count(n > 0 ? n : 0), coefficients(allocateAligned(2L * count)),
      inputMemory(allocateAligned(2L * count)), outputMemory(allocateAligned(2L * count))
{
    for (int j = 0; j < count; ++j)
    {
        coefficients[2 * j] = a[j];
        coefficients[2 * j + 1] = b[j];
    }
    resetMemory();
}

PolyphaseFilter::~PolyphaseFilter()
{
    freeAligned(coefficients);
    freeAligned(inputMemory);
    freeAligned(outputMemory);
}

void PolyphaseFilter::resetMemory()
{
    for (int k = 0; k < 2 * count; ++k)
        inputMemory[k] = outputMemory[k] = 0.0;
}

void PolyphaseFilter::resetCoeffs()
{
    for (int k = 0; k < 2 * count; ++k)
        coefficients[k] = 0.0;
}

// ---------------------------------------------------------------------------
// Portable form: one path after the other, per section over the whole block.

namespace
{
// Section j over n pairs (pairs[2i], pairs[2i+1]) in place, in one path (lane 0: A, 1: B). With
// Halve the pairs take half the output (the last section of the decimator); the memory keeps it
// whole.
template <bool Halve>
void sectionScalar(double c, double& u1, double& y1, double* pairs, int n, int lane)
{
    double U = u1, Y = y1;
    for (int i = 0; i < n; ++i)
    {
        const double u = pairs[2 * i + lane];
        const double y = c * (u - Y) + U;
        U = u;
        Y = y;
        pairs[2 * i + lane] = Halve ? 0.5 * y : y;
    }
    u1 = U;
    y1 = Y;
}

// The decimator's output from its processed pairs: out[0] = half path B's last output of the
// previous block + in[0], out[k] = in[2k] + in[2k-1] (both already halved). out may be in.
void sumPaths(double previousB, const double* in, double* out, int pairs)
{
    out[0] = previousB + in[0];
    for (int k = 1; k < pairs; ++k)
        out[k] = in[2 * k] + in[2 * k - 1];
}
} // namespace

void PolyphaseFilter::upsampleScalar(const double* in, double* out, int n)
{
    // The same sample enters both paths of the first section.
    for (int i = 0; i < n; ++i)
        out[2 * i] = out[2 * i + 1] = in[i];
    for (int j = 0; j < count; ++j)
        for (int lane = 0; lane < 2; ++lane)
            sectionScalar<false>(coefficients[2 * j + lane], inputMemory[2 * j + lane], outputMemory[2 * j + lane],
                                 out, n, lane);
}

void PolyphaseFilter::downsampleScalar(double* in, double* out, int n)
{
    const int pairs = n / 2;
    if (pairs <= 0 || count == 0)
    {
        // Without sections (a filter built with none) the even samples pass.
        for (int k = 0; k < pairs; ++k)
            out[k] = in[2 * k];
        return;
    }
    // Path B's last output of the previous block, halved, before the block overwrites it.
    const int last = count - 1;
    const double previousB = 0.5 * outputMemory[2 * last + 1];
    for (int j = 0; j < last; ++j)
        for (int lane = 0; lane < 2; ++lane)
            sectionScalar<false>(coefficients[2 * j + lane], inputMemory[2 * j + lane], outputMemory[2 * j + lane],
                                 in, pairs, lane);
    for (int lane = 0; lane < 2; ++lane)
        sectionScalar<true>(coefficients[2 * last + lane], inputMemory[2 * last + lane],
                            outputMemory[2 * last + lane], in, pairs, lane);
    sumPaths(previousB, in, out, pairs);
}

// ---------------------------------------------------------------------------
// Vector form: both paths of a section in one 128-bit register, the same arithmetic per lane.

#if defined(__SSE2__)
namespace
{
// Section j over n pairs in place, both paths at once.
template <bool Halve>
void sectionSSE2(const double* c2, double* u12, double* y12, double* pairs, int n)
{
    const __m128d c = _mm_load_pd(c2);
    const __m128d half = _mm_set1_pd(0.5);
    __m128d U = _mm_load_pd(u12);
    __m128d Y = _mm_load_pd(y12);
    for (int i = 0; i < n; ++i)
    {
        const __m128d u = _mm_loadu_pd(pairs + 2 * i);
        const __m128d y = _mm_add_pd(_mm_mul_pd(c, _mm_sub_pd(u, Y)), U);
        U = u;
        Y = y;
        _mm_storeu_pd(pairs + 2 * i, Halve ? _mm_mul_pd(half, y) : y);
    }
    _mm_store_pd(u12, U);
    _mm_store_pd(y12, Y);
}

// The first section of the interpolator, fed the same input sample in both paths.
void firstUpsampleSectionSSE2(const double* c2, double* u12, double* y12, const double* in, double* out, int n)
{
    const __m128d c = _mm_load_pd(c2);
    __m128d U = _mm_load_pd(u12);
    __m128d Y = _mm_load_pd(y12);
    for (int i = 0; i < n; ++i)
    {
        const __m128d u = _mm_set1_pd(in[i]);
        const __m128d y = _mm_add_pd(_mm_mul_pd(c, _mm_sub_pd(u, Y)), U);
        U = u;
        Y = y;
        _mm_storeu_pd(out + 2 * i, y);
    }
    _mm_store_pd(u12, U);
    _mm_store_pd(y12, Y);
}
} // namespace

void PolyphaseFilter::upsample(const double* in, double* out, int n)
{
    if (n <= 0 || count == 0)
        return upsampleScalar(in, out, n);
    firstUpsampleSectionSSE2(coefficients, inputMemory, outputMemory, in, out, n);
    for (int j = 1; j < count; ++j)
        sectionSSE2<false>(coefficients + 2 * j, inputMemory + 2 * j, outputMemory + 2 * j, out, n);
}

void PolyphaseFilter::downsample(double* in, double* out, int n)
{
    const int pairs = n / 2;
    if (pairs <= 0 || count == 0)
        return downsampleScalar(in, out, n);
    const int last = count - 1;
    const double previousB = 0.5 * outputMemory[2 * last + 1];
    for (int j = 0; j < last; ++j)
        sectionSSE2<false>(coefficients + 2 * j, inputMemory + 2 * j, outputMemory + 2 * j, in, pairs);
    sectionSSE2<true>(coefficients + 2 * last, inputMemory + 2 * last, outputMemory + 2 * last, in, pairs);
    sumPaths(previousB, in, out, pairs);
}
#else
void PolyphaseFilter::upsample(const double* in, double* out, int n)
{
    upsampleScalar(in, out, n);
}

void PolyphaseFilter::downsample(double* in, double* out, int n)
{
    downsampleScalar(in, out, n);
}
#endif
