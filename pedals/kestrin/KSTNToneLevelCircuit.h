#pragma once

#include <cstdint>

#include "pedals/shared/tdfii/TDFII.h"

// Kestrin's tone and level network (20 kOhm tone and 100 kOhm level potentiometers, DC
// blocking) as one fourth-order analogue transfer function
//   H(s) = (b3 s^3 + b2 s^2) / (a4 s^4 + a3 s^3 + a2 s^2 + a1 s + a0),
// discretised by the bilinear transform (K = 2 fs, no prewarping) and run through a
// fourth-order TDFII with stored coefficients. Control changes glide: the settings move 0.1 %
// of the remaining distance every smoothing period and the coefficients follow.
class KSTNToneLevelCircuit
{
public:
    // fs in Hz. The filter passes its input through until the first setSampleRate computes
    // the coefficients. Allocates the filter.
    explicit KSTNToneLevelCircuit(double fs);
    ~KSTNToneLevelCircuit();

    KSTNToneLevelCircuit(const KSTNToneLevelCircuit&) = delete;
    KSTNToneLevelCircuit& operator=(const KSTNToneLevelCircuit&) = delete;

    // New targets: tone through the S-curve taper (a = 6), level linear; both normalised 0..1
    // (a value from outside that range, or NaN, is limited first). Starts the glide. UI thread.
    void setSettings(double tone, double level);

    // The smoothing step, then one sample through the filter. Audio thread.
    double process(double x)
    {
        if (smoothing)
            smoothParameters();
        return filter->process(x);
    }

    // The smoothing step alone: every period-th call while gliding, moves the settings and
    // recomputes the coefficients.
    void smoothParameters();

    // Stores fs, recomputes the smoothing period, resets the filter and recomputes its coefficients.
    void setSampleRate(double fs);

    // Resets the filter (state and coefficients) and recomputes its coefficients.
    void resetFilters();

    // Computes the analogue coefficients from the current settings, transforms them and hands
    // them to the filter.
    void init();

    // Analogue coefficients at tone setting t (after the taper) and level setting L:
    // analogDen[i] and analogNum[i] are the coefficients of s^i.
    static void analogCoefficients(double t, double L, double* analogDen, double* analogNum);

    double getTone() const { return tone; }
    double getLevel() const { return level; }
    double getToneTarget() const { return toneTarget; }
    double getLevelTarget() const { return levelTarget; }
    bool isSmoothing() const { return smoothing; }
    std::uint32_t getSmoothingPeriod() const { return smoothingPeriod; }

    static constexpr int order = 4;

private:
    double level;
    double tone;
    double fs;
    TDFII* filter;
    bool smoothing;
    double levelTarget;
    double toneTarget;
    std::uint32_t sampleCounter;
    std::uint32_t smoothingPeriod;
};
