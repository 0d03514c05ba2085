#ifndef SRC_FILTERS_FILTERFACTORIZER_H
#define SRC_FILTERS_FILTERFACTORIZER_H

#include "src/filters/ComplexNumber.h"
#include "src/filters/FilterSections.h"
#include "src/filters/Polynomial.h"

#include <algorithm>
#include <atomic>
#include <cmath>

// Realises a circuit model's analogue transfer function as a cascade of first- and
// second-order digital sections. T derives from FilterWrapper<N, M> and from
// FilterFactorizer<T>; the factorizer reads T's order, and through readAnalogCoefficients its
// analogNum, analogDen (ascending powers of s) and sampleRate (Hz).
//
// Protocol: T's constructor computes its coefficients and calls factorize(). T's setters
// recompute the coefficients and then raise `changed` (any thread). The owner, on the audio
// thread, calls applyPendingUpdate() before each sample it passes through T and then runs the
// sample through filters[0 .. filterCount-1] in index order.
//
// Memory: an update runs on the audio thread and allocates nothing. The first factorisation
// sizes everything for T's order N: the polynomials, the root lists and the root search's
// space, the pairing and its marks, two cascade arrays of N entries (the live cascade and the
// one being built, which alternate) and a pool of sections of both kinds for two cascades. A
// cascade takes free sections from the pool (cleared as new ones) and leaves them there. A
// cascade put into filters or newFilters from outside is owned as before: released when it
// leaves the spare slot or the factorizer goes.
template <class T>
class FilterFactorizer
{
public:
    // The live cascade, run in index order.
    int filterCount = 0;
    BaseFilter** filters = nullptr;
    // The spare slot: the cascade built by the last update, or after an exchange the retired one.
    int newFilterCount = 0;
    BaseFilter** newFilters = nullptr;
    // The cascade that was live when the last update ran; never owned here.
    int oldFilterCount = 0;
    BaseFilter** oldFilters = nullptr;
    // T's polynomials as of the last factorisation, zero top coefficients dropped.
    Polynomial* numerator = nullptr;
    Polynomial* denominator = nullptr;
    // association[j]: index of the pole (sorted order) that zero j is paired with; -1 unpaired.
    int* association = nullptr;
    int associationCount = 0;
    // Raised by T after it has recomputed its analogue coefficients; cleared on the audio thread.
    std::atomic<bool> changed{false};
    // 0 pairs zeros and poles of equal kind first (EC), 1 with the first free pole (FF).
    int associationMode = 1;
    // 0 ascending root magnitude, 1 descending, other values keep the root finder's order.
    int sortMode = 0;
    // 2 starts a re-factorised cascade from cleared histories; other values carry the state over.
    int stateMode = 0;

    FilterFactorizer() = default;
    FilterFactorizer(const FilterFactorizer&) = delete;
    FilterFactorizer& operator=(const FilterFactorizer&) = delete;

    ~FilterFactorizer()
    {
        if (newFilters != filters)
            releaseCascade(newFilters, newFilterCount);
        releaseCascade(filters, filterCount);
        for (int s = 0; s < poolSize; ++s)
            delete pool[s];
        delete[] pool;
        delete[] cascadeArrays[0];
        delete[] cascadeArrays[1];
        delete[] association;
        delete[] zeroMarks;
        delete[] poleMarks;
        delete[] sectionMarks;
        delete[] zeroValues;
        delete[] poleValues;
        delete[] zeroList;
        delete[] poleList;
        delete[] rootPairs;
        delete[] rootWork;
        delete[] readNum;
        delete[] readDen;
        delete numerator;
        delete denominator;
    }

    // First factorisation, from T's constructor; sizes everything an update uses for T's order.
    // When the roots cannot be found the cascade is empty and passes the signal unchanged.
    void factorize()
    {
        if (newFilters != filters)
            releaseCascade(newFilters, newFilterCount);
        releaseCascade(filters, filterCount);
        filterCount = newFilterCount = oldFilterCount = 0;
        filters = newFilters = oldFilters = nullptr;
        reserve(static_cast<T&>(*this).order);
        filters = cascadeArrays[0];
        if (!buildCascade(filterCount, filters))
            filterCount = 0;
    }

