#include "equaliser/SRPPCircuitModel.h"
#include "equaliser/SRPPModeling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <vector>

#include "tests/equaliser_srpp/NewtonIterations.h"
#include "tests/equaliser_srpp/SRPPReference.h"
#include "tests/pedals_support/TestSignals.h"

namespace {

using srppreference::Real;
using PedalTestSignals::sine;

const char* const typeNames[4] = {"ECC81", "ECC82", "ECC83", "ECC88"};

std::unique_ptr<SRPPCircuitModel> circuitAtOperatingPoint(int type, double fs)
{
    auto circuit = std::make_unique<SRPPCircuitModel>(SRPPModeling::tubeType(type).model,
                                                      SRPPModeling::createPredictor(type), SRPPComponents(), fs);
    circuit->setState(SRPPModeling::tubeType(type).initialState);
    return circuit;
}

} // namespace

// The operating point each tube type starts from is the circuit's DC solution: the node equations, written
// here from the schematic with the published plate law, hold there, and nested bisection finds the same point.
// (The given points of ECC81 and ECC83 lie 4.8 uV from it, 0.56 nA off balance at the upper cathode.)
TEST(SRPPCircuitModel, OperatingPointsSolveTheNodeEquations)
{
    for (int type = 0; type < 4; ++type)
    {
        SCOPED_TRACE(typeNames[type]);
        const double* given = SRPPModeling::tubeType(type).initialState;
        const std::array<Real, 4> solved = srppreference::operatingPoint(type);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(given[i], double(solved[i]), 1e-5) << "node " << i;
        const std::array<Real, 4> residuals =
            srppreference::dcResiduals(type, {given[0], given[1], given[2], given[3]});
        for (int i = 0; i < 4; ++i)
            EXPECT_LT(std::fabs(double(residuals[i])), 1e-9) << "node " << i << " (A)";
        // A sane stage: both triodes conduct a few milliamperes, the lower plate near half the supply.
        const double current = given[0] / 470.0;
        EXPECT_GT(current, 1e-3);
        EXPECT_LT(current, 6e-3);
        EXPECT_GT(given[1], 80.0);
        EXPECT_LT(given[1], 110.0);
    }
}

// With no input the solver leaves each operating point where it is, at the base rate and oversampled.
TEST(SRPPCircuitModel, OperatingPointsAreFixedPointsOfTheSolver)
{
    for (int type = 0; type < 4; ++type)
        for (double fs : {44100.0, 88200.0})
        {
            SCOPED_TRACE(testing::Message() << typeNames[type] << " at " << fs);
            std::unique_ptr<SRPPCircuitModel> circuit = circuitAtOperatingPoint(type, fs);
            for (int n = 0; n < 4410; ++n)
                ASSERT_NEAR(circuit->process(0.0), 0.0, 2e-6);
            const std::array<double, 4> state = circuit->getState();
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(state[i], SRPPModeling::tubeType(type).initialState[i], 2e-6) << "node " << i;
        }
}

// Sample by sample, the circuit follows an independent solution of its trapezoidal node equations, from the
// operating point and from a circuit switched on with every node at 0 V. Newton stops once the output node's
// step is below 0.1 mV, which can leave a rare sample a little short of the solution (1.1 mV of 12.8 V, one
// sample of the guitar phrase through ECC88); nearly every sample agrees to a few microvolts.
TEST(SRPPCircuitModel, FollowsTheNodeEquationsSolvedIndependently)
{
    struct Case
    {
        const char* name;
        std::vector<double> x; // volts at the lower grid
        bool fromRest;         // start at 0 V everywhere instead of the operating point
        double fs;
    };
    const std::vector<Case> cases = {
        {"sine 0.1 V 1 kHz", sine(0.1, 1000.0, 44100.0, 1500), false, 44100.0},
        {"hot sine 2 V 300 Hz", sine(2.0, 300.0, 88200.0, 1500), false, 88200.0},
        {"guitar 1 V", PedalTestSignals::guitarNotes(1.0, 44100.0, 1500), false, 44100.0},
        {"switched on", std::vector<double>(600, 0.0), true, 44100.0},
    };
    for (const Case& c : cases)
        for (int type = 0; type < 4; ++type)
        {
            SCOPED_TRACE(testing::Message() << c.name << ", " << typeNames[type]);
            std::unique_ptr<SRPPCircuitModel> circuit = circuitAtOperatingPoint(type, c.fs);
            std::array<Real, 4> start = srppreference::operatingPoint(type);
            if (c.fromRest)
            {
                circuit = std::make_unique<SRPPCircuitModel>(
                    SRPPModeling::tubeType(type).model,
                    std::make_unique<NLELinearExtrapolationSolutionPredictor<4>>(), SRPPComponents(), c.fs);
                start = {0, 0, 0, 0};
            }
            srppreference::TransientReference reference(type, c.fs, start);
            double worst = 0.0, peak = 0.0;
            int off = 0;
            for (double x : c.x)
            {
                const double y = circuit->process(x);
                const double expected = double(reference.process(x));
                worst = std::fmax(worst, std::fabs(y - expected));
                peak = std::fmax(peak, std::fabs(expected));
                off += std::fabs(y - expected) > 1e-5;
            }
            const std::array<double, 4> state = circuit->getState();
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(state[i], double(reference.state()[i]), 1e-5) << "node " << i;
            EXPECT_LT(worst, 1e-4 * peak) << "output peak " << peak << " V";
            EXPECT_LE(off, int(c.x.size() / 200)) << "samples more than 10 uV off";
            std::printf("%-22s %s: worst output difference %.3g V (peak %.3g V)\n", c.name, typeNames[type], worst,
                        peak);
        }
}

