#pragma once

#include <atomic>
#include <cmath>

// One-pole envelope followers with a time constant in milliseconds. The smoothing follower moves
// its envelope toward every input by its coefficient 1 - exp(-1000 / (time constant x rate)); the
// peak follower takes a value above its envelope at once and moves toward lower ones by the same
// coefficient.
//
// Threads: the audio thread runs the process operations, the user-interface thread may read the
// envelope at any time (a meter): it is published whole, once per sample for a single sample and
// once per block for the block operations, never torn. The setters run where no process runs at
// the same time.
class EnvelopeDetector
{
public:
    // Stores both (ms, Hz) and computes the coefficient; the envelope starts at 0.
    EnvelopeDetector(double timeConstantMs, double sampleRate);
    virtual ~EnvelopeDetector();

    EnvelopeDetector(const EnvelopeDetector&) = delete;
    EnvelopeDetector& operator=(const EnvelopeDetector&) = delete;

    // Sets the envelope (any thread that also owns the processing, or the audio thread).
    virtual void setEnvelope(double value);
    // The followed value as last published (any thread).
    double getEnvelope() const { return envelope.load(std::memory_order_relaxed); }

    // Store the value and recompute the coefficient; updateCoefficient recomputes it from the
    // stored values.
    void setTimeConstant(double ms);
    void setSampleRate(double fs);
    void updateCoefficient();
    // The envelope back to 0.
    void resetMemory();

    // envelope += coefficient (x - envelope); the new envelope.
    double process(double x);
    // The same rule on a state kept outside; the envelope is not touched.
    void process(double x, double& state) const { state += coefficient * (x - state); }
    // out[i] = process(in[i]).
    void process(const double* in, double* out, int n);
    // The rule on |in[i]| for each sample; no output.
    void rectifyAndProcess(const double* in, int n);
    // out[i] = the envelope after |in[i]|.
    void rectifyAndProcess(const double* in, double* out, int n);

    double sampleRate;   // Hz
    double timeConstant; // ms
    double coefficient;

protected:
    // Runs `rule(x, state)` over in[0..n) (rectified when asked) on a local copy of the envelope,
    // writing the state after each sample to out when out is given, and publishes the envelope
    // once at the end.
    template <class Rule>
    void follow(const double* in, double* out, int n, bool rectify, Rule rule)
    {
        double e = envelope.load(std::memory_order_relaxed);
        for (int i = 0; i < n; ++i)
        {
            rule(rectify ? std::fabs(in[i]) : in[i], e);
            if (out != nullptr)
                out[i] = e;
        }
        envelope.store(e, std::memory_order_relaxed);
    }

    std::atomic<double> envelope;
};

// The peak follower: a value above the envelope replaces it, a lower one is approached by the
// coefficient.
class PeakDetector : public EnvelopeDetector
{
public:
    PeakDetector(double timeConstantMs, double sampleRate);
    ~PeakDetector() override;

    // The peak rule on the envelope; the new envelope.
    double process(double x);
    // The peak rule on a state kept outside.
    void process(double x, double& state) const
    {
        if (x > state)
            state = x;
        else
            state += coefficient * (x - state);
    }
    void process(const double* in, double* out, int n);
    void rectifyAndProcess(const double* in, int n);
    void rectifyAndProcess(const double* in, double* out, int n);
};
