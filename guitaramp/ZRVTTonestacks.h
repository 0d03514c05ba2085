#pragma once

#include <atomic>

#include "src/filters/FilterFactorizer.h"
#include "src/filters/FilterWrapper.h"
#include "src/utils/MathUtils.h"

// Base of Zorvat's three tonestacks: the passive tone networks between the tonestack driver
// (a cathode follower, output impedance sourceImpedance in ohms) and the tonestack recovery
// stage (input capacitance loadCapacitance in farads). T supplies the network's closed form as
// T::analogCoefficients and its knob mapping in setSettings; the factorizer realises
// H(s) = analogNum(s) / analogDen(s) as a cascade of first- and second-order sections (pairing
// FF, roots by ascending magnitude, section memory carried over when a new cascade comes in).
//
// Threads. setSettings and setSampleRate run on the user-interface thread (one writer at a
// time): they recompute analogDen and analogNum and factorise them there, into a new cascade
// that they hand over whole (one atomic pointer). process runs on the audio thread: at its next
// sample it takes the newest cascade handed over, carries the memory of the one it ran over to
// it and runs it; the one it ran goes back to the writer, which deletes it at its next change.
// So the audio thread neither allocates nor frees; a cascade handed over and not yet taken when
// a newer one comes is deleted by the writer. A failed factorisation hands nothing over: the
// running cascade stays.
template <class T, int N, int M>
class ZRVTTonestack : public FilterWrapper<N, M>, public FilterFactorizer<T>
{
public:
    double sourceImpedance;
    double loadCapacitance;

    // Stores the rate (Hz), recomputes the coefficients and hands over a cascade at the new rate.
    // User-interface thread.
    void setSampleRate(double fs) override
    {
        this->sampleRate = fs;
        publishChange();
    }

    // The tonestack step: the newest cascade handed over, if any, takes the running one's memory
    // and place; then x passes the sections in order. Audio thread; allocates nothing.
    double process(double x)
    {
        if (pending.load(std::memory_order_relaxed) != nullptr)
            takePendingCascade();
        BaseFilter* const* sections = live->sections;
        const int count = live->count;
        for (int s = 0; s < count; ++s)
            x = sections[s]->process(x);
        return x;
    }

    // The first half of the tonestack step alone: takes the newest cascade handed over, if any
    // (true), as above. Audio thread.
    bool takePendingCascade()
    {
        Cascade* next = pending.exchange(nullptr, std::memory_order_acquire);
        if (next == nullptr)
            return false;
        if (this->stateMode != 2)
            FilterFactorizer<T>::transferMemory(live->sections, live->count, next->sections, next->count);
        retire(live);
        live = next;
        return true;
    }

    // Whether a cascade has been handed over and not yet taken.
    bool hasPendingCascade() const { return pending.load(std::memory_order_acquire) != nullptr; }

    // The cascade process runs, in its running order (audio thread).
    BaseFilter* const* liveSections() const { return live->sections; }
    int liveSectionCount() const { return live->count; }

    // Keeps a copy of the running cascade, coefficients and memory, as the tonestack's rest state
    // (the engine's construction, once the circuit has settled). Allocates.
    void saveRest()
    {
        delete rest;
        rest = copyOf(live->sections, live->count);
    }