    // Re-factorisation on the audio thread: builds the new cascade into the spare slot, carries
    // the live cascade's state over (unless stateMode is 2) and records the live cascade in
    // oldFilters. It neither clears `changed` nor touches the live cascade. When the roots
    // cannot be found, or the new cascade would not be finite, the spare slot is made to hold
    // the live cascade itself, so that the exchange keeps it.
    void updateFactorization()
    {
        if (newFilters != filters)
            releaseCascade(newFilters, newFilterCount);
        newFilters = nullptr;
        newFilterCount = 0;

        reserve(static_cast<T&>(*this).order);
        int count = 0;
        BaseFilter** sections = filters == cascadeArrays[0] ? cascadeArrays[1] : cascadeArrays[0];
        if (!buildCascade(count, sections))
        {
            newFilters = filters;
            newFilterCount = filterCount;
            oldFilters = nullptr;
            oldFilterCount = 0;
            return;
        }
        newFilters = sections;
        newFilterCount = count;
        if (stateMode != 2)
            transferState();
        oldFilterCount = filterCount;
        oldFilters = filters;
    }

    // The owner's step before a sample: if `changed` is raised, clear it, re-factorise and make
    // the new cascade live (the retired one goes to the spare slot). The flag is cleared before
    // T's coefficients are read, so a request raised during the update stays raised and is
    // served at the next sample. Returns whether an update ran. Audio thread.
    bool applyPendingUpdate()
    {
        if (!changed.load(std::memory_order_relaxed))
            return false;
        changed.exchange(false, std::memory_order_acquire);
        updateFactorization();
        BaseFilter** live = newFilters;
        const int liveCount = newFilterCount;
        newFilters = oldFilters;
        newFilterCount = oldFilterCount;
        filters = live;
        filterCount = liveCount;
        return true;
    }

    // Copies T's analogue coefficients (T's order + 1 each) and its rate for one factorisation and
    // answers whether it took them. A model whose coefficients are rewritten on another thread
    // than the one that factorises declares its own readAnalogCoefficients of this form, which
    // hides this one: it hands over one consistent set, or answers false and the build keeps
    // the live cascade.
    bool readAnalogCoefficients(double* num, double* den, double& sampleRate)
    {
        T& model = static_cast<T&>(*this);
        for (int k = 0; k <= model.order; ++k)
        {
            num[k] = model.analogNum[k];
            den[k] = model.analogDen[k];
        }
        sampleRate = model.sampleRate;
        return true;
    }

    // Pairs every zero with a pole, taking the first free pole (FF). Roots sorted, each complex
    // root followed by its conjugate.
    void associatePolesAndZerosFF(ComplexNumber** zeros, ComplexNumber** poles, int nZeros, int nPoles)
    {
        Marks marks(this, nZeros, nPoles);
        for (int i = 0; i < nZeros; ++i)
        {
            if (marks.zero[i])
                continue;
            const int k = firstUnmarked(marks.pole, nPoles);
            if (k < 0)
                continue;
            if (isComplex(*zeros[i]))
            {
                if (i + 1 >= nZeros)
                    continue;
                if (isComplex(*poles[k]))
                {
                    if (k + 1 < nPoles)
                        marks.pair(i, k, i + 1, k + 1);
                    continue;
                }
                int j = -1;
                for (int p = 0; p < nPoles && j < 0; ++p)
                    if (p != k && !marks.pole[p] && !isComplex(*poles[p]))
                        j = p;
                if (j >= 0)
                {
                    marks.pair(i, k, i + 1, j);
                    continue;
                }
                int k2 = -1;
                for (int p = 0; p + 1 < nPoles && k2 < 0; ++p)
                    if (!marks.pole[p] && isComplex(*poles[p]))
                        k2 = p;
                if (k2 >= 0)
                    marks.pair(i, k2, i + 1, k2 + 1);
            }
            else
            {
                if (!isComplex(*poles[k]))
                {
                    marks.pair(i, k);
                    continue;
                }
                int j = -1;
                for (int z = 0; z < nZeros && j < 0; ++z)
                    if (z != i && !marks.zero[z] && !isComplex(*zeros[z]))
                        j = z;
                if (j >= 0 && k + 1 < nPoles)
                    marks.pair(i, k, j, k + 1);
            }
        }
        marks.finalPass();
    }

    // Pairs zeros with poles of equal kind where it can (EC).
    void associatePolesAndZerosEC(ComplexNumber** zeros, ComplexNumber** poles, int nZeros, int nPoles)
    {
        Marks marks(this, nZeros, nPoles);
        int j = 0;
        while (j < nZeros)
        {
            if (isComplex(*zeros[j]))
            {
                int f = -1;
                for (int p = 0; p + 1 < nPoles && f < 0; ++p)
                    if (!marks.pole[p] && !marks.pole[p + 1] && isComplex(*poles[p]) == isComplex(*poles[p + 1]))
                        f = p;
                if (f >= 0 && j + 1 < nZeros)
                {
                    marks.pair(j, f, j + 1, f + 1);
                    j += 2;
                }
                else
                    j += 1;
            }
            else if (j + 1 < nZeros)
            {
                int step = 1;
                for (int k = 0; k < nPoles; ++k)
                {
                    if (marks.pole[k])
                        continue;
                    if (!isComplex(*poles[k]))
                    {
                        marks.pair(j, k);
                        break;
                    }
                    if (!isComplex(*zeros[j + 1]) && !marks.zero[j + 1] && k + 1 < nPoles)
                    {
                        marks.pair(j, k, j + 1, k + 1);
                        step = 2;
                        break;
                    }
                }
                j += step;
            }
            else
            {
                for (int k = 0; k < nPoles; ++k)
                    if (!marks.pole[k] && !isComplex(*poles[k]))
                    {
                        marks.pair(j, k);
                        break;
                    }
                j += 1;
            }
        }
        marks.finalPass();
    }

