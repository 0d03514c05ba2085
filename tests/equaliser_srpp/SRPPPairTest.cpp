// Two tube stages solved side by side in vector lanes, and one stage's block path with its plate law and
// predictor inlined, against each circuit solved alone through its plate model's and predictor's interfaces
// (a counting plate model around the real one keeps the reference on that path and tells how many Newton steps
// each sample took). Equal means equal bits: outputs, state, and what the circuits do afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "equaliser/SRPPStage.h"
#include "tests/equaliser_srpp/NewtonIterations.h"
#include "tests/support/AllocationCounter.h"

namespace {

const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

std::uint64_t bitsOf(double x)
{
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

std::vector<std::uint64_t> bitsOf(const std::vector<double>& x)
{
    std::vector<std::uint64_t> out;
    for (double v : x)
        out.push_back(bitsOf(v));
    return out;
}

std::vector<std::uint64_t> stateBits(const SRPPCircuitModel& circuit)
{
    const std::array<double, 4> s = circuit.getState();
    return bitsOf(std::vector<double>(s.begin(), s.end()));
}

// A circuit of the type as the tube stage runs it: the type's model and predictor, at its operating point.
struct TypeCircuit
{
    TypeCircuit(int type, double fs)
        : circuit(SRPPModeling::tubeType(type).model, SRPPModeling::createPredictor(type), SRPPComponents(), fs)
    {
        circuit.setState(SRPPModeling::tubeType(type).initialState);
    }
    SRPPCircuitModel circuit;
};

// Grid volts (V) of notes whose level rises from about 1 V to about 1000 V over the signal (the stage's input
// scale puts full-scale audio near 0.07 V; from some 100 V on, samples take the 50 Newton steps the solver
// allows), with non-finite and huge samples at the given positions.
std::vector<double> gridSignal(int n, double pitch, double phase, const std::vector<std::pair<int, double>>& spikes)
{
    std::vector<double> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const double level = std::pow(10.0, 3.0 * i / n);
        x[static_cast<size_t>(i)] = level * (0.7 * std::sin(pitch * i + phase) + 0.3 * std::sin(2.9 * pitch * i));
    }
    for (const auto& spike : spikes)
        x[static_cast<size_t>(spike.first)] = spike.second;
    return x;
}

// The signal with a ringing burst from start on, decaying from about 1e30 V to nothing over some 300 samples
// (what an oversampler's filter makes of a huge sample).
std::vector<double> withBurst(std::vector<double> x, int start)
{
    for (int i = 0; i < 300 && start + i < static_cast<int>(x.size()); ++i)
        x[static_cast<size_t>(start + i)] += 1e30 * std::pow(10.0, -0.1 * i) * std::cos(1.3 * i);
    return x;
}

// Host block lengths the pair is run in.
const int blockLengths[] = {1, 17, 64, 200, 3, 128};

} // namespace

// Every pair of tube types, at equal and at different rates: each lane is its circuit alone, bit for bit,
// while the lanes take different numbers of Newton steps, one stops at the limit while the other goes on, and
// one meets NaN, infinity or a huge sample while the other does not, or starts afresh far from its solution.
// Afterwards each circuit goes on as its
// reference does. A single circuit's block path (the mono chain's) is checked on the left signal alongside.
TEST(SRPPPair, EachLaneIsItsCircuitAlone)
{
    const int n = 1500;
    const std::vector<double> left = withBurst(
        gridSignal(n, 0.031, 0.0, {{100, notANumber}, {500, 1e300}, {700, notANumber}, {1100, -infinity}}), 150);
    const std::vector<double> right = withBurst(
        gridSignal(n, 0.047, 1.0, {{300, infinity}, {700, notANumber}, {900, -1e300}, {1300, notANumber}}), 950);
    const std::vector<double> after = gridSignal(200, 0.02, 0.5, {});
    const int restart = 2 * 413 + 1 + 17 + 64; // a block boundary
    long long differentSteps = 0, oneAtLimit = 0;
    for (int typeL = 0; typeL < 4; ++typeL)
        for (int typeR = 0; typeR < 4; ++typeR)
            for (double rateR : {44100.0, 88200.0})
            {
                SCOPED_TRACE(std::to_string(typeL) + " " + std::to_string(typeR) + " " + std::to_string(rateR));
                srppreference::CountedCircuit referenceL(typeL, 44100.0), referenceR(typeR, rateR);
                TypeCircuit pairL(typeL, 44100.0), pairR(typeR, rateR), single(typeL, 44100.0);
                std::vector<double> expectedL(n), expectedR(n);
                // At sample `restart` the left circuits are put at 0 V on every node, as the circuit starts: the
                // first Newton steps from there are far off.
                const double zeros[4] = {0.0, 0.0, 0.0, 0.0};
                for (int i = 0; i < n; ++i)
                {
                    if (i == restart)
                        referenceL.circuit.setState(zeros);
                    const long long beforeL = referenceL.counter.calls, beforeR = referenceR.counter.calls;
                    expectedL[size_t(i)] = referenceL.circuit.process(left[size_t(i)]);
                    expectedR[size_t(i)] = referenceR.circuit.process(right[size_t(i)]);
                    const long long stepsL = (referenceL.counter.calls - beforeL) / 2;
                    const long long stepsR = (referenceR.counter.calls - beforeR) / 2;
                    differentSteps += stepsL != stepsR;
                    oneAtLimit += (stepsL == 50) != (stepsR == 50);
                }
                std::vector<double> gotL = left, gotR = right, gotSingle(n);
                for (int done = 0, k = 0; done < n; ++k)
                {
                    if (done == restart)
                    {
                        pairL.circuit.setState(zeros);
                        single.circuit.setState(zeros);
                    }
                    const int m = std::min(blockLengths[k % 6], n - done);
                    // In place, as the application runs it.
                    SRPPCircuitModel::processPair(pairL.circuit, pairR.circuit, gotL.data() + done,
                                                  gotR.data() + done, gotL.data() + done, gotR.data() + done, m);
                    single.circuit.process(left.data() + done, gotSingle.data() + done, m);
                    done += m;
                }
                EXPECT_EQ(bitsOf(gotL), bitsOf(expectedL));
                EXPECT_EQ(bitsOf(gotR), bitsOf(expectedR));
                EXPECT_EQ(bitsOf(gotSingle), bitsOf(expectedL));
                EXPECT_EQ(stateBits(pairL.circuit), stateBits(referenceL.circuit));
                EXPECT_EQ(stateBits(pairR.circuit), stateBits(referenceR.circuit));
                // The capacitor currents and the predictors' histories carried over too.
                std::vector<double> nextL, nextR, nextSingle, nextReferenceL, nextReferenceR;
                for (double x : after)
                {
                    nextL.push_back(pairL.circuit.process(x));
                    nextR.push_back(pairR.circuit.process(x));
                    nextSingle.push_back(single.circuit.process(x));
                    nextReferenceL.push_back(referenceL.circuit.process(x));
                    nextReferenceR.push_back(referenceR.circuit.process(x));
                }
                EXPECT_EQ(bitsOf(nextL), bitsOf(nextReferenceL));
                EXPECT_EQ(bitsOf(nextR), bitsOf(nextReferenceR));
                EXPECT_EQ(bitsOf(nextSingle), bitsOf(nextReferenceL));
            }
    // The signals did what the test is about.
    EXPECT_GT(differentSteps, 10000);
    EXPECT_GT(oneAtLimit, 100);
}

