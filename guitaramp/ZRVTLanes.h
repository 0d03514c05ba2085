#pragma once

#include "guitaramp/ZRVTNetworks.h"
#include "guitaramp/ZRVTTonestacks.h"
#include "guitaramp/stages/BypassedCathodeTriodeStage.h"
#include "guitaramp/stages/CathodeFollowerStages.h"
#include "guitaramp/stages/UnbypassedCathodeTriodeStage.h"
#include "pedals/shared/LaneFilters.h"
#include "pedals/shared/Lanes.h"

// The parts of Zorvat's two channel engines side by side on the lanes of a Lanes::Pair (lane 0
// the left engine's part, lane 1 the right's), for ZRVT::processPair. Each takes the two parts'
// coefficients and state when it is made, steps both channels' samples at once with the
// arithmetic of the part's own per-sample operation on each lane, and gives the state back with
// store(). What is rare, a reading beyond a table, grid current, a tonestack whose two cascades
// differ in form, is left to each part's own operation, lane by lane.
namespace ZRVTLanes
{
using Lanes::Pair;

// Two tables read side by side (CubicConstantStepInterpolator::interpolate): inside both, the
// interval arithmetic and the cubic on the lanes; elsewhere each table's own reading.
class TablePair
{
public:
    TablePair(const CubicConstantStepInterpolator& left, const CubicConstantStepInterpolator& right)
        : tables{&left, &right}, x{left.x, right.x}, y{left.y, right.y}, c1{left.c1, right.c1},
          c2{left.c2, right.c2}, c3{left.c3, right.c3}, x0{left.x[0], right.x[0]},
          scale{left.getIntervalScale(), right.getIntervalScale()},
          lastInterval{static_cast<double>(left.n - 1), static_cast<double>(right.n - 1)},
          inverseStep{left.inverseStep, right.inverseStep}
    {
    }

    LANES_INLINE Pair read(Pair v) const
    {
        const Pair d = v - x0;
        const Pair position = scale * d;
        // Below the first knot, from the last interval on, or NaN, on either lane.
        if (__builtin_expect(Lanes::any(Lanes::flip((d >= 0.0) & (position < lastInterval))), 0))
            return Pair{tables[0]->interpolate(v[0]), tables[1]->interpolate(v[1])};
        int i0;
        int i1;
        Lanes::truncate(position, i0, i1);
        return naturalSplineValue(Lanes::gather(y[0], y[1], i0, i1), Lanes::gather(c1[0], c1[1], i0, i1),
                                  Lanes::gather(c2[0], c2[1], i0, i1), Lanes::gather(c3[0], c3[1], i0, i1),
                                  (v - Lanes::gather(x[0], x[1], i0, i1)) * inverseStep);
    }

private:
    const CubicConstantStepInterpolator* tables[2];
    const double* x[2];
    const double* y[2];
    const double* c1[2];
    const double* c2[2];
    const double* c3[2];
    Pair x0, scale, lastInterval, inverseStep;
};

// Two stages' DC blockers and output factors (dcFilter.process(v) * outputFactor).
class OutputPair
{
public:
    explicit OutputPair(BaseTriodeStage& left, BaseTriodeStage& right) : OutputPair(left.dcFilter, right.dcFilter,
                                                                                    left.outputFactor, right.outputFactor)
    {
    }
    OutputPair(DCFilter& left, DCFilter& right, double leftFactor, double rightFactor)
        : filters{&left, &right}, x1{left.x1, right.x1}, y1{left.y1, right.y1}, alpha{left.alpha, right.alpha},
          factor{leftFactor, rightFactor}
    {
    }

    LANES_INLINE Pair process(Pair v) { return DCFilter::step(v, x1, y1, alpha) * factor; }

