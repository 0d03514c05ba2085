#ifndef SRC_FILTERS_FILTERSECTIONS_H
#define SRC_FILTERS_FILTERSECTIONS_H

// One first- or second-order section of a filter cascade: its analogue transfer function
// (ascending powers of s), its digital coefficients (ascending powers of z^-1, a[0] = 1 and
// never read) and its own history. Every section keeps its last two inputs in x[1], x[2] and
// its last two outputs in y[1], y[2], whatever its order, so histories move between the kinds.
class BaseFilter
{
public:
    int order = 0;
    double* analogDen = nullptr;
    double* analogNum = nullptr;
    double* a = nullptr;
    double* b = nullptr;
    double* x = nullptr;
    double* y = nullptr;

    virtual ~BaseFilter();
    // Creates the four coefficient arrays (order + 1 entries) and clears them.
    virtual void allocateCoefficients();
    // Creates the two histories and clears them.
    virtual void allocateMemory();
    virtual void clearCoefficients();
    // Clears the histories.
    virtual void resetMemory();
    // Takes over the other section's histories (entries 0 .. order of each).
    virtual void copyMemory(const BaseFilter& other);
    // Gain estimate used to normalise the section: the largest magnitude of the ratios
    // analogNum[i] / analogDen[i] (0 when they are all 0).
    virtual double getMaxGain();
    // One sample; audio thread, allocation-free.
    virtual double process(double in) = 0;
    // out[i] = process(in[i]) for i = 0 .. n-1; nothing for n < 1.
    virtual void process(const double* in, double* out, int n);

    BaseFilter(const BaseFilter&) = delete;
    BaseFilter& operator=(const BaseFilter&) = delete;

protected:
    explicit BaseFilter(int sectionOrder);
};

// Second-order section: out = b0 in + b1 x1 + b2 x2 - a1 y1 - a2 y2.
class BiquadraticFilter : public BaseFilter
{
public:
    BiquadraticFilter();
    ~BiquadraticFilter() override;
    // (max(1, |z0|/|p0|) x max(1, |z1|/|p1|)) x analogNum[2], the roots of numerator and
    // denominator paired in the root finder's order; 0 when analogNum[2] is 0.
    double getMaxGain() override;
    double process(double in) override;
    using BaseFilter::process;
    // process for a double or lanes of doubles (sections side by side), with the coefficients
    // and the histories (entries 1 and 2 read and written) held by the caller.
    template <class V>
    static V step(V in, const V* a, const V* b, V* x, V* y)
    {
        const V out = b[0] * in + b[1] * x[1] + b[2] * x[2] - a[1] * y[1] - a[2] * y[2];
        x[2] = x[1];
        x[1] = in;
        y[2] = y[1];
        y[1] = out;
        return out;
    }
};

// First-order section: out = b0 in + b1 x1 - a1 y1. It still shifts a second past input and
// output through its histories, so that a second-order section can take them over.
class BilinearFilterExtended : public BaseFilter
{
public:
    BilinearFilterExtended();
    ~BilinearFilterExtended() override;
    void allocateMemory() override;
    void resetMemory() override;
    void copyMemory(const BaseFilter& other) override;
    double process(double in) override;
    using BaseFilter::process;
    // process for a double or lanes of doubles, as BiquadraticFilter::step.
    template <class V>
    static V step(V in, const V* a, const V* b, V* x, V* y)
    {
        const V out = b[0] * in + b[1] * x[1] - a[1] * y[1];
        x[2] = x[1];
        x[1] = in;
        y[2] = y[1];
        y[1] = out;
        return out;
    }
};

// Digitises a section of order 0 to 5 from its analogue arrays with the bilinear transform at
// K = 2 x sampleRate, written into the section's a and b; allocates nothing. Other orders leave
// the section unchanged.
void transformSectionToDigital(BaseFilter& section, bool normalize, double sampleRate);

#endif
