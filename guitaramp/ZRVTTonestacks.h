#pragma once

#include <atomic>

#include "shell/SequencedRecord.h"
#include "src/filters/FilterFactorizer.h"
#include "src/filters/FilterWrapper.h"
#include "src/utils/MathUtils.h"

// Base of Zorvat's three tonestacks: the passive tone networks between the tonestack driver
// (a cathode follower, output impedance sourceImpedance in ohms) and the tonestack recovery
// stage (input capacitance loadCapacitance in farads). T supplies the network's closed form as
// T::analogCoefficients and its knob mapping in setSettings; the factorizer realises
// H(s) = analogNum(s) / analogDen(s) as a cascade of first- and second-order sections (pairing
// FF, roots by ascending magnitude, section memory carried over on a rebuild).
//
// Threads. setSettings and setSampleRate run on whichever thread changes a setting, the audio
// thread included (a host automating the knobs), one writer at a time (the effect applies its
// changes one at a time): they recompute analogDen and analogNum, publish them with the rate
// as one sequenced record and raise `changed`. That allocates nothing and, with one writer,
// never waits. process runs on the audio thread: when `changed` is raised it clears it, takes
// the record whole (a copy that overlapped a write is refused, and that write raises `changed`
// again when it ends) and rebuilds the cascade from it in the factorizer's preallocated
// sections, allocating nothing. Nothing else is shared between the two sides.
template <class T, int N, int M>
class ZRVTTonestack : public FilterWrapper<N, M>, public FilterFactorizer<T>
{
public:
    double sourceImpedance;
    double loadCapacitance;

    // Stores the rate (Hz), recomputes the coefficients and asks for a rebuild at the new rate.
    // Any thread; allocates nothing.
    void setSampleRate(double fs) override
    {
        this->sampleRate = fs;
        publishChange();
    }

    // The tonestack step: a change asked for is rebuilt first, then x passes the sections in
    // order. Audio thread; allocates nothing.
    double process(double x)
    {
        if (this->changed.load(std::memory_order_relaxed))
            rebuild();
        BaseFilter* const* sections = this->filters;
        const int count = this->filterCount;
        for (int s = 0; s < count; ++s)
            x = sections[s]->process(x);
        return x;
    }

    // The first half of the tonestack step alone: when a change was asked for (true), the
    // factorizer's update from the published record, the running cascade's memory carried over
    // to the new one (unless stateMode is 2). The new cascade's order as built is noted first,
    // for restoreRest: the carrying over may reorder it. A refused copy or a failed build keeps
    // the running cascade. Audio thread.
    bool rebuild()
    {
        if (!this->changed.load(std::memory_order_relaxed))
            return false;
        BaseFilter* const* const running = this->filters;
        const int mode = this->stateMode;
        this->stateMode = 2;
        this->applyPendingUpdate();
        this->stateMode = mode;
        if (this->filters != running)
        {
            noteBuiltOrder();
            if (mode != 2)
                FilterFactorizer<T>::transferMemory(this->newFilters, this->newFilterCount, this->filters,
                                                    this->filterCount);
        }
        return true;
    }

    // The factorizer's copy of the published coefficients and rate (audio thread); false when a
    // write overlapped the copy.
    bool readAnalogCoefficients(double* num, double* den, double& fs)
    {
        Published copy;
        if (!published.read(copy))
            return false;
        for (int k = 0; k <= N; ++k)
        {
            num[k] = copy.num[k];
            den[k] = copy.den[k];
        }
        fs = copy.sampleRate;
        return true;
    }

    // Keeps a copy of the running cascade, coefficients and memory, as the tonestack's rest state
    // (the engine's construction, once the circuit has settled). Allocates.
    void saveRest()
    {
        releaseRest();
        restCount = this->filterCount < N ? this->filterCount : N;
        for (int s = 0; s < restCount; ++s)
            rest[s] = copyOf(*this->filters[s]);
    }

