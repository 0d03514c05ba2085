#pragma once

#include "pedals/dovrel/DVRLStage2VariableRgApproximation.h"
#include "pedals/dovrel/TGSBypassedCathode.h"
#include "pedals/dovrel/TGSCathodeFollower.h"
#include "pedals/dovrel/TGSUnbypassedCathode.h"
#include "pedals/shared/PedalLaneFilters.h"
#include "pedals/shared/tdfii/TDFII.h"
#include "src/filters/LaneFilters.h"
#include "src/utils/Lanes.h"

#include <emmintrin.h>

// The parts of Dovrel's two channel engines side by side on the lanes of a Lanes::Pair (lane 0
// the left engine's part, lane 1 the right's), for DVRL::processPair. Each takes the two parts'
// coefficients and state when it is made, steps both channels' samples at once with the
// arithmetic of the part's own per-sample operation on each lane, and gives the state back with
// store(). What is rare, a reading beyond a table's interior or grid current in an unbypassed
// stage, is left to each part's own operation, lane by lane.
namespace DVRLLanes
{
using Lanes::Pair;

// Two tables' constant-step readings with extrapolation (CubicSpline::interpolateGeneric(v, true)):
// inside both interiors the index arithmetic and the spline on the lanes, elsewhere each table's
// own reading.
class TablePair
{
public:
    TablePair(const CubicSpline& left, const CubicSpline& right)
        : tables{&left, &right}, x{left.getX(), right.getX()}, y{left.getY(), right.getY()},
          y2{left.getSecondDerivatives(), right.getSecondDerivatives()}, xMin{left.getXMin(), right.getXMin()},
          xMax{left.getXMax(), right.getXMax()},
          inverseStepRounded{static_cast<double>(left.getInverseStepRounded()),
                             static_cast<double>(right.getInverseStepRounded())},
          inverseStep{left.getInverseStep(), right.getInverseStep()},
          stepSquaredOverSix{left.getStepSquaredOverSix(), right.getStepSquaredOverSix()}
    {
    }

    LANES_INLINE Pair read(Pair v) const
    {
        // Beyond an interior (or NaN) on either lane: the tables' own readings.
        if (__builtin_expect(Lanes::any(Lanes::flip((v < xMax) & (v > xMin))), 0))
            return Pair{tables[0]->interpolateGeneric(v[0], true), tables[1]->interpolateGeneric(v[1], true)};
        // klo = int(invStepRounded (v - xMin)) on each lane.
        int k0;
        int k1;
        Lanes::truncate(inverseStepRounded * (v - xMin), k0, k1);
        // a = (x[khi] - v) / step, and 0 where it would be negative (maxpd(0, a) keeps a NaN
        // and a -0 as the comparison does).
        const Pair a = reinterpret_cast<Pair>(_mm_max_pd(
            _mm_setzero_pd(), reinterpret_cast<__m128d>((Lanes::gather(x[0], x[1], k0 + 1, k1 + 1) - v) * inverseStep)));
        return CubicSpline::splineValue(a, Lanes::gather(y[0], y[1], k0, k1), Lanes::gather(y[0], y[1], k0 + 1, k1 + 1),
                                        Lanes::gather(y2[0], y2[1], k0, k1),
                                        Lanes::gather(y2[0], y2[1], k0 + 1, k1 + 1), stepSquaredOverSix);
    }

private:
    const CubicSpline* tables[2];
    const double* x[2];
    const double* y[2];
    const double* y2[2];
    Pair xMin, xMax, inverseStepRounded, inverseStep, stepSquaredOverSix;
};

// What LaneFilters::FilterPair reaches of a network (DVRLInterstage12, DVRLInterstage23 or
// DVRLTonestack) and its filter: with Gliding, its glide step when one is due, as its process
// takes it; the state goes back through the network's saved state.
template <bool Gliding>
struct NetworkAccess : LaneFilters::GlidingTDFIIAccess
{
    template <class Network>
    static bool glides(const Network& network)
    {
        if constexpr (Gliding)
            return network.isSmoothing();
        else
            return false;
    }
    template <class Network>
    static void glide(Network& network)
    {
        if constexpr (Gliding)
            network.smoothParameters();
    }
    template <int N, class Network>
    static void setState(Network& network, const double* s)
    {
        typename Network::State state = network.saveState();
        for (int i = 0; i < N; ++i)
            state.filter[i] = s[i];
        network.restoreState(state);
    }
};

// Two networks' filters of order N, gliding or not.
template <class Network, int N, bool Gliding>
using NetworkPair = LaneFilters::FilterPair<Network, N, NetworkAccess<Gliding>>;

// Stages 1 and 3's core (TGSBypassedCathode::getOutputBypassedCathode) on both lanes.
class BypassedCorePair
{
public:
    BypassedCorePair(TGSBypassedCathode& left, TGSBypassedCathode& right)
        : stages{&left, &right}, anodeCurrent(*left.getAnodeCurrentTable(), *right.getAnodeCurrentTable()),
          vk{left.getCathodeVoltage(), right.getCathodeVoltage()},
          gridResistance{left.getGridResistance(), right.getGridResistance()},
          gridConductance{left.getGridConductance(), right.getGridConductance()},
          cathodeConductance{left.getCathodeConductance(), right.getCathodeConductance()},
          samplePeriod{left.getSamplePeriod(), right.getSamplePeriod()},
          acLineCurrent{left.getAcLineCurrent(), right.getAcLineCurrent()},
          acLineFactor{left.getAcLineFactor(), right.getAcLineFactor()}
    {
        for (int i = 0; i < 4; ++i)
            history[i] = Pair{left.getCathodeHistory()[i], right.getCathodeHistory()[i]};
    }