// The stage's pair operation is each stage's own block operation: with both on, with either passing its input
// (status 0), with a stage that has no tube type chosen yet (its circuit's first predictor, run through the
// interfaces), and in place or not, across changes of tube type and resets. It allocates nothing.
TEST(SRPPPair, StagesInPairsAreEachStageAlone)
{
    const std::vector<double> left = gridSignal(600, 0.031, 0.0, {{50, notANumber}});
    const std::vector<double> right = gridSignal(600, 0.047, 1.0, {{70, infinity}});
    struct Case
    {
        float statusL, statusR;
        bool typeChosenL;
        bool inPlace;
    };
    const Case cases[] = {{1.0f, 1.0f, true, true},  {1.0f, 1.0f, true, false}, {0.0f, 1.0f, true, true},
                          {1.0f, 0.0f, true, false}, {1.0f, 1.0f, false, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.statusL) + " " + std::to_string(c.statusR) + " " +
                     std::to_string(c.typeChosenL) + " " + std::to_string(c.inPlace));
        SRPPStage pairL(88200.0f), pairR(88200.0f), aloneL(88200.0f), aloneR(88200.0f);
        for (SRPPStage* s : {&pairL, &pairR, &aloneL, &aloneR})
            s->setSampleRate(88200.0f);
        if (c.typeChosenL)
        {
            pairL.applyParameter(1, 0.3f);
            aloneL.applyParameter(1, 0.3f);
        }
        pairR.applyParameter(1, 0.8f);
        aloneR.applyParameter(1, 0.8f);
        pairL.applyParameter(0, c.statusL);
        aloneL.applyParameter(0, c.statusL);
        pairR.applyParameter(0, c.statusR);
        aloneR.applyParameter(0, c.statusR);
        // Audio levels: the grid signal over the input scale.
        std::vector<double> inL(left.size()), inR(right.size());
        for (size_t i = 0; i < left.size(); ++i)
        {
            inL[i] = left[i] / SRPPStage::inputScale * 0.05;
            inR[i] = right[i] / SRPPStage::inputScale * 0.05;
        }
        std::vector<double> expectedL(inL.size()), expectedR(inR.size());
        std::vector<double> outL = inL, outR = inR;
        for (int done = 0; done < static_cast<int>(inL.size()); done += 100)
        {
            // Midway both change their tube types (new models and predictors, the circuits at the new operating
            // points), later both are reset: their first samples start far from the solution.
            if (done == 200 || done == 400)
                for (SRPPStage* s : {&pairL, &pairR, &aloneL, &aloneR})
                {
                    if (done == 200)
                        s->applyParameter(1, s == &pairL || s == &aloneL ? 0.1f : 0.6f);
                    else
                        s->reset();
                }
            aloneL.process(inL.data() + done, expectedL.data() + done, 100);
            aloneR.process(inR.data() + done, expectedR.data() + done, 100);
            testsupport::AllocationScope scope;
            if (c.inPlace)
                SRPPStage::processPair(pairL, pairR, outL.data() + done, outR.data() + done, outL.data() + done,
                                       outR.data() + done, 100);
            else
                SRPPStage::processPair(pairL, pairR, inL.data() + done, inR.data() + done, outL.data() + done,
                                       outR.data() + done, 100);
            EXPECT_EQ(scope.allocations(), 0u);
        }
        EXPECT_EQ(bitsOf(outL), bitsOf(expectedL));
        EXPECT_EQ(bitsOf(outR), bitsOf(expectedR));
        EXPECT_EQ(stateBits(pairL.circuit), stateBits(aloneL.circuit));
        EXPECT_EQ(stateBits(pairR.circuit), stateBits(aloneR.circuit));
    }
}
