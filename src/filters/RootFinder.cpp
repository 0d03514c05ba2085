/*
 * Finds every root of a real polynomial by Laguerre iteration on a working copy that is deflated
 * after each root, finishing the last one or two roots in closed form. The caller's work space
 * holds the working coefficients r followed by the found roots s; record appends one (re, im) pair
 * to s. Only the span r[i..m] is live: m drops zero top coefficients and i rises past roots at 0
 * and each deflated root. The pairs are narrowed to float at the end.
 */
#include "src/filters/RootFinder.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
// Complex arithmetic written out, so that every step is the plain formula.
struct Cx
{
    double re;
    double im;
};

inline Cx operator+(Cx a, Cx b) { return {a.re + b.re, a.im + b.im}; }
inline Cx operator-(Cx a, Cx b) { return {a.re - b.re, a.im - b.im}; }
inline Cx operator*(Cx a, Cx b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
inline Cx operator*(double k, Cx a) { return {k * a.re, k * a.im}; }
inline double norm2(Cx a) { return a.re * a.re + a.im * a.im; }

inline Cx divide(Cx a, Cx b)
{
    const double d = norm2(b);
    return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}

// Principal square root; a non-negative imaginary part counts as positive.
inline Cx principalSqrt(Cx h)
{
    const double magnitude = std::sqrt(norm2(h));
    const double re = std::sqrt((magnitude + h.re) / 2.0);
    const double im = std::sqrt((magnitude - h.re) / 2.0);
    return {re, h.im >= 0.0 ? im : -im};
}

// Value, first derivative and half the second derivative of the working polynomial
// r[low] + r[low+1] x + ... + r[high] x^(high-low) at z, by Horner's scheme.
inline void hornerWithDerivatives(const double* r, int low, int high, Cx z, Cx& p, Cx& dp, Cx& halfDdp)
{
    p = {r[high], 0.0};
    dp = {0.0, 0.0};
    halfDdp = {0.0, 0.0};
    for (int j = high - 1; j >= low; --j)
    {
        halfDdp = halfDdp * z + dp;
        dp = dp * z + p;
        p = p * z + Cx{r[j], 0.0};
    }
}

inline Cx horner(const double* r, int low, int high, Cx z)
{
    Cx p{r[high], 0.0};
    for (int j = high - 1; j >= low; --j)
        p = p * z + Cx{r[j], 0.0};
    return p;
}

// Radius that holds every root of the working polynomial (Cauchy's bound).
inline double rootBound(const double* r, int low, int high)
{
    double largest = 0.0;
    for (int j = high - 1; j >= low; --j)
        largest = std::fmax(largest, std::fabs(r[j]));
    return 1.0 + largest / std::fabs(r[high]);
}

inline Cx randomStart()
{
    return {(2.0 * static_cast<double>(std::rand())) / 2147483647.0 - 1.0, 0.0};
}
} // namespace

int findPolynomialRoots(const double* coeffs, float* roots, int degree)
{
    // Same search with a temporary buffer of the size rootFinderWorkSize gives.
    std::vector<double> work(static_cast<size_t>(rootFinderWorkSize(degree)));
    return findPolynomialRoots(coeffs, roots, degree, work.data());
}

