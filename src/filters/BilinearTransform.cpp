/*
 * Maps analogue transfer functions to digital ones. A table supplies the closed-form expansion for
 * the order, which is applied to both polynomials with the same K. The result can then be scaled
 * so that the denominator starts with 1, the form DFI and DFII expect, since neither reads a[0].
 */
#include "src/filters/BilinearTransform.h"

#include <cmath>

namespace
{
// Each function turns one analogue polynomial c into its digital form d: the coefficient of
// z^-j is the sum over k of c_k K^k times the coefficient of z^-j in (1 - z^-1)^k (1 + z^-1)^(N-k).
void transform0(const double* c, double* d, double)
{
    d[0] = c[0];
}

// Order 1 expands c0 (1 + z^-1) + K c1 (1 - z^-1); c = {1, 0.5} with K = 2 gives {2, 0}.
void transform1(const double* c, double* d, double K)
{
    const double k1 = K * c[1];
    d[0] = c[0] + k1;
    d[1] = c[0] - k1;
}

void transform2(const double* c, double* d, double K)
{
    const double k1 = K * c[1];
    const double k2 = K * K * c[2];
    d[0] = c[0] + k1 + k2;
    d[1] = 2.0 * c[0] - 2.0 * k2;
    d[2] = c[0] - k1 + k2;
}

void transform3(const double* c, double* d, double K)
{
    const double k1 = K * c[1];
    const double k2 = K * K * c[2];
    const double k3 = K * K * K * c[3];
    d[0] = c[0] + k1 + k2 + k3;
    d[1] = 3.0 * c[0] + k1 - k2 - 3.0 * k3;
    d[2] = 3.0 * c[0] - k1 - k2 + 3.0 * k3;
    d[3] = c[0] - k1 + k2 - k3;
}

void transform4(const double* c, double* d, double K)
{
    const double k1 = K * c[1];
    const double k2 = K * K * c[2];
    const double k3 = K * K * K * c[3];
    const double k4 = K * K * K * K * c[4];
    d[0] = c[0] + k1 + k2 + k3 + k4;
    d[1] = 4.0 * c[0] + 2.0 * k1 - 2.0 * k3 - 4.0 * k4;
    d[2] = 6.0 * c[0] - 2.0 * k2 + 6.0 * k4;
    d[3] = 4.0 * c[0] - 2.0 * k1 + 2.0 * k3 - 4.0 * k4;
    d[4] = c[0] - k1 + k2 - k3 + k4;
}

void transform5(const double* c, double* d, double K)
{
    const double k1 = K * c[1];
    const double k2 = K * K * c[2];
    const double k3 = K * K * K * c[3];
    const double k4 = K * K * K * K * c[4];
    const double k5 = K * K * K * K * K * c[5];
    d[0] = c[0] + k1 + k2 + k3 + k4 + k5;
    d[1] = 5.0 * c[0] + 3.0 * k1 + k2 - k3 - 3.0 * k4 - 5.0 * k5;
    d[2] = 10.0 * c[0] + 2.0 * k1 - 2.0 * k2 - 2.0 * k3 + 2.0 * k4 + 10.0 * k5;
    d[3] = 10.0 * c[0] - 2.0 * k1 - 2.0 * k2 + 2.0 * k3 + 2.0 * k4 - 10.0 * k5;
    d[4] = 5.0 * c[0] - 3.0 * k1 + k2 + k3 - 3.0 * k4 + 5.0 * k5;
    d[5] = c[0] - k1 + k2 - k3 + k4 - k5;
}
} // namespace

void bilinearTransform(const double* analogDen, const double* analogNum, double* digitalDen, double* digitalNum,
                       int order, bool normalize, double sampleRate)
{
    using Transform = void (*)(const double*, double*, double);
    static const Transform transforms[] = {transform0, transform1, transform2, transform3, transform4, transform5};
    // Checked before indexing the table, which holds entries only for orders 0 to 5.
    if (order < 0 || order > 5)
        return;

    const double K = sampleRate + sampleRate;
    transforms[order](analogDen, digitalDen, K);
    // The numerator is expanded at the same order, so it needs order + 1 entries even when its
    // degree is lower, with zeros padding the top.
    transforms[order](analogNum, digitalNum, K);
    if (!normalize)
        return;

    const double g = digitalDen[0];
    if (g == 0.0 || !std::isfinite(g))
    {
        // All order + 1 entries are overwritten, so no infinity or NaN from the transform remains.
        for (int j = 0; j <= order; ++j)
        {
            digitalDen[j] = j == 0 ? 1.0 : 0.0;
            digitalNum[j] = 0.0;
        }
        return;
    }
    // Example: den {1, 0.5} and num {1, 0} at sampleRate 1 give den {2, 0} and num {1, 1}, which
    // scale to {1, 0} and {0.5, 0.5}: a two-tap average.
    for (int j = 0; j <= order; ++j)
    {
        digitalDen[j] /= g;
        digitalNum[j] /= g;
    }
}