    // Number of sections that createPoleAndZeroPolynomials builds from the same roots.
    int countFiltersNeeded(ComplexNumber** zeros, ComplexNumber** poles, int nZeros, int nPoles)
    {
        return forEachSection(zeros, poles, nZeros, nPoles, [](ComplexNumber* const*, int, ComplexNumber* const*, int) {});
    }

    // Two new arrays of nFilters section polynomials (numerators and monic denominators made
    // from the section's roots), owned by the caller. A pole with no zero gets the numerator 1;
    // zeros that cannot form a real factor of their section are left out. (An update makes the
    // same sections in place, without these arrays.)
    void createPoleAndZeroPolynomials(Polynomial**& numerators, Polynomial**& denominators, ComplexNumber** zeros,
                                      ComplexNumber** poles, int nZeros, int nPoles, int nFilters)
    {
        numerators = new Polynomial*[nFilters > 0 ? nFilters : 0];
        denominators = new Polynomial*[nFilters > 0 ? nFilters : 0];
        int s = 0;
        forEachSection(zeros, poles, nZeros, nPoles,
                       [&](ComplexNumber* const* z, int nz, ComplexNumber* const* p, int np) {
                           if (s >= nFilters)
                               return;
                           numerators[s] = nz > 0 ? polynomialFromRoots(z, nz) : new Polynomial(new double[1]{1.0}, 0, false);
                           denominators[s] = polynomialFromRoots(p, np);
                           ++s;
                       });
        for (; s < nFilters; ++s)
        {
            numerators[s] = new Polynomial(new double[1]{1.0}, 0, false);
            denominators[s] = new Polynomial(new double[2]{1.0, 1.0}, 1, false);
        }
    }

    // A new array of nFilters new sections: a BilinearFilterExtended for a first-degree
    // denominator, a BiquadraticFilter for a second-degree one, with the analogue polynomials
    // copied in from index 0.
    BaseFilter** createFilters(Polynomial** numerators, Polynomial** denominators, int nFilters)
    {
        BaseFilter** sections = new BaseFilter*[nFilters > 0 ? nFilters : 0];
        for (int s = 0; s < nFilters; ++s)
        {
            const Polynomial& den = *denominators[s];
            const Polynomial& num = *numerators[s];
            BaseFilter* section = den.degree >= 2 ? static_cast<BaseFilter*>(new BiquadraticFilter())
                                                  : static_cast<BaseFilter*>(new BilinearFilterExtended());
            for (int k = 0; k <= den.degree && k <= section->order; ++k)
                section->analogDen[k] = den.coeffs[k];
            for (int k = 0; k <= num.degree && k <= section->order; ++k)
                section->analogNum[k] = num.coeffs[k];
            sections[s] = section;
        }
        return sections;
    }

    // Scales each section's numerator by its own gain estimate, spreads the gain that is left
    // over to match T's transfer function over the sections in proportion to their orders, and
    // digitises every section at sampleRate (Hz).
    void normalizeFiltersGain(BaseFilter** sections, int nFilters, double sampleRate)
    {
        double numeratorLeads = 1.0;
        double denominatorLeads = 1.0;
        for (int s = 0; s < nFilters; ++s)
        {
            BaseFilter& section = *sections[s];
            double g = section.getMaxGain();
            // An estimate of 0 (a second-order section with fewer than two zeros) or one that is
            // not finite (a pole at 0) says nothing about the section's size: take the largest
            // finite ratio of its coefficients instead, as a first-order section does.
            if (g == 0.0 || !std::isfinite(g))
                g = coefficientRatioGain(section);
            scaleNumerator(section, 1.0 / g);
            numeratorLeads *= highestNonZero(section.analogNum, section.order);
            denominatorLeads *= section.analogDen[section.order];
        }
        if (nFilters < 1)
            return;

        int totalOrder = 0;
        for (int s = 0; s < nFilters; ++s)
            totalOrder += sections[s]->order;
        double leftOver = 1.0;
        if (numerator != nullptr && denominator != nullptr)
        {
            const double numeratorTop = numerator->coeffs[numerator->degree];
            const double denominatorTop = denominator->coeffs[denominator->degree];
            leftOver = (numeratorTop / numeratorLeads) / (denominatorTop / denominatorLeads);
        }
        // A fractional root of a negative gain is not real: spread its magnitude and let the
        // first section carry the sign.
        const double sign = leftOver < 0.0 ? -1.0 : 1.0;
        leftOver *= sign;
        // The section orders add up to the denominator's degree, so the factors base^order
        // multiply to the whole left-over gain.
        const double base = std::pow(leftOver, 1.0 / totalOrder);
        for (int s = 0; s < nFilters; ++s)
        {
            BaseFilter& section = *sections[s];
            scaleNumerator(section, std::pow(base, section.order) * (s == 0 ? sign : 1.0));
            transformSectionToDigital(section, true, sampleRate);
        }
    }

