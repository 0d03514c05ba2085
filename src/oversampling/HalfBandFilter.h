#pragma once

// Polyphase IIR half-band filters: two parallel cascades of first-order
// all-pass sections in z^2. With A(z) and B(z) the two branch all-passes, the
// filter at the doubled rate is H(z) = 0.5 (A(z^2) + z^-1 B(z^2)).

// One all-pass section (a + z^-2) / (1 + a z^-2).
class CAllPassFilter
{
public:
    // Section with coefficient a; history zero.
    explicit CAllPassFilter(double a);

    // Zeroes the history.
    void reset();

    // One sample at the section's own rate, with two-sample delays (audio thread).
    double process(double x)
    {
        x2 = x1;
        x1 = x0;
        x0 = x;
        y2 = y1;
        y1 = y0;
        y0 = (x - y2) * a + x2;
        return y0;
    }

    // One sample at half the rate, where one delay stands for two (audio thread).
    double processOpt(double x)
    {
        const double y = (x - y2) * a + x2;
        x2 = x;
        y2 = y;
        return y;
    }

    double a;
    double x0, x1, x2;
    double y0, y1, y2;
};

// A chain of all-pass sections, one per coefficient, in coefficient order.
class CAllPassFilterCascade
{
public:
    // One section per coefficient (count of them).
    CAllPassFilterCascade(const double* coefficients, int count);
    ~CAllPassFilterCascade();

    CAllPassFilterCascade(const CAllPassFilterCascade&) = delete;
    CAllPassFilterCascade& operator=(const CAllPassFilterCascade&) = delete;

    // Zeroes every section.
    void reset();

    // x through every section's process, in order (audio thread).
    double process(double x)
    {
        for (int i = 0; i < count; ++i)
            x = sections[i]->process(x);
        return x;
    }

    // x through every section's processOpt, in order (audio thread).
    double processOpt(double x)
    {
        for (int i = 0; i < count; ++i)
            x = sections[i]->processOpt(x);
        return x;
    }

    CAllPassFilter** sections;
    int count;
};

// The half-band filter: branch A and branch B with a fixed coefficient set
// chosen by order (2, 4, 6, 8, 10 or 12) and steepness.
class CHalfBandFilter
{
public:
    // Builds both branches; an order other than 4, 6, 8, 10 or 12 gets the order-2 set.
    CHalfBandFilter(int order, bool steep);
    ~CHalfBandFilter();

    CHalfBandFilter(const CHalfBandFilter&) = delete;
    CHalfBandFilter& operator=(const CHalfBandFilter&) = delete;

    // Interpolates one sample into two consecutive samples at the doubled rate, out0 first (audio thread).
    void upsample(double x, double& out0, double& out1)
    {
        out0 = filterA->processOpt(x);
        out1 = filterB->processOpt(x);
    }

    // Decimates two consecutive samples at the doubled rate (x0 the earlier) into one (audio thread).
    void downsample(double x0, double x1, double& out)
    {
        out = 0.5 * (filterA->processOpt(x0) + oldOut);
        oldOut = filterB->processOpt(x1);
    }

    // upsample over a block: n output samples (even) from n / 2 inputs; the same results, with
    // both branches run side by side (audio thread).
    void upsampleBlock(const double* in, double* out, int n);
    // downsample over a block: n output samples from 2 n inputs; the same results, with both
    // branches run side by side (audio thread).
    void downsampleBlock(const double* in, double* out, int n);
    // upsampleBlock of two filters over two channels' blocks (left on the left filter, right on the
    // right one), the same results as two calls. On a processor with AVX both filters' branches run
    // in the four lanes of one register (audio thread).
    static void upsampleBlocks(CHalfBandFilter& left, CHalfBandFilter& right, const double* inLeft,
                               const double* inRight, double* outLeft, double* outRight, int n);
    // downsampleBlock of two filters the same way.
    static void downsampleBlocks(CHalfBandFilter& left, CHalfBandFilter& right, const double* inLeft,
                                 const double* inRight, double* outLeft, double* outRight, int n);
    // The same as downsample, returning the value.
    double processDownsampleOpt(double x0, double x1);
    // Returns A(x) and keeps B(x) as the previous branch-B output.
    double processUpsampleOpt(double x);
    // The half-band low-pass run at the doubled rate itself: 0.5 (A(z^2) + z^-1 B(z^2)).
    double process(double x);
    // The same without the factor 0.5.
    double processUpsample(double x);

    // Zeroes both branches and the previous branch-B output; phase is kept.
    void reset();

    double oldOut;
    CAllPassFilterCascade* filterA;
    CAllPassFilterCascade* filterB;
    bool phase;
};