    // Back to rest, allocating nothing: a change asked for is rebuilt first; then the running
    // cascade goes back to the order it was built in, its memory cleared, and the kept rest
    // cascade's memory is carried over to it as at a change. A new tonestack given the same
    // settings builds its first cascade at its first sample and carries its settled
    // construction cascade's memory over the same way, so the two go on alike. Without a kept
    // cascade the memory is only cleared. Audio thread.
    void restoreRest()
    {
        rebuild();
        for (int s = 0; s < builtCount; ++s)
        {
            this->filters[s] = built[s];
            this->filters[s]->resetMemory();
        }
        if (restCount > 0 && this->stateMode != 2)
            FilterFactorizer<T>::transferMemory(rest, restCount, this->filters, this->filterCount);
    }

    // A stored setting: kept within [0.005, 0.995] so that no pot part is ever zero; NaN gives
    // 0.995.
    static double clampSetting(double v)
    {
        if (!(v < 0.995))
            return 0.995;
        return v < 0.005 ? 0.005 : v;
    }

    // A host's knob position limited to 0..1 before a taper, whose divisor would change sign
    // above 1; NaN is passed on (the clamp makes it 0.995).
    static double tapered(double x, double a)
    {
        const double position = x > 1.0 ? 1.0 : (x < 0.0 ? 0.0 : x);
        return MathUtils::Curves::logTaper(position, a);
    }

protected:
    // Order N, settings 0.5, the factorizer's configuration. T's constructor then calls start().
    ZRVTTonestack(double sourceImpedance, double loadCapacitance, double sampleRate)
        : FilterWrapper<N, M>(sampleRate), sourceImpedance(sourceImpedance), loadCapacitance(loadCapacitance),
          published(Published{})
    {
        this->associationMode = 1;
        this->sortMode = 0;
        this->stateMode = 0;
    }
    ~ZRVTTonestack() { releaseRest(); }

    // The first coefficients from the settings as they are, and the first cascade (which sizes
    // everything a rebuild uses).
    void start()
    {
        this->updateCoefficients();
        publish();
        this->factorize();
        noteBuiltOrder();
    }

    // After the settings or the rate changed: recompute, publish, ask for a rebuild.
    void publishChange()
    {
        this->updateCoefficients();
        publish();
        this->changed.store(true, std::memory_order_release);
    }

private:
    struct Published
    {
        double den[N + 1];
        double num[N + 1];
        double sampleRate;
    };

    void publish()
    {
        Published record;
        for (int k = 0; k <= N; ++k)
        {
            record.den[k] = this->analogDen[k];
            record.num[k] = this->analogNum[k];
        }
        record.sampleRate = this->sampleRate;
        published.write(record);
    }

    // The running cascade's sections as they are now (just built, before any reordering).
    void noteBuiltOrder()
    {
        builtCount = this->filterCount < N ? this->filterCount : N;
        for (int s = 0; s < builtCount; ++s)
            built[s] = this->filters[s];
    }

    // A new section equal to `section`: kind, coefficients, memory.
    static BaseFilter* copyOf(const BaseFilter& section)
    {
        BaseFilter* d = section.order == 2 ? static_cast<BaseFilter*>(new BiquadraticFilter())
                                           : static_cast<BaseFilter*>(new BilinearFilterExtended());
        for (int k = 0; k <= section.order; ++k)
        {
            d->analogDen[k] = section.analogDen[k];
            d->analogNum[k] = section.analogNum[k];
            d->a[k] = section.a[k];
            d->b[k] = section.b[k];
        }
        d->copyMemory(section);
        return d;
    }

    void releaseRest()
    {
        for (int s = 0; s < restCount; ++s)
            delete rest[s];
        restCount = 0;
    }

    SequencedRecord<Published> published;
    // The running cascade's sections in the order they were built (audio thread).
    BaseFilter* built[N] = {};
    int builtCount = 0;
    // saveRest's copy: never run, only read.
    BaseFilter* rest[N] = {};
    int restCount = 0;
};