// Small-signal gain and polarity: a 1 mV sine at the grid, against the circuit linearised at the operating
// point (each triode its transconductance and plate conductance) and solved by the nodal solver at the
// frequency that the trapezoidal rule maps the digital one onto.
TEST(SRPPCircuitModel, SmallSignalGainIsTheLinearisedCircuit)
{
    for (int type = 0; type < 4; ++type)
    {
        const testsupport::Circuit linear = srppreference::linearisedCircuit(type);
        for (double fs : {44100.0, 88200.0})
            for (double f : {20.0, 200.0, 2000.0, 15000.0})
            {
                SCOPED_TRACE(testing::Message() << typeNames[type] << " at " << fs << " Hz, " << f << " Hz");
                std::unique_ptr<SRPPCircuitModel> circuit = circuitAtOperatingPoint(type, fs);
                const std::size_t settle = std::size_t(1.5 * fs), periods = std::size_t(std::ceil(0.05 * f));
                const std::size_t measure = std::size_t(std::round(double(periods) * fs / f));
                const std::complex<double> measured = PedalTestSignals::measureGain(
                    [&](double x) { return circuit->process(x); }, 1e-3, f, fs, settle, measure);
                const std::complex<double> expected =
                    linear.voltageAtHz("out", srppreference::warpedFrequency(f, fs));
                EXPECT_NEAR(std::abs(measured / expected), 1.0, 1e-3);
                EXPECT_NEAR(std::arg(measured / expected), 0.0, 1e-3);
                if (f == 2000.0 && fs == 44100.0)
                    std::printf("%s: small-signal gain at 2 kHz %.4f (linearised %.4f), phase %.2f deg\n",
                                typeNames[type], std::abs(measured), std::abs(expected),
                                std::arg(measured) * 180.0 / M_PI);
            }
    }
}

// The type predictors' straight lines describe the circuit they are made for: at the operating point they
// give its nodes, and the slope of their output line is the circuit's mid-band gain.
TEST(SRPPCircuitModel, TypePredictorsFitTheirTubes)
{
    for (int type = 0; type < 4; ++type)
    {
        SCOPED_TRACE(typeNames[type]);
        const std::array<Real, 4> op = srppreference::operatingPoint(type);
        std::unique_ptr<NLESolutionPredictor> predictor = SRPPModeling::createPredictor(type);
        double last[4] = {double(op[0]), double(op[1]), double(op[2]), double(op[3])};
        double guess[4];
        predictor->predict(last, guess, 0.0);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(guess[i], double(op[i]), 1e-2) << "node " << i;
        predictor->predict(last, guess, 0.01);
        const double slope = guess[3] / 0.01;
        const std::complex<double> midBand =
            srppreference::linearisedCircuit(type).voltageAtHz("out", 2000.0);
        EXPECT_LT(slope, 0.0); // the stage inverts
        EXPECT_NEAR(-slope / std::abs(midBand), 1.0, 0.01);
    }
}

