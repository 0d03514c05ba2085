/*
 * Polynomial owns its coefficient array (ascending powers) together with a degree and a capacity,
 * and can be copied, moved, trimmed of zero top coefficients, evaluated, differentiated and
 * printed. Roots come from findPolynomialRoots as float re, im pairs and are wrapped into
 * separately allocated ComplexNumbers, which releaseRoots frees. Both factorisations turn those
 * roots into first- or second-degree factors and print a report to standard output. They then
 * scale the first factor so that the product of the factors' top coefficients equals the
 * polynomial's leading coefficient. Every returned array, and each factor in it, is newly
 * allocated and belongs to the caller.
 */
#include "src/filters/Polynomial.h"

#include <cmath>
#include <iostream>
#include <utility>
#include <vector>

namespace
{
double magnitude(const ComplexNumber& z)
{
    return std::sqrt(z.re * z.re + z.im * z.im);
}

double* copyOf(const double* source, int count)
{
    double* copy = new double[count];
    for (int k = 0; k < count; ++k)
        copy[k] = source[k];
    return copy;
}

// Real parts of the monic product of (x - root) over the roots (narrowed to float), computed
// in complex arithmetic in re and im (count + 1 entries each); `out` receives count + 1
// coefficients in ascending powers.
void expandRoots(ComplexNumber* const* roots, int count, double* out, double* re, double* im)
{
    for (int j = 0; j <= count; ++j)
        re[j] = im[j] = 0.0;
    // Starts from the constant 1 and multiplies in place by (x - z) for each root, from the top
    // down. Example: roots 1 + i and then 1 - i give [-1 - i, 1] after the first and [2, -2, 1],
    // that is x^2 - 2x + 2, after the second.
    re[0] = 1.0;
    for (int n = 0; n < count; ++n)
    {
        // Narrowed to float, the precision the root finder delivers.
        const double zr = static_cast<float>(roots[n]->re);
        const double zi = static_cast<float>(roots[n]->im);
        const int top = n + 1;
        re[top] = re[top - 1];
        im[top] = im[top - 1];
        for (int j = top - 1; j >= 1; --j)
        {
            const double pr = re[j];
            const double pi = im[j];
            // The new coefficient j is the old coefficient j - 1 minus z times the old coefficient
            // j; the top one was set above to the old top.
            re[j] = re[j - 1] - (zr * pr - zi * pi);
            im[j] = im[j - 1] - (zr * pi + zi * pr);
        }
        const double pr = re[0];
        const double pi = im[0];
        re[0] = -(zr * pr - zi * pi);
        im[0] = -(zr * pi + zi * pr);
    }
    // Only the real parts leave; the imaginary parts are zero in exact arithmetic when the complex
    // roots come in conjugate pairs.
    for (int j = 0; j <= count; ++j)
        out[j] = re[j];
}

// The same with its own work arrays.
void expandRoots(ComplexNumber* const* roots, int count, double* out)
{
    // This overload allocates; sectionPolynomialFromRoots uses the other one, with stack arrays.
    std::vector<double> re(count + 1), im(count + 1);
    expandRoots(roots, count, out, re.data(), im.data());
}

Polynomial** singleFactor(const Polynomial& p)
{
    Polynomial** factors = new Polynomial*[1];
    // Holds a trimmed copy of the coefficients; the polynomial itself is left as it is.
    factors[0] = new Polynomial(copyOf(p.coeffs, p.degree + 1), p.degree, true);
    return factors;
}
} // namespace

Polynomial::Polynomial(double* newCoeffs, int newDegree, bool reduceIt)
{
    setCoeffs(newCoeffs, newDegree, reduceIt);
}

Polynomial::Polynomial(const Polynomial& other)
    : coeffs(other.coeffs != nullptr ? copyOf(other.coeffs, other.degree + 1) : nullptr), degree(other.degree),
      capacity(other.coeffs != nullptr ? other.degree + 1 : 0)
{
}

