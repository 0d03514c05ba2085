#include "pedals/ferrick/FRCK.h"

#include "pedals/ferrick/Booster.h"
#include "pedals/ferrick/FRCKBuffers.h"
#include "pedals/ferrick/FRCKToneLevelCircuit.h"
#include "pedals/shared/AnalogHPF.h"
#include "pedals/shared/DiodeClippingOpAmpStage.h"
#include "pedals/shared/LaneStage.h"
#include "pedals/shared/PedalLaneFilters.h"
#include "src/filters/LaneFilters.h"
#include "src/utils/Lanes.h"
#include "src/utils/MathUtils.h"

namespace
{
// The clipping stage runs at the channel rate as it reads in single precision.
double singlePrecisionRate(double fs)
{
    return static_cast<double>(static_cast<float>(fs));
}
} // namespace

FRCK::FRCK(double sampleRate)
    : fs(sampleRate), boostOn(false), inputBuffer(new FRCKInputBuffer(sampleRate)),
      clipper(new DiodeClippingOpAmpStage(gainResistorMin, groundLegResistor, groundLegCapacitor, feedbackCapacitor,
                                          singlePrecisionRate(sampleRate))),
      toneLevelSweep(new FRCKToneLevelCircuit(sampleRate)), outputBuffer(new FRCKOutputBuffer(sampleRate)),
      booster(new Booster(sampleRate)), coupling(new AnalogHPF(couplingResistor, couplingCapacitor, sampleRate))
{
    coupling->setState(bias, 0.0);
}

FRCK::~FRCK()
{
    delete inputBuffer;
    delete clipper;
    delete toneLevelSweep;
    delete outputBuffer;
    delete booster;
    delete coupling;
}

double FRCK::process(double x)
{
    const double clipped = clipper->process(coupling->processTrapezoidal(inputBuffer->process(x)));
    const double buffered = outputBuffer->process(toneLevelSweep->process(clipped) + bias);
    return boostOn.load(std::memory_order_relaxed) ? booster->process(buffered) : buffered;
}

// The signal path run as a pipeline, one round per sample: round j solves the input buffer
// for sample j, the clipping stage for sample j - 1, the output buffer for j - 2 and the
// booster for j - 3, each from its own state, so that their Newton-Raphson steps (on each
// lane, one per channel) are independent and go side by side until all have stopped. Each
// stage still takes its samples in order, and the linear parts between them (coupling
// high-pass, tone circuit) run per channel in order too: the results are those of process().
LANES_BLOCK void FRCK::processLanes(FRCK* const* engines, const double* const* in, double* const* out, int n, bool boost)
{
    using Lanes::Pair;
    using InputBuffer = EmitterFollowerInputBuffer;
    using OutputBuffer = EmitterFollowerOutputBuffer;
    using Clipper = DiodeClippingOpAmpStage;
    if (n <= 0)
        return;

    for (int l = 0; l < 2; ++l)
    {
        engines[l]->clipper->refreshCoefficients();
        engines[l]->booster->refreshCoefficients();
    }
    LaneStage<InputBuffer> input(*engines[0]->inputBuffer, *engines[1]->inputBuffer);
    LaneStage<Clipper> clipping(*engines[0]->clipper, *engines[1]->clipper);
    LaneStage<OutputBuffer> output(*engines[0]->outputBuffer, *engines[1]->outputBuffer);
    LaneStage<Booster> boosting(*engines[0]->booster, *engines[1]->booster);
    LaneFilters::TrapezoidPair<AnalogHPF> coupling(*engines[0]->coupling, *engines[1]->coupling);
    // The tone circuits on the lanes while both run their direct form (below DeltaFormFilter's
    // rate), otherwise each channel's own.
    const bool toneOnLanes =
        !engines[0]->toneLevelSweep->runsInDeltaForm() && !engines[1]->toneLevelSweep->runsInDeltaForm();
    LaneFilters::ProcessorPair<FRCKToneLevelCircuit, 4, true> tone(*engines[0]->toneLevelSweep,
                                                                  *engines[1]->toneLevelSweep);

    InputBuffer::Sample<Pair> inSample{};
    Clipper::Sample<Pair> clipSample{};
    Clipper::Solve<Pair, Clipper::symmetric, Clipper::unlimitedEstimate> clip{};
    OutputBuffer::Sample<Pair> outSample{};
    Booster::Sample<Pair> boostSample{};
    Pair buffered{};    // input buffer's result of the previous round
    Pair clipped{};     // clipping stage's result of the previous round
    Pair outBuffered{}; // output buffer's result of the previous round
    Pair inSteps{}, clipSteps{}, outSteps{}, boostSteps{};

    const int rounds = n + (boost ? 3 : 2);
    for (int j = 0; j < rounds; ++j)
    {
        const bool inputRound = j < n;
        const bool clipRound = j >= 1 && j <= n;
        const bool outputRound = j >= 2 && j <= n + 1;
        const bool boostRound = boost && j >= 3;

        if (inputRound)
            InputBuffer::begin(input.coefficients, input.state, Lanes::load(in, j), inSample);
        else
            inSample.idle();
        if (clipRound)
        {
            Clipper::begin(clipping.coefficients, clipping.state, coupling.process(buffered), clipSample, clip);
        }
        else
            Clipper::idle(clip);
        if (outputRound)
        {
            const Pair toned =
                toneOnLanes ? tone.process(clipped) : Lanes::eachChannel(clipped, engines, [](FRCK& e, double v) {
                    return e.toneLevelSweep->process(v);
                });
            OutputBuffer::begin(output.coefficients, output.state, toned + bias, outSample);
        }
        else
            outSample.idle();

        if (boost)
        {
            if (boostRound)
                Booster::begin(boosting.coefficients, boosting.state, outBuffered, boostSample);
            else
                boostSample.idle();
            solveTogether(inSample.emitter, clip, outSample.emitter, boostSample.emitter);
        }
        else
            solveTogether(inSample.emitter, clip, outSample.emitter);

        if (inputRound)
        {
            buffered = InputBuffer::end(input.coefficients, input.state, inSample);
            inSteps = inSample.emitter.newton.steps;
        }
        if (clipRound)
        {
            clipped = Clipper::end(clipping.coefficients, clipping.state, clipSample, clip.newton.x);
            clipSteps = clip.newton.steps;
        }
        if (outputRound)
        {
            outBuffered = OutputBuffer::end(output.coefficients, output.state, outSample);
            outSteps = outSample.emitter.newton.steps;
            if (!boost)
                Lanes::store(out, j - 2, outBuffered);
        }
        if (boostRound)
        {
            Lanes::store(out, j - 3, Booster::end(boosting.coefficients, boosting.state, boostSample));
            boostSteps = boostSample.emitter.newton.steps;
        }
    }

    input.store(inSteps);
    coupling.store();
    clipping.store(clipSteps);
    if (toneOnLanes)
        tone.store();
    output.store(outSteps);
    if (boost)
        boosting.store(boostSteps);
}

