/*
 * Turns the tone and level settings into a fourth-order analogue transfer function, discretises it
 * and filters with it, gliding the settings toward targets set from another thread. setSettings
 * tapers the new values into atomic targets and raises the smoothing flag; process then calls
 * smoothParameters, which steps the glide and has init recompute the coefficients. The constructor
 * computes no coefficients, so setSampleRate or resetFilters must run before the first useful
 * sample.
 */
#include "pedals/kestrin/KSTNToneLevelCircuit.h"

#include <cmath>

#include "pedals/shared/tdfii/TDFII.h"
#include "src/filters/BilinearTransform.h"
#include "src/utils/MathUtils.h"

namespace
{

// Glide steps come every round(fs / 44100) samples, and at least every sample: at a circuit
// rate below 22050 Hz the rounded period would be 0, and the step takes the counter modulo it.
std::uint32_t smoothingPeriodFor(double fs)
{
    // The period is fs / 44100 rounded: 96000 Hz gives 2.18, so 2, and 66150 Hz gives exactly 1.5,
    // which lround takes to 2.
    const double ratio = fs / 44100.0;
    // Written negated so that a NaN ratio falls back to 1, as does any ratio under 1.5.
    if (!(ratio >= 1.5))
        return 1u;
    // Caps the period so that the cast below stays inside std::uint32_t.
    if (ratio > 4.0e9)
        return 4000000000u;
    return static_cast<std::uint32_t>(std::lround(ratio));
}

} // namespace

KSTNToneLevelCircuit::KSTNToneLevelCircuit(double sampleRate)
    : level(0.5), tone(0.5), fs(sampleRate), filter(new TDFII(order)),
      deltaForm(sampleRate >= DeltaFormFilter::fromRate), smoothing(false), levelTarget(0.5),
      toneTarget(0.5), sampleCounter(0), smoothingPeriod(smoothingPeriodFor(sampleRate))
{
}

KSTNToneLevelCircuit::~KSTNToneLevelCircuit()
{
    delete filter;
}

void KSTNToneLevelCircuit::setSettings(double newTone, double newLevel)
{
    // Each target exchanged at once: of two threads storing, the second sees the first one's
    // value, so the last change of a target always raises the flag after it.
    const double toneValue = MathUtils::Curves::scaleToSCurve(MathUtils::Clipping::clampNormalised(newTone), 6.0);
    const double levelValue = MathUtils::Clipping::clampNormalised(newLevel);
    // exchange returns the previous target, so a value equal to the stored one counts as no move.
    const bool toneMoved = toneTarget.exchange(toneValue, std::memory_order_relaxed) != toneValue;
    const bool levelMoved = levelTarget.exchange(levelValue, std::memory_order_relaxed) != levelValue;
    if (toneMoved || levelMoved)
        smoothing.store(true, std::memory_order_release);
}

void KSTNToneLevelCircuit::smoothParameters()
{
    // The counter advances on every call while gliding, so with a period of 2 every second call
    // takes a step.
    if (sampleCounter % smoothingPeriod == 0)
        glideStep(
            smoothing, level, tone,
            [this](double& levelNow, double& toneNow) {
                levelNow = levelTarget.load(std::memory_order_relaxed);
                toneNow = toneTarget.load(std::memory_order_relaxed);
            },
            [this] { init(); });
    ++sampleCounter;
}

void KSTNToneLevelCircuit::setSampleRate(double sampleRate)
{
    fs = sampleRate;
    smoothingPeriod = smoothingPeriodFor(sampleRate);
    // deltaForm must be set before init, so that the coefficients go to the form that process will
    // run.
    deltaForm = sampleRate >= DeltaFormFilter::fromRate;
    filter->reset();
    delta.reset();
    init();
}

void KSTNToneLevelCircuit::resetFilters()
{
    filter->reset();
    delta.reset();
    init();
}

void KSTNToneLevelCircuit::init()
{
    double analogDen[order + 1];
    double analogNum[order + 1];
    analogCoefficients(tone, level, analogDen, analogNum);
    double a[order + 1];
    double b[order + 1];
    // In delta form only the delta filter gets the new coefficients, and the TDFII keeps its old
    // ones.
    if (deltaForm)
    {
        delta.setAnalogue(analogDen, analogNum, order, fs);
        return;
    }
    // Unnormalised: setCoefficients divides both by a[0].
    bilinearTransform(analogDen, analogNum, a, b, order, false, fs);
    filter->setCoefficients(a, b);
}

void KSTNToneLevelCircuit::analogCoefficients(double t, double L, double* analogDen, double* analogNum)
{
    const double t2 = t * t;
    const double L2 = L * L;
    analogDen[0] = 220000000.0;
    analogDen[1] = 33538648.0 + 2200000.0 * L + 924000.0 * t - 968000.0 * t2;
    analogDen[2] = 1148216.6256 + 223186.48 * L - 220000.0 * L2 + 140641.6 * t + 9240.0 * t * L - 147329.6 * t2 -
                   9680.0 * t2 * L;
    analogDen[3] = 508.4595472 + 99.655776 * L - 98.648 * L2 + 4788.9512 * t + 935.176 * t * L - 924.0 * t * L2 -
                   5015.5952 * t2 - 979.616 * t2 * L + 968.0 * t2 * L2;
    analogDen[4] = 0.0109695696 + 0.002150896 * L - 0.0021296 * L2 + 0.9972336 * t + 0.195536 * t * L -
                   0.1936 * t * L2 - 0.9972336 * t2 - 0.195536 * t2 * L + 0.1936 * t2 * L2;
    // Zero coefficients of s^0 and s^1 give a double zero at DC, which blocks DC, and because
    // every numerator term is a multiple of L, a level of 0 silences the output.
    analogNum[0] = 0.0;
    analogNum[1] = 0.0;
    analogNum[2] = 1020000.0 * L;
    analogNum[3] = L * (49.368 + 4712.4 * t - 4488.0 * t2);
    analogNum[4] = 0.0;
}
