#pragma once

// Circuit-model bases: a model describes its network by one analogue transfer function (polynomials in s of
// fixed order, ascending powers) and the factorizer turns it into a running cascade of first- and second-order
// digital sections: roots, association of zeros with poles, grouping into sections, gain normalisation,
// warping correction and the bilinear transform. A model derives from FilterWrapper first and FilterFactorizer
// second:
//
//   class MyFilter : public FilterWrapper<double, 5, 8>, public FilterFactorizer<MyFilter, double> { ... };
//
// Threads: the model's setters run on the user-interface thread; they write the analogue coefficients while
// holding `mutex` (SettingsLock; a thread that must not wait takes it beforehand with a try, holdForSettings)
// and then set `coefficientsChanged`. The audio thread runs processAsCascade, which takes the
// flag atomically and rebuilds the cascade under `mutex` before processing; it only tries the mutex, and
// while a setter holds it the rebuild waits for the next block. The two fields a setter writes
// that the audio thread reads outside `mutex` are atomic: the wrapper's `sampleRate` (read by a rebuild) and
// the factorizer's `crossfadeLength` (read on every sample of a fade).
//
// Memory: a rebuild runs on the audio thread and allocates nothing. Everything it uses is sized for the
// model's order N when the factorizer is constructed: the polynomials, root lists and their search space, the
// association and magnitude lists (with the copies a failed rebuild restores), the section polynomials and a
// pool of sections of both kinds for three cascades of up to N sections (the running one, the previous one
// and the one being built). A cascade takes its sections from the pool and leaves them there; the pool owns
// them.

#include "dsp/FilterSections.h"
#include "dsp/Polynomial.h"
#include "foundation/Array.h"
#include "foundation/PointersArray.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

// Holds a model's sample rate, its whole transfer function and its normalised control values.
template <typename T, int ORDER, int NPARAMS>
class FilterWrapper
{
public:
    explicit FilterWrapper(float rate) : sampleRate(rate)
    {
        for (int i = 0; i < NPARAMS; ++i)
            parameters.add(0.5f);
    }
    FilterWrapper(const FilterWrapper&) = delete;
    FilterWrapper& operator=(const FilterWrapper&) = delete;

    // Stores the rate (Hz) and recomputes the coefficients (user-interface thread).
    virtual void setSampleRate(float rate)
    {
        // Relaxed: the rebuild that must see this rate is the one started by the change flag that the model
        // sets afterwards, and taking that flag orders this store before the rebuild's load.
        sampleRate.store(rate, std::memory_order_relaxed);
        updateCoefficients();
    }
    // Writes transferFunction.analogNum and analogDen from parameters and sampleRate.
    virtual void updateCoefficients() = 0;

    // Hz; written by the user-interface thread while the audio thread may be rebuilding the cascade.
    std::atomic<float> sampleRate;
    TStructuredFilter<T, ORDER, DFI> transferFunction;
    Array<float> parameters;

protected:
    // Models are destroyed as models, never through this base.
    ~FilterWrapper() = default;
};

// Empty base through which the factorizer reaches the FilterWrapper part of the same model object.
template <class Model>
class Mixin
{
};

using SectionArray = PointersArray<TBaseFilter<double>>;
using OwnedSectionArray = OwnedPointersArray<TBaseFilter<double>, ObjectAllocator>;

// The order N of a model's transfer function TStructuredFilter<T, N, ...>.
template <class>
struct StructureOrder;
template <typename T, int N, template <typename> class Realisation>
struct StructureOrder<TStructuredFilter<T, N, Realisation>>
{
    static constexpr int value = N;
};

// The cascade machinery shared by every model: everything of FilterFactorizer that does not depend on the
// model type.
class CascadeFactorizer
{
public:
    CascadeFactorizer(int associationMode, int sortMode, int stateMode, int crossfadeMode, bool dewarp,
                      double jumpThreshold);
    virtual ~CascadeFactorizer();
    CascadeFactorizer(const CascadeFactorizer&) = delete;
    CascadeFactorizer& operator=(const CascadeFactorizer&) = delete;

