#pragma once

// The equaliser's tube gain stage: the SRPP circuit with an ECC81, ECC82, ECC83 or ECC88 pair. The audio is
// scaled into grid volts, run through the circuit and scaled back by the negated output gain of the tube type
// (the circuit inverts). Local parameters: 0 "Status" (below 0.5 the stage passes its input through), 1 "Triode
// Type" (quarters of 0..1 select ECC81, ECC82, ECC83, ECC88).
//
// No lock is taken here and no two operations may overlap on one stage: the owner runs the parameter setter
// and the processing under one mutex of its own (setTriodeType exchanges the predictor that processing uses).

#include "dsp/AudioComponents.h"
#include "equaliser/SRPPCircuitModel.h"
#include "equaliser/SRPPModeling.h"

class SRPPStage : public ParametricAudioProcessor<double>
{
public:
    // Audio (full scale 1.0) to volts at the lower grid: about -23.63 dB.
    static constexpr double inputScale = 0.065849;
    // Largest input (full scale) the circuit means anything for with the current tube: beyond it the lower
    // grid would rise above the lower plate's voltage at rest, where a triode works as none (its grid takes
    // the cathode's current) and the circuit, which draws no grid current, charges its cathode capacitor with
    // currents no tube passes, to be drained for a second and more. No signal that the levels and sections
    // before the stage make from audio comes near (the grid swings about 66 mV at full scale). The owner
    // starts the stage afresh after a block that went beyond it.
    double largestInput() const;

    // The frame keeps sampleRate; the circuit starts at 44100 Hz, with an ECC88 pair at 0 V on every node, until
    // a tube type is chosen or the stage is reset.
    explicit SRPPStage(float sampleRate);

    // Re-rates the circuit only (Hz); the frame's rate stays the constructor's.
    void setSampleRate(float rate) override;

    // The owner's setter (parameter thread, under the owner's mutex): stores value in record index (0 or 1)
    // and applies it. Other indices change nothing.
    void applyParameter(int index, float value);
    // Installs tube type 0..3 (values outside are limited): model, operating point with zero capacitor
    // currents, output factor and the type's predictor in the state of a new one. The stage makes one
    // predictor of each type when it is built, so that a type chosen from a host's processing thread
    // allocates nothing.
    void setTriodeType(int type);
    // The tube type (0..3) a normalised "Triode Type" value selects: quarters of 0..1, 1.0 counted with the
    // last quarter; values outside 0..1 (NaN as 0) count as their nearest end.
    static int triodeTypeOf(float value);
    // Puts the circuit back at the current type's operating point; the predictor and the model stay.
    void reset();

    // Audio thread. Status 1 runs the circuit over the block; any other status copies in to out. in may equal
    // out; the input is not changed when they differ.
    void process(const double* in, double* out, int n) override;
    // One sample, the same as a block of one.
    double process(double x) override;
    // Two different stages over blocks of n samples each (audio thread): the same as left.process(inL, outL, n)
    // and right.process(inR, outR, n), with both circuits solved side by side where both run (see
    // SRPPCircuitModel::processPair). inL may equal outL and inR outR.
    static void processPair(SRPPStage& left, SRPPStage& right, const double* inL, const double* inR, double* outL,
                            double* outR, int n);

    SRPPCircuitModel circuit;
    int status;
    int triodeType;
    double outputFactor; // -outputGain of the current type

private:
    // One predictor of each tube type: the circuit holds the current type's, the others wait in
    // sparePredictors; typePredictors reaches each of them wherever it is.
    std::unique_ptr<NLESolutionPredictor> sparePredictors[SRPPModeling::numTriodeTypes];
    SRPPModeling::TypePredictor* typePredictors[SRPPModeling::numTriodeTypes];
    // The type whose predictor the circuit holds; -1 while it holds the start-up predictor.
    int heldPredictorType;
};
