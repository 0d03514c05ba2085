#include "dsp/FilterFactorizer.h"

#include "dsp/Dewarping.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

namespace {

inline bool isReal(const ComplexNumber& c)
{
    return c.im == 0.0;
}

inline bool isConjugatePair(const ComplexNumber& a, const ComplexNumber& b)
{
    return a.re == b.re && a.im == -b.im;
}

bool sectionIsFinite(const TBaseFilter<double>& s)
{
    for (int i = 0; i <= s.order; ++i)
        if (!std::isfinite(s.analogNum[i]) || !std::isfinite(s.analogDen[i]) || !std::isfinite(s.digitalNum[i]) ||
            !std::isfinite(s.digitalDen[i]))
            return false;
    return true;
}

// True when every denominator coefficient of the analogue section is non-zero and of one sign: its poles lie in
// the left half-plane, so its bilinear image is stable.
bool hasStableAnalogDenominator(const TBaseFilter<double>& s)
{
    for (int i = 0; i <= s.order; ++i)
        if (!(s.analogDen[i] * s.analogDen[s.order] > 0.0))
            return false;
    return true;
}

// Makes room for n elements without changing the array's contents (an array never gives its block back
// while it is only resized).
template <typename T>
void reserveElements(Array<T>& a, int n)
{
    const int kept = a.getSize();
    if (kept < n)
    {
        a.setSize(n);
        a.setSize(kept);
    }
}

// Stores the modulus of every root in `magnitudes` (sized as needed) and returns the largest change against
// the stored values; a NaN difference does not count.
double updateMagnitudes(Array<double>& magnitudes, const ComplexNumber* roots, int count)
{
    if (magnitudes.getSize() < count)
        magnitudes.setSize(count);
    double largest = 0.0;
    for (int i = 0; i < count; ++i)
    {
        const double m = modulus(roots[i]);
        const double d = std::fabs(magnitudes[i] - m);
        magnitudes[i] = m;
        if (d > largest)
            largest = d;
    }
    return largest;
}

// Free/used marks of roots or sections: on the stack for up to 64 entries (any model's roots and sections; a
// rebuild on the audio thread marks them), on the heap beyond.
class Marks
{
public:
    explicit Marks(int n)
        : count(n > 0 ? n : 0), heap(count > kLocal ? new char[count] : nullptr), used(heap ? heap.get() : local)
    {
        clear();
    }
    Marks(const Marks&) = delete;
    Marks& operator=(const Marks&) = delete;

    bool operator[](int i) const { return used[i] != 0; }
    void mark(int i) { used[i] = 1; }
    void clear() { std::fill(used, used + count, 0); }

private:
    static constexpr int kLocal = 64;
    int count;
    char local[kLocal];
    std::unique_ptr<char[]> heap;
    char* used;
};

} // namespace

// The roots of the model's current transfer function for one factorisation (in the factorizer's root lists).
struct CascadeFactorizer::Factorisation
{
    ComplexNumber* zeros = nullptr;
    ComplexNumber* poles = nullptr;
    int nZeros = 0;
    int nPoles = 0;
};

CascadeFactorizer::CascadeFactorizer(int association, int sort, int state, int crossfade, bool correctWarping,
                                     double threshold)
    : coefficientsChanged(false),
      crossfading(false),
      associationMode(association),
      sortMode(sort),
      stateMode(state),
      crossfadeMode(crossfade),
      crossfadeLength(441),
      samplePeriod(1.0f / 44100.0f),
      jumpThreshold(threshold),
      crossfadePosition(0.0),
      dewarp(correctWarping)
{
}

CascadeFactorizer::~CascadeFactorizer() = default;

void CascadeFactorizer::reserve(int order)
{
    if (order <= reservedOrder)
        return;
    numerator.reserve(order);
    denominator.reserve(order);
    zeroRoots.reset(new ComplexNumber[order]());
    poleRoots.reset(new ComplexNumber[order]());
    rootWork.reset(new double[order + 1]());
    rootPairs.reset(new double[2 * order]());
    for (Array<double>* a : {&zeroMagnitudes, &poleMagnitudes, &savedZeroMagnitudes, &savedPoleMagnitudes})
        reserveElements(*a, order);
    for (Array<int>* a : {&zeroToPole, &previousZeroToPole, &savedZeroToPole, &savedPreviousZeroToPole})
        reserveElements(*a, order);

    // A cascade has at most one section per pole: up to `order` sections, of which up to order / 2 are
    // second-order ones.
    for (SectionArray* a : {&filters, &previousFilters, &building})
        reserveElements(*a, order);
    sectionNumerators.reset(new Polynomial<double>[order]);
    sectionDenominators.reset(new Polynomial<double>[order]);
    for (int k = 0; k < order; ++k)
    {
        sectionNumerators[k].reserve(2);
        sectionDenominators[k].reserve(2);
    }
    int firstOrder = 0;
    int secondOrder = 0;
    for (int i = 0; i < sectionPool.getSize(); ++i)
        (sectionPool[i]->order == 1 ? firstOrder : secondOrder) += 1;
    for (; firstOrder < 3 * order; ++firstOrder)
        sectionPool.add(new TBilinearFilterExtended<double>());
    for (; secondOrder < 3 * (order / 2); ++secondOrder)
        sectionPool.add(new TBiquadraticFilter<double>());
    reservedOrder = order;
}

