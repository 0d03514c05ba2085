/*
 * Computes a one-pole coefficient from milliseconds and hertz. Every process overload runs through
 * follow with the calling class's own two-argument rule, which publishes the envelope once per
 * call. The lambdas bind that rule without virtual dispatch, so PeakDetector defines every wrapper
 * again to use its peak rule.
 */
#include "poweramp/dynamics/EnvelopeDetectors.h"

#include <cmath>

// ---------------------------------------------------------------------------
// EnvelopeDetector

EnvelopeDetector::EnvelopeDetector(double timeConstantMs, double rate)
    : sampleRate(rate), timeConstant(timeConstantMs), coefficient(0.0), envelope(0.0)
{
    updateCoefficient();
}

EnvelopeDetector::~EnvelopeDetector() = default;

void EnvelopeDetector::setEnvelope(double value)
{
    // Relaxed but atomic: a reader sees either the old or the new value, never a mix.
    envelope.store(value, std::memory_order_relaxed);
}

void EnvelopeDetector::setTimeConstant(double ms)
{
    timeConstant = ms;
    updateCoefficient();
}

void EnvelopeDetector::setSampleRate(double fs)
{
    sampleRate = fs;
    updateCoefficient();
}

void EnvelopeDetector::updateCoefficient()
{
    // At 5 ms and 44100 Hz, 1000 / 220500 = 0.004535 and the coefficient is about 0.004525. A time
    // constant of 0 drives the exponent to minus infinity, so the coefficient is 1 and the
    // envelope jumps to each input.
    coefficient = 1.0 - std::exp(-1000.0 / (timeConstant * sampleRate));
}

void EnvelopeDetector::resetMemory()
{
    envelope.store(0.0, std::memory_order_relaxed);
}

double EnvelopeDetector::process(double x)
{
    // One sample through follow, so the envelope is published once for it.
    follow(&x, nullptr, 1, false, [this](double v, double& e) { process(v, e); });
    return getEnvelope();
}

void EnvelopeDetector::process(const double* in, double* out, int n)
{
    follow(in, out, n, false, [this](double v, double& e) { process(v, e); });
}

void EnvelopeDetector::rectifyAndProcess(const double* in, int n)
{
    follow(in, nullptr, n, true, [this](double v, double& e) { process(v, e); });
}

void EnvelopeDetector::rectifyAndProcess(const double* in, double* out, int n)
{
    follow(in, out, n, true, [this](double v, double& e) { process(v, e); });
}

// ---------------------------------------------------------------------------
// PeakDetector

PeakDetector::PeakDetector(double timeConstantMs, double rate) : EnvelopeDetector(timeConstantMs, rate) {}

PeakDetector::~PeakDetector() = default;

double PeakDetector::process(double x)
{
    // Here process(v, e) names PeakDetector's rule, which is why these wrappers cannot simply be
    // inherited.
    follow(&x, nullptr, 1, false, [this](double v, double& e) { process(v, e); });
    return getEnvelope();
}

void PeakDetector::process(const double* in, double* out, int n)
{
    follow(in, out, n, false, [this](double v, double& e) { process(v, e); });
}

void PeakDetector::rectifyAndProcess(const double* in, int n)
{
    follow(in, nullptr, n, true, [this](double v, double& e) { process(v, e); });
}

void PeakDetector::rectifyAndProcess(const double* in, double* out, int n)
{
    follow(in, out, n, true, [this](double v, double& e) { process(v, e); });
}
