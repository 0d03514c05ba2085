#include "poweramp/tubes/PentodePair.h"

#include "src/utils/PrecomputedResults.h"

#include <cmath>
#include <cstring>

// ---------------------------------------------------------------------------
// BasePentodeCoupledStages

BasePentodeCoupledStages::BasePentodeCoupledStages(PushPullPentodeCoupledStagesComponents c, double fs)
    : sampleRate(fs), inverseSampleRate(1.0 / fs), components(c), filter(1.0, 44100.0)
{
    filter.setSampleRate(fs);
    filter.setFrequency(10.0);
}

BasePentodeCoupledStages::~BasePentodeCoupledStages() = default;

void BasePentodeCoupledStages::setSampleRate(double fs)
{
    sampleRate = fs;
    inverseSampleRate = 1.0 / fs;
    filter.setSampleRate(fs);
}

void BasePentodeCoupledStages::resetFilters()
{
    filter.resetMemory();
}

// ---------------------------------------------------------------------------
// PushPullPentodeCoupledStages

PushPullPentodeCoupledStages::PushPullPentodeCoupledStages(const PentodeDualModel& m,
                                                           PushPullPentodeCoupledStagesComponents c, double fs)
    : BasePentodeCoupledStages(c, fs), stageA(new PushPullPentodeStage(*m.sideA, c.sideA, fs)),
      stageB(new PushPullPentodeStage(*m.sideB, c.sideB, fs))
{
}

PushPullPentodeCoupledStages::~PushPullPentodeCoupledStages()
{
    delete stageA;
    delete stageB;
}

void PushPullPentodeCoupledStages::process(const double* in, double* out, int n, double bias, double gainOffset)
{
    for (int i = 0; i < n; ++i)
        out[i] = filter.process(stageA->processDC(bias + in[i]) - stageB->processDC(bias + in[i] * gainOffset));
}

void PushPullPentodeCoupledStages::setSampleRate(double fs)
{
    BasePentodeCoupledStages::setSampleRate(fs);
    stageA->setSampleRate(fs);
    stageB->setSampleRate(fs);
}

// ---------------------------------------------------------------------------
// QLLNPentodePair

// Both sides of every pair: plate and screen supplies 450 V, grid resistor 4.7 kohm, screen
// resistor 1 kohm, plate load 2.2 kohm, cathode resistor 1 ohm, no AC loads, no extra grid-plate
// capacitance.
const PushPullPentodeStageComponents QLLNPentodePair::stageComponents = {450.0, 450.0, 4700.0, 1000.0, 2200.0, 1.0,
                                                                         1e50,  1e50,  0.0,    0.0,    0.0};

QLLNPentodePair::QLLNPentodePair(PentodeType type, double bias_, double gainOffset_, double fs)
    : sampleRate(fs), bias(bias_), gainOffset(gainOffset_), pentodeType(type), pairs{}, chargedMemory{}
{
    const PushPullPentodeCoupledStagesComponents c = {stageComponents, stageComponents};
    pairs[EL34] = new PushPullPentodeCoupledStages(PentodeDualModel{&pentodeModelEL34_A, &pentodeModelEL34_B}, c, fs);
    pairs[GC6L6] = new PushPullPentodeCoupledStages(PentodeDualModel{&pentodeModel6L6_A, &pentodeModel6L6_B}, c, fs);
    pairs[KT88] = new PushPullPentodeCoupledStages(PentodeDualModel{&pentodeModelKT88_A, &pentodeModelKT88_B}, c, fs);
    chargeCaps();
}

QLLNPentodePair::~QLLNPentodePair()
{
    for (PushPullPentodeCoupledStages*& p : pairs)
    {
        delete p;
        p = nullptr;
    }
}

double QLLNPentodePair::process(double x)
{
    const double b = bias.load(std::memory_order_relaxed);
    const double g = gainOffset.load(std::memory_order_relaxed);
    switch (pentodeType.load(std::memory_order_relaxed))
    {
    case EL34:
        return pairs[EL34]->process(b + x, b + g * x);
    case GC6L6:
        return pairs[GC6L6]->process(b + x, b + g * x);
    case KT88:
        return pairs[KT88]->process(b + x + kt88BiasShift, b + g * x + kt88BiasShift);
    default:
        return x;
    }
}