    LANES_INLINE Pair process(Pair x)
    {
        // A lane whose input is above its cathode draws grid current.
        Pair vg = x;
        Pair ig{};
        const Lanes::PairMask conducting = x > vk;
        if (__builtin_expect(Lanes::any(conducting), 0))
        {
            vg = Lanes::select(conducting, TriodeGainStage::gridCurrentLimited(x, vk, gridResistance, gridConductance),
                               x);
            ig = Lanes::select(conducting, (x - vg) * gridConductance, Pair{});
        }
        const Pair ip = anodeCurrent.read(vg - vk);
        const Pair elastance{stages[0]->getCathodeElastance(), stages[1]->getCathodeElastance()};
        TGSBypassedCathode::integrateCathode(vk, history, ig, ip, cathodeConductance, elastance, samplePeriod);
        return (ip - acLineCurrent) * acLineFactor;
    }

    void store()
    {
        for (int l = 0; l < 2; ++l)
        {
            const double laneHistory[4] = {history[0][l], history[1][l], history[2][l], history[3][l]};
            stages[l]->setCathodeState(vk[l], laneHistory);
        }
    }

private:
    TGSBypassedCathode* stages[2];
    TablePair anodeCurrent;
    Pair vk;
    Pair history[4];
    Pair gridResistance, gridConductance, cathodeConductance, samplePeriod, acLineCurrent, acLineFactor;
};

// The transfer-table core of an unbypassed stage (Stage: TGSUnbypassedCathode or
// DVRLStage2VariableRgApproximation, getOutputUnbypassedCathode) on both lanes: the transfer
// table where both lanes are at or below their threshold, otherwise each stage's own core.
template <class Stage>
class UnbypassedCorePair
{
public:
    UnbypassedCorePair(Stage& left, Stage& right)
        : stages{&left, &right}, transfer(*left.getTransferTable(), *right.getTransferTable()),
          threshold{left.getGridCurrentThreshold(), right.getGridCurrentThreshold()}
    {
    }

    LANES_INLINE Pair process(Pair x)
    {
        if (__builtin_expect(Lanes::any(x > threshold), 0))
            return Pair{stages[0]->getOutputUnbypassedCathode(x[0]), stages[1]->getOutputUnbypassedCathode(x[1])};
        return transfer.read(x);
    }

private:
    Stage* stages[2];
    TablePair transfer;
    Pair threshold;
};

} // namespace DVRLLanes