    // Carries the state of the live cascade (filters) into the new one (newFilters), by
    // transferMemory.
    void transferState() { transferMemory(filters, filterCount, newFilters, newFilterCount); }

    // Carries the memory of the sections oldSections[0 .. nOld) over to newSections[0 .. nNew):
    // equal orders copy histories, two first-order sections merge into a second-order one, and a
    // second-order section splits into two first-order ones, reordering newSections where the
    // walk asks for it. After a reordering the walk starts again from the first section with all
    // marks cleared, so that earlier sections see the new order too. The old sections are only
    // read. Allocates nothing for cascades of up to markedSections sections.
    static void transferMemory(BaseFilter* const* oldSections, int nOld, BaseFilter** newSections, int nNew)
    {
        if (nNew < 1 || nOld < 1)
            return;
        bool oldMarks[markedSections];
        bool newMarks[markedSections];
        bool* oldMark = nOld <= markedSections ? oldMarks : new bool[nOld];
        bool* newMark = nNew <= markedSections ? newMarks : new bool[nNew];
        auto restart = [&]() {
            std::fill(oldMark, oldMark + nOld, false);
            std::fill(newMark, newMark + nNew, false);
        };
        restart();
        int k = 0;
        while (k < nNew)
        {
            const int l = firstUnmarked(oldMark, nOld);
            if (l < 0 || newMark[k])
            {
                ++k;
                continue;
            }
            BaseFilter& section = *newSections[k];
            const BaseFilter& old = *oldSections[l];
            if (section.order == old.order)
            {
                section.copyMemory(old);
                oldMark[l] = newMark[k] = true;
                ++k;
            }
            else if (section.order == 2 && old.order == 1)
            {
                const int m = nextUnmarkedOfOrder(oldSections, oldMark, l, nOld, 1);
                if (m >= 0)
                {
                    const BaseFilter& second = *oldSections[m];
                    section.x[1] = old.x[1];
                    section.x[2] = old.x[2];
                    section.y[1] = second.y[1];
                    section.y[2] = second.y[2];
                    oldMark[l] = oldMark[m] = newMark[k] = true;
                    ++k;
                    continue;
                }
                const int q = nextUnmarkedOfOrder(oldSections, oldMark, l, nOld, 2);
                if (q < 0)
                {
                    ++k;
                    continue;
                }
                section.copyMemory(*oldSections[q]);
                oldMark[q] = newMark[k] = true;
                // Move the second-order section one place later so that the first-order old
                // section can serve the one that follows it. Two second-order sections are not
                // swapped: that would change nothing and never end. Every restart moves a
                // first-order section ahead of a second-order one, so the walk ends.
                if (k + 1 < nNew && newSections[k + 1]->order == 1)
                {
                    swapSections(newSections, newMark, k, k + 1);
                    restart();
                    k = 0;
                    continue;
                }
                ++k;
            }
            else if (section.order == 1 && old.order == 2)
            {
                const int m = nextUnmarkedOfOrder(newSections, newMark, k, nNew, 1);
                if (m < 0)
                {
                    ++k;
                    continue;
                }
                splitState(section, *newSections[m], old);
                oldMark[l] = newMark[k] = newMark[m] = true;
                if (m == k + 1)
                {
                    ++k;
                    continue;
                }
                // The second half must follow the first directly: it moves ahead of the
                // second-order sections between them.
                for (int p = m; p > k + 1; --p)
                    swapSections(newSections, newMark, p - 1, p);
                restart();
                k = 0;
            }
            else
                ++k;
        }
        if (oldMark != oldMarks)
            delete[] oldMark;
        if (newMark != newMarks)
            delete[] newMark;
    }

