#pragma once

#include <memory>

#include "pedals/dovrel/DVRLStage2VariableRgApproximation.h"
#include "pedals/dovrel/TGSBypassedCathode.h"
#include "pedals/dovrel/TGSCathodeFollower.h"
#include "pedals/dovrel/TGSUnbypassedCathode.h"
#include "tests/dovrel_stages/TriodeOracle.h"

// Dovrel's six stages with the component values its engine gives them (supply, Ra, Rk, Ck, Rg,
// Cx, RL, Cc, Co), built at 44.1 kHz and, where the engine does, given their relaxation
// coefficient.
namespace DovrelStages
{
// Output impedances of stages 1 and 2 (Ra parallel rp; Ra parallel (rp + (mu + 1) Rk)), and
// the grid source resistances they give stages 2 and 3.
inline double zo1()
{
    return 220000.0 * 62500.0 / (220000.0 + 62500.0);
}
inline double zo2()
{
    const double r = 62500.0 + 95.08 * 2200.0;
    return 120000.0 * r / (120000.0 + r);
}
inline double rg2()
{
    return 120000.0 + 15300.0 * (zo1() + 654700.0) / (zo1() + 670000.0);
}
inline double rg3()
{
    return 220000.0 + 330000.0 * (zo2() + 2200000.0) / (zo2() + 2200000.0 + 330000.0);
}

inline std::unique_ptr<TGSBypassedCathode> stage1(double fs = 44100.0)
{
    return std::make_unique<TGSBypassedCathode>(DovrelOracle::dovrelTriode(), 351, 220000, 1800, 1e-6, 78000, 0,
                                                670000, 4.7e-8, 0, fs);
}
inline std::unique_ptr<DVRLStage2VariableRgApproximation> stage2(double fs = 44100.0)
{
    auto s = std::make_unique<DVRLStage2VariableRgApproximation>(DovrelOracle::dovrelTriode(), 351, 120000, 2200,
                                                                 1e-6, rg2(), 0, 2530000, 2.2e-8, 0, fs);
    s->setStabilityCoefficient(1.0, 0.0125);
    return s;
}
inline std::unique_ptr<TGSBypassedCathode> stage3(double fs = 44100.0)
{
    return std::make_unique<TGSBypassedCathode>(DovrelOracle::dovrelTriode(), 352, 100000, 1800, 1e-6, rg3(), 0, 1e9,
                                                0, 0, fs);
}
inline std::unique_ptr<TGSCathodeFollower> stage4(double fs = 44100.0)
{
    auto s = std::make_unique<TGSCathodeFollower>(DovrelOracle::dovrelTriode(), 352, 0, 50000, 0, 100000, 0, 1e8,
                                                  1e-10, 0, fs);
    s->setStabilityCoefficient(0.02, 0.0125);
    return s;
}
inline std::unique_ptr<TGSUnbypassedCathode> stage5(double fs = 44100.0)
{
    auto s = std::make_unique<TGSUnbypassedCathode>(DovrelOracle::dovrelTriode(), 352, 220000, 2200, 1e-6, 95671.51,
                                                    0, 1e9, 0, 0, fs);
    s->setStabilityCoefficient(1.0, 0.0125);
    return s;
}
inline std::unique_ptr<TGSCathodeFollower> stage6(double fs = 44100.0)
{
    auto s = std::make_unique<TGSCathodeFollower>(DovrelOracle::dovrelTriode(), 352, 0, 102200, 1e-6, 220000, 0,
                                                  250000, 1e-7, 0, fs);
    s->setStabilityCoefficient(0.015, 0.0125);
    return s;
}
} // namespace DovrelStages
