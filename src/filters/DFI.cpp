/*
 * Owns both histories, which are zeroed at construction and by resetMemory; the caller keeps the
 * coefficients, so one set can drive several filters.
 */
#include "src/filters/DFI.h"

DFI::DFI(int order_)
    : inputHistory(new double[order_ + 1]()), outputHistory(new double[order_ + 1]()), order(order_)
{
}

DFI::~DFI()
{
    delete[] inputHistory;
    delete[] outputHistory;
}

void DFI::process(const double* in, double* out, int count, const double* a, const double* b)
{
    for (int i = 0; i < count; ++i)
        out[i] = process(in[i], a, b);
}

void DFI::resetMemory()
{
    for (int k = 0; k <= order; ++k)
    {
        inputHistory[k] = 0.0;
        outputHistory[k] = 0.0;
    }
}