    void store()
    {
        for (int l = 0; l < 2; ++l)
            filters[l]->setMemory(x1[l], y1[l]);
    }

private:
    DCFilter* filters[2];
    Pair x1, y1, alpha, factor;
};

// Two networks of order N run as tdfii.process(x, a, b) (Network: one of ZRVTNetworks.h, built
// with order N); with Gliding, each lane first takes its network's glide step when one is under
// way (as glideAndFilter does).
template <bool Gliding>
struct NetworkAccess : LaneFilters::ProcessorAccess<Gliding>
{
    template <class Network>
    static void glide(Network& network)
    {
        if constexpr (Gliding)
            network.smoothParameters();
    }
};
template <class Network, int N, bool Gliding>
using NetworkPair = LaneFilters::FilterPair<Network, N, NetworkAccess<Gliding>>;

// For a lane whose grid is above its cathode: the stage's grid model moves the lane's grid
// voltage and gives its grid current (calculateGridCurrentDirect through gridResistor and its
// inverse), as the stage's own step does.
template <class Stage>
LANES_INLINE void conductingGrids(Stage* const (&stages)[2], Pair& vg, Pair vk, Pair& ig, double Rg0, double Rg1,
                                  double inverseRg0, double inverseRg1)
{
    const Lanes::PairMask conducting = vg > vk;
    if (__builtin_expect(!Lanes::any(conducting), 1))
        return;
    const double Rg[2] = {Rg0, Rg1};
    const double inverseRg[2] = {inverseRg0, inverseRg1};
    for (int l = 0; l < 2; ++l)
        if (conducting[l])
        {
            double v = vg[l];
            ig[l] = stages[l]->model->gridModel->calculateGridCurrentDirect(v, vk[l], Rg[l], inverseRg[l]);
            vg[l] = v;
        }
}

// Two bypassed-cathode stages (BaseBypassedCathodeTriodeStage::process).
class BypassedStagePair
{
public:
    BypassedStagePair(BaseBypassedCathodeTriodeStage& left, BaseBypassedCathodeTriodeStage& right)
        : stages{&left, &right}, plateCurrent(*left.plateCurrentTable, *right.plateCurrentTable),
          output(left, right), vk{left.cathodeVoltage, right.cathodeVoltage},
          inverseCathodeResistor{left.inverseCathodeResistor, right.inverseCathodeResistor},
          samplePeriod{left.samplePeriod, right.samplePeriod}, x0{left.acLoadLine.x0, right.acLoadLine.x0},
          inverseSlope{left.acLoadLine.inverseSlope, right.acLoadLine.inverseSlope}
    {
        for (int i = 0; i < 3; ++i)
            history[i] = Pair{left.cathodeSlopeHistory[i], right.cathodeSlopeHistory[i]};
    }

    LANES_INLINE Pair process(Pair vg)
    {
        Pair ig{};
        conductingGrids(stages, vg, vk, ig, stages[0]->gridResistor, stages[1]->gridResistor,
                        stages[0]->inverseGridResistor, stages[1]->inverseGridResistor);
        const Pair ip = plateCurrent.read(vg - vk);
        const Pair inverseCathodeCapacitor{stages[0]->inverseCathodeCapacitor.load(std::memory_order_relaxed),
                                           stages[1]->inverseCathodeCapacitor.load(std::memory_order_relaxed)};
        BaseBypassedCathodeTriodeStage::integrate(vk, history, ip, ig, inverseCathodeResistor, inverseCathodeCapacitor,
                                                  samplePeriod);
        return output.process(x0 + ip * inverseSlope);
    }

    void store()
    {
        output.store();
        for (int l = 0; l < 2; ++l)
        {
            stages[l]->cathodeVoltage = vk[l];
            for (int i = 0; i < 3; ++i)
                stages[l]->cathodeSlopeHistory[i] = history[i][l];
        }
    }

private:
    BaseBypassedCathodeTriodeStage* stages[2];
    TablePair plateCurrent;
    OutputPair output;
    Pair vk;
    Pair history[3];
    Pair inverseCathodeResistor, samplePeriod, x0, inverseSlope;
};

// Two stages that read their output off one table of the input (Stage:
// BaseUnbypassedCathodeTriodeStage, or CathodeFollowerUnbypassedCathodeInputStage with its table).
template <class Stage>
class TablePathPair
{
public:
    TablePathPair(Stage& left, Stage& right)
        : table(*left.outputTable, *right.outputTable),
          output(left.dcFilter, right.dcFilter, left.outputFactor, right.outputFactor)
    {
    }

    LANES_INLINE Pair process(Pair v) { return output.process(table.read(v)); }

    void store() { output.store(); }

private:
    TablePair table;
    OutputPair output;
};

// Two tonestack drivers (CathodeFollowerBypassedCathodeInputStage::process).
class DriverPair
{
public:
    DriverPair(CathodeFollowerBypassedCathodeInputStage& left, CathodeFollowerBypassedCathodeInputStage& right)
        : stages{&left, &right}, plateCurrent(*left.plateCurrentTable, *right.plateCurrentTable),
          follower(*left.outputTable, *right.outputTable),
          output(left.dcFilter, right.dcFilter, left.outputFactor, right.outputFactor),
          vk{left.cathodeVoltage, right.cathodeVoltage},
          inverseCathodeResistor{left.inverseCathodeResistor[0], right.inverseCathodeResistor[0]},
          inverseCathodeCapacitor{left.inverseCathodeCapacitor, right.inverseCathodeCapacitor},
          samplePeriod{left.samplePeriod, right.samplePeriod}
    {
        for (int i = 0; i < 4; ++i)
            history[i] = Pair{left.cathodeSlopeHistory[i], right.cathodeSlopeHistory[i]};
    }