Polynomial::Polynomial(Polynomial&& other) noexcept
    : coeffs(other.coeffs), degree(other.degree), capacity(other.capacity)
{
    other.coeffs = nullptr;
    other.degree = 0;
    other.capacity = 0;
}

Polynomial& Polynomial::operator=(const Polynomial& other)
{
    if (this != &other)
    {
        // The copy is made first and then moved in, so if the allocation throws, this object is
        // left untouched.
        Polynomial copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Polynomial& Polynomial::operator=(Polynomial&& other) noexcept
{
    if (this != &other)
    {
        release();
        coeffs = other.coeffs;
        degree = other.degree;
        capacity = other.capacity;
        other.coeffs = nullptr;
        other.degree = 0;
        other.capacity = 0;
    }
    return *this;
}

Polynomial::~Polynomial()
{
    release();
}

void Polynomial::release()
{
    delete[] coeffs;
    coeffs = nullptr;
    capacity = 0;
}

void Polynomial::setCoeffs(double* newCoeffs, int newDegree, bool reduceIt)
{
    // Takes ownership of newCoeffs: without reduceIt it is stored as given, and with reduceIt
    // reduce copies it and then frees it.
    release();
    if (reduceIt)
    {
        reduce(newCoeffs, newDegree);
        return;
    }
    coeffs = newCoeffs;
    degree = newDegree < 0 ? 0 : newDegree;
    capacity = newCoeffs != nullptr ? degree + 1 : 0;
}

void Polynomial::reduce(double* given, int givenDegree)
{
    if (givenDegree < 0)
        givenDegree = 0;
    // Counts zero coefficients from the top. Example: [3, 2, 0, 0] of degree 3 gives two, so
    // degree 1 and kept [3, 2]; an all-zero array keeps its constant term as degree 0.
    int zeros = 0;
    for (int k = givenDegree; k >= 0 && given[k] == 0.0; --k)
        ++zeros;
    const int newDegree = givenDegree - zeros < 0 ? 0 : givenDegree - zeros;
    // The copy is made before anything is freed, because given may be this object's own array, as
    // when findRoots trims coeffs.
    double* kept = copyOf(given, newDegree + 1);
    if (given != coeffs)
        delete[] given;
    release();
    coeffs = kept;
    degree = newDegree;
    capacity = newDegree + 1;
}

void Polynomial::assign(const double* values, int givenDegree)
{
    if (givenDegree < 0)
        givenDegree = 0;
    int newDegree = givenDegree;
    while (newDegree > 0 && values[newDegree] == 0.0)
        --newDegree;
    // Reuses the array whenever it is large enough, so capacity never shrinks. The degree may end
    // below the given one when the top values are zero: [1, 0, 0] of degree 2 becomes the constant
    // 1.
    if (capacity < givenDegree + 1)
    {
        // Room for the whole given degree, so that a later assignment of it fits.
        double* grown = new double[givenDegree + 1];
        // Allocated before the release, so a failing allocation keeps the old coefficients.
        release();
        coeffs = grown;
        capacity = givenDegree + 1;
    }
    for (int k = 0; k <= newDegree; ++k)
        coeffs[k] = values[k];
    degree = newDegree;
}

void Polynomial::multiplyCoeffs(double factor)
{
    if (coeffs == nullptr)
        return;
    for (int k = 0; k <= degree; ++k)
        coeffs[k] *= factor;
}

double Polynomial::evaluate(double x) const
{
    if (coeffs == nullptr)
        return 0.0;
    double sum = coeffs[0];
    for (int k = 1; k <= degree; ++k)
        sum += std::pow(x, k) * coeffs[k];
    return sum;
}

Polynomial Polynomial::differentiate(int times) const
{
    if (coeffs == nullptr || times < 1)
        return *this;
    // Differentiating more times than the degree leaves the zero constant; times below 1 returns a
    // copy.
    if (times > degree)
        return Polynomial(new double[1]{0.0}, 0, false);
    double* q = copyOf(coeffs, degree + 1);
    // Each pass runs over the full original length; entries above the shrinking degree go stale
    // but are cut off by the final degree. Example: 1 + x + x^3 differentiated twice goes from [1,
    // 1, 0, 1] to [1, 0, 3, 1], then to [0, 6, 3, 1], and is kept to degree 1 as 6x.
    for (int pass = 0; pass < times; ++pass)
        for (int j = 0; j < degree; ++j)
            q[j] = (j + 1) * q[j + 1];
    return Polynomial(q, degree - times, true);
}

void Polynomial::print() const
{
    std::ostream& out = std::cout;
    if (coeffs != nullptr)
        for (int k = degree; k >= 0; --k)
        {
            const double c = coeffs[k];
            // The top coefficient is written with its sign; a lower one is written only when
            // non-zero, as a magnitude preceded by + or -. Example: [2, 0, -3] prints -3*x^2 + 2.
            const bool written = k == degree || c != 0.0;
            if (written)
            {
                out << (k == degree ? c : std::fabs(c));
                if (k >= 2)
                    out << "*x^" << k;
                else if (k == 1)
                    out << "*x";
            }
            if (k >= 1 && coeffs[k - 1] != 0.0)
                out << (coeffs[k - 1] > 0.0 ? " + " : " - ");
        }
    out << "\n";
    out.flush();
}

ComplexNumber** Polynomial::findRoots(int* found)
{
    // Trimmed first so the finder gets a non-zero top coefficient, or a constant when all
    // coefficients are zero.
    if (coeffs != nullptr && coeffs[degree] == 0.0)
        reduce(coeffs, degree);
    if (coeffs == nullptr)
    {
        if (found != nullptr)
            *found = 0;
        // A zero-length array, which still has to be freed with delete[].
        return new ComplexNumber*[0];
    }
    return findRootsAsComplexNumbers(coeffs, degree, found);
}

Polynomial** Polynomial::factorizeTo1stDegree(int& count, ComplexNumber**& roots, bool)
{
    if (coeffs != nullptr && coeffs[degree] == 0.0)
        reduce(coeffs, degree);
    // A constant gives one factor of that value and no roots.
    if (coeffs == nullptr || degree == 0)
    {
        count = 1;
        roots = new ComplexNumber*[0];
        Polynomial** factors = new Polynomial*[1];
        factors[0] = new Polynomial(new double[1]{coeffs != nullptr ? coeffs[0] : 0.0}, 0, false);
        return factors;
    }

    const double lead = coeffs[degree];
    int found = 0;
    roots = findRootsAsComplexNumbers(coeffs, degree, &found);
    // roots still holds degree entries to release, even when the search fails.
    if (found < 0)
    {
        // A failed search leaves the polynomial whole rather than factors of roots that were
        // never found.
        count = 1;
        return singleFactor(*this);
    }
    // The complex roots are paired below two at a time, in this ascending order.
    sortRootsByMagnitude(roots, degree, true);

    int realCount = 0;
    int complexCount = 0;
    for (int n = 0; n < degree; ++n)
        (roots[n]->im == 0.0 ? realCount : complexCount) += 1;

    // The factors are counted by the same walk that makes them, so that a complex root
    // without a partner can never make more factors than the array holds.
    count = 0;
    // Example: roots that are real, complex, complex make two factors.
    for (int n = 0; n < degree; n += roots[n]->im == 0.0 ? 1 : 2)
        ++count;

    std::ostream& out = std::cout;
    out << "Roots found: " << degree << "\n";
    out << "Real roots : " << realCount << "\n";
    out << "Cplx roots : " << complexCount << "\n";
    out << "2nd degree polynomials from complex roots : " << complexCount / 2 << "\n";
    out << "1st degree polynomials from real    roots : " << realCount << "\n";
    out << "Total factors : " << count << "\n";
    out << "\n";
    for (int n = 0; n < degree; ++n)
    {
        const ComplexNumber& z = *roots[n];
        if (z.im != 0.0)
            out << "Cplx Root #" << n + 1 << ": " << "(abs=" << magnitude(z) << ") " << z.re << " " << z.im << "\n";
        else
            out << "Real Root #" << n + 1 << ": " << "(abs=" << magnitude(z) << ") " << z.re << "\n";
    }
    out << "\n";

    Polynomial** factors = new Polynomial*[count];
    int made = 0;
    for (int n = 0; n < degree;)
    {
        if (roots[n]->im == 0.0)
        {
            factors[made] = new Polynomial(new double[2]{-roots[n]->re, 1.0}, 1, false);
            n += 1;
        }
        else
        {
            // A complex root left in last place gets a first-degree factor from its real part
            // alone, [-re, 1].
            const int pairCount = n + 1 < degree ? 2 : 1;
            double* c = new double[pairCount + 1];
            expandRoots(roots + n, pairCount, c);
            factors[made] = new Polynomial(c, pairCount, true);
            n += 2;
        }
        factors[made]->print();
        ++made;
    }

    // Divides by each factor's top non-zero coefficient. Example: 2x^2 - 2 with roots 1 and -1
    // gives the factors x - 1 and x + 1, so m = 1 and g = 2, and the first of them is doubled.
    double m = 1.0;
    for (int f = 0; f < count; ++f)
    {
        const Polynomial& factor = *factors[f];
        int top = factor.degree;
        while (top > 0 && factor.coeffs[top] == 0.0)
            --top;
        m *= factor.coeffs[top];
    }
    const double g = lead / m;
    factors[0]->multiplyCoeffs(g);
    out << "Gain to apply to 1st factor : " << g << "\n" << "\n";
    out.flush();
    return factors;
}

Polynomial** Polynomial::factorizeTo2ndDegree(int& count, int& realCount, bool)
{
    realCount = 0;
    if (coeffs == nullptr || degree < 1)
    {
        count = 1;
        Polynomial** factors = new Polynomial*[1];
        factors[0] = new Polynomial(new double[1]{coeffs != nullptr ? coeffs[0] : 0.0}, 0, false);
        return factors;
    }

    // Unlike factorizeTo1stDegree, the roots are not sorted. Complex roots are paired in the
    // finder's order, real roots two at a time into x^2 - (r1 + r2)x + r1 r2, and an odd last real
    // root becomes a first-degree factor.
    std::vector<float> found(2 * static_cast<size_t>(degree));
    const int foundCount = findPolynomialRoots(coeffs, found.data(), degree);
    if (foundCount < 0)
    {
        count = 1;
        return singleFactor(*this);
    }
    if (foundCount == 0)
    {
        // When no roots are found, one constant factor, coeffs[0], is left.
        count = 1;
        Polynomial** factors = new Polynomial*[1];
        factors[0] = new Polynomial(new double[1]{coeffs[0]}, 0, false);
        return factors;
    }
    // The leading coefficient is that of the degree the finder worked with, so that zero
    // top coefficients do not turn the gain into 0.
    const double lead = coeffs[foundCount];

    std::vector<ComplexNumber> complexRoots;
    std::vector<double> realRoots;
    for (int n = 0; n < foundCount; ++n)
    {
        const ComplexNumber z{found[2 * n], found[2 * n + 1]};
        if (z.im == 0.0)
            realRoots.push_back(z.re);
        else
            complexRoots.push_back(z);
    }
    realCount = static_cast<int>(realRoots.size());
    const int realPairs = realCount / 2;
    const int realFactors = realPairs + realCount % 2;
    // A lone last complex root makes a factor of its own. Example: three complex and three real
    // roots make 2 + 2 factors.
    const int complexFactors = static_cast<int>(complexRoots.size() + 1) / 2;
    count = complexFactors + realFactors;

    Polynomial** factors = new Polynomial*[count];
    int made = 0;
    for (size_t n = 0; n < complexRoots.size(); n += 2)
    {
        const int pairCount = n + 1 < complexRoots.size() ? 2 : 1;
        ComplexNumber* pair[2] = {&complexRoots[n], pairCount == 2 ? &complexRoots[n + 1] : nullptr};
        double* c = new double[pairCount + 1];
        expandRoots(pair, pairCount, c);
        factors[made++] = new Polynomial(c, pairCount, true);
    }
    for (int n = 0; n + 1 < realCount; n += 2)
    {
        const double r1 = realRoots[n];
        const double r2 = realRoots[n + 1];
        // Example: the real roots 1 and 2 give [2, -3, 1], that is x^2 - 3x + 2.
        factors[made++] = new Polynomial(new double[3]{r1 * r2, -r1 - r2, 1.0}, 2, true);
    }
    if (realCount % 2 == 1)
        factors[made++] = new Polynomial(new double[2]{-realRoots[realCount - 1], 1.0}, 1, true);

    double m = 1.0;
    for (int f = 0; f < count; ++f)
    {
        const Polynomial& factor = *factors[f];
        // Divides by the quadratic's x^2 coefficient, otherwise by coefficient 1, or by
        // coefficient 0 for a constant.
        m *= factor.degree == 2 && factor.coeffs[2] != 0.0 ? factor.coeffs[2] : factor.coeffs[factor.degree >= 1 ? 1 : 0];
    }
    const double g = lead / m;
    factors[0]->multiplyCoeffs(g);
    std::cout << "\nGain to apply to 1st filter : " << g << "\n";
    std::cout.flush();
    return factors;
}

ComplexNumber** findRootsAsComplexNumbers(const double* coeffs, int degree, int* found)
{
    if (degree < 1)
    {
        if (found != nullptr)
            *found = 0;
        return new ComplexNumber*[0];
    }
    std::vector<float> pairs(2 * static_cast<size_t>(degree));
    const int result = findPolynomialRoots(coeffs, pairs.data(), degree);
    if (found != nullptr)
        *found = result;
    // There are always degree entries, whatever the finder returned; the caller frees them with
    // releaseRoots(roots, degree).
    ComplexNumber** roots = new ComplexNumber*[degree];
    for (int n = 0; n < degree; ++n)
        roots[n] = new ComplexNumber{pairs[2 * n], pairs[2 * n + 1]};
    return roots;
}

void releaseRoots(ComplexNumber** roots, int count)
{
    // count must be the number of allocated entries; a null array is ignored.
    if (roots == nullptr)
        return;
    for (int n = 0; n < count; ++n)
        delete roots[n];
    delete[] roots;
}

int sectionPolynomialFromRoots(ComplexNumber* const* roots, int count, double* out)
{
    // Clamped to 0..2 so that the fixed three-entry work arrays suffice and nothing is allocated;
    // out needs count + 1 entries.
    count = count < 0 ? 0 : (count > 2 ? 2 : count);
    double re[3];
    double im[3];
    expandRoots(roots, count, out, re, im);
    // Monic: the top coefficient is 1 (carried, never computed), so none is dropped.
    return count;
}

Polynomial* polynomialFromRoots(ComplexNumber* const* roots, int count)
{
    if (count < 0)
        count = 0;
    double* c = new double[count + 1];
    expandRoots(roots, count, c);
    return new Polynomial(c, count, true);
}

void sortRootsByMagnitude(ComplexNumber** roots, int count, bool ascending)
{
    // A bubble sort of count passes; only neighbours strictly out of order swap, so equal
    // magnitudes keep their order.
    for (int pass = 0; pass < count; ++pass)
        for (int j = 0; j + 1 < count; ++j)
        {
            const double here = magnitude(*roots[j]);
            const double next = magnitude(*roots[j + 1]);
            if (ascending ? here > next : next > here)
                std::swap(roots[j], roots[j + 1]);
        }
}
