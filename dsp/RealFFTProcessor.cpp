#include "dsp/RealFFTProcessor.h"

#include "dsp/FFTMemory.h"

#include <cmath>
#include <type_traits>

// The complex transform works on split arrays (real parts, imaginary parts) so that each stage runs
// over contiguous runs of butterflies four at a time.
//
// Stage order of the m-point decimation-in-frequency transform: one radix-2 stage when log2(m) is
// odd, then radix-4 stages of span m (or m/2), m/4, ... down to 16, then a last radix-4 stage of
// span 4 without twiddles. A radix-4 butterfly stores its outputs in the order X0, X2, X1, X3,
// which makes it equal to two radix-2 stages, so the transform leaves plain bit-reversed order.
// The forward real transform runs the transposed stages in the opposite order (decimation in
// time), reading its input in bit-reversed order, so that the real-split step finds the complex
// spectrum in natural order; the inverse runs the stages as they are and writes its output
// through the bit reversal. The 4-point stage at the bit-reversed end is merged into that
// reading and writing.

namespace
{

constexpr double twoPi = 6.283185307179586476925286766559;

#define FFT_ALWAYS_INLINE inline __attribute__((always_inline))

typedef double Vec __attribute__((vector_size(32)));
typedef double VecU __attribute__((vector_size(32), aligned(8), may_alias));
#define FFT_LOAD(p) (*reinterpret_cast<const VecU*>(p))
#define FFT_STORE(p, v) (*reinterpret_cast<VecU*>(p) = (v))

// Twiddle layout, per stage in processing order:
//   radix-2 stage of span L: cos and -sin of 2*pi*j/L for j < L/2 (two runs of L/2).
//   radix-4 stage of span L, q = L/4: the factors of the outputs stored at offsets q, 2q and 3q,
//   that is W^2j, W^j and W^3j with W = exp(-2*pi*i/L), each as a run of q real parts and a run
//   of q imaginary parts.
// After the complex stages: cos and sin of 2*pi*k/n for k = 0 .. n/4 for the real-split step.
size_t complexTwiddleCount(int m, int log2m)
{
    size_t count = 0;
    int span = m;
    if (log2m & 1)
    {
        count += size_t(m);
        span /= 2;
    }
    for (; span >= 16; span /= 4)
        count += size_t(span) / 2 * 3;
    return count;
}

void storeTwiddle(double* re, double* im, long numerator, long denominator)
{
    const double angle = twoPi * double(numerator) / double(denominator);
    *re = std::cos(angle);
    *im = -std::sin(angle);
}

void buildComplexTwiddles(double* tw, int m, int log2m)
{
    int span = m;
    if (log2m & 1)
    {
        const int half = m / 2;
        for (int j = 0; j < half; ++j)
            storeTwiddle(tw + j, tw + half + j, j, m);
        tw += m;
        span /= 2;
    }
    for (; span >= 16; span /= 4)
    {
        const int q = span / 4;
        for (int j = 0; j < q; ++j)
        {
            storeTwiddle(tw + j, tw + q + j, 2L * j, span);
            storeTwiddle(tw + 2 * q + j, tw + 3 * q + j, j, span);
            storeTwiddle(tw + 4 * q + j, tw + 5 * q + j, 3L * j, span);
        }
        tw += 6 * q;
    }
}

FFT_ALWAYS_INLINE void radix2StageScalar(double* re, double* im, int half, const double* tw)
{
    for (int j = 0; j < half; ++j)
    {
        const double ar = re[j], ai = im[j], br = re[j + half], bi = im[j + half];
        const double dr = ar - br, di = ai - bi, cr = tw[j], ci = tw[half + j];
        re[j] = ar + br;
        im[j] = ai + bi;
        re[j + half] = dr * cr - di * ci;
        im[j + half] = dr * ci + di * cr;
    }
}

// half is a multiple of 4.
FFT_ALWAYS_INLINE void radix2Stage(double* re, double* im, int half, const double* tw)
{
    for (int j = 0; j < half; j += 4)
    {
        const Vec ar = FFT_LOAD(re + j), ai = FFT_LOAD(im + j);
        const Vec br = FFT_LOAD(re + j + half), bi = FFT_LOAD(im + j + half);
        const Vec cr = FFT_LOAD(tw + j), ci = FFT_LOAD(tw + half + j);
        const Vec dr = ar - br, di = ai - bi;
        FFT_STORE(re + j, ar + br);
        FFT_STORE(im + j, ai + bi);
        FFT_STORE(re + j + half, dr * cr - di * ci);
        FFT_STORE(im + j + half, dr * ci + di * cr);
    }
}

// Vector complex products with a twiddle run: x * w loaded from (r, i), and y * w stored to (r, i).
FFT_ALWAYS_INLINE void loadTwiddled(Vec& outR, Vec& outI, const double* r, const double* i, const double* wr,
                                    const double* wi)
{
    const Vec xr = FFT_LOAD(r), xi = FFT_LOAD(i), cr = FFT_LOAD(wr), ci = FFT_LOAD(wi);
    outR = xr * cr - xi * ci;
    outI = xr * ci + xi * cr;
}

FFT_ALWAYS_INLINE void storeTwiddled(double* r, double* i, const Vec& yr, const Vec& yi, const double* wr,
                                     const double* wi)
{
    const Vec cr = FFT_LOAD(wr), ci = FFT_LOAD(wi);
    FFT_STORE(r, yr * cr - yi * ci);
    FFT_STORE(i, yr * ci + yi * cr);
}

// One group of a radix-4 stage: the four quarters of q values, and the twiddle runs of the
// quarters 1, 2 and 3 (real parts at w[s], imaginary parts at w[s] + q).
struct Radix4Group
{
    Radix4Group(double* re, double* im, int q, const double* tw)
    {
        for (int s = 0; s < 4; ++s)
        {
            r[s] = re + s * q;
            i[s] = im + s * q;
        }
        for (int s = 1; s < 4; ++s)
        {
            wr[s] = tw + (2 * s - 2) * q;
            wi[s] = wr[s] + q;
        }
    }
    double* r[4];
    double* i[4];
    const double* wr[4] = {};
    const double* wi[4] = {};
};

// span is at least 16, so the quarter q is a multiple of 4.
FFT_ALWAYS_INLINE void radix4Stage(double* re, double* im, int m, int span, const double* tw)
{
    const int q = span / 4;
    for (int g = 0; g < m; g += span)
    {
        const Radix4Group x(re + g, im + g, q, tw);
        for (int j = 0; j < q; j += 4)
        {
            const Vec a0r = FFT_LOAD(x.r[0] + j), a0i = FFT_LOAD(x.i[0] + j);
            const Vec a1r = FFT_LOAD(x.r[1] + j), a1i = FFT_LOAD(x.i[1] + j);
            const Vec a2r = FFT_LOAD(x.r[2] + j), a2i = FFT_LOAD(x.i[2] + j);
            const Vec a3r = FFT_LOAD(x.r[3] + j), a3i = FFT_LOAD(x.i[3] + j);
            const Vec t0r = a0r + a2r, t0i = a0i + a2i;
            const Vec t1r = a0r - a2r, t1i = a0i - a2i;
            const Vec t2r = a1r + a3r, t2i = a1i + a3i;
            const Vec t3r = a1i - a3i, t3i = a3r - a1r;  // -i * (a1 - a3)
            FFT_STORE(x.r[0] + j, t0r + t2r);
            FFT_STORE(x.i[0] + j, t0i + t2i);
            storeTwiddled(x.r[1] + j, x.i[1] + j, t0r - t2r, t0i - t2i, x.wr[1] + j, x.wi[1] + j);  // X2
            storeTwiddled(x.r[2] + j, x.i[2] + j, t1r + t3r, t1i + t3i, x.wr[2] + j, x.wi[2] + j);  // X1
            storeTwiddled(x.r[3] + j, x.i[3] + j, t1r - t3r, t1i - t3i, x.wr[3] + j, x.wi[3] + j);  // X3
        }
    }
}

// Decimation in frequency, all stages but the last 4-point one: natural order in. The caller runs
// the last stage as it reads the values out (see inverseBody).
FFT_ALWAYS_INLINE void stagesToBitReversed(double* re, double* im, int m, int log2m, const double* tw)
{
    int span = m;
    if (log2m & 1)
    {
        if (m >= 8)
            radix2Stage(re, im, m / 2, tw);
        else
            radix2StageScalar(re, im, m / 2, tw);
        tw += m;
        span /= 2;
    }
    for (; span >= 16; span /= 4)
    {
        radix4Stage(re, im, m, span, tw);
        tw += span / 2 * 3;
    }
}

// The stages of the decimation-in-time transform are the transposes of those above, run in the
// opposite order: twiddles first, then the butterfly. Its first 4-point stage is run by the caller
// as it reads the input in (see forwardBody); these stages then leave natural order out.
FFT_ALWAYS_INLINE void radix4StageTransposed(double* re, double* im, int m, int span, const double* tw)
{
    const int q = span / 4;
    for (int g = 0; g < m; g += span)
    {
        const Radix4Group x(re + g, im + g, q, tw);
        for (int j = 0; j < q; j += 4)
        {
            // Quarter 1 carries W^2j and quarter 2 carries W^j, so they trade places here.
            const Vec a0r = FFT_LOAD(x.r[0] + j), a0i = FFT_LOAD(x.i[0] + j);
            Vec b1r, b1i, b2r, b2i, b3r, b3i;
            loadTwiddled(b2r, b2i, x.r[1] + j, x.i[1] + j, x.wr[1] + j, x.wi[1] + j);
            loadTwiddled(b1r, b1i, x.r[2] + j, x.i[2] + j, x.wr[2] + j, x.wi[2] + j);
            loadTwiddled(b3r, b3i, x.r[3] + j, x.i[3] + j, x.wr[3] + j, x.wi[3] + j);
            const Vec t0r = a0r + b2r, t0i = a0i + b2i;
            const Vec t1r = a0r - b2r, t1i = a0i - b2i;
            const Vec t2r = b1r + b3r, t2i = b1i + b3i;
            const Vec t3r = b1i - b3i, t3i = b3r - b1r;  // -i * (b1 - b3)
            FFT_STORE(x.r[0] + j, t0r + t2r);
            FFT_STORE(x.i[0] + j, t0i + t2i);
            FFT_STORE(x.r[1] + j, t1r + t3r);
            FFT_STORE(x.i[1] + j, t1i + t3i);
            FFT_STORE(x.r[2] + j, t0r - t2r);
            FFT_STORE(x.i[2] + j, t0i - t2i);
            FFT_STORE(x.r[3] + j, t1r - t3r);
            FFT_STORE(x.i[3] + j, t1i - t3i);
        }
    }
}

FFT_ALWAYS_INLINE void radix2StageTransposedScalar(double* re, double* im, int half, const double* tw)
{
    for (int j = 0; j < half; ++j)
    {
        const double cr = tw[j], ci = tw[half + j];
        const double xr = re[j + half], xi = im[j + half];
        const double br = xr * cr - xi * ci, bi = xr * ci + xi * cr;
        const double ar = re[j], ai = im[j];
        re[j] = ar + br;
        im[j] = ai + bi;
        re[j + half] = ar - br;
        im[j + half] = ai - bi;
    }
}

FFT_ALWAYS_INLINE void radix2StageTransposed(double* re, double* im, int half, const double* tw)
{
    for (int j = 0; j < half; j += 4)
    {
        const Vec cr = FFT_LOAD(tw + j), ci = FFT_LOAD(tw + half + j);
        const Vec xr = FFT_LOAD(re + j + half), xi = FFT_LOAD(im + j + half);
        const Vec br = xr * cr - xi * ci, bi = xr * ci + xi * cr;
        const Vec ar = FFT_LOAD(re + j), ai = FFT_LOAD(im + j);
        FFT_STORE(re + j, ar + br);
        FFT_STORE(im + j, ai + bi);
        FFT_STORE(re + j + half, ar - br);
        FFT_STORE(im + j + half, ai - bi);
    }
}

FFT_ALWAYS_INLINE void stagesFromBitReversed(double* re, double* im, int m, int log2m, const double* tw)
{
    const double* block = tw + complexTwiddleCount(m, log2m);
    const int largest = (log2m & 1) ? m / 2 : m;  // span of the largest radix-4 stage
    for (int span = 16; span <= largest; span *= 4)
    {
        block -= span / 2 * 3;
        radix4StageTransposed(re, im, m, span, block);
    }
    if (log2m & 1)
    {
        if (m >= 8)
            radix2StageTransposed(re, im, m / 2, tw);
        else
            radix2StageTransposedScalar(re, im, m / 2, tw);
    }
}

// The four lanes of a vector in reverse order.
#define FFT_REVERSED(v) __builtin_shufflevector((v), (v), 3, 2, 1, 0)

// What the transforms need of a processor's tables.
struct Plan
{
    int m;
    int log2m;
    const int* bitReversed;
    const double* twiddles;
    const double* splitCos;
    const double* splitSin;
    double* zr;
    double* zi;
};

// With Z the complex transform of z[j] = x[2j] + i*x[2j+1], the even and odd samples have
// spectra E[k] = (Z[k] + conj(Z[m-k]))/2 and O[k] = (Z[k] - conj(Z[m-k]))/(2i), and
// X[k] = E[k] + W^k O[k], X[m-k] = conj(E[k] - W^k O[k]) with W = exp(-2*pi*i/n).
template <typename Sample> FFT_ALWAYS_INLINE void forwardBody(const Plan& p, const Sample* in, Sample* re, Sample* im)
{
    const int m = p.m;
    double* zr = p.zr;
    double* zi = p.zi;
    if (m >= 4)
    {
        // Bit-reversed reading with the first 4-point stage: group g takes the values at
        // r, r + q, r + 2q and r + 3q with r the reversal of 4g and q = m/4.
        const int q = m / 4;
        for (int g = 0; g < m; g += 4)
        {
            const Sample* x0 = in + 2 * p.bitReversed[g];
            const Sample* x1 = x0 + 2 * q;
            const Sample* x2 = x1 + 2 * q;
            const Sample* x3 = x2 + 2 * q;
            const double t0r = double(x0[0]) + double(x2[0]), t0i = double(x0[1]) + double(x2[1]);
            const double t1r = double(x0[0]) - double(x2[0]), t1i = double(x0[1]) - double(x2[1]);
            const double t2r = double(x1[0]) + double(x3[0]), t2i = double(x1[1]) + double(x3[1]);
            const double t3r = double(x1[1]) - double(x3[1]), t3i = double(x3[0]) - double(x1[0]);
            zr[g] = t0r + t2r;
            zi[g] = t0i + t2i;
            zr[g + 1] = t1r + t3r;
            zi[g + 1] = t1i + t3i;
            zr[g + 2] = t0r - t2r;
            zi[g + 2] = t0i - t2i;
            zr[g + 3] = t1r - t3r;
            zi[g + 3] = t1i - t3i;
        }
    }
    else
    {
        for (int j = 0; j < m; ++j)
        {
            zr[j] = double(in[2 * j]);
            zi[j] = double(in[2 * j + 1]);
        }
    }
    stagesFromBitReversed(zr, zi, m, p.log2m, p.twiddles);

    re[0] = Sample(zr[0] + zi[0]);
    im[0] = 0;
    re[m] = Sample(zr[0] - zi[0]);
    im[m] = 0;
    int k = 1;
    if constexpr (std::is_same<Sample, double>::value)
    {
        for (; k + 3 < m / 2; k += 4)
        {
            const int mirror = m - k - 3;
            const Vec ar = FFT_LOAD(zr + k), ai = FFT_LOAD(zi + k);
            const Vec br = FFT_REVERSED(FFT_LOAD(zr + mirror)), bi = FFT_REVERSED(FFT_LOAD(zi + mirror));
            const Vec er = 0.5 * (ar + br), ei = 0.5 * (ai - bi);
            const Vec odr = 0.5 * (ai + bi), odi = 0.5 * (br - ar);
            const Vec c = FFT_LOAD(p.splitCos + k), s = FFT_LOAD(p.splitSin + k);
            const Vec wr = c * odr + s * odi, wi = c * odi - s * odr;
            FFT_STORE(re + k, er + wr);
            FFT_STORE(im + k, ei + wi);
            FFT_STORE(re + mirror, FFT_REVERSED(er - wr));
            FFT_STORE(im + mirror, FFT_REVERSED(wi - ei));
        }
    }
    for (; k <= m / 2; ++k)
    {
        const double ar = zr[k], ai = zi[k], br = zr[m - k], bi = zi[m - k];
        const double er = 0.5 * (ar + br), ei = 0.5 * (ai - bi);
        const double odr = 0.5 * (ai + bi), odi = 0.5 * (br - ar);
        const double c = p.splitCos[k], s = p.splitSin[k];
        const double wr = c * odr + s * odi, wi = c * odi - s * odr;
        re[k] = Sample(er + wr);
        im[k] = Sample(ei + wi);
        re[m - k] = Sample(er - wr);
        im[m - k] = Sample(wi - ei);
    }
}

// The inverse rebuilds Z[k] = E[k] + i*O[k] from its input bins, runs the complex transform with
// real and imaginary parts exchanged (which makes it the inverse DFT) and interleaves the result.
template <typename Sample>
FFT_ALWAYS_INLINE void inverseBody(const Plan& p, Sample* out, const Sample* re, const Sample* im, double factor)
{
    const int m = p.m;
    double* zr = p.zr;
    double* zi = p.zi;
    zr[0] = 0.5 * (double(re[0]) + double(re[m]));
    zi[0] = 0.5 * (double(re[0]) - double(re[m]));
    int k = 1;
    if constexpr (std::is_same<Sample, double>::value)
    {
        for (; k + 3 < m / 2; k += 4)
        {
            const int mirror = m - k - 3;
            const Vec xr = FFT_LOAD(re + k), xi = FFT_LOAD(im + k);
            const Vec yr = FFT_REVERSED(FFT_LOAD(re + mirror)), yi = FFT_REVERSED(FFT_LOAD(im + mirror));
            const Vec er = 0.5 * (xr + yr), ei = 0.5 * (xi - yi);
            const Vec dr = 0.5 * (xr - yr), di = 0.5 * (xi + yi);
            const Vec c = FFT_LOAD(p.splitCos + k), s = FFT_LOAD(p.splitSin + k);
            const Vec odr = dr * c - di * s, odi = dr * s + di * c;
            FFT_STORE(zr + k, er - odi);
            FFT_STORE(zi + k, ei + odr);
            FFT_STORE(zr + mirror, FFT_REVERSED(er + odi));
            FFT_STORE(zi + mirror, FFT_REVERSED(odr - ei));
        }
    }
    for (; k <= m / 2; ++k)
    {
        const double xr = double(re[k]), xi = double(im[k]);
        const double yr = double(re[m - k]), yi = double(im[m - k]);
        const double er = 0.5 * (xr + yr), ei = 0.5 * (xi - yi);
        const double dr = 0.5 * (xr - yr), di = 0.5 * (xi + yi);
        const double c = p.splitCos[k], s = p.splitSin[k];
        const double odr = dr * c - di * s, odi = dr * s + di * c;
        zr[k] = er - odi;
        zi[k] = ei + odr;
        zr[m - k] = er + odi;
        zi[m - k] = odr - ei;
    }
    stagesToBitReversed(zi, zr, m, p.log2m, p.twiddles);

    if (m >= 4)
    {
        // The last 4-point stage with bit-reversed writing: the transform of group g goes to
        // r, r + q, r + 2q and r + 3q with r the reversal of 4g and q = m/4.
        const int q = m / 4;
        for (int g = 0; g < m; g += 4)
        {
            const double* r = zr + g;
            const double* i = zi + g;
            // The arrays were exchanged for the transform, so -i*(a1 - a3) turns into +i*(a1 - a3) here.
            const double t0r = r[0] + r[2], t0i = i[0] + i[2];
            const double t1r = r[0] - r[2], t1i = i[0] - i[2];
            const double t2r = r[1] + r[3], t2i = i[1] + i[3];
            const double t3r = i[3] - i[1], t3i = r[1] - r[3];
            Sample* y0 = out + 2 * p.bitReversed[g];
            Sample* y1 = y0 + 2 * q;
            Sample* y2 = y1 + 2 * q;
            Sample* y3 = y2 + 2 * q;
            y0[0] = Sample(factor * (t0r + t2r));
            y0[1] = Sample(factor * (t0i + t2i));
            y1[0] = Sample(factor * (t1r + t3r));
            y1[1] = Sample(factor * (t1i + t3i));
            y2[0] = Sample(factor * (t0r - t2r));
            y2[1] = Sample(factor * (t0i - t2i));
            y3[0] = Sample(factor * (t1r - t3r));
            y3[1] = Sample(factor * (t1i - t3i));
        }
    }
    else
    {
        for (int j = 0; j < m; ++j)
        {
            out[2 * j] = Sample(factor * zr[j]);
            out[2 * j + 1] = Sample(factor * zi[j]);
        }
    }
}

template <typename Sample> void forwardPlain(const Plan& p, const Sample* in, Sample* re, Sample* im)
{
    forwardBody(p, in, re, im);
}

template <typename Sample>
__attribute__((target("avx2,fma"))) void forwardWide(const Plan& p, const Sample* in, Sample* re, Sample* im)
{
    forwardBody(p, in, re, im);
}

template <typename Sample> void inversePlain(const Plan& p, Sample* out, const Sample* re, const Sample* im, double factor)
{
    inverseBody(p, out, re, im, factor);
}

template <typename Sample>
__attribute__((target("avx2,fma"))) void inverseWide(const Plan& p, Sample* out, const Sample* re, const Sample* im,
                                                      double factor)
{
    inverseBody(p, out, re, im, factor);
}

bool processorHasWideVectors()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

int log2OfPowerOfTwo(size_t n)
{
    int bits = 0;
    while ((size_t(1) << bits) < n)
        ++bits;
    return bits;
}

}  // namespace

