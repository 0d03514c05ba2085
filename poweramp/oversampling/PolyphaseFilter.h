#pragma once

// A half-band filter for the block oversampler: two paths of first-order all-pass sections, run
// side by side on pairs of doubles (path A, path B), one section over the whole block before the
// next. Section j with coefficient c maps an input u to y = c (u - y1) + u1, u1 and y1 being the
// section's previous input and output in that path. With A(z) and B(z) the two paths' all-passes,
// the filter at the doubled rate is 0.5 (A(z^2) + z^-1 B(z^2)).
//
// Over the power amplifier's coefficient set it is the same filter as the earlier generation's
// CHalfBandFilter(12, false): upsample and downsample of a block give exactly the samples of that
// filter's per-sample upsample and downsample applied in order. Not polymorphic.
class PolyphaseFilter
{
public:
    // The power amplifier's set: the order-12 half-band coefficients, gentle transition, path A
    // then path B, first section first.
    static constexpr int defaultCount = 6;
    static const double defaultA[defaultCount];
    static const double defaultB[defaultCount];

    // n sections per path with coefficients a[j] (path A) and b[j] (path B); memories cleared.
    PolyphaseFilter(const double* a, const double* b, int n);
    ~PolyphaseFilter();

    PolyphaseFilter(const PolyphaseFilter&) = delete;
    PolyphaseFilter& operator=(const PolyphaseFilter&) = delete;

    // Clears the input and output memories.
    void resetMemory();
    // Sets every coefficient to 0.
    void resetCoeffs();

    // n input samples into 2n output samples at the doubled rate: path A gives the even-numbered
    // samples, path B the odd-numbered ones (audio thread). in and out must not overlap.
    void upsample(const double* in, double* out, int n);
    // n input samples (n even) into n/2 output samples: output k is half the sum of path A's
    // output for input pair k and path B's for pair k-1; the last path-B output of a block is
    // carried into the next block. in is overwritten as work space; out may be in itself
    // (audio thread).
    void downsample(double* in, double* out, int n);

    // The same two operations computed one path after the other on plain doubles: the portable
    // form, and the reference of the vector form (equal bit for bit).
    void upsampleScalar(const double* in, double* out, int n);
    void downsampleScalar(double* in, double* out, int n);

    // Storage of n doubles aligned to 16 bytes, for the pair arrays and the oversampler's buffers:
    // allocated with 16 bytes of slack and aligned upwards, the start of the allocation kept just
    // before the aligned block, where freeing finds it. Freeing null does nothing.
    static double* allocateAligned(long n);
    static void freeAligned(double* p);

    int count;
    // count pairs each, 16-byte aligned, owned: pair j holds (path A, path B) of section j.
    double* coefficients;
    double* inputMemory;
    double* outputMemory;
};