void QLLNPentodePair::process(const double* in, double* out, int n)
{
    const double b = bias.load(std::memory_order_relaxed);
    const double g = gainOffset.load(std::memory_order_relaxed);
    const int type = pentodeType.load(std::memory_order_relaxed);
    switch (type)
    {
    case EL34:
    case GC6L6:
        pairs[type]->process(in, out, n, b, g);
        return;
    case KT88:
        pairs[KT88]->process(in, out, n, b + kt88BiasShift, g);
        return;
    default:
        // Passed through, as the single-sample form does: the caller's buffer never keeps what it
        // held before (in the oversampler that would be an earlier block's samples).
        if (n > 0 && out != in)
            std::memmove(out, in, static_cast<size_t>(n) * sizeof(double));
    }
}

void QLLNPentodePair::resetFilters()
{
    for (PushPullPentodeCoupledStages* p : pairs)
        p->resetFilters();
}

void QLLNPentodePair::setSampleRate(double fs)
{
    sampleRate = fs;
    for (PushPullPentodeCoupledStages* p : pairs)
        p->setSampleRate(fs);
}

namespace
{
// The charge's name among the results the build computed: the settled memories of the three
// output filters (previous input and output of each, by tube type).
const char* const chargeStep = "QLLNPentodePair charge";
} // namespace

std::vector<double> QLLNPentodePair::chargeKey() const
{
    std::vector<double> key = {sampleRate, bias.load(std::memory_order_relaxed), kt88BiasShift,
                               static_cast<double>(maximumChargeSteps)};
    for (const PushPullPentodeCoupledStages* pair : pairs)
    {
        for (const PushPullPentodeStage* stage : {pair->stageA, pair->stageB})
        {
            const std::vector<double> stageKey = stage->precomputationKey();
            key.insert(key.end(), stageKey.begin(), stageKey.end());
        }
        const DCFilter& f = pair->filter;
        key.insert(key.end(), {f.alpha, f.cutoff, f.sampleRate, f.x1, f.y1});
    }
    return key;
}

void QLLNPentodePair::chargeCaps()
{
    const std::vector<double> key = chargeKey();
    const PrecomputedResult* built = PrecomputedResults::find(chargeStep, key);
    if (built != nullptr && built->valueSize == 6)
    {
        for (int t = 0; t < 3; ++t)
        {
            chargedMemory[t][0] = built->values[2 * t];
            chargedMemory[t][1] = built->values[2 * t + 1];
        }
        restoreCharge();
        return;
    }
    // The filters start at 0 and see the idle difference of the two plate voltages (the two tubes
    // differ): each output starts near that difference and decays at the 10 Hz rate. A quarter of
    // the rate makes each step four times longer. The memories keep their settled values.
    const double fs = sampleRate;
    setSampleRate(fs / 4.0);
    const double b = bias.load(std::memory_order_relaxed);
    for (long step = 0; step < maximumChargeSteps; ++step)
    {
        const double oE = pairs[EL34]->process(b, b);
        const double o6 = pairs[GC6L6]->process(b, b);
        const double oK = pairs[KT88]->process(b + kt88BiasShift, b + kt88BiasShift);
        // Stop as soon as one of the three is within 1e-9 of 0 (or is not a number).
        if (!(std::fabs(oE) > 1e-9 && std::fabs(o6) > 1e-9 && std::fabs(oK) > 1e-9))
            break;
    }
    setSampleRate(fs);
    for (int t = 0; t < 3; ++t)
    {
        chargedMemory[t][0] = pairs[t]->filter.x1;
        chargedMemory[t][1] = pairs[t]->filter.y1;
    }
    PrecomputedResults::computed();
    if (PrecomputedResults::recording())
        PrecomputedResults::offer(chargeStep, key, std::vector<double>(&chargedMemory[0][0], &chargedMemory[0][0] + 6));
}

void QLLNPentodePair::restoreCharge()
{
    for (int t = 0; t < 3; ++t)
        pairs[t]->filter.setMemory(chargedMemory[t][0], chargedMemory[t][1]);
}
