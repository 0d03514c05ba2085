/*
 * Out-of-line parts of TDFII: zeroed state allocation, its release, a block loop over process, and
 * a state reset.
 */
#include "src/filters/TDFII.h"

TDFII::TDFII(int order_) : order(order_), s(new double[order_ + 1]()) {}

TDFII::~TDFII()
{
    delete[] s;
}

void TDFII::process(const double* in, double* out, int count, const double* a, const double* b)
{
    for (int i = 0; i < count; ++i)
        out[i] = process(in[i], a, b);
}

void TDFII::resetMemory()
{
    for (int k = 0; k <= order; ++k)
        s[k] = 0.0;
}