TBaseFilter<double>* CascadeFactorizer::takeSection(int order)
{
    for (int i = 0; i < sectionPool.getSize(); ++i)
    {
        TBaseFilter<double>* s = sectionPool[i];
        if (s->order == order && filters.indexOf(s) < 0 && previousFilters.indexOf(s) < 0 && building.indexOf(s) < 0)
        {
            // As a new section: every coefficient and every past value 0.
            s->clearCoefficients();
            s->resetMemory();
            return s;
        }
    }
    // Only a cascade longer than the order reserved for gets here.
    TBaseFilter<double>* s = order >= 2 ? static_cast<TBaseFilter<double>*>(new TBiquadraticFilter<double>())
                                        : static_cast<TBaseFilter<double>*>(new TBilinearFilterExtended<double>());
    sectionPool.add(s);
    return s;
}

// ---- Roots ----------------------------------------------------------------------------------------------

bool CascadeFactorizer::findSortedRoots(Factorisation& f)
{
    const ModelTransferFunction tf = modelTransferFunction();
    reserve(tf.order);
    numerator.assign(tf.num, tf.order);
    denominator.assign(tf.den, tf.order);

    f.zeros = zeroRoots.get();
    f.poles = poleRoots.get();
    f.nZeros = numerator.degree;
    f.nPoles = denominator.degree;
    const int zeroStatus = findRootsInto(numerator.coefficients, f.nZeros, f.zeros, rootWork.get(), rootPairs.get());
    const int poleStatus = findRootsInto(denominator.coefficients, f.nPoles, f.poles, rootWork.get(), rootPairs.get());

    // A failed search, a transfer function without poles or with more zeros than poles, or non-finite roots
    // give no cascade.
    if (zeroStatus < 0 || poleStatus < 0 || f.nPoles == 0 || f.nZeros > f.nPoles)
        return false;
    for (int i = 0; i < f.nZeros; ++i)
        if (!std::isfinite(f.zeros[i].re) || !std::isfinite(f.zeros[i].im))
            return false;
    for (int i = 0; i < f.nPoles; ++i)
        if (!std::isfinite(f.poles[i].re) || !std::isfinite(f.poles[i].im))
            return false;

    if (sortMode == 0 || sortMode == 1)
    {
        ArrayUtils::Sorting::BubbleSort::sort(f.zeros, f.nZeros, sortMode == 0);
        ArrayUtils::Sorting::BubbleSort::sort(f.poles, f.nPoles, sortMode == 0);
    }
    return true;
}

// ---- Association ----------------------------------------------------------------------------------------

namespace {

// Bookkeeping of one association pass: free/used roots and the association being written.
struct AssociationPass
{
    const ComplexNumber* zeros;
    const ComplexNumber* poles;
    int nZeros;
    int nPoles;
    Array<int>& zeroToPole;
    Marks zeroUsed;
    Marks poleUsed;

    AssociationPass(const ComplexNumber* z, const ComplexNumber* p, int nz, int np, Array<int>& association)
        : zeros(z), poles(p), nZeros(nz), nPoles(np), zeroToPole(association), zeroUsed(nz), poleUsed(np)
    {
    }

    void associate(int zero, int pole)
    {
        zeroToPole[zero] = pole;
        zeroUsed.mark(zero);
        poleUsed.mark(pole);
    }
    bool zeroFree(int z) const { return z >= 0 && z < nZeros && !zeroUsed[z]; }
    bool poleFree(int p) const { return p >= 0 && p < nPoles && !poleUsed[p]; }

    int lowestFreePole() const
    {
        for (int p = 0; p < nPoles; ++p)
            if (!poleUsed[p])
                return p;
        return -1;
    }
    int lowestFreeRealZeroExcept(int except) const
    {
        for (int z = 0; z < nZeros; ++z)
            if (z != except && !zeroUsed[z] && isReal(zeros[z]))
                return z;
        return -1;
    }
    int lowestFreeRealPoleExcept(int except) const
    {
        for (int p = 0; p < nPoles; ++p)
            if (p != except && !poleUsed[p] && isReal(poles[p]))
                return p;
        return -1;
    }
    // The first member of a free complex pole pair.
    int lowestFreeComplexPair() const
    {
        for (int p = 0; p + 1 < nPoles; ++p)
            if (!poleUsed[p] && !isReal(poles[p]) && !poleUsed[p + 1])
                return p;
        return -1;
    }

