#ifndef POWERAMP_FILTERS_FILTERFACTORIZER_H
#define POWERAMP_FILTERS_FILTERFACTORIZER_H

#include "poweramp/filters/ArrayUtils.h"
#include "poweramp/filters/FilterSections.h"
#include "poweramp/filters/Polynomial.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

// The power amplifier's revision of the pole-zero factorizer: realises a circuit model's analogue
// transfer function as a cascade of first- and second-order digital sections and runs that cascade
// itself, block by block. T derives from FilterWrapper<N, M> and from FilterFactorizer<T>; the
// factorizer reads T's order, analogNum, analogDen (ascending powers of s) and sampleRate (Hz).
//
// Protocol: T's constructor computes its coefficients and calls factorize(). T's setters (any
// thread) recompute the coefficients and then raise `changed`. The owner runs every block through
// processAsCascade on the audio thread; a raised `changed` is served at the start of the next
// block: the flag is cleared, the cascade rebuilt from T's coefficients with the live cascade's
// state carried over, and the new cascade made live. When the rebuild moves a root far (by
// jumpThreshold rad/s or more) or pairs zeros and poles differently, that block fades from the old
// cascade to the new one. Optionally every section is corrected for the warping of the bilinear
// transform before it is digitised.
//
// Memory: an update runs on the audio thread and allocates nothing. The first factorisation sizes
// everything for T's order N: the polynomials, the root lists and the root search's space, the
// pairing with the previous one and the marks, the root magnitudes, two cascade arrays of N
// entries (the live cascade and the one being built, which alternate) and a pool of sections of
// both kinds for two cascades. A cascade takes free sections from the pool (cleared as new ones)
// and leaves them there. A cascade put into filters or newFilters from outside is owned as
// before: released when it leaves the spare slot or the factorizer goes.
//
// This class shares its name with src/filters/FilterFactorizer.h: a program carries one of the two.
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
    // The cascade that was live before the last update; never owned here. A fade runs it.
    int oldFilterCount = 0;
    BaseFilter** oldFilters = nullptr;
    // T's polynomials as of the last factorisation, zero top coefficients dropped.
    Polynomial* numerator = nullptr;
    Polynomial* denominator = nullptr;
    // association[j]: index of the pole (sorted order) that zero j is paired with; -1 unpaired.
    int* association = nullptr;
    int associationCount = 0;
    // The pairing of the factorisation before the last one.
    int* previousAssociation = nullptr;
    int previousAssociationCount = 0;
    // |root| of every zero and pole (sorted order) as of the last factorisation, rad/s.
    double* zeroMagnitudes = nullptr;
    double* poleMagnitudes = nullptr;
    // Raised by T after it has recomputed its analogue coefficients; cleared on the audio thread.
    std::atomic<bool> changed{false};
    // Raised by an update whose new cascade is to be faded in; cleared by processAsCascade.
    bool crossfadePending = false;
    // 0 pairs zeros and poles of equal kind first (EC), 1 with the first free pole (FF).
    int associationMode;
    // 0 ascending root magnitude, 1 descending, other values keep the root finder's order.
    int sortMode;
    // 2 starts a re-factorised cascade from cleared histories; other values carry the state over,
    // and 3 clears it again when the new cascade is faded in.
    int stateMode;
    // 0 no fade, 2 a curved fade, other values a linear fade.
    int crossfadeMode;
    // A root whose magnitude moves by at least this much (rad/s) makes an update fade.
    double jumpThreshold;
    // Sections are corrected for the warping of the bilinear transform before it.
    bool dewarp;
    // Entries of zeroMagnitudes and poleMagnitudes.
    int zeroMagnitudeCount = 0;
    int poleMagnitudeCount = 0;

    FilterFactorizer(int association, int sort, int state, int crossfade, double threshold, bool dewarpSections)
        : associationMode(association), sortMode(sort), stateMode(state), crossfadeMode(crossfade),
          jumpThreshold(threshold), dewarp(dewarpSections)
    {
    }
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
        delete[] previousAssociation;
        delete[] zeroMagnitudes;
        delete[] poleMagnitudes;
        delete[] zeroMarks;
        delete[] poleMarks;
        delete[] sectionMarks;
        delete[] oldMarks;
        delete[] newMarks;
        delete[] zeroValues;
        delete[] poleValues;
        delete[] rootPairs;
        delete[] rootWork;
        delete[] readNum;
        delete[] readDen;
        delete numerator;
        delete denominator;
    }

    // First factorisation, from T's constructor. When the roots cannot be found, or the cascade
    // would not be finite, the cascade is empty and passes the signal unchanged.
    void factorize()
    {
        if (newFilters != filters)
            releaseCascade(newFilters, newFilterCount);
        releaseCascade(filters, filterCount);
        filterCount = newFilterCount = oldFilterCount = 0;
        filters = newFilters = oldFilters = nullptr;
        associationCount = previousAssociationCount = 0;
        zeroMagnitudeCount = poleMagnitudeCount = 0;
        reserve(static_cast<T&>(*this).order);
        filters = cascadeArrays[0];
        if (!buildCascade(filterCount, filters, false))
            filterCount = 0;
    }

    // Re-factorisation on the audio thread: builds the new cascade into the spare slot, raises
    // crossfadePending when a root moved by jumpThreshold or more or the pairing changed, carries
    // the live cascade's state over (unless stateMode is 2) and records the live cascade in
    // oldFilters. It neither clears `changed` nor touches the live cascade. When the roots cannot
    // be found, or the new cascade would not be finite, the spare slot is made to hold the live
    // cascade itself (no fade), so that the exchange keeps it.
    void updateFactorization()
    {
        if (newFilters != filters)
            releaseCascade(newFilters, newFilterCount);
        newFilters = nullptr;
        newFilterCount = 0;

        reserve(static_cast<T&>(*this).order);
        int count = 0;
        BaseFilter** sections = filters == cascadeArrays[0] ? cascadeArrays[1] : cascadeArrays[0];
        if (!buildCascade(count, sections, true))
        {
            crossfadePending = false;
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

    // Runs n samples through the cascade (in and out may be the same buffer); the only way the
    // owner runs it. A pending change is served first: update, exchange, and a fade over this
    // block when the update asked for one. Audio thread; allocates nothing.
    void processAsCascade(const double* in, double* out, int n)
    {
        if (n < 0)
            n = 0;
        if (!changed.load(std::memory_order_relaxed))
        {
            runBlock(filters, filterCount, in, out, n);
            return;
        }
        // Cleared before T's coefficients are read: a request raised during the update stays
        // raised and is served at the next block.
        changed.exchange(false, std::memory_order_acquire);
        updateFactorization();
        BaseFilter** live = newFilters;
        const int liveCount = newFilterCount;
        newFilters = oldFilters;
        newFilterCount = oldFilterCount;
        filters = live;
        filterCount = liveCount;

        const bool fade = crossfadePending && crossfadeMode != 0 && oldFilters != nullptr && oldFilters != filters;
        crossfadePending = false;
        if (!fade)
        {
            runBlock(filters, filterCount, in, out, n);
            return;
        }
        if (stateMode == 3)
            for (int s = 0; s < filterCount; ++s)
                filters[s]->resetMemory();
        // The block's first sample is the old cascade's alone; the new one's weight grows by 1/n
        // per sample (curved: s / (9 - 8 s), 0.1 at half the block).
        const double increment = n > 0 ? 1.0 / static_cast<double>(n) : 0.0;
        double s = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double fresh = runSample(filters, filterCount, in[i]);
            const double retired = runSample(oldFilters, oldFilterCount, in[i]);
            const double w = crossfadeMode == 2 ? s / (9.0 - 8.0 * s) : s;
            out[i] = (1.0 - w) * retired + w * fresh;
            s += increment;
        }
    }

    // Pairs every zero with a pole, taking the first free pole (FF). Roots sorted, each complex
    // root followed by its conjugate.
    void associatePolesAndZerosFF(ComplexNumber* zeros, ComplexNumber* poles, int nZeros, int nPoles)
    {
        Marks marks(this, nZeros, nPoles);
        for (int i = 0; i < nZeros; ++i)
        {
            if (marks.zero[i])
                continue;
            const int k = firstUnmarked(marks.pole, nPoles);
            if (k < 0)
                continue;
            if (isComplex(zeros[i]))
            {
                if (i + 1 >= nZeros)
                    continue;
                if (isComplex(poles[k]))
                {
                    if (k + 1 < nPoles)
                        marks.pair(i, k, i + 1, k + 1);
                    continue;
                }
                int j = -1;
                for (int p = 0; p < nPoles && j < 0; ++p)
                    if (p != k && !marks.pole[p] && !isComplex(poles[p]))
                        j = p;
                if (j >= 0)
                {
                    marks.pair(i, k, i + 1, j);
                    continue;
                }
                int k2 = -1;
                for (int p = 0; p + 1 < nPoles && k2 < 0; ++p)
                    if (!marks.pole[p] && isComplex(poles[p]))
                        k2 = p;
                if (k2 >= 0)
                    marks.pair(i, k2, i + 1, k2 + 1);
            }
            else
            {
                if (!isComplex(poles[k]))
                {
                    marks.pair(i, k);
                    continue;
                }
                int j = -1;
                for (int z = 0; z < nZeros && j < 0; ++z)
                    if (z != i && !marks.zero[z] && !isComplex(zeros[z]))
                        j = z;
                if (j >= 0 && k + 1 < nPoles)
                    marks.pair(i, k, j, k + 1);
            }
        }
        marks.finalPass();
    }

    // Pairs zeros with poles of equal kind where it can (EC).
    void associatePolesAndZerosEC(ComplexNumber* zeros, ComplexNumber* poles, int nZeros, int nPoles)
    {
        Marks marks(this, nZeros, nPoles);
        int j = 0;
        while (j < nZeros)
        {
            if (isComplex(zeros[j]))
            {
                int f = -1;
                for (int p = 0; p + 1 < nPoles && f < 0; ++p)
                    if (!marks.pole[p] && !marks.pole[p + 1] && isComplex(poles[p]) == isComplex(poles[p + 1]))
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
                    if (!isComplex(poles[k]))
                    {
                        marks.pair(j, k);
                        break;
                    }
                    if (!isComplex(zeros[j + 1]) && !marks.zero[j + 1] && k + 1 < nPoles)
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
                    if (!marks.pole[k] && !isComplex(poles[k]))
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
    int countFiltersNeeded(ComplexNumber* zeros, ComplexNumber* poles, int nZeros, int nPoles)
    {
        return forEachSection(zeros, poles, nZeros, nPoles, [](const ComplexNumber*, int, const ComplexNumber*, int) {});
    }

    // Fills two arrays of nFilters section polynomials that the caller created (numerators, and
    // monic denominators made from the section's roots). A pole with no zero gets the numerator 1;
    // zeros that cannot form a real factor of their section are left out. (An update makes the
    // same sections in place, without these arrays.)
    void createPoleAndZeroPolynomials(Polynomial* numerators, Polynomial* denominators, ComplexNumber* zeros,
                                      ComplexNumber* poles, int nZeros, int nPoles, int nFilters)
    {
        int s = 0;
        forEachSection(zeros, poles, nZeros, nPoles,
                       [&](const ComplexNumber* z, int nz, const ComplexNumber* p, int np) {
                           if (s >= nFilters)
                               return;
                           if (nz > 0)
                               takeFrom(numerators[s], polynomialFromRoots(z, nz));
                           else
                               numerators[s].setCoeffs(new double[1]{1.0}, 0, false);
                           takeFrom(denominators[s], polynomialFromRoots(p, np));
                           ++s;
                       });
        for (; s < nFilters; ++s)
        {
            numerators[s].setCoeffs(new double[1]{1.0}, 0, false);
            denominators[s].setCoeffs(new double[2]{1.0, 1.0}, 1, false);
        }
    }

    // A new array of nFilters new sections: a BilinearFilterExtended for a first-degree
    // denominator, a BiquadraticFilter for a second-degree one, both keeping two past samples, with
    // the analogue polynomials copied in from index 0.
    BaseFilter** createFilters(Polynomial* numerators, Polynomial* denominators, int nFilters)
    {
        BaseFilter** sections = new BaseFilter*[nFilters > 0 ? nFilters : 0];
        for (int s = 0; s < nFilters; ++s)
        {
            const Polynomial& den = denominators[s];
            const Polynomial& num = numerators[s];
            BaseFilter* section = den.degree >= 2 ? static_cast<BaseFilter*>(new BiquadraticFilter(2))
                                                  : static_cast<BaseFilter*>(new BilinearFilterExtended(2));
            for (int k = 0; k <= den.degree && k <= section->order; ++k)
                section->analogDen[k] = den.coeffs[k];
            for (int k = 0; k <= num.degree && k <= section->order; ++k)
                section->analogNum[k] = num.coeffs[k];
            sections[s] = section;
        }
        return sections;
    }

    // Scales each section's numerator by its own gain estimate, spreads the gain that is left over
    // to match T's transfer function over the sections in proportion to their orders, and
    // digitises every section at T's sample rate (dewarped first when `dewarp` is set).
    void normalizeFiltersGain(BaseFilter** sections, int nFilters)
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
        // A fractional root of a negative gain is not real: spread its magnitude and let the first
        // section carry the sign.
        const double sign = leftOver < 0.0 ? -1.0 : 1.0;
        leftOver *= sign;
        // The section orders add up to the denominator's degree, so the factors base^order multiply
        // to the whole left-over gain.
        const double base = std::pow(leftOver, 1.0 / totalOrder);
        const double sampleRate = static_cast<T&>(*this).sampleRate;
        for (int s = 0; s < nFilters; ++s)
        {
            BaseFilter& section = *sections[s];
            scaleNumerator(section, std::pow(base, section.order) * (s == 0 ? sign : 1.0));
            transformSectionToDigital(section, true, dewarp, sampleRate);
        }
    }

    // Carries the state of the live cascade (filters) into the new one (newFilters): equal orders
    // copy histories, two first-order sections merge into a second-order one, and a second-order
    // section splits into two first-order ones, reordering the new cascade where the walk asks for
    // it. After a reordering the walk starts again from the first section with all marks cleared,
    // so that earlier sections see the new order too.
    void transferState()
    {
        const int nOld = filterCount;
        const int nNew = newFilterCount;
        if (nNew < 1 || nOld < 1)
            return;
        bool* oldMark = ensure(oldMarks, oldMarkCapacity, nOld);
        bool* newMark = ensure(newMarks, newMarkCapacity, nNew);
        std::fill(oldMark, oldMark + nOld, false);
        std::fill(newMark, newMark + nNew, false);
        auto restart = [&]() {
            std::fill(oldMark, oldMark + nOld, false);
            std::fill(newMark, newMark + nNew, false);
        };
        int k = 0;
        while (k < nNew)
        {
            const int l = firstUnmarked(oldMark, nOld);
            if (l < 0 || newMark[k])
            {
                ++k;
                continue;
            }
            BaseFilter& section = *newFilters[k];
            const BaseFilter& old = *filters[l];
            if (section.order == old.order)
            {
                section.copyMemory(old);
                oldMark[l] = newMark[k] = true;
                ++k;
            }
            else if (section.order == 2 && old.order == 1)
            {
                const int m = nextUnmarkedOfOrder(filters, oldMark, l, nOld, 1);
                if (m >= 0)
                {
                    const BaseFilter& second = *filters[m];
                    section.x[1] = old.x[1];
                    section.x[2] = old.x[2];
                    section.y[1] = second.y[1];
                    section.y[2] = second.y[2];
                    oldMark[l] = oldMark[m] = newMark[k] = true;
                    ++k;
                    continue;
                }
                const int q = nextUnmarkedOfOrder(filters, oldMark, l, nOld, 2);
                if (q < 0)
                {
                    ++k;
                    continue;
                }
                section.copyMemory(*filters[q]);
                oldMark[q] = newMark[k] = true;
                // Move the second-order section one place later so that the first-order old
                // section can serve the one that follows it. Two second-order sections are not
                // swapped: that would change nothing and never end. Every restart moves a
                // first-order section ahead of a second-order one, so the walk ends.
                if (k + 1 < nNew && newFilters[k + 1]->order == 1)
                {
                    swapSections(newMark, k, k + 1);
                    restart();
                    k = 0;
                    continue;
                }
                ++k;
            }
            else if (section.order == 1 && old.order == 2)
            {
                const int m = nextUnmarkedOfOrder(newFilters, newMark, k, nNew, 1);
                if (m < 0)
                {
                    ++k;
                    continue;
                }
                splitState(section, *newFilters[m], old);
                oldMark[l] = newMark[k] = newMark[m] = true;
                if (m == k + 1)
                {
                    ++k;
                    continue;
                }
                // The second half must follow the first directly: it moves ahead of the
                // second-order sections between them.
                for (int p = m; p > k + 1; --p)
                    swapSections(newMark, p - 1, p);
                restart();
                k = 0;
            }
            else
                ++k;
        }
    }

private:
    // Pairing marks, one per zero and one per pole, and the pairing's final pass. Starting a
    // pairing keeps the last one as the previous pairing.
    struct Marks
    {
        FilterFactorizer* owner;
        int nZeros;
        int nPoles;
        bool* zero;
        bool* pole;

        // The marks and both pairings live in the owner's arrays, grown only past their size:
        // the current pairing's array becomes the previous one's and the other is written anew.
        Marks(FilterFactorizer* factorizer, int zeroCount, int poleCount)
            : owner(factorizer), nZeros(zeroCount > 0 ? zeroCount : 0), nPoles(poleCount > 0 ? poleCount : 0),
              zero(ensure(owner->zeroMarks, owner->zeroMarkCapacity, nZeros)),
              pole(ensure(owner->poleMarks, owner->poleMarkCapacity, nPoles))
        {
            std::fill(zero, zero + nZeros, false);
            std::fill(pole, pole + nPoles, false);
            std::swap(owner->previousAssociation, owner->association);
            std::swap(owner->previousAssociationCapacity, owner->associationCapacity);
            owner->previousAssociationCount = owner->associationCount;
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

    static double magnitudeOf(const ComplexNumber& z) { return std::sqrt(z.re * z.re + z.im * z.im); }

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

    static void takeFrom(Polynomial& target, Polynomial* made)
    {
        target = std::move(*made);
        delete made;
    }

    // Runs a block through a cascade: the first section from in to out, every further one in
    // place; an empty cascade copies.
    static void runBlock(BaseFilter* const* sections, int count, const double* in, double* out, int n)
    {
        if (count < 1)
        {
            if (in != out)
                std::copy(in, in + n, out);
            return;
        }
        sections[0]->process(in, out, n);
        for (int s = 1; s < count; ++s)
            sections[s]->process(out, out, n);
    }

    static double runSample(BaseFilter* const* sections, int count, double v)
    {
        for (int s = 0; s < count; ++s)
            v = sections[s]->process(v);
        return v;
    }

    void swapSections(bool* newMark, int i, int j)
    {
        std::swap(newFilters[i], newFilters[j]);
        std::swap(newMark[i], newMark[j]);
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
        // A zero of M on the pole of K hides u from the output: there is nothing to solve, and the
        // nearly singular case would only blow the histories up.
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

    // Lets a cascade go: its sections from the pool stay there and its array, if it is one of the
    // two cascade arrays, stays too; a cascade put in place from outside is deleted.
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
        ensure(rootPairs, rootPairCapacity, 2 * order);
        ensure(rootWork, rootWorkCapacity, rootFinderWorkSize(order));
        // The pairings keep their values: an update compares the new one with the last.
        growKeeping(association, associationCapacity, associationCount, order);
        growKeeping(previousAssociation, previousAssociationCapacity, previousAssociationCount, order);
        growKeeping(zeroMagnitudes, zeroMagnitudeCapacity, zeroMagnitudeCount, order);
        growKeeping(poleMagnitudes, poleMagnitudeCapacity, poleMagnitudeCount, order);
        ensure(zeroMarks, zeroMarkCapacity, order);
        ensure(poleMarks, poleMarkCapacity, order);
        ensure(sectionMarks, sectionMarkCapacity, order);
        ensure(oldMarks, oldMarkCapacity, order);
        ensure(newMarks, newMarkCapacity, order);

        // A cascade has at most one section per pole: up to `order` sections, up to order / 2 of
        // them second-order ones. The pool serves the live cascade and the one being built.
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
            pool[poolSize++] = new BilinearFilterExtended(2);
        for (; secondOrder < 2 * (order / 2); ++secondOrder)
            pool[poolSize++] = new BiquadraticFilter(2);
        reservedOrder = order;
    }

    // Makes `array` hold at least `needed` entries, keeping its first `count` values.
    template <typename V>
    static void growKeeping(V*& array, int& capacity, int count, int needed)
    {
        if (capacity >= needed)
            return;
        V* grown = new V[needed];
        for (int i = 0; i < count && i < needed; ++i)
            grown[i] = array[i];
        delete[] array;
        array = grown;
        capacity = needed;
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
        pool[poolSize] = order >= 2 ? static_cast<BaseFilter*>(new BiquadraticFilter(2))
                                    : static_cast<BaseFilter*>(new BilinearFilterExtended(2));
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

    static bool allFinite(const ComplexNumber* roots, int count)
    {
        for (int n = 0; n < count; ++n)
            if (!std::isfinite(roots[n].re) || !std::isfinite(roots[n].im))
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

    // Stores the magnitudes of the sorted roots as of this factorisation and, when `compare` is
    // set, reports whether a root moved by jumpThreshold or more since the last one. A different
    // number of roots (a top coefficient that became zero or non-zero) is a change of structure:
    // it is reported too, and the array takes the new size.
    bool recordMagnitudes(double*& magnitudes, int& stored, int& capacity, const ComplexNumber* roots, int count,
                          bool compare)
    {
        bool moved = false;
        if (count != stored)
        {
            moved = compare;
            ensure(magnitudes, capacity, count);
            stored = count;
            for (int i = 0; i < count; ++i)
                magnitudes[i] = magnitudeOf(roots[i]);
            return moved;
        }
        double largest = 0.0;
        for (int i = 0; i < count; ++i)
        {
            const double m = magnitudeOf(roots[i]);
            largest = std::max(largest, std::fabs(magnitudes[i] - m));
            magnitudes[i] = m;
        }
        return compare && count > 0 && largest >= jumpThreshold;
    }

    bool pairingChanged() const
    {
        if (previousAssociationCount != associationCount)
            return true;
        for (int j = 0; j < associationCount; ++j)
            if (previousAssociation[j] != association[j])
                return true;
        return false;
    }

    int zeroPairedWith(int pole, int nZeros) const
    {
        for (int j = 0; j < nZeros && j < associationCount; ++j)
            if (association[j] == pole)
                return j;
        return -1;
    }

    // The conjugate of a complex zero: the root finder puts it right next to it.
    static int conjugatePartner(const ComplexNumber* zeros, int nZeros, int j)
    {
        if (j + 1 < nZeros && isConjugate(zeros[j], zeros[j + 1]))
            return j + 1;
        if (j > 0 && isConjugate(zeros[j], zeros[j - 1]))
            return j - 1;
        for (int p = nZeros - 1; p >= 0; --p)
            if (p != j && isConjugate(zeros[j], zeros[p]))
                return p;
        return -1;
    }

    // Walks the poles in order and hands each section's zeros and poles to visit(zeros, nz, poles,
    // np); returns the number of sections. One walk serves both the count and the construction, so
    // they always agree.
    template <class Visit>
    int forEachSection(const ComplexNumber* zeros, const ComplexNumber* poles, int nZeros, int nPoles, Visit visit)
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
            ComplexNumber sectionPoles[2] = {poles[i], {poles[i].re, -poles[i].im}};
            ComplexNumber sectionZeros[2] = {};
            int np = 1;
            int nz = 0;
            const int j = zeroPairedWith(i, nZeros);
            if (isComplex(poles[i]))
            {
                int second = -1;
                if (i + 1 < nPoles && !marked[i + 1] && isConjugate(poles[i], poles[i + 1]))
                {
                    second = i + 1;
                    marked[second] = true;
                    sectionPoles[1] = poles[second];
                }
                np = 2;
                if (j >= 0)
                {
                    sectionZeros[nz++] = zeros[j];
                    const int k = second >= 0 ? zeroPairedWith(second, nZeros) : -1;
                    if (k >= 0)
                        sectionZeros[nz++] = zeros[k];
                }
            }
            else if (j >= 0 && !isComplex(zeros[j]))
                sectionZeros[nz++] = zeros[j];
            else if (j >= 0)
            {
                const int p = conjugatePartner(zeros, nZeros, j);
                const int q = p >= 0 && p < associationCount ? association[p] : -1;
                if (q >= 0 && q < nPoles && !marked[q] && !isComplex(poles[q]))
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

    // Leaves only zeros whose product is a real polynomial: real zeros, and complex zeros together
    // with their conjugate.
    static void keepRealFactor(ComplexNumber* zeros, int& count)
    {
        if (count == 2 && isComplex(zeros[0]) && isComplex(zeros[1]) && isConjugate(zeros[0], zeros[1]))
            return;
        int kept = 0;
        for (int n = 0; n < count; ++n)
            if (!isComplex(zeros[n]))
                zeros[kept++] = zeros[n];
        count = kept;
    }

    // The roots of a polynomial of the given degree into values (in the finder's order, widened
    // from its floats as findRootsAsComplexNumbers widens them); returns the finder's result.
    int findRootsInPlace(const Polynomial& p, ComplexNumber* values)
    {
        if (p.degree < 1)
            return 0;
        const int found = findPolynomialRoots(p.coeffs, rootPairs, p.degree, rootWork);
        for (int n = 0; n < p.degree; ++n)
            values[n] = ComplexNumber{rootPairs[2 * n], rootPairs[2 * n + 1]};
        return found;
    }

    // Polynomials, roots, pairing, sections and gain from T's current coefficients, the sections
    // taken from the pool into `sections` (room for T's order); with `compare` (an update) it also
    // raises crossfadePending for a root that moved far or a changed pairing. Returns false, with
    // count 0, when a root search fails or the result would not be finite.
    bool buildCascade(int& count, BaseFilter** sections, bool compare)
    {
        T& model = static_cast<T&>(*this);
        const int order = model.order;
        count = 0;
        for (int k = 0; k <= order; ++k)
        {
            readNum[k] = model.analogNum[k];
            readDen[k] = model.analogDen[k];
        }
        numerator->assign(readNum, order);
        denominator->assign(readDen, order);

        const int zerosFound = findRootsInPlace(*numerator, zeroValues);
        const int polesFound = findRootsInPlace(*denominator, poleValues);
        ComplexNumber* zeros = zeroValues;
        ComplexNumber* poles = poleValues;
        const int nZeros = numerator->degree;
        const int nPoles = denominator->degree;
        if (zerosFound < 0 || polesFound < 0 || !allFinite(zeros, nZeros) || !allFinite(poles, nPoles))
            return false;
        if (sortMode == 0 || sortMode == 1)
        {
            ArrayUtils::Sorting::BubbleSort::sort<ComplexNumber>(zeros, nZeros, sortMode == 0);
            ArrayUtils::Sorting::BubbleSort::sort<ComplexNumber>(poles, nPoles, sortMode == 0);
        }
        if (recordMagnitudes(zeroMagnitudes, zeroMagnitudeCount, zeroMagnitudeCapacity, zeros, nZeros, compare))
            crossfadePending = true;
        if (recordMagnitudes(poleMagnitudes, poleMagnitudeCount, poleMagnitudeCapacity, poles, nPoles, compare))
            crossfadePending = true;
        if (associationMode == 0)
            associatePolesAndZerosEC(zeros, poles, nZeros, nPoles);
        else
            associatePolesAndZerosFF(zeros, poles, nZeros, nPoles);
        if (compare && pairingChanged())
            crossfadePending = true;
        // The sections createPoleAndZeroPolynomials and createFilters would make, made in place: a
        // pole with no zero gets the numerator 1, and each polynomial is copied up to its degree.
        forEachSection(zeros, poles, nZeros, nPoles,
                       [&](const ComplexNumber* z, int nz, const ComplexNumber* p, int np) {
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
        normalizeFiltersGain(sections, count);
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
    float* rootPairs = nullptr;
    double* rootWork = nullptr;
    bool* zeroMarks = nullptr;
    bool* poleMarks = nullptr;
    bool* sectionMarks = nullptr;
    bool* oldMarks = nullptr;
    bool* newMarks = nullptr;
    int readNumCapacity = 0;
    int readDenCapacity = 0;
    int zeroValueCapacity = 0;
    int poleValueCapacity = 0;
    int rootPairCapacity = 0;
    int rootWorkCapacity = 0;
    int associationCapacity = 0;
    int previousAssociationCapacity = 0;
    int zeroMagnitudeCapacity = 0;
    int poleMagnitudeCapacity = 0;
    int zeroMarkCapacity = 0;
    int poleMarkCapacity = 0;
    int sectionMarkCapacity = 0;
    int oldMarkCapacity = 0;
    int newMarkCapacity = 0;
};

#endif