RealFFTProcessor::RealFFTProcessor(size_t size)
{
    setFFTSize(size);
}

RealFFTProcessor::~RealFFTProcessor()
{
    release();
}

void RealFFTProcessor::release()
{
    fftmemory::release(ip);
    fftmemory::release(w);
    fftmemory::release(work);
    ip = nullptr;
    w = nullptr;
    work = nullptr;
    n = 0;
    scale = 0.0f;
}

void RealFFTProcessor::setFFTSize(size_t size)
{
    if (size == n)
        return;
    release();
    if (size < 2 || (size & (size - 1)) != 0 || size > (size_t(1) << 30))
        return;

    const int m = int(size / 2);
    const int log2m = log2OfPowerOfTwo(size_t(m));
    const size_t complexCount = complexTwiddleCount(m, log2m);
    ip = fftmemory::allocateZeroed<int>(size_t(m));
    w = fftmemory::allocateZeroed<double>(complexCount + 2 * (size_t(m) / 2 + 1));
    work = fftmemory::allocateZeroed<double>(size);

    for (int k = 0; k < m; ++k)
    {
        int reversed = 0;
        for (int b = 0; b < log2m; ++b)
            reversed |= ((k >> b) & 1) << (log2m - 1 - b);
        ip[k] = reversed;
    }
    buildComplexTwiddles(w, m, log2m);
    double* splitCos = w + complexCount;
    double* splitSin = splitCos + (m / 2 + 1);
    for (int k = 0; k <= m / 2; ++k)
    {
        const double angle = twoPi * double(k) / double(size);
        splitCos[k] = std::cos(angle);
        splitSin[k] = std::sin(angle);
    }

    n = size;
    scale = 2.0f / float(size);
    wide = processorHasWideVectors();
}