// Both kinds of predictor extrapolate the lower cathode from the last two solutions: a node that moves along
// a straight line is predicted exactly. The generic one does so for every node; the type predictors take the
// other three nodes from their lines in the input.
TEST(SRPPCircuitModel, PredictorsExtrapolateTheLastTwoSolutions)
{
    NLELinearExtrapolationSolutionPredictor<4> linear;
    SRPPModeling::Ecc82::Predictor typed;
    const double first[4] = {2.0, 100.0, 105.0, 0.5}, second[4] = {2.5, 99.0, 106.0, -0.25};
    double guess[4];
    linear.predict(first, guess, 0.3);
    typed.predict(first, guess, 0.3);
    linear.predict(second, guess, 0.3);
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(guess[i], 2.0 * second[i] - first[i]);
    typed.predict(second, guess, 0.3);
    EXPECT_DOUBLE_EQ(guess[0], 3.0);
    SRPPModeling::Ecc82::Predictor fresh; // remembers the operating point's vK1 as the solution before
    fresh.predict(second, guess, 0.0);
    EXPECT_DOUBLE_EQ(guess[0], 2.0 * 2.5 - SRPPModeling::tubeType(SRPPModeling::ECC82).initialState[0]);
}

// Newton's loop: at least one iteration even from an exact guess, at most 50, and the step of the output node
// alone decides; a NaN ends it.
namespace {

// A predictor that guesses the previous solution.
class HoldingPredictor : public NLESolutionPredictor
{
public:
    void predict(const double* last, double* guess, double) override
    {
        for (int i = 0; i < 4; ++i)
            guess[i] = last[i];
    }
};

// A plate law that swings between two currents on every evaluation and reports no slope, so the output
// node never settles.
class SwingingPlateModel : public TriodePlateCurrentModel
{
public:
    const void* getParameters() const override { return nullptr; }
    double calculatePlateCurrent(double, double, double) const override { return 0.0; }
    double calculatePlateCurrent1stDerivativeByVp(double, double, double) const override { return 0.0; }
    double calculatePlateCurrent1stDerivativeByVg(double, double, double) const override { return 0.0; }
    double calculatePlateCurrent1stDerivativeByVk(double, double, double) const override { return 0.0; }
    void calculatePlateCurrentAndDerivatives(double* ip, double* g, double* k, double* p, double, double,
                                             double) const override
    {
        ++calls;
        *ip = (calls / 2) % 2 ? 0.01 : 0.0;
        *g = *k = *p = 0.0;
    }
    mutable long long calls = 0;
};

} // namespace

TEST(SRPPCircuitModel, IteratesAtLeastOnceAndAtMostFifty)
{
    const int type = SRPPModeling::ECC83;
    srppreference::CountingPlateModel counter(SRPPModeling::tubeType(type).model->plateModel);
    TriodeModel record = *SRPPModeling::tubeType(type).model;
    record.plateModel = &counter;
    SRPPCircuitModel circuit(&record, std::make_unique<HoldingPredictor>(), SRPPComponents(), 44100.0);
    circuit.setState(SRPPModeling::tubeType(type).initialState);
    for (int n = 0; n < 100; ++n)
        circuit.process(0.0); // settles to the solver's own fixed point
    counter.calls = 0;
    circuit.process(0.0);
    EXPECT_EQ(counter.calls, 2); // one iteration, two triodes

    SwingingPlateModel swinging;
    TriodeModel swingingRecord = record;
    swingingRecord.plateModel = &swinging;
    circuit.setTriodeModel(&swingingRecord);
    circuit.process(0.0);
    EXPECT_EQ(swinging.calls, 100); // 50 iterations
    // The 50th iterate becomes the state; it is finite.
    for (double v : circuit.getState())
        EXPECT_TRUE(std::isfinite(v));
}