void FRCK::processBlock(const double* in, double* out, int n)
{
    // Both lanes of this engine (see LaneStage): a pair at the cost of a pair, its lanes alike.
    FRCK* engines[2] = {this, this};
    const double* ins[2] = {in, in};
    double* outs[2] = {out, out};
    processLanes(engines, ins, outs, n, boostOn.load(std::memory_order_relaxed));
}

void FRCK::processPair(FRCK& left, FRCK& right, double* leftSamples, double* rightSamples, int n)
{
    const bool boost = left.boostOn.load(std::memory_order_relaxed);
    if (boost != right.boostOn.load(std::memory_order_relaxed))
    {
        // The channels' paths differ for this block (a switch reached one engine first).
        left.processBlock(leftSamples, leftSamples, n);
        right.processBlock(rightSamples, rightSamples, n);
        return;
    }
    FRCK* engines[2] = {&left, &right};
    double* channels[2] = {leftSamples, rightSamples};
    processLanes(engines, channels, channels, n, boost);
}

void FRCK::setParameterDrive(float v)
{
    // The log taper (a = 5.5) written out: the effect hands over values in 0..1.
    clipper->setGainResistor(MathUtils::Curves::logTaper(v, 5.5) * drivePotentiometer + gainResistorMin);
}

void FRCK::setParameterToneLevelSweep(float sweep, float tone, float level)
{
    clipper->setHPFRes((1.0 - sweep) * 5000.0 + 2000.0);
    toneLevelSweep->setSettings(1.0 - sweep, tone, level);
}

void FRCK::setParameterBoost(float v)
{
    boostOn.store(v >= 0.5f, std::memory_order_relaxed);
}

void FRCK::setParameterBoostLevel(float v)
{
    booster->setLevel(v);
}

void FRCK::resetFilters()
{
    inputBuffer->resetFilters();
    clipper->resetFilters();
    toneLevelSweep->resetMemory();
    outputBuffer->resetFilters();
    booster->resetFilters();
    // A fresh high-pass also clears its stored current, which setState keeps: after a NaN
    // it would hold NaN and keep every later sample NaN.
    *coupling = AnalogHPF(couplingResistor, couplingCapacitor, fs);
    coupling->setState(bias, 0.0);
}

void FRCK::setSampleRate(double sampleRate)
{
    fs = sampleRate;
    inputBuffer->setSampleRate(sampleRate);
    clipper->setSampleRate(singlePrecisionRate(sampleRate));
    toneLevelSweep->setSampleRate(sampleRate);
    outputBuffer->setSampleRate(sampleRate);
    booster->setSampleRate(sampleRate);
    coupling->setSampleRate(sampleRate);
    resetFilters();
}
