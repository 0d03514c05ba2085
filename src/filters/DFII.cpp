/*
 * Owns the single history of order + 1 values, which clearHistory and resetMemory both zero; the
 * caller supplies the coefficients.
 */
#include "src/filters/DFII.h"

DFII::DFII(int order_) : order(order_), w(new double[order_ + 1]()) {}

DFII::~DFII()
{
    delete[] w;
}

void DFII::process(const double* in, double* out, int count, const double* a, const double* b)
{
    for (int i = 0; i < count; ++i)
        out[i] = process(in[i], a, b);
}

void DFII::resetMemory()
{
    for (int k = 0; k <= order; ++k)
        w[k] = 0.0;
}

void DFII::clearHistory()
{
    resetMemory();
}