    // Sections transferMemory marks without allocating.
    static constexpr int markedSections = 32;

private:
    // Pairing marks, one per zero and one per pole, and the pairing's final pass.
    struct Marks
    {
        FilterFactorizer* owner;
        int nZeros;
        int nPoles;
        bool* zero;
        bool* pole;

        // The marks and the pairing live in the owner's arrays, grown only past their size.
        Marks(FilterFactorizer* factorizer, int zeroCount, int poleCount)
            : owner(factorizer), nZeros(zeroCount > 0 ? zeroCount : 0), nPoles(poleCount > 0 ? poleCount : 0),
              zero(ensure(owner->zeroMarks, owner->zeroMarkCapacity, nZeros)),
              pole(ensure(owner->poleMarks, owner->poleMarkCapacity, nPoles))
        {
            std::fill(zero, zero + nZeros, false);
            std::fill(pole, pole + nPoles, false);
            ensure(owner->association, owner->associationCapacity, nZeros);
            owner->associationCount = nZeros;
            for (int j = 0; j < nZeros; ++j)
                owner->association[j] = -1;
        }

        Marks(const Marks&) = delete;
        Marks& operator=(const Marks&) = delete;

        void pair(int z, int p)
        {
            owner->association[z] = p;
            zero[z] = pole[p] = true;
        }

        void pair(int z1, int p1, int z2, int p2)
        {
            pair(z1, p1);
            pair(z2, p2);
        }

        // Every zero still unpaired takes the lowest free pole of any kind, if one is left.
        void finalPass()
        {
            for (int z = 0; z < nZeros; ++z)
            {
                if (zero[z])
                    continue;
                const int p = firstUnmarked(pole, nPoles);
                if (p >= 0)
                    pair(z, p);
            }
        }
    };

    static bool isComplex(const ComplexNumber& z) { return z.im != 0.0; }

    static bool isConjugate(const ComplexNumber& z, const ComplexNumber& w) { return z.re == w.re && z.im == -w.im; }

    static int firstUnmarked(const bool* marks, int count)
    {
        for (int i = 0; i < count; ++i)
            if (!marks[i])
                return i;
        return -1;
    }

    static int nextUnmarkedOfOrder(BaseFilter* const* sections, const bool* marks, int after, int count, int order)
    {
        for (int i = after + 1; i < count; ++i)
            if (!marks[i] && sections[i]->order == order)
                return i;
        return -1;
    }

    static void swapSections(BaseFilter** sections, bool* newMark, int i, int j)
    {
        BaseFilter* section = sections[i];
        sections[i] = sections[j];
        sections[j] = section;
        const bool mark = newMark[i];
        newMark[i] = newMark[j];
        newMark[j] = mark;
    }

    // The internal signal u between the first-order sections K and M is solved from both
    // recursions so that K followed by M continues as the second-order section O would.
    static void splitState(BaseFilter& K, BaseFilter& M, const BaseFilter& O)
    {
        const double x1 = O.x[1], x2 = O.x[2], y1 = O.y[1], y2 = O.y[2];
        const double aK1 = K.a[1], bK0 = K.b[0], bK1 = K.b[1];
        const double aM1 = M.a[1], bM0 = M.b[0], bM1 = M.b[1];
        const double den = bM0 * aK1 - bM1;
        const double u2 = (bM0 * bK0 * x1 + bM0 * bK1 * x2 - y1 - aM1 * y2) / den;
        const double u1 = (bK0 * bM1 * x1 + bK1 * bM1 * x2 - aK1 * y1 - aK1 * aM1 * y2) / (bM1 - bM0 * aK1);
        // A zero of M on the pole of K hides u from the output: there is nothing to solve, and
        // the nearly singular case would only blow the histories up.
        const bool singular = std::fabs(den) <= 1e-12 * (std::fabs(bM0 * aK1) + std::fabs(bM1));
        if (singular || !std::isfinite(u1) || !std::isfinite(u2))
        {
            K.resetMemory();
            M.resetMemory();
            return;
        }
        K.x[1] = x1;
        K.x[2] = x2;
        K.y[1] = u1;
        K.y[2] = u2;
        M.x[1] = u1;
        M.x[2] = u2;
        M.y[1] = y1;
        M.y[2] = y2;
    }

    static void scaleNumerator(BaseFilter& section, double factor)
    {
        for (int k = 0; k <= section.order; ++k)
            section.analogNum[k] *= factor;
    }

    static double coefficientRatioGain(const BaseFilter& section)
    {
        double largest = 0.0;
        for (int k = 0; k <= section.order; ++k)
        {
            const double r = std::fabs(section.analogNum[k] / section.analogDen[k]);
            if (std::isfinite(r) && r > largest)
                largest = r;
        }
        return largest > 0.0 ? largest : 1.0;
    }