// The Clean channel's tonestack (order 5). Settings: 0 bass b, 1 middle m, 2 treble t,
// 3 volume v. Network (S source, G ground): S-A source impedance, A-I 22 nF, I-G 2.2 MOhm,
// I-T 120 pF treble capacitor, I-M 47 kOhm slope resistor, T-W (1 - t) 250 kOhm, W-B t 250 kOhm
// (treble pot), M-B 22 nF bass capacitor, B-X b 1 MOhm + (1 - m) 25 kOhm (bass pot and the
// middle pot's upper part), M-X 22 nF middle capacitor, X-G m 25 kOhm, W-O (1 - v) 500 kOhm,
// O-G v 500 kOhm with 470 kOhm across, and the load capacitance (output O).
class FactorizedZRVTTonestackClean final : public ZRVTTonestack<FactorizedZRVTTonestackClean, 5, 4>
{
public:
    // Source impedance (ohms), load capacitance (farads), rate (Hz). Settings 0.5 as stored
    // values; the first cascade is built.
    FactorizedZRVTTonestackClean(double sourceImpedance, double loadCapacitance, double sampleRate);
    ~FactorizedZRVTTonestackClean() = default;

    // Normalised knob positions: bass and volume x / (5.5 - 4.5 x), middle and treble x, each
    // then clamped (clampSetting). Recomputes the coefficients and asks for a rebuild. Any
    // thread, one writer at a time; allocates nothing.
    void setSettings(double bass, double mids, double treble, double volume);

    // analogDen and analogNum from the settings and the two stage values; no rate involved.
    void updateCoefficients() override;

    // H(s) = V(O)/V(S) at source impedance Rs, load Ci and settings b, m, t, v (generated code).
    static void analogCoefficients(double Rs, double Ci, double b, double m, double t, double v, double* analogDen,
                                   double* analogNum);
};

// The Rhythm channel's tonestack (order 5): the Clean network with a 470 pF treble capacitor
// and W-P 470 kOhm, P-G 470 kOhm between the treble wiper and the top of the volume pot P.
class FactorizedZRVTTonestackRhythm final : public ZRVTTonestack<FactorizedZRVTTonestackRhythm, 5, 4>
{
public:
    FactorizedZRVTTonestackRhythm(double sourceImpedance, double loadCapacitance, double sampleRate);
    ~FactorizedZRVTTonestackRhythm() = default;

    // As the Clean tonestack's.
    void setSettings(double bass, double mids, double treble, double volume);
    void updateCoefficients() override;
    static void analogCoefficients(double Rs, double Ci, double b, double m, double t, double v, double* analogDen,
                                   double* analogNum);
};

// The Lead channel's tonestack (order 6). Settings: 0 bass b, 1 middle m, 2 treble t,
// 3 presence p, 4 volume v, 5 shape h. The Rhythm network with h 220 pF beside the 470 pF
// treble capacitor and the presence branch P-Q p 500 kOhm, Q-G 1 nF.
class FactorizedZRVTTonestackLead final : public ZRVTTonestack<FactorizedZRVTTonestackLead, 6, 6>
{
public:
    FactorizedZRVTTonestackLead(double sourceImpedance, double loadCapacitance, double sampleRate);
    ~FactorizedZRVTTonestackLead() = default;

    // Normalised positions: shape 1 if >= 0.5 else 0 (NaN is off), bass and volume
    // x / (5.5 - 4.5 x), presence x / (3.5 - 2.5 x), middle and treble x; each then clamped
    // (clampSetting), so the shape capacitor is in with 0.995 or 0.005 of its value.
    // Recomputes the coefficients and asks for a rebuild. Any thread, one writer at a time;
    // allocates nothing.
    void setSettings(double shape, double bass, double mids, double treble, double presence, double volume);
    void updateCoefficients() override;
    // H(s) at settings b, m, t, p, v, h (generated code).
    static void analogCoefficients(double Rs, double Ci, double b, double m, double t, double p, double v, double h,
                                   double* analogDen, double* analogNum);
};
