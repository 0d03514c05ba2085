#ifndef POWERAMP_FILTERS_FILTERSECTIONS_H
#define POWERAMP_FILTERS_FILTERSECTIONS_H

// The power amplifier's revision of the filter sections: one first- or second-order piece of a
// cascade with its analogue transfer function (ascending powers of s), its digital coefficients
// (ascending powers of z^-1, a[0] = 1 and never read) and its own history. Every section carries
// the length of its history: x[1 .. memoryOrder] are its past inputs, y[1 .. memoryOrder] its past
// outputs (entry 0 unused), so that histories move between sections of either order.
//
// These classes share their names with src/filters/FilterSections.h: a program carries one of the
// two.
class BaseFilter
{
public:
    int order = 0;
    int memoryOrder = 0;
    double* analogDen = nullptr;
    double* analogNum = nullptr;
    double* a = nullptr;
    double* b = nullptr;
    double* x = nullptr;
    double* y = nullptr;

    virtual ~BaseFilter();
    // Creates the four coefficient arrays (order + 1 entries) and clears them.
    virtual void allocateCoefficients();
    // Creates the two histories (memoryOrder + 1 entries) and clears them.
    virtual void allocateMemory();
    virtual void clearCoefficients();
    // Clears entries 0 .. memoryOrder of both histories.
    virtual void resetMemory();
    // Takes over entries 0 .. memoryOrder of the other section's histories (as far as the other
    // section has them; the rest are cleared).
    virtual void copyMemory(const BaseFilter& other);
    // Gain estimate used to normalise the section: the largest magnitude of the ratios
    // analogNum[i] / analogDen[i] (0 when they are all 0).
    virtual double getMaxGain();
    // One sample; audio thread, allocation-free.
    virtual double process(double in) = 0;
    // out[i] = process(in[i]) for i = 0 .. n-1 (in and out may be the same buffer); nothing for
    // n < 1.
    virtual void process(const double* in, double* out, int n);

    BaseFilter(const BaseFilter&) = delete;
    BaseFilter& operator=(const BaseFilter&) = delete;

protected:
    // Coefficient arrays of order + 1 zeros and histories of memoryOrder + 1 zeros.
    BaseFilter(int order, int memoryOrder);
};

// Second-order section: out = b0 in + b1 x1 + b2 x2 - a1 y1 - a2 y2.
class BiquadraticFilter : public BaseFilter
{
public:
    // memoryOrder is at least 2.
    explicit BiquadraticFilter(int memoryOrder = 2);
    ~BiquadraticFilter() override;
    // (max(1, |z0|/|p0|) x max(1, |z1|/|p1|)) x analogNum[2], the roots of numerator and
    // denominator paired in the root finder's order; 0 when analogNum[2] is 0.
    double getMaxGain() override;
    double process(double in) override;
    void process(const double* in, double* out, int n) override;
};

// First-order section: out = b0 in + b1 x1 - a1 y1; it keeps only its last input and output.
// The type through which the first-order dewarper reaches a section.
class BilinearFilter : public BaseFilter
{
public:
    // memoryOrder is at least 1.
    explicit BilinearFilter(int memoryOrder = 2);
    ~BilinearFilter() override;
    double process(double in) override;
    void process(const double* in, double* out, int n) override;
};

// First-order section that also shifts a second past input and output through its histories, so
// that a second-order section can take them over.
class BilinearFilterExtended : public BilinearFilter
{
public:
    // memoryOrder is at least 2.
    explicit BilinearFilterExtended(int memoryOrder = 2);
    ~BilinearFilterExtended() override;
    double process(double in) override;
    void process(const double* in, double* out, int n) override;
};

// Digitises a section of any order with the bilinear transform s = K (1 - z^-1) / (1 + z^-1),
// K = 2 x sampleRate (Hz), without prewarping, written into the section's a and b (allocating
// nothing up to order 7). With `dewarp` a first- or second-order section is first corrected for
// the warping of the transform by the shared dewarpers. With `normalize` both arrays are divided by the
// denominator's entry 0; a denominator whose entry 0 comes out 0 or not finite cannot be realised
// and gives the silent section (a = {1, 0, ...}, b all 0).
void transformSectionToDigital(BaseFilter& section, bool normalize, bool dewarp, double sampleRate);

#endif
