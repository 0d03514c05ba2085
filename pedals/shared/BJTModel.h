#pragma once

#include <cmath>

#include "pedals/shared/Exponential.h"
#include "pedals/shared/NewtonRaphson.h"
#include "src/utils/Lanes.h"

// The bipolar transistor of the pedals' buffers and booster: emitter current
// Ie = Is (exp((vB - vE) / Vt) - 1); the collector current equals the emitter current and
// the base current is neglected, so a base node is solved from its passive network alone.
// V is a double or a Lanes::Pair (two channels, lane by lane).
class BJTModel
{
public:
    static constexpr double Is = 6.7e-15;         // saturation current, A
    static constexpr double invVt = 38.7596899;    // 1 / thermal voltage, per volt
    static constexpr double IsOverVt = Is * invVt; // Is / Vt, A/V

    // Emitter current (A) and its derivative by vE (A/V, negative) at base-emitter voltage vBE.
    template <class V>
    LANES_INLINE static void emitterCurrent(V vBE, V& Ie, V& dIeBydVE)
    {
        const auto c = Lanes::constants<V>(constantTable);
        const V e = PedalMath::exp(vBE * c[cInvVt]);
        Ie = c[cIs] * (e - c[cOne]);
        dIeBydVE = c[cMinusIsOverVt] * e;
    }

    // The same at a Newton estimate vE of an emitter whose solution draws at most largestCurrent
    // (A, >= 0) with the base at vB. An estimate that would draw more (by more than Is) lies far
    // up the exponential, where Newton crawls at about Vt per step and exp overflows further on;
    // on the lanes in `movable` it is first moved to the emitter voltage that draws exactly
    // largestCurrent, just outside the solution, from where Newton converges in a few steps.
    template <class V>
    LANES_INLINE static void boundedEmitterCurrent(V vB, V largestCurrent, Lanes::MaskOf<V> movable, V& vE, V& Ie,
                                                   V& dIeBydVE)
    {
        emitterCurrent(vB - vE, Ie, dIeBydVE);
        const Lanes::MaskOf<V> far = Lanes::notAtMost(Ie, largestCurrent + Lanes::constants<V>(constantTable)[cIs]) & movable;
        if (Lanes::any(far))
        {
            for (int i = 0; i < Lanes::Traits<V>::lanes; ++i)
                if (Lanes::isSet(far, i))
                    Lanes::setLane(vE, i,
                                   Lanes::lane(vB, i) - std::log1p(Lanes::lane(largestCurrent, i) / Is) / invVt);
            emitterCurrent(vB - vE, Ie, dIeBydVE);
        }
    }

private:
    enum : std::size_t
    {
        cIs,
        cInvVt,
        cMinusIsOverVt,
        cOne,
        constantCount
    };
    static constexpr double constantValues[constantCount] = {Is, invVt, -IsOverVt, 1.0};
    alignas(16) static constexpr Lanes::ConstantTable<constantCount> constantTable =
        Lanes::constantTable(constantValues);
};

// Newton-Raphson on an emitter's current balance with a load current linear in vE:
//   F(vE) = loadSlope vE + loadOffset - Ie(vB - vE),  F'(vE) = loadSlope - dIe/dvE,
// the emitter drawing at most largestCurrent (see BJTModel::boundedEmitterCurrent).
template <class V>
struct EmitterSolve
{
    V vB;             // base, V
    V loadSlope;      // A/V
    V loadOffset;     // A
    V largestCurrent; // A
    NewtonLanes<V> newton;

    void start(V base, V slope, V offset, V largest, V guess)
    {
        vB = base;
        loadSlope = slope;
        loadOffset = offset;
        largestCurrent = largest;
        newton.start(guess);
    }

    // Nothing to solve this round.
    void idle()
    {
        vB = loadSlope = loadOffset = largestCurrent = V{};
        newton.idle(V{});
    }

    LANES_INLINE void step()
    {
        V vE = newton.x;
        V Ie;
        V dIe;
        BJTModel::boundedEmitterCurrent(vB, largestCurrent, newton.active, vE, Ie, dIe);
        newton.step(vE, loadSlope * vE + loadOffset - Ie, loadSlope - dIe);
    }

    // Steps until every lane has stopped.
    void solve() { solveTogether(*this); }
};

// One sample of an emitter stage on its own (its process()): Stage::begin for input x, the
// Newton-Raphson to its end, Stage::end; records the steps taken.
template <class Stage>
double solveEmitterStage(Stage& stage, double x)
{
    typename Stage::template Sample<double> sample;
    Stage::begin(stage.coefficients, stage.state, x, sample);
    sample.emitter.solve();
    stage.setLastNewtonSteps(sample.emitter.newton.steps);
    return Stage::end(stage.coefficients, stage.state, sample);
}
