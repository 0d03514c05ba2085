#pragma once

#include "src/utils/Lanes.h"

// The per-sample Newton-Raphson iteration shared by the pedal stages: x = x - F(x) / F'(x)
// until a step of magnitude at most 1e-6 has been taken, or 100 steps have been taken. The
// result is the estimate after the last step, converged or not.
//
// It is kept one step at a time, per lane (V is a double or a Lanes::Pair), so that a caller
// can run several solutions side by side: each stage's solution holds a NewtonLanes and
// evaluates F and F' at x on each step (its step()). A lane that has stopped keeps its result
// while the others go on; a lane's result and step count are those of the lane solved alone.
template <class V>
struct NewtonLanes
{
    static constexpr double tolerance = 1e-6; // volts
    static constexpr int maxSteps = 100;

    V x;                                // the estimate
    Lanes::MaskOf<V> active;            // lanes still stepping
    typename Lanes::Traits<V>::Count steps; // steps taken per lane

    // Starts every lane at its first guess.
    void start(V guess)
    {
        x = guess;
        active = Lanes::allLanes<V>();
        steps = typename Lanes::Traits<V>::Count{};
    }

    // No lane steps (a stage without a sample in this round); x must hold a finite value.
    void idle(V value)
    {
        x = value;
        active = Lanes::noLanes<V>();
        steps = typename Lanes::Traits<V>::Count{};
    }

    // One step on the active lanes from F and F' evaluated at `evaluated`, which is x or the
    // point the stage moved x to before evaluating (a limited estimate).
    LANES_INLINE void step(V evaluated, V F, V dF)
    {
        const V stepSize = F / dF;
        x = Lanes::select(active, evaluated - stepSize, x);
        Lanes::countStep(steps, active);
        active = active & Lanes::notAtMost(Lanes::abs(stepSize), Lanes::constants<V>(toleranceTable)[0]);
    }

private:
    static constexpr double toleranceValue[1] = {tolerance};
    alignas(16) static constexpr Lanes::ConstantTable<1> toleranceTable = Lanes::constantTable(toleranceValue);
};

// Steps the solutions (each with step() and a NewtonLanes `newton`, started together) side by
// side until every lane has stopped, or maxSteps steps have been taken: as every lane started
// with the others, a lane still stepping then has taken maxSteps steps.
template <class... Solves>
LANES_INLINE void solveTogether(Solves&... solves)
{
    int taken = 0;
    do
        ((Lanes::any(solves.newton.active) ? solves.step() : void()), ...);
    while (Lanes::any((solves.newton.active | ...)) && ++taken < NewtonLanes<double>::maxSteps);
}
