#include "pedals/kestrin/KSTN.h"

#include "pedals/shared/LaneStage.h"
#include "pedals/shared/PedalLaneFilters.h"
#include "src/filters/LaneFilters.h"
#include "src/utils/Lanes.h"
#include "src/utils/MathUtils.h"

KSTN::KSTN(double sampleRate)
    : fs(sampleRate), inputBufferOn(true), outputBufferOn(true), inputBuffer(sampleRate),
      clipper(gainResistorMin, groundLegResistor, groundLegCapacitor, feedbackCapacitor, sampleRate,
              DiodeClippingOpAmpStage::railLimitedEstimate),
      toneLevel(sampleRate), outputBuffer(sampleRate), coupling(couplingResistor, couplingCapacitor, sampleRate)
{
    coupling.setState(bias, 0.0);
}

double KSTN::process(double x)
{
    double v = x;
    if (inputBufferOn.load(std::memory_order_relaxed))
        v = coupling.processBackwardEuler(inputBuffer.process(v));
    v = toneLevel.process(clipper.process(v));
    if (outputBufferOn.load(std::memory_order_relaxed))
        v = outputBuffer.process(v + bias);
    return v;
}

KSTN::Path KSTN::currentPath() const
{
    return Path{inputBufferOn.load(std::memory_order_relaxed), outputBufferOn.load(std::memory_order_relaxed),
                clipper.getClippingType() == DiodeClippingOpAmpStage::asymmetric ? DiodeClippingOpAmpStage::asymmetric
                                                                                 : DiodeClippingOpAmpStage::symmetric};
}

// The signal path run as a pipeline, one round per sample: round j solves the input buffer
// for sample j, the clipping stage for sample j - 1 and the output buffer for j - 2, each from
// its own state, so that their Newton-Raphson steps (on each lane, one per channel) are
// independent and go side by side until all have stopped. Each stage still takes its samples
// in order, and the linear parts between them (coupling high-pass, tone circuit) run per
// channel in order too: the results are those of process(). A buffer that is off passes its
// sample on unchanged.
template <DiodeClippingOpAmpStage::ClippingTypes type>
LANES_INLINE void KSTN::processLanesWith(KSTN* const* engines, const double* const* in, double* const* out, int n, Path path)
{
    using Lanes::Pair;
    using InputBuffer = EmitterFollowerInputBuffer;
    using OutputBuffer = EmitterFollowerOutputBuffer;
    using Clipper = DiodeClippingOpAmpStage;
    if (n <= 0)
        return;

    for (int l = 0; l < 2; ++l)
        engines[l]->clipper.refreshCoefficients();
    LaneStage<InputBuffer> input(engines[0]->inputBuffer, engines[1]->inputBuffer);
    LaneStage<Clipper> clipping(engines[0]->clipper, engines[1]->clipper);
    LaneStage<OutputBuffer> output(engines[0]->outputBuffer, engines[1]->outputBuffer);
    // The tone circuits on the lanes while both run their direct form (below DeltaFormFilter's
    // rate), otherwise each channel's own.
    LaneFilters::BackwardEulerPair<AnalogHPF> coupling(engines[0]->coupling, engines[1]->coupling);
    const bool toneOnLanes = !engines[0]->toneLevel.runsInDeltaForm() && !engines[1]->toneLevel.runsInDeltaForm();
    LaneFilters::FilterPair<KSTNToneLevelCircuit, KSTNToneLevelCircuit::order, LaneFilters::GlidingTDFIIAccess> tone(
        engines[0]->toneLevel, engines[1]->toneLevel);

    InputBuffer::Sample<Pair> inSample{};
    Clipper::Sample<Pair> clipSample{};
    Clipper::Solve<Pair, type, Clipper::railLimitedEstimate> clip{};
    OutputBuffer::Sample<Pair> outSample{};
    Pair buffered{}; // the input side's result of the previous round
    Pair clipped{};  // clipping stage's result of the previous round
    Pair inSteps{}, clipSteps{}, outSteps{};

    const int rounds = n + 2;
    for (int j = 0; j < rounds; ++j)
    {
        const bool inputRound = j < n;
        const bool clipRound = j >= 1 && j <= n;
        const bool outputRound = j >= 2;

        if (inputRound && path.inputBuffer)
            InputBuffer::begin(input.coefficients, input.state, Lanes::load(in, j), inSample);
        else
            inSample.idle();
        if (clipRound)
        {
            const Pair coupled = path.inputBuffer ? coupling.process(buffered) : buffered;
            Clipper::begin(clipping.coefficients, clipping.state, coupled, clipSample, clip);
        }
        else
            Clipper::idle(clip);
        Pair toned{};
        if (outputRound)
        {
            toned = toneOnLanes ? tone.process(clipped) : Lanes::eachChannel(clipped, engines, [](KSTN& e, double v) {
                return e.toneLevel.process(v);
            });
            if (path.outputBuffer)
                OutputBuffer::begin(output.coefficients, output.state, toned + bias, outSample);
            else
                outSample.idle();
        }
        else
            outSample.idle();

        solveTogether(inSample.emitter, clip, outSample.emitter);

        if (inputRound)
        {
            if (path.inputBuffer)
            {
                buffered = InputBuffer::end(input.coefficients, input.state, inSample);
                inSteps = inSample.emitter.newton.steps;
            }
            else
                buffered = Lanes::load(in, j);
        }
        if (clipRound)
        {
            clipped = Clipper::end(clipping.coefficients, clipping.state, clipSample, clip.newton.x);
            clipSteps = clip.newton.steps;
        }
        if (outputRound)
        {
            if (path.outputBuffer)
            {
                Lanes::store(out, j - 2, OutputBuffer::end(output.coefficients, output.state, outSample));
                outSteps = outSample.emitter.newton.steps;
            }
            else
                Lanes::store(out, j - 2, toned);
        }
    }

    if (path.inputBuffer)
    {
        input.store(inSteps);
        coupling.store();
    }
    clipping.store(clipSteps);
    if (toneOnLanes)
        tone.store();
    if (path.outputBuffer)
        output.store(outSteps);
}

