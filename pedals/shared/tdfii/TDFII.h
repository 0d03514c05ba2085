#pragma once

#include "src/filters/TransposedDirectFormII.h"

// Transposed direct form II filter that owns its coefficients: they are normalised once when
// set, and each call filters one sample. Realises
//   H(z) = (b0 + b1 z^-1 + ... + bn z^-n) / (a0 + a1 z^-1 + ... + an z^-n).
// A new filter (and one after reset) passes its input through unchanged.
class TDFII
{
public:
    // order >= 1; allocates the coefficient and state arrays (the only allocation).
    explicit TDFII(int order);
    virtual ~TDFII();

    // A deep copy: order, coefficients and state.
    TDFII(const TDFII& other);
    TDFII& operator=(const TDFII&) = delete;

    // Takes order + 1 denominator and numerator coefficients in ascending powers of z^-1 and
    // stores them divided by a[0] (which must not be 0). The state is kept, so coefficients may
    // change while audio runs.
    void setCoefficients(const double* a, const double* b);

    // One output sample. Audio thread.
    double process(double x)
    {
        const double y = b[0] * x + s[0];
        for (int i = 1; i < n; ++i)
            s[i - 1] = b[i] * x + s[i] - a[i] * y;
        s[n - 1] = b[n] * x - a[n] * y;
        return y;
    }

    // The filter of order N (its order) on lanes V (a double for one filter, or lanes of doubles
    // for filters side by side), for block loops that keep it in registers: coefficients and
    // state taken with fixed<N>(), stepped by process (the same arithmetic as process above), the
    // state given back with setFixedState.
    template <int N, class V>
    struct Fixed
    {
        V a[N + 1];
        V b[N + 1];
        V s[N];

        V process(V x) { return transposedDirectFormII<N>(x, a, b, s); }
    };
    template <int N>
    Fixed<N, double> fixed() const
    {
        Fixed<N, double> f;
        for (int i = 0; i <= N; ++i)
        {
            f.a[i] = a[i];
            f.b[i] = b[i];
        }
        for (int i = 0; i < N; ++i)
            f.s[i] = s[i];
        return f;
    }
    template <int N>
    void setFixedState(const Fixed<N, double>& f)
    {
        for (int i = 0; i < N; ++i)
            s[i] = f.s[i];
    }

    // Clears the state; the response is kept.
    void clearHistory();

    // Sets every coefficient to 1.0 (a pass-through).
    void clearCoeffs();

    // clearHistory, then clearCoeffs: back to the constructed condition.
    void reset();

    int getOrder() const { return n; }
    // The coefficients as stored (divided by a[0]): order + 1 each.
    const double* getDenominator() const { return a; }
    const double* getNumerator() const { return b; }

    // The state: order + 1 values (the last takes no part in filtering). setState puts back
    // what getState gave; the response is kept.
    const double* getState() const { return s; }
    void setState(const double* state)
    {
        for (int i = 0; i <= n; ++i)
            s[i] = state[i];
    }

private:
    int n;      // order
    double* a;  // denominator, a[0] = 1 after setCoefficients
    double* b;  // numerator
    double* s;  // s[0..n-1] carry the delayed sums; s[n] takes no part in filtering
};