    // Every zero still free goes to the lowest free pole, if any.
    void finalPass()
    {
        for (int z = 0; z < nZeros; ++z)
        {
            if (zeroUsed[z])
                continue;
            const int p = lowestFreePole();
            if (p >= 0)
                associate(z, p);
        }
    }
};

// Keeps the previous association and sizes the new one; every entry starts unassociated (-1), so a zero that
// no rule places never points at a pole.
void startAssociation(Array<int>& zeroToPole, Array<int>& previousZeroToPole, int nZeros)
{
    if (zeroToPole.getSize() > 0)
        previousZeroToPole = zeroToPole;
    zeroToPole.setSize(nZeros);
    for (int i = 0; i < nZeros; ++i)
        zeroToPole[i] = -1;
}

} // namespace

void CascadeFactorizer::associatePolesAndZerosFF(ComplexNumber* zeros, ComplexNumber* poles, int nZeros,
                                                 int nPoles)
{
    startAssociation(zeroToPole, previousZeroToPole, nZeros);
    AssociationPass a(zeros, poles, nZeros, nPoles, zeroToPole);
    for (int i = 0; i < nZeros; ++i)
    {
        if (a.zeroUsed[i])
            continue;
        const int p = a.lowestFreePole();
        if (p < 0)
            continue;
        const bool zeroReal = isReal(zeros[i]);
        const bool poleReal = isReal(poles[p]);
        if (zeroReal && poleReal)
        {
            a.associate(i, p);
        }
        else if (zeroReal)
        {
            // Two real zeros over a conjugate pole pair.
            const int k = a.lowestFreeRealZeroExcept(i);
            if (k >= 0 && a.poleFree(p + 1))
            {
                a.associate(i, p);
                a.associate(k, p + 1);
            }
        }
        else if (!poleReal)
        {
            if (a.zeroFree(i + 1) && a.poleFree(p + 1))
            {
                a.associate(i, p);
                a.associate(i + 1, p + 1);
            }
        }
        else if (a.zeroFree(i + 1))
        {
            // A conjugate zero pair over two real poles, or else over a free complex pole pair.
            const int k = a.lowestFreeRealPoleExcept(p);
            if (k >= 0)
            {
                a.associate(i, p);
                a.associate(i + 1, k);
            }
            else
            {
                const int m = a.lowestFreeComplexPair();
                if (m >= 0)
                {
                    a.associate(i, m);
                    a.associate(i + 1, m + 1);
                }
            }
        }
    }
    a.finalPass();
}

void CascadeFactorizer::associatePolesAndZerosEC(ComplexNumber* zeros, ComplexNumber* poles, int nZeros,
                                                 int nPoles)
{
    startAssociation(zeroToPole, previousZeroToPole, nZeros);
    AssociationPass a(zeros, poles, nZeros, nPoles, zeroToPole);
    int i = 0;
    while (i < nZeros)
    {
        int next = i + 1;
        if (!isReal(zeros[i]))
        {
            // The first free adjacent pole pair of one type takes the zero pair.
            for (int j = 1; j < nPoles && i + 1 < nZeros; ++j)
            {
                if (a.poleFree(j - 1) && a.poleFree(j) && isReal(poles[j - 1]) == isReal(poles[j]))
                {
                    a.associate(i, j - 1);
                    a.associate(i + 1, j);
                    next = i + 2;
                    break;
                }
            }
        }
        else
        {
            for (int j = 0; j < nPoles; ++j)
            {
                if (!a.poleFree(j))
                    continue;
                if (isReal(poles[j]))
                {
                    a.associate(i, j);
                    break;
                }
                if (i < nZeros - 1 && isReal(zeros[i + 1]) && a.zeroFree(i + 1) && a.poleFree(j + 1))
                {
                    a.associate(i, j);
                    a.associate(i + 1, j + 1);
                    next = i + 2;
                    break;
                }
            }
        }
        i = next;
    }
    a.finalPass();
}

// ---- Grouping into sections -----------------------------------------------------------------------------

int CascadeFactorizer::lowestZeroOn(int pole, int nZeros) const
{
    const int n = nZeros < zeroToPole.getSize() ? nZeros : zeroToPole.getSize();
    for (int z = 0; z < n; ++z)
        if (zeroToPole[z] == pole)
            return z;
    return -1;
}

