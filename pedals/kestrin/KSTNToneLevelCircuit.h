#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>

#include "pedals/shared/DeltaFormFilter.h"
#include "pedals/shared/tdfii/TDFII.h"

// Kestrin's tone and level network (20 kOhm tone and 100 kOhm level potentiometers, DC
// blocking) as one fourth-order analogue transfer function
//   H(s) = (b3 s^3 + b2 s^2) / (a4 s^4 + a3 s^3 + a2 s^2 + a1 s + a0),
// discretised by the bilinear transform (K = 2 fs, no prewarping) and run through a
// fourth-order TDFII with stored coefficients. Control changes glide: the settings move 0.1 %
// of the remaining distance every smoothing period and the coefficients follow. From
// DeltaFormFilter::fromRate up, where the direct form's poles lose their precision, the same
// digital filter runs in delta form instead.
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
    // (a value from outside that range, or NaN, is limited first). Starts the glide unless both
    // targets stay as they were: the glide stops short of its targets, and started again toward
    // them it would move the settings once more (hosts send every value again with each block).
    // UI thread.
    void setSettings(double tone, double level);

    // The smoothing step, then one sample through the filter. Audio thread.
    double process(double x)
    {
        if (smoothing.load(std::memory_order_relaxed))
            smoothParameters();
        return deltaForm ? delta.process(x) : filter->process(x);
    }

    // The smoothing step alone: every period-th call while gliding, moves the settings and
    // recomputes the coefficients (glideStep).
    void smoothParameters();

    // One glide step (audio thread): lowers the smoothing flag before the targets are read
    // (readTargets(levelTarget, toneTarget)), moves level and tone 0.1 % of the way toward them,
    // recomputes (recompute()), and raises the flag again unless both have arrived within 0.001.
    // A setter that writes new targets and raises the flag while the step runs is therefore
    // served by the next step instead of being lost.
    template <class ReadTargets, class Recompute>
    static void glideStep(std::atomic<bool>& smoothing, double& level, double& tone, ReadTargets&& readTargets,
                          Recompute&& recompute)
    {
        smoothing.exchange(false, std::memory_order_acquire);
        double levelTarget;
        double toneTarget;
        readTargets(levelTarget, toneTarget);
        level = 0.001 * levelTarget + 0.999 * level;
        tone = 0.001 * toneTarget + 0.999 * tone;
        const bool arrived = std::abs(level - levelTarget) < 0.001 && std::abs(tone - toneTarget) < 0.001;
        recompute();
        if (!arrived)
            smoothing.store(true, std::memory_order_relaxed);
    }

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
    double getToneTarget() const { return toneTarget.load(std::memory_order_relaxed); }
    double getLevelTarget() const { return levelTarget.load(std::memory_order_relaxed); }
    bool isSmoothing() const { return smoothing.load(std::memory_order_relaxed); }
    std::uint32_t getSmoothingPeriod() const { return smoothingPeriod; }
    // True when the filter runs in delta form (at fs >= DeltaFormFilter::fromRate).
    bool runsInDeltaForm() const { return deltaForm; }
    // The direct form's filter (the engines' pair form runs it on lanes below that rate).
    TDFII& getFilter() { return *filter; }
    const TDFII& getFilter() const { return *filter; }

    static constexpr int order = 4;

private:
    double level;
    double tone;
    double fs;
    TDFII* filter;
    bool deltaForm;
    DeltaFormFilter delta;
    // Raised by setSettings after it has written the targets (user-interface thread), lowered
    // by the glide step before it reads them (audio thread).
    std::atomic<bool> smoothing;
    std::atomic<double> levelTarget;
    std::atomic<double> toneTarget;
    std::uint32_t sampleCounter;
    std::uint32_t smoothingPeriod;
};
