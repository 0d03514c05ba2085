#pragma once

#include "guitaramp/ZRVTNetworks.h"
#include "guitaramp/ZRVTTonestacks.h"
#include "guitaramp/stages/BypassedCathodeTriodeStage.h"
#include "guitaramp/stages/CathodeFollowerStages.h"
#include "guitaramp/stages/UnbypassedCathodeTriodeStage.h"
#include "src/filters/LaneFilters.h"
#include "src/utils/Lanes.h"

// The parts of Zorvat's two channel engines side by side on the lanes of a Lanes::Pair (lane 0
// the left engine's part, lane 1 the right's), for ZRVT::processPair. Each takes the two parts'
// coefficients and state when it is made, steps both channels' samples at once with the
// arithmetic of the part's own per-sample operation on each lane, and gives the state back with
// store(). What is rare, a reading beyond a table, grid current, a tonestack whose two cascades
// differ in form, is left to each part's own operation, lane by lane.
namespace ZRVTLanes
{
using Lanes::Pair;

// Two tables read side by side (CubicConstantStepInterpolator::interpolate), on the lanes.
class TablePair
{
public:
    TablePair(const CubicConstantStepInterpolator& left, const CubicConstantStepInterpolator& right)
        : x{left.x, right.x}, y{left.y, right.y}, c1{left.c1, right.c1},
          c2{left.c2, right.c2}, c3{left.c3, right.c3}, x0{left.x[0], right.x[0]},
          scale{left.getIntervalScale(), right.getIntervalScale()},
          lastInterval{static_cast<double>(left.n - 1), static_cast<double>(right.n - 1)},
          inverseStep{left.inverseStep, right.inverseStep}, first{left.y[0], right.y[0]},
          last{left.y[left.n - 1], right.y[right.n - 1]}
    {
    }

    LANES_INLINE Pair read(Pair v) const
    {
        const Pair d = v - x0;
        const Pair position = scale * d;
        const Lanes::PairMask inside = (d >= 0.0) & (position < lastInterval);
        if (__builtin_expect(!Lanes::any(Lanes::flip(inside)), 1))
            return cubic(v, position);
        // Outside its table (a stage driven beyond its range, often for a while) a lane reads
        // the first knot's value below it, the last one's from the last interval on, and NaN as
        // it came.
        const Pair outside = Lanes::select(d < 0.0, first, Lanes::select(d >= 0.0, last, v));
        if (!Lanes::any(inside))
            return outside;
        return readAcross(v, position, inside, outside);
    }

private:
    // read with one lane inside its table and the other outside (kept out of the loops that read
    // tables): the cubic on the one, the outside value on the other.
    __attribute__((noinline)) Pair readAcross(Pair v, Pair position, Lanes::PairMask inside, Pair outside) const
    {
        return Lanes::select(inside, cubic(v, Lanes::select(inside, position, Pair{})), outside);
    }

    // The cubic of each lane's interval, position (>= 0, below the last interval) into it.
    LANES_INLINE Pair cubic(Pair v, Pair position) const
    {
        int i0;
        int i1;
        Lanes::truncate(position, i0, i1);
        return naturalSplineValue(Lanes::gather(y[0], y[1], i0, i1), Lanes::gather(c1[0], c1[1], i0, i1),
                                  Lanes::gather(c2[0], c2[1], i0, i1), Lanes::gather(c3[0], c3[1], i0, i1),
                                  (v - Lanes::gather(x[0], x[1], i0, i1)) * inverseStep);
    }