// A NaN or infinite grid voltage ends the iteration at once, and the samples after it start from the
// circuit as it was: the output goes on as if the bad sample had not been there.
TEST(SRPPCircuitModel, NonFiniteInputLeavesTheCircuitAsItWas)
{
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    const std::vector<double> x = sine(0.5, 440.0, 44100.0, 400);
    for (double b : bad)
        for (int type = 0; type < 4; ++type)
        {
            SCOPED_TRACE(testing::Message() << b << " into " << typeNames[type]);
            srppreference::CountingPlateModel counter(SRPPModeling::tubeType(type).model->plateModel);
            TriodeModel record = *SRPPModeling::tubeType(type).model;
            record.plateModel = &counter;
            SRPPCircuitModel hit(&record, SRPPModeling::createPredictor(type), SRPPComponents(), 44100.0);
            std::unique_ptr<SRPPCircuitModel> clean = circuitAtOperatingPoint(type, 44100.0);
            hit.setState(SRPPModeling::tubeType(type).initialState);
            for (int n = 0; n < 200; ++n)
                EXPECT_EQ(hit.process(x[n]), clean->process(x[n]));
            const std::array<double, 4> before = hit.getState();
            counter.calls = 0;
            EXPECT_EQ(hit.process(b), before[3]); // the previous output is held
            if (std::isnan(b))
            {
                EXPECT_EQ(counter.calls, 2);
            }
            EXPECT_EQ(hit.getState(), before);
            for (int n = 200; n < 400; ++n)
            {
                const double y = hit.process(x[n]);
                ASSERT_TRUE(std::isfinite(y));
                // Only the first guess after the bad sample differs (its extrapolation saw one solution twice).
                ASSERT_NEAR(y, clean->process(x[n]), 1e-6);
            }
        }
}

