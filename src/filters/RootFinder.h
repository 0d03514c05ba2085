#ifndef SRC_FILTERS_ROOTFINDER_H
#define SRC_FILTERS_ROOTFINDER_H

// Finds the roots of the real polynomial coeffs[0] + coeffs[1] x + ... + coeffs[degree] x^degree
// (Laguerre's method with deflation and random restarts, closed forms for the last one or
// two roots). The roots are written as (re, im) pairs of floats into `roots`, which has room
// for 2 x degree floats: roots at 0 first, then the others in the order found, each complex
// root directly followed by its exact conjugate. Slots that receive no root hold 0 + 0i.
// Returns the number of roots (the degree left after dropping leading zero coefficients), or
// -1 when the iteration budget (1000 Laguerre steps per unit of degree) runs out; the roots
// found until then are still written. Restarts draw from rand(). coeffs is not changed.
int findPolynomialRoots(const double* coeffs, float* roots, int degree);

// The same search in the caller's work space of rootFinderWorkSize(degree) doubles: allocates
// nothing (a factorizer rebuilding its cascade on the audio thread searches this way).
int findPolynomialRoots(const double* coeffs, float* roots, int degree, double* work);
// Doubles of work space findPolynomialRoots needs for a polynomial of the given degree.
inline int rootFinderWorkSize(int degree)
{
    return degree < 1 ? 1 : 3 * degree + 1;
}

#endif
