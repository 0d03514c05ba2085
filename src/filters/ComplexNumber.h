#ifndef SRC_FILTERS_COMPLEXNUMBER_H
#define SRC_FILTERS_COMPLEXNUMBER_H

// A root of a real polynomial: real part and imaginary part. A root counts as
// real exactly when im is 0.0.
struct ComplexNumber
{
    double re;
    double im;
};

#endif
