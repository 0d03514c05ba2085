#ifndef SRC_FILTERS_FILTERPROCESSOR_H
#define SRC_FILTERS_FILTERPROCESSOR_H

#include "src/filters/FilterWrapper.h"

// A circuit model run as one recursive filter of order N: the derived class fills the
// analogue coefficients, digitises them into a and b (bilinearTransform) and passes each
// sample through tdfii.process(x, a, b). F is the transposed direct form the product carries
// (TDFII); it is built with the order N and cleared by resetMemory().
template <int N, class F, int M>
class FilterProcessor : public FilterWrapper<N, M>
{
public:
    F tdfii{N};

    explicit FilterProcessor(double fs) : FilterWrapper<N, M>(fs) {}

    // Stores the rate (Hz), recomputes the coefficients and clears the filter state, even
    // when the rate is unchanged.
    void setSampleRate(double fs) override
    {
        this->sampleRate = fs;
        this->updateCoefficients();
        tdfii.resetMemory();
    }

protected:
    ~FilterProcessor() = default;
};

#endif
