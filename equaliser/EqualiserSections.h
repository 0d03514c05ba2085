#pragma once

// The three equaliser sections the application runs on the audio: each wraps one network model behind the
// processor interface, with named parameter records, a status that switches between passing the audio through
// and processing it, a direct setter from parameter values to model settings, and a fixed make-up gain that
// brings the network's passband loss back to about unity.
//
//   section  name      records  model        make-up gain
//   RAD5     "RAD-5"   7        RAD5Filter   16.277961
//   VOR1E    "VOR-1E"  9        VOR1EFilter  15.186231
//   DIV3U    "DIV-3U"  3        DIV3UFilter  2.0, and passes the audio through while both selectors are "Off"
//
// Record 0 of every section is "Status"; records 1.. are the model's settings 0.. in order.
//
// Threads: applyParameter and setSampleRate run on the thread that sets parameters and rates; process and
// reset run on the audio thread. A section takes no lock of its own: the status is one atomic word read once
// per block, and settings reach the audio path through the model (coefficients under the factorizer's mutex,
// then its change flag). The parametric side's setParameter, revert and store write the records only.

#include "dsp/AudioComponents.h"
#include "equaliser/DIV3UFilter.h"
#include "equaliser/RAD5Filter.h"
#include "equaliser/VOR1EFilter.h"

#include <atomic>

// One record of a section's parameter table: its name and its value after construction.
struct SectionParameter
{
    const char* name;
    float defaultValue;
};

// What the three sections share; Model is the network model the section embeds.
template <class Model>
class EqualiserSection : public ParametricAudioProcessor<double>
{
public:
    // Hands the rate (Hz) to the model, which rebuilds its cascade at the next processed block.
    void setSampleRate(float rate) override;
    // n samples from in to out (audio thread; in may equal out, otherwise they must not overlap). Status 0
    // copies, status 1 runs the model's cascade and applies the make-up gain.
    void process(const double* in, double* out, int n) override;
    // One sample (audio thread).
    double process(double x) override;

    // Writes value into record index and applies it: index 0 sets the status, the others the model's setting
    // index - 1. An index outside the table changes nothing.
    void applyParameter(int index, float value);
    // Clears the histories of every section of the model's current and previous cascades (audio thread);
    // coefficients, settings, status and any pending change stay.
    void reset();

    // The status from a parameter value: 0 below 0.5, 1 from 0.5. Values outside 0..1 count as their nearest
    // end and NaN as 1, so the status is always 0 or 1.
    static int statusFromValue(float value);

    Model model;
    // 1: processing; 0: passing through.
    std::atomic<int> status;
    // The make-up gain on the processed signal.
    const double makeUpGain;

protected:
    EqualiserSection(float rate, const char* componentName, const SectionParameter* table, int count,
                     double gain);
};

// The mid-range equaliser section.
class RAD5 : public EqualiserSection<RAD5Filter>
{
public:
    explicit RAD5(float sampleRate);
};

// The passive boost-and-cut equaliser section.
class VOR1E : public EqualiserSection<VOR1EFilter>
{
public:
    explicit VOR1E(float sampleRate);
};

// The high-pass and low-pass filter section. While both selectors stand at "Off" (high-pass step 0, low-pass
// step 10) the section passes its input through whatever "Status" says.
class DIV3U : public EqualiserSection<DIV3UFilter>
{
public:
    explicit DIV3U(float sampleRate);

    // As the shared setter; then the status follows "Status" unless both selectors stand at "Off".
    void applyParameter(int index, float value);
};

extern template class EqualiserSection<RAD5Filter>;
extern template class EqualiserSection<VOR1EFilter>;
extern template class EqualiserSection<DIV3UFilter>;
