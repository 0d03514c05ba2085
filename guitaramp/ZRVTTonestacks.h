#pragma once

#include <atomic>

#include "pedals/shared/SequencedRecord.h"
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
// Threads. setSettings and setSampleRate run on the user-interface thread (one writer at a
// time): they recompute analogDen and analogNum there, publish them with the rate as one
// sequenced record and then raise `changed`. process runs on the audio thread: when `changed`
// is raised it clears it, takes the record whole (never half-written: a copy that overlapped a
// write is refused, and that write raises `changed` again when it ends) and rebuilds the cascade
// from it. Nothing else is shared between the two sides.
template <class T, int N, int M>
class ZRVTTonestack : public FilterWrapper<N, M>, public FilterFactorizer<T>
{
public:
    double sourceImpedance;
    double loadCapacitance;

    // Stores the rate (Hz), recomputes the coefficients and asks for a rebuild at the new rate.
    // User-interface thread.
    void setSampleRate(double fs) override
    {
        this->sampleRate = fs;
        publishChange();
    }

    // The tonestack step: a pending rebuild is carried out and the new cascade made current
    // (this allocates), then x passes the sections in order. Audio thread.
    double process(double x)
    {
        this->applyPendingUpdate();
        BaseFilter* const* sections = this->filters;
        const int count = this->filterCount;
        for (int s = 0; s < count; ++s)
            x = sections[s]->process(x);
        return x;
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

    // Keeps a copy of the live cascade, coefficients and memory, as the tonestack's rest state
    // (the engine's construction, once the circuit has settled). Allocates.
    void saveRest()
    {
        deleteCascade(restFilters, restFilterCount);
        restFilters = copyCascade(this->filters, this->filterCount);
        restFilterCount = this->filterCount;
    }

    // Back to rest: a copy of the kept cascade becomes the live one, and the next sample
    // rebuilds the cascade from the published coefficients carrying that memory over, as the
    // first sample after construction and a settings change does. So the tonestack continues as
    // a new one given the same settings would. Audio thread; allocates, like the rebuild it
    // asks for. Without a kept cascade the live one's memory is cleared instead.
    void restoreRest()
    {
        if (restFilters == nullptr)
        {
            for (int s = 0; s < this->filterCount; ++s)
                this->filters[s]->resetMemory();
            return;
        }
        // The live cascade retires to the spare slot, whose cascade goes.
        if (this->newFilters != this->filters)
            deleteCascade(this->newFilters, this->newFilterCount);
        this->newFilters = this->filters;
        this->newFilterCount = this->filterCount;
        this->oldFilters = nullptr;
        this->oldFilterCount = 0;
        this->filters = copyCascade(restFilters, restFilterCount);
        this->filterCount = restFilterCount;
        this->changed.store(true, std::memory_order_release);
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
    ~ZRVTTonestack() { deleteCascade(restFilters, restFilterCount); }

    // The first coefficients from the settings as they are, and the first cascade.
    void start()
    {
        this->updateCoefficients();
        publish();
        this->factorize();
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

    // A new cascade of new sections equal to sections[0 .. count): kind, coefficients, memory.
    static BaseFilter** copyCascade(BaseFilter* const* sections, int count)
    {
        BaseFilter** copy = new BaseFilter*[count > 0 ? count : 0];
        for (int s = 0; s < count; ++s)
        {
            const BaseFilter& section = *sections[s];
            BaseFilter* c = section.order == 2 ? static_cast<BaseFilter*>(new BiquadraticFilter())
                                               : static_cast<BaseFilter*>(new BilinearFilterExtended());
            for (int k = 0; k <= section.order; ++k)
            {
                c->analogDen[k] = section.analogDen[k];
                c->analogNum[k] = section.analogNum[k];
                c->a[k] = section.a[k];
                c->b[k] = section.b[k];
            }
            c->copyMemory(section);
            copy[s] = c;
        }
        return copy;
    }

    static void deleteCascade(BaseFilter**& sections, int& count)
    {
        if (sections != nullptr)
            for (int s = 0; s < count; ++s)
                delete sections[s];
        delete[] sections;
        sections = nullptr;
        count = 0;
    }

    SequencedRecord<Published> published;
    // The rest state saveRest keeps: never live, only copied.
    BaseFilter** restFilters = nullptr;
    int restFilterCount = 0;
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