// Walks the poles in index order and hands every section to visit(zeroIndices, zeroCount, poleIndices,
// poleCount). Returns false when a section cannot be formed with real coefficients (a complex zero or pole
// without its conjugate) or, under an association mode, when a zero is left out.
template <class Visit>
bool CascadeFactorizer::groupSections(ComplexNumber* zeros, ComplexNumber* poles, int nZeros, int nPoles,
                                      Visit visit) const
{
    Marks poleUsed(nPoles);
    int zerosPlaced = 0;
    for (int p = 0; p < nPoles; ++p)
    {
        if (poleUsed[p])
            continue;
        const int z = lowestZeroOn(p, nZeros);
        int zi[2];
        int pi[2] = {p, -1};
        int nz = 0;
        int np = 1;
        if (isReal(poles[p]))
        {
            if (z >= 0 && isReal(zeros[z]))
            {
                zi[nz++] = z;
            }
            else if (z >= 0)
            {
                // A complex zero on a real pole: its conjugate and the conjugate's pole complete the section.
                int zc = -1;
                for (int k = 0; k < nZeros; ++k)
                    if (zeros[k].re == zeros[z].re && zeros[k].im == -zeros[z].im)
                        zc = k;
                const int q = (zc >= 0 && zc < zeroToPole.getSize()) ? zeroToPole[zc] : -1;
                if (zc < 0 || q < 0 || q >= nPoles || q == p || poleUsed[q] || !isReal(poles[q]))
                    return false;
                zi[nz++] = z;
                zi[nz++] = zc;
                pi[np++] = q;
            }
        }
        else
        {
            if (p + 1 >= nPoles || poleUsed[p + 1] || !isConjugatePair(poles[p], poles[p + 1]))
                return false;
            pi[np++] = p + 1;
            if (z >= 0)
            {
                zi[nz++] = z;
                const int z2 = lowestZeroOn(p + 1, nZeros);
                if (z2 >= 0)
                    zi[nz++] = z2;
            }
        }
        // The section's zeros must give real coefficients: real zeros, or one conjugate pair.
        for (int k = 0; k < nz; ++k)
            if (!isReal(zeros[zi[k]]) && !(nz == 2 && isConjugatePair(zeros[zi[0]], zeros[zi[1]])))
                return false;
        for (int k = 0; k < np; ++k)
            poleUsed.mark(pi[k]);
        zerosPlaced += nz;
        visit(zi, nz, pi, np);
    }
    const bool associating = associationMode == 0 || associationMode == 1;
    return !associating || zerosPlaced == nZeros;
}

int CascadeFactorizer::countFiltersNeeded(ComplexNumber* zeros, ComplexNumber* poles, int nZeros, int nPoles)
{
    int count = 0;
    if (!groupSections(zeros, poles, nZeros, nPoles, [&](const int*, int, const int*, int) { ++count; }))
        return -1;
    return count;
}

bool CascadeFactorizer::createPoleAndZeroPolynomials(Polynomial<double>* numerators,
                                                     Polynomial<double>* denominators, ComplexNumber* zeros,
                                                     ComplexNumber* poles, int nZeros, int nPoles, int count)
{
    int k = 0;
    bool fits = true;
    const bool grouped = groupSections(zeros, poles, nZeros, nPoles, [&](const int* zi, int nz, const int* pi, int np) {
        if (k >= count)
        {
            fits = false;
            return;
        }
        ComplexNumber sectionZeros[2];
        ComplexNumber sectionPoles[2];
        for (int i = 0; i < nz; ++i)
            sectionZeros[i] = zeros[zi[i]];
        for (int i = 0; i < np; ++i)
            sectionPoles[i] = poles[pi[i]];
        double coefficients[3];
        sectionPolynomialFromRoots(sectionZeros, nz, coefficients);
        numerators[k].assign(coefficients, nz);
        sectionPolynomialFromRoots(sectionPoles, np, coefficients);
        denominators[k].assign(coefficients, np);
        ++k;
    });
    return grouped && fits && k == count;
}

void CascadeFactorizer::createFilters(Polynomial<double>* numerators, Polynomial<double>* denominators, int count,
                                      SectionArray& sections)
{
    for (int k = 0; k < count; ++k)
    {
        TBaseFilter<double>* s = takeSection(denominators[k].degree >= 2 ? 2 : 1);
        for (int i = 0; i <= numerators[k].degree && i <= s->order; ++i)
            s->analogNum[i] = numerators[k].coefficients[i];
        for (int i = 0; i <= denominators[k].degree && i <= s->order; ++i)
            s->analogDen[i] = denominators[k].coefficients[i];
        sections.add(s);
    }
}

