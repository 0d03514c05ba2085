/*
 * Checks the filter wrappers through two small subclasses. RCLowPass turns R and C into one
 * bilinear-transformed first-order section. GlidingNetwork adds FilterParameterSmoothing, so
 * process() first calls stepSmoothing, which moves settings toward targets and calls
 * updateCoefficients before the sample is filtered. setSettings only writes the targets and raises
 * smoothing; the glide then runs on the counter and period kept by the smoothing base. The updates
 * count and the duringUpdate hook let a test see each recomputation and write new targets from
 * inside one.
 */
#include "src/filters/BilinearTransform.h"
#include "src/filters/FilterParameterSmoothing.h"
#include "src/filters/FilterProcessor.h"
#include "src/filters/TDFII.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
// RC low-pass: H(s) = 1 / (1 + s R C), run as one first-order filter.
class RCLowPass : public FilterProcessor<1, TDFII, 0>
{
public:
    // R * C = 1e-4 s is the time constant; only updateCoefficients reads R and C.
    double R = 10e3;
    double C = 10e-9;

    explicit RCLowPass(double fs) : FilterProcessor<1, TDFII, 0>(fs) { updateCoefficients(); }

    void updateCoefficients() override
    {
        // Ascending powers of s: den = 1 + R C s and num = 1.
        analogDen[0] = 1.0;
        analogDen[1] = R * C;
        analogNum[0] = 1.0;
        analogNum[1] = 0.0;
        bilinearTransform(analogDen, analogNum, a, b, order, true, sampleRate);
    }

    // The section's state lives in tdfii and carries between calls; setSampleRate clears it.
    double process(double x) { return tdfii.process(x, a, b); }
};

// A second-order network with two gliding settings; counts its coefficient updates and can
// run a hook inside them (standing in for the parameter thread).
class GlidingNetwork : public FilterProcessor<2, TDFII, 2>, public FilterParameterSmoothing<GlidingNetwork>
{
public:
    int updates = 0;
    std::function<void()> duringUpdate;

    explicit GlidingNetwork(double fs) : FilterProcessor<2, TDFII, 2>(fs), FilterParameterSmoothing<GlidingNetwork>(fs)
    {
        updateCoefficients();
        // The constructor's own update is not counted, so updates counts only glide steps.
        updates = 0;
    }

    // Only the targets move here; settings change on later glide steps.
    void setSettings(double first, double second)
    {
        targets[0] = first;
        targets[1] = second;
        smoothing = true;
    }

    void updateCoefficients() override
    {
        ++updates;
        // settings[0] spans 200 Hz to 5200 Hz, which is 2700 Hz at the initial 0.5.
        const double w = 2.0 * M_PI * (200.0 + 5000.0 * settings[0]);
        const double q = 0.5 + settings[1];
        // Low-pass H(s) = 1 / (1 + s/(q w) + s^2/w^2), with q from 0.5 to 1.5 for settings in [0,
        // 1].
        const double den[] = {1.0, 1.0 / (q * w), 1.0 / (w * w)};
        const double num[] = {1.0, 0.0, 0.0};
        bilinearTransform(den, num, a, b, order, true, sampleRate);
        // Runs after a and b are written, so a test can write targets from inside a glide step.
        if (duringUpdate)
            duringUpdate();
    }

    double process(double x)
    {
        // A due step comes before filtering, so this sample already uses the new coefficients.
        stepSmoothing();
        return tdfii.process(x, a, b);
    }
};
} // namespace

TEST(FilterWrapper, ConstructionSettingsAndCoefficients)
{
    GlidingNetwork network(88200.0);
    EXPECT_EQ(network.order, 2);
    EXPECT_EQ(network.settings[0], 0.5);
    EXPECT_EQ(network.settings[1], 0.5);
    EXPECT_EQ(network.targets[0], 0.5);
    EXPECT_EQ(network.targets[1], 0.5);
    EXPECT_FALSE(network.smoothing);
    EXPECT_EQ(network.counter, 0u);
    // Period 2 at 88200 Hz means the glide steps on even counter values only.
    EXPECT_EQ(network.period, 2);
    EXPECT_EQ(network.filter.order, 2);

    RCLowPass lowPass(44100.0);
    EXPECT_EQ(lowPass.a[0], 1.0);
    // DC gain 1: (b0 + b1) / (1 + a1).
    EXPECT_NEAR((lowPass.b[0] + lowPass.b[1]) / (1.0 + lowPass.a[1]), 1.0, 1e-12);
}

