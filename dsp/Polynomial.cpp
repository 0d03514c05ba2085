/*
 * Implements the coefficient storage of Polynomial<double> with malloc, realloc and free, plus a
 * Laguerre root finder and the expansion of a polynomial from its roots. findRoots passes to
 * findRootsAsComplexNumbers, which calls findPolynomialRoots. That works on a copy of the
 * coefficients, because findPolynomialRootsInPlace overwrites its input and writes (re, im) pairs.
 * findRootsInto runs the same finder in buffers the caller supplies. polynomialFromRoots and
 * sectionPolynomialFromRoots both expand through complexPolynomialFromRoots and keep only the real
 * parts.
 */
#include "dsp/Polynomial.h"

#include <cstdlib>
#include <cstring>

Polynomial<double>::~Polynomial()
{
    std::free(coefficients);
}

void Polynomial<double>::trimZeroTop()
{
    // Stops at degree 0, so a zero polynomial keeps its single coefficient.
    while (degree > 0 && coefficients[degree] == 0.0)
        --degree;
}

void Polynomial<double>::dropZeroTop()
{
    trimZeroTop();
    // Shrinking is best effort: if realloc fails, the old block and capacity stay and only degree
    // has dropped.
    if (void* shrunk = std::realloc(coefficients, sizeof(double) * (degree + 1)))
    {
        coefficients = static_cast<double*>(shrunk);
        capacity = degree + 1;
    }
}

void Polynomial<double>::setCoeffs(double* copy, int n)
{
    std::free(coefficients);
    coefficients = copy;
    // A negative n is taken as degree 0; capacity relies on the caller having allocated n + 1
    // values.
    degree = n < 0 ? 0 : n;
    capacity = degree + 1;
    dropZeroTop();
}

void Polynomial<double>::reserve(int maxDegree)
{
    const int needed = (maxDegree < 0 ? 0 : maxDegree) + 1;
    if (capacity >= needed)
        return;
    if (void* grown = std::realloc(coefficients, sizeof(double) * needed))
    {
        coefficients = static_cast<double*>(grown);
        capacity = needed;
    }
}

void Polynomial<double>::assign(const double* values, int n)
{
    if (n < 0)
        n = 0;
    reserve(n);
    // Unlike setCoeffs, the trim below lowers degree but never shrinks the storage, so later calls
    // can reuse it.
    std::memcpy(coefficients, values, sizeof(double) * (n + 1));
    degree = n;
    trimZeroTop();
}

ComplexNumber* Polynomial<double>::findRoots(int* status)
{
    // Trims only when the top coefficient is zero; with no storage at all, the result is an empty
    // array and status 0.
    if (coefficients != nullptr && coefficients[degree] == 0.0)
        trimZeroTop();
    if (coefficients == nullptr)
    {
        if (status != nullptr)
            *status = 0;
        return new ComplexNumber[0];
    }
    return findRootsAsComplexNumbers(coefficients, degree, status);
}

ComplexNumber* findRootsAsComplexNumbers(const double* coeffs, int degree, int* status)
{
    // Value-initialised, so any root the finder did not reach reads 0 + 0i; a degree of 0 or less
    // gives a zero-length array.
    ComplexNumber* roots = new ComplexNumber[degree > 0 ? degree : 0]();
    double* pairs = degree > 0 ? new double[2 * degree]() : nullptr;
    const int result = findPolynomialRoots(coeffs, pairs, degree);
    for (int i = 0; i < degree; ++i)
        roots[i] = {pairs[2 * i], pairs[2 * i + 1]};
    delete[] pairs;
    if (status != nullptr)
        *status = result;
    return roots;
}

int findRootsInto(const double* coeffs, int degree, ComplexNumber* roots, double* work, double* pairs)
{
    if (degree < 0)
        degree = 0;
    std::memcpy(work, coeffs, sizeof(double) * (degree + 1));
    // Zeroed so that pairs left unwritten after a failed search read as 0 + 0i.
    for (int i = 0; i < 2 * degree; ++i)
        pairs[i] = 0.0;
    const int result = findPolynomialRootsInPlace(work, pairs, degree);
    for (int i = 0; i < degree; ++i)
        roots[i] = {pairs[2 * i], pairs[2 * i + 1]};
    return result;
}

int findPolynomialRoots(const double* coeffs, double* rootsOut, int degree)
{
    if (degree < 0)
        degree = 0;
    double* work = new double[degree + 1];
    std::memcpy(work, coeffs, sizeof(double) * (degree + 1));
    // Zeroed for the same reason, then copied out whole, so rootsOut needs 2 * degree doubles.
    double* found = degree > 0 ? new double[2 * degree]() : nullptr;
    const int result = findPolynomialRootsInPlace(work, found, degree);
    if (degree > 0)
        std::memcpy(rootsOut, found, sizeof(double) * 2 * degree);
    delete[] found;
    delete[] work;
    return result;
}

