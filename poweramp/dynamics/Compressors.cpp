/*
 * Smooths levels in decibels with an attack and a release detector that share one state, and turns
 * that state into a gain. Only the detectors' coefficients are used, through their outside-state
 * rule; their own envelopes stay unused. Compressor feeds the decibels above the threshold, and
 * SoftKneeCompressor feeds the level clamped to the knee's low end. Setters that touch threshold,
 * ratio or knee must recompute the derived knee values, which the overrides do.
 */
#include "poweramp/dynamics/Compressors.h"

#include <cmath>

// ---------------------------------------------------------------------------
// BaseDynamicProcessor

BaseDynamicProcessor::BaseDynamicProcessor(double thresholdDb, double attackMs, double releaseMs, double rate)
    : threshold(thresholdDb), sampleRate(rate), attackDetector(attackMs, rate), releaseDetector(releaseMs, rate),
      envelope(0.0)
{
    // The detectors' own envelopes are cleared, although process only passes them this object's
    // state.
    attackDetector.resetMemory();
    releaseDetector.resetMemory();
}

BaseDynamicProcessor::~BaseDynamicProcessor() = default;

void BaseDynamicProcessor::setAttackTime(double ms)
{
    attackDetector.setTimeConstant(ms);
}

double BaseDynamicProcessor::getAttackTime()
{
    return attackDetector.timeConstant;
}

void BaseDynamicProcessor::setReleaseTime(double ms)
{
    releaseDetector.setTimeConstant(ms);
}

double BaseDynamicProcessor::getReleaseTime()
{
    return releaseDetector.timeConstant;
}

void BaseDynamicProcessor::setTimeConstants(double attack, double release)
{
    setAttackTime(attack);
    setReleaseTime(release);
}

void BaseDynamicProcessor::setThreshold(double dB)
{
    threshold = dB;
}

double BaseDynamicProcessor::getThreshold()
{
    return threshold;
}

void BaseDynamicProcessor::setSampleRate(double fs)
{
    sampleRate = fs;
    // Each detector recomputes its coefficient from its stored time and the new rate.
    attackDetector.setSampleRate(fs);
    releaseDetector.setSampleRate(fs);
}

void BaseDynamicProcessor::resetMemory()
{
    envelope = 0.0;
    attackDetector.resetMemory();
    releaseDetector.resetMemory();
}

// Each class runs its own sample rule over the block (no virtual call per sample).
void BaseDynamicProcessor::process(double* in, double* out, int n)
{
    // The qualified call runs this class's rule, so out receives the detector state, not a gain.
    for (int i = 0; i < n; ++i)
        out[i] = BaseDynamicProcessor::process(in[i]);
}

// ---------------------------------------------------------------------------
// Compressor

Compressor::Compressor(double r, double thresholdDb, double attackMs, double releaseMs, double rate)
    : BaseDynamicProcessor(thresholdDb, attackMs, releaseMs, rate), ratio(r)
{
}

Compressor::~Compressor() = default;

double Compressor::process(double x)
{
    // Decibels above the threshold: x = 0.5 is -6.02 dB, which is 13.98 over a -20 dB threshold.
    // Silence gives minus infinity and is clamped to 0.
    double over = 20.0 * std::log10(std::fabs(x)) - threshold;
    if (0.0 > over)
        over = 0.0;
    const double e = BaseDynamicProcessor::process(over);
    // At zero overshoot the signal passes unchanged.
    if (e > 0.0)
        return x * std::pow(10.0, 0.05 * ((e * ratio + threshold) - (threshold + e)));
    return x;
}

void Compressor::process(double* in, double* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = Compressor::process(in[i]);
}

void Compressor::setRatio(double r)
{
    ratio = r;
}

double Compressor::getRatio()
{
    return ratio;
}

// ---------------------------------------------------------------------------
// SoftKneeCompressor

SoftKneeCompressor::SoftKneeCompressor(double kneeDb, double r, double thresholdDb, double attackMs, double releaseMs,
                                       double rate)
    : Compressor(r, thresholdDb, attackMs, releaseMs, rate), knee(kneeDb), kneeLow(0.0), kneeHigh(0.0),
      kneeSlope(0.0)
{
    updateKneeThresholds();
    optimize();
}

SoftKneeCompressor::~SoftKneeCompressor() = default;

void SoftKneeCompressor::updateKneeThresholds()
{
    // The sag setting of knee 64 around -32 dB gives kneeLow -64 and kneeHigh 0.
    kneeLow = threshold - knee / 2.0;
    kneeHigh = threshold + knee / 2.0;
}

void SoftKneeCompressor::optimize()
{
    // With a knee of 0 this is infinite or NaN, but process only uses it when knee > 0.
    kneeSlope = (1.0 - ratio) / (2.0 * knee);
}

void SoftKneeCompressor::setThreshold(double dB)
{
    // Keeps the knee centred on the new threshold; the base setter would leave kneeLow and
    // kneeHigh stale.
    threshold = dB;
    updateKneeThresholds();
}

void SoftKneeCompressor::setRatio(double r)
{
    ratio = r;
    optimize();
}

void SoftKneeCompressor::setKnee(double dB)
{
    knee = dB;
    updateKneeThresholds();
    optimize();
}

double SoftKneeCompressor::getKnee()
{
    return knee;
}

double SoftKneeCompressor::process(double x)
{
    double level = 20.0 * std::log10(std::fabs(x));
    // Silence (whose logarithm is minus infinity) counts as the knee's low end.
    if (kneeLow > level)
        level = kneeLow;
    const double e = BaseDynamicProcessor::process(level);
    double gain;
    // Inside the knee the gain is -(e - kneeLow)^2 (1 - ratio) / (2 knee), which meets the outer
    // line at kneeHigh. With knee 10, threshold -20, ratio 0.5 and e = -20, it is -(5^2) x 0.025 =
    // -0.625 dB.
    if (knee > 0.0 && kneeLow <= e && e < kneeHigh)
        gain = (kneeLow - e) * ((e - kneeLow) * kneeSlope);
    else
        gain = (threshold - e) * (1.0 - ratio);
    return x * std::pow(10.0, 0.05 * gain);
}

void SoftKneeCompressor::process(double* in, double* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = SoftKneeCompressor::process(in[i]);
}