// ---- Gain, warping correction and transform -------------------------------------------------------------

void CascadeFactorizer::normalizeFiltersGain(SectionArray& sections)
{
    const float rate = modelSampleRate();
    double numeratorProduct = 1.0;
    double denominatorProduct = 1.0;
    for (int k = 0; k < sections.getSize(); ++k)
    {
        TBaseFilter<double>& s = *sections[k];
        const double inverseGain = 1.0 / s.getMaxGain();
        for (int i = 0; i <= s.order; ++i)
            s.analogNum[i] *= inverseGain;
        int lead = s.order;
        while (lead > 0 && s.analogNum[lead] == 0.0)
            --lead;
        numeratorProduct *= s.analogNum[lead];
        denominatorProduct *= s.analogDen[s.order];
    }

    // The leading-coefficient ratio of the whole transfer function, shared by the sections in proportion to
    // their orders. A negative ratio (an inverting network) has no real fractional power: its magnitude is
    // shared and its sign goes to the first section, after the warping correction, which reads a negative
    // constant term of a first-order section as a zero in the right half-plane, not as an inverted gain.
    double base = (numerator.coefficients[numerator.degree] / numeratorProduct) /
                  (denominator.coefficients[denominator.degree] / denominatorProduct);
    const double sign = base < 0.0 ? -1.0 : 1.0;
    base = std::pow(base * sign, 1.0 / denominator.degree);

    for (int k = 0; k < sections.getSize(); ++k)
    {
        TBaseFilter<double>& s = *sections[k];
        const double factor = std::pow(base, s.order);
        for (int i = 0; i <= s.order; ++i)
            s.analogNum[i] *= factor;
        if (dewarp && (s.order == 1 || s.order == 2))
        {
            // A correction looked up far beyond the tables (a resonance well above half the rate, at a low
            // rate) can turn a stable section unstable; such a section keeps its uncorrected form.
            const bool wasStable = hasStableAnalogDenominator(s);
            double den[3] = {};
            double num[3] = {};
            std::copy(s.analogDen, s.analogDen + s.order + 1, den);
            std::copy(s.analogNum, s.analogNum + s.order + 1, num);
            if (s.order == 2)
                dewarpBiquadraticSection(s, rate);
            else
                BilinearDewarper::dewarp(s.analogDen, s.analogNum, rate);
            if (wasStable && !hasStableAnalogDenominator(s))
            {
                std::copy(den, den + s.order + 1, s.analogDen);
                std::copy(num, num + s.order + 1, s.analogNum);
            }
        }
        if (k == 0 && sign < 0.0)
            for (int i = 0; i <= s.order; ++i)
                s.analogNum[i] = -s.analogNum[i];
        s.transformToDigital(rate);
    }
}

bool CascadeFactorizer::buildSections(Factorisation& f, SectionArray& sections)
{
    if (associationMode == 1)
        associatePolesAndZerosFF(f.zeros, f.poles, f.nZeros, f.nPoles);
    else if (associationMode == 0)
        associatePolesAndZerosEC(f.zeros, f.poles, f.nZeros, f.nPoles);

    const int count = countFiltersNeeded(f.zeros, f.poles, f.nZeros, f.nPoles);
    if (count <= 0 || count > reservedOrder)
        return false;
    if (!createPoleAndZeroPolynomials(sectionNumerators.get(), sectionDenominators.get(), f.zeros, f.poles, f.nZeros,
                                      f.nPoles, count))
        return false;
    createFilters(sectionNumerators.get(), sectionDenominators.get(), count, sections);

    normalizeFiltersGain(sections);
    for (int k = 0; k < sections.getSize(); ++k)
    {
        if (!sectionIsFinite(*sections[k]))
        {
            // The sections go back to the pool.
            sections.setSize(0);
            return false;
        }
    }
    return true;
}

// ---- Setters' lock ---------------------------------------------------------------------------------------

CascadeFactorizer::SettingsLock::SettingsLock(CascadeFactorizer& factorizer)
    : taken(factorizer.settingsHolder.load(std::memory_order_relaxed) == std::this_thread::get_id() ? nullptr
                                                                                                    : &factorizer.mutex)
{
    if (taken != nullptr)
        taken->lock();
}

CascadeFactorizer::SettingsLock::~SettingsLock()
{
    if (taken != nullptr)
        taken->unlock();
}

bool CascadeFactorizer::holdForSettings(CascadeFactorizer* a, CascadeFactorizer* b)
{
    if (!a->mutex.try_lock())
        return false;
    if (b != nullptr && b != a && !b->mutex.try_lock())
    {
        a->mutex.unlock();
        return false;
    }
    const std::thread::id self = std::this_thread::get_id();
    a->settingsHolder.store(self, std::memory_order_relaxed);
    if (b != nullptr)
        b->settingsHolder.store(self, std::memory_order_relaxed);
    return true;
}