    static double highestNonZero(const double* coefficients, int order)
    {
        for (int k = order; k >= 0; --k)
            if (coefficients[k] != 0.0)
                return coefficients[k];
        return 1.0;
    }

    // Lets a cascade go: its sections from the pool stay there and its array, if it is one of
    // the two cascade arrays, stays too; a cascade put in place from outside is deleted.
    void releaseCascade(BaseFilter**& sections, int& count)
    {
        if (sections != nullptr)
            for (int s = 0; s < count; ++s)
                if (!inPool(sections[s]))
                    delete sections[s];
        if (sections != cascadeArrays[0] && sections != cascadeArrays[1])
            delete[] sections;
        sections = nullptr;
        count = 0;
    }

    bool inPool(const BaseFilter* section) const
    {
        for (int s = 0; s < poolSize; ++s)
            if (pool[s] == section)
                return true;
        return false;
    }

    // Makes `array` hold at least `needed` entries (keeping none of its values) and returns it.
    template <typename V>
    static V* ensure(V*& array, int& capacity, int needed)
    {
        if (capacity < needed)
        {
            delete[] array;
            array = new V[needed];
            capacity = needed;
        }
        return array;
    }

    // Sizes everything an update of a model of the given order uses (see the top of this file).
    void reserve(int order)
    {
        if (order < 1)
            order = 1;
        if (order <= reservedOrder)
            return;
        if (numerator == nullptr)
            numerator = new Polynomial();
        if (denominator == nullptr)
            denominator = new Polynomial();
        ensure(readNum, readNumCapacity, order + 1);
        ensure(readDen, readDenCapacity, order + 1);
        for (int k = 0; k <= order; ++k)
            readNum[k] = readDen[k] = 0.0;
        // assign makes room for the whole given degree.
        numerator->assign(readNum, order);
        denominator->assign(readDen, order);
        ensure(zeroValues, zeroValueCapacity, order);
        ensure(poleValues, poleValueCapacity, order);
        ensure(zeroList, zeroListCapacity, order);
        ensure(poleList, poleListCapacity, order);
        ensure(rootPairs, rootPairCapacity, 2 * order);
        ensure(rootWork, rootWorkCapacity, rootFinderWorkSize(order));
        ensure(association, associationCapacity, order);
        ensure(zeroMarks, zeroMarkCapacity, order);
        ensure(poleMarks, poleMarkCapacity, order);
        ensure(sectionMarks, sectionMarkCapacity, order);

        // A cascade has at most one section per pole: up to `order` sections, up to order / 2
        // of them second-order ones. The pool serves the live cascade and the one being built.
        for (int a = 0; a < 2; ++a)
        {
            BaseFilter** grown = new BaseFilter*[order];
            for (int s = 0; s < order; ++s)
                grown[s] = nullptr;
            // An array in use keeps its entries.
            if (cascadeArrays[a] != nullptr)
            {
                const int used =
                    cascadeArrays[a] == filters ? filterCount : (cascadeArrays[a] == newFilters ? newFilterCount : 0);
                for (int s = 0; s < used && s < order; ++s)
                    grown[s] = cascadeArrays[a][s];
                if (filters == cascadeArrays[a])
                    filters = grown;
                if (newFilters == cascadeArrays[a])
                    newFilters = grown;
                if (oldFilters == cascadeArrays[a])
                    oldFilters = grown;
                delete[] cascadeArrays[a];
            }
            cascadeArrays[a] = grown;
        }
        int firstOrder = 0;
        int secondOrder = 0;
        for (int s = 0; s < poolSize; ++s)
            (pool[s]->order == 1 ? firstOrder : secondOrder) += 1;
        const int wanted = poolSize + (2 * order - firstOrder) + (2 * (order / 2) - secondOrder);
        BaseFilter** grownPool = new BaseFilter*[wanted];
        for (int s = 0; s < poolSize; ++s)
            grownPool[s] = pool[s];
        delete[] pool;
        pool = grownPool;
        for (; firstOrder < 2 * order; ++firstOrder)
            pool[poolSize++] = new BilinearFilterExtended();
        for (; secondOrder < 2 * (order / 2); ++secondOrder)
            pool[poolSize++] = new BiquadraticFilter();
        reservedOrder = order;
    }

    // A section of the given order (1 or 2) that neither the live cascade nor the first `taken`
    // sections of the cascade being built hold, cleared as a new one.
    BaseFilter* takeSection(int order, BaseFilter* const* building, int taken)
    {
        for (int s = 0; s < poolSize; ++s)
        {
            BaseFilter* section = pool[s];
            if (section->order != order || holds(filters, filterCount, section) || holds(building, taken, section))
                continue;
            section->clearCoefficients();
            section->resetMemory();
            return section;
        }
        // Only a cascade longer than the order reserved for gets here.
        BaseFilter** grownPool = new BaseFilter*[poolSize + 1];
        for (int s = 0; s < poolSize; ++s)
            grownPool[s] = pool[s];
        delete[] pool;
        pool = grownPool;
        pool[poolSize] = order >= 2 ? static_cast<BaseFilter*>(new BiquadraticFilter())
                                    : static_cast<BaseFilter*>(new BilinearFilterExtended());
        return pool[poolSize++];
    }

