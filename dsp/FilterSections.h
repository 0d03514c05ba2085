#pragma once

// Transfer-function records and the first- and second-order digital sections a transfer function is split
// into. Analogue coefficients are in ascending powers of s (entry i multiplies s^i), digital coefficients in
// ascending powers of z^-1 with the denominator normalised to a[0] = 1.

#include "foundation/String.h"

// A filter's transfer function: analogue and digital numerator and denominator of order+1 coefficients each,
// owned by the record (zero-filled at construction).
template <typename T>
class TFilterCoefficients
{
public:
    explicit TFilterCoefficients(int filterOrder);
    TFilterCoefficients(const TFilterCoefficients&) = delete;
    TFilterCoefficients& operator=(const TFilterCoefficients&) = delete;

    // Zeroes all order+1 entries of the four coefficient arrays.
    virtual void clearCoefficients();
    // The z-domain fraction as two-line text.
    virtual String digitalTFToString();
    // The s-domain fraction as two-line text.
    virtual String analogTFToString();
    virtual ~TFilterCoefficients();
    // The s-domain fraction with " Gain = " and gainText after the fraction bar when gainText is not empty.
    virtual String analogTFToString(const String& gainText);

    int order;
    T* analogDen;
    T* analogNum;
    T* digitalDen;
    T* digitalNum;
};

// Direct form I realisation state: order+1 past inputs and outputs.
template <typename T>
class DFI
{
public:
    explicit DFI(int filterOrder);
    DFI(const DFI&) = delete;
    DFI& operator=(const DFI&) = delete;
    virtual ~DFI();

    int order;
    T* xHistory;
    T* yHistory;
};

// The complete transfer function of a network of order N. Samples never run through it: the system realises
// transfer functions as cascades of sections.
template <typename T, int N, template <typename> class Realisation>
class TStructuredFilter : public TFilterCoefficients<T>
{
public:
    TStructuredFilter() : TFilterCoefficients<T>(N), realisation(N) {}

    Realisation<T> realisation;
};

// A digital section of a cascade: coefficients plus memoryLength+1 past inputs and outputs (entry k holds the
// value of k samples ago; entry 0 is unused). Every section keeps two past values, so the state of any section
// can be copied into any other.
template <typename T>
class TBaseFilter : public TFilterCoefficients<T>
{
public:
    TBaseFilter(int filterOrder, int historyLength);
    ~TBaseFilter() override;

    // The s-domain text with the section's gain bound as its gain.
    String analogTFToString() override;
    using TFilterCoefficients<T>::analogTFToString;

    // Zeroes both histories.
    virtual void resetMemory();
    // Copies memoryLength+1 entries of both of other's histories into this section's.
    virtual void copyMemory(const TBaseFilter& other);
    // Bound on the analogue section's gain, used to spread the overall gain over a cascade.
    virtual T getMaxGain() = 0;
    // Digital magnitude at omega (radians per sample), in dB or linear; 0 for sections that do not implement it.
    virtual T getMagnitudeResponse(bool inDecibels, T omega);
    // One sample (audio thread).
    virtual T process(T x) = 0;
    // n samples through process(T); in may equal out (audio thread).
    virtual void process(const T* in, T* out, int n);

    // Writes the bilinear transform of the analogue arrays at sampleRate into the digital arrays, in place:
    // a rebuild on the audio thread transforms every section, so this allocates nothing.
    void transformToDigital(float sampleRate);

    T* xHistory;
    T* yHistory;
    int memoryLength;
};

// First-order section y = b0 x + b1 x1 - a1 y1; it shifts two past values along so that a biquad taking over
// its state finds both.
template <typename T>
class TBilinearFilterExtended final : public TBaseFilter<T>
{
public:
    TBilinearFilterExtended() : TBaseFilter<T>(1, 2) {}

    // The largest magnitude of the direct-current and high-frequency gains of the analogue section.
    T getMaxGain() override;

    T process(T x) override
    {
        const T* b = this->digitalNum;
        const T* a = this->digitalDen;
        T* xh = this->xHistory;
        T* yh = this->yHistory;
        const T y = (b[1] * xh[1] + b[0] * x) - a[1] * yh[1];
        xh[2] = xh[1];
        xh[1] = x;
        yh[2] = yh[1];
        yh[1] = y;
        return y;
    }

    // The per-sample recursion with coefficients and state held in locals for the block.
    void process(const T* in, T* out, int n) override
    {
        if (n <= 0)
            return;
        const T b0 = this->digitalNum[0];
        const T b1 = this->digitalNum[1];
        const T a1 = this->digitalDen[1];
        T x1 = this->xHistory[1];
        T x2 = this->xHistory[2];
        T y1 = this->yHistory[1];
        T y2 = this->yHistory[2];
        for (int i = 0; i < n; ++i)
        {
            const T x = in[i];
            const T y = (b1 * x1 + b0 * x) - a1 * y1;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            out[i] = y;
        }
        this->xHistory[1] = x1;
        this->xHistory[2] = x2;
        this->yHistory[1] = y1;
        this->yHistory[2] = y2;
    }
};

// Second-order section y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2.
template <typename T>
class TBiquadraticFilter final : public TBaseFilter<T>
{
public:
    TBiquadraticFilter() : TBaseFilter<T>(2, 2) {}

    // Product of max(1, |zero| / |pole|) over the root pairs, times the s^2 numerator coefficient.
    T getMaxGain() override;
    T getMagnitudeResponse(bool inDecibels, T omega) override;

    T process(T x) override
    {
        const T* b = this->digitalNum;
        const T* a = this->digitalDen;
        T* xh = this->xHistory;
        T* yh = this->yHistory;
        const T y = ((b[1] * xh[1] + b[0] * x) + b[2] * xh[2]) - a[1] * yh[1] - a[2] * yh[2];
        xh[2] = xh[1];
        xh[1] = x;
        yh[2] = yh[1];
        yh[1] = y;
        return y;
    }

    // The per-sample recursion with coefficients and state held in locals for the block.
    void process(const T* in, T* out, int n) override
    {
        if (n <= 0)
            return;
        const T b0 = this->digitalNum[0];
        const T b1 = this->digitalNum[1];
        const T b2 = this->digitalNum[2];
        const T a1 = this->digitalDen[1];
        const T a2 = this->digitalDen[2];
        T x1 = this->xHistory[1];
        T x2 = this->xHistory[2];
        T y1 = this->yHistory[1];
        T y2 = this->yHistory[2];
        for (int i = 0; i < n; ++i)
        {
            const T x = in[i];
            const T y = ((b1 * x1 + b0 * x) + b2 * x2) - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            out[i] = y;
        }
        this->xHistory[1] = x1;
        this->xHistory[2] = x2;
        this->yHistory[1] = y1;
        this->yHistory[2] = y2;
    }
};

// Bilinear transform s = K (1 - z^-1) / (1 + z^-1), K = 2 * sampleRate (formed in single precision), without
// prewarping; both digital arrays are divided by a[0]. Any order.
void bilinearTransform(const double* analogDen, const double* analogNum, double* digitalDen, double* digitalNum,
                       int order, float sampleRate);