void CascadeFactorizer::releaseSettings(CascadeFactorizer* a, CascadeFactorizer* b)
{
    for (CascadeFactorizer* held : {a, b})
        if (held != nullptr && held->settingsHolder.load(std::memory_order_relaxed) == std::this_thread::get_id())
        {
            held->settingsHolder.store(std::thread::id(), std::memory_order_relaxed);
            held->mutex.unlock();
        }
}

// ---- First build and refactorisation --------------------------------------------------------------------

bool CascadeFactorizer::factorize()
{
    Factorisation f;
    if (!findSortedRoots(f))
        return false;
    zeroMagnitudes.setSize(f.nZeros);
    poleMagnitudes.setSize(f.nPoles);
    for (int i = 0; i < f.nZeros; ++i)
        zeroMagnitudes[i] = modulus(f.zeros[i]);
    for (int i = 0; i < f.nPoles; ++i)
        poleMagnitudes[i] = modulus(f.poles[i]);

    building.setSize(0);
    if (!buildSections(f, building))
        return false;
    filters.setSize(0);
    filters.addAll(building);
    building.setSize(0);
    return true;
}

void CascadeFactorizer::updateFactorization()
{
    // The audio thread never waits for the setter holding the mutex: the change it is making sets the flag
    // again as it ends anyway, and the rebuild comes with the next block (or sample).
    std::unique_lock<std::mutex> lock(mutex, std::try_to_lock);
    if (!lock.owns_lock())
    {
        coefficientsChanged.store(true, std::memory_order_release);
        return;
    }
    // The previous cascade's sections go back to the pool.
    previousFilters.setSize(0);

    Factorisation f;
    if (!findSortedRoots(f))
        return;

    // What a failed rebuild must leave as it was: the running cascade and the lists it was built from.
    savedZeroMagnitudes = zeroMagnitudes;
    savedPoleMagnitudes = poleMagnitudes;
    savedZeroToPole = zeroToPole;
    savedPreviousZeroToPole = previousZeroToPole;

    const double zeroJump = updateMagnitudes(zeroMagnitudes, f.zeros, f.nZeros);
    const double poleJump = updateMagnitudes(poleMagnitudes, f.poles, f.nPoles);
    bool fade = crossfadeMode != 0 && (zeroJump >= jumpThreshold || poleJump >= jumpThreshold);

    building.setSize(0);
    if (!buildSections(f, building))
    {
        zeroMagnitudes = savedZeroMagnitudes;
        poleMagnitudes = savedPoleMagnitudes;
        zeroToPole = savedZeroToPole;
        previousZeroToPole = savedPreviousZeroToPole;
        return;
    }
    if (crossfadeMode != 0 && !zeroToPole.equals(previousZeroToPole))
        fade = true;

    previousFilters.addAll(building);
    building.setSize(0);
    if (stateMode != 1)
        transferState(filters, previousFilters);
    filters.swapWith(previousFilters);
    if (fade)
        crossfading = true;
}

// ---- State transfer -------------------------------------------------------------------------------------

namespace {

void copyPastValues(double* to, const double* from)
{
    to[1] = from[1];
    to[2] = from[2];
}

// Splits a biquad's state over two first-order sections in series: `first` takes the past inputs, `second`
// the past outputs, and the signal between them one and two samples back is solved from both recursions.
// When the two recursions do not determine it (a zero divisor), both sections start from silence.
void splitState(const TBaseFilter<double>& biquad, TBaseFilter<double>& first, TBaseFilter<double>& second)
{
    const double x1 = biquad.xHistory[1];
    const double x2 = biquad.xHistory[2];
    const double y1 = biquad.yHistory[1];
    const double y2 = biquad.yHistory[2];
    const double bj0 = first.digitalNum[0];
    const double bj1 = first.digitalNum[1];
    const double aj1 = first.digitalDen[1];
    const double bq0 = second.digitalNum[0];
    const double bq1 = second.digitalNum[1];
    const double aq1 = second.digitalDen[1];
    const double divisor = aj1 * bq0 - bq1;
    const double input = bj0 * x1 + bj1 * x2;
    const double output = y1 + aq1 * y2;
    const double w1 = (aj1 * output - bq1 * input) / divisor;
    const double w2 = (bq0 * input - output) / divisor;
    if (divisor == 0.0 || !std::isfinite(w1) || !std::isfinite(w2))
    {
        first.resetMemory();
        second.resetMemory();
        return;
    }
    copyPastValues(first.xHistory, biquad.xHistory);
    copyPastValues(second.yHistory, biquad.yHistory);
    first.yHistory[1] = second.xHistory[1] = w1;
    first.yHistory[2] = second.xHistory[2] = w2;
}

} // namespace