    // Sizes everything a rebuild of a transfer function of the given order uses (see the top of this file);
    // orders up to the largest reserved so far allocate nothing. The model's factorizer calls it at
    // construction with the model's order.
    void reserve(int order);

    // First build of `filters` from the model's transfer function (model constructor; takes no lock). Returns
    // false, leaving `filters` as it was, when the transfer function cannot be factorised (root search failed,
    // non-finite roots or sections, more zeros than poles, no poles).
    bool factorize();

    // One sample through the cascade (audio thread); rebuilds the cascade first when the coefficients changed
    // and no cross-fade runs.
    double processAsCascade(double x)
    {
        takeCoefficientChange();
        if (!crossfading)
        {
            TBaseFilter<double>** s = filters.getData();
            const int n = filters.getSize();
            for (int i = 0; i < n; ++i)
                x = s[i]->process(x);
            return x;
        }
        startFadeIfFirstSample();
        const double result = crossfadeSample(x);
        endFadeIfComplete();
        return result;
    }

    // n samples through the cascade (audio thread); in may equal out.
    void processAsCascade(const double* in, double* out, int n);

    // Rebuilds the cascade from the model's current transfer function under `mutex`, carries the section state
    // over and decides whether to cross-fade. A transfer function that cannot be factorised keeps the running
    // cascade. While another thread holds `mutex` it changes nothing and leaves the change flag set. Called
    // only by processAsCascade.
    void updateFactorization();

    // A setter's hold on `mutex` for its scope: takes it, unless the calling thread holds it already for
    // the setters (holdForSettings).
    class SettingsLock
    {
    public:
        explicit SettingsLock(CascadeFactorizer& factorizer);
        ~SettingsLock();
        SettingsLock(const SettingsLock&) = delete;
        SettingsLock& operator=(const SettingsLock&) = delete;

    private:
        std::mutex* taken;
    };
    // For a thread that must never wait (a host's audio thread applying a value): takes the mutexes of a
    // and b (b may be null) without waiting, or neither when one is busy (false). Until releaseSettings the
    // calling thread's setters on them take nothing themselves.
    static bool holdForSettings(CascadeFactorizer* a, CascadeFactorizer* b);
    // Gives back the mutex of each of a and b (either may be null) that the calling thread holds through
    // holdForSettings.
    static void releaseSettings(CascadeFactorizer* a, CascadeFactorizer* b);

    // Building blocks, in calling order.
    void associatePolesAndZerosFF(ComplexNumber* zeros, ComplexNumber* poles, int nZeros, int nPoles);
    void associatePolesAndZerosEC(ComplexNumber* zeros, ComplexNumber* poles, int nZeros, int nPoles);
    // Number of sections the current association groups the roots into, or -1 when the association leaves a
    // zero that no section can take (a complex zero whose conjugate has no pole).
    int countFiltersNeeded(ComplexNumber* zeros, ComplexNumber* poles, int nZeros, int nPoles);
    // Fills `count` numerator and denominator polynomials, one pair per section; false when the grouping does
    // not give exactly `count` sections.
    bool createPoleAndZeroPolynomials(Polynomial<double>* numerators, Polynomial<double>* denominators,
                                      ComplexNumber* zeros, ComplexNumber* poles, int nZeros, int nPoles, int count);
    // Sections with the given analogue polynomials, taken from the pool (which keeps owning them) and appended
    // to `sections`: a first-order section for a denominator of degree 1, a second-order one above.
    void createFilters(Polynomial<double>* numerators, Polynomial<double>* denominators, int count,
                       SectionArray& sections);
    // Spreads the overall gain over the sections, corrects warping when `dewarp` is set and maps every section
    // to the z-domain at the model's sample rate.
    void normalizeFiltersGain(SectionArray& sections);

    // Carries the recursion state of a running cascade into a new one (history entries 1 and 2), matching
    // first- and second-order sections by position; may reorder `newSections`.
    static void transferState(SectionArray& oldSections, SectionArray& newSections);