namespace {

struct Complex
{
    double re;
    double im;
};

inline Complex operator+(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
inline Complex operator-(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
inline Complex operator*(Complex a, Complex b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
inline Complex operator*(double k, Complex a) { return {k * a.re, k * a.im}; }
inline double norm(Complex a) { return a.re * a.re + a.im * a.im; }
inline Complex operator/(Complex a, Complex b)
{
    const double d = norm(b);
    // a times the conjugate of b, divided by |b|^2; b must not be zero.
    return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}

// The starting tolerance of the convergence test: 2^-44 (about 256 times the double epsilon).
constexpr double kStartTolerance = 5.960464477539062e-14;
// Growth of the tolerance per accepted step (the decimal, not the exact square root of 2).
constexpr double kToleranceGrowth = 1.4142135;
// Accepted steps from one start before jumping to a random restart; this limit is separate from
// the overall step budget.
constexpr int kStepsBeforeRestart = 1000;

// A real starting point spread over [-1, 1] from the process's rand() generator.
inline Complex randomStart()
{
    const double v = static_cast<double>(std::rand());
    return {2.0 * v / 2147483647.0 - 1.0, 0.0};
}

// Appends (re, im) pairs one after another; out must have room for 2 * degree doubles.
struct Emitter
{
    double* out;
    int count = 0;
    void emit(double re, double im)
    {
        out[2 * count] = re;
        out[2 * count + 1] = im;
        ++count;
    }
};

} // namespace

int findPolynomialRootsInPlace(double* a, double* out, int degree)
{
    int n = degree;
    while (n > 0 && a[n] == 0.0)
        --n;

    Emitter emitter{out};
    int lo = 0;
    // Each zero low coefficient is a root at s = 0. lo marks the lowest live coefficient, so the
    // polynomial still being solved is a[lo..n] divided by s^lo. Example: a = {0, 0, 1, 2} emits
    // two zeros and leaves lo = 2, r = 1.
    if (n > 0 && a[0] == 0.0)
    {
        do
        {
            emitter.emit(0.0, 0.0);
            ++lo;
        } while (lo < n && a[lo] == 0.0);
    }
    int r = n - lo;

    // Shared by every root, and counted from the given degree rather than the trimmed one.
    long budget = 1000L * degree;
    while (r >= 3)
    {
        const double bound = std::fabs(a[lo]) / std::fabs(a[n]) + 1.0;
        // norm is the squared modulus, so an iterate farther than 2 * bound from the origin
        // triggers a restart.
        const double maxNorm = 4.0 * bound * bound;
        Complex z{0.0, 0.0};
        int steps = 0;
        double tol = kStartTolerance;

        for (;;)
        {
            // Horner pass: p = P(z), d1 = P'(z), d2 = P''(z) / 2, and q = P at a point whose real part is
            // perturbed by the relative tolerance. On the imaginary axis a relative change of the real part
            // moves nothing, so there the real part is moved by the tolerance times the modulus instead;
            // without that, roots of lossless notches (an even polynomial keeps every iterate on the axis)
            // never pass the test.
            Complex p{a[n], 0.0};
            Complex q = p;
            Complex d1{0.0, 0.0};
            Complex d2{0.0, 0.0};
            const Complex zp = z.re != 0.0 ? Complex{(1.0 + tol) * z.re, z.im}
                                           : Complex{tol * std::sqrt(norm(z)), z.im};
            for (int k = n - 1; k >= lo; --k)
            {
                d2 = d2 * z + d1;
                d1 = d1 * z + p;
                p = p * z + Complex{a[k], 0.0};
                q = q * zp + Complex{a[k], 0.0};
            }
            // Converged when the perturbed point changes P by as much as |P|, meaning P(z) is at
            // rounding level. tol grows by kToleranceGrowth for each accepted step, so the test
            // loosens: after k steps it is 2^-44 * 1.4142135^k.
            if (norm(q - p) >= norm(p))
                break;

            // Tested after convergence, so an iterate that passes is still accepted when the
            // budget is spent.
            if (budget <= 0)
                return -1;
            if (steps >= kStepsBeforeRestart)
            {
                z = randomStart();
                steps = 0;
                tol = kStartTolerance;
                // The restart path skips the budget decrement below.
                continue;
            }

            const Complex p2 = 2.0 * d2;
            const double rm1 = r - 1;
            // Laguerre term h = (r-1)((r-1)P'^2 - r P P''), where p2 = 2 * d2 is P''. The step is
            // z -= r P / (P' +- sqrt h).
            const Complex h = rm1 * (rm1 * (d1 * d1) - static_cast<double>(r) * (p * p2));
            const double habs = std::sqrt(norm(h));
            // Principal square root by half angles; si takes the sign of Im h.
            const double sr = std::sqrt((habs + h.re) / 2.0);
            double si = std::sqrt((habs - h.re) / 2.0);
            if (h.im < 0.0)
                si = -si;
            const Complex sq{sr, si};
            // Picks the sign whose denominator has the larger modulus, which gives the shorter,
            // steadier step.
            const Complex den = (d1.re * sr + d1.im * si >= 0.0) ? d1 + sq : d1 - sq;
            if (norm(den) > 0.0)
            {
                z = z - (static_cast<double>(r) * p) / den;
                if (norm(z) <= maxNorm)
                {
                    tol *= kToleranceGrowth;
                    ++steps;
                }
                else
                {
                    z = randomStart();
                    steps = 0;
                    tol = kStartTolerance;
                }
            }
            else
            {
                z = randomStart();
                steps = 0;
                tol = kStartTolerance;
            }
            --budget;
        }

        const double x = z.re;
        const double y = z.im;
        // The root counts as real when y^2 <= tol^1.5 * x^2. Synthetic division by (s - x) from
        // the top leaves the quotient in a[lo+1..n] and the remainder in a[lo], which lo += 1 then
        // drops.
        if (std::sqrt(tol) * tol * x * x >= y * y)
        {
            emitter.emit(x, 0.0);
            for (int k = n - 1; k >= lo; --k)
                a[k] = a[k] + x * a[k + 1];
            lo += 1;
        }
        else
        {
            emitter.emit(x, y);
            emitter.emit(x, -y);
            // Divide by s^2 - c1 s - c0 with c1 = 2x, c0 = -(x^2 + y^2), from the top.
            const double c1 = 2.0 * x;
            const double c0 = -(x * x + y * y);
            // The remainder fills a[lo] and a[lo+1], which lo += 2 discards.
            a[n - 1] = a[n - 1] + c1 * a[n];
            for (int k = n - 2; k >= lo; --k)
                a[k] = a[k] + c1 * a[k + 1] + c0 * a[k + 2];
            lo += 2;
        }
        r = n - lo;
    }

    if (r == 1)
    {
        // With r = 1, a[n-1] is a[lo], so this is the single linear root.
        emitter.emit(-a[n - 1] / a[n], 0.0);
    }
    else if (r == 2)
    {
        // With h = -1/(2 a[n]), (a[n-1] -+ sqrt d) * h equals the usual (-b +- sqrt d)/(2a).
        const double d = a[n - 1] * a[n - 1] - 4.0 * a[n] * a[n - 2];
        const double h = -0.5 / a[n];
        if (d >= 0.0)
        {
            const double sd = std::sqrt(d);
            emitter.emit((a[n - 1] - sd) * h, 0.0);
            emitter.emit((a[n - 1] + sd) * h, 0.0);
        }
        else
        {
            const double sd = std::sqrt(-d);
            emitter.emit(a[n - 1] * h, h * sd);
            emitter.emit(a[n - 1] * h, -(h * sd));
        }
    }
    return n;
}

void complexPolynomialFromRoots(double* re, double* im, const double* roots, int count)
{
    // Multiplies by (s - root) one root at a time: c[j] becomes c[j-1] - root * c[j], and the top
    // stays 1. Example: roots 1 then 2 give {-1, 1}, then {2, -3, 1}.
    re[0] = 1.0;
    im[0] = 0.0;
    for (int k = 0; k < count; ++k)
    {
        const double rr = roots[2 * k];
        const double ri = roots[2 * k + 1];
        re[k + 1] = re[k];
        im[k + 1] = im[k];
        for (int j = k; j >= 1; --j)
        {
            const double pr = rr * re[j] - ri * im[j];
            const double pi = rr * im[j] + ri * re[j];
            re[j] = re[j - 1] - pr;
            im[j] = im[j - 1] - pi;
        }
        const double pr = rr * re[0] - ri * im[0];
        const double pi = rr * im[0] + ri * re[0];
        re[0] = -pr;
        im[0] = -pi;
    }
}

void sectionPolynomialFromRoots(const ComplexNumber* roots, int count, double* out)
{
    // Clamped to 0..2 so the fixed flat and im buffers suffice; out needs count + 1 entries.
    count = count < 0 ? 0 : (count > 2 ? 2 : count);
    double flat[4];
    double im[3];
    for (int k = 0; k < count; ++k)
    {
        flat[2 * k] = roots[k].re;
        flat[2 * k + 1] = roots[k].im;
    }
    complexPolynomialFromRoots(out, im, flat, count);
}

double* polynomialFromRoots(const ComplexNumber* roots, int count)
{
    if (count < 0)
        count = 0;
    double* flat = new double[2 * count + 1];
    for (int k = 0; k < count; ++k)
    {
        flat[2 * k] = roots[k].re;
        flat[2 * k + 1] = roots[k].im;
    }
    // Allocated with malloc so the result can be passed to Polynomial::setCoeffs, which frees with
    // free; the imaginary parts are discarded.
    double* re = static_cast<double*>(std::malloc(sizeof(double) * (count + 1)));
    double* im = new double[count + 1];
    complexPolynomialFromRoots(re, im, flat, count);
    delete[] im;
    delete[] flat;
    return re;
}