void CascadeFactorizer::transferState(SectionArray& oldSections, SectionArray& newSections)
{
    const int m = oldSections.getSize();
    const int k = newSections.getSize();
    Marks oldUsed(m);
    Marks newUsed(k);
    // Every restart reorders the new cascade towards the old one's structure; the bound only guards the
    // audio thread against a cycle.
    int restarts = 0;
    const int maxRestarts = 4 * (k + 1) * (k + 1);

    auto restart = [&]() {
        oldUsed.clear();
        newUsed.clear();
        ++restarts;
    };

    for (int j = 0; j < k;)
    {
        int i = 0;
        while (i < m && oldUsed[i])
            ++i;
        if (i >= m || newUsed[j])
        {
            ++j;
            continue;
        }
        TBaseFilter<double>& n = *newSections[j];
        TBaseFilter<double>& o = *oldSections[i];
        if (n.order == o.order)
        {
            n.copyMemory(o);
            oldUsed.mark(i);
            newUsed.mark(j);
        }
        else if (n.order == 2 && o.order == 1)
        {
            // Merge: the biquad takes its past inputs from the first old section and its past outputs from
            // the next first-order one.
            int q = i + 1;
            while (q < m && (oldUsed[q] || oldSections[q]->order != 1))
                ++q;
            if (q < m)
            {
                copyPastValues(n.xHistory, o.xHistory);
                copyPastValues(n.yHistory, oldSections[q]->yHistory);
                oldUsed.mark(i);
                oldUsed.mark(q);
                newUsed.mark(j);
            }
            else if (i + 1 < m)
            {
                int r = i + 1;
                while (r < m && (oldUsed[r] || oldSections[r]->order != 2))
                    ++r;
                if (r < m)
                {
                    n.copyMemory(*oldSections[r]);
                    oldUsed.mark(r);
                    newUsed.mark(j);
                    if (j < k - 1 && newSections[j + 1]->order != n.order && restarts < maxRestarts)
                    {
                        newSections.swap(j, j + 1);
                        restart();
                        j = 0;
                        continue;
                    }
                }
            }
        }
        else if (n.order == 1 && o.order == 2 && j + 1 < k)
        {
            int q = j + 1;
            while (q < k && (newUsed[q] || newSections[q]->order != 1))
                ++q;
            if (q < k)
            {
                splitState(o, n, *newSections[q]);
                newUsed.mark(j);
                newUsed.mark(q);
                oldUsed.mark(i);
                if (q > j + 1 && restarts < maxRestarts)
                {
                    newSections.move(q, j + 1);
                    restart();
                    j = 0;
                    continue;
                }
            }
        }
        ++j;
    }
}

// ---- Audio ----------------------------------------------------------------------------------------------