TEST(FilterWrapper, SetSampleRateRecomputesAndClearsTheFilterState)
{
    RCLowPass lowPass(44100.0);
    std::vector<double> first;
    for (int i = 0; i < 8; ++i)
        first.push_back(lowPass.process(i == 0 ? 1.0 : 0.0));
    // A steady input fills the state, so a state that was not cleared would change the repeated
    // impulse response.
    for (int i = 0; i < 5; ++i)
        lowPass.process(0.7);
    lowPass.setSampleRate(44100.0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(lowPass.process(i == 0 ? 1.0 : 0.0), first[i]) << "the same rate still clears the state";

    const double oldB0 = lowPass.b[0];
    lowPass.setSampleRate(96000.0);
    EXPECT_NE(lowPass.b[0], oldB0);
    EXPECT_EQ(lowPass.sampleRate, 96000.0);
}

TEST(FilterParameterSmoothing, GlideStepsAt88200)
{
    GlidingNetwork network(88200.0);
    network.setSettings(1.0, 0.5);
    network.process(0.0);
    // Each step moves 1% of the remaining way: 0.5 + 0.01 * (1 - 0.5) = 0.505, then 0.505 + 0.01 *
    // 0.495 = 0.50995.
    EXPECT_DOUBLE_EQ(network.settings[0], 0.505);
    EXPECT_EQ(network.updates, 1);
    network.process(0.0);
    EXPECT_DOUBLE_EQ(network.settings[0], 0.505) << "no step on an odd count";
    EXPECT_EQ(network.updates, 1);
    network.process(0.0);
    EXPECT_DOUBLE_EQ(network.settings[0], 0.50995);
    EXPECT_EQ(network.updates, 2);

    int samples = 3;
    while (network.smoothing && samples < 100000)
    {
        network.process(0.0);
        ++samples;
    }
    EXPECT_FALSE(network.smoothing);
    // 0.5 * 0.99^n reaches 0.001 at n = ln(0.002) / ln(0.99), about 618.4, hence 619 steps.
    EXPECT_EQ(network.updates, 619) << "a swing of 0.5 takes 619 steps";
    EXPECT_LE(std::fabs(network.settings[0] - 1.0), 0.001);
    EXPECT_GT(std::fabs(network.settings[0] - 1.0), 0.0) << "the values never snap to the targets";
    // The counter advanced on every gliding sample, whether it stepped or not.
    EXPECT_EQ(network.counter, static_cast<std::uint64_t>(samples));
    const int updates = network.updates;
    network.process(0.0);
    EXPECT_EQ(network.updates, updates);
    EXPECT_EQ(network.counter, static_cast<std::uint64_t>(samples)) << "the counter stands still between glides";
}

TEST(FilterParameterSmoothing, NewTargetsDuringAGlideKeepTheRhythm)
{
    GlidingNetwork network(88200.0);
    network.setSettings(1.0, 0.5);
    network.process(0.0); // step at counter 0
    network.process(0.0); // counter 1
    network.process(0.0); // step at counter 2
    const double current = network.settings[0];
    // A setter does not reset the counter, so steps stay on even counts.
    network.setSettings(0.0, 1.0);
    EXPECT_EQ(network.settings[0], current) << "a setter only moves the targets";
    network.process(0.0); // counter 3: no step
    EXPECT_EQ(network.settings[0], current);
    network.process(0.0); // counter 4: step toward the new targets
    // One step toward 0 scales by 0.99, and settings[1] moves from 0.5 toward 1 the same way.
    EXPECT_DOUBLE_EQ(network.settings[0], 0.99 * current);
    EXPECT_DOUBLE_EQ(network.settings[1], 0.01 * 1.0 + 0.99 * 0.5);

    GlidingNetwork settled(88200.0);
    settled.setSettings(0.5, 0.5);
    settled.process(0.0);
    EXPECT_EQ(settled.updates, 1) << "targets equal to the settings take one step";
    EXPECT_FALSE(settled.smoothing);
}

TEST(FilterParameterSmoothing, RatesBelow44100StepEverySample)
{
    // Zero, negative and NaN rates also fall back to period 1.
    for (double fs : {22050.0, 8000.0, 0.0, -1.0, std::numeric_limits<double>::quiet_NaN()})
    {
        GlidingNetwork network(fs);
        EXPECT_EQ(network.period, 1);
        network.setSettings(1.0, 0.5);
        network.process(0.0);
        network.process(0.0);
        EXPECT_EQ(network.updates, 2) << "fs " << fs;
        EXPECT_EQ(network.period, 1);
    }
    GlidingNetwork fast(1e300);
    // 1e300 must not overflow the period to zero or below.
    EXPECT_GT(fast.period, 0);
}

TEST(FilterParameterSmoothing, ARequestRaisedDuringAStepIsNotLost)
{
    // The glide has arrived at its old targets in this step; a setter that writes new targets
    // while the step recomputes the coefficients must still be served.
    GlidingNetwork network(44100.0);
    // Targets equal to the settings end the glide in this step; the hook then writes new targets
    // mid-step.
    network.setSettings(0.5, 0.5);
    bool fired = false;
    network.duringUpdate = [&]() {
        if (fired)
            return;
        fired = true;
        network.setSettings(1.0, 0.5);
    };
    network.process(0.0);
    EXPECT_TRUE(fired);
    // The request made during the step keeps smoothing on, so the next sample moves toward 1.0.
    EXPECT_TRUE(network.smoothing);
    network.duringUpdate = nullptr;
    network.process(0.0);
    EXPECT_GT(network.settings[0], 0.5);
}

TEST(FilterParameterSmoothing, GlidingAllocatesNothing)
{
    GlidingNetwork network(176400.0);
    network.setSettings(0.1, 0.9);
    // The scope opens after construction and setSettings, so only allocations made while
    // processing are counted.
    testsupport::AllocationScope scope;
    double sum = 0.0;
    for (int i = 0; i < 5000; ++i)
        sum += network.process(i % 7 == 0 ? 1.0 : 0.0);
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_TRUE(std::isfinite(sum));
}
