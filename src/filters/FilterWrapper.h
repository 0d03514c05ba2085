#ifndef SRC_FILTERS_FILTERWRAPPER_H
#define SRC_FILTERS_FILTERWRAPPER_H

#include "src/filters/DFI.h"

// Common base of the linear circuit models: the sample rate, the analogue transfer function
// of order N (ascending powers of s), its digital form (ascending powers of z^-1, a[0] = 1)
// and M control settings (each 0.5 at construction; their meaning is the derived class's).
// The derived class computes the coefficients in updateCoefficients(). Derived objects are
// destroyed through their own type.
template <int N, int M>
class FilterWrapper
{
public:
    static constexpr int settingsCount = M;

    double sampleRate;
    int order = N;
    double analogDen[N + 1] = {};
    double analogNum[N + 1] = {};
    double a[N + 1] = {};
    double b[N + 1] = {};
    // A direct-form filter of the model's order; kept with the model, not run by it.
    DFI filter{N};
    double* settings;

    // Does not compute coefficients: the derived class sets its component values first.
    explicit FilterWrapper(double fs) : sampleRate(fs), settings(new double[M > 0 ? M : 1])
    {
        for (int j = 0; j < M; ++j)
            settings[j] = 0.5;
    }

    FilterWrapper(const FilterWrapper&) = delete;
    FilterWrapper& operator=(const FilterWrapper&) = delete;

    // Stores the rate (Hz) and recomputes the coefficients.
    virtual void setSampleRate(double fs)
    {
        sampleRate = fs;
        updateCoefficients();
    }

    // Computes analogDen and analogNum from the component values and settings (and a and b
    // where the model runs as one filter).
    virtual void updateCoefficients() = 0;

protected:
    ~FilterWrapper() { delete[] settings; }
};

#endif