namespace {

// A section of the cascade in locals: coefficients and the two past inputs and outputs.
struct InterleavedSection
{
    double b0, b1, b2, a1, a2;
    double x1, x2, y1, y2;
    bool secondOrder;
};

// The longest cascade run interleaved; longer ones run section after section.
constexpr int maxInterleavedSections = 16;

// Copies the cascade into sections when every section is a first- or second-order one (their recursions are
// known here); false otherwise.
bool loadInterleaved(TBaseFilter<double>* const* filters, int count, InterleavedSection* sections)
{
    if (count > maxInterleavedSections)
        return false;
    for (int k = 0; k < count; ++k)
    {
        TBaseFilter<double>* f = filters[k];
        InterleavedSection& s = sections[k];
        const std::type_info& type = typeid(*f);
        if (type == typeid(TBiquadraticFilter<double>))
        {
            s.secondOrder = true;
            s.b2 = f->digitalNum[2];
            s.a2 = f->digitalDen[2];
        }
        else if (type == typeid(TBilinearFilterExtended<double>))
        {
            s.secondOrder = false;
            s.b2 = 0.0;
            s.a2 = 0.0;
        }
        else
            return false;
        s.b0 = f->digitalNum[0];
        s.b1 = f->digitalNum[1];
        s.a1 = f->digitalDen[1];
        s.x1 = f->xHistory[1];
        s.x2 = f->xHistory[2];
        s.y1 = f->yHistory[1];
        s.y2 = f->yHistory[2];
    }
    return true;
}

// The block through the cascade one sample at a time, each sample through every section in turn: the same
// recursions as the sections' own (TBilinearFilterExtended and TBiquadraticFilter), so the same numbers, but
// the sections' recursions overlap instead of each waiting for its own previous output over the whole block.
// N sections known when compiled keep their state in registers.
template <int N>
void processInterleavedFixed(InterleavedSection* sections, const double* in, double* out, int n)
{
    InterleavedSection s[N];
    for (int k = 0; k < N; ++k)
        s[k] = sections[k];
    for (int i = 0; i < n; ++i)
    {
        double x = in[i];
#pragma GCC unroll 8
        for (int k = 0; k < N; ++k)
        {
            const double y = s[k].secondOrder
                                 ? ((s[k].b1 * s[k].x1 + s[k].b0 * x) + s[k].b2 * s[k].x2) - s[k].a1 * s[k].y1 -
                                       s[k].a2 * s[k].y2
                                 : (s[k].b1 * s[k].x1 + s[k].b0 * x) - s[k].a1 * s[k].y1;
            s[k].x2 = s[k].x1;
            s[k].x1 = x;
            s[k].y2 = s[k].y1;
            s[k].y1 = y;
            x = y;
        }
        out[i] = x;
    }
    for (int k = 0; k < N; ++k)
        sections[k] = s[k];
}

void processInterleaved(InterleavedSection* sections, int count, const double* in, double* out, int n)
{
    switch (count)
    {
    case 1:
        return processInterleavedFixed<1>(sections, in, out, n);
    case 2:
        return processInterleavedFixed<2>(sections, in, out, n);
    case 3:
        return processInterleavedFixed<3>(sections, in, out, n);
    case 4:
        return processInterleavedFixed<4>(sections, in, out, n);
    case 5:
        return processInterleavedFixed<5>(sections, in, out, n);
    case 6:
        return processInterleavedFixed<6>(sections, in, out, n);
    default:
        break;
    }
    for (int i = 0; i < n; ++i)
    {
        double x = in[i];
        for (int k = 0; k < count; ++k)
        {
            InterleavedSection& s = sections[k];
            const double y = s.secondOrder ? ((s.b1 * s.x1 + s.b0 * x) + s.b2 * s.x2) - s.a1 * s.y1 - s.a2 * s.y2
                                           : (s.b1 * s.x1 + s.b0 * x) - s.a1 * s.y1;
            s.x2 = s.x1;
            s.x1 = x;
            s.y2 = s.y1;
            s.y1 = y;
            x = y;
        }
        out[i] = x;
    }
}

void storeInterleaved(const InterleavedSection* sections, int count, TBaseFilter<double>* const* filters)
{
    for (int k = 0; k < count; ++k)
    {
        filters[k]->xHistory[1] = sections[k].x1;
        filters[k]->xHistory[2] = sections[k].x2;
        filters[k]->yHistory[1] = sections[k].y1;
        filters[k]->yHistory[2] = sections[k].y2;
    }
}

} // namespace

void CascadeFactorizer::processAsCascade(const double* in, double* out, int n)
{
    takeCoefficientChange();
    if (!crossfading)
    {
        const int count = filters.getSize();
        if (count == 0)
        {
            if (n > 0 && in != out)
                std::memmove(out, in, sizeof(double) * n);
            return;
        }
        TBaseFilter<double>** s = filters.getData();
        InterleavedSection sections[maxInterleavedSections];
        if (n > 0 && loadInterleaved(s, count, sections))
        {
            processInterleaved(sections, count, in, out, n);
            storeInterleaved(sections, count, s);
            return;
        }
        s[0]->process(in, out, n);
        for (int i = 1; i < count; ++i)
            s[i]->process(out, out, n);
        return;
    }
    startFadeIfFirstSample();
    for (int i = 0; i < n; ++i)
        out[i] = crossfadeSample(in[i]);
    endFadeIfComplete();
}

void CascadeFactorizer::startFadeIfFirstSample()
{
    if (crossfadePosition == 0.0 && stateMode == 2)
        for (int i = 0; i < filters.getSize(); ++i)
            filters[i]->resetMemory();
}

double CascadeFactorizer::crossfadeSample(double x)
{
    double yNew = x;
    for (int i = 0; i < filters.getSize(); ++i)
        yNew = filters[i]->process(yNew);
    double yOld = x;
    for (int i = 0; i < previousFilters.getSize(); ++i)
        yOld = previousFilters[i]->process(yOld);
    const double s = crossfadePosition;
    const double w = crossfadeMode == 2 ? s / (9.0 - 8.0 * s) : s;
    // A length below one sample ends the fade at once.
    const int length = crossfadeLength.load(std::memory_order_relaxed);
    const double step = length > 0 ? 1.0 / length : 1.0;
    crossfadePosition = std::fmin(1.0, crossfadePosition + step);
    return yOld * (1.0 - w) + yNew * w;
}
