#pragma once

// Real polynomials in ascending powers (entry i multiplies s^i), their complex roots, the expansion of a
// polynomial from given roots and the sort of roots by modulus. Used by the filter factorizer, the gain bound
// of the second-order section and the warping correction.

#include <cmath>

// A complex value; the root type of the polynomial code, the factorizer and the warping correction.
struct ComplexNumber
{
    double re;
    double im;
};

// Modulus sqrt(re^2 + im^2).
inline double modulus(const ComplexNumber& c)
{
    return std::sqrt(c.re * c.re + c.im * c.im);
}

template <typename T>
class Polynomial;

// A real polynomial with owned coefficients (malloc family). An empty polynomial has no coefficients and
// degree 0.
template <>
class Polynomial<double>
{
public:
    Polynomial() = default;
    virtual ~Polynomial();

    Polynomial(const Polynomial&) = delete;
    Polynomial& operator=(const Polynomial&) = delete;

    // Takes ownership of `copy` (n + 1 coefficients from malloc), drops zero coefficients from the top and
    // installs it in place of the previous coefficients.
    void setCoeffs(double* copy, int n);
    // Copies the n + 1 coefficients of `values` into the polynomial's own storage and drops zero coefficients
    // from the top, as setCoeffs does with a copy. Allocates only when the storage holds fewer than n + 1.
    void assign(const double* values, int n);
    // Makes room for a polynomial of degree maxDegree, so that assign allocates nothing up to it.
    void reserve(int maxDegree);

    // Returns a new array (array new) of `degree` roots owned by the caller. When `status` is given it receives
    // the root finder's result: the degree found, or -1 when the search gave up (positions it did not fill
    // hold 0 + 0i).
    ComplexNumber* findRoots(int* status = nullptr);

    double* coefficients = nullptr;
    int degree = 0;

private:
    // Lowers degree past zero coefficients at the top; the storage stays as it is.
    void trimZeroTop();
    void dropZeroTop();

    // Coefficients the storage holds.
    int capacity = 0;
};

// A new array of `degree` roots (array new, all 0 + 0i before filling) of the polynomial `coeffs`. `status`,
// when given, receives the finder's result (-1 on failure).
ComplexNumber* findRootsAsComplexNumbers(const double* coeffs, int degree, int* status = nullptr);

// The same roots written into roots[0 .. degree-1] without allocating: `work` has room for degree + 1 doubles,
// `pairs` for 2 * degree. Returns the finder's result (the degree found, or -1 when the search gave up).
int findRootsInto(const double* coeffs, int degree, ComplexNumber* roots, double* work, double* pairs);

// Roots of `coeffs` (degree + 1 values, left unchanged) as 2 * degree (re, im) doubles in `rootsOut`. Returns
// the degree after dropping zero top coefficients, or -1 when the search gave up.
int findPolynomialRoots(const double* coeffs, double* rootsOut, int degree);

// Laguerre root finder with deflation and closed forms for the last two roots. Overwrites `coeffs`. Writes
// the roots in the order found as (re, im) pairs. Returns the trimmed degree, or -1 when its step budget of
// 1000 * degree is spent.
int findPolynomialRootsInPlace(double* coeffs, double* rootsOut, int degree);

// New malloc'd array of count + 1 real coefficients of the product of (s - root), ascending powers, monic.
double* polynomialFromRoots(const ComplexNumber* roots, int count);

// The same coefficients for the one or two roots of a section (count 0 to 2), written into out[0 .. count]
// without allocating.
void sectionPolynomialFromRoots(const ComplexNumber* roots, int count, double* out);

// Complex expansion of the product of (s - root) over `count` (re, im) pairs of `roots` into re[0..count]
// and im[0..count].
void complexPolynomialFromRoots(double* re, double* im, const double* roots, int count);

namespace ArrayUtils {
namespace Sorting {
namespace BubbleSort {

// Stable bubble sort of complex values by modulus, ascending or descending; equal moduli are never exchanged.
template <typename T>
void sort(T* a, int n, bool ascending)
{
    bool exchanged = true;
    while (exchanged)
    {
        exchanged = false;
        for (int i = 0; i + 1 < n; ++i)
        {
            const double left = modulus(a[i]);
            const double right = modulus(a[i + 1]);
            if (ascending ? (left > right) : (right > left))
            {
                const T t = a[i];
                a[i] = a[i + 1];
                a[i + 1] = t;
                exchanged = true;
            }
        }
    }
}

} // namespace BubbleSort
} // namespace Sorting
} // namespace ArrayUtils
