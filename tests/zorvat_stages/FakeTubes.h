#pragma once

// Stand-in tubes with simple, known behaviour, for the solvers' stop rules, iteration caps and
// bounds: a linear triode whose output never settles, one that cuts off sharply, one that answers
// NaN, and one whose current flips on every call so that Newton never converges. Each counts the
// calls of its plate current (one per Newton iteration and triode).

#include "src/filters/TriodeModel.h"

#include <cmath>
#include <limits>

namespace faketubes
{
// Ip = gm * max(Vgk - cutOff, 0) + gp * Vpk, with modes that break it on purpose.
class PlateModel : public TriodePlateCurrentModel
{
public:
    enum class Mode
    {
        Linear,   // gm Vgk + gp Vpk (+ i0): never cut off, never saturates
        CutOff,   // gm max(Vgk - cutOff, 0): exactly 0 below cutOff, no plate dependence
        NotANumber,
        Flipping // i0 or 2 i0 on alternate iterations: the residual never settles
    };

    double gm = 2e-3, gp = 1e-5, i0 = 1e-3, cutOff = -2.0;
    Mode mode = Mode::Linear;
    // Plate-current evaluations per Newton iteration (one per triode) for the flipping mode.
    int callsPerIteration = 1;
    mutable long calls = 0;

    double getMu() const override { return 100.0; }
    double calculatePlateCurrent(double vg, double vk, double vp) const override
    {
        ++calls;
        switch (mode)
        {
        case Mode::Linear:
            return gm * (vg - vk) + gp * (vp - vk) + i0;
        case Mode::CutOff:
            return vg - vk > cutOff ? gm * (vg - vk - cutOff) : 0.0;
        case Mode::NotANumber:
            return std::numeric_limits<double>::quiet_NaN();
        case Mode::Flipping:
            return ((calls - 1) / callsPerIteration) % 2 == 0 ? i0 : 2.0 * i0;
        }
        return 0.0;
    }
    double calculatePlateCurrent1stDerivativeByVp(double, double, double) const override
    {
        return mode == Mode::Linear ? gp : mode == Mode::Flipping ? gp : 0.0;
    }
    double calculatePlateCurrent1stDerivativeByVg(double vg, double vk, double) const override
    {
        if (mode == Mode::CutOff)
            return vg - vk > cutOff ? gm : 0.0;
        return gm;
    }
    double calculatePlateCurrent1stDerivativeByVk(double vg, double vk, double vp) const override
    {
        return -calculatePlateCurrent1stDerivativeByVg(vg, vk, vp) - calculatePlateCurrent1stDerivativeByVp(vg, vk, vp);
    }
};

// No grid current at all.
class NoGridCurrent : public TriodeGridCurrentModel
{
public:
    double calculateGridCurrent(double, double, double) const override { return 0.0; }
    double calculateGridCurrent1stDerivativeByVp(double, double, double) const override { return 0.0; }
    double calculateGridCurrent1stDerivativeByVg(double, double, double) const override { return 0.0; }
    double calculateGridCurrent1stDerivativeByVk(double, double, double) const override { return 0.0; }
    double calculateGridCurrentDirect(double&, double, double, double) const override { return 0.0; }
};

// A tube of the given plate model and no grid current, with the shared tube's internal values.
struct Tube
{
    PlateModel plate;
    NoGridCurrent grid;
    TriodeModel model{&grid, &plate, {62500.0, 2.3e-12, 2.4e-12, 9e-13}};
};
} // namespace faketubes