// Driven far beyond anything audio gives, the circuit does what its schematic does, one sample from rest.
// A grid far above its cathode turns the lower triode fully on: its plate comes down onto its cathode, and the
// upper triode, whose grid that plate is, is cut off; what is left is the linear network of Rk1 and Cb, Rk2,
// Cc and RL. A grid far below cuts the lower triode off: no current in Rk2, and the upper triode follows with
// its grid on its cathode. A grid beyond the supply stands at the supply, as the stage driving it cannot
// swing further, so every such sample gives the same answer. Each limit is solved here from the components
// (and the published law for the follower), the block, sample and two-circuit forms alike.
TEST(SRPPCircuitModel, GridDrivenFarBeyondGivesTheSchematicsLimits)
{
    const double fs = 44100.0;
    const srppreference::Parts parts;
    const Real Kb = 2 * parts.Cb * Real(float(fs)), Kc = 2 * parts.Cc * Real(float(fs));
    const Real Gk1 = 1 / parts.Rk1, Gk2 = 1 / parts.Rk2, GL = 1 / parts.RL;
    struct Drive
    {
        double grid;
        bool beyondSupply;
    };
    const Drive positive[] = {{250.0, false}, {4000.0, true}, {1e300, true}};
    const Drive negative[] = {{-250.0, false}, {-4000.0, true}, {-1e300, true}};
    for (int type = 0; type < 4; ++type)
    {
        SCOPED_TRACE(typeNames[type]);
        const double* rest = SRPPModeling::tubeType(type).initialState;
        const Real s0 = rest[0], s2 = rest[2], s3 = rest[3];
        // Positive: vP1 = vK1 = a, vK2 = b, vOut = o, with the lower triode's current down Rk2.
        //   (Kb + Gk1 + Gk2) a - Gk2 b = Kb s0;  -Gk2 a + (Gk2 + Kc) b - Kc o = Kc (s2 - s3);  Kc b - (Kc + GL) o = Kc (s2 - s3)
        const Real m[3][4] = {{Kb + Gk1 + Gk2, -Gk2, 0, Kb * s0},
                              {-Gk2, Gk2 + Kc, -Kc, Kc * (s2 - s3)},
                              {0, Kc, -(Kc + GL), Kc * (s2 - s3)}};
        auto det = [](Real a[3][3]) {
            return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                   a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        };
        Real full[3][3], onOff[3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                full[r][c] = m[r][c];
        for (int k = 0; k < 3; ++k)
        {
            Real replaced[3][3];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    replaced[r][c] = c == k ? m[r][3] : m[r][c];
            onOff[k] = det(replaced) / det(full);
        }
        const std::array<double, 4> lowerOn = {double(onOff[0]), double(onOff[0]), double(onOff[1]), double(onOff[2])};
        // Negative: vK1 = Kb s0 / (Kb + Gk1); vP1 = vK2 = k where the follower's current Ip(vgk 0, vpk B - k)
        // is what Cc passes on into RL: Kc GL (k - s2 + s3) / (Kc + GL).
        const srppreference::PlateLaw& law = srppreference::plateLaw(type);
        const Real k = srppreference::bisect(
            [&](Real v) { return Kc * GL * (v - s2 + s3) / (Kc + GL) - law.current(v, v, parts.B); }, s2 - 100, parts.B);
        const std::array<double, 4> lowerOff = {double(Kb * s0 / (Kb + Gk1)), double(k), double(k),
                                                double(Kc * (k - s2 + s3) / (Kc + GL))};
        for (const auto& side : {std::make_pair(&positive[0], 3), std::make_pair(&negative[0], 3)})
        {
            std::array<double, 4> atSupply{};
            for (int d = 0; d < side.second; ++d)
            {
                const Drive drive = side.first[d];
                SCOPED_TRACE(drive.grid);
                const std::array<double, 4>& limit = drive.grid > 0 ? lowerOn : lowerOff;
                std::unique_ptr<SRPPCircuitModel> sample = circuitAtOperatingPoint(type, fs);
                std::unique_ptr<SRPPCircuitModel> block = circuitAtOperatingPoint(type, fs);
                std::unique_ptr<SRPPCircuitModel> left = circuitAtOperatingPoint(type, fs);
                std::unique_ptr<SRPPCircuitModel> right = circuitAtOperatingPoint((type + 1) % 4, fs);
                const double out = sample->process(drive.grid);
                double blockOut = 0.0, pairOut = 0.0, other = 0.0;
                block->process(&drive.grid, &blockOut, 1);
                const double quiet = 0.0;
                SRPPCircuitModel::processPair(*left, *right, &drive.grid, &quiet, &pairOut, &other, 1);
                EXPECT_EQ(blockOut, out);
                EXPECT_EQ(pairOut, out);
                EXPECT_EQ(left->getState(), sample->getState());
                const std::array<double, 4> got = sample->getState();
                EXPECT_EQ(got[3], out);
                for (int i = 0; i < 4; ++i)
                    EXPECT_NEAR(got[i], limit[i], 0.01) << "node " << i;
                if (!drive.beyondSupply)
                    atSupply = got;
                if (drive.beyondSupply)
                    EXPECT_EQ(got, atSupply);
            }
        }
    }
}

// setState starts from zero capacitor currents, the rate changes only the discretisation, and a predictor
// or model swap keeps the state.
TEST(SRPPCircuitModel, StateCurrentsAndRate)
{
    const int type = SRPPModeling::ECC82;
    const double* op = SRPPModeling::tubeType(type).initialState;
    const std::vector<double> x = sine(1.0, 700.0, 44100.0, 300);

    std::unique_ptr<SRPPCircuitModel> used = circuitAtOperatingPoint(type, 44100.0);
    for (double v : x)
        used->process(v);
    // Capacitor currents flow now; setState puts the circuit where a fresh one starts.
    used->setState(op);
    used->setPredictor(SRPPModeling::createPredictor(type));
    std::unique_ptr<SRPPCircuitModel> fresh = circuitAtOperatingPoint(type, 44100.0);
    for (double v : x)
        ASSERT_EQ(used->process(v), fresh->process(v));

    // A new rate keeps the state and follows the reference at that rate from the same state on.
    const std::array<double, 4> state = used->getState();
    used->setSampleRate(96000.0f);
    EXPECT_EQ(used->getState(), state);
    used->setSampleRate(44100.0f);
    for (double v : x)
        ASSERT_EQ(used->process(v), fresh->process(v));

    // The rate is held at single precision: 44100.3 Hz is 44100.3f, not a double.
    SRPPCircuitModel a(SRPPModeling::tubeType(type).model, SRPPModeling::createPredictor(type), SRPPComponents(),
                       44100.3);
    SRPPCircuitModel b(SRPPModeling::tubeType(type).model, SRPPModeling::createPredictor(type), SRPPComponents(),
                       double(44100.3f));
    a.setState(op);
    b.setState(op);
    for (double v : x)
        ASSERT_EQ(a.process(v), b.process(v));
}

// The circuit frees its predictor through the base interface; the derived destructor runs.
TEST(SRPPCircuitModel, PredictorsAreDestroyedWhole)
{
    static int destroyed = 0;
    struct Tracked : NLELinearExtrapolationSolutionPredictor<4>
    {
        ~Tracked() override { ++destroyed; }
    };
    {
        SRPPCircuitModel circuit(SRPPModeling::tubeType(0).model, std::make_unique<Tracked>(), SRPPComponents(),
                                 44100.0);
        circuit.setPredictor(std::make_unique<Tracked>());
        EXPECT_EQ(destroyed, 1);
    }
    EXPECT_EQ(destroyed, 2);
}