template <typename Sample> void RealFFTProcessor::forward(const Sample* in, Sample* re, Sample* im)
{
    if (n == 0)
        return;
    const int m = int(n / 2);
    const int log2m = log2OfPowerOfTwo(size_t(m));
    const double* splitCos = w + complexTwiddleCount(m, log2m);
    const Plan plan{m, log2m, ip, w, splitCos, splitCos + (m / 2 + 1), work, work + m};
    if (wide)
        forwardWide(plan, in, re, im);
    else
        forwardPlain(plan, in, re, im);
}

template <typename Sample> void RealFFTProcessor::inverse(Sample* out, const Sample* re, const Sample* im)
{
    if (n == 0)
        return;
    const int m = int(n / 2);
    const int log2m = log2OfPowerOfTwo(size_t(m));
    const double* splitCos = w + complexTwiddleCount(m, log2m);
    const Plan plan{m, log2m, ip, w, splitCos, splitCos + (m / 2 + 1), work, work + m};
    if (wide)
        inverseWide(plan, out, re, im, double(scale));
    else
        inversePlain(plan, out, re, im, double(scale));
}

void RealFFTProcessor::forwardTransform(const float* in, float* re, float* im)
{
    forward(in, re, im);
}

void RealFFTProcessor::inverseTransform(float* out, const float* re, const float* im)
{
    inverse(out, re, im);
}

void RealFFTProcessor::forwardTransform(const double* in, double* re, double* im)
{
    forward(in, re, im);
}

void RealFFTProcessor::inverseTransform(double* out, const double* re, const double* im)
{
    inverse(out, re, im);
}
