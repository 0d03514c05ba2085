#pragma once

#include "pedals/shared/DeltaFormFilter.h"
#include "src/filters/FilterParameterSmoothing.h"
#include "src/filters/FilterProcessor.h"
#include "src/filters/TDFII.h"

// Ferrick's tone, level and sweep network (20 kOhm tone and 100 kOhm level potentiometers, a
// sweep resistance, DC blocking) as one fourth-order analogue transfer function
//   H(s) = (b3 s^3 + b2 s^2) / (a4 s^4 + a3 s^3 + a2 s^2 + a1 s + a0),
// discretised by the bilinear transform (K = 2 fs, no prewarping) into the processor's a and b
// and run through its TDFII. Settings, in order: s = 1 - Sweep, m = tone (after the S-curve
// taper), o = level; they glide towards their targets, 1 % of the remaining distance per
// smoothing period, and the coefficients follow each step. From DeltaFormFilter::fromRate up,
// where the direct form's poles lose their precision, the same digital filter runs in delta
// form instead (a and b are still computed).
class FRCKToneLevelCircuit final : public FilterProcessor<4, TDFII, 3>,
                                   public FilterParameterSmoothing<FRCKToneLevelCircuit>
{
public:
    // fs in Hz; settings and targets 0.5; computes the coefficients.
    explicit FRCKToneLevelCircuit(double fs);
    ~FRCKToneLevelCircuit() = default;

    // New targets: s, the tone through the S-curve taper (a = 6) and the level, each limited to
    // 0.005 .. 0.995 (NaN gives 0.995) so that no potentiometer part is zero. Starts the glide
    // unless every target stays as it was. UI thread.
    void setSettings(double s, double tone, double level);

    // Computes the analogue coefficients from the current settings and writes the normalised
    // digital coefficients into a and b.
    void updateCoefficients() override;

    // The smoothing step, then one sample through the filter. Audio thread.
    double process(double x)
    {
        stepSmoothing();
        return deltaForm ? delta.process(x) : tdfii.process(x, a, b);
    }

    // Stores the rate (Hz) and the form it runs in, recomputes the coefficients and clears the
    // filter state.
    void setSampleRate(double fs) override;

    // Clears the filter state; settings, glide and coefficients stay.
    void resetMemory();

    // True when the filter runs in delta form (at fs >= DeltaFormFilter::fromRate).
    bool runsInDeltaForm() const { return deltaForm; }

    // Analogue coefficients at the settings s, m, o: analogDen[i] and analogNum[i] are the
    // coefficients of s^i.
    static void analogCoefficients(double s, double m, double o, double* analogDen, double* analogNum);

    // The sweep resistance in ohms: 3300 in series with (5000 s) || 5000.
    static double sweepResistance(double s);

private:
    bool deltaForm;
    DeltaFormFilter delta;
};
