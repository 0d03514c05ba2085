#include "equaliser/SRPPModeling.h"

namespace SRPPModeling {

namespace {

// Plate-current laws (Vorlan form: mu, kSlope, vKnee, k0, vOffset, muSlope) of one triode of each type.
const VorlanTriodePlateCurrentModelParameters plateParameters[numTriodeTypes] = {
    {58.55, 1.758e-07, 8.12, 4.034e-06, 40.0, 1.6933},        // ECC81
    {17.43, 2.1422e-07, 17.78, 9.3555e-06, 25.5, 0.1435},      // ECC82
    {89.5544, 4.171717e-08, 4.2, 1.09433e-06, 50.5, 0.16},     // ECC83
    {32.72, 1.7228e-06, 4.06, 2.9697e-05, 3.0, 0.2296},        // ECC88
};

// Every type carries the same grid-current law (unused by the SRPP circuit).
const QuadraticToLinearTriodeGridCurrentModelParameters gridParameters = {
    0.0002152147111422227, 5.112465205436776e-05, 0.0, 5.0};

const TriodeInternals internals[numTriodeTypes] = {
    {11000.0, 2.2e-12, 1.5e-12, 5e-13},  // ECC81
    {7700.0, 1.9e-12, 1.63e-12, 1.9e-12}, // ECC82
    {62500.0, 2.3e-12, 2.4e-12, 9e-13},  // ECC83
    {2600.0, 3.1e-12, 1.4e-12, 1.8e-13}, // ECC88
};

// Level of each type after the circuit: -2, +6.5, +2.1 and -4 dB.
const double outputGains[numTriodeTypes] = {
    0.7943282347242815, 2.113489039836647, 1.2735030810166617, 0.6309573444801932};

// DC operating points with no input, the default components and each type's plate law.
const double initialStates[numTriodeTypes][4] = {
    {1.036692073076431, 92.88178661992698, 95.08751443498822, 0.0},   // ECC81
    {2.5117304902883175, 99.96900739119883, 105.31311481734802, 0.0}, // ECC82
    {0.5082455149515218, 98.8363357769176, 99.91770921298169, 0.0},   // ECC83
    {1.8885567906529275, 89.21498273000228, 93.233188667553, 0.0},    // ECC88
};

// Straight-line fits of vP1, vK2 and vOut against the input around each operating point.
const PredictorLines predictorLines[numTriodeTypes] = {
    {92.8810019360451, 21.3293757459426, -19.7415128983283, 95.0877048767944, -19.7413524386841},  // ECC81
    {99.9685240340277, 8.30264400514773, -7.40245157909095, 105.312673548254, -7.40052578623214},  // ECC82
    {98.8367344510168, 13.5211005566913, -12.2947127122051, 99.9188180507665, -12.2940024984379},  // ECC83
    {89.2156406678607, 25.9077964950274, -24.4775249762711, 93.2341358439298, -24.4741349733714},  // ECC88
};

struct TubeTypes
{
    TubeTypes()
        : plateModels{VorlanTriodePlateCurrentModel(plateParameters[0]),
                      VorlanTriodePlateCurrentModel(plateParameters[1]),
                      VorlanTriodePlateCurrentModel(plateParameters[2]),
                      VorlanTriodePlateCurrentModel(plateParameters[3])},
          gridModels{QuadraticToLinearTriodeGridCurrentModel(gridParameters),
                     QuadraticToLinearTriodeGridCurrentModel(gridParameters),
                     QuadraticToLinearTriodeGridCurrentModel(gridParameters),
                     QuadraticToLinearTriodeGridCurrentModel(gridParameters)}
    {
        for (int t = 0; t < numTriodeTypes; ++t)
        {
            models[t] = TriodeModel{&gridModels[t], &plateModels[t], internals[t], outputGains[t]};
            types[t].model = &models[t];
            for (int i = 0; i < 4; ++i)
                types[t].initialState[i] = initialStates[t][i];
        }
    }

    VorlanTriodePlateCurrentModel plateModels[numTriodeTypes];
    QuadraticToLinearTriodeGridCurrentModel gridModels[numTriodeTypes];
    TriodeModel models[numTriodeTypes];
    TubeType types[numTriodeTypes];
};

} // namespace

const TubeType& tubeType(int type)
{
    // Built on first use, so that a stage constructed during another file's static initialisation still finds
    // its records.
    static const TubeTypes all;
    return all.types[type];
}

Ecc81::Predictor::Predictor() : TypePredictor(predictorLines[ECC81], initialStates[ECC81][0]) {}
Ecc82::Predictor::Predictor() : TypePredictor(predictorLines[ECC82], initialStates[ECC82][0]) {}
Ecc83::Predictor::Predictor() : TypePredictor(predictorLines[ECC83], initialStates[ECC83][0]) {}
Ecc88::Predictor::Predictor() : TypePredictor(predictorLines[ECC88], initialStates[ECC88][0]) {}

std::unique_ptr<NLESolutionPredictor> createPredictor(int type)
{
    switch (type)
    {
    case ECC81:
        return std::make_unique<Ecc81::Predictor>();
    case ECC82:
        return std::make_unique<Ecc82::Predictor>();
    case ECC83:
        return std::make_unique<Ecc83::Predictor>();
    default:
        return std::make_unique<Ecc88::Predictor>();
    }
}

} // namespace SRPPModeling