int findPolynomialRoots(const double* coeffs, float* roots, int degree, double* work)
{
    if (degree < 1)
        return 0;
    for (int j = 0; j < 2 * degree; ++j)
        roots[j] = 0.0f;

    // The working polynomial r (degree + 1 coefficients) and the roots as found, s (2 x degree).
    double* r = work;
    // s starts after the degree + 1 working coefficients and takes 2 x degree doubles, 3 x degree
    // + 1 in all.
    double* s = work + degree + 1;
    for (int j = 0; j <= degree; ++j)
        r[j] = coeffs[j];
    for (int j = 0; j < 2 * degree; ++j)
        s[j] = 0.0;
    int recorded = 0;
    auto record = [&](double re, double im) {
        s[2 * recorded] = re;
        s[2 * recorded + 1] = im;
        ++recorded;
    };

    int m = degree;
    while (m > 0 && r[m] == 0.0)
        --m;

    int i = 0;
    // Zero low coefficients are roots at 0. For x^3 - x^2 ({0, 0, -1, 1}): m = 3, i = 2, two zeros
    // are recorded and d = 1.
    if (m > 0 && r[0] == 0.0)
        while (i < m && r[i] == 0.0)
        {
            record(0.0, 0.0);
            ++i;
        }
    int d = m - i;

    const double t0 = 5.960464477539062e-14;
    // One budget serves every root; it is not renewed per start.
    long budget = 1000L * degree;
    bool exhausted = false;

    while (d > 2 && !exhausted)
    {
        const double bound = rootBound(r, i, m);
        // Compared against norm2(z), which is |z| squared, so this restarts once |z| exceeds twice
        // the bound.
        const double escape = 4.0 * bound * bound;
        Cx z{0.0, 0.0};
        double t = t0;
        int k = 0;
        for (;;)
        {
            Cx p, dp, halfDdp;
            hornerWithDerivatives(r, i, m, z, p, dp, halfDdp);
            // Converged when moving z by the relative amount t changes W as much as its value
            // at z. The move is t |z| along the real axis: a move of t Re(z) would be none at
            // all for a root on the imaginary axis, which then never converges.
            const Cx q = horner(r, i, m, Cx{z.re + t * std::sqrt(norm2(z)), z.im});
            if (norm2(q - p) >= norm2(p))
                break;
            if (budget <= 0)
            {
                exhausted = true;
                break;
            }
            // A start that takes more than 1000 steps is abandoned for a new one.
            if (k > 999)
            {
                z = randomStart();
                t = t0;
                k = 0;
                continue;
            }
            --budget;
            // Laguerre step for degree d: h = (d-1)((d-1)p'^2 - d p p''), and the square root's
            // sign is chosen so the denominator has the larger magnitude.
            const double e = d - 1;
            const Cx h = e * (e * (dp * dp) - static_cast<double>(d) * (p * (2.0 * halfDdp)));
            const Cx root = principalSqrt(h);
            const bool plus = dp.re * root.re + dp.im * root.im >= 0.0;
            const Cx den = plus ? dp + root : dp - root;
            // A zero denominator gives no step, so the search restarts.
            if (norm2(den) > 0.0)
            {
                z = z - divide(static_cast<double>(d) * p, den);
                if (norm2(z) > escape)
                {
                    z = randomStart();
                    t = t0;
                    k = 0;
                }
                else
                {
                    // Each step loosens the convergence test by a fixed factor.
                    t = t * 1.4142135;
                    ++k;
                }
            }
            else
            {
                z = randomStart();
                t = t0;
                k = 0;
            }
        }
        if (exhausted)
            break;

        // The root counts as real when its imaginary part is small against its real part. Dividing
        // by (x - Re z) from the top leaves the quotient in r[i+1..m] and the remainder in r[i],
        // so i moves past it.
        if (std::sqrt(t) * t * z.re * z.re >= z.im * z.im)
        {
            record(z.re, 0.0);
            for (int j = m; j >= i + 1; --j)
                r[j - 1] = r[j - 1] + z.re * r[j];
            i += 1;
            d -= 1;
        }
        else
        {
            // A complex root is kept with its conjugate, and the span is divided by x^2 - 2 Re(z)
            // x + |z|^2, leaving the quotient in r[i+2..m].
            record(z.re, z.im);
            record(z.re, -z.im);
            const double twoRe = 2.0 * z.re;
            const double magnitude2 = norm2(z);
            for (int j = m; j >= i + 2; --j)
            {
                r[j - 1] = r[j - 1] + twoRe * r[j];
                r[j - 2] = r[j - 2] - magnitude2 * r[j];
            }
            i += 2;
            d -= 2;
        }
    }

    if (!exhausted)
    {
        // With one root left, m - 1 equals i.
        if (d == 1)
            record(-r[m - 1] / r[m], 0.0);
        else if (d == 2)
        {
            const double a = r[m];
            const double b = r[m - 1];
            const double c = r[m - 2];
            const double disc = b * b + (a * -4.0) * c;
            // h = -1/(2a). For x^2 - 3x + 2: disc = 1, roots (-3-1)(-0.5) = 2 and (1-3)(-0.5) = 1.
            const double h = -0.5 / a;
            if (disc >= 0.0)
            {
                const double q = std::sqrt(disc);
                record((b - q) * h, 0.0);
                record((q + b) * h, 0.0);
            }
            else
            {
                // Real part -b/(2a), imaginary part plus and minus sqrt(-disc)/(2a).
                const double w = std::sqrt(-disc) * h;
                record(b * h, w);
                record(b * h, -w);
            }
        }
    }

    // Only recorded pairs are copied; the remaining slots keep the zeros written on entry.
    for (int j = 0; j < 2 * recorded; ++j)
        roots[j] = static_cast<float>(s[j]);
    return exhausted ? -1 : m;
}
