#include "equaliser/SRPPStage.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float circuitStartRate = 44100.0f;

// Status of the section from a normalised value: trunc(2 value), one step less above 1 (0.5 and 1.0 give 1).
// NaN gives 0, and values beyond any sensible range are limited first so that the truncation stays defined.
int statusFromValue(float value)
{
    if (std::isnan(value))
        return 0;
    const float t = std::trunc(2.0f * std::fmax(-1.0e6f, std::fmin(value, 1.0e6f)));
    const int step = static_cast<int>(t);
    return step > 1 ? step - 1 : step;
}

} // namespace

SRPPStage::SRPPStage(float sampleRate)
    : ParametricAudioProcessor<double>(sampleRate, 2, 0.5f),
      circuit(SRPPModeling::tubeType(SRPPModeling::ECC88).model,
              std::make_unique<NLELinearExtrapolationSolutionPredictor<4>>(), SRPPComponents(), circuitStartRate),
      status(1),
      triodeType(SRPPModeling::ECC88),
      outputFactor(-SRPPModeling::tubeType(SRPPModeling::ECC88).model->outputGain),
      heldPredictorType(-1)
{
    for (int t = 0; t < SRPPModeling::numTriodeTypes; ++t)
    {
        sparePredictors[t] = SRPPModeling::createPredictor(t);
        // createPredictor makes a type predictor of every type.
        typePredictors[t] = static_cast<SRPPModeling::TypePredictor*>(sparePredictors[t].get());
    }
    name = "VOR-1E Tube Stage";
    const char* names[2] = {"Status", "Triode Type"};
    for (int i = 0; i < 2; ++i)
    {
        parameters.removeAt(i);
        parameters.insert(i, Parameter{String(names[i]), 1.0f, 1.0f});
    }
    tagB = 0;
}

int SRPPStage::triodeTypeOf(float value)
{
    // Limited first, so that no value selects past the table.
    const float limited = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
    const int step = static_cast<int>(4.0f * limited);
    return step > SRPPModeling::ECC88 ? SRPPModeling::ECC88 : step;
}

void SRPPStage::setSampleRate(float rate)
{
    circuit.setSampleRate(rate);
}

void SRPPStage::applyParameter(int index, float value)
{
    if (index < 0 || index > 1)
        return;
    parameters.items[index].value = value;
    if (index == 1)
        setTriodeType(triodeTypeOf(value));
    else
        status = statusFromValue(value);
}

void SRPPStage::setTriodeType(int type)
{
    type = type < 0 ? 0 : (type >= SRPPModeling::numTriodeTypes ? SRPPModeling::numTriodeTypes - 1 : type);
    const SRPPModeling::TubeType& tube = SRPPModeling::tubeType(type);
    circuit.setTriodeModel(tube.model);
    circuit.setState(tube.initialState);
    outputFactor = -tube.model->outputGain;
    // The state a new predictor of the type starts in: the cathode voltage of the operating point.
    typePredictors[type]->previous = tube.initialState[0];
    if (heldPredictorType != type)
    {
        std::unique_ptr<NLESolutionPredictor> held = circuit.setPredictor(std::move(sparePredictors[type]));
        if (heldPredictorType >= 0)
            sparePredictors[heldPredictorType] = std::move(held);
        heldPredictorType = type;
    }
    triodeType = type;
}

double SRPPStage::largestInput() const
{
    return SRPPModeling::tubeType(triodeType).initialState[1] / inputScale;
}

void SRPPStage::reset()
{
    circuit.setState(SRPPModeling::tubeType(triodeType).initialState);
}

void SRPPStage::process(const double* in, double* out, int n)
{
    if (n <= 0)
        return;
    if (status != 1)
    {
        if (in != out)
            std::memmove(out, in, sizeof(double) * static_cast<size_t>(n));
        return;
    }
    // Scaled into the output block, so that the caller's input stays as it was, then solved there in place.
    for (int i = 0; i < n; ++i)
        out[i] = in[i] * inputScale;
    circuit.process(out, out, n);
    const double factor = outputFactor;
    for (int i = 0; i < n; ++i)
        out[i] *= factor;
}

void SRPPStage::processPair(SRPPStage& left, SRPPStage& right, const double* inL, const double* inR, double* outL,
                            double* outR, int n)
{
    if (n <= 0)
        return;
    if (&left == &right || left.status != 1 || right.status != 1)
    {
        left.process(inL, outL, n);
        right.process(inR, outR, n);
        return;
    }
    for (int i = 0; i < n; ++i)
        outL[i] = inL[i] * inputScale;
    for (int i = 0; i < n; ++i)
        outR[i] = inR[i] * inputScale;
    SRPPCircuitModel::processPair(left.circuit, right.circuit, outL, outR, outL, outR, n);
    const double factorL = left.outputFactor;
    const double factorR = right.outputFactor;
    for (int i = 0; i < n; ++i)
        outL[i] *= factorL;
    for (int i = 0; i < n; ++i)
        outR[i] *= factorR;
}

double SRPPStage::process(double x)
{
    if (status != 1)
        return x;
    return circuit.process(x * inputScale) * outputFactor;
}