    // The running cascade and, after a rebuild, the one it replaced (a fade runs both). Their sections belong
    // to the pool.
    SectionArray filters;
    SectionArray previousFilters;
    Polynomial<double> numerator;
    Polynomial<double> denominator;
    Array<int> zeroToPole;
    Array<int> previousZeroToPole;
    Array<double> zeroMagnitudes;
    Array<double> poleMagnitudes;
    std::atomic<bool> coefficientsChanged;
    bool crossfading;
    int associationMode;
    int sortMode;
    int stateMode;
    int crossfadeMode;
    // Samples; a model may rescale it on a rate change while the audio thread runs a fade.
    std::atomic<int> crossfadeLength;
    float samplePeriod;
    double jumpThreshold;
    double crossfadePosition;
    bool dewarp;
    std::mutex mutex;
    // The thread that holds `mutex` through holdForSettings, no thread otherwise (only that thread writes
    // it, and only that thread can find its own id in it; kept here rather than per thread, because a
    // module's thread-local storage is allocated at a thread's first use, on the audio thread too).
    std::atomic<std::thread::id> settingsHolder{std::thread::id()};

protected:
    struct ModelTransferFunction
    {
        const double* num;
        const double* den;
        int order;
    };
    // The model's analogue transfer function (read under `mutex` during a refactorisation).
    virtual ModelTransferFunction modelTransferFunction() const = 0;
    // The model's sample rate, the rate of every bilinear transform.
    virtual float modelSampleRate() const = 0;

private:
    struct Factorisation;

    bool buildSections(Factorisation& f, SectionArray& sections);
    bool findSortedRoots(Factorisation& f);
    // A section of the given order (1 or 2) that no cascade holds, cleared as a new one.
    TBaseFilter<double>* takeSection(int order);

    // The order everything below is sized for.
    int reservedOrder = 0;
    // Every section any cascade holds, of both kinds.
    OwnedSectionArray sectionPool;
    // The cascade being built.
    SectionArray building;
    // The roots of the transfer function being factorised, and the root search's space.
    std::unique_ptr<ComplexNumber[]> zeroRoots;
    std::unique_ptr<ComplexNumber[]> poleRoots;
    std::unique_ptr<double[]> rootWork;
    std::unique_ptr<double[]> rootPairs;
    // One numerator and denominator per section of the cascade being built.
    std::unique_ptr<Polynomial<double>[]> sectionNumerators;
    std::unique_ptr<Polynomial<double>[]> sectionDenominators;
    // What a failed rebuild restores.
    Array<double> savedZeroMagnitudes;
    Array<double> savedPoleMagnitudes;
    Array<int> savedZeroToPole;
    Array<int> savedPreviousZeroToPole;

    template <class Visit>
    bool groupSections(ComplexNumber* zeros, ComplexNumber* poles, int nZeros, int nPoles, Visit visit) const;
    int lowestZeroOn(int pole, int nZeros) const;

    void takeCoefficientChange()
    {
        if (coefficientsChanged.load(std::memory_order_acquire) && !crossfading &&
            coefficientsChanged.exchange(false, std::memory_order_acq_rel))
            updateFactorization();
    }
    void startFadeIfFirstSample();
    double crossfadeSample(double x);
    void endFadeIfComplete()
    {
        if (crossfadePosition >= 1.0)
        {
            crossfading = false;
            crossfadePosition = 0.0;
        }
    }
};

// The factorizer of a model class (see the top of this file).
template <class Model, typename T>
class FilterFactorizer : public Mixin<Model>, public CascadeFactorizer
{
    static_assert(sizeof(T) == sizeof(double), "the cascade runs in double precision");

public:
    FilterFactorizer(int associationMode, int sortMode, int stateMode, int crossfadeMode, bool dewarp,
                     double jumpThreshold)
        : CascadeFactorizer(associationMode, sortMode, stateMode, crossfadeMode, dewarp, jumpThreshold)
    {
        reserve(StructureOrder<decltype(Model::transferFunction)>::value);
    }

protected:
    ModelTransferFunction modelTransferFunction() const override
    {
        const Model& model = static_cast<const Model&>(*this);
        return {model.transferFunction.analogNum, model.transferFunction.analogDen, model.transferFunction.order};
    }
    float modelSampleRate() const override
    {
        return static_cast<const Model&>(*this).sampleRate.load(std::memory_order_relaxed);
    }
};
