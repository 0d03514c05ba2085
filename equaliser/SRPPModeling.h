#pragma once

// The four double-triode types of the SRPP tube stage (their current models, operating points and output
// gains) and the solution predictors that give the circuit its first guess for each sample.

#include "equaliser/SRPPCircuitModel.h"

#include <memory>

// Extrapolates every node linearly from the last two solutions.
template <int N>
class NLELinearExtrapolationSolutionPredictor : public NLESolutionPredictor
{
public:
    void predict(const double* lastSolution, double* guess, double) override
    {
        for (int i = 0; i < N; ++i)
        {
            guess[i] = 2.0 * lastSolution[i] - previous[i];
            previous[i] = lastSolution[i];
        }
    }

    double previous[N] = {};
};

namespace SRPPModeling {

// Index of a tube type.
enum TriodeType
{
    ECC81 = 0,
    ECC82 = 1,
    ECC83 = 2,
    ECC88 = 3
};
constexpr int numTriodeTypes = 4;

// A type predictor: vK1 extrapolated linearly from the last two solutions; vP1, vK2 and vOut from straight
// lines in the input x (V at the lower grid) fitted to the circuit at its operating point.
struct PredictorLines
{
    double c1, k1; // vP1 ~ c1 - k1 x
    double k2, c2; // vK2 ~ k2 x + c2
    double k3;     // vOut ~ k3 x
};

// The guess of a type predictor from its lines L (members as PredictorLines) and its vK1 history, for a value
// type V: a double, or lanes of doubles that the circuit solves side by side (then each lane's guess is the
// double one bit for bit).
template <class V, class L>
inline void predictFromLines(const L& lines, V& previous, const V* lastSolution, V* guess, V x)
{
    guess[0] = 2.0 * lastSolution[0] - previous;
    guess[1] = lines.c1 - lines.k1 * x;
    guess[2] = lines.k2 * x + lines.c2;
    guess[3] = lines.k3 * x;
    previous = lastSolution[0];
}

// predict is final, so that a circuit which finds a type predictor may make the same guesses itself.
class TypePredictor : public NLESolutionPredictor
{
public:
    TypePredictor(const PredictorLines& fit, double previousCathodeVoltage)
        : previous(previousCathodeVoltage), lines(fit)
    {
    }

    void predict(const double* lastSolution, double* guess, double x) final
    {
        predictFromLines(lines, previous, lastSolution, guess, x);
    }

    const PredictorLines& fit() const { return lines; }

    double previous; // vK1 of the solution before the last one

private:
    PredictorLines lines;
};

// What the stage needs of a tube type.
struct TubeType
{
    const TriodeModel* model;
    double initialState[4]; // DC operating point with no input: vK1, vP1, vK2, vOut (V)
};

// The type's record; type 0..3. The records and their models are built on first use and live until exit.
const TubeType& tubeType(int type);

namespace Ecc81 {
class Predictor : public TypePredictor
{
public:
    Predictor();
};
} // namespace Ecc81

namespace Ecc82 {
class Predictor : public TypePredictor
{
public:
    Predictor();
};
} // namespace Ecc82

namespace Ecc83 {
class Predictor : public TypePredictor
{
public:
    Predictor();
};
} // namespace Ecc83

namespace Ecc88 {
class Predictor : public TypePredictor
{
public:
    Predictor();
};
} // namespace Ecc88

// A new predictor of the type's class, its vK1 history at the type's operating point.
std::unique_ptr<NLESolutionPredictor> createPredictor(int type);

} // namespace SRPPModeling