LANES_BLOCK void KSTN::processLanes(KSTN* const* engines, const double* const* in, double* const* out, int n, Path path)
{
    if (path.clipping == DiodeClippingOpAmpStage::asymmetric)
        processLanesWith<DiodeClippingOpAmpStage::asymmetric>(engines, in, out, n, path);
    else
        processLanesWith<DiodeClippingOpAmpStage::symmetric>(engines, in, out, n, path);
}

void KSTN::processBlock(const double* in, double* out, int n)
{
    // Both lanes of this engine (see LaneStage): a pair at the cost of a pair, its lanes alike.
    KSTN* engines[2] = {this, this};
    const double* ins[2] = {in, in};
    double* outs[2] = {out, out};
    processLanes(engines, ins, outs, n, currentPath());
}

void KSTN::processPair(KSTN& left, KSTN& right, double* leftSamples, double* rightSamples, int n)
{
    const Path path = left.currentPath();
    if (!(path == right.currentPath()))
    {
        // The channels' paths differ for this block (a switch reached one engine first).
        left.processBlock(leftSamples, leftSamples, n);
        right.processBlock(rightSamples, rightSamples, n);
        return;
    }
    KSTN* engines[2] = {&left, &right};
    double* channels[2] = {leftSamples, rightSamples};
    processLanes(engines, channels, channels, n, path);
}

void KSTN::setParameterDrive(float v)
{
    clipper.setGainResistor(gainResistorMin + drivePotentiometer * MathUtils::Curves::scaleToLog(v, 5.5));
}

void KSTN::setParameterToneLevel(float tone, float level)
{
    toneLevel.setSettings(tone, level);
}

void KSTN::setParameterClippingType(float v)
{
    clipper.setClippingType(v >= 0.5f ? DiodeClippingOpAmpStage::asymmetric : DiodeClippingOpAmpStage::symmetric);
}

void KSTN::setParameterFatMode(float v)
{
    clipper.setHPFCap(v >= 0.5f ? fatCapacitor : groundLegCapacitor);
}

void KSTN::setParameterInputBuffer(float v)
{
    inputBufferOn.store(!(v < 0.5f), std::memory_order_relaxed);
}

void KSTN::setParameterOutputBuffer(float v)
{
    outputBufferOn.store(!(v < 0.5f), std::memory_order_relaxed);
}

void KSTN::resetFilters()
{
    inputBuffer.resetFilters();
    clipper.resetFilters();
    toneLevel.resetFilters();
    outputBuffer.resetFilters();
    // A fresh high-pass is at rest in every state value, its stored current included.
    coupling = AnalogHPF(couplingResistor, couplingCapacitor, fs);
    coupling.setState(bias, 0.0);
}

void KSTN::setSampleRate(double sampleRate)
{
    fs = sampleRate;
    inputBuffer.setSampleRate(sampleRate);
    clipper.setSampleRate(sampleRate);
    toneLevel.setSampleRate(sampleRate);
    outputBuffer.setSampleRate(sampleRate);
    coupling.setSampleRate(sampleRate);
    resetFilters();
}
