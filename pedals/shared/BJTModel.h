#pragma once

#include <cmath>

// The bipolar transistor of the pedals' buffers and booster: emitter current
// Ie = Is (exp((vB - vE) / Vt) - 1); the collector current equals the emitter current and
// the base current is neglected, so a base node is solved from its passive network alone.
class BJTModel
{
public:
    static constexpr double Is = 6.7e-15;         // saturation current, A
    static constexpr double invVt = 38.7596899;    // 1 / thermal voltage, per volt
    static constexpr double IsOverVt = Is * invVt; // Is / Vt, A/V

    // Emitter current (A) and its derivative by vE (A/V, negative) at base-emitter voltage vBE.
    static void emitterCurrent(double vBE, double& Ie, double& dIeBydVE)
    {
        const double e = std::exp(vBE * invVt);
        Ie = Is * (e - 1.0);
        dIeBydVE = -IsOverVt * e;
    }

    // The same at a Newton estimate vE of an emitter whose solution draws at most largestCurrent
    // (A, >= 0) with the base at vB. An estimate that would draw more (by more than Is) lies far
    // up the exponential, where Newton crawls at about Vt per step and exp overflows further on;
    // it is first moved to the emitter voltage that draws exactly largestCurrent, just outside
    // the solution, from where Newton converges in a few steps.
    static void boundedEmitterCurrent(double vB, double largestCurrent, double& vE, double& Ie, double& dIeBydVE)
    {
        emitterCurrent(vB - vE, Ie, dIeBydVE);
        if (!(Ie <= largestCurrent + Is))
        {
            vE = vB - std::log1p(largestCurrent / Is) / invVt;
            emitterCurrent(vB - vE, Ie, dIeBydVE);
        }
    }
};
