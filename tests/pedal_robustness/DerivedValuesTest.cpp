// The clipping stage and the booster derive their coefficients on the audio thread from
// components that any thread may set. Every setter must mark its change, alone and at any time:
// the next sample then runs on exactly the values a stage built with the new component has.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "pedals/ferrick/Booster.h"
#include "pedals/shared/DiodeClippingOpAmpStage.h"

namespace
{
template <class Coefficients>
bool same(const Coefficients& a, const Coefficients& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

using Stage = DiodeClippingOpAmpStage;
constexpr double Rg = 51000.0, Rh = 4500.0, Ch = 4.7e-8, Cf = 5.1e-11, fs = 88200.0;
} // namespace

TEST(DerivedValues, EachClippingStageSetterTakesEffectAtTheNextSample)
{
    struct Case
    {
        const char* name;
        std::function<void(Stage&)> set;
        Stage expected;
    };
    Case cases[] = {
        {"gain resistor", [](Stage& s) { s.setGainResistor(300000.0); }, Stage(300000.0, Rh, Ch, Cf, fs)},
        {"ground-leg resistor", [](Stage& s) { s.setHPFRes(7000.0); }, Stage(Rg, 7000.0, Ch, Cf, fs)},
        {"ground-leg capacitor", [](Stage& s) { s.setHPFCap(9.4e-8); }, Stage(Rg, Rh, 9.4e-8, Cf, fs)},
        {"rate", [](Stage& s) { s.setSampleRate(2.0 * fs); }, Stage(Rg, Rh, Ch, Cf, 2.0 * fs)},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Stage stage(Rg, Rh, Ch, Cf, fs);
        for (int i = 0; i < 100; ++i)
            stage.process(0.01 * i);
        c.set(stage);
        stage.process(0.0);
        EXPECT_TRUE(same(stage.coefficients, c.expected.coefficients));
    }
}

TEST(DerivedValues, EachBoosterSetterTakesEffectAtTheNextSample)
{
    // The reference takes its level through a rate change, which marks on its own.
    Booster booster(fs), atLevel(fs), atRate(2.0 * fs);
    atLevel.setLevel(0.3);
    atLevel.setSampleRate(fs);
    atLevel.refreshCoefficients();
    for (int i = 0; i < 100; ++i)
        booster.process(0.01 * i);
    booster.setLevel(0.3);
    booster.process(0.0);
    EXPECT_TRUE(same(booster.coefficients, atLevel.coefficients));
    Booster moved(fs);
    for (int i = 0; i < 100; ++i)
        moved.process(0.01 * i);
    moved.setSampleRate(2.0 * fs);
    moved.process(0.0);
    EXPECT_TRUE(same(moved.coefficients, atRate.coefficients));
}
