#pragma once

#include <cmath>

// The per-sample Newton-Raphson loop shared by the pedal stages: x = x - F(x) / F'(x) until
// a step of magnitude at most 1e-6 has been taken, or 100 steps have been taken. The result
// is the estimate after the last step, converged or not.
class NewtonRaphson
{
public:
    static constexpr double tolerance = 1e-6; // volts
    static constexpr int maxSteps = 100;

    // residual(double& x, double& F, double& dF) evaluates F and F' at x (or both multiplied by
    // the same positive factor); it may first move x (a stage that limits its estimate does so
    // there). steps receives the number of steps taken.
    template <typename Residual>
    static double solve(double x, Residual&& residual, int& steps)
    {
        int n = 0;
        while (n < maxSteps)
        {
            double F;
            double dF;
            residual(x, F, dF);
            const double step = F / dF;
            x -= step;
            ++n;
            if (std::abs(step) <= tolerance)
                break;
        }
        steps = n;
        return x;
    }
};