    static bool holds(BaseFilter* const* sections, int count, const BaseFilter* section)
    {
        if (sections == nullptr)
            return false;
        for (int s = 0; s < count; ++s)
            if (sections[s] == section)
                return true;
        return false;
    }

    static bool allFinite(ComplexNumber* const* roots, int count)
    {
        for (int n = 0; n < count; ++n)
            if (!std::isfinite(roots[n]->re) || !std::isfinite(roots[n]->im))
                return false;
        return true;
    }

    static bool allFinite(BaseFilter* const* sections, int count)
    {
        for (int s = 0; s < count; ++s)
            for (int k = 0; k <= sections[s]->order; ++k)
                if (!std::isfinite(sections[s]->a[k]) || !std::isfinite(sections[s]->b[k]))
                    return false;
        return true;
    }

    int zeroPairedWith(int pole, int nZeros) const
    {
        for (int j = 0; j < nZeros && j < associationCount; ++j)
            if (association[j] == pole)
                return j;
        return -1;
    }

    // The conjugate of a complex zero: the root finder puts it right next to it.
    static int conjugatePartner(ComplexNumber* const* zeros, int nZeros, int j)
    {
        if (j + 1 < nZeros && isConjugate(*zeros[j], *zeros[j + 1]))
            return j + 1;
        if (j > 0 && isConjugate(*zeros[j], *zeros[j - 1]))
            return j - 1;
        for (int p = nZeros - 1; p >= 0; --p)
            if (p != j && isConjugate(*zeros[j], *zeros[p]))
                return p;
        return -1;
    }

    // Walks the poles in order and hands each section's zeros and poles to visit(zeros, nz,
    // poles, np); returns the number of sections. One walk serves both the count and the
    // construction, so they always agree.
    template <class Visit>
    int forEachSection(ComplexNumber** zeros, ComplexNumber** poles, int nZeros, int nPoles, Visit visit)
    {
        if (nPoles < 1)
            return 0;
        bool* marked = ensure(sectionMarks, sectionMarkCapacity, nPoles);
        std::fill(marked, marked + nPoles, false);
        int sections = 0;
        for (int i = 0; i < nPoles; ++i)
        {
            if (marked[i])
                continue;
            marked[i] = true;
            ComplexNumber* sectionPoles[2] = {poles[i], nullptr};
            ComplexNumber* sectionZeros[2] = {nullptr, nullptr};
            int np = 1;
            int nz = 0;
            ComplexNumber conjugate{poles[i]->re, -poles[i]->im};
            const int j = zeroPairedWith(i, nZeros);
            if (isComplex(*poles[i]))
            {
                int second = -1;
                if (i + 1 < nPoles && !marked[i + 1] && isConjugate(*poles[i], *poles[i + 1]))
                {
                    second = i + 1;
                    marked[second] = true;
                    sectionPoles[1] = poles[second];
                }
                else
                    sectionPoles[1] = &conjugate;
                np = 2;
                if (j >= 0)
                {
                    sectionZeros[nz++] = zeros[j];
                    const int k = second >= 0 ? zeroPairedWith(second, nZeros) : -1;
                    if (k >= 0)
                        sectionZeros[nz++] = zeros[k];
                }
            }
            else if (j >= 0 && !isComplex(*zeros[j]))
                sectionZeros[nz++] = zeros[j];
            else if (j >= 0)
            {
                const int p = conjugatePartner(zeros, nZeros, j);
                const int q = p >= 0 && p < associationCount ? association[p] : -1;
                if (q >= 0 && q < nPoles && !marked[q] && !isComplex(*poles[q]))
                {
                    marked[q] = true;
                    sectionPoles[np++] = poles[q];
                    sectionZeros[nz++] = zeros[j];
                    sectionZeros[nz++] = zeros[p];
                }
            }
            keepRealFactor(sectionZeros, nz);
            visit(sectionZeros, nz, sectionPoles, np);
            ++sections;
        }
        return sections;
    }

    // Leaves only zeros whose product is a real polynomial: real zeros, and complex zeros
    // together with their conjugate.
    static void keepRealFactor(ComplexNumber** zeros, int& count)
    {
        if (count == 2 && isComplex(*zeros[0]) && isComplex(*zeros[1]) && isConjugate(*zeros[0], *zeros[1]))
            return;
        int kept = 0;
        for (int n = 0; n < count; ++n)
            if (!isComplex(*zeros[n]))
                zeros[kept++] = zeros[n];
        count = kept;
    }

