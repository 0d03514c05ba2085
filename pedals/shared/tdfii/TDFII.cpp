/*
 * Owns three heap arrays of order + 1 doubles each: the constructors allocate them and the
 * destructor frees them. Construction and reset both leave a zero state and all-ones coefficients,
 * which realise H(z) = 1.
 */
#include "pedals/shared/tdfii/TDFII.h"

TDFII::TDFII(int order) : n(order), a(new double[order + 1]), b(new double[order + 1]), s(new double[order + 1])
{
    clearHistory();
    clearCoeffs();
}

TDFII::TDFII(const TDFII& other)
    : n(other.n), a(new double[other.n + 1]), b(new double[other.n + 1]), s(new double[other.n + 1])
{
    for (int i = 0; i <= n; ++i)
    {
        a[i] = other.a[i];
        b[i] = other.b[i];
        s[i] = other.s[i];
    }
}

TDFII::~TDFII()
{
    delete[] a;
    delete[] b;
    delete[] s;
    a = nullptr;
    b = nullptr;
    s = nullptr;
}

void TDFII::setCoefficients(const double* newA, const double* newB)
{
    // After this scaling the stored a[0] is 1, which lets process skip the division by a[0].
    const double g = 1.0 / newA[0];
    for (int i = 0; i <= n; ++i)
    {
        a[i] = newA[i] * g;
        b[i] = newB[i] * g;
    }
}

void TDFII::clearHistory()
{
    for (int i = 0; i <= n; ++i)
        s[i] = 0.0;
}

void TDFII::clearCoeffs()
{
    // Example for order 2: (1 + z^-1 + z^-2) / (1 + z^-1 + z^-2) = 1, a pass-through.
    for (int i = 0; i <= n; ++i)
    {
        a[i] = 1.0;
        b[i] = 1.0;
    }
}

void TDFII::reset()
{
    clearHistory();
    clearCoeffs();
}