    LANES_INLINE Pair process(Pair v)
    {
        Pair ig{};
        conductingGrids(stages, v, vk, ig, stages[0]->gridResistor[0], stages[1]->gridResistor[0],
                        stages[0]->inverseGridResistor[0], stages[1]->inverseGridResistor[0]);
        const Pair vgk = v - vk;
        CathodeFollowerBypassedCathodeInputStage::integrate(vk, history, plateCurrent.read(vgk), ig,
                                                            inverseCathodeResistor, inverseCathodeCapacitor,
                                                            samplePeriod);
        return output.process(follower.read(vgk));
    }

    void store()
    {
        output.store();
        for (int l = 0; l < 2; ++l)
        {
            stages[l]->cathodeVoltage = vk[l];
            for (int i = 0; i < 4; ++i)
                stages[l]->cathodeSlopeHistory[i] = history[i][l];
        }
    }

private:
    CathodeFollowerBypassedCathodeInputStage* stages[2];
    TablePair plateCurrent;
    TablePair follower;
    OutputPair output;
    Pair vk;
    Pair history[4];
    Pair inverseCathodeResistor, inverseCathodeCapacitor, samplePeriod;
};

// Two tonestacks (Tonestack: one of ZRVTTonestacks.h with at most N sections). Where their
// running cascades have the same sections, first- or second-order alike, the sections run on the
// lanes; otherwise each tonestack runs its own. A lane whose tonestack has a change to take
// rebuilds it first, as its process does, from the memory the lanes have carried so far.
template <class Tonestack, int N>
class TonestackPair
{
public:
    TonestackPair(Tonestack& left, Tonestack& right) : tonestacks{&left, &right} { take(); }

    LANES_INLINE Pair process(Pair x)
    {
        const bool leftChanged = tonestacks[0]->changed.load(std::memory_order_relaxed);
        const bool rightChanged = tonestacks[1]->changed.load(std::memory_order_relaxed);
        if (__builtin_expect(leftChanged || rightChanged, 0))
        {
            store();
            if (leftChanged)
                tonestacks[0]->rebuild();
            if (rightChanged)
                tonestacks[1]->rebuild();
            take();
        }
        if (__builtin_expect(count < 0, 0))
            return Pair{tonestacks[0]->process(x[0]), tonestacks[1]->process(x[1])};
        for (int k = 0; k < count; ++k)
        {
            Section& s = sections[k];
            x = s.order == 2 ? BiquadraticFilter::step(x, s.a, s.b, s.x, s.y)
                             : BilinearFilterExtended::step(x, s.a, s.b, s.x, s.y);
        }
        return x;
    }

    // The sections' memory back to the tonestacks.
    void store()
    {
        for (int k = 0; k < count; ++k)
            for (int l = 0; l < 2; ++l)
            {
                BaseFilter& section = *tonestacks[l]->filters[k];
                for (int i = 1; i <= 2; ++i)
                {
                    section.x[i] = sections[k].x[i][l];
                    section.y[i] = sections[k].y[i][l];
                }
            }
    }

private:
    struct Section
    {
        int order;
        Pair a[3];
        Pair b[3];
        Pair x[3];
        Pair y[3];
    };

    // The running cascades' sections; count -1 when they differ in form.
    void take()
    {
        const int n = tonestacks[0]->filterCount;
        count = -1;
        if (n != tonestacks[1]->filterCount || n > N)
            return;
        for (int k = 0; k < n; ++k)
        {
            const BaseFilter& left = *tonestacks[0]->filters[k];
            const BaseFilter& right = *tonestacks[1]->filters[k];
            if (left.order != right.order || (left.order != 1 && left.order != 2))
                return;
            Section& s = sections[k];
            s.order = left.order;
            for (int i = 0; i <= 2; ++i)
            {
                const bool used = i <= left.order;
                s.a[i] = used ? Pair{left.a[i], right.a[i]} : Pair{};
                s.b[i] = used ? Pair{left.b[i], right.b[i]} : Pair{};
                s.x[i] = Pair{left.x[i], right.x[i]};
                s.y[i] = Pair{left.y[i], right.y[i]};
            }
        }
        count = n;
    }

    Tonestack* tonestacks[2];
    int count;
    Section sections[N];
};

} // namespace ZRVTLanes