    // The roots of a polynomial of the given degree into values and their list (in the finder's
    // order, widened from its floats as findRootsAsComplexNumbers widens them); returns the
    // finder's result.
    int findRootsInPlace(const Polynomial& p, ComplexNumber* values, ComplexNumber** list)
    {
        if (p.degree < 1)
            return 0;
        float* pairs = rootPairs;
        const int found = findPolynomialRoots(p.coeffs, pairs, p.degree, rootWork);
        for (int n = 0; n < p.degree; ++n)
        {
            values[n] = ComplexNumber{pairs[2 * n], pairs[2 * n + 1]};
            list[n] = &values[n];
        }
        return found;
    }

    // Polynomials, roots, pairing, sections and gain from T's current coefficients, the sections
    // taken from the pool into `sections` (room for T's order). Returns false, with count 0, when
    // T hands over no coefficients, a root search fails or the result would not be finite.
    bool buildCascade(int& count, BaseFilter** sections)
    {
        T& model = static_cast<T&>(*this);
        const int order = model.order;
        count = 0;
        double sampleRate = 0.0;
        if (!model.readAnalogCoefficients(readNum, readDen, sampleRate))
            return false;
        numerator->assign(readNum, order);
        denominator->assign(readDen, order);

        const int zerosFound = findRootsInPlace(*numerator, zeroValues, zeroList);
        const int polesFound = findRootsInPlace(*denominator, poleValues, poleList);
        ComplexNumber** zeros = zeroList;
        ComplexNumber** poles = poleList;
        const int nZeros = numerator->degree;
        const int nPoles = denominator->degree;
        if (zerosFound < 0 || polesFound < 0 || !allFinite(zeros, nZeros) || !allFinite(poles, nPoles))
            return false;
        if (sortMode == 0 || sortMode == 1)
        {
            sortRootsByMagnitude(zeros, nZeros, sortMode == 0);
            sortRootsByMagnitude(poles, nPoles, sortMode == 0);
        }
        if (associationMode == 0)
            associatePolesAndZerosEC(zeros, poles, nZeros, nPoles);
        else
            associatePolesAndZerosFF(zeros, poles, nZeros, nPoles);
        // The sections createPoleAndZeroPolynomials and createFilters would make, made in place: a
        // pole with no zero gets the numerator 1, and each polynomial is copied up to its degree.
        forEachSection(zeros, poles, nZeros, nPoles,
                       [&](ComplexNumber* const* z, int nz, ComplexNumber* const* p, int np) {
                           double num[3] = {1.0, 0.0, 0.0};
                           double den[3];
                           const int numDegree = nz > 0 ? sectionPolynomialFromRoots(z, nz, num) : 0;
                           const int denDegree = sectionPolynomialFromRoots(p, np, den);
                           BaseFilter* section = takeSection(denDegree >= 2 ? 2 : 1, sections, count);
                           for (int k = 0; k <= denDegree && k <= section->order; ++k)
                               section->analogDen[k] = den[k];
                           for (int k = 0; k <= numDegree && k <= section->order; ++k)
                               section->analogNum[k] = num[k];
                           sections[count++] = section;
                       });
        normalizeFiltersGain(sections, count, sampleRate);
        if (!allFinite(sections, count))
        {
            count = 0;
            return false;
        }
        return true;
    }

    // Everything an update uses, sized by reserve.
    int reservedOrder = 0;
    BaseFilter** pool = nullptr;
    int poolSize = 0;
    BaseFilter** cascadeArrays[2] = {nullptr, nullptr};
    double* readNum = nullptr;
    double* readDen = nullptr;
    ComplexNumber* zeroValues = nullptr;
    ComplexNumber* poleValues = nullptr;
    ComplexNumber** zeroList = nullptr;
    ComplexNumber** poleList = nullptr;
    float* rootPairs = nullptr;
    double* rootWork = nullptr;
    bool* zeroMarks = nullptr;
    bool* poleMarks = nullptr;
    bool* sectionMarks = nullptr;
    int readNumCapacity = 0;
    int readDenCapacity = 0;
    int zeroValueCapacity = 0;
    int poleValueCapacity = 0;
    int zeroListCapacity = 0;
    int poleListCapacity = 0;
    int rootPairCapacity = 0;
    int rootWorkCapacity = 0;
    int associationCapacity = 0;
    int zeroMarkCapacity = 0;
    int poleMarkCapacity = 0;
    int sectionMarkCapacity = 0;
};

#endif
