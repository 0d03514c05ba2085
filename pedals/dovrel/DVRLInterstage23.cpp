/*
 * Computes the third-order analog transfer function of the network from the stored component
 * values, maps it to the z-domain with the bilinear transform and loads the result into the owned
 * TDFII. The constructor, setSampleRate and resetFilters all end in init, so the coefficients
 * follow the stored values and rate. saveState and restoreState carry only the filter's four state
 * values.
 */
#include "pedals/dovrel/DVRLInterstage23.h"

#include "src/filters/BilinearTransform.h"

DVRLInterstage23::DVRLInterstage23(double sourceImpedance_, double R1_, double R2_, double R3_, double Cc_,
                                   double C1_, double Ci_, double fs)
    : sampleRate(fs), sourceImpedance(sourceImpedance_), R1(R1_), R2(R2_), R3(R3_), Cc(Cc_), C1(C1_), Ci(Ci_),
      filter(new TDFII(3))
{
    // Coefficients are set at construction, so process can run at once.
    init();
}

DVRLInterstage23::DVRLInterstage23(const DVRLInterstage23& other)
    : sampleRate(other.sampleRate), sourceImpedance(other.sourceImpedance), R1(other.R1), R2(other.R2), R3(other.R3),
      Cc(other.Cc), C1(other.C1), Ci(other.Ci), filter(new TDFII(*other.filter))
{
}

DVRLInterstage23::~DVRLInterstage23()
{
    delete filter;
}

void DVRLInterstage23::analogCoefficients(double* analogDen, double* analogNum) const
{
    const double Zo = sourceImpedance;
    // A zero constant term means H(0) = 0, which is how the network blocks DC. The s^3 term is
    // zero as well, so the numerator is of lower degree than the denominator.
    analogNum[0] = 0.0;
    analogNum[1] = Cc * R2;
    analogNum[2] = C1 * Cc * R1 * R2;
    analogNum[3] = 0.0;
    analogDen[0] = 1.0;
    analogDen[1] = C1 * R1 + Cc * (Zo + R1 + R2) + Ci * (R2 + R3);
    analogDen[2] = C1 * Cc * R1 * (Zo + R2) + C1 * Ci * R1 * (R2 + R3) +
                   Cc * Ci * (Zo * R2 + Zo * R3 + R1 * R2 + R1 * R3 + R2 * R3);
    analogDen[3] = C1 * Cc * Ci * R1 * (Zo * R2 + Zo * R3 + R2 * R3);
}

void DVRLInterstage23::init()
{
    double analogDen[4];
    double analogNum[4];
    analogCoefficients(analogDen, analogNum);
    double a[4];
    double b[4];
    // Unnormalised: setCoefficients divides both by a[0].
    bilinearTransform(analogDen, analogNum, a, b, 3, false, sampleRate);
    filter->setCoefficients(a, b);
}

void DVRLInterstage23::setSampleRate(double fs)
{
    sampleRate = fs;
    init();
}

void DVRLInterstage23::resetFilters()
{
    filter->reset();
    init();
}

DVRLInterstage23::State DVRLInterstage23::saveState() const
{
    const double* s = filter->getState();
    // The four values of a third-order TDFII state, copied out so a later restoreState can put
    // them back unchanged.
    return {{s[0], s[1], s[2], s[3]}};
}

void DVRLInterstage23::restoreState(const State& state)
{
    filter->setState(state.filter);
}
