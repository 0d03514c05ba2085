#pragma once

#include "poweramp/dynamics/EnvelopeDetectors.h"

// The compressor family. Its level detector follows a level in decibels: toward a level above the
// detector state with the attack coefficient, toward one below with the release coefficient. Times
// in milliseconds, levels and thresholds in decibels, rates in hertz.
//
// Threads: not shared. The owner runs the setters and the processing on one thread, or keeps them
// apart (the effect applies new settings on the audio thread between blocks).
class BaseDynamicProcessor
{
public:
    // Both detectors at the rate with their times; threshold in dB; detector state 0 dB.
    BaseDynamicProcessor(double thresholdDb, double attackMs, double releaseMs, double sampleRate);
    virtual ~BaseDynamicProcessor();

    BaseDynamicProcessor(const BaseDynamicProcessor&) = delete;
    BaseDynamicProcessor& operator=(const BaseDynamicProcessor&) = delete;

    virtual void setAttackTime(double ms);
    virtual double getAttackTime();
    virtual void setReleaseTime(double ms);
    virtual double getReleaseTime();
    // setAttackTime(attack), then setReleaseTime(release).
    virtual void setTimeConstants(double attack, double release);
    virtual void setThreshold(double dB);
    virtual double getThreshold();
    // The rate of both detectors.
    virtual void setSampleRate(double fs);
    // Detector state back to 0 dB, and both detectors' own envelopes.
    virtual void resetMemory();
    // The level detector on one level (in the unit it is fed; dB for the compressors): the state
    // moves toward a level above it with the attack coefficient, toward any other with the
    // release coefficient. Returns the new state. The compressors call it per sample by its
    // qualified name (no virtual call).
    virtual double process(double level)
    {
        if (level > envelope)
            attackDetector.process(level, envelope);
        else
            releaseDetector.process(level, envelope);
        return envelope;
    }
    // out[i] = process(in[i]): the detector state after each level; in and out may be the same
    // buffer.
    virtual void process(double* in, double* out, int n);

    double threshold;  // dB
    double sampleRate; // Hz
    EnvelopeDetector attackDetector;
    EnvelopeDetector releaseDetector;
    double envelope; // detector state, dB
};

// A hard-knee compressor: above the threshold every decibel becomes `ratio` decibels.
class Compressor : public BaseDynamicProcessor
{
public:
    Compressor(double ratio, double thresholdDb, double attackMs, double releaseMs, double sampleRate);
    ~Compressor() override;

    double process(double x) override;
    void process(double* in, double* out, int n) override;
    virtual void setRatio(double r);
    virtual double getRatio();

    double ratio; // slope of output level against input level above the threshold
};

// A compressor whose slope changes gradually over `knee` decibels around the threshold. Below
// the knee nothing is taken away; inside it the reduction grows with the square of the distance
// from the knee's low end; above it by (1 - ratio) dB per decibel.
class SoftKneeCompressor : public Compressor
{
public:
    SoftKneeCompressor(double kneeDb, double ratio, double thresholdDb, double attackMs, double releaseMs,
                       double sampleRate);
    ~SoftKneeCompressor() override;

    void setThreshold(double dB) override;
    double process(double x) override;
    void process(double* in, double* out, int n) override;
    void setRatio(double r) override;
    virtual void setKnee(double dB);
    virtual double getKnee();

    // kneeLow and kneeHigh from threshold and knee; kneeSlope from ratio and knee.
    void updateKneeThresholds();
    void optimize();

    double knee;      // dB
    double kneeLow;   // threshold - knee / 2
    double kneeHigh;  // threshold + knee / 2
    double kneeSlope; // (1 - ratio) / (2 knee)
};