    const double* x[2];
    const double* y[2];
    const double* c1[2];
    const double* c2[2];
    const double* c3[2];
    Pair x0, scale, lastInterval, inverseStep, first, last;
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

// True when both stages' tubes draw grid current by Zoelzer's model.
template <class Stage>
inline bool zoelzerGrids(const Stage& left, const Stage& right)
{
    return dynamic_cast<const ZoelzerTriodeGridCurrentModel*>(left.model->gridModel) != nullptr &&
           dynamic_cast<const ZoelzerTriodeGridCurrentModel*>(right.model->gridModel) != nullptr;
}

// For the lanes whose grid is above its cathode (conducting): the stage's grid model moves the
// lane's grid voltage and gives its grid current (calculateGridCurrentDirect through the grid
// resistor Rg and its inverse), as the stage's own step does; with the tube's Zoelzer model
// (zoelzer, both stages' tubes use it: zoelzerGrids) on the lanes. Kept out of the loops that run
// the stages.
template <class Stage>
__attribute__((noinline)) void conductingGrids(Stage* const (&stages)[2], bool zoelzer, Lanes::PairMask conducting,
                                               Pair& vg, Pair vk, Pair& ig, Pair Rg, Pair inverseRg)
{
    if (zoelzer)
    {
        Pair limited = vg;
        const Pair current = ZoelzerTriodeGridCurrentModel::gridCurrentDirect(limited, vk, Rg, inverseRg,
                                                                              [](Pair x) { return Lanes::sqrt(x); });
        vg = Lanes::select(conducting, limited, vg);
        ig = Lanes::select(conducting, current, ig);
        return;
    }
    for (int l = 0; l < 2; ++l)
        if (conducting[l])
        {
            double v = vg[l];
            ig[l] = stages[l]->model->gridModel->calculateGridCurrentDirect(v, vk[l], Rg[l], inverseRg[l]);
            vg[l] = v;
        }
}

// Each lane's cathode voltage and slope history (S values, newest first) back to its stage.
template <class Stage, int S>
void storeCathodes(Stage* const (&stages)[2], Pair vk, const Pair (&history)[S])
{
    for (int l = 0; l < 2; ++l)
    {
        stages[l]->cathodeVoltage = vk[l];
        for (int i = 0; i < S; ++i)
            stages[l]->cathodeSlopeHistory[i] = history[i][l];
    }
}

// Two bypassed-cathode stages (BaseBypassedCathodeTriodeStage::process).
class BypassedStagePair
{
public:
    BypassedStagePair(BaseBypassedCathodeTriodeStage& left, BaseBypassedCathodeTriodeStage& right)
        : stages{&left, &right}, zoelzer(zoelzerGrids(left, right)), plateCurrent(*left.plateCurrentTable, *right.plateCurrentTable),
          output(left, right), vk{left.cathodeVoltage, right.cathodeVoltage},
          inverseCathodeResistor{left.inverseCathodeResistor, right.inverseCathodeResistor},
          samplePeriod{left.samplePeriod, right.samplePeriod}, x0{left.acLoadLine.x0, right.acLoadLine.x0},
          inverseSlope{left.acLoadLine.inverseSlope, right.acLoadLine.inverseSlope},
          gridResistor{left.gridResistor, right.gridResistor},
          inverseGridResistor{left.inverseGridResistor, right.inverseGridResistor}
    {
        for (int i = 0; i < 3; ++i)
            history[i] = Pair{left.cathodeSlopeHistory[i], right.cathodeSlopeHistory[i]};
    }

    LANES_INLINE Pair process(Pair vg)
    {
        Pair ig{};
        const Lanes::PairMask conducting = vg > vk;
        if (__builtin_expect(Lanes::any(conducting), 0))
            conductingGrids(stages, zoelzer, conducting, vg, vk, ig, gridResistor, inverseGridResistor);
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
        storeCathodes(stages, vk, history);
    }

private:
    BaseBypassedCathodeTriodeStage* stages[2];
    bool zoelzer;
    TablePair plateCurrent;
    OutputPair output;
    Pair vk;
    Pair history[3];
    Pair inverseCathodeResistor, samplePeriod, x0, inverseSlope, gridResistor, inverseGridResistor;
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
        : stages{&left, &right}, zoelzer(zoelzerGrids(left, right)), plateCurrent(*left.plateCurrentTable, *right.plateCurrentTable),
          follower(*left.outputTable, *right.outputTable),
          output(left.dcFilter, right.dcFilter, left.outputFactor, right.outputFactor),
          vk{left.cathodeVoltage, right.cathodeVoltage},
          inverseCathodeResistor{left.inverseCathodeResistor[0], right.inverseCathodeResistor[0]},
          inverseCathodeCapacitor{left.inverseCathodeCapacitor, right.inverseCathodeCapacitor},
          samplePeriod{left.samplePeriod, right.samplePeriod}, gridResistor{left.gridResistor[0], right.gridResistor[0]},
          inverseGridResistor{left.inverseGridResistor[0], right.inverseGridResistor[0]}
    {
        for (int i = 0; i < 4; ++i)
            history[i] = Pair{left.cathodeSlopeHistory[i], right.cathodeSlopeHistory[i]};
    }

    LANES_INLINE Pair process(Pair v)
    {
        Pair ig{};
        const Lanes::PairMask conducting = v > vk;
        if (__builtin_expect(Lanes::any(conducting), 0))
            conductingGrids(stages, zoelzer, conducting, v, vk, ig, gridResistor, inverseGridResistor);
        const Pair vgk = v - vk;
        CathodeFollowerBypassedCathodeInputStage::integrate(vk, history, plateCurrent.read(vgk), ig,
                                                            inverseCathodeResistor, inverseCathodeCapacitor,
                                                            samplePeriod);
        return output.process(follower.read(vgk));
    }

    void store()
    {
        output.store();
        storeCathodes(stages, vk, history);
    }

private:
    CathodeFollowerBypassedCathodeInputStage* stages[2];
    bool zoelzer;
    TablePair plateCurrent;
    TablePair follower;
    OutputPair output;
    Pair vk;
    Pair history[4];
    Pair inverseCathodeResistor, inverseCathodeCapacitor, samplePeriod, gridResistor, inverseGridResistor;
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