    // Back to rest, allocating nothing: the newest cascade (one handed over is taken) back in
    // the order it was built, its memory cleared, then the kept rest cascade's memory carried
    // over to it as at a change. A new tonestack given the same settings takes its first cascade
    // from its settled construction cascade the same way at its first sample, so the two go on
    // alike. Without a kept cascade the memory is only cleared. Audio thread.
    void restoreRest()
    {
        Cascade* next = pending.exchange(nullptr, std::memory_order_acquire);
        if (next != nullptr)
        {
            retire(live);
            live = next;
        }
        for (int s = 0; s < live->count; ++s)
        {
            live->sections[s] = live->built[s];
            live->sections[s]->resetMemory();
        }
        if (rest != nullptr && this->stateMode != 2)
            FilterFactorizer<T>::transferMemory(rest->sections, rest->count, live->sections, live->count);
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
        : FilterWrapper<N, M>(sampleRate), sourceImpedance(sourceImpedance), loadCapacitance(loadCapacitance)
    {
        this->associationMode = 1;
        this->sortMode = 0;
        this->stateMode = 0;
    }
    ~ZRVTTonestack()
    {
        delete live;
        delete pending.load(std::memory_order_acquire);
        deleteRetired();
        delete rest;
    }

    // The first coefficients from the settings as they are, and the first cascade, running at
    // once.
    void start()
    {
        this->updateCoefficients();
        live = factorise();
        if (live == nullptr)
            live = new Cascade(new BaseFilter*[0], 0);
    }

    // After the settings or the rate changed: recompute, factorise, hand the cascade over.
    // User-interface thread.
    void publishChange()
    {
        this->updateCoefficients();
        deleteRetired();
        Cascade* next = factorise();
        if (next != nullptr)
            delete pending.exchange(next, std::memory_order_acq_rel);
    }

private:
    // A cascade and the order its sections were built in (the carrying over of memory may
    // reorder `sections`; `built` keeps the same sections as they came).
    struct Cascade
    {
        Cascade(BaseFilter** sections_, int count_)
            : sections(sections_), built(new BaseFilter*[count_ > 0 ? count_ : 0]), count(count_)
        {
            for (int s = 0; s < count; ++s)
                built[s] = sections[s];
        }
        ~Cascade()
        {
            for (int s = 0; s < count; ++s)
                delete built[s];
            delete[] sections;
            delete[] built;
        }
        Cascade(const Cascade&) = delete;
        Cascade& operator=(const Cascade&) = delete;

        BaseFilter** sections;
        BaseFilter** built;
        int count;
        Cascade* next = nullptr; // in the list of retired cascades
    };

    // A cascade of sections of its own, copied from the factorizer's cascade for the current
    // coefficients (the factorizer keeps its sections for its next factorisation); null when the
    // factorisation failed (no sections).
    Cascade* factorise()
    {
        this->factorize();
        if (this->filterCount < 1)
            return nullptr;
        return copyOf(this->filters, this->filterCount);
    }

    // Audio thread: hands a cascade it no longer runs back to the writer (a list the writer
    // empties; pushing never waits for the writer).
    void retire(Cascade* cascade)
    {
        cascade->next = retired.load(std::memory_order_relaxed);
        while (!retired.compare_exchange_weak(cascade->next, cascade, std::memory_order_release,
                                              std::memory_order_relaxed))
        {
        }
    }

    // Writer: deletes the cascades the audio thread has handed back.
    void deleteRetired()
    {
        Cascade* cascade = retired.exchange(nullptr, std::memory_order_acquire);
        while (cascade != nullptr)
        {
            Cascade* next = cascade->next;
            delete cascade;
            cascade = next;
        }
    }

    // A new cascade of new sections equal to sections[0 .. count) in that order: kind,
    // coefficients, memory.
    static Cascade* copyOf(BaseFilter* const* sections, int count)
    {
        BaseFilter** copy = new BaseFilter*[count > 0 ? count : 0];
        for (int s = 0; s < count; ++s)
        {
            const BaseFilter& section = *sections[s];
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
            copy[s] = d;
        }
        return new Cascade(copy, count);
    }

    Cascade* live = nullptr;                  // audio thread
    std::atomic<Cascade*> pending{nullptr};   // writer to audio thread
    std::atomic<Cascade*> retired{nullptr};   // audio thread to writer
    Cascade* rest = nullptr;                  // saveRest's copy: never run, only read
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
    // then clamped (clampSetting). Recomputes the coefficients and asks for a rebuild.
    // User-interface thread.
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
    // Recomputes the coefficients and asks for a rebuild. User-interface thread.
    void setSettings(double shape, double bass, double mids, double treble, double presence, double volume);
    void updateCoefficients() override;
    // H(s) at settings b, m, t, p, v, h (generated code).
    static void analogCoefficients(double Rs, double Ci, double b, double m, double t, double p, double v, double h,
                                   double* analogDen, double* analogNum);
};
