#ifndef SRC_FILTERS_POLYNOMIAL_H
#define SRC_FILTERS_POLYNOMIAL_H

#include "src/filters/ComplexNumber.h"
#include "src/filters/RootFinder.h"

// A polynomial with real coefficients, coeffs[k] the coefficient of x^k (ascending powers).
// It owns its coefficient array.
class Polynomial
{
public:
    double* coeffs = nullptr;
    int degree = 0;

    // Holds nothing until setCoeffs gives it its coefficients.
    Polynomial() = default;
    // Same as setCoeffs.
    Polynomial(double* coeffs, int degree, bool reduce);
    Polynomial(const Polynomial& other);
    Polynomial(Polynomial&& other) noexcept;
    Polynomial& operator=(const Polynomial& other);
    Polynomial& operator=(Polynomial&& other) noexcept;
    ~Polynomial();

    // Takes `coeffs` (degree + 1 entries, created with new[]) as its own; the caller must not
    // release it. With `reduce` set, exact zeros at the top are dropped first (see reduce).
    void setCoeffs(double* coeffs, int degree, bool reduce);
    // Keeps a copy of coeffs[0 .. degree] without the top coefficients that are exactly 0
    // (degree not below 0; a negative degree counts as 0) and releases the given array.
    void reduce(double* coeffs, int degree);
    // The same polynomial as reduce gives from a copy of values[0 .. degree], kept in the
    // polynomial's own array: allocates only when that holds fewer than degree + 1 entries.
    // values stays the caller's.
    void assign(const double* values, int degree);
    void multiplyCoeffs(double factor);
    // c0 + sum of pow(x, k) c_k, in ascending k. An empty polynomial gives 0.
    double evaluate(double x) const;
    // Derivative of order `times` (a copy of the polynomial for times < 1; the zero
    // polynomial of degree 0 for times > degree).
    Polynomial differentiate(int times) const;
    // Writes the polynomial on one line of standard output, e.g. "2*x^3 - 3*x + 1".
    void print() const;
    // Roots as an array of `degree` new ComplexNumber objects, owned by the caller (see
    // releaseRoots). A zero leading coefficient makes the polynomial reduce itself first.
    // `found`, if given, receives the root finder's result (-1 for a failed search).
    ComplexNumber** findRoots(int* found = nullptr);
    // Factors of degree 1 (real roots) and 2 (complex pairs), sorted by root magnitude, the
    // leading coefficient applied to the first; prints what it finds. `roots` receives the
    // sorted roots (owned by the caller); the flag has no effect.
    Polynomial** factorizeTo1stDegree(int& count, ComplexNumber**& roots, bool);
    // Factors of degree 2 (real roots paired too, a last single one of degree 1), the
    // leading coefficient applied to the first; prints the gain; the flag has no effect.
    Polynomial** factorizeTo2ndDegree(int& count, int& realCount, bool);

private:
    void release();

    // Entries the coefficient array holds.
    int capacity = 0;
};

// Roots of the polynomial of the given degree as `degree` new ComplexNumber objects (the
// float pairs of findPolynomialRoots widened to double), in the finder's order. Slots that the
// finder leaves empty hold 0 + 0i. `found`, if given, receives the finder's result.
ComplexNumber** findRootsAsComplexNumbers(const double* coeffs, int degree, int* found = nullptr);
// Releases every root object of a list and then the list.
void releaseRoots(ComplexNumber** roots, int count);
// New polynomial with the given roots (narrowed to float), monic, real parts kept and top
// coefficients that come out exactly 0 dropped. The roots stay the caller's.
Polynomial* polynomialFromRoots(ComplexNumber* const* roots, int count);
// The coefficients polynomialFromRoots gives for the one or two roots of a section (count 0 to
// 2), written into out[0 .. count] without allocating; returns their degree, count (the
// polynomial is monic, so reduction drops nothing).
int sectionPolynomialFromRoots(ComplexNumber* const* roots, int count, double* out);
// Stable sort of the root pointers by magnitude.
void sortRootsByMagnitude(ComplexNumber** roots, int count, bool ascending);

#endif
